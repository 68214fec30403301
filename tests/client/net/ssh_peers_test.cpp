// SSH sessions through the SSH extension library the build made (SshExt)
// against Debian's sshd, run by the test as its own process on a free
// loopback port with a configuration, host key and user keys of its own
// and a small script as the forced command. The user keys are kept in
// SSHAUTH.DAT in the escaped form; the host key is accepted through the
// client's message box, or provisioned among SSHAUTH.DAT's known host
// keys. Sessions: a direct VT session (the key, then an
// encrypted key whose passphrase is typed on the terminal), a 5250 session
// tunnelled to replay.py, a VT session tunnelled to Debian's telnetd whose
// key's passphrase is asked in the client's input dialog, and sessions
// through the tests' HTTP, SOCKS and telnet proxies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/ssh_connection.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/runtime_services.h"
#include "client/net/net_services.h"
#include "client/net/telnet_layer.h"
#include "client/runtime/session.h"
#include "tests/client/net/peer_screens.h"
#include "tests/client/net/telnet_test_support.h"
#include "tests/client/resource_module.h"
#include "tests/peers/peer_process.h"
#include "tests/peers/sshd_peer.h"
#include "tests/support/machine_lock.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::Find_program;
using qx::test::PeerProcess;
using qx::test::Read_file;
using qx::test::Screen_5250;
using qx::test::Screen_vt;

using qx::test::SshdPeer;

constexpr WORD kPlainKey = SshdPeer::kPlainKey;
constexpr WORD kEncryptedKey = SshdPeer::kEncryptedKey;

class SshPeersTest : public qx::test::TcpTest {
 protected:
  // A tunnel listens on the fixed port of its session, which the same
  // tests of another build may be using.
  qx::test::MachineLock tunnelPorts_{"ssh-tunnel-ports"};

  void SetUp() override {
    TcpTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string why = sshd_.Start(folder_);
    if (!why.empty()) GTEST_FAIL() << why;
    sshPort_ = sshd_.Port();
    user_ = sshd_.User();
    ssh_ = new CSshExtensionInterface;
    ASSERT_TRUE(ssh_->Initialize(u"SshExt.dll")) << "SshExt was not built (apt-get install libssh-dev) or does not load";
    g_pSshExtension = ssh_;
    CreateDirectoryW(u"\\Program Files", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\SSHAUTH.DAT", sshd_.Ssh_auth_file());
  }
  void TearDown() override {
    for (int session = 0; session < 4; ++session) {
      TcpSocketRecord* record = Get_socket_record(session);
      if (record && record->state != SOCKET_CLOSED) Tcp_close_connection(session, CLOSE_ORDERLY, 0);
    }
    g_pSshExtension = nullptr;
    if (ssh_) ssh_->Shutdown();
    delete ssh_;
    ssh_ = nullptr;
    sshd_.Stop();
    host_.Stop();
    proxy_.Stop();
    std::filesystem::remove_all(folder_);
    TcpTest::TearDown();
  }

  HostProfile Ssh_profile(unsigned short port, const char* terminalType, WORD key) {
    HostProfile profile = qx::test::Loopback_profile(port, terminalType);
    profile.bSshEnable = 1;
    profile.nSshPrivateKeyID = key;
    profile.bSsh2PrivateKey = 1;
    strncpy(profile.szSshLoginName, user_.c_str(), sizeof profile.szSshLoginName - 1);
    return profile;
  }
  // A tunnel through the test's sshd to a host on `hostPort`.
  HostProfile Tunnel_profile(unsigned short hostPort, const char* terminalType, WORD key) {
    HostProfile profile = Ssh_profile(hostPort, terminalType, key);
    profile.bSshTunnel = 1;
    strcpy(profile.szSshTunnelAddress, "127.0.0.1");
    profile.nSshTunnelPort = sshPort_;
    return profile;
  }
  // A host that runs the greeting for each connection (socat, listening on
  // loopback); its port in `port`.
  ::testing::AssertionResult Start_greeting_host(unsigned short* port) {
    const std::string socat = Find_program("socat");
    if (socat.empty()) return ::testing::AssertionFailure() << "socat is not installed (apt-get install socat)";
    *port = host_.KeepPort();
    if (!host_.Start({socat, "TCP-LISTEN:" + std::to_string(*port) + ",bind=127.0.0.1,reuseaddr,fork",
                      "EXEC:" + sshd_.Greeting()},
                     folder_ + "/socat.log"))
      return ::testing::AssertionFailure() << "socat did not start";
    if (!host_.WaitListening(*port)) return ::testing::AssertionFailure() << "socat does not listen";
    return ::testing::AssertionSuccess();
  }
  void Connect(const HostProfile& profile) {
    Use_host(0, profile);
    Telnet_connect(0);
  }
  void Type(const std::string& text) { Tcp_send(0, reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size())); }
  // The logins sshd has accepted so far.
  size_t Logins() {
    const std::string log = sshd_.Log();
    size_t count = 0;
    for (size_t at = log.find("Accepted publickey"); at != std::string::npos; at = log.find("Accepted publickey", at + 1))
      ++count;
    return count;
  }
  std::string Known_hosts() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\SshHostKeys.txt"); }

