// TLS sessions through the SSL extension library the build made (SslExt)
// against real peers on loopback: Debian's openssl s_server as a VT host,
// socat's OPENSSL-LISTEN in front of replay.py (TN5250) and hercules
// (TN3270), and openssl s_client against the accepting side the session
// monitor uses. The certificates are made by tests/peers/web_server.py
// --make-certs: a test authority (in CertList.pem), a good certificate for
// localhost and 127.0.0.1, an expired one, one for another name and a
// self-signed one.
#include <gtest/gtest.h>


#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/net/link_io.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "tests/client/net/peer_screens.h"
#include "tests/client/net/telnet_test_support.h"
#include "tests/peers/peer_process.h"
#include "tests/support/mapped_libraries.h"

namespace {

using qx::test::Find_program;
using qx::test::PeerProcess;
using qx::test::Read_file;
using qx::test::Screen_3270;
using qx::test::Screen_5250;
using qx::test::Screen_vt;

std::string g_certs;  // the certificates, made once for the test program

// Runs one test of this program again in a process of its own, for a test
// whose library an earlier test of this process loaded for good: true when
// it passes there, with what it printed in `output`.
bool Passes_in_its_own_process(const std::string& test, std::string& output) {
  if (std::getenv("QX_IN_ITS_OWN_PROCESS")) {
    output = "the library is loaded at the start of a process of its own";
    return false;
  }
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string log = (std::filesystem::temp_directory_path() / ("qx-alone-" + std::to_string(getpid()))).string();
  const std::string command =
      "QX_IN_ITS_OWN_PROCESS=1 '" + self.string() + "' --gtest_filter='" + test + "' > '" + log + "' 2>&1";
  const bool passed = std::system(command.c_str()) == 0;
  output = Read_file(log);
  std::filesystem::remove(log);
  return passed;
}

class SslPeersTest : public qx::test::TcpTest {
 protected:
  static void SetUpTestSuite() {
    if (!g_certs.empty() || Find_program("openssl").empty() || Find_program("/usr/bin/python3").empty()) return;
    const std::string folder = qx::test::Make_temp_folder();
    const std::string command = "/usr/bin/python3 " + std::string(QX_PEERS_DIR) + "/web_server.py --make-certs " +
                                folder + " > " + folder + "/make.log 2>&1";
    if (system(command.c_str()) == 0) g_certs = folder;
  }

  void SetUp() override {
    TcpTest::SetUp();
    if (HasFatalFailure()) return;
    if (g_certs.empty()) GTEST_FAIL() << "openssl or python3 is not installed (apt-get install openssl python3)";
    strcpy(configFolder_, "\\Config");
    savedConfigFolder_ = g_pszConfigFolder;
    g_pszConfigFolder = configFolder_;
    CreateDirectoryW(u"\\Config", nullptr);
  }
  void TearDown() override {
    for (int session = 0; session < 4; ++session) {
      TcpSocketRecord* record = Get_socket_record(session);
      if (record && record->state != SOCKET_CLOSED) Tcp_close_connection(session, CLOSE_ORDERLY, 0);
    }
    peer_.Stop();
    second_.Stop();
    Drop_ssl();
    g_pszConfigFolder = savedConfigFolder_;
    std::filesystem::remove_all(folder_);
    TcpTest::TearDown();
  }

  // The library loaded as the client loads it, with the test authority in
  // CertList.pem (unless `trusted` is false).
  void Load_ssl(bool trusted = true) {
    if (trusted) WriteDeviceFile(u"\\Config\\CertList.pem", Read_file(g_certs + "/ca.pem"));
    ssl_ = new CSslExtensionInterface;
    ASSERT_TRUE(ssl_->Initialize(u"SslExt.dll")) << "SslExt was not built or does not load";
    g_pSslExtension = ssl_;
  }

  // openssl s_server with the certificate `name`, reading what it sends
  // from a file the test appends to; its output (what the client sent)
  // in s_server.out.
  bool Serve_tls(const std::string& name, unsigned short& port) {
    port = peer_.KeepPort();
    input_ = folder_ + "/host-input";
    std::ofstream(input_).close();
    const std::string command = "exec tail -n +1 -s 0.05 -f '" + input_ + "' | exec openssl s_server -quiet -accept 127.0.0.1:" +
                                std::to_string(port) + " -cert '" + g_certs + "/" + name + ".pem' -key '" + g_certs +
                                "/" + name + ".key'";
    if (!peer_.Start({"/bin/sh", "-c", command}, folder_ + "/s_server.out")) return false;
    return peer_.WaitListening(port);
  }
  void Drop_ssl() {
    g_pSslExtension = nullptr;
    if (ssl_) ssl_->Shutdown();
    delete ssl_;
    ssl_ = nullptr;
  }
  // socat's OPENSSL-LISTEN with the good certificate in front of a host.
  bool Serve_through_socat(const std::string& socat, unsigned short hostPort, unsigned short& port) {
    port = peer_.KeepPort();
    return peer_.Start({socat,
                        "OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,cert=" + g_certs +
                            "/good.pem,key=" + g_certs + "/good.key,verify=0",
                        "TCP:127.0.0.1:" + std::to_string(hostPort)},
                       folder_ + "/socat.log") &&
           peer_.WaitListening(port);
  }
  void Host_sends(const std::string& text) { std::ofstream(input_, std::ios::app) << text; }
  std::string Host_received() { return Read_file(folder_ + "/s_server.out"); }

