// What leaves for the host outside the negotiation: emulation data with
// its end-of-record mark, telnet commands and timing marks, and the bytes
// of a disconnect beep.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/net/disconnect_bytes.h"
#include "client/net/ferrogate_resume.h"
#include "client/net/tcp_send.h"
#include "client/net/host_send.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_commands.h"
#include "client/net/timing_mark.h"
#include "client/runtime/session.h"
#include "client/shell/status_screens.h"
#include "tests/client/net/telnet_test_support.h"

namespace {

using qx::test::Bytes;

// Tests that send through session 0 and compare the loopback peer's whole input byte for byte, so
// an extra byte fails a test just as a missing one does.
class SendTest : public qx::test::PeerSessionTest {
 protected:
  // Returns everything the peer has received since it connected, not just `count` bytes. A wait
  // that runs out is not reported here; the short string then fails the caller's comparison.
  std::string Await(size_t count) {
    peer_.WaitReceived(count, 2000);
    return peer_.Received();
  }
};

TEST_F(SendTest, EmulationDataIsEscapedAndEndsWithItsMark) {
  Connect("IBM-3278-2");
  // 0xFF is telnet's IAC, so as data it goes out doubled, and IAC EOR (255, 239) closes the
  // record: 3 bytes in, 6 out. The second argument is 1 here; the VT220 test passes 0 and its
  // bytes arrive with no mark behind them.
  Send_host_data(0, 1, reinterpret_cast<const BYTE*>("\x7D\xFF\x40"), 3);
  EXPECT_EQ(Await(6), Bytes({0x7D, 255, 255, 0x40, 255, 239}));
  EXPECT_GT(Get_session_record(0)->last_send_time, 0);
}

TEST_F(SendTest, NothingLeavesInNonHostMode) {
  Connect("VT220");
  g_bNonHostMode = 1;
  // Dropped, not queued: had these bytes been kept for later, the peer's input would begin with
  // "ls\r" and the comparison with "pwd\r" would fail.
  Send_host_data(0, 0, reinterpret_cast<const BYTE*>("ls\r"), 3);
  EXPECT_EQ(Send_telnet_command(0, kTelnetBreak), 0);
  g_bNonHostMode = 0;
  Send_host_data(0, 0, reinterpret_cast<const BYTE*>("pwd\r"), 4);
  EXPECT_EQ(Await(4), "pwd\r");
}

TEST_F(SendTest, CommandsAndTimingMarks) {
  Connect("IBM-3278-2");
  // The results count the bytes written: IAC IP makes 2 and IAC DO TIMING-MARK makes 3, together
  // the 5 awaited below.
  EXPECT_EQ(Send_telnet_command(0, kTelnetInterruptProcess), 2);
  EXPECT_EQ(Telnet_send_timing_mark(0), 3);
  EXPECT_EQ(Await(5), Bytes({255, 244, 255, 253, 6}));
  Simulate_rf_out_of_range(1);
  EXPECT_EQ(Send_telnet_command(0, kTelnetBreak), 0) << "held back while out of range";
  // Switched back so that the simulated state does not outlast this test.
  Simulate_rf_out_of_range(0);
}

TEST_F(SendTest, TheOutOfRangeWaitHoldsSendingWhileItIsOn) {
  EXPECT_EQ(Begin_rf_out_of_range_wait(), 1) << "the network is there";
  // Mode 3 stands for the wait screen already showing, which makes a second begin answer 0. Ending
  // the wait has to clear the mode and turn the display flag on again.
  g_nFullScreenMode = 3;
  EXPECT_EQ(Begin_rf_out_of_range_wait(), 0) << "while the wait screen is up";
  EXPECT_EQ(End_rf_out_of_range_wait(), 0) << "the network is back: the wait ends";
  EXPECT_EQ(g_nFullScreenMode, 0);
  EXPECT_EQ(g_bDisplayOn, 1);
}

TEST(DisconnectBytes, Table) {
  // A backslash with two hex digits, in either case, becomes one byte, and a doubled backslash
  // becomes one backslash. Anything else stays as written: "\4G" keeps all three characters
  // because G is no hex digit. A doubled backslash is consumed as a pair, so the digits behind it
  // in "\\41" remain text.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"\\1B\\41\\\\", Bytes({27, 65, 92})},
      {"AB", "AB"},
      {"\\x", "\\x"},
      {"\\4", "\\4"},
      {"\\4G", "\\4G"},
      {"\\\\41", "\\41"},
      {"", ""},
      {"\\ff\\00", Bytes({255, 0})},
  };
  for (const Case& c : cases) {
    BYTE out[16];
    int count = Decode_disconnect_bytes(c.text, out, sizeof out);
    // The returned count is the sole length to go by: "\00" decodes to a zero byte, which would
    // end a C string early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(count)), c.bytes) << c.text;
  }
  BYTE small[2];
  EXPECT_EQ(Decode_disconnect_bytes("ABCD", small, 2), 2) << "bounded by the buffer";
}

}  // namespace

