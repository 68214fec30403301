// CWnd: a framework object over a window handle. The handle map ties each
// attached handle to its object so that messages and look-ups find it; a
// subclassed window's messages go through the object's message map first.
#pragma once

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/gdi.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/string.h"

#ifndef ICON_BIG
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

class CDataExchange;
class CFrameWnd;

// The window classes the framework registers for its own windows: frames,
// views and splitters (double clicks, arrow cursor, window background).
#define QX_FRAMEWORK_WND_CLASS u"QxFrameworkWnd"
#define QX_FRAMEWORK_VIEW_CLASS u"QxFrameworkView"

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // Ties the object to `window` (FALSE when either is already tied).
  BOOL Attach(HWND window);
  HWND Detach();
  // The object tied to `window`, null when none.
  static CWnd* FromHandlePermanent(HWND window);

  // Ties the object to `window` and routes the window's messages through
  // the object (the window's own procedure still gets what the map leaves).
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Makes the window. A framework class (or none: QX_FRAMEWORK_WND_CLASS)
  // is tied to the object from its first message, so WM_CREATE reaches
  // the message map; any other class is subclassed once it exists.
  // PreCreateWindow may change the creation first. FALSE when the window
  // could not be made.
  virtual BOOL CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* param = nullptr);
  virtual BOOL Create(const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id, void* param = nullptr);
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs) { return TRUE; }
  // Registers the framework's classes once; answers the name to use.
  static const WCHAR* FrameworkClass(const WCHAR* wanted);

  // Controls to members (validated) or members to controls; FALSE when a
  // check failed (its message was shown).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx) {}

  // The frame window this one sits in (null for none); with `toplevel`
  // the outermost.
  CFrameWnd* GetParentFrame() const;
  CWnd* GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }
  // The descendant with `id` that has an object, searched depth first.
  CWnd* GetDescendantWindow(int id) const;
  // Sends `message` to every descendant (children first level first).
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL SetWindowPos(HWND after, int x, int y, int width, int height, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, width, height, flags);
  }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add);
  static CWnd* GetFocus() { return FromHandlePermanent(::GetFocus()); }
  void DragAcceptFiles(BOOL accept = TRUE) { ::DragAcceptFiles(m_hWnd, accept); }
  // Help for this window's application (the application's help file):
  // WinHelp with a HELP_ command, HtmlHelp with an HH_ command. A failure
  // shows "Failed to launch help.".
  virtual void WinHelp(DWORD_PTR data, UINT command = 0x0001);
  virtual void HtmlHelp(DWORD_PTR data, UINT command = 0x000F);

  // A chance to handle a queued message before it is dispatched; TRUE when
  // handled.
  virtual BOOL PreTranslateMessage(MSG* message) { return FALSE; }
  // Offers `message` to each window object from its target up to (and
  // including) `stop`; TRUE when one handled it.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* message);

  // The message map's handling; TRUE with `result` when it handled the
  // message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message the parent got about this control (WM_DRAWITEM) when the
  // parent's map did not take it; TRUE with `result` when handled here.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) { return FALSE; }
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // After the window is gone; the object may delete itself here.
  virtual void PostNcDestroy() {}

  virtual BOOL DestroyWindow();
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void SetWindowText(const WCHAR* text) { ::SetWindowTextW(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  CWnd* SetFocus();
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  void SetDlgItemText(int id, const WCHAR* text) { ::SetDlgItemTextW(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& text) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  HWND GetParentHwnd() const { return ::GetParent(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  // The window's menus as temporary objects (null when it has none).
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu != nullptr ? menu->GetSafeHmenu() : nullptr); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  // The client area's DC (a temporary object); give it back with ReleaseDC.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  int ReleaseDC(CDC* dc);

  HWND m_hWnd = nullptr;

 protected:
  // A WM_NOTIFY its parent reflected (ON_NOTIFY_REFLECT); TRUE when taken.
  BOOL ReflectNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

  WNDPROC m_pfnSuper = nullptr;

  friend LRESULT QxFrameworkWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The whole text of a window; empty for none.
CString QxWindowText(HWND window);

// The procedure of subclassed windows.
LRESULT QxFrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
