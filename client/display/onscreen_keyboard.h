// The on-screen keyboard window that the main window places above the menu
// bar; it posts 9239 (a key), 9241 (size changed) and 9242 (hide) to its
// owner.
#pragma once

#include "platform/windows.h"

class COnScreenKeyboard {
 public:
  COnScreenKeyboard() = default;
  virtual ~COnScreenKeyboard() = default;
  // 0 when the window cannot be created.
  virtual int Create(HWND parent, const WCHAR* keyboardFile);
  // 0 hide, 1 show, 2 toggle; the new shown state.
  virtual int Show(int mode);
  virtual void SetTitle(const WCHAR* title);
  virtual int LoadKeyboard(const WCHAR* file, int force);
  HWND Window() const { return m_hWnd; }

 protected:
  HWND m_hWnd = nullptr;
  int m_bShown = 0;
};