  std::string folder_ = qx::test::Make_temp_folder();
  std::string user_;
  unsigned short sshPort_ = 0;
  SshdPeer sshd_;
  PeerProcess host_;
  PeerProcess proxy_;
  CSshExtensionInterface* ssh_ = nullptr;
};

// The key from SSHAUTH.DAT logs in; the unknown host key is asked about
// once and kept; the shell runs on a pty of the session's terminal type.
TEST_F(SshPeersTest, ADirectVtSessionLogsInWithTheKeyFromSshAuth) {
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Ssh_profile(sshPort_, "VT220", kPlainKey));
  ASSERT_TRUE(Wait_screen("QX-SSH-HELLO TERM=vt220", Screen_vt)) << Screen_vt(0) << sshd_.Log();
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"is not known"), std::u16string::npos);
  EXPECT_NE(boxes[0].text.find(u"SHA256:"), std::u16string::npos);
  EXPECT_EQ(boxes[0].caption, u"Quorvane SSH");
  EXPECT_NE(Known_hosts().find("127.0.0.1:" + std::to_string(sshPort_) + " ssh-ed25519 "), std::string::npos);
  Type("typed over ssh\r");
  ASSERT_TRUE(Wait_screen("GOT:typed over ssh", Screen_vt)) << Screen_vt(0);
  EXPECT_TRUE(Saw(0, TCP_EVENT_CONNECTED));
}

// An encrypted key's passphrase is asked on the terminal of a direct
// session and typed there; the host key known from before asks nothing.
TEST_F(SshPeersTest, TheEncryptedKeysPassphraseIsTypedOnTheTerminal) {
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Ssh_profile(sshPort_, "VT100", kEncryptedKey));
  ASSERT_TRUE(Wait_screen("Passphrase for key 8:", Screen_vt)) << Screen_vt(0);
  Type("wrong\r");
  ASSERT_TRUE(Wait_screen("Wrong passphrase", Screen_vt)) << Screen_vt(0);
  Type(std::string(SshdPeer::kPassphrase) + "\r");
  ASSERT_TRUE(Wait_screen("QX-SSH-HELLO TERM=vt100", Screen_vt)) << Screen_vt(0);
  EXPECT_EQ(Screen_vt(0).find(SshdPeer::kPassphrase), std::string::npos) << "a passphrase is not echoed";
}

