// ICMP echo: the reply matcher on crafted datagrams, the argument checks,
// and the real kernel in a network namespace of the test's own (datagram
// and raw sockets, time-out, unreachable, refusal).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tests/support/network_namespace.h"

namespace {

constexpr DWORD kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// Builds an ICMP message: type, code, a checksum left at zero, then identifier and sequence with
// the high byte first. For an error message the identifier and sequence places are zero and data
// is the quoted packet.
std::vector<BYTE> Icmp(BYTE type, BYTE code, WORD id, WORD sequence, const std::vector<BYTE>& data) {
  std::vector<BYTE> message = {type, code, 0, 0, BYTE(id >> 8), BYTE(id), BYTE(sequence >> 8), BYTE(sequence)};
  message.insert(message.end(), data.begin(), data.end());
  return message;
}

// Puts a 20-byte IPv4 header before the payload. 0x45 means version 4 and a header of five 32-bit
// words; protocol 1 is ICMP. Three data bytes give a total of 20 + 8 + 3 = 31.
std::vector<BYTE> Ip(const std::vector<BYTE>& payload, BYTE protocol = 1) {
  const size_t total = 20 + payload.size();
  std::vector<BYTE> packet = {0x45, 0x10, BYTE(total >> 8), BYTE(total), 0, 0, 0, 0, 61, protocol, 0, 0,
                              192,  0,    2,                7,           127, 0, 0, 1};
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

TEST(IcmpMatch, RepliesAndErrorsAreMatchedByIdentifierAndSequence) {
  const std::vector<BYTE> data = {'a', 'B', 'c'};
  // An ICMP error quotes the packet that caused it, so the request is built with its IP header and
  // placed inside the errors below.
  const std::vector<BYTE> request = Ip(Icmp(8, 0, 0x1234, 7, data));
  struct Case {
    const char* what;
    std::vector<BYTE> packet;
    bool withHeader;
    qx::net::IcmpMatch::Kind kind;
    DWORD status;
  };
  // Unreachable codes 0 to 3 give status 11002 to 11005. The error that quotes 24 bytes holds the
  // IP header and four ICMP bytes, so it ends just before the identifier and cannot be matched.
  // 0x4F claims a header of 60 bytes in a packet of 20. A raw socket on the loopback can also see
  // the request itself, which must not pass for its reply.
  const Case cases[] = {
      {"reply", Icmp(0, 0, 0x1234, 7, data), false, qx::net::IcmpMatch::kReply, 0},
      {"reply with header", Ip(Icmp(0, 0, 0x1234, 7, data)), true, qx::net::IcmpMatch::kReply, 0},
      {"other sequence", Icmp(0, 0, 0x1234, 8, data), false, qx::net::IcmpMatch::kNone, 0},
      {"other identifier", Icmp(0, 0, 0x4321, 7, data), false, qx::net::IcmpMatch::kNone, 0},
      {"our own request", Ip(Icmp(8, 0, 0x1234, 7, data)), true, qx::net::IcmpMatch::kNone, 0},
      {"net unreachable", Ip(Icmp(3, 0, 0, 0, request)), true, qx::net::IcmpMatch::kError, 11002},
      {"host unreachable", Ip(Icmp(3, 1, 0, 0, request)), true, qx::net::IcmpMatch::kError, 11003},
      {"protocol unreachable", Ip(Icmp(3, 2, 0, 0, request)), true, qx::net::IcmpMatch::kError, 11004},
      {"port unreachable", Ip(Icmp(3, 3, 0, 0, request)), true, qx::net::IcmpMatch::kError, 11005},
      {"time exceeded", Ip(Icmp(11, 0, 0, 0, request)), true, qx::net::IcmpMatch::kError, 11013},
      {"error about another request", Ip(Icmp(3, 1, 0, 0, Ip(Icmp(8, 0, 0x1234, 9, data)))), true,
       qx::net::IcmpMatch::kNone, 0},
      {"error quoting too little", Ip(Icmp(3, 1, 0, 0, std::vector<BYTE>(request.begin(), request.begin() + 24))),
       true, qx::net::IcmpMatch::kNone, 0},
      {"not ICMP", Ip(Icmp(0, 0, 0x1234, 7, data), 17), true, qx::net::IcmpMatch::kNone, 0},
      {"short", {0, 0, 0, 0, 0x12}, false, qx::net::IcmpMatch::kNone, 0},
      {"header longer than the packet", {0x4F, 0, 0, 40, 0, 0, 0, 0, 64, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true,
       qx::net::IcmpMatch::kNone, 0},
  };
  for (const Case& c : cases) {
    const qx::net::IcmpMatch match = qx::net::MatchIcmpReply(c.packet.data(), c.packet.size(), c.withHeader, 0x1234, 7);
    EXPECT_EQ(match.kind, c.kind) << c.what;
    EXPECT_EQ(match.status, c.status) << c.what;
    if (match.kind == qx::net::IcmpMatch::kReply) {
      // Stops the test on a wrong length, before the comparison below could read past the packet.
      ASSERT_EQ(match.dataLength, data.size()) << c.what;
      EXPECT_EQ(std::memcmp(c.packet.data() + match.dataOffset, data.data(), data.size()), 0) << c.what;
    }
  }
  // A reply whose header claims less than came ends where the header says.
  std::vector<BYTE> padded = Ip(Icmp(0, 0, 0x1234, 7, data));
  padded.resize(padded.size() + 10, 0xEE);
  // 41 bytes are passed in, but the header's total length says 31, so the ten bytes of padding are
  // not counted as data.
  EXPECT_EQ(qx::net::MatchIcmpReply(padded.data(), padded.size(), true, 0x1234, 7).dataLength, data.size());
}

class IcmpNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loopback's state must be known when the namespace is entered, before the test body runs,
    // so it is chosen by the test's name. Renaming that test means changing the string here too.
    const bool loopbackUp = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) !=
                            "UnreachableWithLoopbackDown";
    const std::string why = qx::test::EnterOwnNetworkNamespace(loopbackUp);
    if (!why.empty()) GTEST_FAIL() << why;
  }
  // The choice of socket kinds is kept outside the fixture, so it is put back for the next test.
  void TearDown() override { qx::net::SetIcmpSocketKinds(0); }

