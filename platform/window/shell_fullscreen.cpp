/*
 * Keeps a mutex-guarded table of the windows whose input panel button is hidden: an entry means
 * hidden, no entry means shown.
 */
#include "platform/window/shell_fullscreen.h"

#include <map>
#include <mutex>

#include "platform/window/window.h"

namespace {

std::mutex g_lock;
std::map<HWND, bool> g_sipButtonHidden;

}  // namespace

BOOL SHFullScreen(HWND window, DWORD state) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  // Hiding comes first, so both flags together leave the button shown.
  if (state & SHFS_HIDESIPBUTTON) g_sipButtonHidden[window] = true;
  if (state & SHFS_SHOWSIPBUTTON) g_sipButtonHidden.erase(window);
  return TRUE;
}

bool qx::window::SipButtonShown(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_sipButtonHidden.find(window) == g_sipButtonHidden.end();
}
