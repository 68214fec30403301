// The session-monitor server against a console of the tests' own
// (tests/peers/monitor_console.py) over loopback: login, the slot, retries,
// a console that stops reading, requests, remote control, SCRIPTS.BIN both
// ways, prompts both ways and the stream cipher.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_input_lock.h"
#include "client/net/monitor_login_spacing.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_prompts.h"
#include "client/net/monitor_server_state.h"
#include "client/net/monitor_state.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/script/script_state.h"
#include "client/runtime/idle_state.h"
#include "client/shell/key_input.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/shell/message_line_state.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/automation.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/resource_module.h"
#include "tests/client/net/monitor_console_driver.h"
#include "tests/client/net/monitor_console_fixture.h"
#include "tests/client/net/monitor_record_probe.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::Field;
using qx::test::Hex;
using qx::test::MonitorConsoleTest;
using qx::test::PeerProcess;
using qx::test::U32;
using qx::test::Unhex;
constexpr const char* kPassword = qx::test::kMonitorPassword;

TEST_F(MonitorConsoleTest, VersionAndEchoBeforeLoginAndALoginWithTheRightPassword) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  Send(kMonitorVersion, 0);
  EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8));
  Send(kMonitorEcho, 0);
  DWORD id = 0;
  EXPECT_EQ(Receive(&id), "");
  EXPECT_EQ(id, DWORD(kMonitorEcho));
  const std::string login = Ask(std::string("login ") + kPassword);
  EXPECT_EQ(Field(login, "intent"), "01000000");
  EXPECT_EQ(Field(login, "device_proof_ok"), "true");
  EXPECT_EQ(Field(login, "code"), "1") << "the last unit is [1, 6, 1]";
  EXPECT_EQ(Monitor_client_ready(), 1);
  Send(kMonitorSessionRange, 0);
  const std::string range = ReceiveId(kMonitorSessionRange);
  ASSERT_EQ(range.size(), 16u);
  EXPECT_EQ(range.substr(8, 4), U32(0)) << "the active session";
}

struct LoginCase {
  const char* name;
  const char* password;
  const char* mode;
  const char* code;  // the device's last unit code
};

TEST_F(MonitorConsoleTest, LoginsThatFailAreAnsweredAndDroppedAfterFiveSeconds) {
  NEED_CONSOLE();
  const LoginCase cases[] = {
      {"wrong password", "not-the-password", "normal", "2"},
      {"right proof for another nonce", kPassword, "wrongnonce", "3"},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ask("connect " + std::to_string(devicePort_));
    const std::string login = Ask(std::string("login ") + c.password + " " + c.mode);
    EXPECT_EQ(Field(login, "code"), c.code) << login;
    EXPECT_EQ(Monitor_client_ready(), 0);
    Send(kMonitorVersion, 0);
    EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8)) << "still connected before the deadline";
    qx::time::AdvanceManualClock(5000);
    EXPECT_TRUE(Closed());
  }
}

TEST_F(MonitorConsoleTest, ANonceUnitInPiecesIsAnsweredOnlyWhenWhole) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  const std::string login = Ask(std::string("login ") + kPassword + " pieces");
  EXPECT_NE(login.find("\"early\": {\"timeout\": true}"), std::string::npos) << login;
  EXPECT_EQ(Field(login, "code"), "1") << login;
}

TEST_F(MonitorConsoleTest, ADeviceNonceOfferedBackOrReplayedDoesNotLogIn) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  const std::string first = Ask(std::string("login ") + kPassword);
  const std::string deviceNonce = Field(first, "device_nonce");
  ASSERT_EQ(deviceNonce.size(), 32u);
  // A later console offers the device's nonce as its own: it gets no proof.
  Ask("connect " + std::to_string(devicePort_));
  const std::string offered = Ask(std::string("login ") + kPassword + " mynonce " + deviceNonce);
  EXPECT_EQ(Field(offered, "device_proof_ok"), "") << offered;
  EXPECT_NE(offered.find("010006000300"), std::string::npos) << "a protocol error unit: " << offered;
  // A proof of the old nonce does not open a new connection (once the
  // address may try again after the failure above).
  qx::time::AdvanceManualClock(kMonitorLoginSpacingFirstMs);
  Ask("connect " + std::to_string(devicePort_));
  const std::string replayed = Ask(std::string("login ") + kPassword + " replay " + deviceNonce);
  EXPECT_EQ(Field(replayed, "code"), "2") << "refused: " << replayed;
}

TEST_F(MonitorConsoleTest, GuardedRequestsBeforeLoginDropTheConsole) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  Send(kMonitorSessionRecord, 0);
  EXPECT_TRUE(Closed());
}

// The device's notifications (cursor, active session, message lines) are
// for a logged-in console only.
TEST_F(MonitorConsoleTest, NotificationsDoNotReachAConnectionBeforeLogin) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  Send(kMonitorVersion, 0);
  ReceiveId(kMonitorVersion);
  Monitor_notify_cursor(0, 1, 2);
  Monitor_notify_active_session();
  Send(kMonitorEcho, 0);
  DWORD id = 0;
  Receive(&id);
  EXPECT_EQ(id, DWORD(kMonitorEcho)) << last_;
  const std::string login = Ask(std::string("login ") + kPassword);
  ASSERT_EQ(Field(login, "code"), "1") << login;
  Monitor_notify_cursor(0, 1, 2);
  EXPECT_EQ(ReceiveId(kMonitorCursor), std::string("\x01\x02", 2)) << "once logged in";
}

TEST_F(MonitorConsoleTest, LoginDataWithoutMessageTwoLogsNobodyIn) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  Send(kMonitorLoginData, 0, std::string("\x01\x00\x06\x00\x00\x00", 6));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(Monitor_client_ready(), 0);
  Send(kMonitorSessionRange, 0);
  EXPECT_TRUE(Closed());
}

TEST_F(MonitorConsoleTest, OversizedOrMisframedMessagesDropTheConsole) {
  NEED_CONSOLE();
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {
      {"length that would wrap", U32(16) + U32(1) + U32(0) + U32(0xFFFFFFFF)},
      {"more than a login unit before login", U32(16) + U32(3) + U32(0) + U32(43)},
      {"header length other than 16", U32(20) + U32(1) + U32(0) + U32(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ask("connect " + std::to_string(devicePort_));
    Ask("raw " + Hex(c.header));
    EXPECT_TRUE(Closed());
  }
}

TEST_F(MonitorConsoleTest, KeepAlivesAnsweredKeepTheConsoleAndSilenceDropsIt) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Send(kMonitorVersion, 0);
  ReceiveId(kMonitorVersion);
  qx::time::AdvanceManualClock(30000);
  EXPECT_EQ(ReceiveId(kMonitorKeepAlive), "");
  Send(kMonitorKeepAlive, 0);
  Send(kMonitorVersion, 0);
  ReceiveId(kMonitorVersion);
  qx::time::AdvanceManualClock(30000);
  EXPECT_EQ(ReceiveId(kMonitorKeepAlive), "") << "the answered one was cleared: a new one goes out";
  qx::time::AdvanceManualClock(30000);
  EXPECT_TRUE(Closed()) << "no answer within the next 30 s";
}

TEST_F(MonitorConsoleTest, RecordsHaveTheirDeclaredSizes) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  struct Case {
    DWORD id;
    size_t size;
  } cases[] = {{42, 80}, {43, 344}, {44, 4624}, {45, 26612 + 7406}, {46, 0}, {47, 24}, {48, 1084 + 8}, {49, 0}, {50, 9328}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Send(c.id, 0);
    EXPECT_EQ(ReceiveId(c.id).size(), c.size);
  }
  Send(kMonitorTerminalId, 0);
  EXPECT_EQ(ReceiveId(kMonitorTerminalId), std::string(1, '\0')) << "no device property file: an empty text";
}

