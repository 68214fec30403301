// The VT220 session the paste benchmark types into, connected to a real
// host, set up apart from the emulator object: the VT screen's attribute
// names and the display's are not for one translation unit. The set-up is
// the connection tests' (the TCP layer up over the socket layer, a
// wireless adapter, the emulation layers started).
#include <cstring>
#include <string>

#include "client/emulation/ds5250.h"
#include "client/emulation/vt_screen.h"
#include "client/config/host_profile.h"
#include "client/net/network_status.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "platform/fs/fs.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"

namespace qx::bench {

bool Start_paste_session(const std::string& deviceRoot, unsigned short port) {
  qx::fs::SetDeviceRoot(deviceRoot);
  qx::net::FakeAdapter wlan;
  wlan.name = "wlan0";
  wlan.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  wlan.ipAddresses = {{"10.1.2.3", "255.255.0.0"}};
  qx::net::SetAdapters({wlan});
  Reset_session_runtime();
  g_nSessionCount = 4;
  Alloc_session_records();
  Reset_telnet_sessions();
  Reset_tcp_layer();
  Reset_send_list();
  Reset_tcp_poll();
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  g_NetworkStatus.socketLayerUp = 1;
  g_NetworkStatus.pingConnected = 1;
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Init_5250_dspt_layer(kMaxSessions);
  Init_5250_data_stream_layer(kMaxSessions);
  Vthp_layer_init();
  const char* arguments[] = {"Sablirox"};
  if (Telnet_init(1, arguments) != 1) return false;
  HostProfile profile;
  Init_host_profile(&profile);
  strcpy(profile.server_ip_address, "127.0.0.1");
  strcpy(profile.server_alias_name, "paste");
  profile.port_number = port;
  strcpy(profile.telnet_terminal_type, "VT220");
  Copy_host_profile_to_session(0, &profile);
  g_nActiveSession = 0;
  Telnet_connect(0);
  return true;
}

void Poll_paste_session() { Tcp_poll(); }

}  // namespace qx::bench
