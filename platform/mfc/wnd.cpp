/*
 * Ties window handles to CWnd objects through one map and routes each message to the object of its
 * window. A framework window is tied at its first message through t_creating; a window of another
 * class is subclassed once it exists, and its old procedure is kept in m_pfnSuper.
 * QxFrameworkWndProc finds the object, and WindowProc tries the handlers before the default
 * procedure. WM_NCDESTROY undoes the tie and calls PostNcDestroy, which may delete the object, so
 * code that destroys a window must not touch the object freely afterwards.
 */
#include "platform/mfc/wnd.h"

#include <map>
#include <mutex>

#include "platform/mfc/app.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/help.h"
#include "platform/mfc/message.h"

namespace {

// Made at first use, like the map below, so a CWnd that is a global in another file can rely on
// both during start-up.
std::mutex& MapLock() {
  static std::mutex lock;
  return lock;
}

// Callers hold MapLock while they use the map. It does not own the objects.
std::map<HWND, CWnd*>& HandleMap() {
  static std::map<HWND, CWnd*> map;
  return map;
}

// The object whose framework window this thread is making: tied to the
// window at its first message, so that WM_NCCREATE and WM_CREATE reach it.
thread_local CWnd* t_creating = nullptr;

}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::~CWnd() {
  // A subclassed window that outlives its object gets its old procedure back. The Detach below
  // then finds a null handle and does nothing.
  if (m_pfnSuper != nullptr) UnsubclassWindow();
  Detach();
}

BOOL CWnd::Attach(HWND window) {
  if (window == nullptr || m_hWnd != nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(MapLock());
  // A window that already has an object is refused, and m_hWnd stays null so that this object does
  // not claim it.
  if (!HandleMap().emplace(window, this).second) return FALSE;
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window != nullptr) {
    std::lock_guard<std::mutex> hold(MapLock());
    auto it = HandleMap().find(window);
    // An object can hold a handle it was only lent, as a tree view's control does. The comparison
    // keeps it from removing the entry of the window's real object.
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
  // The object is mapped before the procedure is swapped, so the first message through
  // QxFrameworkWndProc already finds it. A refusal leaves the window's procedure as it was.
  if (!::IsWindow(window) || !Attach(window)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QxFrameworkWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  // A missing item gives a null handle, which SubclassWindow refuses.
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  // A window that is already gone has no procedure to restore, but the object is still detached
  // below.
  if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd)) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* message) {
  // Goes from the message's window up through its parents; windows without an object are passed
  // over. `stop` is tested after its object has had its turn, so it is included.
  for (HWND window = message->hwnd; window != nullptr; window = ::GetParent(window)) {
    CWnd* object = FromHandlePermanent(window);
    if (object != nullptr && object->PreTranslateMessage(message)) return TRUE;
    if (window == stop) break;
  }
  return FALSE;
}

// An accelerator puts 1 in the high word and a menu 0; both have a null lParam and become code 0,
// so one map entry serves both. A control's message keeps its notification code.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A menu's or accelerator's command (no control) is the plain command.
  return OnCmdMsg(LOWORD(wParam), lParam == 0 ? 0 : HIWORD(wParam));
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  // The control that sent it handles it itself first (ON_NOTIFY_REFLECT).
  CWnd* control = FromHandlePermanent(header->hwndFrom);
  // TRUE from the control ends the search, so the parent's map sees only what the control left
  // unhandled.
  if (control != nullptr && control != this && control->ReflectNotify(wParam, lParam, result)) return TRUE;
  const qx::mfc::MessageEntry* e =
      qx::mfc::FindEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (e == nullptr) return FALSE;
  *result = CallHandler(*e, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Commands and notifications have their own routes, and their answer is final here: they are not
  // looked up again as plain messages.
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  const qx::mfc::MessageEntry* e = qx::mfc::FindEntry(GetMessageMap(), message, 0, 0);
  // Tried only when this window's map has no WM_DRAWITEM entry, so a parent's own handler takes
  // precedence.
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
  // The old procedure must be called through CallWindowProcW, since the value SetWindowLongPtrW
  // returned may be a handle and not a plain address.
  if (m_pfnSuper != nullptr) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The answer of OnWndMsg decides, not `result`: a handler may well return 0 and still have
  // handled the message.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT QxFrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* object = CWnd::FromHandlePermanent(window);
  // CreateWindowExW sends messages before it returns, when the map cannot know the window yet; the
  // first of them ties it to the object being created.
  if (object == nullptr && t_creating != nullptr) {
    object = t_creating;
    // Cleared before the message is handled, so that a window made inside WM_CREATE is not taken
    // for this object.
    t_creating = nullptr;
    if (!object->Attach(window)) object = nullptr;
  }
  if (object == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Read before it is cleared, because the old procedure still has to see this last message.
    WNDPROC super = object->m_pfnSuper;
    object->m_pfnSuper = nullptr;
    object->Detach();
    LRESULT result = super != nullptr ? CallWindowProcW(super, window, message, wParam, lParam)
                                      : ::DefWindowProcW(window, message, wParam, lParam);
    // This comes last because it may delete the object; only the local result is used afterwards.
    object->PostNcDestroy();
    return result;
  }
  return object->WindowProc(message, wParam, lParam);
}

