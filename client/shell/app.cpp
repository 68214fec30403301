// The application object as far as start-up and shutdown need it: the two
// windows, the main loop, and the shutdown message. The set-up of the
// subsystems between window creation and the loop comes with the full
// object.
#include "client/shell/app.h"

#include "client/shell/global_folders.h"
#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"
#include "client/shell/startup.h"

namespace {
bool g_notAvailableLogged = false;
}  // namespace

CSablirox::CSablirox(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
    : m_hInstance(instance),
      m_hPrevInstance(previous),
      m_pszCommandLine(commandLine),
      m_nShowCommand(show) {}

CSablirox::~CSablirox() = default;

BOOL CSablirox::RegisterWindowClasses(HINSTANCE instance) {
  WNDCLASSW main = {};
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = Main_wnd_proc;
  main.hInstance = instance;
  main.lpszClassName = g_pszMainClass;
  WNDCLASSW terminal = {};
  terminal.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;
  terminal.lpfnWndProc = Terminal_wnd_proc;
  terminal.hInstance = instance;
  terminal.lpszClassName = g_pszTerminalClass;
  if (!g_pszMainClass || !g_pszTerminalClass || !RegisterClassW(&main)) return FALSE;
  if (!RegisterClassW(&terminal)) {
    UnregisterClassW(g_pszMainClass, instance);
    return FALSE;
  }
  m_bClassesRegistered = TRUE;
  return TRUE;
}

BOOL CSablirox::CreateWindows(HINSTANCE instance, int show) {
  m_hMainWnd = CreateWindowExW(0, g_pszMainClass, g_pszMainTitle, WS_CLIPCHILDREN, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                               instance, nullptr);
  if (!m_hMainWnd) return FALSE;
  g_hMainWnd = m_hMainWnd;
  SetWindowLongPtrW(m_hMainWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  RECT client;
  GetClientRect(m_hMainWnd, &client);
  m_hTerminalWnd = CreateWindowExW(0, g_pszTerminalClass, g_pszTerminalTitle,
                                   WS_CHILD | WS_CLIPCHILDREN, 0, 0, client.right, client.bottom,
                                   m_hMainWnd, nullptr, instance, nullptr);
  if (!m_hTerminalWnd) return FALSE;
  g_hTerminalWnd = m_hTerminalWnd;
  ShowWindow(m_hMainWnd, show);
  UpdateWindow(m_hMainWnd);
  SetWindowLongPtrW(m_hTerminalWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetFocus(m_hTerminalWnd);
  return TRUE;
}

int CSablirox::Run() {
  Warn_not_available_once(&g_notAvailableLogged, LOGMOD_SHELL, "the full application object");
  if (!m_hPrevInstance && !RegisterWindowClasses(m_hInstance)) return 2;
  if (!CreateWindows(m_hInstance, m_nShowCommand)) {
    if (m_hTerminalWnd) DestroyWindow(m_hTerminalWnd);
    if (m_hMainWnd) DestroyWindow(m_hMainWnd);
    return 3;
  }
  m_bRunning = TRUE;
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got < 0) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Main message loop GetMessage() error.");
      continue;
    }
    if (got == 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (!m_bRunning) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main message loop exiting.");
      break;
    }
  }
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main message loop exited.");
  if (m_bRunning) {
    Log_line(LOG_WARNING, LOGMOD_SHELL,
             "*** Unexpected shutdown!  Disabling all scanner support. ***");
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Performing skipped shutdown code.");
    WndProc(m_hMainWnd, WM_SABLIROX_TERMINATE, 0, 0);
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Skipped shutdown code performed.");
  }
  return 0;
}

void CSablirox::Teardown() {
  if (IsWindow(m_hMainWnd)) DestroyWindow(m_hMainWnd);
  m_hMainWnd = m_hTerminalWnd = nullptr;
  g_hMainWnd = nullptr;
  g_hTerminalWnd = nullptr;
  if (m_bClassesRegistered) {
    UnregisterClassW(g_pszTerminalClass, m_hInstance);
    UnregisterClassW(g_pszMainClass, m_hInstance);
    m_bClassesRegistered = FALSE;
  }
}

LRESULT CSablirox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SABLIROX_TERMINATE:
      if (Is_shutting_down()) return 0;
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Beginning shutdown process.");
      Set_shutting_down();
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Destroying main window.");
      DestroyWindow(m_hMainWnd);
      return 0;
    case WM_CLOSE:
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_CLOSE -> WM_SABLIROX_TERMINATE");
      PostMessageW(window, WM_SABLIROX_TERMINATE, 1, 0);
      return 0;
    case WM_DESTROY:
      if (window != m_hMainWnd) break;
      m_bRunning = FALSE;
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main Window destroyed.  Sending Quit message.");
      PostQuitMessage(0);
      return 0;
    case WM_CREATE:
    case WM_ERASEBKGND:
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CSablirox::OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}