// The nested records of the screens stand at their tables' places, and an
// HP session's buffer follows the screen block.
TEST_F(MonitorConsoleTest, ScreenRecordsCarryTheirNestedRecordsAndTheHpBuffer) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  ASSERT_TRUE(Mark_vthp_screen(0));
  Send(kMonitorVtHpScreen, 0);
  EXPECT_EQ(Vthp_marks_missing(ReceiveId(kMonitorVtHpScreen)), "");
  ASSERT_TRUE(Mark_5250_screen(1));
  Send(kMonitorScreen5250, 1);
  const std::string record = ReceiveId(kMonitorScreen5250);
  End_5250_screen(1);
  EXPECT_EQ(Screen5250_marks_missing(record), "");
}

// An image as lines of "offset: hex" for its runs of bytes other than
// zero, long runs of one byte as "offset: hex x count".
std::string Runs(const std::string& image) {
  std::string out;
  char line[64];
  for (size_t at = 0; at < image.size();) {
    if (!image[at]) {
      ++at;
      continue;
    }
    size_t same = at;
    while (same < image.size() && image[same] == image[at]) ++same;
    if (same - at >= 8) {
      snprintf(line, sizeof line, "%zu: %02x x %zu\n", at, unsigned(BYTE(image[at])), same - at);
      out += line;
      at = same;
      continue;
    }
    snprintf(line, sizeof line, "%zu: ", at);
    out += line;
    for (size_t n = 0; at < image.size() && image[at] && n < 32; ++n, ++at) {
      if (n >= 8 && at + 8 <= image.size() && image.compare(at, 8, std::string(8, image[at])) == 0) break;
      snprintf(line, sizeof line, "%02x", unsigned(BYTE(image[at])));
      out += line;
    }
    out += "\n";
  }
  return out;
}

// Messages 45 to 49 send the emulation records, their nested records and
// the blocks their pointers address, byte for byte as the golden file
// holds them (QX_UPDATE_GOLDEN=1 writes it): a VT/HP screen with its HP
// buffer, a 5250 screen, pass-through and data stream with held data, and
// a 3270 screen with held data. Only where the client keeps things in
// memory may differ.
TEST_F(MonitorConsoleTest, EmulationRecordsGoOutByteForByteAsTheGoldenFileHoldsThem) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  ASSERT_TRUE(Mark_vthp_screen(0));
  ASSERT_TRUE(Mark_5250_screen(1));
  ASSERT_TRUE(Start_3270_screen(2));
  std::string dump;
  {
    HeldDataMarks held(1, 2);
    const struct {
      DWORD id;
      DWORD session;
    } asked[] = {{kMonitorVtHpScreen, 0},     {kMonitorScreen5250, 1},  {kMonitorPassthrough5250, 1},
                 {kMonitorDataStream5250, 1}, {kMonitorSession3270, 2}, {kMonitorScreen5250, 3}};
    for (const auto& ask : asked) {
      Send(ask.id, ask.session);
      const std::string image = Without_addresses(ask.id, ReceiveId(ask.id));
      dump += "message " + std::to_string(ask.id) + " session " + std::to_string(ask.session) + ": " +
              std::to_string(image.size()) + " bytes\n" + Runs(image);
    }
  }
  End_3270_screen(2);
  End_5250_screen(1);
  const std::string golden = std::string(QX_SOURCE_DIR) + "/tests/fixtures/monitor/emulation_records.txt";
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    FILE* file = fopen(golden.c_str(), "wb");
    ASSERT_TRUE(file) << golden;
    fwrite(dump.data(), 1, dump.size(), file);
    fclose(file);
  }
  FILE* file = fopen(golden.c_str(), "rb");
  ASSERT_TRUE(file) << golden;
  std::string want;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) want.append(chunk, got);
  fclose(file);
  EXPECT_EQ(dump, want);
}

// The geometry that watching a session sends is the active view's, and so
// is the console's list of buttons (message 130), less those placed in the
// second mode, each with its own place and caption.
TEST_F(MonitorConsoleTest, TheButtonListAndTheGeometryAreTheActiveViewsOwn) {
  NEED_CONSOLE();
  CScreenButton* shown = view_->AddButton(0, 0, 2, 2, 1);
  CScreenButton* hidden = view_->AddButton(0, 2, 2, 2, 0);
  ASSERT_TRUE(shown && hidden);
  ASSERT_TRUE(hidden->m_bMode2);
  shown->SetCaptionWide(u"Go on");
  shown->m_nRow = 3;
  shown->m_nColumn = 70;
  shown->m_nWidth = 9;
  ConnectAndLogIn();
  Send(kMonitorVtHpScreen, 0);  // watching the active session sends its geometry, and lets its notices out
  ReceiveId(kMonitorVtHpScreen);
  const std::string geometry = ReceiveId(kMonitorDisplayGeometry);
  EXPECT_EQ(Hex(geometry), Hex(U32(DWORD(view_->GetOriginColumn())) + U32(DWORD(view_->GetOriginRow())) +
                               U32(DWORD(view_->GetVisibleColumns())) + U32(DWORD(view_->GetVisibleRows()))));
  Send(kMonitorListButtons, 0);
  Send(kMonitorEcho, 0);
  std::vector<std::string> added;
  for (DWORD id = 0; Receive(&id), id && id != kMonitorEcho;) {
    if (id == kMonitorButtonAdded) added.push_back(Unhex(Field(last_, "payload")));
  }
  std::string want;
  const std::pair<DWORD, size_t> fields[] = {{DWORD(shown->m_nId), 2}, {0, 2}, {1, 4},
                                             {shown->m_bWindowRelative ? 1 : 0, 4}, {3, 2}, {70, 2}, {9, 2}};
  for (const auto& [value, size] : fields) want += U32(value).substr(0, size);
  want += std::string("Go on\0", 6);
  ASSERT_EQ(added.size(), 1u) << "the button in the second mode is not listed";
  EXPECT_EQ(Hex(added[0]), Hex(want));
}

TEST_F(MonitorConsoleTest, RemoteControlTakesKeysTextAndLocksTheDevice) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Send(kMonitorKey, 0, std::string("\x41\x00", 2));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_FALSE(Key_queue_not_empty()) << "without remote control a key is ignored";
  Send(kMonitorSetControl, 0, U32(1));
  Send(kMonitorKey, 0, std::string("\x41\x00", 2));
  Send(kMonitorText, 0, U32(2) + "hi");
  Send(kMonitorText, 0, U32(9) + "hi") ;  // a count beyond the payload is dropped
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(Monitor_control_mode(), 1);
  ASSERT_TRUE(Key_queue_not_empty());
  EXPECT_EQ(Take_queued_key(), WORD(0x41));
  EXPECT_EQ(Take_queued_key(), WORD('h'));
  EXPECT_EQ(Take_queued_key(), WORD('i'));
  EXPECT_FALSE(Key_queue_not_empty());
  EXPECT_TRUE(g_MessageLines.shown) << "the lock line is shown";
  Ask("close");
  for (int i = 0; i < 1000 && Monitor_client_ready(); ++i) Monitor_poll(0);
  EXPECT_EQ(Monitor_control_mode(), 0) << "the mode counts only with a logged-in console";
}

