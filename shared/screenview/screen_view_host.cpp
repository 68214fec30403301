/*
 * Holds the table of client callbacks and wraps some of them, testing each entry before the call
 * so that an empty one yields a neutral answer.
 */
#include "shared/screenview/screen_view_host.h"

ScreenViewHost& Screen_view_host() {
  // Constant-initialised: the client's entries may be filled by static
  // initialisers in any order.
  static constinit ScreenViewHost host;
  return host;
}

bool Screen_session_is(DWORD emulation) {
  DWORD type = 0;
  return Screen_view_host().activeEmulation && Screen_view_host().activeEmulation(&type) && type == emulation;
}

bool Screen_diagnostics_on() {
  return Screen_view_host().diagnosticsOn && Screen_view_host().diagnosticsOn() != 0;
}

ScreenCodePage Screen_code_page() {
  ScreenCodePage page;
  // A refused request resets the page, dropping whatever the callback had partly written.
  if (Screen_view_host().displayCodePage && !Screen_view_host().displayCodePage(&page)) page = {};
  return page;
}

const TerminalConfig* Screen_default_settings() {
  return Screen_view_host().settings ? Screen_view_host().settings() : nullptr;
}
