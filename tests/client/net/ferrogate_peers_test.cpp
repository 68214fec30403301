// Sessions through the tests' own terminal proxy (tests/peers/ferrogate_proxy.py)
// to real hosts on loopback: Debian's telnetd under socat and hercules. The
// proxy cuts the client's link while it keeps the host's; the client
// resumes the proxy session, sends again what the proxy missed, and the
// session goes on with the same host program. A test whose peers are not
// installed fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/config/host_route_pages.h"
#include "client/net/host_send.h"
#include "client/net/tcp_send.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/client/net/peer_screens.h"
#include "tests/client/net/proxy_test_support.h"
#include "platform/ui/automation.h"
#include "tests/client/resource_module.h"
#include "tests/peers/peer_process.h"
#include "tests/support/process.h"

namespace {

using qx::test::PeerProcess;

// The same 20 bytes, 0x10 to 0x23, that Connect writes into the profile; the two must agree or the
// enciphered handshake fails.
constexpr char kKeyHex[] = "101112131415161718191a1b1c1d1e1f20212223";

using qx::test::Read_file;
using qx::test::Screen_3270;
using qx::test::Screen_vt;

// Runs each test twice, with and without encryption as the parameter says. A test starts the host
// first if it needs one, then the proxy, then connects session 0; the proxy's control port lets it
// cut links and read counts.
class ProxyPeersTest : public qx::test::ProxySessionTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    // The peers write their logs into the folder, so they are stopped before it is removed.
    proxy_.Stop();
    host_.Stop();
    ProxySessionTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  bool Encrypted() const { return GetParam(); }
  // The proxy on a free port; false when python3 is missing.
  bool Start_proxy(const std::string& key = kKeyHex) {
    // Only a missing python3 returns false. A proxy that fails to start or listen is reported by
    // the checks below, and the result is still true.
    const std::string python = qx::test::Find_program("/usr/bin/python3");
    if (python.empty()) return false;
    // One port carries the sessions and the other takes commands. The key is handed over in the
    // plain runs too; whether it is used depends on the client's profile.
    proxyPort_ = proxy_.KeepPort();
    controlPort_ = proxy_.KeepPort();
    EXPECT_TRUE(proxy_.Start({python, std::string(QX_PEERS_DIR) + "/ferrogate_proxy.py", std::to_string(proxyPort_),
                              std::to_string(controlPort_), "--key", key},
                             folder_ + "/proxy.log"));
    EXPECT_TRUE(proxy_.WaitListening(proxyPort_) && proxy_.WaitListening(controlPort_)) << Read_file(folder_ + "/proxy.log");
    return true;
  }
  // One command to the proxy's control port; its answer.
  std::string Control(const std::string& command) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(controlPort_);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string line = command + "\n";
      send(s, line.data(), int(line.size()), 0);
      char buffer[128];
      // An answer may arrive in pieces, so reading goes on until a newline, a closed link or an
      // error. When the connection fails the answer is empty, which no caller expects.
      while (answer.find('\n') == std::string::npos) {
        int got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, size_t(got));
      }
    }
    closesocket(s);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }
  // Session 0 on the host behind the proxy, with or without encryption.
  void Connect(unsigned short hostPort, const char* terminalType) {
    // The server entry gets the proxy's port, while the address and port set on the profile are
    // those of the host that the proxy is to call.
    HostProfile profile = Stores(proxyPort_, terminalType);
    strcpy(profile.server_ip_address, "127.0.0.1");
    profile.port_number = hostPort;
    if (Encrypted()) {
      profile.servers[0].Ferrogate_nEncryptionType = 1;
      // Writes 0x10, 0x11 and so on up to 0x23, the bytes that kKeyHex spells out.
      for (int i = 0; i < 20; ++i) profile.servers[0].Ferrogate_nEncryptionKey[i] = BYTE(0x10 + i);
      profile.servers[0].Ferrogate_nEncryptionKeyLength = 20;
    }
    Attach(0, profile);
    Telnet_connect(0);
  }
  int Connects() const {
    int count = 0;
    // Counts the connected events of session 0; the condition adds 1 when true and 0 otherwise.
    for (const auto& seen : events_) count += seen.session == 0 && seen.event == TCP_EVENT_CONNECTED;
    return count;
  }
  void Type(const std::string& text) { Send_host_data(0, 0, reinterpret_cast<const BYTE*>(text.data()), int(text.size())); }
  // Has the proxy cut the client's link (at once, or after the bytes
  // typed), then waits for the resume: one more connect.
  bool Cut_and_resume(const std::string& command, const std::string& typed = "") {
    // Counted before the cut is ordered, since the client may be back before the wait begins.
    const int before = Connects();
    EXPECT_EQ(Control(command), "ok");
    // Typed only after the proxy has confirmed the command, so that the bytes fall under the cut.
    if (!typed.empty()) Type(typed);
    // A new connect is not enough: the resume is done only when the state is back to kResumeNone,
    // after the proxy's reply.
    return Poll_until([&] { return Connects() > before && Get_telnet_session(0)->resume_state == kResumeNone; }, 5000);
  }
  bool Start_telnetd() {
    const std::string socat = qx::test::Find_program("socat");
    const std::string telnetd = qx::test::Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty()) return false;
    const std::string program = folder_ + "/counter.sh";
    // The script counts lines in its own memory. A restarted program would begin at 1 again, so a
    // count that goes on proves it is the same process. The unnamed stream closes at the end of
    // the statement, before chmod.
    std::ofstream(program) << "#!/bin/sh\necho READY\nn=0\nwhile read line; do n=$((n+1)); echo \"ECHO $n $line\"; done\n";
    chmod(program.c_str(), 0755);
    hostPort_ = host_.KeepPort();
    // Without the fork option socat takes a single connection, so the proxy has to keep its host
    // link and could not quietly open another.
    EXPECT_TRUE(host_.Start({socat, "TCP-LISTEN:" + std::to_string(hostPort_) + ",bind=127.0.0.1,reuseaddr",
                             "EXEC:" + telnetd + " -E " + program + ",nofork"},
                            folder_ + "/socat.log"));
    EXPECT_TRUE(host_.WaitListening(hostPort_));
    return true;
  }

  PeerProcess proxy_, host_;
  // Made anew for each test, so logs and scripts of different tests do not mix.
  std::string folder_ = qx::test::Make_temp_folder();
  unsigned short proxyPort_ = 0, controlPort_ = 0, hostPort_ = 0;
};

