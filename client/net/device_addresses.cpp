/*
 * Gathers both addresses from the network status calls; mac may be null.
 */
#include "client/net/device_addresses.h"

#include <cstring>

#include "client/net/network_status.h"

DWORD Get_device_addresses(BYTE mac[6]) {
  if (mac) memset(mac, 0, 6);
  if (!Winsock_is_up()) return 0;
  if (mac) Read_mac_address(mac, 6);
  return Read_ip_address();
}
