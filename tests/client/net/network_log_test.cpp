// The network log's file, its rotation and its line formats, and the
// closing of sockets with their logged reasons.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/net/link_io.h"
#include "client/net/network_log.h"
#include "client/net/network_log_settings.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "tests/client/net/tcp_fixture.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

// A non-blocking socket connected to the peer, once the peer has taken it.
SOCKET Connected_client(qx::test::LoopbackPeer& peer) {
  // The peer's port is on the loopback address, so nothing leaves the machine.
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(peer.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Switched only after the connect: on a non-blocking socket connect would return at once with an
  // error instead of a finished connection.
  u_long on = 1;
  ioctlsocket(client, FIONBIO, &on);
  // Until the peer has accepted, its side of the connection may be missing from the socket counts
  // that the drain tests compare.
  EXPECT_TRUE(peer.WaitAccepted());
  return client;
}

constexpr int64_t kStampUtcMs = 1767312245678;  // 2026-01-02 00:04:05.678 UTC

// Runs each test on a manual clock that stands still unless the test moves it, so whole log
// entries can be compared with their time stamps. The log and its settings are global, which is
// why both ends of a test reset them.
class NetworkLogTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_network_log();
    qx::time::UseManualClock(kStampUtcMs);
    CreateDirectoryW(u"\\Temp", nullptr);
    // The settings outlive the test, so the limit that one test lowers is put back in TearDown.
    savedMax_ = g_pSettings->NetworkLogMaxSize;
  }
  void TearDown() override {
    // The log is closed while its file name is still set; only then are the name and the append
    // mode cleared.
    Close_network_log(1);
    Clear_network_log_file();
    Set_network_log_append(0);
    Reset_network_log();
    g_pSettings->NetworkLogMaxSize = savedMax_;
    DeviceTest::TearDown();
  }
  std::string Log() { return ReadDeviceFile(u"\\Temp\\net.log"); }
  DWORD savedMax_ = 0;
};

TEST(HexDump, SixteenBytesALineWithTheSeparatorAndPadding) {
  const BYTE data[] = "ABCDEFGHIJKLMNOPQR\x01\x7F";
  char line[128];
  Format_hex_dump_line(line, sizeof line, data, 16, 0, 0);
  EXPECT_STREQ(line,
               "   0:  41 42 43 44 45 46 47 48 : 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\r\n");
  // The offset 16 is printed in hex as 10. Each of the 12 missing bytes takes three columns and
  // the separator two, which makes the 38 blanks written as 12 + 2 + 24. The bytes 01 and 7F show
  // as dots.
  Format_hex_dump_line(line, sizeof line, data + 16, 4, 16, 0);
  EXPECT_EQ(std::string(line), "  10:  51 52 01 7F" + std::string(12 + 2 + 24, ' ') + "  QR..\r\n");
}

TEST(HexDump, EbcdicTextColumn) {
  // In EBCDIC C1, C2, 81 and F1 are A, B, a and 1, and 40 is the blank; the last two bytes come
  // out as dots.
  const BYTE data[] = {0xC1, 0xC2, 0x81, 0xF1, 0x40, 0x7E, 0x3F, 0xFF};
  char line[128];
  Format_hex_dump_line(line, sizeof line, data, sizeof data, 0, 1);
  // The last ten characters are the eight of the text column and the line end.
  EXPECT_EQ(std::string(line).substr(std::string(line).size() - 10), "ABa1 +..\r\n");
  char small[20];
  // The 20-byte buffer takes 19 characters and the closing zero, and the result is the length that
  // was really written.
  EXPECT_EQ(Format_hex_dump_line(small, sizeof small, data, sizeof data, 0, 1), 19) << "cut to its buffer";
}

TEST_F(NetworkLogTest, EntriesWithTimeStampsAndDumps) {
  EXPECT_EQ(Network_logging_enabled(), 0);
  // Written before a file is named, so it must not turn up in the text expected below.
  Network_log_write("ignored\r\n", 1);
  Set_network_log_file("\\Temp\\net.log");
  EXPECT_EQ(Network_logging_enabled(), 1);
  // A last argument of 1 puts an empty line and the time stamp before the text; 0 writes the text
  // as it is.
  Network_log_write("Session 1 - Opened Connection\r\n", 1);
  Network_log_write("(Read delay of 250 milliseconds)\r\n", 0);
  const BYTE bytes[] = {1, 2, 3};
  Network_log_hex_dump(bytes, 3, 0);
  // Closing adds the "Telnet Done" line, so the file is read only after it.
  Close_network_log(0);
  EXPECT_EQ(Log(),
            "\r\n2026-01-02 00:04:05.678: Telnet Started - Version 1.0.0\r\n"
            "\r\n2026-01-02 00:04:05.678: Session 1 - Opened Connection\r\n"
            "(Read delay of 250 milliseconds)\r\n"
            "   0:  01 02 03" + std::string(13 * 3 + 2, ' ') + "  ...\r\n"
            "\r\n2026-01-02 00:04:05.678: Telnet Done\r\n");
}

