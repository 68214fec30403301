// Until the session-monitor server is built, no console can connect.
#include "client/net/monitor_server.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
int g_controlMode = 0;
}  // namespace

void Monitor_server_start() {
  Warn_not_available_once(&g_warned, LOGMOD_TELNET, "The session-monitor server");
}
void Monitor_server_stop() {}
int Monitor_control_mode() { return g_controlMode; }
void Set_monitor_control_mode(int mode) { g_controlMode = mode; }
void Monitor_notify_cursor(int, int, int) {}
void Monitor_notify_message_lines(const char* const*, int, int) {}
