// A stand-in for the maker's taskbar service library (QXTBApi.dll) for
// Ormidev's tests: it keeps the registered windows and the settings each
// was given, and counts the calls.
#include <map>
#include <mutex>
#include <vector>

#include "platform/windows.h"

// Three records are kept under one lock: windows now registered, windows ever passed to
// unregister, and the last mode set for each window. They are independent, so a mode can be stored
// for a window that was never registered, and it outlives unregistering. The control exports read
// these records back.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Settings {
  DWORD size, mode, write, reserved;
};

std::mutex g_lock;
std::vector<HWND> g_registered;
std::vector<HWND> g_unregistered;
std::map<HWND, DWORD> g_modes;
int g_notifyCalls = 0;

}  // namespace

// ---- Control ----
STUB_EXPORT int TaskbarStubRegisteredCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<int>(g_registered.size());
}
STUB_EXPORT int TaskbarStubWasUnregistered(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (HWND gone : g_unregistered)
    if (gone == window) return 1;
  return 0;
}
// The mode last set for the window, -1 when none was.
STUB_EXPORT int TaskbarStubMode(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_modes.find(window);
  return it == g_modes.end() ? -1 : static_cast<int>(it->second);
}
STUB_EXPORT int TaskbarStubNotifyCalls() { return g_notifyCalls; }

// ---- The library ----
STUB_EXPORT BOOL QXRegisterStartupApp() { return TRUE; }
STUB_EXPORT BOOL QXUnregisterStartupApp() { return TRUE; }
STUB_EXPORT BOOL QXRefresh() { return TRUE; }

STUB_EXPORT BOOL QXRegisterWindow(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_registered.push_back(window);
  return TRUE;
}

STUB_EXPORT BOOL QXUnregisterWindow(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Takes out one entry only, so a window registered twice still counts once after the first
  // unregister.
  for (auto it = g_registered.begin(); it != g_registered.end(); ++it) {
    if (*it == window) {
      g_registered.erase(it);
      break;
    }
  }
  // Noted even when the window was not in the registered list.
  g_unregistered.push_back(window);
  return TRUE;
}

STUB_EXPORT BOOL QXGetTaskbarSettings(HWND window, Settings* settings) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_modes.find(window);
  if (!settings || it == g_modes.end()) return FALSE;
  // Only mode is filled in; the other three fields stay as the caller left them.
  settings->mode = it->second;
  return TRUE;
}

STUB_EXPORT BOOL QXSetTaskbarSettings(HWND window, Settings* settings) {
  std::lock_guard<std::mutex> hold(g_lock);
  // 16 is the size of the four DWORDs. With another size, or write other than 1, the stored mode
  // stays as it was, yet the call still answers TRUE.
  if (settings && settings->size == 16 && settings->write == 1) g_modes[window] = settings->mode;
  return TRUE;
}

STUB_EXPORT int QXNotifyIcon(DWORD, void*, int) {
  ++g_notifyCalls;
  return 7;
}