TEST_F(SshPeersTest, AnUnknownHostKeyIsRefusedWhenOnlyKnownHostsAreAllowed) {
  HostProfile profile = Ssh_profile(sshPort_, "VT220", kPlainKey);
  profile.bSshHostListOnly = 1;
  Connect(profile);
  ASSERT_TRUE(Wait_screen("is not among the known host keys", Screen_vt)) << Screen_vt(0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "nothing is asked";
  ASSERT_TRUE(Poll_until([&] { return Get_socket_record(0)->state == SOCKET_CLOSED; }));
}

// Nobody is there to answer (no display, no queued answer): the unknown
// host key is refused and not kept.
TEST_F(SshPeersTest, AnUnknownHostKeyNobodyAnswersIsRefusedAndNotKept) {
  Connect(Ssh_profile(sshPort_, "VT220", kPlainKey));
  ASSERT_TRUE(Wait_screen("was not accepted", Screen_vt)) << Screen_vt(0);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"is not known"), std::u16string::npos);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(Known_hosts().find("127.0.0.1:" + std::to_string(sshPort_)), std::string::npos) << Known_hosts();
  EXPECT_EQ(Logins(), 0u);
  ASSERT_TRUE(Poll_until([&] { return Get_socket_record(0)->state == SOCKET_CLOSED; }));
}

