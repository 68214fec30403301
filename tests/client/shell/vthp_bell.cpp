/*
 * Stores a session's bell setting, returning false when the lookup yields no screen.
 */
#include "client/emulation/vt_screen.h"

bool Set_vthp_bell(int session, BYTE on) {
  ScreenVthp* screen = Get_vthp_screen(session);
  if (!screen) return false;
  screen->settings.bell = on;
  return true;
}
