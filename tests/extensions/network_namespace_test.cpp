// Network.so on the real kernel, in a network namespace of the test's own:
// a veth pair with a MAC address and a documentation-range address read
// back through the library, and pings to 127.0.0.1.
#include <cstring>
#include <fstream>
#include <string>

#include "tests/extensions/network_fixture.h"
#include "tests/support/network_namespace.h"

namespace {

constexpr DWORD kLoopback = 0x0100007F;

class NetworkNamespaceTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    const std::string why = qx::test::EnterOwnNetworkNamespace();
    if (!why.empty()) GTEST_FAIL() << why;
    qx::net::UseHostAdapters();
  }
};

TEST_F(NetworkNamespaceTest, AVethAdapterIsReadBack) {
  ASSERT_TRUE(qx::test::Sh("ip link add qxv0 type veth peer name qxv1"));
  ASSERT_TRUE(qx::test::Sh("ip link set qxv0 address 02:51:a8:0c:00:2e"));
  ASSERT_TRUE(qx::test::Sh("ip addr add 198.51.100.70/26 dev qxv0"));
  EXPECT_EQ(x_.GetAdapterStatus(0), 1);  // down: no carrier
  ASSERT_TRUE(qx::test::Sh("ip link set qxv0 up && ip link set qxv1 up"));
  // The carrier comes when both ends are up.
  for (int i = 0; i < 2000 && x_.GetAdapterStatus(0) != 0; ++i) Sleep(10);
  EXPECT_EQ(x_.GetAdapterStatus(0), 0);
  BYTE mac[6] = {};
  ASSERT_EQ(x_.GetMACAddr(mac, 6), 0);
  const BYTE expected[6] = {0x02, 0x51, 0xA8, 0x0C, 0x00, 0x2E};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  const std::string about = AboutText();
  EXPECT_NE(about.find("  MAC Address = 02:51:a8:0c:00:2e\r\n  IP Address = 198.51.100.70\r\n"), std::string::npos)
      << about;
  EXPECT_EQ(x_.GetAdapterSignalQuality(0), -1);  // wired: no signal
  EXPECT_EQ(Essid(), "<none>");

  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), DWORD(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> buffer(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  ASSERT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_SUCCESS));
  bool found = false;
  for (IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    if (std::string(adapter->AdapterName) != "qxv0") continue;
    found = true;
    EXPECT_EQ(std::string(adapter->IpAddressList.IpMask.String), "255.255.255.192");
  }
  EXPECT_TRUE(found);
  x_.Shutdown();
}

TEST_F(NetworkNamespaceTest, PingsAnswerTimeOutAndReopen) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "0 2147483647"));
  DWORD roundTrip = 12345;
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, &roundTrip, nullptr, 0), 1);
  EXPECT_LT(roundTrip, 2000u);
  const BYTE data[] = {1, 2, 3};
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, data, sizeof data), 1);
  EXPECT_EQ(x_.PingAddress(0, 100, nullptr, nullptr, 0), 0);  // bad destination: no answer
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/icmp_echo_ignore_all", "1"));
  EXPECT_EQ(x_.PingAddress(kLoopback, 300, nullptr, nullptr, 0), 0);  // a time-out keeps the handle
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/icmp_echo_ignore_all", "0"));
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);
  EXPECT_EQ(x_.Shutdown(), 1);
  EXPECT_EQ(x_.Shutdown(), -1);  // none open
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);  // opened again
}

// ICMP datagram sockets open in this namespace, as the kernel lists them.
int OpenIcmpSockets() {
  std::ifstream list("/proc/net/icmp");
  int lines = 0;
  for (std::string line; std::getline(list, line);) ++lines;
  return lines > 0 ? lines - 1 : 0;  // less the heading
}

TEST_F(NetworkNamespaceTest, AnUnexpectedSendErrorClosesTheHandle) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "0 2147483647"));
  // A "prohibit" route makes the send itself fail with EACCES, which is
  // neither an answer nor one of the unreachable cases.
  ASSERT_TRUE(qx::test::Sh("ip route add prohibit 198.51.100.9"));
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);
  EXPECT_EQ(OpenIcmpSockets(), 1);
  EXPECT_EQ(x_.PingAddress(0x096433C6, 500, nullptr, nullptr, 0), -1);  // 198.51.100.9
  EXPECT_EQ(OpenIcmpSockets(), 0);
  EXPECT_EQ(x_.Shutdown(), -1);  // nothing left open
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);  // opened again
  EXPECT_EQ(OpenIcmpSockets(), 1);
  EXPECT_EQ(x_.Shutdown(), 1);
}

// A client that releases the library without its Shutdown leaves no
// socket behind, and the next load starts without a handle.
TEST_F(NetworkNamespaceTest, TheReleaseClosesTheIcmpHandle) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "0 2147483647"));
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);
  EXPECT_EQ(OpenIcmpSockets(), 1);
  ASSERT_NO_FATAL_FAILURE(LoadAgain());
  EXPECT_EQ(OpenIcmpSockets(), 0);
  EXPECT_EQ(x_.Shutdown(), -1);
}

TEST(NetworkUnreachable, AnUnreachableAddressIsNoAnswer) {
  const std::string why = qx::test::EnterOwnNetworkNamespace(false);
  if (!why.empty()) GTEST_FAIL() << why;
  HMODULE library = LoadLibraryW(u"Network.dll");
  ASSERT_NE(library, nullptr);
  auto ping = reinterpret_cast<int (*)(DWORD, DWORD, DWORD*, const BYTE*, WORD)>(GetProcAddress(library, "PingAddress"));
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping(kLoopback, 500, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ping(kLoopback, 500, nullptr, nullptr, 0), 0);
  FreeLibrary(library);
}

TEST_F(NetworkNamespaceTest, PingWithoutAnyIcmpSocketIsAnError) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "1 0"));
  qx::net::SetIcmpSocketKinds(1);  // as where raw sockets are not allowed
  EXPECT_EQ(x_.PingAddress(kLoopback, 500, nullptr, nullptr, 0), -1);
  qx::net::SetIcmpSocketKinds(0);
  EXPECT_EQ(x_.PingAddress(kLoopback, 2000, nullptr, nullptr, 0), 1);  // raw, as root
}

}  // namespace
