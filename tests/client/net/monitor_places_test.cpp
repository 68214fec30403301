// Who keeps a place on the session-monitor server: a console in its login
// is never closed by a newcomer, a peer failing beside it delays it by one
// wait at most, an address that logged in lately passes the wait, peers
// holding logins in progress from several addresses keep no console with
// the password out, one that does not answer at once gives its place, and
// a refused console is told why.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "client/net/monitor_login_spacing.h"
#include "shared/log/logging.h"
#include "tests/client/net/monitor_console_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::Field;
using qx::test::MonitorConsoleTest;
using qx::test::Monitor_link_of;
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
  // The console in use was refused: message 120 with the lines that say
  // why, then an orderly close (no reset). The lines, '|'-joined.
  std::string Refusal() {
    DWORD id = 0;
    const std::string payload = Receive(&id, 5);
    EXPECT_EQ(id, DWORD(kMonitorMessageLines)) << last_;
    std::string lines;
    if (payload.size() >= 8) {
      const size_t count = size_t(BYTE(payload[0]) | BYTE(payload[1]) << 8);
      const size_t size = size_t(BYTE(payload[2]) | BYTE(payload[3]) << 8);
      for (size_t i = 0; i < count && 8 + (i + 1) * size <= payload.size(); ++i) {
        std::string line;
        for (size_t c = 0; c < size; c += 2) {
          const char ch = payload[8 + i * size + c];
          if (!ch) break;
          line += ch;
        }
        lines += (i ? "|" : "") + line;
      }
    }
    const std::string end = Ask("recv 5");
    EXPECT_NE(end.find("closed"), std::string::npos) << end;
    EXPECT_EQ(end.find("reset"), std::string::npos) << "told, then closed in order: " << end;
    return lines;
  }
};

constexpr char kPlacesHeld[] = "Session monitor busy|Logins under way|hold every place.|Try again shortly.";
constexpr char kAddressInLogin[] =
    "Session monitor busy|A login from this|address is under way|Try again shortly.";

// Others spent the budget, so the console's message 2 waits. Peers without
// the password that connect meanwhile from other addresses take nothing
// from it: each is served in a place of its own beside it. Once the wait is
// over the console logs in.
TEST_F(MonitorPlacesTest, AConsoleWhoseLoginTheWaitHoldsKeepsItsPlace) {
  NEED_CONSOLE();
  const DWORD wait = Spend_budget();
  Connect(0);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.loginHeld != FALSE; }));
  constexpr int kPeers = 12;
  for (int peer = 1; peer <= kPeers; ++peer) {
    SCOPED_TRACE(peer);
    Connect(peer, 50 + peer);
    Send(kMonitorLoginIntent, 0, U32(1));
    ASSERT_TRUE(PollUntil([peer] {
      const MonitorLink* link = Monitor_link_of(Loopback(50 + peer));
      return link && link->loginHeld;
    }));
  }
  EXPECT_EQ(Monitor_newcomers(), kPeers + 1);
  qx::time::AdvanceManualClock(wait);
  Ask("use 0");
  const std::string login = Ask(std::string("login ") + kMonitorPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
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
  ASSERT_TRUE(PollUntil([] {
    const MonitorLink* link = Monitor_link_of("127.0.0.1");
    return link && link->loginHeld;
  }));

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
// whose login waits is refused and told why, while one from an address
// that has not begun its login takes that connection's place (a console
// whose link broke comes back at once).
TEST_F(MonitorPlacesTest, AnAddressHasOneConnectionThatIsNotLoggedIn) {
  NEED_CONSOLE();
  const DWORD wait = Spend_budget();
  Connect(0, 81);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.loginHeld != FALSE; }));
  Connect(1, 81);
  EXPECT_EQ(Refusal(), kAddressInLogin) << "its address's login waits";
  Connect(2, 82);
  ASSERT_TRUE(PollUntil([] { return Monitor_link_of(Loopback(82)) != nullptr; }));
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

// Peers without the password that hold session-monitor logins in progress
// from several loopback addresses (tests/peers/monitor_attack.py): each
// sends message 2 and then nothing, or also its nonce and no proof, and
// connects again at once when closed. They stop by themselves.
class Attack {
 public:
  ~Attack() { Stop(); }
  bool Start(unsigned short port, int first, int count, const std::string& mode) {
    said_ = qx::test::Make_temp_folder() + "/attack.out";
    const std::string python = qx::test::Find_program("python3");
    return !python.empty() &&
           process_.Start({python, std::string(QX_SOURCE_DIR) + "/tests/peers/monitor_attack.py",
                           std::to_string(port), std::to_string(first), std::to_string(count), mode, "300"},
                          said_);
  }
  void Stop() { process_.Stop(); }
  std::string Said() {
    std::ifstream file(said_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  qx::test::PeerProcess process_;
  std::string said_;
};

// Connections of the addresses from 127.0.0.first on that are in their
// login (message 2 held, or the exchange under way).
int In_login(int first, int count) {
  int holding = 0;
  for (int host = first; host < first + count; ++host) {
    const MonitorLink* link = Monitor_link_of(Loopback(host));
    if (link && Monitor_in_login(*link)) ++holding;
  }
  return holding;
}

// Whether every attacking address holds a login in progress or has been
// closed at least once: the attack is in full swing.
bool Attack_under_way(Attack& attack, int first, int count) {
  const std::string said = attack.Said();
  for (int host = first; host < first + count; ++host) {
    const MonitorLink* link = Monitor_link_of(Loopback(host));
    if (link && Monitor_in_login(*link)) continue;
    if (said.find("closed " + Loopback(host) + "\n") == std::string::npos) return false;
  }
  return true;
}

// Runs the server until `done`, bounded by real time: the attacking peers
// work in their own time.
template <typename Done>
bool Serve_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(60));
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    Monitor_poll(0);
    std::this_thread::yield();
  }
  return done();
}

