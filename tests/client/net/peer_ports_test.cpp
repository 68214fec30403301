// The ports the connection tests give their peers: a port merely found free
// and closed can be taken by a test running beside this one before the peer
// listens, and that test's listener would then get this one's connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/peers/peer_process.h"

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// What another test does to get a port: binds one (as the Python peers do,
// with SO_REUSEADDR, or without) and listens; the port it got, or the
// error of its bind.
struct Taken {
  int error = 0;
  unsigned short port = 0;
};
Taken Take(unsigned short port, bool reuse) {
  Taken taken;
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  if (reuse) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(port);
  socklen_t length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0)
    taken.error = errno;
  else if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    taken.port = ntohs(address.sin_port);
  ::close(s);
  return taken;
}

TEST(PeerPorts, AKeptPortGoesToNoOtherTestButThePeerListensThere) {
  const std::string socat = qx::test::Find_program("socat");
  ASSERT_FALSE(socat.empty()) << "socat is not installed (apt-get install socat)";
  qx::test::PeerProcess peer;
  const unsigned short port = peer.KeepPort();
  ASSERT_NE(port, 0);
  // Another test gets its ports from the system, which never hands out a
  // kept one; nor can a listener without SO_REUSEADDR take it.
  for (const bool reuse : {false, true})
    for (int i = 0; i < 200; ++i) ASSERT_NE(Take(0, reuse).port, port) << "the system gave it to another test";
  EXPECT_EQ(Take(port, false).error, EADDRINUSE) << "another listener took it";
  ASSERT_TRUE(peer.Start({socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "SYSTEM:echo kept"}));
  ASSERT_TRUE(peer.WaitListening(port));
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  char said[16] = {};
  std::string got;
  for (ssize_t n; (n = ::recv(client, said, sizeof said, 0)) > 0;) got.append(said, size_t(n));
  ::close(client);
  EXPECT_EQ(got, "kept\n") << "the peer, not another listener, answered";
}

}  // namespace
