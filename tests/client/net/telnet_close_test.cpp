// Closing a session: its connection values, the end of its emulation, and
// the shutdown of the client when its last connected session closes.
#include <gtest/gtest.h>

#include "client/config/terminal_config.h"
#include "client/net/telnet_layer.h"
#include "client/runtime/session.h"
#include "tests/client/net/telnet_test_support.h"

namespace {

class CloseTest : public qx::test::PeerSessionTest {
 protected:
  void TearDown() override {
    g_nExitCode = 0;
    PeerSessionTest::TearDown();
  }
};

TEST_F(CloseTest, ClosingEndsTheConnectionAndTheEmulation) {
  Connect("VT220");
  Get_telnet_session(0)->bytes_sent = 5;
  Telnet_close_session(0, 1, 0);
  const TelnetSession* telnet = Get_telnet_session(0);
  EXPECT_EQ(telnet->connect_state, kTelnetNotConnected);
  EXPECT_EQ(telnet->auto_enter_pending, 0);
  EXPECT_EQ(telnet->bytes_sent, 0u);
  EXPECT_EQ(Get_session_record(0)->connect_state, kConnectStateNone);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_NONE);
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  EXPECT_TRUE(peer_.WaitClientClosed());
}

TEST_F(CloseTest, ShutdownOnDisconnect) {
  struct Case {
    BYTE option;
    bool connected;
    int keepRunning;
    int exitCode;
  } cases[] = {
      {1, true, 0, 9},   // the last connected session closed
      {1, false, 0, 0},  // a session that never connected
      {2, false, 0, 9},  // any close of the last session
      {1, true, 1, 0},   // a failover keeps the client running
      {0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.option) << " " << c.connected << " " << c.keepRunning);
    g_nExitCode = 0;
    qx::test::LoopbackPeer peer;
    Use_host(0, qx::test::Loopback_profile(peer.Port(), "VT220"));
    Telnet_connect(0);
    if (c.connected) {
      ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    }
    // Starting and redisplaying the shown session load the host's
    // configuration: the option is set after the start, on a session that
    // is not shown.
    g_nActiveSession = 1;
    g_pSettings->ShutdownOnDisconnect = c.option;
    Telnet_close_session(0, 0, c.keepRunning);
    EXPECT_EQ(g_nExitCode, c.exitCode);
    events_.clear();
  }
  g_pSettings->ShutdownOnDisconnect = 0;
}

}  // namespace
