// The on-screen keyboard: a borderless container (dialog 168) docked at
// the bottom of the main window with the keyboard window inside it, which
// draws the current keyboard of a .KBB file (keyboard_layouts.h) and turns
// stylus taps into key codes. It posts 9239 (a key), 9241 (loaded or
// resized) and 9242 (closed by one of its keys) to the window it was
// created for, and never takes the activation.
#pragma once

#include "client/runtime/resource_ids.h"
#include "platform/windows.h"

constexpr int kOnScreenKeyboardTemplate = IDD_ONSCREEN_KEYBOARD;
extern const WCHAR kKeyboardWindowClass[];  // "Keyboard Window Class"

class COnScreenKeyboard {
 public:
  COnScreenKeyboard() = default;
  virtual ~COnScreenKeyboard();
  COnScreenKeyboard(const COnScreenKeyboard&) = delete;
  COnScreenKeyboard& operator=(const COnScreenKeyboard&) = delete;
  // Creates the windows for `parent` and loads the file of that name from
  // the program folder; 0 when a window cannot be created or the file
  // cannot be loaded.
  int Create(HWND parent, const WCHAR* keyboardFile);
  // 0 hide, 1 show, 2 toggle; the new shown state.
  int Show(int mode);
  void SetTitle(const WCHAR* title);
  // Loads a file unless it is the loaded one and `force` is 0; 1 when the
  // file is loaded.
  int LoadKeyboard(const WCHAR* file, int force);
  // The container, which the main window lays out.
  HWND Window() const { return m_hWnd; }
  HWND KeyboardWindow() const { return m_hKeyboard; }
  const WCHAR* Path() const { return m_szPath; }
  int Shown() const { return m_bShown; }

 protected:
  HWND m_hWnd = nullptr;
  HWND m_hKeyboard = nullptr;
  WCHAR m_szPath[MAX_PATH] = {};
  int m_bShown = 0;
};