  void Connect(unsigned short port, const char* terminalType, BYTE sslMode) {
    HostProfile profile = qx::test::Loopback_profile(port, terminalType);
    profile.nSslSupport = sslMode;
    Use_host(0, profile);
    Telnet_connect(0);
  }

  PeerProcess peer_;
  PeerProcess second_;
  std::string folder_ = qx::test::Make_temp_folder();
  std::string input_;
  CSslExtensionInterface* ssl_ = nullptr;
  char configFolder_[MAX_PATH] = {};
  char* savedConfigFolder_ = nullptr;
};

TEST_F(SslPeersTest, AVtSessionWithTheCertificateCheckedAgainstSServer) {
  Load_ssl();
  EXPECT_EQ(Is_ssl_cert_list_valid(), 1);
  unsigned short port = 0;
  ASSERT_TRUE(Serve_tls("good", port)) << Host_received();
  Connect(port, "VT220", 2);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED) || Saw(0, 14) || Saw(0, 15); }));
  ASSERT_TRUE(Saw(0, TCP_EVENT_CONNECTED)) << "events end with " << events_.back().event;
  Host_sends("Hello over TLS\r\n");
  ASSERT_TRUE(Wait_screen("Hello over TLS", Screen_vt)) << Screen_vt(0);
  const std::string typed = "typed on the device\r";
  Tcp_send(0, reinterpret_cast<const BYTE*>(typed.data()), static_cast<int>(typed.size()));
  ASSERT_TRUE(Poll_until([&] { return Host_received().find("typed on the device") != std::string::npos; }))
      << Host_received();
}

// The library makes its client context, and reads the certificate list
// named at initialisation, at the first connection rather than at the
// client's start: a list changed in between is the one the check uses.
TEST_F(SslPeersTest, TheCertificateListIsReadAtTheFirstConnectionNotAtInitialisation) {
  WriteDeviceFile(u"\\Config\\CertList.pem", Read_file(g_certs + "/selfsigned.pem"));
  Load_ssl(false);
  WriteDeviceFile(u"\\Config\\CertList.pem", Read_file(g_certs + "/ca.pem"));
  unsigned short port = 0;
  ASSERT_TRUE(Serve_tls("good", port)) << Host_received();
  Connect(port, "VT220", 2);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED) || Saw(0, 14) || Saw(0, 15); }));
  EXPECT_TRUE(Saw(0, TCP_EVENT_CONNECTED)) << "events end with " << events_.back().event;
}

// OpenSSL, half the symbol lookups of a start, is loaded at the first
// connection: the library loaded and set up as every start does it, and
// offered the pumped messages, has not loaded it.
TEST_F(SslPeersTest, OpenSslIsLoadedAtTheFirstConnectionNotWithTheLibrary) {
  if (qx::test::Library_mapped("libssl.so") || qx::test::Library_mapped("libcrypto.so")) {
    // An earlier test of this process connected, and OpenSSL stays.
    std::string output;
    EXPECT_TRUE(Passes_in_its_own_process(
        "SslPeersTest.OpenSslIsLoadedAtTheFirstConnectionNotWithTheLibrary", output))
        << output;
    return;
  }
  Load_ssl();
  for (int i = 0; i < 200; ++i) ssl_->AddRandomEvent(WM_CHAR, 'a', i);
  EXPECT_FALSE(qx::test::Library_mapped("libssl.so")) << qx::test::Mapped_libraries();
  EXPECT_FALSE(qx::test::Library_mapped("libcrypto.so")) << qx::test::Mapped_libraries();
  unsigned short port = 0;
  ASSERT_TRUE(Serve_tls("good", port)) << Host_received();
  Connect(port, "VT220", 2);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED) || Saw(0, 14) || Saw(0, 15); }));
  EXPECT_TRUE(Saw(0, TCP_EVENT_CONNECTED)) << "events end with " << events_.back().event;
  EXPECT_TRUE(qx::test::Library_mapped("libssl.so"));
}