// A console's text is read, processed and queued by the one TCP poll of
// the idle pass that finds it arrived, not over three passes (its header,
// its payload, then its processing, each a tick apart).
TEST_F(MonitorConsoleTest, AConsolesTextIsQueuedByTheTcpPollThatFindsItArrived) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Send(kMonitorSetControl, 0, U32(1));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  ASSERT_FALSE(Key_queue_not_empty());
  // Sent without the device's server running meanwhile.
  const std::string line = "send " + std::to_string(kMonitorText) + " 0 " + Hex(U32(2) + "hi") + "\n";
  ASSERT_EQ(send(control_, line.data(), int(line.size()), 0), int(line.size()));
  auto readable = [](SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{long(qx::test::Scaled(std::chrono::seconds(10)).count()), 0};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
  };
  ASSERT_TRUE(readable(control_)) << "the console sent the text";
  char answer[256];
  recv(control_, answer, sizeof answer, 0);
  ASSERT_TRUE(readable(g_Monitor.clientSocket)) << "the text reached the device";
  const BYTE layerWasUp = g_bTcpLayerUp;
  g_bTcpLayerUp = 1;
  Tcp_poll(0);
  g_bTcpLayerUp = layerWasUp;
  ASSERT_TRUE(Key_queue_not_empty());
  EXPECT_EQ(Take_queued_key(), WORD('h'));
  EXPECT_EQ(Take_queued_key(), WORD('i'));
}

// A newcomer that has not logged in leaves the logged-in console alone, also
// when its login is refused; once a newcomer logs in, the newest wins.
TEST_F(MonitorConsoleTest, ALoggedInConsoleGivesWayOnlyToANewcomerThatLogsIn) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  const std::string port = std::to_string(devicePort_);
  auto consoleServed = [&](const char* when) {
    SCOPED_TRACE(when);
    Ask("use 0");
    Send(kMonitorEcho, 0);
    DWORD id = 0;
    Receive(&id);
    EXPECT_EQ(id, DWORD(kMonitorEcho)) << last_;
    EXPECT_EQ(Monitor_client_ready(), 1);
  };
  Ask("use 1");
  Ask("connect " + port);
  Send(kMonitorVersion, 0);
  EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8)) << "the newcomer is served";
  consoleServed("a newcomer connected");
  Ask("use 1");
  EXPECT_EQ(Field(Ask("login not-the-password"), "code"), "2");
  consoleServed("the newcomer's login was refused");

  qx::time::AdvanceManualClock(kMonitorLoginSpacingFirstMs);
  Ask("use 2");
  Ask("connect " + port);
  const std::string login = Ask(std::string("login ") + kPassword);
  EXPECT_EQ(Field(login, "code"), "1") << login;
  Ask("use 0");
  EXPECT_TRUE(Closed()) << "the newest logged-in console wins";
  Ask("use 2");
  Send(kMonitorSessionRange, 0);
  EXPECT_EQ(ReceiveId(kMonitorSessionRange).size(), 16u);
  EXPECT_EQ(Monitor_client_ready(), 1);
}

// Whether a console holds the slot or not, a connection that does not send
// message 2 within the login deadline of its accept is closed, and a console
// that connects next logs in at once.
TEST_F(MonitorConsoleTest, AConnectionWithoutMessageTwoIsClosedAtTheDeadline) {
  NEED_CONSOLE();
  for (bool console : {false, true}) {
    SCOPED_TRACE(console ? "beside a logged-in console" : "alone");
    if (console) ConnectAndLogIn();
    Ask("use 1");
    Ask("connect " + std::to_string(devicePort_));
    Send(kMonitorVersion, 0);
    ReceiveId(kMonitorVersion);
    qx::time::AdvanceManualClock(kMonitorLoginDeadlineMs - 1);
    Send(kMonitorEcho, 0);
    ReceiveId(kMonitorEcho);
    qx::time::AdvanceManualClock(1);
    EXPECT_TRUE(Closed());
    if (console) {
      Ask("use 0");
      Send(kMonitorEcho, 0);
      ReceiveId(kMonitorEcho);
      EXPECT_EQ(Monitor_client_ready(), 1) << "the console stayed";
      Ask("close");
    }
    Ask("use 2");
    Ask("connect " + std::to_string(devicePort_));
    const std::string login = Ask(std::string("login ") + kPassword);
    EXPECT_EQ(Field(login, "code"), "1") << "the slot is free: " << login;
    Ask("close");
    for (int i = 0; i < 1000 && Monitor_client_ready(); ++i) Monitor_poll(0);
    Ask("use 0");
  }
}

// The deadline runs once from accept: message 2 again and again does not
// keep a connection that never logs in.
TEST_F(MonitorConsoleTest, MessageTwoAgainGivesAConnectionNoMoreTime) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  for (int i = 0; i < 4; ++i) {
    if (i) qx::time::AdvanceManualClock(kMonitorLoginDeadlineMs / 4);
    Send(kMonitorLoginIntent, 0, U32(1));
    EXPECT_EQ(ReceiveId(kMonitorLoginIntent), U32(1)) << i;
  }
  qx::time::AdvanceManualClock(kMonitorLoginDeadlineMs / 4);
  EXPECT_TRUE(Closed()) << "15 s after the accept";
}

// While no console is logged in, a console in the middle of its login keeps
// the slot: peers that connect meanwhile without pause take no login away.
// Beside it newcomers from other addresses are served in places of their
// own, and they stay when the console logs in.
TEST_F(MonitorConsoleTest, AConsoleInTheMiddleOfItsLoginKeepsTheSlot) {
  NEED_CONSOLE();
  const std::string port = std::to_string(devicePort_);
  Ask("connect " + port);
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return Monitor_login_under_way(g_Monitor); }));
  Ask("use 1");
  Ask("connect " + port + " 127.0.0.11");
  ASSERT_TRUE(PollUntil([] { return qx::test::Monitor_link_of("127.0.0.11") != nullptr; }));
  Ask("use 2");
  Ask("connect " + port + " 127.0.0.12");
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] {
    const MonitorLink* link = qx::test::Monitor_link_of("127.0.0.12");
    return link && Monitor_login_under_way(*link);
  }));
  for (const char* newcomer : {"3", "4"}) {
    Ask(std::string("use ") + newcomer);
    Ask("connect " + port + " 127.0.0.1" + newcomer);
  }
  Ask("use 0");
  const std::string login = Ask(std::string("login ") + kPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
  EXPECT_EQ(g_Monitor.peerAddress.sin_addr.s_addr, inet_addr("127.0.0.1"));
  for (const char* served : {"1", "3", "4"}) {
    SCOPED_TRACE(served);
    Ask(std::string("use ") + served);
    Send(kMonitorEcho, 0);
    EXPECT_EQ(ReceiveId(kMonitorEcho), "") << "still served: " << last_;
  }
}

