// Keys belong to the session they were typed for: each session on a host
// of its own on loopback, keys queued for one and another made active
// before the idle passes take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "client/config/host_profile.h"
#include "client/config/terminal_config.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/key_input.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/web/browser_ie.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_thread_support.h"
#include "client/web/http_body.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "platform/core/codepage.h"
#include "platform/html/layout.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/net/monitor_console_driver.h"
#include "tests/client/net/tcp_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

void Store_web_browser(int session, CBrowser* browser);

namespace {

using qx::test::LoopbackHostTest;
using qx::test::LoopbackPeer;

class SessionKeysTest : public LoopbackHostTest {
 protected:
  // Sessions 0 and 1 connected, each to its own host.
  void ConnectBoth() { ConnectSessions(2); }
  void ConnectSessions(int count) {
    for (int session = 0; session < count; ++session) {
      HostProfile profile = qx::test::Loopback_profile(hosts_[session].Port(), "VT220");
      Copy_host_profile_to_session(session, &profile);
      Telnet_connect(session);
    }
    ASSERT_TRUE(Idle_until([count] {
      for (int session = 0; session < count; ++session)
        if (Get_telnet_session(session)->connect_state != kTelnetConnected) return false;
      return true;
    }));
    for (int session = 0; session < count; ++session) ASSERT_TRUE(hosts_[session].WaitAccepted());
  }
  void Type(int activeSession, const char* text) {
    g_nActiveSession = activeSession;
    Queue_bytes_as_keys(reinterpret_cast<const BYTE*>(text), int(strlen(text)));
  }