// With the check (SSL mode 2) an untrusted, expired or misnamed
// certificate is refused with event 15; without it (mode 1) the session
// runs over any certificate.
TEST_F(SslPeersTest, CertificatesThatFailTheCheck) {
  struct Case {
    const char* certificate;
    BYTE mode;
    bool trusted;
    int event;
  } cases[] = {
      {"expired", 2, true, 15},   {"selfsigned", 2, true, 15}, {"wrongname", 2, true, 15},
      {"good", 2, false, 15},     {"selfsigned", 1, true, TCP_EVENT_CONNECTED},
      {"expired", 1, false, TCP_EVENT_CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " mode " + std::to_string(c.mode) + (c.trusted ? "" : " untrusted"));
    if (!c.trusted) DeleteFileW(u"\\Config\\CertList.pem");
    Load_ssl(c.trusted);
    unsigned short port = 0;
    ASSERT_TRUE(Serve_tls(c.certificate, port));
    events_.clear();
    Connect(port, "VT220", c.mode);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED) || Saw(0, 14) || Saw(0, 15); }))
        << ::testing::PrintToString(Events_of(0));
    EXPECT_TRUE(Saw(0, c.event));
    if (Get_socket_record(0)->state != SOCKET_CLOSED) Tcp_close_connection(0, CLOSE_ORDERLY, 0);
    // The next case connects the session afresh.
    Reset_telnet_sessions();
    Get_session_record(0)->connect_state = 0;
    peer_.Stop();
    Drop_ssl();
  }
}

// A proxy reached over SSL gets the SSH user name, password and key only
// when the SSL checks its certificate: over SSL mode 1 anyone on the path
// (here s_server with a self-signed certificate) could stand in for the
// proxy, so the values are refused as over a plain link and nothing is
// sent. The refusal names the SSL that serves; a long name gives way so
// that the text stays whole.
TEST_F(SslPeersTest, SshCredentialsGoToAProxyOnlyOverSslThatChecksTheCertificate) {
  struct Case {
    const char* certificate;
    BYTE mode;
    const char* name;
    const char* refusal;  // none: the values are sent
  } cases[] = {
      {"selfsigned", 1, "Stores", "Stores Ferrogate Error: SSH requires encryption or checked SSL"},
      {"good", 1, "Warehouse north, dock 12AB",
       "Warehouse north, dock 1 Ferrogate Error: SSH requires encryption or checked SSL"},
      {"good", 2, "Stores", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " mode " + std::to_string(c.mode));
    Load_ssl();
    unsigned short port = 0;
    ASSERT_TRUE(Serve_tls(c.certificate, port));
    HostProfile profile = qx::test::Loopback_profile(23, "VT220");
    profile.servers[0].Ferrogate_nType = 3;
    strcpy(profile.servers[0].Ferrogate_szAddr, "127.0.0.1");
    profile.servers[0].Ferrogate_nPort = port;
    profile.servers[0].Ferrogate_nSslSupport = c.mode;
    profile.bUseFerrogateOnly = 1;
    strcpy(profile.server_alias_name, c.name);
    profile.bSshEnable = 1;
    strcpy(profile.szSshLoginName, "clerk");
    strcpy(profile.szSshPassword, "hunter2");
    Use_host(0, profile);
    Telnet_connect(0);
    if (!c.refusal) {
      ASSERT_TRUE(Poll_until([&] { return Host_received().find(";sshpassword;") != std::string::npos; }))
          << Host_received();
    } else {
      for (int pass = 0; pass < 20; ++pass) Tcp_poll();
      EXPECT_STREQ(Get_telnet_session(0)->status_text, c.refusal);
      EXPECT_EQ(Host_received().find("ssh"), std::string::npos) << Host_received();
      EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
    }
    if (Get_socket_record(0)->state != SOCKET_CLOSED) Tcp_close_connection(0, CLOSE_ORDERLY, 0);
    Reset_telnet_sessions();
    Get_session_record(0)->connect_state = 0;
    peer_.Stop();
    Drop_ssl();
  }
}

TEST_F(SslPeersTest, ATn5250SessionThroughSocatToReplay) {
  const std::string socat = Find_program("socat");
  if (socat.empty() || system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
    GTEST_FAIL() << "socat or python3-yaml is not installed (apt-get install socat python3-yaml)";
  Load_ssl();
  const unsigned short hostPort = second_.KeepPort();
  ASSERT_TRUE(second_.Start({"/usr/bin/python3", std::string(QX_PEERS_DIR) + "/replay.py",
                             std::string(QX_FIXTURES_DIR) + "/tn5250/login.yml", std::to_string(hostPort)},
                            folder_ + "/replay.txt"));
  ASSERT_TRUE(second_.WaitListening(hostPort));
  unsigned short port = 0;
  ASSERT_TRUE(Serve_through_socat(socat, hostPort, port)) << Read_file(folder_ + "/socat.log");
  Connect(port, "IBM-3477-FC", 2);
  ASSERT_TRUE(Wait_screen("Sign On", Screen_5250)) << Screen_5250(0) << Read_file(folder_ + "/replay.txt");
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_5250);
}

