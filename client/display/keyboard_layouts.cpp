// Until the on-screen keyboard has layouts there is nothing to switch.
#include "client/display/keyboard_layouts.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Select_keyboard_by_shift_state(const char*) {
  Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The on-screen keyboard layouts");
}
