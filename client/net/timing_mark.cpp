#include "client/net/timing_mark.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Telnet_send_timing_mark(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_TELNET, "Telnet timing marks");
}