TEST_F(SslPeersTest, ATn3270SessionThroughSocatToHercules) {
  const std::string socat = Find_program("socat");
  if (socat.empty() || Find_program("hercules").empty())
    GTEST_FAIL() << "socat or hercules is not installed (apt-get install socat hercules)";
  Load_ssl();
  const unsigned short hostPort = second_.KeepPort();
  std::ofstream(folder_ + "/hercules.cnf")
      << "CPUSERIAL 000611\nCPUMODEL 3090\nMAINSIZE 16\nNUMCPU 1\nARCHMODE S/370\nPANRATE SLOW\n"
      << "CNSLPORT 127.0.0.1:" << hostPort << "\n0009 3215-C / noprompt\n0010.4 3270\n001F 3215\n";
  ASSERT_TRUE(second_.Start({"hercules", "-f", folder_ + "/hercules.cnf", "-d"}, folder_ + "/hercules.log"));
  ASSERT_TRUE(second_.WaitListening(hostPort));
  unsigned short port = 0;
  ASSERT_TRUE(Serve_through_socat(socat, hostPort, port)) << Read_file(folder_ + "/socat.log");
  Connect(port, "IBM-3279-2", 2);
  ASSERT_TRUE(Wait_screen("Hercules", Screen_3270)) << Screen_3270(0) << Read_file(folder_ + "/socat.log");
}

// The accepting side, as the session monitor uses it: openssl s_client
// connects to a listener of the test, the link is opened on the accepted
// socket and carries text both ways.
TEST_F(SslPeersTest, TheAcceptingSideServesSClient) {
  Load_ssl();
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int size = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const unsigned short port = ntohs(address.sin_port);
  input_ = folder_ + "/console-input";
  std::ofstream(input_).close();
  const std::string command = "exec tail -n +1 -s 0.05 -f '" + input_ +
                              "' | exec openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(peer_.Start({"/bin/sh", "-c", command}, folder_ + "/s_client.out"));
  SOCKET accepted = accept(listener, nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  closesocket(listener);
  u_long nonBlocking = 1;
  ioctlsocket(accepted, FIONBIO, &nonBlocking);
  TunnelLink* link = Session_link_open_ssl(nullptr, accepted, 0, 1, nullptr, -1);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(Poll_until([&] { return Session_link_test(link) != 0; }));
  ASSERT_EQ(Session_link_test(link), 2) << "established";
  const std::string hello = "monitor says hello\n";
  int error = 0;
  EXPECT_EQ(Session_socket_write(link, accepted, reinterpret_cast<const BYTE*>(hello.data()),
                                 static_cast<DWORD>(hello.size()), &error, -1, 0),
            static_cast<int>(hello.size()));
  ASSERT_TRUE(Poll_until([&] { return Read_file(folder_ + "/s_client.out").find("monitor says hello") != std::string::npos; }))
      << Read_file(folder_ + "/s_client.out");
  std::ofstream(input_, std::ios::app) << "console answers\n";
  std::string got;
  ASSERT_TRUE(Poll_until([&] {
    BYTE buffer[256];
    const int count = Session_socket_read(link, accepted, buffer, sizeof buffer, &error, -1, 0);
    if (count > 0) got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
    return got.find("console answers") != std::string::npos;
  }));
  Close_session_socket(link, accepted, -1, CLOSE_ORDERLY, 0);
}

TEST_F(SslPeersTest, TheCertificateListIsAskedOnceAndADamagedOneIsRefused) {
  WriteDeviceFile(u"\\Config\\CertList.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
  Load_ssl(false);
  EXPECT_EQ(Is_ssl_cert_list_valid(), 0);
  WriteDeviceFile(u"\\Config\\CertList.pem", Read_file(g_certs + "/ca.pem"));
  EXPECT_EQ(Is_ssl_cert_list_valid(), 0) << "asked once per process";
  Drop_ssl();
  Load_ssl(false);
  EXPECT_EQ(Is_ssl_cert_list_valid(), 1);
  g_pSslExtension = nullptr;
  EXPECT_EQ(Is_ssl_cert_list_valid(), 0) << "without the library";
}

}  // namespace