// The known host keys of SSHAUTH.DAT (as the host profile editor keeps
// them): a provisioned key logs in without a question and is not copied
// into the accepted keys, also one named by a wildcard pattern; another key
// named for the server is refused with both fingerprints; a key named for
// another server, or excluded by a negated pattern, does not count.
TEST_F(SshPeersTest, ProvisionedHostKeysDecideWithoutAQuestion) {
  const std::string port = std::to_string(sshPort_);
  const std::string hostKey = sshd_.Public_key("host_key.pub");
  const std::string otherKey = sshd_.Public_key("plain_key.pub");
  const std::string hostPrint = sshd_.Fingerprint("host_key.pub");
  const std::string otherPrint = sshd_.Fingerprint("plain_key.pub");
  ASSERT_FALSE(hostPrint.empty());
  ASSERT_FALSE(otherPrint.empty());
  struct Case {
    std::vector<std::string> known;
    BYTE listOnly;
    std::vector<std::string> shown;  // on the screen; none: the login goes through
    size_t boxes;
  } cases[] = {
      {{hostKey}, 0, {}, 0},
      {{hostKey}, 1, {}, 0},
      {{"127.0.0.1:" + port + " " + hostKey}, 1, {}, 0},
      {{"otherhost,[127.0.0.1]:" + port + " " + hostKey}, 0, {}, 0},
      {{"* " + hostKey}, 1, {}, 0},
      {{"[127.0.0.*]:" + port + " " + hostKey}, 1, {}, 0},
      {{"![127.0.0.1]:" + port + ",* " + hostKey}, 1, {"is not among the known host keys"}, 0},
      {{otherKey, "[127.0.0.1]:" + port + " " + otherKey}, 0,
       {"not the one provisioned", "Provisioned: ssh-ed25519 " + otherPrint, "Presented: ssh-ed25519 " + hostPrint}, 0},
      {{"127.0.0.1:1 " + otherKey}, 1, {"is not among the known host keys"}, 0},
      {{"127.0.0.1:1 " + otherKey}, 0, {"was not accepted"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.known.back() + (c.listOnly ? " (only known hosts)" : ""));
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\SSHAUTH.DAT", sshd_.Ssh_auth_file(c.known));
    HostProfile profile = Ssh_profile(sshPort_, "VT220", kPlainKey);
    profile.bSshHostListOnly = c.listOnly;
    const size_t logins = Logins();
    Connect(profile);
    if (c.shown.empty()) {
      ASSERT_TRUE(Poll_until([&] { return Logins() > logins; })) << Screen_vt(0) << sshd_.Log();
    } else {
      for (const std::string& text : c.shown) ASSERT_TRUE(Wait_screen(text, Screen_vt)) << Screen_vt(0);
      EXPECT_EQ(Logins(), logins);
      // The refusal ends the session (told in the pass after its words).
      ASSERT_TRUE(Poll_until([&] { return Get_telnet_session(0)->connect_state == kTelnetNotConnected; }));
    }
    EXPECT_EQ(qx::ui::TakeMessageBoxes().size(), c.boxes);
    EXPECT_EQ(Known_hosts(), "") << "only what a person accepted is kept";
    if (Get_socket_record(0)->state != SOCKET_CLOSED) Tcp_close_connection(0, CLOSE_ORDERLY, 0);
    Reset_telnet_sessions();
    Get_session_record(0)->connect_state = 0;
  }
}

TEST_F(SshPeersTest, ATn5250SessionTunnelledToReplay) {
  if (system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-yaml is not installed (apt-get install python3-yaml)";
  const unsigned short hostPort = host_.KeepPort();
  ASSERT_TRUE(host_.Start({"/usr/bin/python3", std::string(QX_PEERS_DIR) + "/replay.py",
                           std::string(QX_FIXTURES_DIR) + "/tn5250/login.yml", std::to_string(hostPort)},
                          folder_ + "/replay.txt"));
  ASSERT_TRUE(host_.WaitListening(hostPort));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Tunnel_profile(hostPort, "IBM-3477-FC", kPlainKey));
  ASSERT_TRUE(Wait_screen("Sign On", Screen_5250)) << Screen_5250(0) << sshd_.Log() << "replay.py:\n"
                                                    << Read_file(folder_ + "/replay.txt");
  EXPECT_EQ(ntohs(Get_socket_record(0)->peer_address.sin_port), kSshTunnelFirstPort)
      << "session 1 reaches its host through its tunnel port";
}

// A VT session to Debian's telnetd through the tunnel; the key's
// passphrase is asked in the client's input dialog, which the test answers.
TEST_F(SshPeersTest, AVtSessionTunnelledToTelnetdAsksThePassphraseInTheDialog) {
  const std::string socat = Find_program("socat");
  const std::string telnetd = Find_program("/usr/sbin/telnetd");
  if (socat.empty() || telnetd.empty())
    GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  const unsigned short hostPort = host_.KeepPort();
  ASSERT_TRUE(host_.Start({socat, "TCP-LISTEN:" + std::to_string(hostPort) + ",bind=127.0.0.1,reuseaddr",
                           "EXEC:" + telnetd + " -E " + sshd_.Greeting() + ",nofork"},
                          folder_ + "/socat.log"));
  ASSERT_TRUE(host_.WaitListening(hostPort));
  std::u16string prompt;
  qx::ui::OnDialog(qx::ui::ByTemplate(3005), [&](HWND dialog) {
    prompt = qx::ui::ControlText(dialog, 1160);
    qx::ui::TypeText(dialog, 1161, qx::Widen(SshdPeer::kPassphrase));
    qx::ui::ClickButton(dialog, IDOK);
  });
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Tunnel_profile(hostPort, "VT220", kEncryptedKey));
  ASSERT_TRUE(Wait_screen("QX-SSH-HELLO TERM=vt220", Screen_vt)) << Screen_vt(0) << sshd_.Log();
  EXPECT_EQ(prompt, u"Passphrase for key 8:");
}

// The tunnel logs in as the person, so its local port serves the client's
// own connection only: another program that connects there is closed at
// once and never reaches the host, and the session goes on.
TEST_F(SshPeersTest, TheTunnelsPortClosesAConnectionFromAnotherProgram) {
  unsigned short hostPort = 0;
  ASSERT_TRUE(Start_greeting_host(&hostPort));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Tunnel_profile(hostPort, "VT220", kPlainKey));
  ASSERT_TRUE(Wait_screen("QX-SSH-HELLO", Screen_vt)) << Screen_vt(0) << sshd_.Log();
  const unsigned short tunnelPort = ntohs(Get_socket_record(0)->peer_address.sin_port);
  // The other program says a line and prints all it is sent until the end.
  const std::string program = folder_ + "/intruder.py";
  std::ofstream(program) << "import socket, sys\n"
                            "data = b''\n"
                            "try:\n"
                            "    s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), 10)\n"
                            "    s.settimeout(30)\n"
                            "    s.sendall(b'intruder\\n')\n"
                            "    while True:\n"
                            "        chunk = s.recv(4096)\n"
                            "        if not chunk: break\n"
                            "        data += chunk\n"
                            "except OSError:\n"
                            "    pass\n"
                            "print(repr(data))\n";
  std::string printed;
  if (FILE* pipe = popen(("/usr/bin/python3 " + program + " " + std::to_string(tunnelPort)).c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    pclose(pipe);
  }
  EXPECT_EQ(printed, "b''\n") << "the other program was served (or refused)";
  EXPECT_EQ(Read_file(folder_ + "/got.txt").find("intruder"), std::string::npos) << "the host heard the other program";
  Type("still mine\n");  // the host reads a line; no telnet turns CR into one
  ASSERT_TRUE(Wait_screen("GOT:still mine", Screen_vt)) << Screen_vt(0);
}

