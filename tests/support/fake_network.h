// A network without the host's: sockets started, every name look-up
// failing at once, and one wireless adapter at 10.1.2.3/16.
#pragma once

#include "platform/windows.h"

namespace qx::test {

inline void Use_fake_network() {
  WSADATA wsa;
  WSAStartup(0x0101, &wsa);
  qx::net::FailNameResolution(nullptr, WSAHOST_NOT_FOUND);
  qx::net::FakeAdapter adapter;
  adapter.name = "wlan0";
  adapter.address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  adapter.ipAddresses = {{"10.1.2.3", "255.255.0.0"}};
  qx::net::SetAdapters({adapter});
}

}  // namespace qx::test
