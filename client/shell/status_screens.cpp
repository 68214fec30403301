// Until the status screens are built, the connect screen is the session's
// status text and the connect prompt written at the view's cursor.
#include "client/shell/status_screens.h"

#include "client/net/telnet_session.h"
#include "client/shell/screen_text.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"
#include "client/shell/view_window.h"

int32_t g_nFullScreenMode = 0;

namespace {
bool g_warned = false;
}  // namespace

void Show_connect_screen() {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The status screens");
  Hide_cursor();
  Reset_screen_window();
  if (const TelnetSession* telnet = Get_telnet_session(g_nActiveSession))
    Write_line_to_screen(telnet->status_text);
  Write_line_to_screen("");
  Write_line_to_screen("[Enter] to Connect");
  Show_cursor();
}