TEST_F(NetworkLogTest, AFullLogSwitchesToANewFile) {
  g_pSettings->NetworkLogMaxSize = 1;
  Set_network_log_file("\\Temp\\net.log");
  std::string filler(100, 'x');
  while (Log().size() < 924) Network_log_write((filler + "\r\n").c_str(), 0);
  Network_log_write("next\r\n", 1);
  std::string old = ReadDeviceFile(u"\\Temp\\net.log.bak");
  EXPECT_NE(old.find("Logging file maximum size reached.  Switching to a new file.\r\n"), std::string::npos);
  // 26 is the length of that text with its line end, so nothing may follow it in the old file.
  EXPECT_EQ(old.rfind("Switching to a new file.\r\n"), old.size() - 26) << "the old file ends with it";
  EXPECT_EQ(Log(), "\r\n2026-01-02 00:04:05.678: next\r\n") << "no start line after a switch";
}

TEST_F(NetworkLogTest, AppendKeepsTheOldFileElseItBecomesTheBackup) {
  Set_network_log_file("\\Temp\\net.log");
  Network_log_write("first run\r\n", 1);
  Close_network_log(0);
  Set_network_log_append(1);
  // The first entry after a close opens the file again and writes a new start line.
  Network_log_write("second run\r\n", 1);
  Close_network_log(0);
  std::string appended = Log();
  EXPECT_NE(appended.find("first run"), std::string::npos);
  EXPECT_NE(appended.find("second run"), std::string::npos);
  // The search begins at the first run's entry, so it finds the second start line and not the one
  // at the top of the file.
  EXPECT_NE(appended.find("Telnet Started", appended.find("first run")), std::string::npos);
  Set_network_log_append(0);
  // Without append the opening moves the file with both runs to the backup and begins an empty
  // one.
  Network_log_write("third run\r\n", 1);
  Close_network_log(0);
  EXPECT_EQ(Log().find("first run"), std::string::npos);
  EXPECT_NE(ReadDeviceFile(u"\\Temp\\net.log.bak").find("second run"), std::string::npos);
}

TEST_F(NetworkLogTest, AFileThatCannotBeOpenedTurnsTheLogOffWithOneMessage) {
  // The directory does not exist, so the file cannot be created.
  Set_network_log_file("\\Missing\\net.log");
  Network_log_write("lost\r\n", 1);
  // The first failure has already turned the log off, so this entry must not bring a second
  // message box.
  Network_log_write("lost\r\n", 1);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to open the log file:\n\\Missing\\net.log");
  EXPECT_EQ(boxes[0].caption, u"Log File Error");
  EXPECT_EQ(Network_logging_enabled(), 0);
}

TEST_F(NetworkLogTest, ClosedConnectionLinesName1BasedSessionsAndReasons) {
  Set_network_log_file("\\Temp\\net.log");
  // Reason 0 without an error gives no bracket, but with error 10061 it reads as a socket error,
  // and so does 42 even without an error. The 6 beside the SSL reason is left out of the line.
  struct Case {
    int reason, error;
    const char* line;
  } cases[] = {
      {0, 0, "Session 1 - Closed Connection\r\n"},
      {7, 10054, "Session 1 - Closed Connection (No Traffic Timeout, Winsock error 10054)\r\n"},
      {0, 10061, "Session 1 - Closed Connection (Socket Error, Winsock error 10061)\r\n"},
      {12, 6, "Session 1 - Closed Connection (SSL Error)\r\n"},
      {42, 0, "Session 1 - Closed Connection (Socket Error)\r\n"},
  };
  for (const Case& c : cases) {
    // Without a session object or a socket only the logging is at work; index 0 is printed as
    // session 1.
    Close_session_socket(nullptr, INVALID_SOCKET, 0, c.reason, c.error);
    std::string log = Log();
    // Only the end is compared, since the log keeps growing and a time stamp stands before the
    // text.
    EXPECT_EQ(log.substr(log.size() - strlen(c.line)), c.line);
  }
  size_t before = Log().size();
  Close_session_socket(nullptr, INVALID_SOCKET, -1, 7, 10054);
  EXPECT_EQ(Log().size(), before) << "no line for a connection that is not a session's";
}