  // One echo of `data` to 127.0.0.1; the result and the status.
  DWORD Echo(HANDLE icmp, DWORD timeout, DWORD* status, std::vector<BYTE>* reply = nullptr) {
    // The array has nine bytes with its terminating zero; the calls send the first eight.
    BYTE data[] = "Sablirox";
    // Aligned because the start of the buffer is read as an ICMP_ECHO_REPLY.
    alignas(ICMP_ECHO_REPLY) BYTE buffer[256];
    const DWORD answered = IcmpSendEcho(icmp, kLoopback, data, 8, nullptr, buffer, sizeof buffer, timeout);
    *status = answered ? reinterpret_cast<ICMP_ECHO_REPLY*>(buffer)->Status : GetLastError();
    if (answered && reply) {
      const auto* record = reinterpret_cast<ICMP_ECHO_REPLY*>(buffer);
      // The bytes are copied out because the buffer ends with this call.
      reply->assign(static_cast<BYTE*>(record->Data), static_cast<BYTE*>(record->Data) + record->DataSize);
    }
    return answered;
  }
};

TEST_F(IcmpNamespaceTest, DatagramSocketWhenTheGroupRangeAllowsIt) {
  // The range holds the group numbers that may open ICMP datagram sockets, and this one takes in
  // all ordinary groups.
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "0 2147483647"));
  // Allows the datagram kind alone, so a raw socket cannot stand in for it and hide a failure.
  qx::net::SetIcmpSocketKinds(1);
  HANDLE icmp = IcmpCreateFile();
  ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
  EXPECT_EQ(qx::net::LastIcmpSocketKind(), 1);
  DWORD status = 0;
  std::vector<BYTE> reply;
  ASSERT_EQ(Echo(icmp, 2000, &status, &reply), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(std::string(reply.begin(), reply.end()), "Sablirox");
  ASSERT_EQ(Echo(icmp, 2000, &status), 1u);  // the next sequence
  EXPECT_TRUE(IcmpCloseHandle(icmp));
  // The first close ended the handle, so a second one must be refused.
  EXPECT_FALSE(IcmpCloseHandle(icmp));
}

TEST_F(IcmpNamespaceTest, RawSocketWhenTheGroupRangeForbidsDatagrams) {
  // The low end is above the high end, so the range is empty and no group may open a datagram
  // socket. With both kinds allowed, creation falls back to the raw one.
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "1 0"));
  HANDLE icmp = IcmpCreateFile();
  ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
  EXPECT_EQ(qx::net::LastIcmpSocketKind(), 2);
  DWORD status = 0;
  std::vector<BYTE> reply;
  ASSERT_EQ(Echo(icmp, 2000, &status, &reply), 1u);
  EXPECT_EQ(std::string(reply.begin(), reply.end()), "Sablirox");
  IcmpCloseHandle(icmp);
}