  LoopbackPeer hosts_[3];
};

TEST_F(SessionKeysTest, KeysReachTheHostOfTheSessionTheyWereTypedForWhicheverIsActiveWhenTaken) {
  ConnectBoth();
  if (HasFatalFailure()) return;
  Type(0, "alpha");
  Type(1, "bravo");
  Idle_until_keys_taken();
  ASSERT_TRUE(hosts_[0].WaitReceived(5));
  ASSERT_TRUE(hosts_[1].WaitReceived(5));
  const std::string first = hosts_[0].Received();
  const std::string second = hosts_[1].Received();
  EXPECT_NE(first.find("alpha"), std::string::npos) << first;
  EXPECT_EQ(first.find("bravo"), std::string::npos) << first;
  EXPECT_NE(second.find("bravo"), std::string::npos) << second;
  EXPECT_EQ(second.find("alpha"), std::string::npos) << second;
  EXPECT_EQ(g_nActiveSession, 1) << "the session active when the keys were taken";
}

TEST_F(SessionKeysTest, AKeyForASessionThatIsGoneIsDroppedNotGivenToTheActiveOne) {
  ConnectBoth();
  if (HasFatalFailure()) return;
  Queue_session_key(g_nSessionCount, 'z', kKeyKindText, 0);
  Type(0, "kept");
  Idle_until_keys_taken();
  ASSERT_TRUE(hosts_[0].WaitReceived(4));
  EXPECT_EQ(hosts_[0].Received().find('z'), std::string::npos);
  EXPECT_NE(hosts_[0].Received().find("kept"), std::string::npos);
}

// Type-ahead: a session switch key (Alt+=) and the letters behind it reach
// the client in one read, before a pass has acted on the switch. The
// letters go to the session switched to; a text the console names for a
// session stays with that session whatever switch comes before it.
TEST_F(SessionKeysTest, KeysTypedBehindASessionSwitchReachTheSessionSwitchedTo) {
  constexpr WORD kNextSessionKey = 0x8300;  // Alt+=
  ConnectSessions(3);
  if (HasFatalFailure()) return;
  g_nActiveSession = 0;
  auto type = [](const char* text) {
    for (const char* c = text; *c; ++c) ASSERT_EQ(AddKey(static_cast<WORD>(*c)), 1);
  };
  type("<zero>");
  ASSERT_EQ(AddKey(kNextSessionKey), 1);
  type("<one>");
  const char console[] = "<console>";
  for (int i = 0; console[i]; ++i)
    Queue_session_key(0, static_cast<BYTE>(console[i]), kKeyKindText, i == 0 ? kKeyFlagTextStart : 0);
  ASSERT_EQ(AddKey(kNextSessionKey), 1);
  type("<two>");
  EXPECT_EQ(g_nActiveSession, 0) << "all of it queued before a pass took any";
  Idle_until_keys_taken();
  ASSERT_TRUE(hosts_[2].WaitReceived(5));
  ASSERT_TRUE(hosts_[0].WaitReceived(6 + 9));
  ASSERT_TRUE(hosts_[1].WaitReceived(5));
  const char* texts[] = {"<zero>", "<one>", "<two>", "<console>"};
  const int owners[] = {0, 1, 2, 0};
  for (int t = 0; t < 4; ++t) {
    for (int session = 0; session < 3; ++session) {
      EXPECT_EQ(hosts_[session].Received().find(texts[t]) != std::string::npos, session == owners[t])
          << texts[t] << " at the host of session " << session << ": " << hosts_[session].Received();
    }
  }
  EXPECT_EQ(g_nActiveSession, 2) << "the session the switches chose stays on show";
}

// A session that connects as it is first shown is still connecting when
// the keys typed behind the switch come: they wait for the connection and
// reach its host whole, while a switch typed among them is acted on at
// once. Keys typed on a session whose connection then fails are dropped,
// not sent at its next connection.
TEST_F(SessionKeysTest, KeysTypedWhileASessionConnectsReachItsHostOnceConnected) {
  constexpr WORD kPreviousSessionKey = 0x8200;
  ConnectSessions(1);
  if (HasFatalFailure()) return;
  HostProfile profile = qx::test::Loopback_profile(hosts_[1].Port(), "VT220");
  Copy_host_profile_to_session(1, &profile);
  Telnet_connect(1);
  ASSERT_EQ(Get_telnet_session(1)->connect_state, kTelnetConnecting);
  g_nActiveSession = 1;
  for (const char* c = "<1>"; *c; ++c) ASSERT_EQ(AddKey(static_cast<WORD>(*c)), 1);
  ASSERT_EQ(AddKey(kPreviousSessionKey), 1);
  for (const char* c = "<0>"; *c; ++c) ASSERT_EQ(AddKey(static_cast<WORD>(*c)), 1);
  EXPECT_TRUE(Idle_until([&] { return hosts_[1].Received().size() >= 3 && hosts_[0].Received().size() >= 3; }))
      << hosts_[1].Received() << " / " << hosts_[0].Received();
  EXPECT_EQ(hosts_[1].Received(), "<1>");
  EXPECT_EQ(hosts_[0].Received(), "<0>");
  EXPECT_EQ(g_nActiveSession, 0) << "the session the switch chose stays on show";

  const qx::test::RefusingLoopbackPort nobody;
  HostProfile refusing = qx::test::Loopback_profile(nobody.Port(), "VT220");
  Copy_host_profile_to_session(2, &refusing);
  Telnet_connect(2);
  ASSERT_EQ(Get_telnet_session(2)->connect_state, kTelnetConnecting);
  g_nActiveSession = 2;
  ASSERT_EQ(AddKey('x'), 1);
  ASSERT_TRUE(Idle_until([] { return Get_telnet_session(2)->connect_state == kTelnetNotConnected; }));
  Idle_until_keys_taken();
  EXPECT_FALSE(Keys_set_aside(2));
  HostProfile reachable = qx::test::Loopback_profile(hosts_[2].Port(), "VT220");
  Copy_host_profile_to_session(2, &reachable);
  Telnet_connect(2);
  ASSERT_TRUE(Idle_until([] { return Get_telnet_session(2)->connect_state == kTelnetConnected; }));
  ASSERT_TRUE(hosts_[2].WaitAccepted());
  ASSERT_EQ(AddKey('y'), 1);
  Idle_until_keys_taken();
  ASSERT_TRUE(hosts_[2].WaitReceived(1));
  EXPECT_EQ(hosts_[2].Received(), "y");
}

// A paste: 10,000 keys queued for a VT session are taken in one idle
// pass, leave in one write, and reach its host whole and in order.
TEST_F(SessionKeysTest, APasteOfTenThousandKeysLeavesInOneWriteAndArrivesWholeInOrder) {
  ConnectSessions(1);
  if (HasFatalFailure()) return;
  const size_t before = hosts_[0].Received().size();
  std::string keys;
  for (int i = 0; i < 10000; ++i) keys += static_cast<char>('!' + (i * 7 + i / 94) % 94);
  g_nActiveSession = 0;
  for (char key : keys) ASSERT_EQ(AddKey(static_cast<WORD>(key)), 1);
  const int writes = Tcp_writes_made();
  emulator_->OnIdle();
  EXPECT_FALSE(Any_key_queued()) << "one pass takes every queued key";
  EXPECT_EQ(Tcp_writes_made() - writes, 1) << "the keys of one pass leave in one write";
  ASSERT_TRUE(hosts_[0].WaitReceived(before + keys.size()));
  EXPECT_EQ(hosts_[0].Received().substr(before), keys);
}

// 5250 records for a host of the tests: a Put/Get record of `body` with
// its header, and IAC EOR after it.
std::string Record5250(const std::string& body) {
  const size_t length = body.size() + 10;
  return std::string{char(length >> 8), char(length), '\x12', '\xA0', '\0', '\0', '\x04', '\0', '\0', '\x03'} +
         body + "\xFF\xEF";
}

// A screen with one input field at row 5, column 5, and Read Input Fields:
// the host invites input.
const std::string kFieldScreen5250 = Record5250(std::string("\x04\x11\x00\x08\x11\x05\x05\x1D\x40\x00\x20\x00\x04"
                                                            "\x13\x05\x06\x04\x42\x00\x08",
                                                            20));

class HostileHostTest : public SessionKeysTest {
 protected:
  // Session 0 a 5250 session, session 1 a VT220 session, each on its host.
  void Connect5250AndVt() {
    HostProfile ibm = qx::test::Loopback_profile(hosts_[0].Port(), "IBM-3477-FC");
    HostProfile vt = qx::test::Loopback_profile(hosts_[1].Port(), "VT220");
    Copy_host_profile_to_session(0, &ibm);
    Copy_host_profile_to_session(1, &vt);
    Telnet_connect(0);
    Telnet_connect(1);
    ASSERT_TRUE(Idle_until([] {
      return Get_telnet_session(0)->connect_state == kTelnetConnected &&
             Get_telnet_session(1)->connect_state == kTelnetConnected;
    }));
    ASSERT_TRUE(hosts_[0].WaitAccepted());
    ASSERT_TRUE(hosts_[1].WaitAccepted());
  }
  // The field screen shown and input invited on the 5250 session.
  bool ShowFieldScreen() {
    hosts_[0].Send(kFieldScreen5250);
    return Idle_until([] { return Get_session_record(0)->type == EMULATION_5250 && Is_5250_invite_pending(0); });
  }
  // Text typed into the 5250 field with Enter reaches its host (in EBCDIC).
  bool TypedTextArrives(const char* text, const std::string& ebcdic) {
    const size_t before = hosts_[0].Received().size();
    g_nActiveSession = 0;
    for (const char* c = text; *c; ++c) AddKey(static_cast<WORD>(*c));
    AddKey(10);  // Enter of a 5250 session
    return Idle_until([&] { return hosts_[0].Received().find(ebcdic, before) != std::string::npos; });
  }
};

// A host that asks again and again for the screen (Read Screen) and reads
// none of the replies: what waits for it stays bounded, the 5250 session is
// not read meanwhile, and the VT session's keys reach their host at once.
// Once the host reads again, the replies flow and the session goes on.
TEST_F(HostileHostTest, AHostThatAsksForRepliesAndReadsNoneHoldsUpNoOtherSession) {
  Connect5250AndVt();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ShowFieldScreen());
  hosts_[0].Pause(true);
  int small = 4096;
  setsockopt(SOCKET(Get_socket_record(0)->socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&small),
             sizeof small);
  const std::string readScreen("\x00\x0a\x12\xa0\x00\x00\x04\x00\x00\x08\xff\xef", 12);
  std::string flood;
  for (int i = 0; i < 256; ++i) flood += readScreen;
  DWORD most = 0;
  for (int write = 0; write < 12; ++write) {
    hosts_[0].Send(flood);
    for (int pass = 0; pass < 20; ++pass) {
      emulator_->OnIdle();
      most = std::max(most, Send_bytes_waiting(0));
    }
  }
  EXPECT_GT(most, 0u) << "the host's replies back up";
  // The requests of one read (2000 bytes: 166 of them) are all answered
  // before the next read looks at what waits: some 320 KB of replies. The
  // flood asks for some 6 MB.
  EXPECT_LE(most, kSendPauseBytes + 512 * 1024) << "what waits for the host stays bounded";
  Type(1, "<vt keys>");
  EXPECT_TRUE(Idle_until([&] { return hosts_[1].Received().find("<vt keys>") != std::string::npos; }))
      << "the other session's keys wait behind the 5250 host";
  hosts_[0].Pause(false);
  EXPECT_TRUE(Idle_until([] { return Send_bytes_waiting(0) == 0 && !Any_key_queued(); }));
  EXPECT_EQ(Get_telnet_session(0)->connect_state, kTelnetConnected);
}

// A screen dripped a byte at a time, or a record of random bytes with its
// end-of-record mark, whole or dripped, leaves the 5250 session taking
// input once a valid screen has come.
TEST_F(HostileHostTest, A5250SessionTakesInputAfterADrippedOrRandomRecord) {
  Connect5250AndVt();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ShowFieldScreen());
  ASSERT_TRUE(TypedTextArrives("AB", "\xC1\xC2"));
  // Dripped: each byte in a read of its own.
  const auto drip = [&](const std::string& bytes) {
    for (char byte : bytes) {
      hosts_[0].Send(std::string(1, byte));
      for (int pass = 0; pass < 3; ++pass) emulator_->OnIdle();
    }
  };
  drip(kFieldScreen5250);
  ASSERT_TRUE(Idle_until([] { return Is_5250_invite_pending(0); }));
  EXPECT_TRUE(TypedTextArrives("CD", "\xC3\xC4")) << "after a dripped screen";
  // Random bytes ended by the mark, then the screen again.
  const auto random = [](unsigned value) {
    std::string bytes;
    for (int i = 0; i < 700; ++i) {
      value = value * 1103515245u + 12345u;
      const char byte = char(value >> 16);
      bytes += byte;
      if (byte == '\xFF') bytes += '\xFF';
    }
    bytes[0] = '\x30';  // a length far past the record's end
    return bytes + "\xFF\xEF";
  };
  hosts_[0].Send(random(7) + kFieldScreen5250);
  ASSERT_TRUE(Idle_until([] { return Is_5250_invite_pending(0); }));
  EXPECT_TRUE(TypedTextArrives("EF", "\xC5\xC6")) << "after a random record";
  // Random bytes dripped, then the screen whole.
  drip(random(11));
  hosts_[0].Send(kFieldScreen5250);
  ASSERT_TRUE(Idle_until([] { return Is_5250_invite_pending(0); }));
  EXPECT_TRUE(TypedTextArrives("GH", "\xC7\xC8")) << "after a dripped random record";
}