// The drain after closing: the peer keeps sending and never closes.
TEST_F(NetworkLogTest, TheDrainEndsAfter5000Ms) {
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  {
    // The inner block makes the peer go before WSACleanup ends the socket layer.
    qx::test::LoopbackPeer peer;
    SOCKET client = Connected_client(peer);
    peer.KeepOpen(true);
    std::atomic<bool> closed{false};
    std::thread sender([&] {
      for (int round = 0; round < 3; ++round) {
        // The clock may move only once the drain is blocked; moved earlier, the time would pass
        // before the drain began to wait for it.
        ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
        peer.Send(std::string(500, 's'));
        ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
        // The three steps add up to 2000 + 2000 + 999 = 4999 ms. Data arrives before each of them,
        // which shows that incoming bytes do not restart the limit.
        qx::time::AdvanceManualClock(round < 2 ? 2000 : 999);
      }
      ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
      EXPECT_FALSE(closed) << "4999 ms after the shutdown it still drains";
      qx::time::AdvanceManualClock(1);
    });
    Close_session_socket(nullptr, client, -1, CLOSE_ORDERLY, 0);
    Wait_for_socket_drains();
    // Set only after the drains are over, so the sender would see it if they ended too early.
    closed = true;
    sender.join();
    // The two that remain belong to the peer.
    EXPECT_EQ(qx::net::OpenSocketCount(), 2) << "the client's socket is closed";
  }
  WSACleanup();
}

// Two sessions whose hosts never close: each close returns at once (the
// clock has not moved), and both drain together, ending after 5000 ms.
TEST_F(NetworkLogTest, ClosedSessionsDrainTogetherWithoutHoldingTheCaller) {
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  {
    qx::test::LoopbackPeer first, second;
    SOCKET clients[] = {Connected_client(first), Connected_client(second)};
    first.KeepOpen(true);
    second.KeepOpen(true);
    for (SOCKET client : clients) Close_session_socket(nullptr, client, -1, CLOSE_ORDERLY, 0);
    // The peers see the close while the clock still stands, so the shutdown does not wait for the
    // drain.
    ASSERT_TRUE(first.WaitClientClosed());
    ASSERT_TRUE(second.WaitClientClosed());
    std::atomic<bool> drained{false};
    std::thread waiter([&] {
      Wait_for_socket_drains();
      drained = true;
    });
    // Both drains have to be waiting before the clock moves. One step of 5000 ms then ends the two
    // of them, where drains run one after the other would need 10000 ms.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
    qx::time::AdvanceManualClock(4999);
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
    EXPECT_FALSE(drained) << "4999 ms after the shutdown they still drain";
    qx::time::AdvanceManualClock(1);
    waiter.join();
    EXPECT_EQ(qx::net::OpenSocketCount(), 4) << "the clients' sockets are closed";
  }
  WSACleanup();
}

// At the end the drains are bounded: two hosts that keep their sides open
// (a 3270 console does) hold the socket layer's end 500 ms, not their full
// 5000 ms, and what the client sent before closing has reached them.
TEST_F(NetworkLogTest, AtTheEndHostsThatNeverCloseHoldTheDrainsOnlyForTheBound) {
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  {
    qx::test::LoopbackPeer first, second;
    SOCKET clients[] = {Connected_client(first), Connected_client(second)};
    first.KeepOpen(true);
    second.KeepOpen(true);
    for (SOCKET client : clients) {
      // Sent right before the close, to show that pending data is delivered although the drain is
      // cut short later.
      ASSERT_EQ(send(client, "last words", 10, 0), 10);
      Close_session_socket(nullptr, client, -1, CLOSE_CLIENT_EXITING, 0);
    }
    ASSERT_TRUE(first.WaitClientClosed());
    ASSERT_TRUE(second.WaitClientClosed());
    EXPECT_EQ(first.Received(), "last words");
    EXPECT_EQ(second.Received(), "last words");
    std::atomic<bool> ended{false};
    // The wait runs on another thread because this one has to move the clock.
    auto end = std::async(std::launch::async, [&] {
      const int cut = Wait_for_socket_drains(500);
      ended = true;
      return cut;
    });
    // One wait more than in the test before: the bounded wait stands beside the two drains. These
    // checks do not leave the test on failure, since the future's destructor would then block for
    // a task that the standing clock never ends.
    EXPECT_TRUE(qx::kernel::WaitForBlockedWaiters(3));
    qx::time::AdvanceManualClock(499);
    EXPECT_TRUE(qx::kernel::WaitForBlockedWaiters(3));
    EXPECT_FALSE(ended) << "499 ms after the end began the hosts may still close";
    qx::time::AdvanceManualClock(1);
    // This limit is real time, which the manual clock does not move; it only keeps a failure from
    // hanging the test.
    const bool endedAtTheBound = end.wait_for(qx::test::Scaled(std::chrono::seconds(30))) == std::future_status::ready;
    EXPECT_TRUE(endedAtTheBound) << "the end waits for hosts that never close";
    // After a failure the clock has gone 500 ms, and 4500 more reach the drains' own limit of
    // 5000, so that get below can return.
    if (!endedAtTheBound) qx::time::AdvanceManualClock(4500);
    EXPECT_EQ(end.get(), 2) << "both drains were cut";
    EXPECT_EQ(qx::net::OpenSocketCount(), 4) << "the clients' sockets are closed";
  }
  WSACleanup();
}

}  // namespace
