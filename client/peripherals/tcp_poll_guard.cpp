#include "client/peripherals/tcp_poll_guard.h"

#include "client/net/tcp_session.h"
#include "client/net/telnet_layer.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

// The host-data-in-progress flag is the poll's own: it is set only here,
// so a poll that the handling of its data reaches again returns at once.
void Tcp_poll_guarded() {
  if (g_bNonHostMode || g_bHostDataInProgress || Is_shutting_down()) return;
  g_bHostDataInProgress = 1;
  Tcp_poll();
  g_bHostDataInProgress = 0;
}
