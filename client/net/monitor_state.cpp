// Until the session monitor is built nobody is told.
#include "client/net/monitor_state.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Monitor_notify_connection_state() {
  Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "The session monitor's connection notice");
}