// The rotating-address attack on loopback: each guess from another
// 127.0.0.x address. Past the budget every login waits, also one from an
// address that never failed, and the spent budget is logged once.
TEST_F(MonitorConsoleTest, GuessesFromRotatingAddressesMeetTheBudgetOfAllAddresses) {
  NEED_CONSOLE();
  Set_log_options(LOG_WARNING, 0xFFFFFFFF, "\\monitor.log", 1 << 20, 1);
  Ask("patience 0.5");
  DWORD refused = 0;
  for (int i = 0; i < 40; ++i) {
    Ask("connect " + std::to_string(devicePort_) + " 127.0.0." + std::to_string(20 + i));
    const std::string login = Ask("login wrong-" + std::to_string(i));
    if (Field(login, "code") != "2") {
      EXPECT_EQ(Field(login, "timeout"), "true") << "held: " << login;
      break;
    }
    ++refused;
  }
  EXPECT_EQ(refused, kMonitorLoginBudgetFailures);
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\monitor.log");
  Reset_logging_state();
  const std::string spent = "failed " + std::to_string(kMonitorLoginBudgetFailures) + " times within 60 s from all addresses together";
  const size_t at = log.find(spent);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(spent, at + 1), std::string::npos) << "logged once: " << log;
}

// The longest step of the spacing ends in a login: while the device holds
// the console's message 2 it reads nothing, the answer to its keep-alive
// included, and the keep-alive does not count that as silence.
TEST_F(MonitorConsoleTest, AConsoleHeldByTheLongestStepOfTheSpacingLogsInAfterIt) {
  NEED_CONSOLE();
  DWORD wait = 0;
  while (wait < kMonitorLoginSpacingMaxMs) wait = Monitor_login_failed(inet_addr("127.0.0.1"), GetTickCount());
  Ask("connect " + std::to_string(devicePort_));
  Send(kMonitorLoginIntent, 0, U32(1));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.loginHeld != FALSE; }));
  qx::time::AdvanceManualClock(kMonitorKeepAliveMs);
  EXPECT_EQ(ReceiveId(kMonitorKeepAlive), "");
  Send(kMonitorKeepAlive, 0);
  qx::time::AdvanceManualClock(kMonitorKeepAliveMs);
  DWORD id = 0;
  Receive(&id, 0.5);
  EXPECT_EQ(id, 0u) << "still held: " << last_;
  qx::time::AdvanceManualClock(kMonitorLoginSpacingMaxMs - 2 * kMonitorKeepAliveMs);
  const std::string login = Ask(std::string("login ") + kPassword + " sent");
  EXPECT_EQ(Field(login, "code"), "1") << login;
  EXPECT_EQ(Monitor_client_ready(), 1);
}

// A refused console may read the answer but not try again on the same
// connection; each failure makes its address wait longer before a login
// starts, and the wait is logged.
TEST_F(MonitorConsoleTest, RetriedLoginsEndTheConnectionAndWaitLongerEachTime) {
  NEED_CONSOLE();
  Set_log_options(LOG_WARNING, 0xFFFFFFFF, "\\monitor.log", 1 << 20, 1);
  Ask("connect " + std::to_string(devicePort_));
  EXPECT_EQ(Field(Ask("login wrong-1"), "code"), "2");
  const std::string retry = Ask("login wrong-2");
  EXPECT_EQ(Field(retry, "closed"), "true") << "a second attempt ends the connection: " << retry;
  for (DWORD wait : {1000u, 2000u, 4000u}) {
    SCOPED_TRACE(wait);
    Ask("connect " + std::to_string(devicePort_));
    Send(kMonitorLoginIntent, 0, U32(1));
    DWORD id = 0;
    Receive(&id, 0.5);
    EXPECT_EQ(id, 0u) << "held: " << last_;
    qx::time::AdvanceManualClock(wait - 1);
    Receive(&id, 0.5);
    EXPECT_EQ(id, 0u) << "held: " << last_;
    qx::time::AdvanceManualClock(1);
    EXPECT_EQ(ReceiveId(kMonitorLoginIntent), U32(1));
    EXPECT_EQ(Field(Ask("login wrong-3"), "code"), "2");
  }
  qx::time::AdvanceManualClock(8000);
  Ask("connect " + std::to_string(devicePort_));
  const std::string login = Ask(std::string("login ") + kPassword);
  EXPECT_EQ(Field(login, "code"), "1") << "the right password after the wait: " << login;
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\monitor.log");
  Reset_logging_state();
  for (const char* wait : {"1000", "2000", "4000", "8000"}) {
    EXPECT_NE(log.find(std::string("Session monitor login from 127.0.0.1 failed; next login from there in ") + wait +
                       " ms"),
              std::string::npos)
        << log;
  }
}

// The console reads nothing while the device keeps sending: once its queue
// stays over the limit for the grace time, or reaches twice the limit, the
// console is closed; the queue never holds more than that.
TEST_F(MonitorConsoleTest, AConsoleThatStopsReadingIsClosedAndItsQueueStaysBounded) {
  NEED_CONSOLE();
  const std::string block(60000, 'x');
  for (bool flood : {false, true}) {
    SCOPED_TRACE(flood ? "the device keeps sending" : "the device stops once over the limit");
    ConnectAndLogIn();
    DWORD most = 0;
    int sent = 0;
    for (; sent < 2000 && Monitor_client_ready(); ++sent) {
      Monitor_send_message(kMonitorHostProfiles, 0, block.data(), DWORD(block.size()));
      Monitor_poll(0);
      if (g_Monitor.queuedBytes > most) most = g_Monitor.queuedBytes;
      // Well over, so that nothing the socket still takes brings it back.
      if (!flood && g_Monitor.queuedBytes > kMonitorSendQueueLimit + 10 * block.size()) break;
    }
    if (!flood) {
      ASSERT_TRUE(g_Monitor.queueOver) << "the queue went over the limit";
      qx::time::AdvanceManualClock(kMonitorSendQueueGraceMs - 1);
      Monitor_poll(0);
      EXPECT_EQ(Monitor_client_ready(), 1) << "within the grace time";
      qx::time::AdvanceManualClock(1);
      Monitor_poll(0);
    }
    EXPECT_EQ(Monitor_client_ready(), 0) << "closed after " << sent << " blocks";
    EXPECT_LE(most, 2 * kMonitorSendQueueLimit);
    EXPECT_EQ(g_Monitor.queuedBytes, 0u) << "the queue is freed";
  }
}

TEST_F(MonitorConsoleTest, TheStreamCipherCarriesTheSessionAfterMessageFive) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  const std::string answer = Ask(std::string("cipher ") + kPassword);
  EXPECT_EQ(Field(answer, "payload").size(), 32u) << answer;
  EXPECT_EQ(Field(answer, "differs"), "true");
  const std::string login = Ask(std::string("login ") + kPassword);
  EXPECT_EQ(Field(login, "code"), "1") << login;
  Send(kMonitorVersion, 0);
  EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8));
}

