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

IMPLEMENT_DYNAMIC(CWnd, CObject)

CWnd::~CWnd() { Detach(); }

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
  std::lock_guard<std::mutex> hold(MapLock());
  auto it = HandleMap().find(window);
  return it == HandleMap().end() ? nullptr : it->second;
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* message) {
  for (HWND window = message->hwnd; window != nullptr; window = ::GetParent(window)) {
    CWnd* object = FromHandlePermanent(window);
    if (object != nullptr && object->PreTranslateMessage(message)) return TRUE;
    if (window == stop) break;
  }
  return FALSE;
}

BOOL CWnd::DestroyWindow() {
  HWND window = Detach();
  return window != nullptr ? ::DestroyWindow(window) : FALSE;
}

void CWnd::GetWindowText(CString& text) const {
  int length = ::GetWindowTextLengthW(m_hWnd);
  WCHAR* buffer = text.GetBufferSetLength(length < 0 ? 0 : length);
  ::GetWindowTextW(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer();
}
