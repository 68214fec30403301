// The client's application object: it owns the main frame window and the
// terminal window, runs the main message loop until the main window is
// destroyed, and releases what it holds in Teardown.
#pragma once

#include "platform/windows.h"

class CSablirox {
 public:
  CSablirox(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
  ~CSablirox();
  CSablirox(const CSablirox&) = delete;
  CSablirox& operator=(const CSablirox&) = delete;

  // 0 after a normal shutdown; 2 when the window classes cannot be
  // registered, 3 when the windows cannot be created.
  int Run();
  void Teardown();
  BOOL RegisterWindowClasses(HINSTANCE instance);
  BOOL CreateWindows(HINSTANCE instance, int show);

  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND MainWindow() const { return m_hMainWnd; }
  HWND TerminalWindow() const { return m_hTerminalWnd; }

 private:
  HINSTANCE m_hInstance;
  HINSTANCE m_hPrevInstance;
  LPWSTR m_pszCommandLine;
  int m_nShowCommand;
  HWND m_hMainWnd = nullptr;
  HWND m_hTerminalWnd = nullptr;
  BOOL m_bRunning = FALSE;
  BOOL m_bClassesRegistered = FALSE;
};