TEST_F(MonitorConsoleTest, WithoutTheSslExtensionMessageFourIsAnsweredZero) {
  NEED_CONSOLE();
  Ask("connect " + std::to_string(devicePort_));
  const std::string answer = Ask("ssl");
  EXPECT_EQ(Field(answer, "payload"), "00000000") << answer;
  Send(kMonitorVersion, 0);
  EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8)) << "the link goes on in clear";
}

// With the SSL extension loaded the device answers 1 and takes the console's
// TLS handshake on the same connection; login and requests then run inside it.
TEST_F(MonitorConsoleTest, WithTheSslExtensionMessageFourTurnsTheLinkToTls) {
  NEED_CONSOLE();
  CSslExtensionInterface ssl;
  ASSERT_TRUE(ssl.Initialize(u"SslExt.dll")) << "the SSL extension was not built or does not load (OpenSSL missing)";
  g_pSslExtension = &ssl;
  Ask("connect " + std::to_string(devicePort_));
  const std::string answer = Ask("ssl");
  EXPECT_EQ(Field(answer, "payload"), "01000000") << answer;
  EXPECT_EQ(Field(answer, "tls").rfind("TLS", 0), 0u) << answer;
  const std::string login = Ask(std::string("login ") + kPassword);
  EXPECT_EQ(Field(login, "code"), "1") << login;
  Send(kMonitorVersion, 0);
  EXPECT_EQ(ReceiveId(kMonitorVersion), std::string("1.20-06\0", 8)) << "the session goes on inside TLS";
  Ask("close");
  for (int i = 0; i < 1000 && Monitor_client_ready(); ++i) Monitor_poll(0);
  Monitor_server_stop();
  g_pSslExtension = nullptr;
  ssl.Shutdown();
}

std::string Chunk(DWORD id, DWORD index, const std::string& data) { return U32(id) + U32(index) + U32(DWORD(data.size())) + data; }

TEST_F(MonitorConsoleTest, ScriptsFileGoesOutInChunksOfEightThousand) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\SCRIPTS.BIN");
  struct Case {
    size_t size;
    std::vector<DWORD> chunks;  // data lengths, then the closing header
  } cases[] = {{8000, {8000, 0}}, {0, {0}}, {1, {1, 0}}, {8001, {8000, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) bytes[i] = char(i * 7);
    WriteDeviceFile(u"\\SCRIPTS.BIN", bytes);
    Send(kMonitorScriptsOut, 0);
    std::string received;
    for (size_t n = 0; n < c.chunks.size(); ++n) {
      const std::string chunk = ReceiveId(kMonitorScriptsOut);
      ASSERT_GE(chunk.size(), 12u);
      EXPECT_EQ(chunk.substr(4, 4), U32(DWORD(n))) << "chunk index";
      EXPECT_EQ(chunk.substr(8, 4), U32(c.chunks[n]));
      received += chunk.substr(12);
    }
    EXPECT_EQ(received, bytes);
  }
}

TEST_F(MonitorConsoleTest, ScriptsFileComesInChunkByChunkOrIsRolledBack) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\SCRIPTS.BIN");
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string file;  // SCRIPTS.BIN afterwards
    bool reload;
  } cases[] = {
      {"in order", {Chunk(7, 0, "AB"), Chunk(7, 1, "CD"), Chunk(7, 2, "")}, "ABCD", true},
      {"an index skipped", {Chunk(7, 0, "AB"), Chunk(7, 2, "CD")}, "old", false},
      {"another transfer id", {Chunk(7, 0, "AB"), Chunk(8, 1, "CD")}, "old", false},
      {"inner length disagrees", {U32(7) + U32(0) + U32(5) + "AB"}, "old", false},
      {"an empty file", {Chunk(7, 0, "")}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
    g_bScriptsReloadRequested = 0;
    for (const std::string& chunk : c.chunks) Send(kMonitorScriptsIn, 0, chunk);
    Send(kMonitorEcho, 0);
    ReceiveId(kMonitorEcho);
    EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), c.file);
    EXPECT_EQ(g_bScriptsReloadRequested != 0, c.reload);
  }
  // A console that leaves in the middle of a transfer leaves the old file.
  WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
  Send(kMonitorScriptsIn, 0, Chunk(9, 0, "partial"));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  Ask("close");
  for (int i = 0; i < 100000 && Monitor_client_ready(); ++i) Monitor_poll(0);
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");
}

// A transfer cut by the console's going, or by the end of the client, leaves
// no partial file: the next start of the server removes one left behind.
TEST_F(MonitorConsoleTest, ACutScriptsTransferLeavesNoPartialFile) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\SCRIPTS.BIN");
  WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
  Send(kMonitorScriptsIn, 0, Chunk(9, 0, "partial"));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  ASSERT_NE(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES) << "the transfer is under way";
  Ask("close");
  for (int i = 0; i < 100000 && Monitor_client_ready(); ++i) Monitor_poll(0);
  EXPECT_EQ(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");

  Monitor_server_stop();
  WriteDeviceFile(u"\\SCRIPTS.NEW", "partial");
  ASSERT_NE(qx::test::Start_monitor_server(), 0);
  EXPECT_EQ(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");
}

TEST_F(MonitorConsoleTest, ScriptsTheDeviceCannotSaveWholeLeaveTheOldInUseAndTheConsoleIsTold) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\SCRIPTS.BIN");
  auto expectOldFileSentBack = [this] {
    const std::string first = ReceiveId(kMonitorScriptsOut);
    ASSERT_GE(first.size(), 12u);
    EXPECT_EQ(first.substr(12), "old");
    const std::string closing = ReceiveId(kMonitorScriptsOut);
    EXPECT_EQ(closing.substr(4), U32(1) + U32(0));
  };

  // Midway (where a kill would stop it) the file in use is still the old one.
  WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
  Send(kMonitorScriptsIn, 0, Chunk(5, 0, "AB"));
  Send(kMonitorScriptsIn, 0, Chunk(5, 1, "CD"));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");
  Send(kMonitorScriptsIn, 0, Chunk(5, 3, "EF"));  // an index skipped
  expectOldFileSentBack();
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");

  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"a chunk larger than the room left", std::string(8000, 'x')},
      {"only the last write finds the disk full", "ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
    g_bScriptsReloadRequested = 0;
    qx::fs::SetWriteLimit(3);
    Send(kMonitorScriptsIn, 0, Chunk(6, 0, c.data));
    Send(kMonitorScriptsIn, 0, Chunk(6, 1, ""));
    expectOldFileSentBack();
    Send(kMonitorEcho, 0);
    ReceiveId(kMonitorEcho);
    qx::fs::SetWriteLimit(-1);
    EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old");
    EXPECT_EQ(g_bScriptsReloadRequested, 0);
  }

  // Taken whole, the new file is in use and the old one is the backup.
  Send(kMonitorScriptsIn, 0, Chunk(7, 0, "new"));
  Send(kMonitorScriptsIn, 0, Chunk(7, 1, ""));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "new");
  EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BAK"), "old");
}

