#include "client/net/com_data_checks.h"

#include "client/net/com_data.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Com_data_restart() {
  Com_data_stop();
  Com_data_start(0);
}

// Until the serial transport is built, an open port always answers.
int Com_port_state_readable() {
  Warn_not_available_once(&g_warned, LOGMOD_SERIAL, "The serial port state");
  return 1;
}
