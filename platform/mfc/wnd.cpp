#include "platform/mfc/wnd.h"

#include <map>
#include <mutex>

namespace {

std::mutex& MapLock() {
  static std::mutex lock;
  return lock;
}

std::map<HWND, CWnd*>& HandleMap() {
  static std::map<HWND, CWnd*> map;
  return map;
}

}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::~CWnd() {
  if (m_pfnSuper != nullptr) UnsubclassWindow();
  Detach();
}

BOOL CWnd::Attach(HWND window) {
  if (window == nullptr || m_hWnd != nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(MapLock());
  if (!HandleMap().emplace(window, this).second) return FALSE;
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window != nullptr) {
    std::lock_guard<std::mutex> hold(MapLock());
    auto it = HandleMap().find(window);
    if (it != HandleMap().end() && it->second == this) HandleMap().erase(it);
  }
  m_hWnd = nullptr;
  return window;
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (window == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(MapLock());
  auto it = HandleMap().find(window);
  return it == HandleMap().end() ? nullptr : it->second;
}

BOOL CWnd::SubclassWindow(HWND window) {
  if (!::IsWindow(window) || !Attach(window)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QxFrameworkWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd)) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* message) {
  for (HWND window = message->hwnd; window != nullptr; window = ::GetParent(window)) {
    CWnd* object = FromHandlePermanent(window);
    if (object != nullptr && object->PreTranslateMessage(message)) return TRUE;
    if (window == stop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  const qx::mfc::MessageEntry* e =
      qx::mfc::FindEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (e == nullptr) return FALSE;
  *result = CallHandler(*e, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  const qx::mfc::MessageEntry* e = qx::mfc::FindEntry(GetMessageMap(), message, 0, 0);
  if (e == nullptr && message == WM_DRAWITEM && lParam != 0) {
    // An owner-drawn control draws itself when its object can.
    CWnd* control = FromHandlePermanent(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
    return control != nullptr && control->OnChildNotify(message, wParam, lParam, result);
  }
  if (e == nullptr) return FALSE;
  *result = CallHandler(*e, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT QxFrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* object = CWnd::FromHandlePermanent(window);
  if (object == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    WNDPROC super = object->m_pfnSuper;
    object->m_pfnSuper = nullptr;
    object->Detach();
    LRESULT result = super != nullptr ? CallWindowProcW(super, window, message, wParam, lParam)
                                      : ::DefWindowProcW(window, message, wParam, lParam);
    object->PostNcDestroy();
    return result;
  }
  return object->WindowProc(message, wParam, lParam);
}

BOOL CWnd::DestroyWindow() {
  HWND window = m_hWnd;
  if (window == nullptr) return FALSE;
  BOOL done = ::DestroyWindow(window);
  if (m_hWnd == window) Detach();
  return done;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  return ::ReleaseDC(m_hWnd, dc->Detach());
}

CWnd* CWnd::SetFocus() { return FromHandlePermanent(::SetFocus(m_hWnd)); }

CString QxWindowText(HWND window) {
  CString text;
  int length = ::GetWindowTextLengthW(window);
  if (window == nullptr || length <= 0) return text;
  WCHAR* buffer = text.GetBufferSetLength(length);
  ::GetWindowTextW(window, buffer, length + 1);
  text.ReleaseBuffer();
  return text;
}

void CWnd::GetWindowText(CString& text) const { text = QxWindowText(m_hWnd); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  text = QxWindowText(::GetDlgItem(m_hWnd, id));
  return text.GetLength();
}