BOOL CWnd::DestroyWindow() {
  HWND window = m_hWnd;
  if (window == nullptr) return FALSE;
  // The window's last message may delete this object (PostNcDestroy): a
  // mapped object is touched afterwards only while the map still names it.
  const bool mapped = FromHandlePermanent(window) == this;
  BOOL done = ::DestroyWindow(window);
  // Usually WM_NCDESTROY has detached the object already. This covers a window whose last message
  // did not pass through QxFrameworkWndProc, such as one tied by Attach alone. An unmapped object
  // cannot have been deleted by that route, so its m_hWnd may be read.
  if (mapped ? FromHandlePermanent(window) == this : m_hWnd == window) Detach();
  return done;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  // The wrapper gives up its handle first, so it does not keep a DC that has gone back to the
  // window.
  return ::ReleaseDC(m_hWnd, dc->Detach());
}

// Returns the object of the window that had the focus before, or null when that window has none.
CWnd* CWnd::SetFocus() { return FromHandlePermanent(::SetFocus(m_hWnd)); }

CString QxWindowText(HWND window) {
  CString text;
  int length = ::GetWindowTextLengthW(window);
  if (window == nullptr || length <= 0) return text;
  WCHAR* buffer = text.GetBufferSetLength(length);
  ::GetWindowTextW(window, buffer, length + 1);
  // The reported length may be more than what was copied, so the string is cut at its terminator.
  text.ReleaseBuffer();
  return text;
}

void CWnd::GetWindowText(CString& text) const { text = QxWindowText(m_hWnd); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  text = QxWindowText(::GetDlgItem(m_hWnd, id));
  return text.GetLength();
}

BOOL CWnd::ReflectNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  // The added base keeps a control's reflected notifications apart from those its own children
  // send it. The id is 0 because the control is itself the sender. OnNotify has already ruled out
  // a null header.
  const qx::mfc::MessageEntry* e = qx::mfc::FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, header->code, 0);
  if (e == nullptr) return FALSE;
  *result = CallHandler(*e, wParam, lParam);
  return TRUE;
}

const WCHAR* CWnd::FrameworkClass(const WCHAR* wanted) {
  // Registered when missing (a test's reset of the window module forgets
  // classes).
  WNDCLASSW cls = {};
  // The two classes are registered together, so finding the view's class stands for both. They
  // share all settings but background and name.
  if (!GetClassInfoW(GetModuleHandleW(nullptr), QX_FRAMEWORK_VIEW_CLASS, &cls)) {
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = &QxFrameworkWndProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush is given as its index plus one, since a zero would
    // mean no brush.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    cls.lpszClassName = QX_FRAMEWORK_WND_CLASS;
    RegisterClassW(&cls);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    cls.lpszClassName = QX_FRAMEWORK_VIEW_CLASS;
    RegisterClassW(&cls);
  }
  return wanted != nullptr ? wanted : QX_FRAMEWORK_WND_CLASS;
}

