// Sessions against real peers on loopback: hercules as a TN3270 host,
// Debian's telnetd under socat, and the recorded TN5250 and TN3270E flows
// served by replay.py. A test whose peer is not installed fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/vt_screen.h"
#include "client/net/telnet_negotiation.h"
#include "client/net/terminal_types.h"
#include "client/runtime/session.h"
#include "platform/display/display.h"
#include "tests/client/net/peer_screens.h"
#include "tests/client/net/telnet_test_support.h"
#include "tests/peers/peer_process.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

namespace {

using qx::test::PeerProcess;

using qx::test::Read_file;
using qx::test::Screen_3270;
using qx::test::Screen_5250;
using qx::test::Screen_vt;

class PeersTest : public qx::test::TcpTest {
 protected:
  void Connect(unsigned short port, const char* terminalType) {
    Use_host(0, qx::test::Loopback_profile(port, terminalType));
    Telnet_connect(0);
  }
  // Polls until the screen holds the text (or 15 s of passes).
  int Host_records() const {
    int count = 0;
    for (const auto& seen : events_) count += seen.event == TCP_EVENT_HOST_DATA;
    return count;
  }
  // Debian's telnetd under socat, running a program that greets with the
  // terminal type it was given; its port (the test fails without them).
  void Serve_greeting(unsigned short& port) {
    const std::string socat = qx::test::Find_program("socat");
    const std::string telnetd = qx::test::Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty()) {
      GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
    }
    const std::string program = folder_ + "/greeting.sh";
    std::ofstream(program) << "#!/bin/sh\necho \"QX-GREETING $TERM\"\nsleep 10\n";
    EXPECT_EQ(chmod(program.c_str(), 0755), 0);
    port = peer_.KeepPort();
    EXPECT_TRUE(peer_.Start({socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                             "EXEC:" + telnetd + " -E " + program + ",nofork"},
                            folder_ + "/socat.log"));
    if (!peer_.WaitListening(port)) ADD_FAILURE() << Read_file(folder_ + "/socat.log");
  }
  void TearDown() override {
    peer_.Stop();
    std::filesystem::remove_all(folder_);
    TcpTest::TearDown();
  }
  PeerProcess peer_;
  std::string folder_ = qx::test::Make_temp_folder();
};

TEST_F(PeersTest, HerculesLogoReachesThe3270Screen) {
  if (qx::test::Find_program("hercules").empty()) GTEST_FAIL() << "hercules is not installed (apt-get install hercules)";
  const unsigned short port = peer_.KeepPort();
  std::ofstream(folder_ + "/hercules.cnf")
      << "CPUSERIAL 000611\nCPUMODEL 3090\nMAINSIZE 16\nNUMCPU 1\nARCHMODE S/370\nPANRATE SLOW\n"
      << "CNSLPORT 127.0.0.1:" << port << "\n0009 3215-C / noprompt\n0010.4 3270\n001F 3215\n";
  ASSERT_TRUE(peer_.Start({"hercules", "-f", folder_ + "/hercules.cnf", "-d"}, folder_ + "/hercules.log"));
  ASSERT_TRUE(peer_.WaitListening(port)) << Read_file(folder_ + "/hercules.log");
  events_.clear();
  Connect(port, "IBM-3279-2");
  ASSERT_TRUE(Wait_screen("Hercules", Screen_3270)) << Screen_3270(0);
  EXPECT_EQ(Telnet_option_is_ours(0, kOptionTerminalType), 1);
  EXPECT_EQ(Telnet_option_is_ours(0, kOptionEndOfRecord), 1);
  EXPECT_EQ(Telnet_option_is_hosts(0, kOptionEndOfRecord), 1);
  EXPECT_EQ(Telnet_option_is_ours(0, kOptionBinary), 1);
  EXPECT_EQ(Telnet_option_is_hosts(0, kOptionBinary), 1);
  EXPECT_GE(Host_records(), 1);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_3270);
}

TEST_F(PeersTest, AVtSessionOnDebiansTelnetd) {
  unsigned short port = 0;
  Serve_greeting(port);
  if (IsSkipped() || HasFailure()) return;
  events_.clear();
  Connect(port, "VT220");
  // telnetd hands the negotiated terminal type to the program as TERM
  // (in lower case).
  ASSERT_TRUE(Wait_screen("QX-GREETING vt220", Screen_vt)) << Screen_vt(0);
  EXPECT_EQ(Telnet_option_is_ours(0, kOptionTerminalType), 1);
  EXPECT_EQ(Telnet_option_is_ours(0, kOptionEcho), 0) << "the client never echoes";
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
}

