// Network status: the device's own addresses, the DHCP server, host name
// look-up with retries, and whether the wireless network is usable (adapter
// status, signal quality, the ping monitor's verdict and, on request, a
// valid IP address). A loaded network extension answers first, then the IP
// Helper ("iphlpapi.dll"), then the socket layer's own host functions.
#pragma once

#include "client/net/net_identity.h"
#include "client/net/socket_layer.h"
#include "platform/windows.h"

struct NetworkStatus {
  volatile DWORD socketLayerUp;   // the ping monitor runs while it is set
  volatile DWORD pingConnected;   // 1: the ping partner answers (or none is set, or no way to ping)
  DWORD previousUsable;           // last result of Poll_wireless_association
  DWORD ipWaitStart;              // tick; 0: not waiting for a valid address
  DWORD lastIpCheck;              // tick
  DWORD lastQualityReport;        // tick
  volatile DWORD ipAddress;       // network order; 0 unknown
  volatile DWORD subnetMask;      // network order; 0 unknown
  char macText[13];
  DWORD macReportCounter;
};
extern NetworkStatus g_NetworkStatus;

void Zero_memory(void* address, size_t length);

// 0 with min(adapter address length, length) bytes of the first real
// adapter's hardware address in `buffer`; -1 when there is none (the buffer
// is then left alone).
int Read_mac_address(BYTE* buffer, const WORD& length);
// Twelve upper-case hexadecimal digits in a static text, overwritten by
// each call.
const char* Mac_to_hex(const BYTE mac[6]);
// Network order, 0 when none.
DWORD Read_subnet_mask();
// The DHCP server of the first adapter with DHCP on and a server address;
// INADDR_NONE when none, or without the IP Helper.
DWORD Get_dhcp_server_address();
// A dotted address, else a name look-up retried every 500 ms for up to
// 3000 ms (not after host-not-found or no-data); INADDR_NONE on failure,
// with the look-up's error in WSAGetLastError.
DWORD Resolve_host_address(const char* name);
// True (1) when the network is usable for connecting (see the .cpp).
int Poll_wireless_association(int minimumQuality);

// The ping monitor's counting of one ping result (1 answered, 0 not
// answered, anything else neither). Exposed for the monitor's tests.
void Record_ping_result(int result, BYTE successesNeeded, BYTE failuresNeeded);

// Test control: stops the ping monitor and puts every value above back to
// its start.
void Reset_network_status();
