// Links through the SSL and SSH extension libraries (a test library stands
// in for them) and the connection states that wait on them.
#include <gtest/gtest.h>

#include <cstring>

#include "client/net/link_io.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/helpers.h"
#include "tests/client/net/net_test_extension_control.h"
#include "tests/client/net/tcp_fixture.h"

namespace {

using qx::test::LoopbackPeer;
using qx::test::Loopback_profile;

// Runs sessions against the test library. Answers are set by name through set_ and counters read
// through get_. The code under test finds the libraries through two global pointers, which stay
// null until a test calls Load, so a test can also check the case without a library.
class LinkTest : public qx::test::TcpTest {
 protected:
  void SetUp() override {
    TcpTest::SetUp();
    // A fatal failure here keeps the test body from running with null function pointers.
    ASSERT_NE(extension_.module, nullptr);
    set_ = extension_.set;
    get_ = extension_.get;
    sessionText_ = extension_.sessionText;
    ASSERT_TRUE(ssl_.Initialize(extension_.module, FALSE));
    ASSERT_TRUE(ssh_.Initialize(extension_.module, FALSE));
  }
  void TearDown() override {
    TcpTest::TearDown();
    // The globals point at members of this fixture, so they must be cleared before it is
    // destroyed.
    g_pSslExtension = nullptr;
    g_pSshExtension = nullptr;
  }
  void Load() {
    g_pSslExtension = &ssl_;
    g_pSshExtension = &ssh_;
  }
  static TunnelLink* Link(void* ssl, void* ssh) {
    // Zero-filled, so every field not set below starts out empty. It comes from calloc, so a test
    // that keeps the link releases it with free.
    auto* link = static_cast<TunnelLink*>(calloc(1, sizeof(TunnelLink)));
    link->ssl_connection = ssl;
    link->ssh_connection = ssh;
    return link;
  }
  void incoming_(const BYTE* data, DWORD length) {
    extension_.Incoming(std::string(reinterpret_cast<const char*>(data), length));
  }
  std::string Outgoing() { return extension_.Outgoing(); }