namespace {

TEST(FerrogateReplyValue, Table) {
  // "*HSP", the length of what follows byte 9, 32 digest characters, pairs.
  auto reply = [](const std::string& pairs) {
    std::string body = std::string(32, 'A') + pairs;
    char length[7];
    // Six digits plus the terminator fill the 7 characters. For "status;1" the body is 32 + 8 = 40
    // characters, so the field reads "000040".
    snprintf(length, sizeof length, "%06zu", body.size());
    return "*HSP" + std::string(length) + body;
  };
  // Names sit at the even places of the pairs and must match whole, so "stat" does not answer for
  // "status". A value that does not fit the room counts as not found instead of being cut. The
  // reply shortened to 40 characters ends inside the digest, before the pairs begin at 42.
  struct Case {
    std::string reply;
    const char* name;
    int found;
    std::string value;
  } cases[] = {
      {reply("status;1;errorstatus;0;datareceived;42"), "datareceived", 1, "42"},
      {reply("status;1;errorstatus;0;datareceived;42"), "errorstatus", 1, "0"},
      {reply("status;1;protocol;2"), "datareceived", 0, ""},
      {reply("sessionid;0123456789abcdef0123456789abcdef"), "sessionid", 0, ""},  // longer than the room
      {reply("status;1").substr(0, 40), "status", 0, ""},
      {reply("stat;1;status;7"), "status", 1, "7"},
  };
  for (const Case& c : cases) {
    char value[16] = {};
    EXPECT_EQ(Ferrogate_reply_value(c.reply.c_str(), c.name, value, sizeof value), c.found) << c.reply;
    if (c.found) {
      EXPECT_EQ(std::string(value), c.value) << c.reply;
    }
  }
}

class ResendTest : public qx::test::PeerSessionTest {};

TEST_F(ResendTest, TheRingGivesTheLastBytesSentAgain) {
  Connect("VT220");
  // Zeroed memory is an empty ring with its write position at 0. It comes from calloc, so it is
  // released with free.
  g_pResendRings[0] = static_cast<ResendRing*>(calloc(1, sizeof(ResendRing)));
  std::string sent;
  // The letters repeat every 23 bytes, which does not divide 1000, so bytes taken from one ring
  // length too early or too late would differ.
  for (int i = 0; i < 1200; ++i) sent.push_back(char('a' + i % 23));
  ASSERT_EQ(Tcp_send_now(0, reinterpret_cast<const BYTE*>(sent.data()), 1200), 1200);
  ASSERT_TRUE(peer_.WaitReceived(1200));
  // The ring holds 1000 bytes, so 1001 is refused outright. The comparison from byte 1200 on also
  // shows that the refusal sent nothing.
  EXPECT_EQ(Ferrogate_resend_data(0, 1001), 0);
  // The write position stands at 200: 100 bytes come from the ring's end,
  // then the 200 before the position.
  EXPECT_EQ(Ferrogate_resend_data(0, 300), 1);
  ASSERT_TRUE(peer_.WaitReceived(1500));
  EXPECT_EQ(peer_.Received().substr(1200), sent.substr(900));
  free(g_pResendRings[0]);
  // A new ring, because the first has wrapped and would count as full.
  g_pResendRings[0] = static_cast<ResendRing*>(calloc(1, sizeof(ResendRing)));
  Tcp_send_now(0, reinterpret_cast<const BYTE*>("xyz"), 3);
  EXPECT_EQ(Ferrogate_resend_data(0, 4), 0) << "an unwrapped ring holds only 3 bytes";
}

}  // namespace