// A 5250 record that terminates the interface (a GDS record with flag
// byte 0x40) ends the session: it is closed and says so, never left shown
// as connected while it refuses every key. The other session goes on.
TEST_F(HostileHostTest, A5250InterfaceTerminationRecordClosesTheSessionAndSaysSo) {
  Connect5250AndVt();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ShowFieldScreen());
  hosts_[0].Send(std::string("\x00\x0a\x12\xa0\x40\x00\x04\x00\x00\x03\xff\xef", 12) + kFieldScreen5250);
  EXPECT_TRUE(Idle_until([] { return Get_telnet_session(0)->connect_state == kTelnetNotConnected; }))
      << "the session stays open, refusing every key";
  EXPECT_TRUE(hosts_[0].WaitClientClosed());
  EXPECT_NE(std::string(Get_telnet_session(0)->status_text).find("ended the session"), std::string::npos)
      << Get_telnet_session(0)->status_text;
  Type(1, "<vt keys>");
  EXPECT_TRUE(Idle_until([&] { return hosts_[1].Received().find("<vt keys>") != std::string::npos; }));
}

// Random bytes from an HP host (any escape sequence among them: a locked
// keyboard, block or local mode, a pause), then the host's hard reset
// (ESC E) and a line: fifty texts typed at once, each with Return, all
// reach the host, whatever state the random bytes left.
TEST_F(HostileHostTest, AnHpSessionLosesNoTypedTextAfterRandomData) {
  HostProfile hp = qx::test::Loopback_profile(hosts_[1].Port(), "HP");
  Copy_host_profile_to_session(1, &hp);
  Telnet_connect(1);
  ASSERT_TRUE(Idle_until([] { return Get_telnet_session(1)->connect_state == kTelnetConnected; }));
  ASSERT_TRUE(hosts_[1].WaitAccepted());
  g_nActiveSession = 1;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string random;
    for (unsigned value = seed; random.size() < 4000;) {
      value = value * 1103515245u + 12345u;
      random += char(value >> 16);
    }
    const std::string ready = "QX-READY-" + std::to_string(seed);
    hosts_[1].Send(random + "\x1b" "E" + ready);
    ASSERT_TRUE(Idle_until_view_shows(ready)) << qx::test::View_rows(*view_);
    const size_t before = hosts_[1].Received().size();
    const auto text = [&](int number) { return "<" + std::to_string(seed) + "." + std::to_string(number) + ">"; };
    for (int number = 0; number < 50; ++number) Type(1, (text(number) + "\r").c_str());
    Idle_until_keys_taken();
    const auto arrived = [&] {
      int count = 0;
      const std::string received = hosts_[1].Received().substr(before);
      for (int number = 0; number < 50; ++number) count += received.find(text(number) + "\r") != std::string::npos;
      return count;
    };
    EXPECT_TRUE(Idle_until([&] { return arrived() == 50; })) << arrived() << " of 50 arrived";
  }
}

// The session monitor's console (tests/peers/monitor_console.py) typing
// numbered texts into four sessions (two VT, a 5250 and a 3270) while their
// hosts stream: every text arrives at its own host.
class ConsoleTypingTest : public SessionKeysTest {
 protected:
  static constexpr char kPassword[] = "monitor-secret";
  void TearDown() override {
    if (control_ != INVALID_SOCKET) closesocket(control_);
    console_.Stop();
    for (qx::test::PeerProcess& host : ibmHosts_) host.Stop();
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    qx::test::Stop_monitor_server();
    g_pSettings->MonitorPassword[0] = 0;
    g_pSettings->hold_keys_while_inhibited = 0;
    Set_monitor_control_mode(0);
    SessionKeysTest::TearDown();
  }
  // The console started and logged in; false without python3.
  bool StartConsole() {
    strcpy(g_pSettings->MonitorPassword, kPassword);
    const unsigned short devicePort = qx::test::Start_monitor_server();
    EXPECT_NE(devicePort, 0) << "socket error " << g_Monitor.lastSocketError;
    control_ = qx::test::Start_monitor_console(console_);
    if (control_ == INVALID_SOCKET) return false;
    EXPECT_NE(Ask("connect " + std::to_string(devicePort)).find("\"ok\": true"), std::string::npos);
    const std::string login = Ask(std::string("login ") + kPassword);
    EXPECT_NE(login.find("\"code\": 1"), std::string::npos) << login;
    return true;
  }
  // One console command; the device's idle passes run while it works.
  std::string Ask(const std::string& command) { return qx::test::Ask_monitor_console(control_, command); }
  std::string Send(DWORD id, DWORD session, const std::string& payload) {
    return Ask("send " + std::to_string(id) + " " + std::to_string(session) + " " + qx::test::Console_hex(payload));
  }
  static std::string U32(DWORD value) { return qx::test::Console_u32(value); }

