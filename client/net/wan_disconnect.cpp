/*
 * Asks a running modem thread to stop through the session's cancel flag, then leaves the
 * connection to Release_session_wan_connection; session numbers outside 0 to 3 are ignored.
 */
#include "client/net/wan_disconnect.h"

#include "client/net/wan_connection.h"
#include "client/net/wan_log.h"

void WanDisconnect(int session) {
  if (session < 0 || session > 3) return;
  WanSessionState& state = g_WanSessions[session];
  Log_wan(LOG_INFO, "WanDisconnect(session-%d), auto: %s", session, Wan_yes_no(state.autoDisconnect != 0));
  if (state.threadRunning) state.cancel = 1;
  Release_session_wan_connection(session, true);
}