TEST_F(MonitorConsoleTest, TheConsoleAnswersTheDevicesPrompts) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  AsyncDialogResult box{};
  ASSERT_EQ(Monitor_remote_message_box(u"Proceed?", u"Question", MB_YESNO, &box), 1);
  const std::string asked = ReceiveId(kMonitorMessageBox);
  ASSERT_EQ(asked.size(), 16u + 9 + 9);
  EXPECT_EQ(asked.substr(16), std::string("Proceed?\0Question\0", 18));
  Send(kMonitorMessageBoxAnswer, 0, U32(IDYES) + asked.substr(12, 4));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(box.done.load(), 1);
  EXPECT_EQ(box.result.load(), IDYES);

  WCHAR value[6] = u"ab";
  AsyncDialogResult input{};
  input.value = value;
  input.valueSize = 6;
  ASSERT_EQ(Monitor_remote_input_box(u"Name", u"Title", u"ab", 1, 3, 0, 0, 0, &input), 1);
  const std::string prompt = ReceiveId(kMonitorInputBox);
  ASSERT_GE(prompt.size(), 36u);
  EXPECT_EQ(prompt.substr(16, 4), U32(3)) << "maximum length";
  const std::string token = prompt.substr(32, 4);
  const std::string text = "longer";
  Send(kMonitorInputBoxAnswer, 0, U32(0) + token + U32(3) + U32(1) + text + std::string(1, '\0'));
  Send(kMonitorEcho, 0);
  ReceiveId(kMonitorEcho);
  EXPECT_EQ(input.done.load(), 1);
  EXPECT_EQ(std::u16string(value), u"lon") << "cut to the maximum length";
}

TEST_F(MonitorConsoleTest, TheDeviceShowsTheConsolesBoxAndAnswersIt) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  qx::ui::QueueMessageBoxAnswer(IDNO);
  const std::string text = std::string("Stop?\0", 6), caption = std::string("Console\0", 8);
  Send(kMonitorMessageBox, 0, U32(6) + U32(8) + U32(MB_YESNO) + U32(77) + text + caption);
  const std::string answer = ReceiveId(kMonitorMessageBoxAnswer);
  EXPECT_EQ(answer, U32(IDNO) + U32(77));
}

// A box the device cannot show is answered at once with the button that
// declines: No for a Yes/No box (7), Cancel, Ignore or OK by the others; an
// input box it cannot show, as cancelled.
TEST_F(MonitorConsoleTest, APromptTheDeviceCannotShowIsAnsweredAsDeclined) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  struct Case {
    UINT style;
    DWORD answer;
  } cases[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDCANCEL},     {MB_ABORTRETRYIGNORE, IDIGNORE},
               {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO},        {MB_RETRYCANCEL, IDCANCEL}};
  DWORD token = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const std::string text = std::string("Stop?\0", 6), caption = std::string("Console\0", 8);
    const std::string box = U32(6) + U32(8) + U32(c.style) + U32(++token) + text + caption;
    qx::kernel::FailThreadCreationForTest(1);
    Send(kMonitorMessageBox, 0, box);
    const std::string answer = ReceiveId(kMonitorMessageBoxAnswer);
    qx::kernel::FailThreadCreationForTest(0);
    EXPECT_EQ(answer, U32(c.answer) + U32(token));
  }
  // An input box whose dialog cannot start is cancelled, its initial value
  // not taken for an answer.
  const std::string prompt = std::string("Ship?\0", 6), title = std::string("Console\0", 8),
                    initial = std::string("YES-SHIP-ORDER-42\0", 18);
  qx::kernel::FailThreadCreationForTest(1);
  Send(kMonitorInputBox, 0,
       U32(6) + U32(8) + U32(18) + U32(0) + U32(20) + U32(0) + U32(0) + U32(0) + U32(++token) + prompt + title +
           initial);
  const std::string answer = ReceiveId(kMonitorInputBoxAnswer);
  qx::kernel::FailThreadCreationForTest(0);
  EXPECT_EQ(answer, U32(0) + U32(token) + U32(20) + U32(IDCANCEL) + std::string(1, '\0'));
}

// One prompt of the console at a time: while its input box is open on the
// device, further input boxes are answered at once as cancelled with no
// text (never as OK with their initial value: nobody saw them) and further
// message boxes as boxes it cannot show, and no more dialogs open. Once it
// is answered a new one opens.
TEST_F(MonitorConsoleTest, OnlyOnePromptOfTheConsoleIsOpenAtATime) {
  NEED_CONSOLE();
  ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  ConnectAndLogIn();
  qx::ui::HoldDialogs hold;
  auto inputBox = [](DWORD token, const std::string& initial) {
    const std::string prompt = std::string("Name?\0", 6), title = std::string("Console\0", 8);
    return U32(6) + U32(8) + U32(DWORD(initial.size() + 1)) + U32(0) + U32(10) + U32(0) + U32(0) + U32(0) +
           U32(token) + prompt + title + initial + std::string(1, '\0');
  };
  Send(kMonitorInputBox, 0, inputBox(1, "first"));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.pendingInputs != nullptr; }));
  const HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(3005));
  ASSERT_NE(dialog, nullptr);
  for (DWORD token = 2; token < 5; ++token) {
    SCOPED_TRACE(token);
    Send(kMonitorInputBox, 0, inputBox(token, "YES-SHIP-ORDER-42"));
    EXPECT_EQ(ReceiveId(kMonitorInputBoxAnswer),
              U32(0) + U32(token) + U32(10) + U32(IDCANCEL) + std::string(1, '\0'));
  }
  const std::string text = std::string("Stop?\0", 6), caption = std::string("Console\0", 8);
  Send(kMonitorMessageBox, 0, U32(6) + U32(8) + U32(MB_YESNO) + U32(5) + text + caption);
  EXPECT_EQ(ReceiveId(kMonitorMessageBoxAnswer), U32(IDNO) + U32(5));
  EXPECT_EQ(qx::ui::FindDialog(qx::ui::AnyMessageBox()), nullptr) << "no box was shown";
  EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByTemplate(3005)), dialog) << "the first is the only input box";

  qx::ui::SetControlText(dialog, 1161, u"typed");
  qx::ui::ClickButton(dialog, IDOK);
  EXPECT_EQ(ReceiveId(kMonitorInputBoxAnswer), U32(0) + U32(1) + U32(10) + U32(1) + std::string("typed\0", 6));
  Send(kMonitorInputBox, 0, inputBox(6, "next"));
  ASSERT_TRUE(PollUntil([] { return g_Monitor.pendingInputs != nullptr; }));
  const HWND next = qx::ui::WaitForDialog(qx::ui::ByTemplate(3005));
  ASSERT_NE(next, nullptr) << "a new one opens once the first was answered";
  qx::ui::ClickButton(next, IDOK);
  EXPECT_EQ(ReceiveId(kMonitorInputBoxAnswer), U32(0) + U32(6) + U32(10) + U32(1) + std::string("next\0", 5));
}

