#include "client/net/net_identity.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

DWORD Read_ip_address() {
  Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "The device address");
  return 0;
}