TEST_F(IcmpNamespaceTest, TimesOutWhenEchoesAreIgnored) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/icmp_echo_ignore_all", "1"));
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "0 2147483647"));
  // The manual clock is set before the worker starts, so its wait is measured on that clock from
  // the beginning.
  qx::time::UseManualClock(0, 1000);
  HANDLE icmp = IcmpCreateFile();
  ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
  std::atomic<bool> done{false};
  // Starts at 2, a value that one echo does not return, so a 0 at the end must have come from the
  // call. Echo reads GetLastError on the worker itself, as the last error belongs to a thread.
  DWORD answered = 2, status = 0;
  std::thread echo([&] {
    answered = Echo(icmp, 3000, &status);
    done = true;
  });
  // The wait ends only when the clock passes its time-out.
  for (int i = 0; i < 2000 && !done; ++i) {
    qx::time::AdvanceManualClock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  echo.join();
  EXPECT_EQ(answered, 0u);
  EXPECT_EQ(status, DWORD(IP_REQ_TIMED_OUT));
  IcmpCloseHandle(icmp);
  // The clock is shared by the whole process, so later tests need the real one back.
  qx::time::UseRealClock();
}

TEST_F(IcmpNamespaceTest, UnreachableWithLoopbackDown) {
  // Goes through the datagram and the raw kind in turn, since the kernel's refusal to send must
  // give the same status for both.
  for (int kinds : {1, 2}) {
    ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", kinds == 1 ? "0 2147483647" : "1 0"));
    qx::net::SetIcmpSocketKinds(kinds);
    HANDLE icmp = IcmpCreateFile();
    ASSERT_NE(icmp, INVALID_HANDLE_VALUE) << kinds;
    DWORD status = 0;
    EXPECT_EQ(Echo(icmp, 500, &status), 0u) << kinds;
    EXPECT_EQ(status, DWORD(IP_DEST_NET_UNREACHABLE)) << kinds;
    IcmpCloseHandle(icmp);
  }
}

TEST_F(IcmpNamespaceTest, RefusedWithoutGroupRangeOrRawSockets) {
  ASSERT_TRUE(qx::test::SetNetSetting("ipv4/ping_group_range", "1 0"));
  // Give up CAP_NET_RAW for this process (as setpriv --inh-caps -net_raw would).
  ASSERT_EQ(prctl(PR_CAPBSET_DROP, 13 /* CAP_NET_RAW */, 0, 0, 0), 0);
  struct Header {
    uint32_t version;
    int pid;
  } header{0x20080522, 0};
  struct Data {
    uint32_t effective, permitted, inheritable;
  } data[2] = {};
  // Pid 0 means the calling thread. The capabilities come as two records of 32 bits, and number 13
  // lies in the first. They are read first so that the others keep their values when written back.
  ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
  data[0].effective &= ~(1u << 13);
  data[0].permitted &= ~(1u << 13);
  ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
  // Empties the debug output so that the count below sees only the line written by IcmpCreateFile.
  qx::core::TakeDebugOutput();
  SetLastError(0);
  EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  const std::vector<std::string> lines = qx::core::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  // The message must name the setting and its present value, so that a user can tell what to
  // change.
  EXPECT_NE(lines[0].find("net.ipv4.ping_group_range (now \"1 0\")"), std::string::npos) << lines[0];
}

TEST(IcmpArguments, BadHandlesBuffersAndDestinations) {
  alignas(ICMP_ECHO_REPLY) BYTE buffer[256];
  BYTE data[8] = {};
  SetLastError(0);
  EXPECT_EQ(IcmpSendEcho(nullptr, kLoopback, data, 8, nullptr, buffer, sizeof buffer, 100), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) GTEST_FAIL() << "no ICMP socket: root, as CI runs, opens a raw one unless CAP_NET_RAW is taken away";
  // One byte short: the buffer needs the reply record, the 8 data bytes and 8 more for an ICMP
  // error.
  EXPECT_EQ(IcmpSendEcho(icmp, kLoopback, data, 8, nullptr, buffer, sizeof(ICMP_ECHO_REPLY) + 8 + 7, 100), 0u);
  EXPECT_EQ(GetLastError(), DWORD(IP_BUF_TOO_SMALL));
  // Zero, the broadcast address and a multicast address do not name a single host, so they are
  // refused before a wait begins.
  for (DWORD bad : {0u, 0xFFFFFFFFu, 0x010000E0u /* 224.0.0.1 */}) {
    EXPECT_EQ(IcmpSendEcho(icmp, bad, data, 8, nullptr, buffer, sizeof buffer, 100), 0u);
    EXPECT_EQ(GetLastError(), DWORD(IP_BAD_DESTINATION));
  }
  IcmpCloseHandle(icmp);
}

}  // namespace
