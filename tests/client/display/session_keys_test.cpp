// Keys belong to the session they were typed for: each session on a host
// of its own on loopback, keys queued for one and another made active
// before the idle passes take them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "client/shell/runtime/key_queue.h"
#include "client/shell/runtime/session.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/net/monitor_console_driver.h"
#include "tests/client/net/tcp_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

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
    Monitor_server_stop();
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
    GTEST_SKIP() << "python3 or its yaml module is not installed (apt-get install python3-yaml)";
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
  if (!StartConsole()) GTEST_SKIP() << "python3 is not installed (apt-get install python3)";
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
    GTEST_SKIP() << "python3 or its yaml module is not installed (apt-get install python3-yaml)";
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
  if (!StartConsole()) GTEST_SKIP() << "python3 is not installed (apt-get install python3)";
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

}  // namespace