  // A 5250 or 3270 host of tests/peers/loop5250.py answering every record
  // with its screen and keeping the records; false without python3-yaml.
  bool ServeIbm(int slot, const std::string& flow, const std::string& screenOption, const std::string& screen,
                unsigned short* port) {
    if (qx::test::Find_program("/usr/bin/python3").empty() ||
        std::system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
      return false;
    if (scratch_.empty()) scratch_ = qx::test::Make_temp_folder();
    *port = ibmHosts_[slot].KeepPort();
    const std::string name = scratch_ + "/ibm" + std::to_string(slot);
    records_[slot] = name + ".records";
    EXPECT_TRUE(ibmHosts_[slot].Start({"/usr/bin/python3", std::string(QX_SOURCE_DIR) + "/tests/peers/loop5250.py",
                                       std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + flow, std::to_string(*port),
                                       name + ".count", screenOption, screen, "--records", records_[slot]},
                                      name + ".out"));
    EXPECT_TRUE(ibmHosts_[slot].WaitListening(*port));
    return true;
  }
  // The records the IBM host of `slot` got, as hex lines.
  std::string IbmRecords(int slot) const {
    std::ifstream in(records_[slot]);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  qx::test::PeerProcess console_;
  qx::test::PeerProcess ibmHosts_[2];
  std::string records_[2];
  std::string scratch_;
  SOCKET control_ = INVALID_SOCKET;
};

// Erase/Write with the keyboard restored and the MDTs reset; at address 0
// an unprotected field that runs round to it; the cursor after it.
constexpr const char* kOneField3270 = "05c3" "114040" "1d40" "13" "ffef";

TEST_F(ConsoleTypingTest, NumberedTextsTypedIntoVtAnd5250And3270SessionsEachArriveAtTheirOwnHost) {
  constexpr int kVtSessions = 2;
  constexpr int kSessions = 4;  // then a 5250 session and a 3270 one
  constexpr int kTexts = 80;
  unsigned short ibmPorts[2] = {};
  // Screens with a long input field: the recorded 5250 menu with its
  // command line, and a 3270 screen that is one field with the cursor in
  // it. A text typed into an IBM session enters the field and sends the
  // record (texts typed while the host has the keyboard wait for it, each
  // then a record of its own), and the host answers with the screen again.
  if (!ServeIbm(0, "tn5250/login.yml", "--screens", "4", &ibmPorts[0]) ||
      !ServeIbm(1, "tn3270/login.yml", "--answer", kOneField3270, &ibmPorts[1]))
    GTEST_FAIL() << "python3 or its yaml module is not installed (apt-get install python3-yaml)";
  for (int session = 0; session < kSessions; ++session) {
    HostProfile profile = session < kVtSessions
                              ? qx::test::Loopback_profile(hosts_[session].Port(), "VT220")
                              : qx::test::Loopback_profile(ibmPorts[session - kVtSessions],
                                                           session == 2 ? "IBM-3477-FC" : "IBM-3278-2");
    Copy_host_profile_to_session(session, &profile);
    Telnet_connect(session);
  }
  // Connected, and the IBM hosts' first screens in with their keyboards
  // open: what is typed before a host's first screen is the host's to wipe.
  ASSERT_TRUE(Idle_until([] {
    for (int session = 0; session < kSessions; ++session)
      if (Get_telnet_session(session)->connect_state != kTelnetConnected) return false;
    return Is_5250_invite_pending(2) && Has_3270_input_field(3) && !Is_3270_keyboard_locked(3);
  }));
  ASSERT_EQ(Get_session_record(2)->type, EMULATION_5250);
  ASSERT_EQ(Get_session_record(3)->type, EMULATION_3270);
  // The console types on while an IBM host has the keyboard locked; a
  // device set to hold keys keeps them for the unlock (one that is not
  // refuses them, as the terminal does).
  g_pSettings->hold_keys_while_inhibited = 1;
  if (!StartConsole()) GTEST_FAIL() << "python3 is not installed (apt-get install python3)";
  if (HasFailure()) return;
  Send(kMonitorSetControl, 0, U32(1));
  std::atomic<bool> streaming{true};
  std::thread stream([&] {
    for (int line = 0; streaming; ++line) {
      for (int session = 0; session < kVtSessions; ++session)
        hosts_[session].Send("stream line " + std::to_string(line) + "\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto text = [](int number) { return "<" + std::to_string(number) + ">"; };
  // The same text in EBCDIC as a 5250 or 3270 record carries it, in hex.
  auto ebcdic = [&](int number) {
    std::string hex;
    for (char c : text(number)) hex += c == '<' ? "4c" : c == '>' ? "6e" : std::string("f") + c;
    return hex;
  };
  auto arrivedAt = [&](int number, int session) {
    if (session < kVtSessions) return hosts_[session].Received().find(text(number)) != std::string::npos;
    return IbmRecords(session - kVtSessions).find(ebcdic(number)) != std::string::npos;
  };
  for (int number = 0; number < kTexts; ++number) {
    const int session = number % kSessions;
    Send(kMonitorText, DWORD(session), U32(DWORD(text(number).size())) + text(number));
    // Some texts are taken at once, others wait behind texts for other
    // sessions (or behind a locked keyboard) while the active session
    // changes.
    if (number % 7 == 0) emulator_->OnIdle();
    if (number % 5 == 0) g_nActiveSession = (session + 1) % kSessions;
  }
  auto arrived = [&] {
    Monitor_poll(0);  // the main window's timer serves the console
    for (int number = 0; number < kTexts; ++number)
      if (!arrivedAt(number, number % kSessions)) return false;
    return true;
  };
  const bool all = Idle_until(arrived);
  streaming = false;
  stream.join();
  for (int number = 0; number < kTexts; ++number) {
    for (int session = 0; session < kSessions; ++session) {
      EXPECT_EQ(arrivedAt(number, session), session == number % kSessions)
          << "text " << number << " at the host of session " << session;
    }
  }
  EXPECT_TRUE(all) << "5250 records:\n" << IbmRecords(0) << "3270 records:\n" << IbmRecords(1);
}

// Two texts the console sends one after the other are two entries: a VT
// host gets each with its own CR, a 3270 host each in a record of its own
// (a second text waits for the keyboard the first text's Enter locked).
TEST_F(ConsoleTypingTest, EachConsoleTextIsEnteredWithItsOwnEnterNotJoinedToTheTextBeforeIt) {
  unsigned short port3270 = 0;
  if (!ServeIbm(1, "tn3270/login.yml", "--answer", kOneField3270, &port3270))
    GTEST_FAIL() << "python3 or its yaml module is not installed (apt-get install python3-yaml)";
  HostProfile vt = qx::test::Loopback_profile(hosts_[0].Port(), "VT220");
  HostProfile ibm = qx::test::Loopback_profile(port3270, "IBM-3278-2");
  Copy_host_profile_to_session(0, &vt);
  Copy_host_profile_to_session(1, &ibm);
  Telnet_connect(0);
  Telnet_connect(1);
  ASSERT_TRUE(Idle_until([] {
    return Get_telnet_session(0)->connect_state == kTelnetConnected &&
           Get_telnet_session(1)->connect_state == kTelnetConnected && Has_3270_input_field(1) &&
           !Is_3270_keyboard_locked(1);
  }));
  g_pSettings->hold_keys_while_inhibited = 1;
  if (!StartConsole()) GTEST_FAIL() << "python3 is not installed (apt-get install python3)";
  if (HasFailure()) return;
  Send(kMonitorSetControl, 0, U32(1));
  const char* texts[] = {"<1>", "<2>", "<3>", "<4>"};
  for (int i = 0; i < 4; ++i) Send(kMonitorText, i < 2 ? 0 : 1, U32(3) + texts[i]);
  // All four queued before a pass takes any.
  const auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  while (Queued_key_units() < 12 && std::chrono::steady_clock::now() < until) Monitor_poll(0);
  ASSERT_EQ(Queued_key_units(), 12u);
  const std::string third = "4cf36e", fourth = "4cf46e";  // <3> and <4> in EBCDIC
  ASSERT_TRUE(Idle_until([&] {
    const std::string records = IbmRecords(1);
    return hosts_[0].Received().find("<2>") != std::string::npos && records.find(third) != std::string::npos &&
           records.find(fourth) != std::string::npos;
  })) << IbmRecords(1);
  EXPECT_NE(hosts_[0].Received().find("<1>\r"), std::string::npos) << hosts_[0].Received();
  EXPECT_NE(hosts_[0].Received().find("<2>\r"), std::string::npos) << hosts_[0].Received();
  std::istringstream records(IbmRecords(1));
  std::string record;
  int withThird = 0;
  while (std::getline(records, record)) {
    if (record.find(third) == std::string::npos) continue;
    ++withThird;
    EXPECT_EQ(record.find(fourth), std::string::npos) << "one record holds both texts: " << record;
  }
  EXPECT_EQ(withThird, 1);
}

// The status notice a page's document window posts once it has painted.
constexpr UINT kToldMessage = WM_APP + 41;
std::atomic<int> g_told{0};
LRESULT CALLBACK Told_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kToldMessage && wParam == 1) ++g_told;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A WEB session (session 1, a browser of the kind the test is given, on a
// thread of its own) whose page is being laid out, held there on a latch
// by the layout's test hook.
class LongLayoutTest : public ConsoleTypingTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ConsoleTypingTest::SetUp();
    qx::html::SetRebuildHook([this] { HoldIfArmed(); });
  }
  void TearDown() override {
    Release();
    if (browser_) {
      Store_web_browser(1, nullptr);
      delete browser_;
    }
    qx::html::SetRebuildHook(nullptr);
    ConsoleTypingTest::TearDown();
  }
  // On the browser thread: the first layout after Arm waits for Release,
  // or gives up after a minute (the main thread was held meanwhile).
  void HoldIfArmed() {
    std::unique_lock<std::mutex> lock(latch_);
    if (!armed_) return;
    armed_ = false;
    holding_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, qx::test::Scaled(std::chrono::seconds(60)), [this] { return released_; }))
      gaveUp_ = true;
    holding_ = false;
  }
  void Arm() {
    std::lock_guard<std::mutex> lock(latch_);
    armed_ = true;
    released_ = false;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(latch_);
    armed_ = false;
    released_ = true;
    changed_.notify_all();
  }
  // Idle passes as the main window's timer runs them, between which the
  // main thread's loop serves what other threads send it: the kind-0
  // thread sends the terminal window a message as a navigation starts.
  bool Idle_until(const std::function<bool()>& done) {
    return LoopbackHostTest::Idle_until([&] {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      return done();
    });
  }
  // Whether the layout is held now, not having given up.
  bool Holding() {
    std::lock_guard<std::mutex> lock(latch_);
    return holding_ && !gaveUp_;
  }
  // The browser thread kept between its messages (both kinds).
  std::unique_lock<std::mutex> HoldBrowser() {
    if (auto* ie = dynamic_cast<CBrowser_IE*>(browser_)) return ie->HoldThread();
    return static_cast<CBrowser_PIE*>(browser_)->HoldThread();
  }
  int CachedZoomLevel() {
    if (auto* ie = dynamic_cast<CBrowser_IE*>(browser_)) return ie->CachedZoomLevel();
    return static_cast<CBrowser_PIE*>(browser_)->CachedZoomLevel();
  }
  std::u16string MainUrl() {
    auto hold = HoldBrowser();
    const WCHAR* url = hold.owns_lock() && browser_->GetMainPage() ? browser_->GetMainPage()->GetUrl() : nullptr;
    return url ? url : u"";
  }
  bool PageShows(const char16_t* name) {
    auto hold = HoldBrowser();
    const WCHAR* url = hold.owns_lock() && browser_->GetMainPage() ? browser_->GetMainPage()->GetUrl() : nullptr;
    return url && std::u16string(url).find(name) != std::u16string::npos;
  }
  // The first `connected` sessions on their VT hosts, the console logged
  // in and leaving the keyboard to the person until it sends its text, and
  // session 1 showing its page.
  void StartSessionsAndConsole(int connected, const char* page = kTwoFields) {
    ConnectSessions(connected);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartConsole()) << "python3 is not installed (apt-get install python3)";
    if (HasFailure()) return;
    Send(kMonitorSetControl, 0, U32(0));
    ASSERT_TRUE(Idle_until([] { return Monitor_control_mode() == 0; }));
    ShowWebSession(page);
  }
  static constexpr const char* kTwoFields =
      "<html><body><p>first</p><input name=\"a\"><input name=\"b\"></body></html>";
  // Session 1 a WEB session on a browser of the test's kind, active and
  // showing the page (two fields).
  void ShowWebSession(const char* page = kTwoFields) {
    browser_ = Build_browser_of_kind(GetParam(), 1, registerHttp_, window_);
    ASSERT_NE(browser_, nullptr);
    ASSERT_TRUE(browser_->IsInitialized());
    Store_web_browser(1, browser_);
    HostProfile web = qx::test::Loopback_profile(hosts_[1].Port(), "WEB");
    Copy_host_profile_to_session(1, &web);
    Get_session_record(1)->type = EMULATION_WEB;
    g_nHighestSession = 1;
    g_nActiveSession = 1;
    WebConnectionActivate(1);
    ASSERT_TRUE(browser_->ShowHtml(page, 0));
    ASSERT_TRUE(Idle_until([&] { return PageShows(GetParam() ? u"ZQC_BPIE_TMP_1" : u"ZQC_BIE_TMP_1"); }));
  }

  // What a script of the page makes of `expression`, through the title;
  // empty when the page did not answer.
  std::u16string AskPage(const std::u16string& expression) {
    const std::u16string mark = u"answer" + qx::WidenUtf8(std::to_string(++asked_)) + u":";
    const std::u16string script = u"document.title = '" + mark + u"' + (" + expression + u");";
    if (!browser_->GetMainPage() || browser_->GetMainPage()->CallScript(script.c_str(), 0) < 0) return {};
    std::u16string title;
    Idle_until([&] {
      auto hold = HoldBrowser();
      const WCHAR* shown = hold.owns_lock() ? browser_->GetTitle() : nullptr;
      title = shown ? shown : u"";
      return title.rfind(mark, 0) == 0;
    });
    return title.rfind(mark, 0) == 0 ? title.substr(mark.size()) : std::u16string();
  }
  // The terminal window takes the keys a page's thread hands back to the
  // client's key road as the client's window does: a key-down is
  // translated, and its character queued for the active session.
  static LRESULT CALLBACK TypingTerminalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
      AddKey(static_cast<WORD>(wParam));
      return 0;
    }
    return CallWindowProcW(viewProc_, window, message, wParam, lParam);
  }
  void TakeKeysAtTheTerminal() {
    viewProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TypingTerminalProc)));
  }
  void PumpTerminal() {
    MSG message;
    while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  static inline WNDPROC viewProc_ = nullptr;
  // Whether the browser serves http through the client's own handler.
  int registerHttp_ = 0;
  int asked_ = 0;
  CBrowser* browser_ = nullptr;
  std::mutex latch_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool holding_ = false;
  bool released_ = false;
  bool gaveUp_ = false;
};