// The attack of the probes: with 4 and with 16 addresses holding logins in
// progress without pause, whether the budget of all addresses is spent or
// not, the console that was logged in stays, and a console with the
// password (from an address that logged in lately, which passes a spent
// budget's wait) logs in on at least 9 tries of 10, each within 1 s.
TEST_F(MonitorPlacesTest, AConsoleWithThePasswordGetsInWhilePeersHoldLoginsInProgress) {
  NEED_CONSOLE();
  struct Case {
    int addresses;
    bool budgetSpent;
  };
  constexpr int kFirst = 20;
  constexpr int kTries = 10;
  int console = 0;
  for (const Case& c : {Case{4, false}, Case{16, false}, Case{4, true}, Case{16, true}}) {
    SCOPED_TRACE(std::to_string(c.addresses) + " addresses" + (c.budgetSpent ? ", budget spent" : ""));
    qx::test::Stop_monitor_server();
    devicePort_ = qx::test::Start_monitor_server();
    ASSERT_NE(devicePort_, 0);
    Ask("use " + std::to_string(console));
    ConnectAndLogIn();
    if (c.budgetSpent) Spend_budget();
    Attack attack;
    ASSERT_TRUE(attack.Start(devicePort_, kFirst, c.addresses, "mixed"));
    ASSERT_TRUE(Serve_until([&] { return Attack_under_way(attack, kFirst, c.addresses); })) << attack.Said();
    EXPECT_EQ(Monitor_client_ready(), 1) << "the console logged in stays";
    Send(kMonitorEcho, 0);
    EXPECT_EQ(ReceiveId(kMonitorEcho), "") << "and is served: " << last_;

    int quick = 0;
    std::string failures;
    for (int i = 0; i < kTries; ++i) {
      Ask("use " + std::to_string(++console));
      const auto start = std::chrono::steady_clock::now();
      Ask("patience 2");
      const std::string connect = Ask("connect " + Port());
      const std::string login = Ask(std::string("login ") + kMonitorPassword);
      const auto took = std::chrono::steady_clock::now() - start;
      if (Field(login, "code") == "1" && took <= qx::test::Scaled(std::chrono::seconds(1))) {
        ++quick;
      } else {
        failures += connect + " " + login + " in " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms\n";
      }
      Ask("close");
    }
    EXPECT_GE(quick, 9) << failures << attack.Said();
    attack.Stop();
    ++console;
  }
}

// With every place held by logins in progress a newcomer is refused and
// told why, then closed in order; the refusals are logged as a count a
// minute. Once the peers have left the device waiting for their next step
// longer than a console takes to answer, a console with the password takes
// the place of one of them and logs in.
TEST_F(MonitorPlacesTest, APeerThatDoesNotAnswerAtOnceGivesItsPlace) {
  NEED_CONSOLE();
  Set_log_options(LOG_WARNING, 0xFFFFFFFF, "\\monitor.log", 1 << 20, 1);
  constexpr int kFirst = 20;
  constexpr int kPlaces = kMonitorLoginPlaces + 1;  // the slot too
  Attack attack;
  ASSERT_TRUE(attack.Start(devicePort_, kFirst, kPlaces, "mixed-once"));
  ASSERT_TRUE(Serve_until([&] { return In_login(kFirst, kPlaces) == kPlaces; })) << attack.Said();
  Connect(1, 90);
  EXPECT_EQ(Refusal(), kPlacesHeld);
  EXPECT_EQ(Monitor_client_ready(), 0);

  qx::time::AdvanceManualClock(kMonitorLoginAnswerMs);
  Connect(2, 91);
  const std::string login = Ask(std::string("login ") + kMonitorPassword);
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
  EXPECT_EQ(g_Monitor.peerAddress.sin_addr.s_addr, inet_addr(Loopback(91).c_str()));

  qx::time::AdvanceManualClock(kMonitorRefusalLogMs);
  Monitor_poll(0);
  const std::string log = Log();
  EXPECT_NE(log.find("Session monitor refused 1 connections"), std::string::npos) << log;
}

}  // namespace
