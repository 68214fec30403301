// Key messages meant for a browser window: a key-down closes the message
// overlay; with the client's own modifier keys configured, Shift, Ctrl, Alt
// and Caps Lock go to the client's modifier state and every key pressed
// with Ctrl or Alt goes to the client; otherwise the browser decides.
#include "client/runtime/active_state.h"
#include "client/web/web_keys.h"

#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"
#include "client/web/browser.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_services.h"

int WebConnectionInterceptKey(int session, const MSG* message, int* consumed) {
  if (consumed) *consumed = 0;
  if (!message) return 0;
  const bool down = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
  const bool up = message->message == WM_KEYUP || message->message == WM_SYSKEYUP;
  if (down && WebConnectionMessageShown()) WebConnectionCloseMessage();
  CBrowser* browser = Web_browser(session);
  if (!browser) return 0;
  if (browser->m_sSettings.m_bClientModifierKeys) {
    const WPARAM key = message->wParam;
    if ((down || up) && (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL)) {
      Web_services().system_key_check(static_cast<WORD>(key), up ? TRUE : FALSE, g_bStickyKeys);
    }
    const WORD modifiers = Web_services().modifier_keys();
    if (!(modifiers & (kAltDown | kCtrlDown))) return 0;
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_WEB, "Intercepting CTRL/ALT Key %04x %08x %08x", message->message,
               static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    return 1;
  }
  int handled = 0;
  if (!browser->InterceptKey(message, &handled)) return 0;
  if (consumed) *consumed = handled;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_WEB, "Intercepting Key %04x %08x %08x", message->message,
             static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
  return 1;
}
