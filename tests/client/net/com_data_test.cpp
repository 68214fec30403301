// COM data on a socat pty pair: the settings as the tty gets them, bytes in
// through the poll into messages (framing, hex, mask, NULs, noise, stale
// data, timed delivery), delivered to a VT session's host; the port's
// restart.
#include <gtest/gtest.h>

#include <string>

#include "client/config/device_config.h"
#include "client/config/terminal_config.h"
#include "client/net/com_data.h"
#include "client/net/com_data_checks.h"
#include "client/net/com_port.h"
#include "client/net/com_read.h"
#include "client/net/device_io.h"
#include "client/runtime/key_queue.h"
#include "tests/client/emulation/vt_fixture.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/support/pty_pair.h"
#include "tests/client/sound_recorder.h"

namespace {

using qx::test::Eventually;
using qx::test::Stty_has;

constexpr int kPort = 3;

class ComDataTest : public qx::test::VtTest {
 protected:
  void SetUp() override {
    VtTest::SetUp();
    qx::devices::ResetSerialForTest();
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    g_ComDataConfig.ComPort = '3';
    Start();
  }
  void TearDown() override {
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    qx::devices::ResetSerialForTest();
    VtTest::TearDown();
  }
  void UsePty() {
    ASSERT_TRUE(pty_.Start(qx::test::MakeScratchFolder("com")));
    qx::devices::SetComPortPath(kPort, pty_.ClientEnd());
  }
  // Bytes through the pty: written on the test's end, then taken in one
  // read of the port by the idle pass's poll.
  void Arrive(const std::string& bytes) {
    pty_.Write(bytes);
    ASSERT_TRUE(Eventually([&] {
      COMSTAT status{};
      return ClearCommError(g_ComPortSettings.port, nullptr, &status) && status.cbInQue == bytes.size();
    }));
    Com_poll_input();
  }
  // Bytes as one read of the port would bring them.
  void Receive(const std::string& bytes) {
    Com_receive(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  // One COM-data-pending key taken as the key dispatcher takes it.
  void TakePendingKey() {
    if (Get_queued_key_kind() == kKeyKindComData) Discard_current_key();
    Com_read_data(13);
  }
  std::string Held() const {
    return std::string(reinterpret_cast<const char*>(g_ComData.buffer) + g_ComData.offset,
                       g_ComData.count - g_ComData.offset);
  }
  bool PendingKeyQueued() { return Get_queued_key_kind() == kKeyKindComData; }

  qx::test::PtyPair pty_;
};

TEST_F(ComDataTest, TheSettingsReachTheTty) {
  UsePty();
  struct Case {
    DWORD baudIndex, parityIndex, dataBitsCode, twoStop, handshake;
    DWORD baud;  // the rate applied
    BYTE parity, bits;
    bool cstopb, crtscts, xonXoff;
  } const cases[] = {
      // An index past the table keeps the rate set last: 38400 before any.
      {12, 4, 1, 0, 0, 38400, NOPARITY, 8, false, false, false},
      {7, 4, 1, 0, 0, 9600, NOPARITY, 8, false, false, false},
      {11, 0, 0, 1, 2, 115200, EVENPARITY, 7, true, true, false},
      {4, 2, 1, 0, 1, 1350, MARKPARITY, 8, false, false, true},
      {12, 3, 0, 1, 1, 1350, SPACEPARITY, 7, true, false, true},
      {0, 1, 1, 0, 0, 150, ODDPARITY, 8, false, false, true},  // handshake 0 keeps XON/XOFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    g_ComDataConfig.ComBaudIndex = c.baudIndex;
    g_ComDataConfig.ComParityIndex = c.parityIndex;
    g_ComDataConfig.ComDataBitsCode = c.dataBitsCode;
    g_ComDataConfig.ComTwoStopBits = c.twoStop;
    g_ComDataConfig.ComHandshake = c.handshake;
    ASSERT_EQ(Com_data_start(), 1);
    const std::string stty = pty_.Stty();
    if (c.baud != 1350) {
      EXPECT_NE(stty.find("speed " + std::to_string(c.baud) + " baud"), std::string::npos) << stty;
    }
    EXPECT_TRUE(Stty_has(stty, c.cstopb ? "cstopb" : "-cstopb")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.crtscts ? "crtscts" : "-crtscts")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.xonXoff ? "ixon" : "-ixon")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.xonXoff ? "ixoff" : "-ixoff")) << stty;
    const qx::devices::LineSettings line = qx::devices::LastLineSettings(kPort);
    EXPECT_EQ(line.baud, c.baud);
    EXPECT_EQ(line.parity, c.parity);
    EXPECT_EQ(line.dataBits, c.bits);
    EXPECT_EQ(Com_port_state_readable(), 1);
    Com_data_stop();
    EXPECT_EQ(Com_port_is_open(), 0);
  }
}

