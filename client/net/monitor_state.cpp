// Message 53: the client's full-screen mode, told when it changed.
#include "client/net/monitor_state.h"

#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/session.h"

void Monitor_notify_connection_state() {
  const DWORD mode = DWORD(g_nFullScreenMode);
  if (mode == g_Monitor.lastFullScreenMode) return;
  if (Monitor_send_value(kMonitorFullScreenMode, DWORD(g_nActiveSession), mode, nullptr, 0)) {
    // The mode is remembered only when the send call returns nonzero; otherwise the two values
    // still differ and the next call tries to send the message again.
    g_Monitor.lastFullScreenMode = mode;
  }
}