TEST_F(MonitorConsoleTest, MessageLinesAndGeometryReachTheConsole) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Monitor_notify_message_lines(3, 20, 0, u"one", u"two", u"three");
  Send(kMonitorEcho, 0);
  DWORD first = 0;
  Receive(&first);
  EXPECT_EQ(first, DWORD(kMonitorEcho)) << "session 0 is not watched yet";
  Send(kMonitorVtHpScreen, 0);  // watching the active session sends its geometry
  ReceiveId(kMonitorVtHpScreen);
  EXPECT_EQ(ReceiveId(kMonitorDisplayGeometry).size(), 16u);
  Monitor_notify_message_lines(3, 20, 0, u"one", u"two", u"three");
  const std::string lines = ReceiveId(kMonitorMessageLines);
  ASSERT_EQ(lines.size(), 128u) << "8 + 3 x 40";
  EXPECT_EQ(lines.substr(0, 4), std::string("\x03\x00\x28\x00", 4));
  EXPECT_EQ(lines.substr(48, 6), std::string("t\0w\0o\0", 6));
  qx::time::AdvanceManualClock(500);
  Send(kMonitorEcho, 0);
  DWORD id = 0;
  Receive(&id);
  EXPECT_EQ(id, DWORD(kMonitorEcho)) << "the same geometry is not sent again";
}

// What a console's going clears and what waits for the next login. One
// console logs in and leaves each state of the table behind; then it
// closes, or the server stops and starts, or a newcomer logs in beside it.
// The states of its connection go: its link's cipher, the watched session,
// the geometry and full-screen mode told, a scripts transfer. Control and
// mirroring stay but count for nothing while no console is logged in (no
// lock line, the person's keys pass, nothing mirrored) and hold again once
// the next one logs in (the lock line comes back, its keys are taken).
// Prompts stay: a console's prompt answered while no console is there
// sends its answer nowhere; answered after a newcomer took the slot, to
// it; the device's prompt still waiting takes the next console's answer.
TEST_F(MonitorConsoleTest, AConsolesGoingClearsItsConnectionAndLeavesControlMirroringAndPromptsToTheNextLogin) {
  NEED_CONSOLE();
  ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  qx::ui::HoldDialogs hold;
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\SCRIPTS.BIN");
  auto echoed = [this] {
    Send(kMonitorEcho, 0);
    ReceiveId(kMonitorEcho);
  };
  // Whether message `unwanted` comes before the echo of a message sent now.
  auto cameBeforeAnEcho = [this](DWORD unwanted) {
    Send(kMonitorEcho, 0);
    for (DWORD id = 0; Receive(&id), id && id != kMonitorEcho;) {
      if (id == unwanted) return true;
    }
    return false;
  };
  auto lockLineShown = [] {
    return g_MessageLines.shown && g_MessageLines.count > 0 && strcmp(g_MessageLines.lines[0], kSessionLockedLine) == 0;
  };
  // A key the person presses on the device: 1 when the lock swallows it.
  auto keyPressSwallowed = [] { return Monitor_filter_local_input(WM_KEYDOWN, 'A', 0); };
  std::unique_ptr<AsyncDialogResult> devicePrompt;
  std::string devicePromptToken;
  HWND consolePrompt = nullptr;
  auto answerConsolePrompt = [&] {
    ASSERT_TRUE(IsWindow(consolePrompt)) << "the console's prompt is still open";
    qx::ui::SetControlText(consolePrompt, 1161, u"4711");
    qx::ui::ClickButton(consolePrompt, IDOK);
  };
  struct State {
    const char* name;
    std::function<void()> leave;  // by the first console
    // After it went, while no console is connected (not with a newcomer,
    // which takes the slot as it logs in).
    std::function<void()> withNoConsole;
    // By the second, logged in; `gap` when there was a time without one.
    std::function<void(bool gap)> lookFor;
  };
  const State states[] = {
      // First, so that the first console's other states are left over an
      // enciphered link.
      {"the stream cipher on its link",
       [&] {
         ASSERT_EQ(Field(Ask(std::string("cipher ") + kPassword), "differs"), "true");
         echoed();
       },
       [] {}, [&](bool) { echoed(); }},
      {"remote control",
       [&] {
         Send(kMonitorSetControl, 0, U32(1));
         echoed();
         ASSERT_EQ(Monitor_control_mode(), 1);
         ASSERT_TRUE(lockLineShown());
         ASSERT_EQ(keyPressSwallowed(), 1);
       },
       [&] {
         EXPECT_EQ(Monitor_control_mode(), 0) << "no console logged in";
         EXPECT_FALSE(lockLineShown());
         EXPECT_EQ(keyPressSwallowed(), 0) << "the person's key passes";
         EXPECT_FALSE(lockLineShown()) << "nor does a key press bring the lock line";
         AddKey('p');
         EXPECT_TRUE(Key_queue_not_empty()) << "the person's typed key is taken";
         Reset_key_queue();
       },
       [&](bool) {
         EXPECT_EQ(Monitor_control_mode(), 1) << "the mode holds again";
         EXPECT_TRUE(lockLineShown()) << "the lock line is back";
         EXPECT_EQ(keyPressSwallowed(), 1);
         AddKey('p');
         EXPECT_FALSE(Key_queue_not_empty()) << "the person's typed key is not";
         Send(kMonitorKey, 0, std::string("\x41\x00", 2));
         echoed();
         ASSERT_TRUE(Key_queue_not_empty()) << "the console's key is taken";
         EXPECT_EQ(Take_queued_key(), WORD(0x41));
       }},
      {"host-data mirroring",
       [&] {
         Send(kMonitorSetMirroring, 0, U32(1));
         echoed();
         ASSERT_EQ(Monitor_mirror_host_data(), 1);
       },
       [] { EXPECT_EQ(Monitor_mirror_host_data(), 0) << "nothing mirrored without a console"; },
       [](bool) { EXPECT_EQ(Monitor_mirror_host_data(), 1) << "mirroring holds again"; }},
      {"a watched session and its geometry",
       [&] {
         Send(kMonitorVtHpScreen, 0);
         ReceiveId(kMonitorVtHpScreen);
         ReceiveId(kMonitorDisplayGeometry);
       },
       [] {},
       [&](bool) {
         EXPECT_EQ(Monitor_send_message(kMonitorKey, 0, "\x41\x00", 2), 0u) << "session 0 is not watched";
         Send(kMonitorVtHpScreen, 0);
         ReceiveId(kMonitorVtHpScreen);
         EXPECT_EQ(ReceiveId(kMonitorDisplayGeometry).size(), 16u) << "the same geometry is told again";
       }},
      {"the full-screen mode told",
       [&] {
         g_nFullScreenMode = 1;
         Monitor_notify_connection_state();
         ReceiveId(kMonitorFullScreenMode);
       },
       [] {},
       [&](bool) {
         Monitor_notify_connection_state();
         EXPECT_EQ(ReceiveId(kMonitorFullScreenMode), U32(1)) << "told again";
         g_nFullScreenMode = 0;
       }},
      {"the device's prompt sent to the console",
       [&] {
         devicePrompt = std::make_unique<AsyncDialogResult>();
         ASSERT_EQ(Monitor_remote_message_box(u"Erase?", u"Question", MB_YESNO, devicePrompt.get()), 1);
         devicePromptToken = ReceiveId(kMonitorMessageBox).substr(12, 4);
       },
       [] {
         AsyncDialogResult another{};
         EXPECT_EQ(Monitor_remote_message_box(u"Again?", u"Question", MB_YESNO, &another), 0)
             << "without a console a new prompt is the person's";
       },
       [&](bool) {
         Send(kMonitorMessageBoxAnswer, 0, U32(IDYES) + devicePromptToken);
         echoed();
         EXPECT_EQ(devicePrompt->done.load(), 1) << "the prompt still waited";
         EXPECT_EQ(devicePrompt->result.load(), IDYES);
         Monitor_forget_remote_prompt(devicePrompt.get());
       }},
      {"the console's prompt on the device",
       [&] {
         const std::string texts = std::string("PIN?\0Console\0\0", 14);
         Send(kMonitorInputBox, 0, U32(5) + U32(8) + U32(1) + U32(0) + U32(10) + U32(0) + U32(0) + U32(0) + U32(3) + texts);
         ASSERT_TRUE(PollUntil([] { return g_Monitor.pendingInputs != nullptr; }));
         consolePrompt = qx::ui::WaitForDialog(qx::ui::ByTemplate(3005));
         ASSERT_NE(consolePrompt, nullptr);
       },
       [&] {
         ASSERT_NE(g_Monitor.pendingInputs, nullptr) << "the prompt stays";
         answerConsolePrompt();
         ASSERT_TRUE(PollUntil([] { return g_Monitor.pendingInputs == nullptr; })) << "dropped with its answer";
       },
       [&](bool gap) {
         if (gap) {
           EXPECT_FALSE(cameBeforeAnEcho(kMonitorInputBoxAnswer)) << "the answer given without a console went nowhere";
           return;
         }
         answerConsolePrompt();
         EXPECT_EQ(ReceiveId(kMonitorInputBoxAnswer), U32(0) + U32(3) + U32(10) + U32(1) + std::string("4711\0", 5))
             << "the answer goes to the console that took the slot";
         EXPECT_EQ(g_Monitor.pendingInputs, nullptr);
       }},
      {"a scripts transfer under way",
       [&] {
         WriteDeviceFile(u"\\SCRIPTS.BIN", "old");
         Send(kMonitorScriptsIn, 0, Chunk(9, 0, "first "));
         echoed();
         ASSERT_NE(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES);
       },
       [] { EXPECT_EQ(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES); },
       [&](bool) {
         EXPECT_EQ(GetFileAttributesW(u"\\SCRIPTS.NEW"), INVALID_FILE_ATTRIBUTES);
         Send(kMonitorScriptsIn, 0, Chunk(9, 1, "second"));
         Send(kMonitorScriptsIn, 0, Chunk(9, 2, ""));
         echoed();
         EXPECT_EQ(ReadDeviceFile(u"\\SCRIPTS.BIN"), "old") << "the transfer is not carried on";
       }},
  };
  struct Going {
    const char* name;
    std::function<void()> before;  // the first console goes before the second connects
    bool newcomer;                 // the first console goes when the second logs in
  };
  const Going goings[] = {
      {"the console closes",
       [&] {
         Ask("close");
         ASSERT_TRUE(PollUntil([] { return !g_Monitor.connected; }));
       },
       false},
      {"the server stops and starts",
       [&] {
         Monitor_server_stop();
         devicePort_ = qx::test::Start_monitor_server();
         ASSERT_NE(devicePort_, 0);
       },
       false},
      {"a newcomer logs in beside it", [] {}, true},
  };
  int peer = 0;
  for (const Going& going : goings) {
    SCOPED_TRACE(going.name);
    const std::string first = "use " + std::to_string(peer++), second = "use " + std::to_string(peer++);
    Ask(first);
    ConnectAndLogIn();
    for (const State& state : states) {
      SCOPED_TRACE(state.name);
      state.leave();
    }
    going.before();
    if (!going.newcomer) {
      for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.withNoConsole();
      }
    }
    Ask(second);
    ConnectAndLogIn();
    if (going.newcomer) {
      Ask(first);
      std::string reply = Ask("recv 2");  // what was sent to it before it went, then its end
      for (int i = 0; i < 64 && reply.find("\"id\"") != std::string::npos; ++i) reply = Ask("recv 2");
      EXPECT_NE(reply.find("closed"), std::string::npos) << "the newcomer took the slot: " << reply;
      Ask(second);
    }
    for (const State& state : states) {
      SCOPED_TRACE(state.name);
      state.lookFor(!going.newcomer);
    }
    Ask("close");
    ASSERT_TRUE(PollUntil([] { return !Monitor_client_ready(); }));
  }
}