  // Declared before the two interfaces so that it is destroyed after them, as they were
  // initialized from its module.
  qx::test::NetTestExtension extension_;
  CSslExtensionInterface ssl_;
  CSshExtensionInterface ssh_;
  void (*set_)(const char*, intptr_t) = nullptr;
  intptr_t (*get_)(const char*) = nullptr;
  const char* (*sessionText_)() = nullptr;
  // The handle the test library returns for a new SSL connection. It is only compared, never
  // dereferenced here.
  void* const kSsl = reinterpret_cast<void*>(intptr_t(0x5511));
  void* const kSsh = reinterpret_cast<void*>(intptr_t(0x5522));
};

TEST_F(LinkTest, LinkTestResults) {
  EXPECT_EQ(Session_link_test(nullptr), 1);
  Load();
  TunnelLink* ssl = Link(kSsl, nullptr);
  // Pairs of library answer and link result: 0 means the handshake is done (2), 4 that it is still
  // going on (0), 5 that verification failed (1) and 9 an error (-1). The session tests below show
  // the event each one leads to.
  for (auto [answer, result] : {std::pair{0, 2}, {4, 0}, {5, 1}, {9, -1}}) {
    set_("sslTest", answer);
    EXPECT_EQ(Session_link_test(ssl), result) << answer;
  }
  TunnelLink* ssh = Link(nullptr, kSsh);
  EXPECT_EQ(Session_link_test(ssh), 2) << "an SSH link alone";
  set_("sshTest", 3);
  EXPECT_EQ(Session_link_test(ssh), -1);
  g_pSslExtension = nullptr;
  EXPECT_EQ(Session_link_test(ssl), 1) << "no SSL library to test with";
  free(ssl);
  free(ssh);
}

TEST_F(LinkTest, TunnelReadsAndWrites) {
  Load();
  TunnelLink* link = Link(kSsl, nullptr);
  BYTE buffer[16];
  int error = 0;
  // The socket is invalid on purpose: the bytes can only come through the link.
  EXPECT_EQ(Session_socket_read(link, INVALID_SOCKET, buffer, sizeof buffer, &error, 0, 1), -1);
  EXPECT_EQ(error, WSAEWOULDBLOCK) << "no bytes: try in the next cycle";
  incoming_(reinterpret_cast<const BYTE*>("data"), 4);
  EXPECT_EQ(Session_socket_read(link, INVALID_SOCKET, buffer, sizeof buffer, &error, 0, 1), 4);
  // The error stays WSAEWOULDBLOCK after a successful read too, so a caller must go by the return
  // value first.
  EXPECT_EQ(error, WSAEWOULDBLOCK);
  struct Case {
    int answer, result, error;
  } cases[] = {{2, 0, WSAENOTCONN}, {7, -1, WSAENOTCONN}, {10054, -1, 10054}};
  // Answer 2 is an orderly end and reads as 0 bytes. The other two fail with -1: 7 is turned into
  // WSAENOTCONN, while 10054, already a Winsock code, is passed on unchanged.
  for (const Case& c : cases) {
    set_("sslReceive", c.answer);
    EXPECT_EQ(Session_socket_read(link, INVALID_SOCKET, buffer, sizeof buffer, &error, 0, 1), c.result);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(Session_socket_write(link, INVALID_SOCKET, reinterpret_cast<const BYTE*>("out"), 3, &error, 0, 1), 3);
  EXPECT_EQ(error, WSAEWOULDBLOCK);
  EXPECT_EQ(Outgoing(), "out");

  TunnelLink* ssh = Link(nullptr, kSsh);
  // The SSH library reports the end of the connection with another number than the SSL one, but
  // the caller sees the same 0 and WSAENOTCONN.
  set_("sshReceive", 1002);
  EXPECT_EQ(Session_socket_read(ssh, INVALID_SOCKET, buffer, sizeof buffer, &error, 0, 1), 0);
  EXPECT_EQ(error, WSAENOTCONN);
  Close_session_socket(link, INVALID_SOCKET, 0, CLOSE_ORDERLY, 0);
  Close_session_socket(ssh, INVALID_SOCKET, 0, CLOSE_ORDERLY, 0);
  EXPECT_EQ(get_("sslCloses"), 1);
  EXPECT_EQ(get_("sshCloses"), 1);
}

TEST_F(LinkTest, OpeningAnSslLink) {
  EXPECT_EQ(Session_link_open_ssl(nullptr, INVALID_SOCKET, 0, 0, "1;17:host", 0), nullptr)
      << "no SSL library";
  Load();
  // With no link passed in, a new one is allocated. The third argument asks for certificate
  // verification, as sslVerify shows.
  TunnelLink* link = Session_link_open_ssl(nullptr, INVALID_SOCKET, 1, 0, "1;17:host", 0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->ssl_connection, kSsl);
  EXPECT_STREQ(sessionText_(), "1;17:host");
  EXPECT_EQ(get_("sslVerify"), 1);
  TunnelLink* tunnel = Link(nullptr, kSsh);
  // Given an SSH link, SSL is added to that same link and the same pointer comes back, so it must
  // be freed only once.
  ASSERT_EQ(Session_link_open_ssl(tunnel, INVALID_SOCKET, 0, 0, "1;17:host", 0), tunnel);
  EXPECT_STREQ(sessionText_(), "(none)") << "over an SSH tunnel no session text";
  set_("sslRefuse", 1);
  TunnelLink* kept = Link(nullptr, kSsh);
  // A refusal returns null without freeing the link passed in, so the test can still read it and
  // must free it below.
  EXPECT_EQ(Session_link_open_ssl(kept, INVALID_SOCKET, 0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(kept->ssh_connection, kSsh) << "the caller's link stays the caller's";
  free(link);
  free(tunnel);
  free(kept);
}

TEST_F(LinkTest, AnSslSessionNegotiatesThenReadsThroughTheLink) {
  Load();
  LoopbackPeer peer;
  HostProfile profile = Loopback_profile(peer.Port(), "VT220");
  profile.nSslSupport = 2;
  Use_host(0, profile);
  // Holds the handshake open so that the SOCKET_SSL state can be observed before the session
  // counts as connected.
  set_("sslTest", 4);
  Telnet_connect(0);
  ASSERT_TRUE(Poll_until([&] { return Get_socket_record(0)->state == SOCKET_SSL; }));
  char expected[64];
  snprintf(expected, sizeof expected, "1;%X:127.0.0.1", peer.Port());
  EXPECT_STREQ(sessionText_(), expected);
  EXPECT_EQ(get_("sslVerify"), 1) << "SSL mode 2 verifies the certificate";
  // The answer is still 4, so another poll must not announce the connection.
  Tcp_poll();
  EXPECT_FALSE(Saw(0, TCP_EVENT_CONNECTED));
  set_("sslTest", 0);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
  incoming_(reinterpret_cast<const BYTE*>("over ssl"), 8);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_HOST_DATA); }));
  EXPECT_EQ(events_.back().data, "over ssl");
  Tcp_close_connection(0, CLOSE_ORDERLY, 0);
  EXPECT_EQ(get_("sslCloses"), 1);
}