// Connects to the loopback port from this very process, as a WEB page of
// another session would, as soon as something listens there (until `stop`);
// what it is sent back until the end, and whether it got in at all.
std::string Call_port_from_this_process(unsigned short port, const std::atomic<bool>& stop, bool* connected) {
  *connected = false;
  std::string data;
  while (!stop && !*connected) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      *connected = true;
      send(s, "intruder\n", 9, 0);
      for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{30, 0};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
        char buffer[512];
        const int got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        data.append(buffer, size_t(got));
      }
    }
    closesocket(s);
    std::this_thread::yield();
  }
  return data;
}

// The tunnel serves the connection the session opened, named by its local
// port, and nothing else of the client's own process: a connection that
// reaches the port first, as soon as it listens, is closed unserved, and
// once the session's connection is in, the port no longer listens.
TEST_F(SshPeersTest, TheTunnelServesOnlyTheSessionsOwnConnection) {
  unsigned short hostPort = 0;
  ASSERT_TRUE(Start_greeting_host(&hostPort));
  std::atomic<bool> stop{false};
  bool early = false;
  std::string earlyData;
  std::thread racer([&] { earlyData = Call_port_from_this_process(kSshTunnelFirstPort, stop, &early); });
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(Tunnel_profile(hostPort, "VT220", kPlainKey));
  const bool up = Wait_screen("QX-SSH-HELLO", Screen_vt);
  stop = true;
  racer.join();
  ASSERT_TRUE(up) << Screen_vt(0) << sshd_.Log();
  // Whether the racer reached the port before the session is up to the
  // scheduler; when it did, it was not served.
  if (early) {
    EXPECT_EQ(earlyData, "") << "a connection of the process before the session's own was served";
  }

  SOCKET late = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kSshTunnelFirstPort);
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  const bool lateIn = connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  closesocket(late);
  EXPECT_FALSE(lateIn) << "the tunnel's port still listens";
  Type("still mine\n");
  ASSERT_TRUE(Wait_screen("GOT:still mine", Screen_vt)) << Screen_vt(0);
}

// What the wait for a silent SSH server lets run: a message posted to a
// window of the client's thread, the idle pass, and the person's close of
// the session, which ends the wait. Each is counted when it comes.
struct TunnelWaitWitness {
  static constexpr UINT kProbe = WM_USER + 7;
  static inline std::atomic<bool> probed{false};
  static inline int idlePasses = 0;
  static inline std::string statusDuringWait;
  static inline std::string statusAfterSecondConnect;
  static inline int stateAfterSecondConnect = 0;
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kProbe) return DefWindowProcW(window, message, wParam, lParam);
    const TelnetSession* telnet = Get_telnet_session(0);
    statusDuringWait = telnet->status_text;
    // What a connect message or a key that came meanwhile does.
    Telnet_connect(0);
    statusAfterSecondConnect = telnet->status_text;
    stateAfterSecondConnect = telnet->connect_state;
    probed = true;
    Telnet_close_session(0, 1, 1);  // the person's Disconnect
    return 0;
  }
};

