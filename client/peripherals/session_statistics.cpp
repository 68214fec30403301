// Until the usage statistics are sent, connections are not counted.
#include "client/peripherals/session_statistics.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Statistics_session_connected(int, BYTE, BYTE, BYTE, BYTE) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Connection statistics");
}

void Statistics_session_disconnected(int) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Connection statistics");
}
