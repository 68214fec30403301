// Until the diagnostics, test mode and login options screens are built,
// each mode ends at its first step.
#include "client/display/full_screen_modes.h"

#include "client/shell/standin_notice.h"
#include "client/shell/status_screens.h"

namespace {
bool g_warned = false;
void Warn_once() {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "Diagnostics, test mode and login options");
}
}  // namespace

int Diagnostics_key() {
  Warn_once();
  return 0;
}
int Test_mode_password_key() {
  Warn_once();
  return 0;
}
int Login_options_menu_key() {
  Warn_once();
  return 0;
}
void Show_test_mode_statistics() { Warn_once(); }
void Show_login_options_menu() { Warn_once(); }

// Until the screens are built, entering shows nothing and leaves the mode
// as it was; leaving ends the mode.
void Enter_diagnostics() { Warn_once(); }
void Exit_diagnostics() {
  if (g_nFullScreenMode == 1) g_nFullScreenMode = 0;
}
void Prompt_test_mode(int) { Warn_once(); }