// A tunnel's SSH server that accepts and says nothing holds up its own
// session alone: while the client waits for it, window messages are taken
// and the idle pass runs (so other sessions' keys and the monitor's console
// are served), the session's status tells what it waits for, a second
// connect of the session meanwhile changes nothing, and closing the
// session ends the wait at once with its SSH connection closed.
// The wait held the client's thread for its 120 seconds before.
TEST_F(SshPeersTest, ASilentTunnelServerHoldsUpItsOwnSessionAlone) {
  qx::test::LoopbackPeer silent;
  silent.KeepOpen(true);
  HostProfile profile = Tunnel_profile(23, "VT220", kPlainKey);
  profile.nSshTunnelPort = silent.Port();

  const RuntimeServices runtime = Runtime_services();
  RuntimeServices pumping = runtime;
  pumping.pump_messages = [](int) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return 0;
  };
  Set_runtime_services(pumping);
  const NetServices net = Net_services();
  NetServices counting = net;
  counting.shell.process_idle_routines = [] { ++TunnelWaitWitness::idlePasses; };
  Set_net_services(counting);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TunnelWaitWitness::Procedure;
  windowClass.lpszClassName = u"QxTunnelWaitWitness";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, u"QxTunnelWaitWitness", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  TunnelWaitWitness::probed = false;
  TunnelWaitWitness::idlePasses = 0;

  // Once the SSH server has the connection the wait is on: the probe is
  // posted then. Unanswered, the server hangs up, which ends the wait
  // without the client's help.
  std::atomic<bool> accepted{false};
  std::thread prober([&] {
    accepted = silent.WaitAccepted(static_cast<int>(qx::test::Scaled(std::chrono::milliseconds(10000)).count()));
    if (!accepted) return;
    PostMessageW(window, TunnelWaitWitness::kProbe, 0, 0);
    const auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    while (!TunnelWaitWitness::probed && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!TunnelWaitWitness::probed) silent.Reset();
  });
  Connect(profile);
  prober.join();
  Set_runtime_services(runtime);
  Set_net_services(net);
  DestroyWindow(window);

  ASSERT_TRUE(accepted) << "the tunnel's SSH connection never reached the server";
  EXPECT_TRUE(TunnelWaitWitness::probed) << "no message was taken during the wait";
  EXPECT_GT(TunnelWaitWitness::idlePasses, 1) << "the idle pass did not run during the wait";
  EXPECT_EQ(TunnelWaitWitness::statusDuringWait, "Waiting for the SSH tunnel through 127.0.0.1");
  EXPECT_EQ(TunnelWaitWitness::statusAfterSecondConnect, TunnelWaitWitness::statusDuringWait)
      << "a second connect during the wait";
  EXPECT_EQ(TunnelWaitWitness::stateAfterSecondConnect, kTelnetConnecting);
  const TelnetSession* telnet = Get_telnet_session(0);
  EXPECT_EQ(telnet->connect_state, kTelnetNotConnected);
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED) << "no connection to the tunnel's port after the close";
  EXPECT_TRUE(silent.WaitClientClosed(static_cast<int>(qx::test::Scaled(std::chrono::milliseconds(10000)).count())))
      << "the SSH connection was left open";
  const std::vector<int> events = Events_of(0);
  EXPECT_EQ(std::count(events.begin(), events.end(), int{TCP_EVENT_SSH_FAILED}), 0) << "the close said it all";
}

