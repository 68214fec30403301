#include "client/net/monitor_input_lock.h"

#include "client/net/monitor_server.h"
#include "client/net/net_services.h"
#include "client/runtime/message_line_state.h"

namespace {

bool Is_local_input(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case 9239:  // the on-screen keyboard's key
    case 9453:  // key-down and key-up of the input method
    case 9454:
    case 9457:  // key-down and key-up from the keymap editor
    case 9458:
      return true;
    default:
      return false;
  }
}

}  // namespace

int Monitor_filter_local_input(UINT message, WPARAM, LPARAM) {
  if (!Monitor_control_mode() || !Is_local_input(message)) return 0;
  // The user sees why nothing happens.
  if (!g_MessageLines.shown) Net_services().monitor.show_message_lines(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
  return 1;
}
