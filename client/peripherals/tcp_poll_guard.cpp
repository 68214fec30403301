#include "client/peripherals/tcp_poll_guard.h"

#include "client/net/telnet_layer.h"
#include "client/shell/session.h"
#include "client/shell/startup.h"

namespace {
bool g_polling = false;
}  // namespace

void Tcp_poll_guarded() {
  if (g_polling || Is_shutting_down()) return;
  g_polling = true;
  g_bHostDataInProgress = 1;
  Tcp_poll();
  g_bHostDataInProgress = 0;
  g_polling = false;
}