BOOL CWnd::CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* param) {
  // An object holds one window at a time; a second creation is refused before anything changes.
  if (m_hWnd != nullptr) return FALSE;
  CREATESTRUCTW cs = {};
  cs.dwExStyle = exStyle;
  cs.lpszClass = FrameworkClass(className);
  cs.lpszName = title;
  cs.style = style;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.hwndParent = parent != nullptr ? parent->m_hWnd : nullptr;
  // For a child window this field carries its id; for a top-level one the system reads it as a
  // menu handle.
  cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // The override may change any field of `cs`. A refusal here has nothing to undo, as no window
  // exists yet.
  if (!PreCreateWindow(cs)) return FALSE;
  // The class name may have been changed; the strings live in `cs`'s owner.
  CString cls(cs.lpszClass != nullptr ? cs.lpszClass : QX_FRAMEWORK_WND_CLASS);
  // Decides how the object is tied: a framework class finds t_creating at its first message, and
  // any other class is subclassed after creation, when WM_CREATE has already passed.
  const bool framework = cls == QX_FRAMEWORK_WND_CLASS || cls == QX_FRAMEWORK_VIEW_CLASS;
  CWnd* before = t_creating;
  if (framework) t_creating = this;
  HWND window = ::CreateWindowExW(cs.dwExStyle, cls, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent,
                                  cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Restored even when creation failed before the first message, so that a later window is not
  // tied to this object by mistake.
  t_creating = before;
  // A refused WM_CREATE destroyed the window: its last message detached this
  // object and may have deleted it (PostNcDestroy), so it is not touched.
  if (window == nullptr) return FALSE;
  if (!framework && !SubclassWindow(window)) {
    ::DestroyWindow(window);
    return FALSE;
  }
  // The handles differ when Attach failed at the first message: the window exists, but this object
  // does not hold it.
  return m_hWnd == window ? TRUE : FALSE;
}

BOOL CWnd::Create(const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* param) {
  return CreateEx(0, className, title, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  // A failed check leaves DoDataExchange by throwing CUserException, which becomes FALSE here.
  // Values exchanged before the throw stay changed, and other exceptions pass on to the caller.
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

CWnd* CWnd::GetDescendantWindow(int id) const {
  // Direct children are all tried before any grandchild, so the nearest match wins when an id
  // occurs twice.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CWnd* object = FromHandlePermanent(child);
    if (object != nullptr && ::GetDlgCtrlID(child) == id) return object;
  }
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CWnd* object = FromHandlePermanent(child);
    // A child without an object is not entered, so objects below it are not found.
    if (object == nullptr) continue;
    if (CWnd* found = object->GetDescendantWindow(id)) return found;
  }
  return nullptr;
}

namespace {

// Each child gets the message before its own children do, and windows without an object get it as
// well.
void SendToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageW(child, message, wParam, lParam);
    SendToDescendants(child, message, wParam, lParam);
  }
}

}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam) const {
  SendToDescendants(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set. Style 5 with 1
  // removed and 2 added becomes 6.
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  return TRUE;
}

namespace {

// A control's handle is turned into that of its top-level window. When there is no such window the
// handle is passed on as it came.
HWND HelpOwner(HWND window) {
  HWND root = ::GetAncestor(window, GA_ROOT);
  return root != nullptr ? root : window;
}

void ReportHelpFailure() {
  AfxMessageBox(qx::mfc::kTextFailedToLaunchHelp);
}

// The application's help file, named beside the program when it has none.
const WCHAR* HelpFile(CWinApp* app) {
  if (app == nullptr) return nullptr;
  // The name is set at the first request only; later ones reuse it, and a path the program set
  // itself is left alone.
  if (app->m_pszHelpFilePath == nullptr) app->SetHelpFile(app->m_eHelpType == afxHTMLHelp ? u".chm" : u".hlp");
  return app->m_pszHelpFilePath;
}

}  // namespace

void CWnd::WinHelp(DWORD_PTR data, UINT command) {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_eHelpType == afxHTMLHelp) {
    // Through the frame the window belongs to (a dialog's owner, else the
    // main window), whose HtmlHelp may fall back to its main topic.
    CWnd* route = app->m_pMainWnd != nullptr ? app->m_pMainWnd : this;
    for (HWND at = m_hWnd; at != nullptr; at = ::GetParent(at))
      if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(at))) {
        // The nearest frame above the window wins, and the main window serves only when there is
        // none.
        route = frame;
        break;
      }
    // Of the older help commands only HELP_CONTEXT keeps its meaning and its number; the others
    // open the finder.
    route->HtmlHelp(data, command == HELP_CONTEXT ? HH_HELP_CONTEXT : HH_HELP_FINDER);
    return;
  }
  CWaitCursor wait;
  const WCHAR* file = HelpFile(app);
  if (!::WinHelpW(HelpOwner(m_hWnd), file, command, data)) ReportHelpFailure();
}

void CWnd::HtmlHelp(DWORD_PTR data, UINT command) {
  CWinApp* app = AfxGetApp();
  CWaitCursor wait;
  const WCHAR* file = HelpFile(app);
  // A null result is reported as a failure to the person, while the caller gets no answer.
  if (::HtmlHelpW(HelpOwner(m_hWnd), file, command, data) == nullptr) ReportHelpFailure();
}