// The person is on the WEB session while its page is laid out (at the page
// bound that takes seconds), zooms it and switches to the VT session: the
// switch is made, the VT host's writing is shown, the keys typed behind the
// switch reach the VT host and so does a text the console sends, each while
// the layout is still running.
TEST_P(LongLayoutTest, TheMainThreadAnswersOtherSessionsAndTheConsoleWhileAPageIsLaidOut) {
  StartSessionsAndConsole(1);
  if (HasFailure()) return;
  // The next page's layout is held until the end of the test.
  Arm();
  ASSERT_TRUE(browser_->NavigateWide(u"about:blank", 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Idle_until([&] { return Holding(); }));
  // A zoom from the Web menu lays the page out again: it is left to the
  // browser thread.
  WebConnectionSetZoomLevel(1, 3, 0);
  EXPECT_TRUE(Holding()) << "the zoom waited for the layout";
  constexpr WORD kNextSessionKey = 0x8300;  // Alt+=
  ASSERT_EQ(AddKey(kNextSessionKey), 1);
  for (const char* c = "<typed>"; *c; ++c) ASSERT_EQ(AddKey(static_cast<WORD>(*c)), 1);
  EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("<typed>") != std::string::npos; }))
      << hosts_[0].Received();
  EXPECT_EQ(g_nActiveSession, 0);
  EXPECT_TRUE(Holding()) << "the keys waited for the layout";
  hosts_[0].Send("\x1b[2J\x1b[Hwritten by the host");
  EXPECT_TRUE(Idle_until_view_shows("written by the host")) << qx::test::View_rows(*view_);
  EXPECT_TRUE(Holding()) << "the host's writing waited for the layout";
  Send(kMonitorSetControl, 0, U32(1));
  const std::string text = "<console>";
  Send(kMonitorText, 0, U32(DWORD(text.size())) + text);
  EXPECT_TRUE(Idle_until([&] {
    Monitor_poll(0);
    return hosts_[0].Received().find(text) != std::string::npos;
  })) << hosts_[0].Received();
  EXPECT_TRUE(Holding()) << "the console's text waited for the layout";
  // What else the main thread asks of the browser returns while the layout
  // is held; each effect is the browser thread's, after the layout.
  WNDCLASSW toldClass{};
  toldClass.lpfnWndProc = &Told_proc;
  toldClass.lpszClassName = u"QxLongLayoutTold";
  RegisterClassW(&toldClass);
  HWND told = CreateWindowExW(0, u"QxLongLayoutTold", u"told", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(told, nullptr);
  g_told = 0;
  auto toldOnce = [&] {
    MSG message;
    while (PeekMessageW(&message, told, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return g_told.load() == 1;
  };
  HWND control = browser_->GetControlWindow();
  // Each act asks nothing of the busy thread, or waits for it as long as
  // the bound and no longer (`boundedWaits`).
  struct Case {
    const char* name;
    std::function<void()> act;
    unsigned boundedWaits = 0;
  };
  const Case cases[] = {
      {"the progress bar's hide in the idle pass, the bar up 5 s",
       [&] {
         browser_->m_sSettings.m_bShowProgress = 1;
         browser_->m_bProgressShown = 1;
         browser_->m_dwProgressTime = GetTickCount() - 6000;
         InvalidateRect(control, nullptr, FALSE);
         emulator_->OnIdle();
         EXPECT_FALSE(browser_->IsProgressShown());
       }},
      {"the status icons' paint after the page's",
       [&] {
         InvalidateRect(browser_->GetDocumentWindow(), nullptr, FALSE);
         EXPECT_TRUE(WebConnectionPaintDocumentThenPost(1, told, kToldMessage));
       }},
      {"a navigation key", [&] { EXPECT_EQ(browser_->HandleKey(0x5000, 0), 1); }},
      {"a wheel turned over the terminal window",
       [&] { EXPECT_TRUE(WebConnectionPassWheel(1, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(20, 20))); }},
      {"the zoom level", [&] { EXPECT_EQ(browser_->GetZoomLevel(1), CachedZoomLevel()); }},
      {"a scan, handed to the browser thread whole",
       [&] { EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>("42"), 2, 0), 1); }, 1},
  };
  for (const Case& c : cases) {
    const unsigned before = Browser_waits_run_out();
    c.act();
    EXPECT_TRUE(Holding()) << c.name << " waited for the layout";
    EXPECT_EQ(Browser_waits_run_out() - before, c.boundedWaits) << c.name << " waited for the busy thread";
  }
  EXPECT_FALSE(toldOnce()) << "told before the page painted";
  Release();
  // Laid out once let go.
  ASSERT_TRUE(Idle_until([&] { return !Holding() && PageShows(u"about:blank"); }));
  EXPECT_TRUE(Idle_until(toldOnce));
  EXPECT_TRUE(Idle_until([&] { return !browser_->m_hProgressBar || !IsWindowVisible(browser_->m_hProgressBar); }));
  DestroyWindow(told);
}