// A connect that stands at once (here: asked again on a connected socket)
// opens the SSL link just as one that had to wait.
TEST_F(LinkTest, AnImmediateConnectOpensTheSslLinkToo) {
  Load();
  LoopbackPeer peer;
  Use_host(0, Loopback_profile(peer.Port(), "VT220"));
  Telnet_connect(0);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
  TcpSocketRecord* record = Get_socket_record(0);
  // Puts the record back by hand to the state before the connect, keeping the open socket, so the
  // step below finds it connected already.
  record->state = SOCKET_TO_CONNECT;
  record->ssl_mode = 1;
  Tcp_connect_step(0);
  EXPECT_EQ(record->state, SOCKET_SSL);
  ASSERT_NE(record->link, nullptr);
  EXPECT_EQ(record->link->ssl_connection, kSsl);
  set_("sslTest", 0);
  // Removes the events of the first connect; otherwise the exact comparison below would see them
  // as well.
  events_.clear();
  Tcp_poll();
  EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_CONNECTED});
}

TEST_F(LinkTest, SslNegotiationFailures) {
  Load();
  for (auto [answer, event] : {std::pair{5, int(TCP_EVENT_SSL_VERIFY)}, {9, int(TCP_EVENT_SSL_ERROR)}}) {
    // Both passes use session 0 with a new peer. The second can connect again because the first
    // failure left the record in SOCKET_CLOSED.
    LoopbackPeer peer;
    HostProfile profile = Loopback_profile(peer.Port(), "VT220");
    profile.nSslSupport = 1;
    Use_host(0, profile);
    set_("sslTest", 4);
    events_.clear();
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Get_socket_record(0)->state == SOCKET_SSL; }));
    // Changed only after SOCKET_SSL is reached, so the failure arises during negotiation and not
    // while the link is being opened.
    set_("sslTest", answer);
    Tcp_poll();
    EXPECT_TRUE(Saw(0, event)) << answer;
    EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  }
}

// SSL over an SSH link: the SSH side stands, the SSL handshake never ends.
TEST_F(LinkTest, AnSshNegotiationThatNeverEndsTimesOut) {
  Load();
  set_("sslTest", 4);
  // Must come before connect_start is stamped, or the start time and the polls would use different
  // clocks.
  qx::time::UseManualClock(1700000000000);
  TcpSocketRecord* record = Get_socket_record(0);
  record->state = SOCKET_SSH;
  record->socket = -1;
  // Both handles are set: the SSH side passes its test while the SSL side keeps answering 4, so
  // the session stays in SOCKET_SSH.
  record->link = Link(kSsl, kSsh);
  Get_unix_time(&record->connect_start);
  Tcp_poll();
  EXPECT_EQ(record->state, SOCKET_SSH);
  qx::time::AdvanceManualClock(30000);
  Tcp_poll();
  EXPECT_EQ(record->state, SOCKET_SSH) << "30 s are allowed";
  // The clock advances in milliseconds. At exactly 30 s the wait still goes on; at 31 s it ends,
  // and both connections of the link are closed once.
  qx::time::AdvanceManualClock(1000);
  Tcp_poll();
  EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_TIMED_OUT});
  EXPECT_EQ(record->state, SOCKET_CLOSED);
  EXPECT_EQ(get_("sshCloses"), 1);
  EXPECT_EQ(get_("sslCloses"), 1);
}

TEST_F(LinkTest, ADirectSshSessionReadsThroughTheTunnel) {
  Load();
  TcpSocketRecord* record = Get_socket_record(0);
  record->state = SOCKET_SSH;
  record->socket = -1;
  record->raw_mode = 1;
  record->link = Link(nullptr, kSsh);
  Get_unix_time(&record->connect_start);
  // A link with SSH alone tests as ready, so a single poll is enough to report the connection.
  Tcp_poll();
  EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_CONNECTED});
  // 0xFF is the telnet command byte (IAC). Outside raw mode it would start a command instead of
  // arriving as data.
  BYTE data[] = {'$', ' ', 0xFF};
  incoming_(data, 3);
  Tcp_poll();
  ASSERT_TRUE(Saw(0, TCP_EVENT_HOST_DATA));
  EXPECT_EQ(events_.back().data, std::string("$ \xFF", 3)) << "raw: no telnet processing";
}

}  // namespace
