// The socket layer as the client's start-up leaves it, without the ping
// monitor, on a device with one wireless adapter.
#pragma once

#include <gtest/gtest.h>

#include "client/net/network_status.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"

namespace qx::test {

inline void BringSocketLayerUp() {
  qx::net::FakeAdapter wlan;
  wlan.name = "wlan0";
  wlan.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  wlan.ipAddresses = {{"10.1.2.3", "255.255.0.0"}};
  qx::net::SetAdapters({wlan});
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  g_NetworkStatus.socketLayerUp = 1;
}

}  // namespace qx::test