// A 5250 profile against a Linux telnetd: the walk through the table goes on
// (telnetd takes the first type its terminfo knows, in another family),
// every step is reported, the status text says which type the session runs
// as, and the person is told once.
TEST_F(PeersTest, AnIbmProfileOnTelnetdWalksTheTableAndSaysWhereItEnded) {
  unsigned short port = 0;
  Serve_greeting(port);
  if (IsSkipped() || HasFailure()) return;
  FILE* told = std::tmpfile();
  qx::display::SetTellingStream(told);
  events_.clear();
  Connect(port, "IBM-3477-FC");
  const bool greeted = Wait_screen("QX-GREETING ", Screen_vt);
  qx::display::SetTellingStream(nullptr);
  ASSERT_TRUE(greeted) << Screen_vt(0);
  const int reached = Get_telnet_session(0)->terminal_type_index;
  ASSERT_GE(reached, kFirstVtHpTerminalType) << "a type of another family than the profile's";
  std::string name = g_TerminalTypes[size_t(reached)].name;
  std::string lower = name;
  for (char& c : lower) c = char(tolower(c));
  EXPECT_NE(Screen_vt(0).find("QX-GREETING " + lower), std::string::npos) << Screen_vt(0);
  // Every step of the walk, in table order.
  std::string offered;
  for (const auto& seen : events_)
    if (seen.event == TCP_EVENT_TERMINAL_TYPE) offered += char(seen.data[0]);
  std::string walk;
  for (int type = 0; type <= reached; ++type) walk += char(type);
  EXPECT_EQ(offered, walk);
  // Behind the connected message (its text comes from emulate.msg).
  const std::string status = Get_telnet_session(0)->status_text;
  EXPECT_EQ(status.substr(status.find('\n')), "\nas " + name + ", not IBM-3477-FC") << status;
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
  std::rewind(told);
  std::string text(1000, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), told));
  std::fclose(told);
  EXPECT_EQ(text, "Sablirox: Session 1: the host took none of the terminal types from IBM-3477-FC to " +
                      std::string(g_TerminalTypes[size_t(reached) - 1].name) + "; the session runs as " + name + ".\n");
}

// replay.py serves a recorded flow; its report says which of our answers
// equal the recorded client's.
class RecordedFlowTest : public PeersTest {
 protected:
  bool Serve(const char* flow) {
    python_ = qx::test::Find_program("/usr/bin/python3");
    if (python_.empty() || system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0) return false;
    port_ = peer_.KeepPort();
    report_ = folder_ + "/replay.txt";
    return peer_.Start({python_, std::string(QX_PEERS_DIR) + "/replay.py", std::string(QX_FIXTURES_DIR) + "/" + flow,
                        std::to_string(port_)},
                       report_);
  }
  std::string Report() { return Read_file(report_); }
  static std::vector<std::string> Client_steps(const std::string& report, const std::string& prefix) {
    return qx::test::Replay_client_steps(report, prefix);
  }
  std::string python_;
  std::string report_;
  unsigned short port_ = 0;
};

TEST_F(RecordedFlowTest, Tn5250SignOnScreen) {
  if (!Serve("tn5250/login.yml")) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  ASSERT_TRUE(peer_.WaitListening(port_)) << Report();
  events_.clear();
  Connect(port_, "IBM-3477-FC");
  ASSERT_TRUE(Wait_screen("Sign On", Screen_5250)) << Screen_5250(0) << Report();
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_5250);
  const std::string report = Report();
  const auto got = Client_steps(report, "C< got");
  const auto wanted = Client_steps(report, "   want");
  ASSERT_GE(got.size(), 6u) << report;
  ASSERT_GE(wanted.size(), 6u) << report;
  // The recorded client declined NEW-ENVIRON; ours offers it, the rest of
  // its first answer is the same.
  EXPECT_EQ(got[0] + got[1], "fffb27fffb18");
  EXPECT_EQ(wanted[0] + wanted[1], "fffc27fffb18");
  // Our TERMINAL-TYPE IS, END-OF-RECORD and BINARY answers are the recorded
  // client's, however the bytes were cut into reads.
  EXPECT_EQ(got[2] + got[3], wanted[2] + wanted[3]);
  EXPECT_EQ(got[4] + got[5], wanted[4] + wanted[5]);
}

TEST_F(RecordedFlowTest, Tn3270eSscpLuWelcome) {
  if (!Serve("tn3270/sscplu-login.yml")) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  ASSERT_TRUE(peer_.WaitListening(port_)) << Report();
  events_.clear();
  Connect(port_, "IBM-3278-2-E");
  ASSERT_TRUE(Wait_screen("ENTER APPLICATION NAME", Screen_3270)) << Screen_3270(0) << Report();
  EXPECT_EQ(Get_socket_record(0)->tn3270e_on, 1);
  EXPECT_EQ(Get_telnet_session(0)->tn3270e_mode, 1);
  const std::string report = Report();
  EXPECT_NE(report.find("got  fffb28 3"), std::string::npos) << report;
  EXPECT_NE(report.find("got  fffa28020749424d2d333237382d322d45fff0 19"), std::string::npos) << report;
  // After DEVICE-TYPE IS the client asks for no function; the host's
  // FUNCTIONS IS, which lists functions nobody asked for, gets no answer.
  EXPECT_NE(report.find("got  fffa280307fff0 7"), std::string::npos) << report;
  EXPECT_EQ(Get_telnet_session(0)->bytes_sent, 3u + 19u + 7u) << "nothing after the FUNCTIONS REQUEST";
}

}  // namespace
