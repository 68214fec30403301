// Fuzz target of the session-monitor server: bytes from a console on
// loopback, in pieces of the sizes the input picks, through the receive
// step and the processing of a logged-in console in remote control. The
// server must survive anything: a bad message is dropped or ends the
// connection, never more.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "client/runtime/session.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

WORD g_port = 0;

bool Start() {
  if (g_port) return true;
  qx::fuzz::Use_memory_device_root("monitor_messages");
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  if (!g_pSettings) g_pSettings = Create_terminal_config();
  if (!g_pSettings) return false;
  strcpy(g_pSettings->MonitorPassword, "fuzz");
  g_nLowestSession = 0;
  g_nHighestSession = 3;
  for (WORD port = 47420; port < 47520; ++port) {
    g_pSettings->MonitorPort = port;
    if (Monitor_server_start()) {
      g_port = port;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16 || !Start()) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(g_port);
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return 0;
  }
  for (int i = 0; i < 50 && !g_Monitor.connected; ++i) Monitor_poll(0);
  // A console that is logged in and holds the device.
  g_Monitor.loginState = kMonitorLoggedIn;
  g_Monitor.controlMode = 1;
  size_t at = 1;
  while (at < size && g_Monitor.connected) {
    size_t part = 1 + data[at] % 64;
    ++at;
    if (part > size - at) part = size - at;
    send(s, reinterpret_cast<const char*>(data + at), int(part), 0);
    at += part;
    for (int i = 0; i < 8; ++i) Monitor_poll(0);
  }
  for (int i = 0; i < 64 && g_Monitor.connected; ++i) Monitor_poll(0);
  closesocket(s);
  for (int i = 0; i < 64 && g_Monitor.connected; ++i) Monitor_poll(0);
  g_Monitor.controlMode = 0;
  return 0;
}