TEST_P(ProxyPeersTest, AVtSessionSurvivesCutLinksWithTheSameHostProgram) {
  if (!Start_telnetd()) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  if (!Start_proxy()) GTEST_FAIL() << "python3 is not installed (Debian python3)";
  Connect(hostPort_, "VT220");
  ASSERT_TRUE(Wait_screen("READY", Screen_vt)) << Screen_vt(0) << Read_file(folder_ + "/proxy.log");
  // A send cipher must exist exactly when the parameter asks for encryption.
  EXPECT_EQ(Get_socket_record(0)->send_cipher != nullptr, Encrypted());
  Type("one\r");
  ASSERT_TRUE(Wait_screen("ECHO 1 one", Screen_vt)) << Screen_vt(0);

  ASSERT_TRUE(Cut_and_resume("cut")) << Read_file(folder_ + "/proxy.log");
  Type("two\r");
  ASSERT_TRUE(Wait_screen("ECHO 2 two", Screen_vt)) << Screen_vt(0);

  // The proxy takes "three\r" off the wire without passing it on, then
  // the link breaks: the resume tells the client it has 6 bytes fewer than
  // were sent, and the client sends them again from its ring.
  ASSERT_TRUE(Cut_and_resume("cut 6", "three\r")) << Read_file(folder_ + "/proxy.log");
  // The six bytes are "three" and the carriage return. The count of 3 shows that the line reached
  // the same program in spite of the loss.
  ASSERT_TRUE(Wait_screen("ECHO 3 three", Screen_vt)) << Screen_vt(0);
  EXPECT_EQ(Control("stats"), "hosts=1 resumes=2 told=2") << "one host session all along, and each resume said what had come";
  // A line sent both from the ring and by the first attempt would have raised the count to 4.
  EXPECT_EQ(Screen_vt(0).find("ECHO 4"), std::string::npos) << "nothing sent twice";
}

