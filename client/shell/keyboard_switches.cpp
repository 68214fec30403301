// Caps Lock as the emulations and settings want it; the key clicks are
// not switched yet.
#include "client/shell/keyboard_switches.h"

#include "client/shell/app.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The key click switch"); }

}  // namespace

// The application object's wish, then the keyboard follows it.
void Set_caps_lock_state(int state) {
  if (CSablirox* app = Get_app()) app->SetDesiredCapsLock(state ? TRUE : FALSE, TRUE);
}

void Set_click_sounds(int) { Warn_once(); }