// A host sends a page without end through the client's own protocol
// handler: chunks with no length given, more than the body limit. With
// half the limit in and the rest held back, the main thread answers the VT
// host, switches sessions on a key, takes the keys typed behind it and the
// console's text, and waits for the browser thread nowhere. Let go, the
// body passes the limit and the client stops reading there: it closes the
// connection while the host still has a second limit's worth to send.
TEST_P(LongLayoutTest, TheMainThreadAnswersWhileABodyAboveTheLimitArrives) {
  registerHttp_ = 1;
  StartSessionsAndConsole(1);
  if (HasFailure()) return;
  qx::test::LoopbackPeer web;
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::atomic<long> sent{0};
  std::atomic<bool> stop{false};
  std::thread server([&] {
    if (!web.WaitAccepted(30000 * qx::test::Wait_scale()) || !web.WaitReceived(4, 30000 * qx::test::Wait_scale()))
      return;
    web.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string piece = "<p>";
    while (piece.size() < 9000) piece += "and more ";
    piece += "</p>\r\n";
    char size[16];
    snprintf(size, sizeof size, "%zx\r\n", piece.size());
    const std::string chunk = size + piece + "\r\n";
    auto sendUntil = [&](long until) {
      while (sent < until && !stop && !web.WaitClientClosed(0)) {
        web.Send(chunk);
        sent += long(piece.size());
      }
    };
    sendUntil(long(kHttpBodyLimit / 2));
    {
      std::unique_lock<std::mutex> hold(gate);
      opened.wait(hold, [&] { return open || stop; });
    }
    sendUntil(2 * long(kHttpBodyLimit));
    web.Send("0\r\n\r\n");
  });
  struct Stop {
    std::function<void()> act;
    ~Stop() { act(); }
  } stopServer{[&] {
    stop = true;
    {
      std::lock_guard<std::mutex> hold(gate);
      opened.notify_all();
    }
    web.Close();
    server.join();
  }};
  const unsigned waitsBefore = Browser_waits_run_out();
  const std::u16string url = u"http://127.0.0.1:" + qx::WidenUtf8(std::to_string(web.Port())) + u"/endless";
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Idle_until([&] { return sent >= long(kHttpBodyLimit / 2); })) << sent << " bytes sent";
  // The body is half in; the host holds the rest.
  hosts_[0].Send("\x1b[5n");
  EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("\x1b[0n") != std::string::npos; }))
      << hosts_[0].Received();
  constexpr WORD kNextSessionKey = 0x8300;  // Alt+=
  ASSERT_EQ(AddKey(kNextSessionKey), 1);
  for (const char* c = "<typed>"; *c; ++c) ASSERT_EQ(AddKey(static_cast<WORD>(*c)), 1);
  EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("<typed>") != std::string::npos; }))
      << hosts_[0].Received();
  EXPECT_EQ(g_nActiveSession, 0);
  Send(kMonitorSetControl, 0, U32(1));
  const std::string text = "<console>";
  Send(kMonitorText, 0, U32(DWORD(text.size())) + text);
  EXPECT_TRUE(Idle_until([&] {
    Monitor_poll(0);
    return hosts_[0].Received().find(text) != std::string::npos;
  })) << hosts_[0].Received();
  {
    std::lock_guard<std::mutex> hold(gate);
    open = true;
    opened.notify_all();
  }
  EXPECT_TRUE(Idle_until([&] { return web.WaitClientClosed(0); })) << sent << " bytes sent";
  EXPECT_LT(sent, 2 * long(kHttpBodyLimit)) << "the client read past its limit";
  const size_t answered = hosts_[0].Received().size();
  hosts_[0].Send("\x1b[5n");
  EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("\x1b[0n", answered) != std::string::npos; }))
      << hosts_[0].Received();
  EXPECT_EQ(Browser_waits_run_out(), waitsBefore) << "the main thread waited for the busy browser thread";
}

