// Until the network status is built, the MAC address stays cleared.
#include "client/net/device_addresses.h"

#include <cstring>

#include "client/net/net_identity.h"
#include "client/net/socket_layer.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

DWORD Get_device_addresses(BYTE mac[6]) {
  if (mac) memset(mac, 0, 6);
  if (!Winsock_is_up()) return 0;
  Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "the device MAC address");
  return Read_ip_address();
}
