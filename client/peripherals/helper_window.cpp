/*
 * Registers a window class on first use and creates a hidden popup of it, which never appears
 * because WS_VISIBLE is not set.
 */
#include "client/peripherals/helper_window.h"
#include "client/runtime/startup_state.h"


HWND Create_helper_window(const WCHAR* className, const WCHAR* windowName, WNDPROC procedure) {
  WNDCLASSW registered = {};
  // Once a class name is registered, later calls reuse it, and their procedure argument has no
  // effect.
  if (!GetClassInfoW(g_hInstance, className, &registered)) {
    WNDCLASSW helperClass = {};
    helperClass.style = CS_HREDRAW | CS_VREDRAW;
    helperClass.lpfnWndProc = procedure;
    helperClass.hInstance = g_hInstance;
    helperClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    helperClass.lpszClassName = className;
    RegisterClassW(&helperClass);
  }
  return CreateWindowExW(0, className, windowName, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, g_hInstance,
                         nullptr);
}
