// CWnd: a framework object over a window handle. The handle map ties each
// attached handle to its object so that messages and look-ups find it.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/string.h"

class CWnd : public CObject {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }
  // Ties the object to `window` (FALSE when either is already tied).
  BOOL Attach(HWND window);
  HWND Detach();
  // The object tied to `window`, null when none.
  static CWnd* FromHandlePermanent(HWND window);

  // A chance to handle a queued message before it is dispatched; TRUE when
  // handled.
  virtual BOOL PreTranslateMessage(MSG* message) { return FALSE; }
  // Offers `message` to each window object from its target up to (and
  // including) `stop`; TRUE when one handled it.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* message);

  virtual BOOL DestroyWindow();
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void SetWindowText(const WCHAR* text) { ::SetWindowTextW(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

  HWND m_hWnd = nullptr;
};