// The person types into a field of the page while the page is laid out
// again (a zoom): the focus is in the page's own window, so the keys wait
// in the browser thread's queue. Before them the client's key road (a
// keymap, a scan) gave the page a Back Tab and a character. Meanwhile the
// main thread answers the VT host and the console; after the layout the
// Back Tab moves to the field before, and the keys reach that field in
// the order they came.
TEST_P(LongLayoutTest, KeysTypedIntoAPagesFieldWhileItIsLaidOutReachTheFieldInOrderAfter) {
  StartSessionsAndConsole(2);  // session 1's profile then becomes the WEB one
  if (HasFailure()) return;
  TakeKeysAtTheTerminal();
  SetForegroundWindow(window_);
  const std::u16string field = u"document.getElementsByName('a')[0]";
  const std::u16string second = u"document.getElementsByName('b')[0]";
  ASSERT_EQ(AskPage(second + u".focus(), document.activeElement == " + second), u"true");
  HWND control = browser_->GetControlWindow();
  ASSERT_TRUE(Idle_until([&] { return IsChild(control, GetFocus()); }));
  const unsigned waitsBefore = Browser_waits_run_out();
  Arm();
  WebConnectionSetZoomLevel(1, CachedZoomLevel() == 4 ? 3 : 4, 0);
  ASSERT_TRUE(Idle_until([&] { return Holding(); }));
  constexpr WORD kBackTab = 0x0F00;
  ASSERT_EQ(AddKey(kBackTab), 1);
  ASSERT_EQ(AddKey('z'), 1);
  EXPECT_TRUE(Idle_until([] { return !Key_queue_not_empty(); }));
  EXPECT_TRUE(Holding()) << "the Back Tab waited for the layout";
  // The display's thread hands the keys on as it reads them.
  const std::string typed = "page42";
  std::thread display([&] {
    for (char c : typed) {
      const BYTE key = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)));
      keybd_event(key, 0, 0, 0);
      keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
  });
  display.join();
  EXPECT_TRUE(Holding()) << "the display's keys waited for the layout";
  hosts_[0].Send("\x1b[5n");
  EXPECT_TRUE(Idle_until([&] {
    PumpTerminal();
    return hosts_[0].Received().find("\x1b[0n") != std::string::npos;
  })) << hosts_[0].Received();
  EXPECT_TRUE(Holding()) << "the VT host's status request waited for the layout";
  Send(kMonitorSetControl, 0, U32(1));
  const std::string text = "<console>";
  Send(kMonitorText, 0, U32(DWORD(text.size())) + text);
  EXPECT_TRUE(Idle_until([&] {
    Monitor_poll(0);
    PumpTerminal();
    return hosts_[0].Received().find(text) != std::string::npos;
  })) << hosts_[0].Received();
  EXPECT_TRUE(Holding()) << "the console's text waited for the layout";
  Send(kMonitorSetControl, 0, U32(0));
  ASSERT_TRUE(Idle_until([] { return Monitor_control_mode() == 0; }));
  EXPECT_TRUE(Holding());
  EXPECT_EQ(Browser_waits_run_out(), waitsBefore) << "the main thread waited for the busy thread";
  Release();
  ASSERT_TRUE(Idle_until([&] { return !Holding(); }));
  std::u16string value;
  EXPECT_TRUE(Idle_until([&] {
    PumpTerminal();
    value = AskPage(field + u".value");
    return value.size() >= typed.size() + 1;
  }));
  EXPECT_EQ(value, u"z" + qx::WidenUtf8(typed));
  EXPECT_EQ(AskPage(second + u".value"), u"");
  EXPECT_EQ(hosts_[1].Received().find("page"), std::string::npos) << "the page's keys reached a host";
  EXPECT_EQ(hosts_[0].Received().find("page"), std::string::npos) << "the page's keys reached a host";
}

// What a kind-0 page's window takes as key-downs, other than the modifiers
// themselves, with the Shift and Ctrl its thread reads as it takes each:
// "191+shift" (on the browser thread, as the page reads them).
std::mutex g_pageKeysLock;
std::vector<std::string> g_pageKeys;
WNDPROC g_pageProc = nullptr;
LRESULT CALLBACK Recording_page_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && (wParam < VK_SHIFT || wParam > VK_MENU)) {
    std::string taken = std::to_string(wParam);
    if (GetKeyState(VK_SHIFT) < 0) taken += "+shift";
    if (GetKeyState(VK_CONTROL) < 0) taken += "+ctrl";
    std::lock_guard<std::mutex> hold(g_pageKeysLock);
    g_pageKeys.push_back(taken);
  }
  return CallWindowProcW(g_pageProc, window, message, wParam, lParam);
}

// The client's key road (a keymap, a scan) types a capital letter, a key
// that needs Shift and a Ctrl key into a page's field while the page is
// laid out again: the main thread goes on without the page's thread, and
// after the layout the keys reach the field in their order, each with its
// modifier down as the page takes it (kind 0 simulates key-downs and their
// modifiers; kind 1 types the characters, and its Ctrl digit clicks no
// console button on this page).
TEST_P(LongLayoutTest, KeysThatNeedShiftOrCtrlReachAPagesFieldWithThemAfterItsLayout) {
  StartSessionsAndConsole(2, "<html><head><script>var keys = [];</script></head><body><p>first</p>"
                             "<input name=\"a\" onkeydown=\"keys.push(event.keyCode)\"></body></html>");
  if (HasFailure()) return;
  SetForegroundWindow(window_);
  const std::u16string field = u"document.getElementsByName('a')[0]";
  ASSERT_EQ(AskPage(field + u".focus(), document.activeElement == " + field), u"true");
  if (GetParam() == 0) {
    auto hold = HoldBrowser();
    ASSERT_TRUE(hold.owns_lock());
    {
      std::lock_guard<std::mutex> keys(g_pageKeysLock);
      g_pageKeys.clear();
    }
    g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        browser_->GetDocumentWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording_page_proc)));
    ASSERT_NE(g_pageProc, nullptr);
  }
  const unsigned waitsBefore = Browser_waits_run_out();
  Arm();
  WebConnectionSetZoomLevel(1, CachedZoomLevel() == 4 ? 3 : 4, 0);
  ASSERT_TRUE(Idle_until([&] { return Holding(); }));
  constexpr WORD kCtrl3 = 0xCC33;
  for (WORD key : {WORD{'A'}, WORD{'?'}, kCtrl3, WORD{'b'}}) ASSERT_EQ(AddKey(key), 1);
  EXPECT_TRUE(Idle_until([] { return !Key_queue_not_empty(); }));
  EXPECT_TRUE(Holding()) << "the keys waited for the layout";
  EXPECT_EQ(Browser_waits_run_out(), waitsBefore) << "the main thread waited for the busy thread";
  Release();
  ASSERT_TRUE(Idle_until([&] { return !Holding(); }));
  std::u16string value;
  EXPECT_TRUE(Idle_until([&] {
    value = AskPage(field + u".value");
    return value.size() >= 3;
  }));
  EXPECT_EQ(value, u"A?b");
  if (GetParam() != 0) return;
  // Each modifier twice: pressed on the keyboard, then posted.
  EXPECT_EQ(AskPage(u"keys.join(',')"), u"65,16,16,191,17,17,51,66");
  std::lock_guard<std::mutex> keys(g_pageKeysLock);
  EXPECT_EQ(g_pageKeys, (std::vector<std::string>{"65", "191+shift", "51+ctrl", "66"}));
}