// The proxy of the tests (HTTP CONNECT, 407 until the credentials are
// right) carries the SSH connection.
TEST_F(SshPeersTest, ADirectSessionThroughTheHttpProxy) {
  const unsigned short proxyPort = proxy_.KeepPort();
  ASSERT_TRUE(proxy_.Start({"/usr/bin/python3", std::string(QX_PEERS_DIR) + "/web_server.py", "--proxy", "--port",
                            std::to_string(proxyPort)},
                           folder_ + "/proxy.log"));
  ASSERT_TRUE(proxy_.WaitListening(proxyPort));
  HostProfile profile = Ssh_profile(sshPort_, "VT220", kPlainKey);
  profile.nProxyType = 3;
  strcpy(profile.szProxyHost, "127.0.0.1");
  profile.nProxyPort = proxyPort;
  strcpy(profile.szProxyUsername, "ada");
  strcpy(profile.szProxyPassword, "wrong");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Connect(profile);
  ASSERT_TRUE(Wait_screen("407", Screen_vt)) << Screen_vt(0);
  ASSERT_TRUE(Poll_until([&] {
    return Get_socket_record(0)->state == SOCKET_CLOSED && Get_telnet_session(0)->connect_state == kTelnetNotConnected;
  }));
  Reset_telnet_sessions();
  Get_session_record(0)->connect_state = 0;
  strcpy(profile.szProxyPassword, "secret");
  events_.clear();
  Connect(profile);
  ASSERT_TRUE(Wait_screen("QX-SSH-HELLO", Screen_vt)) << Screen_vt(0) << Read_file(folder_ + "/proxy.log");
}

// The SOCKS and telnet proxies of the tests (tests/peers/socks_proxy.py)
// carry the connection; a proxy method the library does not know fails
// with its reason on the terminal.
TEST_F(SshPeersTest, DirectSessionsThroughSocksAndTelnetProxies) {
  const unsigned short proxyPort = proxy_.KeepPort();
  const std::string log = folder_ + "/socks.log";
  ASSERT_TRUE(proxy_.Start({"/usr/bin/python3", std::string(QX_PEERS_DIR) + "/socks_proxy.py", std::to_string(proxyPort),
                            "--user", "ada", "--password", "pw", "--log", log},
                           folder_ + "/socks.out"));
  ASSERT_TRUE(proxy_.WaitListening(proxyPort));
  const std::string port = std::to_string(sshPort_);
  struct Case {
    BYTE method, dns;
    const char* host;
    const char* user;
    const char* password;
    std::string logged;  // the proxy's line, or the reason on the screen
  } cases[] = {
      {1, 1, "127.0.0.1", "", "", "socks4 127.0.0.1:" + port + " -"},
      {1, 2, "localhost", "", "", "socks4a localhost:" + port + " -"},
      {2, 2, "localhost", "ada", "pw", "socks5 localhost:" + port + " ada"},
      {2, 1, "localhost", "ada", "pw", "socks5 127.0.0.1:" + port + " ada"},
      {4, 0, "127.0.0.1", "", "", "telnet 127.0.0.1:" + port + " -"},
      {5, 0, "127.0.0.1", "", "", "The proxy method 5 is not one this library can use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " to " + c.host);
    HostProfile profile = Ssh_profile(sshPort_, "VT220", kPlainKey);
    strcpy(profile.server_ip_address, c.host);
    profile.nProxyType = c.method;
    profile.nProxyDNS = c.dns;
    strcpy(profile.szProxyHost, "127.0.0.1");
    profile.nProxyPort = proxyPort;
    strcpy(profile.szProxyUsername, c.user);
    strcpy(profile.szProxyPassword, c.password);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    const size_t logins = Logins();
    Connect(profile);
    if (c.method == 5) {
      ASSERT_TRUE(Wait_screen(c.logged, Screen_vt)) << Screen_vt(0);
    } else {
      // The screen keeps the greeting of the case before: the proxy's log
      // and sshd's tell this case's connection and login.
      ASSERT_TRUE(Poll_until([&] {
        return Read_file(log).find(c.logged + "\n") != std::string::npos && Logins() > logins;
      })) << Read_file(log) << sshd_.Log();
    }
    if (Get_socket_record(0)->state != SOCKET_CLOSED) Tcp_close_connection(0, CLOSE_ORDERLY, 0);
    Reset_telnet_sessions();
    Get_session_record(0)->connect_state = 0;
  }
}

}  // namespace