TEST_P(ProxyPeersTest, AfterARestartSessionsDatBringsTheHostSessionBack) {
  if (!Start_telnetd()) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  if (!Start_proxy()) GTEST_FAIL() << "python3 is not installed (Debian python3)";
  Connect(hostPort_, "VT220");
  ASSERT_TRUE(Wait_screen("READY", Screen_vt)) << Screen_vt(0);
  Type("one\r");
  ASSERT_TRUE(Wait_screen("ECHO 1 one", Screen_vt)) << Screen_vt(0);

  // The client ends (its link closes without the proxy's goodbye) and
  // starts again an hour later.
  Telnet_shutdown();
  // The restart below has nothing but this file to go by, so the test stops here if it was not
  // written.
  ASSERT_TRUE(DeviceFileExists(u"\\Config\\sessions.dat"));
  Close_session_emulation(0);
  Reset_session_runtime();
  // The number of sessions is set before the records are allocated.
  g_nSessionCount = 4;
  Alloc_session_records();
  Reset_telnet_sessions();
  Reset_tcp_layer();
  // The manual clock takes milliseconds: the present time in seconds times 1000, plus 3600000 for
  // the hour. It is on while Telnet_init reads the saved entries, and the real clock returns
  // before the connection.
  qx::time::UseManualClock(int64_t(time(nullptr)) * 1000 + 3600000);
  const char* arguments[] = {"Sablirox"};
  ASSERT_EQ(Telnet_init(1, arguments), 1);
  ASSERT_NE(Resume_list(), nullptr) << "read back from sessions.dat";
  qx::time::UseRealClock();
  // Forgets the events from before the restart, so that a count of 1 below means the new
  // connection.
  events_.clear();
  Connect(hostPort_, "VT220");
  ASSERT_TRUE(Poll_until([&] { return Connects() == 1; })) << Read_file(folder_ + "/proxy.log");
  Type("two\r");
  ASSERT_TRUE(Wait_screen("ECHO 2 two", Screen_vt)) << "the same program goes on counting\n" << Screen_vt(0);
  // The one resume told no count, unlike a resume after a cut: the restarted client starts without
  // a pending resume.
  EXPECT_EQ(Control("stats"), "hosts=1 resumes=1 told=0");
}

TEST_P(ProxyPeersTest, A3270SessionOnHerculesKeepsItsScreenAcrossACut) {
  if (qx::test::Find_program("hercules").empty()) GTEST_FAIL() << "hercules is not installed (apt-get install hercules)";
  if (!Start_proxy()) GTEST_FAIL() << "python3 is not installed (Debian python3)";
  hostPort_ = host_.KeepPort();
  std::ofstream(folder_ + "/hercules.cnf")
      << "CPUSERIAL 000611\nCPUMODEL 3090\nMAINSIZE 16\nNUMCPU 1\nARCHMODE S/370\nPANRATE SLOW\n"
      << "CNSLPORT 127.0.0.1:" << hostPort_ << "\n0009 3215-C / noprompt\n0010.4 3270\n001F 3215\n";
  ASSERT_TRUE(host_.Start({"hercules", "-f", folder_ + "/hercules.cnf", "-d"}, folder_ + "/hercules.log"));
  ASSERT_TRUE(host_.WaitListening(hostPort_)) << Read_file(folder_ + "/hercules.log");
  Connect(hostPort_, "IBM-3279-2");
  ASSERT_TRUE(Wait_screen("Hercules", Screen_3270)) << Screen_3270(0);
  // Taken after the Hercules screen has appeared, so that the comparison after the cut has real
  // content.
  const std::string before = Screen_3270(0);
  ASSERT_TRUE(Cut_and_resume("cut")) << Read_file(folder_ + "/proxy.log");
  EXPECT_EQ(Screen_3270(0), before) << "the same host screen";
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_3270);
  // One resume on one host connection; the proxy's count is then confirmed from the other end by
  // the log.
  EXPECT_EQ(Control("stats"), "hosts=1 resumes=1 told=1") << "hercules kept its terminal connection";
  // Hercules itself saw one terminal connection, never closed.
  const std::string log = Read_file(folder_ + "/hercules.log");
  size_t connects = 0;
  // Counts the lines that announce a terminal. A second host connection made by the proxy would
  // add another.
  for (size_t at = log.find("connected to 3270 device"); at != std::string::npos;
       at = log.find("connected to 3270 device", at + 1)) {
    ++connects;
  }
  EXPECT_EQ(connects, 1u) << log;
  EXPECT_EQ(log.find("closed"), std::string::npos) << log;
}

