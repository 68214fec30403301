#include "client/shell/keyboard_switches.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The device keyboard switches"); }

}  // namespace

void Set_caps_lock_state(int state) { Warn_once(); }

void Set_click_sounds(int level) { Warn_once(); }