// With a list of allowed addresses a console from another address is closed
// before any byte is exchanged and one from a listed address logs in, at
// the first start and at a start after a stop alike.
TEST_F(MonitorConsoleTest, OnlyTheAllowedAddressesReachTheServerAlsoAfterAStopAndAStart) {
  NEED_CONSOLE();
  Monitor_server_stop();
  auto* allowed = static_cast<MonitorAddress*>(calloc(1, sizeof(MonitorAddress)));
  ASSERT_NE(allowed, nullptr);
  strcpy(allowed->address, "127.0.0.5");
  g_pSettings->MonitorAllowedAddresses = allowed;
  const struct {
    const char* source;
    bool allowed;
  } cases[] = {{"127.0.0.1", false}, {"127.0.0.5", true}};
  for (const char* start : {"the first start", "a start after a stop"}) {
    SCOPED_TRACE(start);
    devicePort_ = qx::test::Start_monitor_server();
    ASSERT_NE(devicePort_, 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.source);
      Ask("connect " + std::to_string(devicePort_) + " " + c.source);
      if (!c.allowed) {
        EXPECT_TRUE(Closed());
        EXPECT_FALSE(g_Monitor.connected);
        continue;
      }
      EXPECT_EQ(Field(Ask(std::string("login ") + kPassword), "code"), "1");
      Ask("close");
      EXPECT_TRUE(PollUntil([] { return !Monitor_client_ready(); }));
    }
    Monitor_server_stop();
  }
  Free_monitor_address_list(g_pSettings);
}

// The host profiles are the device's, loaded for the whole run and edited in
// place by the host dialog: no console's going frees them, whether it never
// logged in or asked for them (message 55), and a profile added and not
// yet saved is still there.
TEST_F(MonitorConsoleTest, AConsolesGoingLeavesTheDevicesHostProfilesInPlace) {
  NEED_CONSOLE();
  Load_host_profiles();
  HostProfile* added = Append_host_profile(&g_pHostProfiles, "VT220");
  ASSERT_NE(added, nullptr);
  strcpy(added->server_alias_name, "not yet saved");
  const int index = g_nHostProfileCount++;
  const struct {
    const char* name;
    bool logsIn;
  } cases[] = {{"a connection that never logs in", false}, {"a console that read the profiles", true}};
  int peer = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ask("use " + std::to_string(peer++));
    if (c.logsIn) {
      ConnectAndLogIn();
      Send(kMonitorHostProfiles, 0);
      EXPECT_NE(ReceiveId(kMonitorHostProfiles).find("not yet saved"), std::string::npos);
    } else {
      Ask("connect " + std::to_string(devicePort_));
      Send(kMonitorVersion, 0);
      ReceiveId(kMonitorVersion);
    }
    Ask("close");
    ASSERT_TRUE(PollUntil([] { return !g_Monitor.connected; }));
    EXPECT_EQ(Get_host_profile(index), added);
  }
  Free_host_profiles();
}

}  // namespace
