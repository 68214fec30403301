// Who keeps a place on the session-monitor server while logins wait for
// the budget of all addresses: a console in its login is never closed by a
// newcomer, a peer failing beside it delays it by one wait at most, an
// address that logged in lately passes the wait, and refusals are logged
// as a count.
#include <gtest/gtest.h>

#include <string>

#include "client/net/monitor_login_spacing.h"
#include "shared/log/logging.h"
#include "tests/client/net/monitor_console_fixture.h"

namespace {

using qx::test::Field;
using qx::test::MonitorConsoleTest;
using qx::test::U32;
using qx::test::kMonitorPassword;

std::string Loopback(int host) { return "127.0.0." + std::to_string(host); }

// Failures from addresses of their own (127.0.0.100 on) spend the budget
// of all addresses, as guesses from rotating addresses would; the wait
// every login meets from now on (8 s).
DWORD Spend_budget() {
  DWORD wait = 0;
  for (DWORD i = 0; i < kMonitorLoginBudgetFailures + 3; ++i) {
    wait = Monitor_login_failed(inet_addr(Loopback(int(100 + i)).c_str()), GetTickCount());
  }
  return wait;
}

// A login unit: version 1, its length, code 0, then the fields.
std::string Unit(const std::string& fields) {
  const size_t length = 6 + fields.size();
  return std::string("\x01\x00", 2) + char(length) + '\0' + std::string(2, '\0') + fields;
}

class MonitorPlacesTest : public MonitorConsoleTest {
 protected:
  void TearDown() override {
    Reset_logging_state();
    MonitorConsoleTest::TearDown();
  }
  std::string Port() { return std::to_string(devicePort_); }
  // Console `n` connects from 127.0.0.host (0: the default address).
  void Connect(int n, int host = 0) {
    Ask("use " + std::to_string(n));
    Ask("connect " + Port() + (host ? " " + Loopback(host) : ""));
  }
  // Starts the exchange of the console in use and stops before its proof;
  // the device's nonce.
  std::string BeginExchange() {
    Send(kMonitorLoginIntent, 0, U32(1));
    EXPECT_EQ(ReceiveId(kMonitorLoginIntent), U32(1));
    Send(kMonitorLoginData, 0, Unit(std::string(16, '\x5a')));
    const std::string reply = ReceiveId(kMonitorLoginData);
    EXPECT_EQ(reply.size(), 42u);
    return reply.size() == 42 ? reply.substr(6, 16) : std::string(16, '\0');
  }
  std::string Log() {
    Shutdown_logging();
    return ReadDeviceFile(u"\\monitor.log");
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Others spent the budget, so the console's message 2 waits. Peers without
// the password that connect meanwhile from other addresses take nothing
// from it: the first is served beside it, the rest are refused (every
// login waits, so nobody is closed for them), and the refusals are logged
// as one count a minute. Once the wait is over the console logs in.
TEST_F(MonitorPlacesTest, AConsoleWhoseLoginTheWaitHoldsKeepsItsPlace) {
  NEED_CONSOLE();
  Set_log_options(LOG_WARNING, 0xFFFFFFFF, "\\monitor.log", 1 << 20, 1);
  const DWORD wait = Spend_budget();
  Connect(0);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.loginHeld != FALSE; }));
  Connect(1, 51);
  ASSERT_TRUE(PollUntil([] { return g_Monitor.waiting.clientSocket != INVALID_SOCKET; }));
  constexpr int kRefused = 12;
  for (int peer = 2; peer < 2 + kRefused; ++peer) {
    SCOPED_TRACE(peer);
    Connect(peer, 50 + peer);
    EXPECT_TRUE(Closed()) << "refused";
  }
  qx::time::AdvanceManualClock(wait);
  Ask("use 0");
  const std::string login = Ask(std::string("login ") + kMonitorPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);

  qx::time::AdvanceManualClock(kMonitorRefusalLogMs);
  Monitor_poll(0);
  const std::string log = Log();
  EXPECT_NE(log.find("Session monitor refused " + std::to_string(kRefused) + " connections"), std::string::npos)
      << log;
  EXPECT_EQ(Count(log, "Session monitor refused"), 1u) << "a count, not a line each: " << log;
}

// A peer keeps a login under way in the slot and fails it while the
// console's message 2 waits beside it: the failure lengthens the wait of
// later logins, not the console's, which logs in one wait after it asked.
// Peers that connect meanwhile are refused rather than close anyone.
TEST_F(MonitorPlacesTest, APeerFailingBesideTheConsoleDelaysItsLoginByOneWaitAtMost) {
  NEED_CONSOLE();
  Connect(1, 61);
  const std::string deviceNonce = BeginExchange();
  ASSERT_TRUE(Monitor_login_under_way(g_Monitor));
  const DWORD wait = Spend_budget();
  Connect(0);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.waiting.loginHeld != FALSE; }));
  Connect(2, 62);
  EXPECT_TRUE(Closed()) << "refused while both places hold logins";

  Ask("use 1");
  Send(kMonitorLoginData, 0, Unit(deviceNonce + std::string(20, '\0')));
  const std::string refused = ReceiveId(kMonitorLoginData);
  ASSERT_GE(refused.size(), 6u);
  EXPECT_EQ(refused[4], 2) << "the wrong proof is refused";
  EXPECT_GT(Monitor_login_global_wait(inet_addr(Loopback(99).c_str()), GetTickCount()), wait)
      << "later logins wait longer";

  qx::time::AdvanceManualClock(wait);
  Ask("use 0");
  Ask("patience 2");
  const std::string login = Ask(std::string("login ") + kMonitorPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
}

// A console that logged in, went and comes back logs in at once while the
// budget others spent holds every other address; an address that never
// logged in waits.
TEST_F(MonitorPlacesTest, AnAddressThatLoggedInLatelyPassesTheWaitOfAllAddresses) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Ask("close");
  ASSERT_TRUE(PollUntil([] { return Monitor_client_ready() == 0; }));
  Spend_budget();
  Connect(1, 71);
  Ask("patience 1");
  EXPECT_EQ(Field(Ask("login not-needed"), "timeout"), "true") << "an address never logged in waits";
  Connect(0);
  Ask("patience 2");
  const std::string login = Ask(std::string("login ") + kMonitorPassword);
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
}

// Connections not logged in are one per address: a second from an address
// whose login waits is refused, while one from an address that has not
// begun its login takes that connection's place (a console whose link
// broke comes back at once).
TEST_F(MonitorPlacesTest, AnAddressHasOneConnectionThatIsNotLoggedIn) {
  NEED_CONSOLE();
  const DWORD wait = Spend_budget();
  Connect(0, 81);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.loginHeld != FALSE; }));
  Connect(1, 81);
  EXPECT_TRUE(Closed()) << "its address's login waits";
  Connect(2, 82);
  ASSERT_TRUE(PollUntil([] { return g_Monitor.waiting.clientSocket != INVALID_SOCKET; }));
  Connect(3, 82);
  Ask("use 2");
  EXPECT_TRUE(Closed()) << "replaced by its address's newcomer";
  Ask("use 3");
  Send(kMonitorEcho, 0);
  EXPECT_EQ(ReceiveId(kMonitorEcho), "") << "the newcomer is served";
  qx::time::AdvanceManualClock(wait);
  Ask("use 0");
  const std::string login = Ask(std::string("login ") + kMonitorPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << "the console whose login waited: " << login;
}

}  // namespace
