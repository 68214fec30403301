// The Caps Lock wish of the application object and the key clicks.
#include "client/shell/keyboard_switches.h"

#include "client/shell/app.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The device keyboard switches"); }

}  // namespace

// The keyboard itself follows the wish once the modifier state is built.
void Set_caps_lock_state(int state) {
  Warn_once();
  if (CSablirox* app = Get_app()) app->DesiredCapsLock() = state ? TRUE : FALSE;
}

void Set_click_sounds(int) { Warn_once(); }