// The key as the proxy's own SHA-1 makes it; empty without python3.
std::string Python_sha1(const std::string& text) {
  // The text stands between single quotes in a shell command, so it must not contain one itself.
  // Without python3 the output is empty, and the caller sees that it is not 40 characters long.
  return qx::test::First_output_line(
             "python3 -c \"import hashlib,sys; print(hashlib.sha1(sys.argv[1].encode()).hexdigest())\" '" + text +
             "' 2>/dev/null")
      .substr(0, 40);
}

TEST_P(ProxyPeersTest, AnEntryMadeInTheServerDialogConnectsWithItsCustomKey) {
  if (!Start_telnetd()) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  const std::string key = Python_sha1("secret-key-1");
  // The proxy gets the hash of the text that the dialog will be given, so the connection works
  // only if the client derives the same key from it.
  if (key.size() != 40 || !Start_proxy(key)) GTEST_FAIL() << "python3 is not installed (Debian python3)";
  ASSERT_TRUE(qx::test::Load_client_resources("resources/VUDidaduv.rsc"));
  HostProfile profile = Stores(proxyPort_, "VT220");
  strcpy(profile.server_ip_address, "127.0.0.1");
  profile.port_number = hostPort_;
  profile.servers[0].Ferrogate_nType = 4;
  // Installed before the dialog is opened, because Edit_ferrogate_server returns only once the
  // dialog is closed, which this handler does with OK.
  qx::ui::OnDialog(qx::ui::ByTemplate(218), [&](HWND dialog) {
    if (Encrypted()) {
      qx::ui::ClickButton(dialog, 1280);
      qx::ui::SetControlText(dialog, 1221, u"secret-key-1");
    }
    qx::ui::ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(Edit_ferrogate_server(nullptr, &profile.servers[0], false), IDOK);
  qx::test::Unload_client_resources();
  EXPECT_EQ(profile.servers[0].Ferrogate_nEncryptionType, Encrypted() ? 1 : 0);
  // Attached directly instead of through Connect, which would write its own key bytes over those
  // the dialog made.
  Attach(0, profile);
  Telnet_connect(0);
  ASSERT_TRUE(Wait_screen("READY", Screen_vt)) << Screen_vt(0) << Read_file(folder_ + "/proxy.log");
  EXPECT_EQ(Get_socket_record(0)->send_cipher != nullptr, Encrypted());
  Type("one\r");
  EXPECT_TRUE(Wait_screen("ECHO 1 one", Screen_vt)) << Screen_vt(0);
}

TEST_P(ProxyPeersTest, TheProxysRefusalIsTheStatusText) {
  if (!Start_proxy()) GTEST_FAIL() << "python3 is not installed (Debian python3)";
  // Makes the proxy answer with error status 12, which the parser turns into the text expected
  // below.
  EXPECT_EQ(Control("errorstatus 12"), "ok");
  const qx::test::RefusingLoopbackPort refusing;
  Connect(refusing.Port(), "VT220");
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_LOST); }));
  // The %s at the start of the parser's text has been replaced by the alias Stores.
  EXPECT_STREQ(Get_telnet_session(0)->status_text, "Stores Ferrogate Error: Host service rejected the connection");
  // The refused attempt left no host session behind and counted as no resume.
  EXPECT_EQ(Control("stats"), "hosts=0 resumes=0 told=0");
}

INSTANTIATE_TEST_SUITE_P(EncryptionOffAndOn, ProxyPeersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The parameter becomes part of the test name, so a failure shows at
                           // once which of the two runs it belongs to.
                           return info.param ? std::string("Enciphered") : std::string("Plain");
                         });

}  // namespace
