/*
 * Exercises the Winsock layer over real loopback TCP, together with name look-up, address parsing
 * and the adapter list. The main fixture starts the layer before each test and resets it
 * afterwards. Its Listen helper opens a listener on a port the host picks and keeps the number in
 * port_, which Pair and several tests then connect to. Waiting goes through select rather than
 * sleeps, so a test continues as soon as the socket is ready. The adapter tests extend the same
 * fixture with two made-up adapters, and check the list both by direct call and through the loaded
 * library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

// Takes the port in host order and converts it here. Port 0 lets the host choose a free one at
// bind.
sockaddr_in Loopback(USHORT port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded.
void SetNonBlocking(SOCKET s) {
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
}

class WinsockTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    // The version granted is the one asked for when the layer supports it; the startup test covers
    // requests outside the range.
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  }
  void TearDown() override {
    qx::net::ResetForTest();
    DeviceTest::TearDown();
  }

  // A listener on a free loopback port.
  SOCKET Listen(int backlog = 5) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // EXPECT is used throughout because gtest's ASSERT macros return without a value, which a
    // function returning a SOCKET can't do.
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(s, backlog), 0);
    int length = sizeof address;
    // Bind was given port 0, so the real port is known only after asking for it. It is saved for
    // the connects that follow.
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    return s;
  }

  // A connected pair through a listener: client (non-blocking) and server.
  void Pair(SOCKET* client, SOCKET* server) {
    SOCKET listener = Listen();
    *client = socket(AF_INET, SOCK_STREAM, 0);
    SetNonBlocking(*client);
    sockaddr_in address = Loopback(port_);
    int result = connect(*client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A non-blocking connect may finish at once or still be under way. Both are fine here; any
    // other error ends the helper.
    if (result != 0) {
      ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    *server = accept(listener, nullptr, nullptr);
    ASSERT_NE(*server, INVALID_SOCKET);
    // Accepting on the server side doesn't prove that the client has seen its connect finish.
    // Waiting until the client is writable does, so tests can use both ends straight away.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(*client, &writable);
    timeval wait{5, 0};
    ASSERT_EQ(select(0, nullptr, &writable, nullptr, &wait), 1);
    // Closing the listener leaves the accepted connection open, so only the pair remains.
    closesocket(listener);
  }

  // Host byte order, set by the latest Listen. Pair calls Listen, so a second Pair in one test
  // overwrites it.
  USHORT port_ = 0;
};

// Uses plain TEST, not the fixture, because the fixture would already have started the layer and
// the first calls here must fail without a start.
TEST(WinsockStartup, CallsNeedTheLayerStartedAndTheLastCleanupClosesSockets) {
  qx::net::ResetForTest();
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  // A refused start must not count. Only the two successful ones below do, so two cleanups are
  // enough to bring the open sockets to 0.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  // A request above the highest supported version succeeds and is lowered to 2.2.
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_LT(s, SOCKET(0x80000000u)) << "handles fit the client's 32-bit fields";
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(qx::net::OpenSocketCount(), 1) << "one start is still in force";
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(qx::net::OpenSocketCount(), 0);
  // The layer has to be running again for this check; otherwise closesocket would fail with
  // WSANOTINITIALISED and say nothing about the old handle.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  qx::net::ResetForTest();
}

TEST_F(WinsockTest, StaleAndMadeUpHandlesAreRefused) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(closesocket(s), 0);
  // Opened right after the close so that it can take the freed slot. If the handle value came back
  // too, the stale s would reach the new socket.
  SOCKET reused = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(reused, s) << "a new socket in the same slot gets a new handle";
  char byte = 0;
  for (SOCKET bad : {s, SOCKET(12345), SOCKET(0), INVALID_SOCKET}) {
    EXPECT_EQ(send(bad, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK) << bad;
  }
  fd_set set;
  FD_ZERO(&set);
  // FD_SET only stores the number, so the stale handle goes in without complaint and it is select
  // that has to refuse it.
  FD_SET(s, &set);
  timeval none{0, 0};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// The host's descriptor of a live socket, for a library that runs its own
// protocol over it; none for a closed or made-up one.
TEST_F(WinsockTest, TheHostDescriptorBehindASocket) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  const int descriptor = qx::net::HostDescriptor(s);
  EXPECT_GE(descriptor, 0);
  SOCKET other = socket(AF_INET, SOCK_STREAM, 0);
  // Two live sockets must map to two descriptors; a fixed answer would pass the check above but
  // not this one.
  EXPECT_NE(qx::net::HostDescriptor(other), descriptor);
  ASSERT_EQ(closesocket(s), 0);
  EXPECT_EQ(qx::net::HostDescriptor(s), -1);
  EXPECT_EQ(qx::net::HostDescriptor(SOCKET(12345)), -1);
  EXPECT_EQ(qx::net::HostDescriptor(INVALID_SOCKET), -1);
  closesocket(other);
}

// Offers 100 handles, 4 to 400 in steps of 4, which is more than FD_SETSIZE. The first ones stay
// and the rest are dropped without writing past the array.
TEST_F(WinsockTest, FdSetIsACountedArrayThatNeverOverflows) {
  fd_set set;
  FD_ZERO(&set);
  for (SOCKET s = 4; s <= 4 * 100; s += 4) FD_SET(s, &set);
  EXPECT_EQ(set.fd_count, UINT(FD_SETSIZE));
  FD_SET(SOCKET(4), &set);
  EXPECT_EQ(set.fd_count, UINT(FD_SETSIZE)) << "no duplicates";
  EXPECT_TRUE(FD_ISSET(SOCKET(8), &set));
  // The array starts 4, 8, 12. Taking out 8 closes the gap, so index 1 then holds 12 and the count
  // falls by one.
  FD_CLR(SOCKET(8), &set);
  EXPECT_FALSE(FD_ISSET(SOCKET(8), &set));
  EXPECT_EQ(set.fd_count, UINT(FD_SETSIZE - 1));
  EXPECT_EQ(set.fd_array[1], SOCKET(12)) << "later entries move up in order";
}

TEST_F(WinsockTest, SelectRefusesEmptySetsAndReportsNothingReadyAtOnce) {
  fd_set empty;
  FD_ZERO(&empty);
  timeval none{0, 0};
  // With no socket in any of the three sets there is nothing to wait for, which is an error and
  // not a timeout, even with a zero wait.
  EXPECT_EQ(select(0, &empty, &empty, &empty, &none), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  SOCKET client, server;
  Pair(&client, &server);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  // Nothing has been sent, so the zero wait returns 0 at once. Select rewrites the set to the
  // ready sockets, which empties it here; a set has to be filled again before each call.
  EXPECT_EQ(select(0, &readable, nullptr, nullptr, &none), 0);
  EXPECT_EQ(readable.fd_count, 0u);
}

TEST_F(WinsockTest, LoopbackConnectSendAndReceive) {
  SOCKET client, server;
  Pair(&client, &server);
  sockaddr_in address = Loopback(port_);
  // The client is already connected, so a second connect reports that instead of starting a new
  // attempt.
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEISCONN);

  char buffer[16];
  // The client is non-blocking, so reading before anything was sent returns an error at once
  // instead of hanging the test.
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  ASSERT_EQ(send(server, "hello", 5, 0), 5);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  timeval wait{5, 0};
  // Bytes written by the server needn't be readable at the client at once, so the test waits for
  // them before counting.
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  u_long waiting = 0;
  // FIONREAD only counts the waiting bytes; the recv that follows still gets all 5.
  ASSERT_EQ(ioctlsocket(client, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 5u);
  ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  sockaddr_in peer{};
  int length = sizeof peer;
  ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(ntohs(peer.sin_port), port_);
  EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
}

TEST_F(WinsockTest, RefusedConnectShowsInTheExceptionSetWithItsError) {
  // Borrows a port from a listener and frees it again, which gives a port number that refuses
  // connections.
  SOCKET probe = Listen();
  closesocket(probe);  // nothing listens on port_ now
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  SetNonBlocking(client);
  sockaddr_in address = Loopback(port_);
  int result = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_EQ(result, SOCKET_ERROR);
  // Linux takes the refusal on loopback in only once connect has returned.
  ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(client, &writable);
  FD_SET(client, &failed);
  timeval wait{5, 0};
  // The client is in both sets, but the result must be 1: a refused connect shows up in the
  // exception set only. Linux polls such a socket as writable too, so the layer has to tell the
  // two cases apart.
  ASSERT_EQ(select(0, nullptr, &writable, &failed, &wait), 1);
  EXPECT_EQ(writable.fd_count, 0u) << "a failed connect is never writable";
  EXPECT_TRUE(FD_ISSET(client, &failed));
  int value = 0, length = sizeof value;
  // SO_ERROR gives the outcome of the connect as a Winsock code, not the host's errno value.
  ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &length), 0);
  EXPECT_EQ(value, WSAECONNREFUSED);
}

TEST_F(WinsockTest, AConnectToAFullListenerStaysPending) {
  SOCKET listener = Listen(0);
  std::vector<SOCKET> clients;
  // Fill the accept queue (the host takes backlog + 1), then one more stays
  // unanswered.
  bool pending = false;
  // How many connects the queue takes depends on the host, so the loop goes on until one stays
  // unanswered, with 8 tries as the limit.
  for (int i = 0; i < 8 && !pending; ++i) {
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    SetNonBlocking(client);
    clients.push_back(client);
    sockaddr_in address = Loopback(port_);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(client, &writable);
    FD_SET(client, &failed);
    timeval wait{0, 200000};
    // Select returning 0 means that the client became neither writable nor failed within 200000
    // microseconds, 0.2 s. That is taken as pending.
    pending = select(0, nullptr, &writable, &failed, &wait) == 0;
    if (pending) {
      // While the first attempt is under way, another connect reports WSAEALREADY, and reading
      // reports that there is no connection yet.
      EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address),
                SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
      char byte;
      EXPECT_EQ(recv(client, &byte, 1, 0), SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    }
  }
  EXPECT_TRUE(pending);
  closesocket(listener);
}

TEST_F(WinsockTest, SelectWaitsOnTheManualClock) {
  // The clock is switched before the sockets are made, so the select under test measures its
  // timeout on manual time.
  qx::time::UseManualClock(1700000000000);
  SOCKET client, server;
  Pair(&client, &server);
  // Started after Pair, so the blocked waiter it looks for is the select below. After 2999 ms that
  // select must still be blocked; one more millisecond completes its 3 s timeout. A select that
  // ended early would make the second wait fail.
  std::thread mover([] {
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(2999);
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(1);
  });
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  timeval wait{3, 0};
  EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), 0);
  // A std::thread destroyed while still joinable ends the program, so it is joined before the last
  // check.
  mover.join();
  EXPECT_EQ(readable.fd_count, 0u);
}

TEST_F(WinsockTest, CloseReasonsSeenByTheReader) {
  SOCKET client, server;
  Pair(&client, &server);
  char buffer[8];

  // Closes only the server's sending side. Its own sends then fail, while the client sees the end
  // of the stream as a readable socket whose recv returns 0.
  ASSERT_EQ(shutdown(server, SD_SEND), 0);
  EXPECT_EQ(send(server, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  timeval wait{5, 0};
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0) << "orderly close";

  SOCKET client2, server2;
  Pair(&client2, &server2);
  // Linger on with a time of 0 makes closesocket drop the connection with a reset instead of an
  // orderly close, so the reader gets an error and not 0.
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(server2, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort),
                       sizeof abort), 0);
  ASSERT_EQ(closesocket(server2), 0);
  FD_ZERO(&readable);
  FD_SET(client2, &readable);
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(recv(client2, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, ALargeSendOnANonBlockingSocketGoesOutInPart) {
  SOCKET client, server;
  Pair(&client, &server);
  // A small send buffer against a block of 8 << 20 = 8388608 bytes makes it certain that one send
  // can't take everything.
  int small = 4096;
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&small),
                       sizeof small), 0);
  std::vector<char> data(8 << 20, 'a');
  int sent = send(client, data.data(), int(data.size()), 0);
  ASSERT_GT(sent, 0);
  EXPECT_LT(sent, int(data.size()));
  // Nobody reads: the buffers fill and the socket then takes nothing.
  int more = 0;
  // Each pass may still fit some bytes into the buffers of either end. The loop stops at the first
  // refusal, and 1000 passes keep it from running forever.
  for (int i = 0; i < 1000 && more >= 0; ++i) more = send(client, data.data(), int(data.size()), 0);
  EXPECT_EQ(more, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// A telnet server's Synch: "a", then IAC DM with the data mark urgent. In
// line, every byte arrives in order; otherwise the urgent byte leaves the
// stream.
TEST_F(WinsockTest, UrgentDataStaysInLineWhenAsked) {
  // Runs the same exchange with the option on and then off, with a new pair each time.
  for (int inLine : {1, 0}) {
    SOCKET client, server;
    Pair(&client, &server);
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<char*>(&inLine), sizeof inLine), 0);
    // Starts at -1, which is neither setting, so a getsockopt that wrote nothing would be noticed.
    int value = -1, length = sizeof value;
    ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_EQ(value, inLine);
    ASSERT_EQ(send(server, "a\xFF", 2, 0), 2);
    ASSERT_EQ(send(server, "\xF2", 1, MSG_OOB), 1);
    ASSERT_EQ(send(server, "b", 1, 0), 1);
    std::string got;
    char buffer[16];
    fd_set readable;
    timeval wait{2, 0};
    // In line, a, FF, F2 and b make 4 bytes; otherwise F2 is left out and 3 remain. The loop is
    // needed because TCP may hand the bytes over in several pieces, and the set is refilled
    // because select overwrites it.
    while (got.size() < (inLine ? 4u : 3u)) {
      FD_ZERO(&readable);
      FD_SET(client, &readable);
      ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1) << got.size();
      int n = recv(client, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0);
      got.append(buffer, size_t(n));
    }
    // The literals are split before b because b is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(got, inLine ? std::string("a\xFF\xF2" "b") : std::string("a\xFF" "b")) << "in line " << inLine;
  }
}

TEST_F(WinsockTest, OptionsRoundTrip) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1, value = 0, length = sizeof value;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on), sizeof on), 0);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&value), &length), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on), 0);
  ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &length), 0);
  EXPECT_EQ(value, 1);
  int size = 8192;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), sizeof size), 0);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&value), &length), 0);
  // Linux itself reports twice the size that was set, so the layer has to give back the caller's
  // own number.
  EXPECT_EQ(value, 8192) << "reported as set";
  linger setting{1, 7}, read{};
  int lingerLength = sizeof read;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&setting), sizeof setting), 0);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&read), &lingerLength), 0);
  EXPECT_EQ(read.l_onoff, 1);
  EXPECT_EQ(read.l_linger, 7);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &length), 0);
  EXPECT_EQ(value, SOCK_STREAM);

  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&on), sizeof on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  // One byte is too short for an int option, so the call is refused instead of reading past what
  // the caller gave. The getsockopt below checks the same rule for the output buffer.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on), 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  int tiny = 1;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &tiny), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, LastErrorIsPerThread) {
  WSASetLastError(WSAECONNRESET);
  // A new thread starts with no error, and what it sets must not replace the value of the thread
  // that started it.
  std::thread other([] {
    EXPECT_EQ(WSAGetLastError(), 0);
    WSASetLastError(WSAETIMEDOUT);
  });
  other.join();
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(WinsockAddresses, InetAddrParsesTheDeviceForms) {
  struct Case {
    const char* text;
    ULONG hostOrder;
  } cases[] = {
      {"127.0.0.1", 0x7F000001}, {"10.1.2.3", 0x0A010203}, {"10.1", 0x0A000001},
      {"10.1.300", 0x0A01012C},  {"0x7f.1", 0x7F000001},   {"017.0.0.1", 0x0F000001},
      {"3232235777", 0xC0A80101}, {"1.2.3.256", INADDR_NONE}, {"1.2.3.4.5", INADDR_NONE},
      {"abc", INADDR_NONE},      {"", INADDR_NONE},         {"1..2", INADDR_NONE},
      {"08.1.1.1", INADDR_NONE}, {"1.2.3.4x", INADDR_NONE},
  };
  for (const Case& c : cases) {
    ULONG expected = c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(c.hostOrder);
    EXPECT_EQ(inet_addr(c.text), expected) << c.text;
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
  in_addr address{htonl(0xC0A80A2D)};
  EXPECT_STREQ(inet_ntoa(address), "192.168.10.45");
  // The expected numbers hold on a little-endian host, where network order reverses the bytes.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(htonl(0x12345678u), 0x78563412u);
}

TEST_F(WinsockTest, NameLookUpAndItsFailureCodes) {
  hostent* dotted = gethostbyname("10.1.2.3");
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(dotted->h_length, 4);
  EXPECT_EQ(*reinterpret_cast<ULONG*>(dotted->h_addr), htonl(0x0A010203));

  // The address is handed over in network order, as it will be returned. The look-up with other
  // capitals shows that names match regardless of case.
  qx::net::AddHostName("host.test", htonl(0x0A000009));
  hostent* named = gethostbyname("HOST.test");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(*reinterpret_cast<ULONG*>(named->h_addr_list[0]), htonl(0x0A000009));
  // The address list ends with a null pointer, which callers that walk it rely on.
  EXPECT_EQ(named->h_addr_list[1], nullptr);

  for (int code : {WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA}) {
    qx::net::FailNameResolution("host.test", code);
    EXPECT_EQ(gethostbyname("host.test"), nullptr);
    EXPECT_EQ(WSAGetLastError(), code);
  }
  // Code 0 lifts the failure set for this name, and the address added earlier answers again.
  qx::net::FailNameResolution("host.test", 0);
  EXPECT_NE(gethostbyname("host.test"), nullptr);
  // A null name makes look-ups fail in general, shown here with a name that was never added.
  qx::net::FailNameResolution(nullptr, WSATRY_AGAIN);
  EXPECT_EQ(gethostbyname("anything"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSATRY_AGAIN);
}

TEST_F(WinsockTest, HostNameNeedsRoom) {
  char name[256];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_GT(strlen(name), 0u);
  // The name was just shown not to be empty, so with its terminator it needs at least two bytes.
  char tiny[1];
  EXPECT_EQ(gethostname(tiny, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// Sets up two adapters that differ on purpose: wlan0 has a hardware address, two IP addresses and
// DHCP, while ppp0 has none of these and no current address.
class AdaptersTest : public WinsockTest {
 protected:
  void SetUp() override {
    WinsockTest::SetUp();
    qx::net::FakeAdapter wlan;
    wlan.name = "wlan0";
    wlan.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    wlan.ipAddresses = {{"10.1.2.3", "255.255.0.0"}, {"10.9.9.9", "255.0.0.0"}};
    wlan.dhcpEnabled = true;
    wlan.dhcpServer = "10.1.0.1";
    wlan.type = IF_TYPE_IEEE80211;
    qx::net::FakeAdapter ppp;
    ppp.name = "ppp0";
    ppp.currentIsFirst = false;
    // The list keeps this order, so ppp0 is the head and wlan0 its Next.
    qx::net::SetAdapters({ppp, wlan});
  }

  // Takes the function as a parameter so that the direct call and the library's export pass the
  // same checks. It ends by removing the adapters, so it can run only once per test.
  void Check(GetAdaptersInfoFunction function) {
    ULONG size = 0;
    ASSERT_EQ(function(nullptr, &size), DWORD(ERROR_BUFFER_OVERFLOW));
    // The first address of an adapter lies inside its own record. Only wlan0's second address
    // needs extra room, hence two records and one address string.
    EXPECT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING));
    // One byte too few must be refused. The attempt gets its own variable, so size keeps the full
    // length for the call after it.
    ULONG small = size - 1;
    std::vector<BYTE> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    ASSERT_EQ(function(list, &small), DWORD(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(function(list, &size), DWORD(ERROR_SUCCESS));
    EXPECT_STREQ(list->AdapterName, "ppp0");
    EXPECT_EQ(list->CurrentIpAddress, nullptr);
    EXPECT_EQ(list->AddressLength, 0u) << "ppp0 has no hardware address";
    EXPECT_STREQ(list->IpAddressList.IpAddress.String, "0.0.0.0");
    const IP_ADAPTER_INFO* wlan = list->Next;
    ASSERT_NE(wlan, nullptr);
    EXPECT_EQ(wlan->Next, nullptr);
    EXPECT_EQ(wlan->AddressLength, 6u);
    EXPECT_EQ(wlan->Address[5], 0x5E);
    EXPECT_EQ(wlan->DhcpEnabled, 1u);
    EXPECT_STREQ(wlan->DhcpServer.IpAddress.String, "10.1.0.1");
    EXPECT_EQ(wlan->CurrentIpAddress, &wlan->IpAddressList);
    EXPECT_STREQ(wlan->IpAddressList.IpMask.String, "255.255.0.0");
    ASSERT_NE(wlan->IpAddressList.Next, nullptr);
    EXPECT_STREQ(wlan->IpAddressList.Next->IpAddress.String, "10.9.9.9");
    const BYTE* end = buffer.data() + buffer.size();
    // Callers free or copy the buffer as one block, so the extra address must lie inside it and
    // not in memory of the layer.
    EXPECT_LT(reinterpret_cast<const BYTE*>(wlan->IpAddressList.Next), end) << "inside the buffer";

    qx::net::ReportNoAdapters();
    EXPECT_EQ(function(nullptr, &size), DWORD(ERROR_NO_DATA));
    EXPECT_EQ(function(list, nullptr), DWORD(ERROR_INVALID_PARAMETER));
  }
};

TEST_F(AdaptersTest, ListLiesInTheCallersBuffer) { Check(&GetAdaptersInfo); }

TEST_F(AdaptersTest, TheIpHelperLibraryExportsTheSameList) {
  HMODULE module = LoadLibraryW(u"iphlpapi.dll");
  ASSERT_NE(module, nullptr) << "iphlpapi.so beside the test";
  // GetProcAddress returns a generic function pointer, which has to be cast to the real signature
  // before the call. The module stays loaded until Check is done with it.
  auto function = reinterpret_cast<GetAdaptersInfoFunction>(GetProcAddress(module, "GetAdaptersInfo"));
  ASSERT_NE(function, nullptr);
  Check(function);
  FreeLibrary(module);
}

TEST_F(WinsockTest, HostInterfacesLeaveLoopbackOut) {
  qx::net::UseHostAdapters();
  ULONG size = 0;
  DWORD result = GetAdaptersInfo(nullptr, &size);
  // The interfaces of this network namespace, after /proc/net/dev's two heading lines.
  std::vector<std::string> interfaces;
  std::ifstream dev("/proc/net/dev");
  // Interface lines have a colon after the name and the heading lines have none, so the colon is
  // what picks them out. Names are padded with spaces on the left, which are cut off.
  for (std::string line; std::getline(dev, line);)
    if (const size_t colon = line.find(':'); colon != std::string::npos) {
      const size_t start = line.find_first_not_of(' ');
      interfaces.push_back(line.substr(start, colon - start));
    }
  // On a machine or container with loopback only, the right answer is ERROR_NO_DATA, and the test
  // ends here because there is no list to walk.
  if (interfaces == std::vector<std::string>{"lo"}) {
    EXPECT_EQ(result, DWORD(ERROR_NO_DATA)) << "loopback alone lists nothing";
    return;
  }
  ASSERT_EQ(result, DWORD(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> buffer(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  ASSERT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_SUCCESS));
  for (IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    EXPECT_STRNE(adapter->AdapterName, "lo");
  }
}

}  // namespace