TEST_F(ComDataTest, ThePortCharacterOrIndexNamesThePort) {
  UsePty();
  for (BYTE port : {BYTE('3'), BYTE(2)}) {
    g_ComDataConfig.ComPort = port;
    EXPECT_EQ(Com_data_start(), 1) << int(port);
    Com_data_stop();
  }
  // A port that names no tty: the message stands 3 s, the next 2 s, and COM
  // data stays off until restarted.
  qx::time::UseManualClock(0, 1000);
  g_ComDataConfig.ComPort = '4';
  qx::test::Waiter start([] { return DWORD(Com_data_start()); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(3000);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(2000);
  EXPECT_EQ(start.Join(), 0u);
  EXPECT_EQ(g_ComData.enabled, 0);
  g_ComDataConfig.ComPort = '3';
  EXPECT_EQ(Com_data_start(), 0) << "disabled";
  g_ComDataConfig.ComDataMode = 1;
  Com_data_restart();
  EXPECT_EQ(g_ComData.portOpen, 1);
}

TEST_F(ComDataTest, RestartingAnOpenPortOpensItAfresh) {
  UsePty();
  g_ComDataConfig.ComDataMode = 2;
  Com_data_restart();
  ASSERT_EQ(g_ComData.portOpen, 1);
  // Ports are never shared: without closing first the new open would fail.
  Com_data_restart();
  EXPECT_EQ(g_ComData.portOpen, 1);
  EXPECT_EQ(g_ComData.enabled, 1);
  pty_.Write("z");
  ASSERT_TRUE(Eventually([] { return Com_poll_input() == 1; }));
}

TEST_F(ComDataTest, FramedMessagesAreCutAsTheFramingSays) {
  struct Case {
    const char* name;
    BYTE framing;
    std::string in;
    std::string delivered;  // after one pending key
    std::string held;       // left in the buffer
    bool keyAgain;
  } const cases[] = {
      {"start, restart, end", 1, "xx\x02" "ab\x02" "cd\x03" "ef", "cd", "ef", true},
      {"no start: all dropped", 1, "abc\x03", "", "", false},
      {"no end yet: kept", 1, "\x02" "abc", "", "\x02" "abc", false},
      {"end only", 2, "ab\x03" "cd\x03", "ab", "cd\x03", true},
  };
  UsePty();
  ASSERT_EQ(Com_data_start(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ComData.count = g_ComData.offset = 0;
    Reset_key_queue();
    sent_.clear();
    g_ComDataConfig.ComFraming = c.framing;
    Arrive(c.in);
    TakePendingKey();
    EXPECT_EQ(Sent(), c.delivered);
    EXPECT_EQ(Held(), c.held);
    EXPECT_EQ(PendingKeyQueued(), c.keyAgain);
  }
  // The second key of framing 2 takes the second message.
  TakePendingKey();
  EXPECT_EQ(Sent(), "abcd");
  EXPECT_EQ(Held(), "");
}

TEST_F(ComDataTest, HexMaskAndNulsShapeTheMessage) {
  struct Case {
    const char* name;
    BYTE hex, mask, discardNul;
    std::string in;
    std::string delivered;
  } const cases[] = {
      {"hex text", 1, 0xFF, 0, std::string("\x0A\xFF", 2), "0AFF"},
      {"mask", 0, 0x7F, 0, "\xC1\xE2", "Ab"},
      {"mask of 255 leaves bytes", 0, 0xFF, 0, "\xC1", "\xC1"},
      {"leading NULs dropped", 0, 0xFF, 1, std::string("\0\0a\0b", 5), std::string("a\0b", 3)},
      {"only NULs", 0, 0xFF, 1, std::string("\0\0", 2), ""},
      {"hex after mask", 1, 0x0F, 0, "\xAB", "0B"},
  };
  UsePty();
  ASSERT_EQ(Com_data_start(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ComData.count = g_ComData.offset = 0;
    Reset_key_queue();
    sent_.clear();
    g_ComDataConfig.ComHexMode = c.hex;
    g_ComDataConfig.ComAndMask = c.mask;
    g_ComDataConfig.ComDiscardNul = c.discardNul;
    Arrive(c.in);
    TakePendingKey();
    EXPECT_EQ(Sent(), c.delivered);
  }
}

TEST_F(ComDataTest, TimedDeliveryWaitsForTheGap) {
  qx::time::UseManualClock(0, 5000);
  g_ComDataConfig.ComTimedDelivery = 1;
  g_ComDataConfig.ComGapMs = 50;
  Receive("abc");
  TakePendingKey();
  EXPECT_EQ(Sent(), "") << "no time at all is no gap (not a wrapped-around age)";
  qx::time::AdvanceManualClock(51);
  TakePendingKey();
  EXPECT_EQ(Sent(), "") << "51 ms less one is not past 50";
  EXPECT_TRUE(PendingKeyQueued()) << "the key comes back until the gap has passed";
  Receive("d");  // new data restarts the gap
  qx::time::AdvanceManualClock(52);
  TakePendingKey();
  EXPECT_EQ(Sent(), "abcd");
  EXPECT_FALSE(PendingKeyQueued());
}

TEST_F(ComDataTest, StaleFramedDataGoesOnlyWhenLargeAndSilent) {
  qx::time::UseManualClock(0, 5000);
  g_ComDataConfig.ComTimedDelivery = 1;
  g_ComDataConfig.ComFraming = 1;
  g_ComDataConfig.ComGapMs = 50;
  const std::string unfinished = "\x02" + std::string(299, 'x');
  Receive(unfinished);
  qx::time::AdvanceManualClock(40);
  Receive("y");
  EXPECT_EQ(Held(), unfinished + "y") << "not silent long enough";
  qx::time::AdvanceManualClock(60);
  Receive("\x02" "z");
  EXPECT_EQ(Held(), "\x02" "z") << "300 bytes without an end after the gap are stale";
  // Below 257 bytes the data stays however long the silence.
  Reset_com_data();
  Receive("\x02" + std::string(100, 'x'));
  qx::time::AdvanceManualClock(10000);
  Receive("w");
  EXPECT_EQ(Held().size(), 102u);
  // A complete message in the buffer is never stale.
  Reset_com_data();
  Receive("\x02" + std::string(300, 'x') + "\x03");
  qx::time::AdvanceManualClock(10000);
  Receive("v");
  EXPECT_EQ(Held().size(), 303u);
}

TEST_F(ComDataTest, TheBufferNeverOverflows) {
  const int before = Error_beep_count();
  Receive(std::string(500, 'a'));
  Receive(std::string(40, 'b'));
  EXPECT_EQ(g_ComData.count, kComBufferSize);
  EXPECT_EQ(Held(), std::string(500, 'a') + std::string(12, 'b'));
  EXPECT_EQ(Error_beep_count(), before + 1);
  EXPECT_EQ(Com_fill_buffer(), 0) << "a full buffer reads nothing";
}

TEST_F(ComDataTest, BytesFromThePortBecomeKeysOfTheSession) {
  UsePty();
  ASSERT_EQ(Com_data_start(), 1);
  // A lone 255 before any message is line noise.
  pty_.Write("\xFF");
  ASSERT_TRUE(Eventually([] {
    COMSTAT status{};
    return ClearCommError(g_ComPortSettings.port, nullptr, &status) && status.cbInQue == 1;
  }));
  EXPECT_EQ(Com_poll_input(), 0);
  EXPECT_EQ(g_ComData.count, 0);
  // Inside a message a byte that a read boundary isolates is data.
  pty_.Write("ab");
  ASSERT_TRUE(Eventually([] { return Com_poll_input() == 2; }));
  pty_.Write("\xFE");
  ASSERT_TRUE(Eventually([] { return Com_poll_input() == 3; }));
  EXPECT_TRUE(PendingKeyQueued());
  TakePendingKey();
  EXPECT_EQ(Sent(), "ab\xFE");
  // The configured key follows the typed bytes (Enter on a VT session: CR).
  g_ComDataConfig.ComKeyCode = 13;
  pty_.Write("\xFF" "cd");
  ASSERT_TRUE(Eventually([] { return Com_poll_input() == 3; }));
  TakePendingKey();
  EXPECT_EQ(Sent(), "ab\xFE\xFF" "cd\r");
}

}  // namespace
