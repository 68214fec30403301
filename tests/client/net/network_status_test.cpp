// Network status: the device's addresses through the IP Helper, name
// look-up with its retries, the wireless check and the ping monitor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/net/device_addresses.h"
#include "client/net/network_log.h"
#include "client/net/network_log_settings.h"
#include "client/net/network_status.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/session.h"
#include "tests/client/net/net_test_extension_control.h"
#include "tests/support/device_test.h"

namespace {

qx::net::FakeAdapter Adapter(const char* name, std::vector<BYTE> mac, const char* address) {
  qx::net::FakeAdapter adapter;
  adapter.name = name;
  adapter.address = std::move(mac);
  if (address) adapter.ipAddresses = {{address, "255.255.0.0"}};
  return adapter;
}

class NetworkStatusTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_network_status();
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    qx::net::SetAdapters({Adapter("wlan0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "10.1.2.3")});
  }
  void TearDown() override {
    Reset_network_status();
    g_pSettings->WirelessCheckSetting = 0;
    g_pSettings->PingText[0] = '\0';
    qx::net::ResetForTest();
    DeviceTest::TearDown();
  }
};

TEST_F(NetworkStatusTest, MacAddressOfTheFirstRealAdapter) {
  // The first three have to be passed over: a PPP adapter by its name, an all-zero address, and
  // one that starts with four FF bytes although its last two differ.
  qx::net::SetAdapters({
      Adapter("PPP_1", {1, 2, 3, 4, 5, 6}, nullptr),
      Adapter("eth0", {0, 0, 0, 0, 0, 0}, nullptr),
      Adapter("bcast", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, nullptr),
      Adapter("wlan0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, nullptr),
  });
  BYTE mac[6] = {};
  ASSERT_EQ(Read_mac_address(mac, 6), 0);
  EXPECT_STREQ(Mac_to_hex(mac), "001A2B3C4D5E");
  // Filled with 9 to show where the copying stops: 00 1A 2B 3C 09 09.
  BYTE four[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(Read_mac_address(four, 4), 0);
  EXPECT_EQ(four[3], 0x3C);
  EXPECT_EQ(four[4], 9) << "only the length given is copied";
}

TEST_F(NetworkStatusTest, NoAdapterIsAFailureAndTheBufferStaysAsItWas) {
  // No adapter at all and only a PPP adapter must end the same way; the lower-case name here shows
  // that case does not matter.
  for (auto adapters : {std::vector<qx::net::FakeAdapter>{},
                        std::vector<qx::net::FakeAdapter>{Adapter("ppp0", {1, 2, 3, 4, 5, 6}, nullptr)}}) {
    qx::net::SetAdapters(adapters);
    BYTE mac[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(Read_mac_address(mac, 6), -1);
    EXPECT_EQ(mac[0], 7);
  }
  g_NetworkStatus.socketLayerUp = 1;
  BYTE mac[6] = {7, 7, 7, 7, 7, 7};
  // Unlike Read_mac_address, this clears the buffer when no address is found.
  Get_device_addresses(mac);
  EXPECT_EQ(mac[0], 0) << "cleared, and left so without an address";
  g_NetworkStatus.socketLayerUp = 0;
}

TEST_F(NetworkStatusTest, IpAddressAndSubnetMaskFromTheIpHelper) {
  EXPECT_EQ(Read_ip_address(), htonl(0x0A010203));
  EXPECT_EQ(Read_subnet_mask(), htonl(0xFFFF0000));
  qx::net::FakeAdapter noCurrent = Adapter("eth1", {1, 2, 3, 4, 5, 6}, "10.9.8.7");
  noCurrent.currentIsFirst = false;
  // The PPP adapter comes first and has an address, yet it is skipped, so the answer is 10.9.8.7.
  qx::net::SetAdapters({Adapter("ppp0", {1}, "192.168.0.1"), noCurrent});
  EXPECT_EQ(Read_ip_address(), htonl(0x0A090807)) << "the first record when none is current";
}

TEST_F(NetworkStatusTest, IpAddressFromTheHostNameWithoutAdapters) {
  // With no adapters the address comes from looking up the device's own host name.
  qx::net::ReportNoAdapters();
  char name[101] = {};
  ASSERT_EQ(gethostname(name, 100), 0);
  qx::net::AddHostName(name, htonl(0x0A0B0C0D));
  EXPECT_EQ(Read_ip_address(), htonl(0x0A0B0C0D));
  // When the look-up fails as well, the result is 0 and not INADDR_NONE.
  qx::net::FailNameResolution(name, WSAHOST_NOT_FOUND);
  EXPECT_EQ(Read_ip_address(), 0u);
}

TEST_F(NetworkStatusTest, AHungAdapterQueryIsGivenUpAndItsLateResultDropped) {
  qx::time::UseManualClock(1700000000000);
  char name[101] = {};
  ASSERT_EQ(gethostname(name, 100), 0);
  qx::net::AddHostName(name, htonl(0x0A0B0C0D));
  // The adapter query now hangs until it is released, so only the clock can end the wait.
  qx::net::HoldAdapterQueries(true);
  // Reaches 20000 ms in two steps; finding the caller still blocked at 19999 shows that it does
  // not give up early.
  std::thread mover([] {
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(19999);
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(1);
  });
  EXPECT_EQ(Read_ip_address(), htonl(0x0A0B0C0D)) << "the host name's address after 20 s";
  mover.join();
  // Releases the query after its caller has gone on. The loop below gives it 100 ms of real time
  // to finish, since the manual clock does not drive it.
  qx::net::HoldAdapterQueries(false);
  // The abandoned query now finishes; what it found must not count.
  for (int i = 0; i < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(g_NetworkStatus.ipAddress, 0u);
}

TEST_F(NetworkStatusTest, DhcpServerOfTheFirstAdapterWithOne) {
  // The adapter from SetUp has no DHCP, which gives INADDR_NONE.
  EXPECT_EQ(Get_dhcp_server_address(), INADDR_NONE);
  qx::net::FakeAdapter zero = Adapter("eth0", {1, 2, 3, 4, 5, 6}, "10.1.2.3");
  zero.dhcpEnabled = true;
  zero.dhcpServer = "0.0.0.0";
  qx::net::FakeAdapter off = Adapter("eth1", {1, 2, 3, 4, 5, 7}, "10.1.2.4");
  off.dhcpServer = "10.5.5.5";
  qx::net::FakeAdapter on = Adapter("wlan0", {1, 2, 3, 4, 5, 8}, "10.1.2.5");
  on.dhcpEnabled = true;
  on.dhcpServer = "10.1.0.1";
  qx::net::SetAdapters({zero, off, on});
  EXPECT_EQ(Get_dhcp_server_address(), htonl(0x0A010001));
}

TEST_F(NetworkStatusTest, ResolveHostAddress) {
  // A dotted address needs no look-up, so no host name is registered for it.
  EXPECT_EQ(Resolve_host_address("10.2.3.4"), htonl(0x0A020304));
  qx::net::AddHostName("mainframe", htonl(0x0A000001));
  EXPECT_EQ(Resolve_host_address("mainframe"), htonl(0x0A000001));
  qx::time::UseManualClock(1700000000000);
  // These codes are final answers, so no retry may follow. Nothing moves the clock here, and a
  // wait would never end.
  for (int code : {WSAHOST_NOT_FOUND, WSANO_DATA}) {
    qx::net::FailNameResolution("unknown", code);
    EXPECT_EQ(Resolve_host_address("unknown"), INADDR_NONE) << "at once, without waiting";
  }
}

TEST_F(NetworkStatusTest, AnUnansweredLookUpIsRetriedFor3Seconds) {
  qx::time::UseManualClock(1700000000000);
  qx::net::FailNameResolution("slow", WSATRY_AGAIN);
  std::atomic<int> waits{0};
  std::thread mover([&] {
    // Each round lets the caller block and then ends its 500 ms wait; six rounds make the 3000 ms
    // after which it gives up.
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
      ++waits;
      qx::time::AdvanceManualClock(500);
    }
  });
  EXPECT_EQ(Resolve_host_address("slow"), INADDR_NONE);
  mover.join();
  EXPECT_EQ(waits, 6) << "look-ups at 0, 500 ... 2500 ms";

  // The name is known now, but the failure set above still holds until it is lifted below.
  qx::net::AddHostName("slow", htonl(0x0A000002));
  std::thread answer([] {
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    // Lifted only while the caller waits after its first look-up, so the first must fail and the
    // second, at 500 ms, finds the address.
    qx::net::FailNameResolution("slow", 0);
    qx::time::AdvanceManualClock(500);
  });
  EXPECT_EQ(Resolve_host_address("slow"), htonl(0x0A000002)) << "the second look-up answers";
  answer.join();
}

// A single failure between successes changes nothing; the fourth step is the second failure in a
// row and switches to 0. The success in step six is undone by the failure after it, so two more
// are needed, and only the last step switches back to 1.
TEST(PingCounting, TwoFailuresInARowSwitchAndASuccessRestartsTheCount) {
  struct Step {
    int result;
    DWORD connected;
  } steps[] = {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {-1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 1}};
  g_NetworkStatus.pingConnected = 1;
  // The state is global, so a success clears failures that an earlier test may have left.
  Record_ping_result(1, 2, 2);  // counts start clean
  int index = 0;
  for (const Step& step : steps) {
    Record_ping_result(step.result, 2, 2);
    EXPECT_EQ(g_NetworkStatus.pingConnected, step.connected) << "step " << index;
    ++index;
  }
}

// The wireless check with a network extension of the tests.
class WirelessTest : public NetworkStatusTest {
 protected:
  void SetUp() override {
    NetworkStatusTest::SetUp();
    ASSERT_NE(extension_.module, nullptr);
    set_ = extension_.set;
    get_ = extension_.get;
    // The interface is bound here but not yet in use: a test that wants the extension calls Load,
    // the others run without one.
    ASSERT_TRUE(network_.Initialize(extension_.module, FALSE));
    CreateDirectoryW(u"\\Temp", nullptr);
    Set_network_log_file("\\Temp\\net.log");
  }
  void TearDown() override {
    // The pointer leads to a member of this fixture, so it is cleared before anything else is
    // taken down.
    g_pNetworkExtension = nullptr;
    Close_network_log(1);
    Clear_network_log_file();
    Reset_network_log();
    NetworkStatusTest::TearDown();
  }
  void Load() { g_pNetworkExtension = &network_; }
  std::string Log() { return ReadDeviceFile(u"\\Temp\\net.log"); }
  // Declared before network_ and so destroyed after it, which keeps the library loaded while the
  // interface goes.
  qx::test::NetTestExtension extension_;
  CNetworkExtensionInterface network_;
  void (*set_)(const char*, intptr_t) = nullptr;
  intptr_t (*get_)(const char*) = nullptr;
};

TEST_F(WirelessTest, UsableWithoutAnExtensionWhenThePingMonitorAgrees) {
  // Load is not called, so the ping monitor's flag alone decides.
  g_NetworkStatus.pingConnected = 0;
  EXPECT_EQ(Poll_wireless_association(0), 0);
  g_NetworkStatus.pingConnected = 1;
  EXPECT_EQ(Poll_wireless_association(0), 1);
  EXPECT_NE(Log().find("Wireless Network Connected\r\n"), std::string::npos);
}

TEST_F(WirelessTest, AdapterStatusAndQuality) {
  qx::time::UseManualClock(1700000000000, 5000);
  Load();
  // Makes the extension answer with the name "Plant", which the log line has to show.
  set_("essid", 1);
  g_NetworkStatus.pingConnected = 1;
  EXPECT_EQ(Poll_wireless_association(50), 1);
  EXPECT_NE(Log().find("Wireless Network Associated to ESSID: Plant\r\n"), std::string::npos);
  // Without an emulation in the active session the extension's answers
  // are kept for a minute.
  const DWORD kCacheMs = 60000;
  set_("quality", 20);
  // Without this step the poll would still use the kept quality, and the new value of 20 would go
  // unnoticed.
  qx::time::AdvanceManualClock(kCacheMs);
  EXPECT_EQ(Poll_wireless_association(50), 0);
  EXPECT_NE(Log().find("Wireless Network Quality 20 Below Threshold 50\r\n"), std::string::npos);
  set_("quality", 90);
  qx::time::AdvanceManualClock(kCacheMs);
  EXPECT_EQ(Poll_wireless_association(50), 1);
  // Status 1 stands for a lost association, 0 for a working one.
  set_("status", 1);
  qx::time::AdvanceManualClock(kCacheMs);
  EXPECT_EQ(Poll_wireless_association(50), 0);
  EXPECT_NE(Log().find("Wireless Network Association Lost\r\n"), std::string::npos);
  set_("status", 0);
  qx::time::AdvanceManualClock(kCacheMs);
  EXPECT_EQ(Poll_wireless_association(50), 1);
  // The clock does not move here: the ping flag is not among the kept answers and takes effect at
  // the next poll.
  g_NetworkStatus.pingConnected = 0;
  EXPECT_EQ(Poll_wireless_association(50), 0);
  EXPECT_NE(Log().find("Wireless Network Connection Ping Failure\r\n"), std::string::npos);
}

TEST_F(WirelessTest, AfterTheNetworkReturnsAValidAddressIsAwaitedForAtMost10Seconds) {
  qx::time::UseManualClock(1700000000000, 5000);
  // Switches the wait for an address on; TearDown sets it back to 0.
  g_pSettings->WirelessCheckSetting = 1;
  g_NetworkStatus.pingConnected = 1;
  qx::net::SetAdapters({Adapter("wlan0", {1, 2, 3, 4, 5, 6}, "169.254.1.1")});
  EXPECT_EQ(Poll_wireless_association(0), 0) << "a link-local address is not valid";
  qx::time::AdvanceManualClock(100);
  // The address is valid from here on, but only 100 ms have passed since the last check, so the
  // next poll must not see it yet.
  qx::net::SetAdapters({Adapter("wlan0", {1, 2, 3, 4, 5, 6}, "10.1.2.3")});
  EXPECT_EQ(Poll_wireless_association(0), 0) << "checked at most every 200 ms";
  qx::time::AdvanceManualClock(100);
  EXPECT_EQ(Poll_wireless_association(0), 1) << "a valid address ends the wait";

  // The network has to be lost once more, because the wait begins anew only when it returns.
  g_NetworkStatus.pingConnected = 0;
  EXPECT_EQ(Poll_wireless_association(0), 0);
  g_NetworkStatus.pingConnected = 1;
  // The loopback address does not count as valid either, so this wait can end only by its time
  // limit.
  qx::net::SetAdapters({Adapter("wlan0", {1, 2, 3, 4, 5, 6}, "127.0.0.1")});
  EXPECT_EQ(Poll_wireless_association(0), 0);
  qx::time::AdvanceManualClock(10000);
  EXPECT_EQ(Poll_wireless_association(0), 1) << "after 10 s the network is accepted anyway";
}

TEST_F(WirelessTest, PingMonitorWithoutAnExtensionDoesNotHoldTheNetworkBack) {
  qx::time::UseManualClock(1700000000000);
  // Undoes the start from SetUp, so that Winsock_startup brings the layer up from nothing; the
  // WSAStartup at the end restores it for TearDown.
  WSACleanup();
  strcpy(g_pSettings->PingText, "10.0.0.1");
  g_NetworkStatus.pingConnected = 0;
  ASSERT_EQ(Winsock_startup(), 1);
  // Once the monitor's thread is blocked it has gone through its first round, so the flag can be
  // read.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  // The flag was 0 before the start; with nothing to ping through, the monitor has to set it to 1.
  EXPECT_EQ(g_NetworkStatus.pingConnected, 1u);
  Winsock_cleanup();
  EXPECT_EQ(Winsock_is_up(), 0);
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
}

TEST_F(WirelessTest, PingMonitorCountsThePartnersAnswers) {
  qx::time::UseManualClock(1700000000000, 100000);
  Load();
  set_("ping", 0);
  strcpy(g_pSettings->PingText, "10.0.0.1");
  // The period in seconds while connected, and below it the one while not connected.
  g_pSettings->PingSetting152 = 10;
  g_pSettings->PingSetting153 = 5;
  g_NetworkStatus.pingConnected = 1;
  // Pinging needs a host session.
  g_nSessionCount = 1;
  Alloc_session_records();
  // A session record with an emulation is enough to count as a host session; no connection is
  // opened.
  Get_session_record(0)->type = EMULATION_VTHP;
  g_nActiveSession = 0;
  ASSERT_EQ(Winsock_startup(), 1);
  // Waits for the monitor to block, moves the clock, and waits until it blocks again, so the count
  // is read after a complete round and not in the middle of one.
  auto pingsAfter = [&](DWORD advance) {
    EXPECT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(advance);
    EXPECT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    return get_("pings");
  };
  // The first ping goes out at the start, without any time passing.
  EXPECT_EQ(pingsAfter(0), 1);
  EXPECT_EQ(get_("pinged"), intptr_t(htonl(0x0A000001)));
  EXPECT_EQ(get_("pingTimeout"), 10000) << "the connected period";
  EXPECT_EQ(g_NetworkStatus.pingConnected, 1u) << "one failure is not enough";
  EXPECT_EQ(pingsAfter(5000), 1) << "still inside the 10 s period";
  // The full 10 s are reached only with this second step of 5000 ms.
  EXPECT_EQ(pingsAfter(5000), 2);
  EXPECT_EQ(g_NetworkStatus.pingConnected, 0u) << "two failures in a row";
  set_("ping", 1);
  EXPECT_EQ(pingsAfter(5000), 3) << "the not-connected period";
  // One success is not enough either; the second, 5 s later, switches back.
  EXPECT_EQ(g_NetworkStatus.pingConnected, 0u);
  EXPECT_EQ(pingsAfter(5000), 4);
  EXPECT_EQ(g_NetworkStatus.pingConnected, 1u);
  // The monitor is stopped first, since it still uses the session records that the next call drops
  // and the extension that the fixture unloads.
  Winsock_cleanup();
  Reset_session_runtime();
}

}  // namespace