// A scan arrives while the page's layout (a zoom of the page shown) is
// held beyond the main thread's bound for aiming and entering the scan:
// the main thread goes on answering the VT host, and after the layout the
// scan is in the field a person expects (the focused one, else the first),
// whole and once, and nowhere else.
TEST_P(LongLayoutTest, AScanWhileAPageIsLaidOutLandsWholeAndOnceInTheFieldExpected) {
  StartSessionsAndConsole(2);
  if (HasFailure()) return;
  SetForegroundWindow(window_);
  std::u16string folder = GetParam() ? static_cast<CBrowser_PIE*>(browser_)->TemporaryPagePath()
                                     : static_cast<CBrowser_IE*>(browser_)->TemporaryPagePath();
  folder.resize(folder.find_last_of(u"\\/") + 1);
  // What is held while the scan arrives: a zoom's layout of the page loaded
  // before it, the layout of the page a navigation loads, or a zoom's layout
  // with a navigation asked behind it (the page's thread begins it after).
  enum Held { kZoom, kLoad, kZoomThenLoad };
  struct Case {
    const char* name;
    Held held;
    const char* onload;
    const char16_t* field;
    const char16_t* other;
  };
  const Case cases[] = {
      {"a zoom lays the page out again", kZoom, "document.getElementById('c').focus()", u"c", u"d"},
      {"a zoom, no field focused", kZoom, "", u"c", u"d"},
      {"the load focuses the second field", kLoad, "document.getElementById('d').focus()", u"d", u"c"},
      {"the load focuses no field", kLoad, "", u"c", u"d"},
      {"a navigation behind a zoom, its load focuses the second field", kZoomThenLoad,
       "document.getElementById('d').focus()", u"d", u"c"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "scan_load_" + std::to_string(++round) + ".htm";
    WriteDeviceFile((folder + qx::WidenUtf8(name)).c_str(),
                    std::string("<html><body onload=\"") + c.onload +
                        "\"><p>next</p><input id=\"c\"><input id=\"d\"></body></html>");
    std::u16string url = u"file://";
    for (char16_t ch : folder + qx::WidenUtf8(name)) url += ch == u'\\' ? u'/' : ch;
    const std::string scan = "SCAN" + std::to_string(round) + "-0123456789";
    if (c.held == kZoom) {
      ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
      ASSERT_TRUE(Idle_until([&] { return PageShows(qx::WidenUtf8(name).c_str()); })) << qx::NarrowUtf8(MainUrl());
    }
    // Laid out and answering: the layout held next is the zoom's or the
    // navigation's.
    ASSERT_TRUE(Idle_until([&] { return AskPage(u"document.getElementById('d') != null") == u"true"; }));
    Arm();
    if (c.held != kLoad) WebConnectionSetZoomLevel(1, CachedZoomLevel() == 3 ? 1 : 3, 0);
    if (c.held == kLoad) {
      ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    }
    ASSERT_TRUE(Idle_until([&] { return Holding(); }));
    if (c.held == kZoomThenLoad) {
      ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    }
    EXPECT_TRUE(WebConnectionHandleScanData(1, reinterpret_cast<const BYTE*>(scan.data()), int(scan.size()), 0, 0));
    const size_t answered = hosts_[0].Received().size();
    hosts_[0].Send("\x1b[5n");
    EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("\x1b[0n", answered) != std::string::npos; }))
        << hosts_[0].Received();
    EXPECT_TRUE(Holding()) << "the scan waited for the layout";
    Release();
    ASSERT_TRUE(Idle_until([&] { return !Holding() && PageShows(qx::WidenUtf8(name).c_str()); }))
        << qx::NarrowUtf8(MainUrl());
    // The page is asked only once its load has ended and the client has let
    // the scan go: a kind-1 page takes the focus to run a script.
    ASSERT_TRUE(Idle_until([&] {
      emulator_->OnIdle();
      return !browser_->m_bNavigating && !browser_->m_pFirstHeldScan;
    }));
    const std::u16string field = u"document.getElementById('" + std::u16string(c.field) + u"')";
    std::u16string value;
    EXPECT_TRUE(Idle_until([&] {
      emulator_->OnIdle();
      value = AskPage(field + u".value");
      return value.size() >= scan.size();
    })) << qx::NarrowUtf8(value);
    EXPECT_EQ(value, qx::WidenUtf8(scan));
    EXPECT_EQ(AskPage(u"document.getElementById('" + std::u16string(c.other) + u"').value"), u"");
    EXPECT_EQ(hosts_[0].Received().find("SCAN"), std::string::npos) << "the scan reached a host";
    EXPECT_EQ(hosts_[1].Received().find("SCAN"), std::string::npos) << "the scan reached a host";
  }
}

// The kind-0 browser's own cases, on the same fixture.
class KindZeroLayoutTest : public LongLayoutTest {};

// The person follows a link with Enter while the page is laid out again,
// and a scan comes right behind: the main thread goes on at once (the VT
// host is answered while the layout is held), the scan waits for the page
// the Enter leads to and lands in its field, never in the page left.
TEST_P(KindZeroLayoutTest, AScanBehindAnEnterWaitsForThePageItLeadsTo) {
  StartSessionsAndConsole(2, "<html><body><a id=\"next\" href=\"about:blank\">next</a><input name=\"a\">"
                             "</body></html>");
  if (HasFailure()) return;
  auto* ie = static_cast<CBrowser_IE*>(browser_);
  std::u16string folder = ie->TemporaryPagePath();
  folder.resize(folder.find_last_of(u"\\/") + 1);
  WriteDeviceFile((folder + u"kind0_next.htm").c_str(),
                  "<html><body onload=\"document.getElementById('c').focus()\"><p>next</p><input id=\"c\">"
                  "</body></html>");
  SetForegroundWindow(window_);
  // Where the page shown from its temporary file leads: beside it.
  std::u16string href = u"file://";
  for (char16_t c : folder + u"kind0_next.htm") href += c == u'\\' ? u'/' : c;
  ASSERT_EQ(AskPage(u"document.getElementById('next').setAttribute('href', '" + href +
                    u"'), document.getElementById('next').focus(), document.activeElement.id"),
            u"next");
  const unsigned waitsBefore = Browser_waits_run_out();
  Arm();
  WebConnectionSetZoomLevel(1, CachedZoomLevel() == 4 ? 3 : 4, 0);
  ASSERT_TRUE(Idle_until([&] { return Holding(); }));
  ASSERT_EQ(AddKey(13), 1);
  EXPECT_TRUE(Idle_until([] { return !Key_queue_not_empty(); }));
  const std::string scan = "42";
  EXPECT_TRUE(WebConnectionHandleScanData(1, reinterpret_cast<const BYTE*>(scan.data()), int(scan.size()), 0, 0));
  hosts_[0].Send("\x1b[5n");
  EXPECT_TRUE(Idle_until([&] { return hosts_[0].Received().find("\x1b[0n") != std::string::npos; }))
      << hosts_[0].Received();
  EXPECT_TRUE(Holding()) << "the Enter and the scan waited for the layout";
  EXPECT_EQ(Browser_waits_run_out(), waitsBefore) << "the main thread waited for the busy thread";
  Release();
  ASSERT_TRUE(Idle_until([&] { return !Holding() && PageShows(u"kind0_next.htm"); })) << qx::NarrowUtf8(MainUrl());
  std::u16string value;
  EXPECT_TRUE(Idle_until([&] {
    emulator_->OnIdle();
    value = AskPage(u"document.getElementById('c').value");
    return value == u"42";
  })) << qx::NarrowUtf8(value);
}

INSTANTIATE_TEST_SUITE_P(Kind0, KindZeroLayoutTest, ::testing::Values(0),
                         [](const ::testing::TestParamInfo<int>&) { return std::string("kind0"); });

INSTANTIATE_TEST_SUITE_P(BothKinds, LongLayoutTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& kind) { return "kind" + std::to_string(kind.param); });

}  // namespace
