// Until the serial port comes, the COM command feature is off.
#include "client/net/com_commands.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Com_command_on_screen(int session, const BYTE* plane) { return 0; }

void Com_send_screen_command(int session, const BYTE* plane) {
  Warn_not_available_once(&g_warned, LOGMOD_SERIAL, "the COM command port");
}
