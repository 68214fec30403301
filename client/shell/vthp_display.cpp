#include "client/shell/vthp_display.h"

#include "client/config/terminal_config.h"
#include "client/net/telnet_session.h"
#include "client/shell/config_decoders.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The VT/HP display update"); }

}  // namespace

int Count_double_byte_cells(int session, int row, int logicalColumn) {
  Warn_once();
  return logicalColumn;
}

BYTE Get_vthp_default_colors() {
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  return Vthp_default_colors(g_pSettings, telnet ? telnet->terminal_type_index : kNoTerminalType);
}
