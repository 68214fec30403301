// Sending to a host, the send list under would-block, and the proxy frames
// and stream cipher over loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "client/net/ferrogate_frames.h"
#include "client/net/stream_cipher.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "shared/log/logging.h"
#include "tests/client/net/tcp_fixture.h"

namespace {

using qx::test::LoopbackPeer;
using qx::test::Loopback_profile;

// Sends through a connected session to a loopback peer and compares the peer's whole stream with
// the expected bytes, then goes the other way and feeds proxy frames to the client. The usual path
// is Connect, Back_up to make the socket refuse data so that the rest lands in g_SendLists, and
// Drain to let the peer read while Tcp_poll empties the list. Frame and Unframe build and check
// proxy frames apart from the client's code, and Keyed and Crypt do the same for the cipher's key
// set-up and order. Framing and ciphers are put on the socket record after connecting and before
// the first bytes they apply to, or the two ends fall out of step.
const BYTE* Bytes(const std::string& text) { return reinterpret_cast<const BYTE*>(text.data()); }

// A stream that no two positions repeat in quickly, so that a duplicated or
// lost piece shows.
std::string Pattern(size_t length, unsigned seed = 1) {
  std::string bytes(length, '\0');
  unsigned value = seed;
  for (size_t i = 0; i < length; ++i) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run. The
    // byte is taken from bits 16 to 23 because the low bits of such a generator repeat after a
    // short period.
    value = value * 1103515245u + 12345u;
    bytes[i] = char(value >> 16);
  }
  return bytes;
}

// Header: action, flags (bit 0: a CRC follows), compression, a zero, then the expanded and the
// body length, two bytes each, high byte first. Frame("data") is 01 01 00 00 00 04 00 04, four CRC
// bytes and the text, 16 bytes in all. `expanded` puts a false length in the header; `wire`
// replaces the body, for compressed data.
std::string Frame(const std::string& payload, BYTE action = 1, bool crc = true, BYTE compression = 0,
                  int expanded = -1, const std::string* wire = nullptr) {
  const std::string& body = wire ? *wire : payload;
  DWORD expandedLength = expanded >= 0 ? DWORD(expanded) : DWORD(payload.size());
  std::string frame;
  frame += char(action);
  frame += char(crc ? 1 : 0);
  frame += char(compression);
  frame += '\0';
  frame += char(expandedLength >> 8);
  frame += char(expandedLength);
  frame += char(body.size() >> 8);
  frame += char(body.size());
  if (crc) {
    // Taken over the payload even when `wire` is the body: the CRC covers the expanded data.
    DWORD value = DWORD(crc32(0, Bytes(payload), uInt(payload.size())));
    for (int shift = 24; shift >= 0; shift -= 8) frame += char(value >> shift);
  }
  return frame + body;
}

// Payloads of a stream of frames; false when the stream is not whole frames
// with good CRCs.
bool Unframe(const std::string& stream, std::vector<std::string>* payloads) {
  // Walks the stream frame by frame. Compression and the expanded length are not looked at and the
  // CRC is checked against the body as it stands, so this suits uncompressed frames.
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < 8) return false;
    const BYTE* header = Bytes(stream) + at;
    size_t headerSize = (header[1] & 1) ? 12 : 8;
    size_t length = size_t(header[6]) << 8 | header[7];
    // Covers the CRC bytes too, so reading header[8] to header[11] below stays inside the stream.
    if (stream.size() - at < headerSize + length) return false;
    std::string payload = stream.substr(at + headerSize, length);
    if (header[1] & 1) {
      DWORD sent = DWORD(header[8]) << 24 | DWORD(header[9]) << 16 | DWORD(header[10]) << 8 | header[11];
      if (sent != DWORD(crc32(0, Bytes(payload), uInt(payload.size())))) return false;
    }
    payloads->push_back(payload);
    at += headerSize + length;
  }
  return true;
}

class SendTest : public qx::test::TcpTest {
 protected:
  // Waits for both ends: the client can see the connection before the peer's thread has accepted
  // it.
  void Connect(const char* terminalType = "VT220") {
    Use_host(0, Loopback_profile(peer_.Port(), terminalType));
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    ASSERT_TRUE(peer_.WaitAccepted());
  }
  TcpSocketRecord* Record() { return Get_socket_record(0); }
  // The client's socket takes little, and the peer reads nothing.
  void Back_up() {
    // The system still buffers some bytes for the paused peer, so a test has to send far more than
    // these 4096 to be sure that some stay behind.
    peer_.Pause(true);
    int small = 4096;
    setsockopt(SOCKET(Record()->socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&small), sizeof small);
  }
  // Lets the peer read and polls until the send list and the held bytes
  // are gone and the peer has `count` bytes.
  void Drain(size_t count) {
    // The peer has to read again first or the polls would make no progress. Both the list and the
    // held wire bytes must be gone, as either may still have data to write. `count` is the peer's
    // total since it accepted, not since the last Drain.
    peer_.Pause(false);
    ASSERT_TRUE(Poll_until([&] { return !g_SendLists[0].head && Record()->held_wire_fill == 0; }, 5000));
    ASSERT_TRUE(peer_.WaitReceived(count));
  }
  qx::test::SeenEvent Lost_event() const {
    for (const auto& seen : events_) {
      if (seen.event == TCP_EVENT_LOST) return seen;
    }
    // An all-zero event when none was lost, so callers wait for the event first.
    return {};
  }
  // Makes a session that is already connected count as one through the proxy. Called after
  // Connect, so the connection itself is made as a plain one. The text is a heap copy left with
  // the record and not freed here.
  void Use_proxy_framing() {
    Record()->proxy_protocol = 1;
    Record()->handshake_text = strdup("handshake");
    Get_telnet_session(0)->server_entries[0].Ferrogate_nType = kServerEntryFirstProxy;
    Get_telnet_session(0)->current_server_entry = 0;
  }
  static Rc4State* Keyed(const char* key) {
    auto* state = static_cast<Rc4State*>(malloc(sizeof(Rc4State)));
    Rc4_set_key(state, reinterpret_cast<const BYTE*>(key), DWORD(strlen(key)));
    // The first kRc4DroppedBytes of the key stream are thrown away; both ends must skip the same
    // number or nothing deciphers.
    Rc4_skip(state, kRc4DroppedBytes);
    return state;
  }
  // RC4 is its own inverse, so this both enciphers and deciphers. It starts a new key stream on
  // each call and therefore needs the bytes from the start of the stream.
  static std::string Crypt(const char* key, std::string bytes) {
    Rc4State* state = Keyed(key);
    Rc4_crypt(state, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    free(state);
    return bytes;
  }
  // A member, so it is listening before SetUp runs and goes away after TearDown.
  LoopbackPeer peer_;
};

TEST_F(SendTest, TelnetEscapingAndEndOfRecord) {
  Connect();
  // Split because B is a hex digit and would join the \xFF escape.
  std::string data("A\xFF" "B", 3);
  // The result counts bytes on the wire: A, FF doubled to two, B, and the end-of-record pair FF EF
  // make 6.
  EXPECT_EQ(Send_host_bytes(0, Bytes(data), 3, 1), 6);
  ASSERT_TRUE(peer_.WaitReceived(6));
  EXPECT_EQ(peer_.Received(), std::string("A\xFF\xFF" "B\xFF\xEF", 6));
  EXPECT_EQ(Get_telnet_session(0)->bytes_sent, 6u);

  Record()->raw_mode = 1;
  EXPECT_EQ(Tcp_send_escaped(0, Bytes(data), 3, 0), 3) << "raw mode: no doubling";
  // The peer's total: 6 from before and 3 now.
  ASSERT_TRUE(peer_.WaitReceived(9));
  EXPECT_EQ(peer_.Received().substr(6), data);
}

TEST_F(SendTest, AnEmptySendWaitsForNothing) {
  Connect();
  std::string none;
  EXPECT_EQ(Tcp_send(0, Bytes(none), 0), 0);
  EXPECT_EQ(g_SendLists[0].count, 0) << "nothing queued that could never leave";
}

TEST_F(SendTest, NothingIsSentOrQueuedForASessionThatIsNotConnected) {
  std::string data = "abc";
  EXPECT_EQ(Tcp_send(1, Bytes(data), 3), -2);
  EXPECT_EQ(g_SendLists[1].count, 0);
  // The same -2 answers a session without a connection and a layer that is down.
  Reset_tcp_layer();
  EXPECT_EQ(Tcp_send_escaped(0, Bytes(data), 3, 0), -2) << "layer down";
}

TEST_F(SendTest, PartialSendsQueueTheRestOnceAndInOrder) {
  Connect();
  Back_up();
  std::string first = Pattern(3 << 20, 1), second = Pattern(70000, 2);
  // Reports the full 3 MiB although part of it is only queued, so a caller must not send the rest
  // again.
  EXPECT_EQ(Tcp_send(0, Bytes(first), int(first.size())), int(first.size()));
  ASSERT_EQ(g_SendLists[0].count, 1) << "the socket could not take it all";
  // More than 16 bits can hold, so a size cut to a WORD would show here.
  EXPECT_GT(g_SendLists[0].head->remaining, 65535u) << "kept with its full size";
  // With a single buffer in the list, the session's total is just what that buffer has left.
  EXPECT_EQ(g_SendLists[0].bytes, g_SendLists[0].head->remaining);
  EXPECT_EQ(Tcp_send(0, Bytes(second), int(second.size())), int(second.size()));
  EXPECT_EQ(g_SendLists[0].count, 2) << "behind the waiting data";
  Drain(first.size() + second.size());
  std::string received = peer_.Received();
  ASSERT_EQ(received.size(), first.size() + second.size());
  EXPECT_TRUE(received == first + second) << "every byte once, in order";
  EXPECT_EQ(Get_telnet_session(0)->bytes_sent, DWORD(first.size() + second.size()));
}

TEST_F(SendTest, NewDataWaitsBehindQueuedDataEvenWhenTheSocketCouldTakeIt) {
  Connect();
  std::string queued = "first", fresh = "second";
  // Queued by hand, since a normal send to a free socket would go straight out and leave the list
  // empty.
  Add_send_buffer(0, Bytes(queued), 5);
  Back_up();
  // The socket takes "first" at once; "second" still goes through the list
  // check and leaves after it.
  EXPECT_EQ(Tcp_send(0, Bytes(fresh), 6), 6);
  Drain(11);
  EXPECT_EQ(peer_.Received(), "firstsecond");
}

// What waits for a connection that closed goes with it: a later
// connection of the session gets only its own bytes.
TEST_F(SendTest, TheBuffersOfASessionThatClosedAreDroppedWithItsConnection) {
  Connect();
  std::string data = "late";
  Add_send_buffer(0, Bytes(data), 4);
  Add_send_buffer(0, Bytes(data), 4);
  Tcp_close_connection(0, CLOSE_ORDERLY, 0);
  EXPECT_EQ(g_SendLists[0].count, 0);
  EXPECT_EQ(g_SendLists[0].bytes, 0u);
  EXPECT_EQ(Send_buffer_list(7), 7) << "an empty list answers the value";
  // A new listener, because a LoopbackPeer accepts a single connection.
  LoopbackPeer next;
  Telnet_close_session(0, 0, 0);
  Use_host(0, Loopback_profile(next.Port(), "VT220"));
  // Without this the old connection's event would satisfy the wait below at once.
  events_.clear();
  Telnet_connect(0);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
  ASSERT_TRUE(next.WaitAccepted());
  std::string fresh = "fresh";
  EXPECT_EQ(Tcp_send(0, Bytes(fresh), 5), 5);
  ASSERT_TRUE(next.WaitReceived(5));
  // An exact comparison: either of the two buffers queued before the close would show up in front.
  EXPECT_EQ(next.Received(), "fresh");
}

// A host that reads nothing holds up only its own session: another
// session's bytes leave at once.
TEST_F(SendTest, ASessionsWaitingBytesHoldUpNoOtherSession) {
  Connect();
  LoopbackPeer other;
  Use_host(1, Loopback_profile(other.Port(), "VT220"));
  Telnet_connect(1);
  ASSERT_TRUE(Poll_until([&] { return Saw(1, TCP_EVENT_CONNECTED); }));
  ASSERT_TRUE(other.WaitAccepted());
  // After session 1 is connected, since the connecting polls come first and only session 0 is
  // meant to be stuck.
  Back_up();
  const std::string stuck = Pattern(1 << 20, 8);
  Tcp_send(0, Bytes(stuck), int(stuck.size()));
  ASSERT_GT(g_SendLists[0].count, 0);
  std::string keys = "keys";
  // No poll runs between this and the check of the list, so the four bytes left within the call
  // itself.
  EXPECT_EQ(Tcp_send(1, Bytes(keys), 4), 4);
  EXPECT_EQ(g_SendLists[1].count, 0) << "written at once, not queued behind session 0";
  ASSERT_TRUE(other.WaitReceived(4));
  EXPECT_EQ(other.Received(), "keys");
  Drain(stuck.size());
  EXPECT_TRUE(peer_.Received() == stuck);
}

// Past kSendPauseBytes waiting the host's data is not read; once the host
// has taken them it is read again.
TEST_F(SendTest, AHostsDataWaitsWhileItLeavesTooMuchUnread) {
  Connect();
  Back_up();
  // The extra 1 MiB allows for what the socket and the peer's system buffers take, so that more
  // than the pause limit is still waiting.
  const std::string waiting = Pattern(kSendPauseBytes + (1 << 20), 9);
  Tcp_send(0, Bytes(waiting), int(waiting.size()));
  ASSERT_GT(Send_bytes_waiting(0), kSendPauseBytes);
  peer_.Send("host data");
  // The data is at the client's socket before the poll looks.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(SOCKET(Record()->socket), &readable);
  timeval wait{10, 0};
  // Waits up to 10 s for the data to arrive. Otherwise the missing event below might just mean
  // that nothing had come yet. Winsock ignores the first argument.
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  Tcp_poll();
  EXPECT_FALSE(Saw(0, TCP_EVENT_HOST_DATA)) << "not read while the host reads nothing";
  // A direct request to go on reading is turned down too, not just the poll's own read.
  EXPECT_EQ(Tcp_continue_read(0), 0);
  Drain(waiting.size());
  EXPECT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_HOST_DATA); }));
  EXPECT_EQ(Record()->state, SOCKET_CONNECTED);
}

// Bytes that would take a session past kSendLimitBytes are refused, and
// the next poll closes the session, saying why in its status text.
TEST_F(SendTest, PastItsLimitASessionIsClosedAndSaysWhy) {
  Connect();
  Back_up();
  const std::string big = Pattern(3 << 20, 10);
  // Two sends of 3 MiB are to run into the limit; what waits has to stay within it whatever their
  // outcome.
  Tcp_send(0, Bytes(big), int(big.size()));
  Tcp_send(0, Bytes(big), int(big.size()));
  EXPECT_LE(Send_bytes_waiting(0), kSendLimitBytes);
  std::string more = "more";
  EXPECT_EQ(Tcp_send(0, Bytes(more), 4), -2) << "nothing more goes to that host";
  // The refused send leaves the session in place; closing it is the work of the next poll.
  Tcp_poll();
  EXPECT_EQ(Record()->state, SOCKET_CLOSED);
  EXPECT_STREQ(Get_telnet_session(0)->status_text, "Host took no data: session closed");
  EXPECT_EQ(g_SendLists[0].count, 0);
  EXPECT_EQ(Send_bytes_waiting(0), 0u);
}

// A host that stops reading stalls the sends: every poll offers the waiting
// bytes again and the socket takes none (would-block, 10035). That is said
// once per stall, not at every poll, so a stall does not rotate the rest of
// the log out; a later stall is said again.
TEST_F(SendTest, AStallIsLoggedOnceNotAtEveryPollThatTriesAgain) {
  Connect();
  Set_log_options(LOG_WARNING, 0xFFFFFFFF, "\\send.log", 1 << 20, 1);
  const std::string data = Pattern(2 << 20, 11);
  for (int stall = 1; stall <= 2; ++stall) {
    SCOPED_TRACE(stall);
    // Needed in each round, because Drain lets the peer read again.
    Back_up();
    Tcp_send(0, Bytes(data), int(data.size()));
    const int before = Tcp_writes_made();
    // Fifty further write attempts with the host stuck: with a line for each, the log would hold
    // far more than the two expected.
    ASSERT_TRUE(Poll_until([&] { return Tcp_writes_made() - before >= 50; })) << "the polls try again";
    ASSERT_GT(Send_bytes_waiting(0), 0u) << "the host still reads nothing";
    // The peer's total keeps growing: 2 MiB after the first stall, 4 MiB after the second.
    Drain(stall * data.size());
  }
  // Closes the log before it is read back.
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\send.log");
  Reset_logging_state();
  size_t lines = 0;
  for (size_t at = log.find("10035"); at != std::string::npos; at = log.find("10035", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

TEST_F(SendTest, TheResendRingHoldsWhatWentOutOnly) {
  Connect();
  // The session gets a ring from the test, zeroed so that it starts at position 0 and not wrapped.
  g_pResendRings[0] = static_cast<ResendRing*>(calloc(1, sizeof(ResendRing)));
  Back_up();
  std::string data = Pattern(1 << 20, 3);
  Tcp_send(0, Bytes(data), int(data.size()));
  Drain(data.size());
  const ResendRing* ring = g_pResendRings[0];
  EXPECT_EQ(ring->wrapped, 1);
  // The position is where the next byte would go. In a ring of 8, for instance, 11 bytes would
  // leave it at 3.
  EXPECT_EQ(ring->position, DWORD(data.size() % kResendRingSize));
  // Once wrapped, the oldest byte is at the position, so the stream's order is from there to the
  // end and then from the start up to it.
  std::string last(reinterpret_cast<const char*>(ring->data) + ring->position, kResendRingSize - ring->position);
  last.append(reinterpret_cast<const char*>(ring->data), ring->position);
  EXPECT_TRUE(last == data.substr(data.size() - kResendRingSize)) << "the ring ends with the stream's last bytes";
}

TEST_F(SendTest, ProxyFramesOfAtMost988PayloadBytes) {
  Connect();
  Use_proxy_framing();
  std::string data = Pattern(2000, 4);
  // Counts payload only. On the wire there are 2036 bytes: 988, 988 and 24, each with a 12-byte
  // header.
  EXPECT_EQ(Tcp_send(0, Bytes(data), 2000), 2000);
  ASSERT_TRUE(peer_.WaitReceived(2000 + 3 * 12));
  std::vector<std::string> payloads;
  ASSERT_TRUE(Unframe(peer_.Received(), &payloads));
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads[0].size(), 988u);
  EXPECT_EQ(payloads[1].size(), 988u);
  EXPECT_EQ(payloads[2].size(), 24u);
  EXPECT_TRUE(payloads[0] + payloads[1] + payloads[2] == data);
}

TEST_F(SendTest, AFramedWriteThatBlocksQueuesOnlyTheFramesNotSent) {
  Connect();
  Use_proxy_framing();
  Back_up();
  std::string data = Pattern(600000, 5);
  EXPECT_EQ(Tcp_send(0, Bytes(data), int(data.size())), int(data.size()));
  EXPECT_GE(g_SendLists[0].count, 1);
  // Rounded up: at 988 bytes a frame, 600000 bytes take 608 frames, so the peer must get 7296
  // header bytes on top.
  size_t frames = (data.size() + kMaxFramePayload - 1) / kMaxFramePayload;
  Drain(data.size() + frames * 12);
  std::vector<std::string> payloads;
  ASSERT_TRUE(Unframe(peer_.Received(), &payloads)) << "whole frames only";
  std::string joined;
  for (const std::string& payload : payloads) joined += payload;
  EXPECT_TRUE(joined == data) << "no frame twice, none lost";
}

TEST_F(SendTest, AnEncipheredStreamStaysInStepUnderWouldBlock) {
  Connect();
  Record()->send_cipher = Keyed("session key");
  Back_up();
  std::string data = Pattern(800000, 6);
  Tcp_send(0, Bytes(data), int(data.size()));
  // Goes behind the waiting data and has to take up the key stream where that ended.
  Tcp_send(0, Bytes(data), 1000);
  Drain(data.size() + 1000);
  std::string expected = data + data.substr(0, 1000);
  // Deciphered in one go from the first byte. A byte enciphered twice, lost or sent out of turn
  // would garble everything after it.
  EXPECT_TRUE(Crypt("session key", peer_.Received()) == expected);
}

TEST_F(SendTest, AnEncipheredFramedStreamStaysInStepUnderWouldBlock) {
  Connect();
  Use_proxy_framing();
  Record()->send_cipher = Keyed("proxy key");
  Back_up();
  std::string data = Pattern(500000, 7);
  Tcp_send(0, Bytes(data), int(data.size()));
  size_t frames = (data.size() + kMaxFramePayload - 1) / kMaxFramePayload;
  Drain(data.size() + frames * 12);
  std::vector<std::string> payloads;
  // Deciphered before it is unframed, because the cipher runs over headers and CRCs as well as
  // payloads.
  ASSERT_TRUE(Unframe(Crypt("proxy key", peer_.Received()), &payloads));
  std::string joined;
  for (const std::string& payload : payloads) joined += payload;
  EXPECT_TRUE(joined == data);
}

// ---- Reading frames ----

class FrameReadTest : public SendTest {
 protected:
  void SetUp() override {
    SendTest::SetUp();
    Connect("VT220");
    Use_proxy_framing();
  }
  // Joins the data of all host-data events, so the tests do not depend on how frames are split
  // into events.
  std::string Delivered() {
    std::string all;
    for (const auto& seen : events_) {
      if (seen.event == TCP_EVENT_HOST_DATA) all += seen.data;
    }
    return all;
  }
};

TEST_F(FrameReadTest, DataFramesDeliverTheirPayload) {
  std::string compressed(256, '\0');
  // On the way in, the room in the buffer; compress sets it to the length used, to which the
  // string is then cut.
  uLongf size = compressed.size();
  std::string plain = "compressed payload compressed payload";
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size, Bytes(plain), plain.size());
  compressed.resize(size);
  // The empty frame in the middle must add nothing and not stop the frames behind it. The last one
  // carries the zlib stream as its body, with the plain text's length and CRC in the header.
  peer_.Send(Frame("hello ") + Frame("") + Frame("world") +
             Frame(plain, 1, true, 1, int(plain.size()), &compressed));
  ASSERT_TRUE(Poll_until([&] { return Delivered().size() >= 11 + plain.size(); }));
  EXPECT_EQ(Delivered(), "hello world" + plain);
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CONNECTED);
}

TEST_F(FrameReadTest, FramingErrorsCloseTheSessionForAResume) {
  // Each frame breaks one thing: a changed CRC byte, an expanded length of 9 for 4 plain bytes,
  // compression code 7, action 9, and a body marked compressed that is no zlib stream.
  struct Case {
    std::string frame;
    int error;
  } cases[] = {
      {Frame("data").replace(8, 1, "\x55"), kFerrogateCrcError},
      {Frame("data", 1, false, 0, 9), kFerrogateProtocolError},
      {Frame("data", 1, false, 7), kFerrogateProtocolError},
      {Frame("data", 9), kFerrogateProtocolError},
      {Frame("data", 1, false, 1), kFerrogateDecompressionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    LoopbackPeer peer;
    // Ends the session that the previous case left resuming. The peer is new and the events are
    // cleared, so the waits below see this case's connection.
    Telnet_close_session(0, 0, 0);
    Use_host(0, Loopback_profile(peer.Port(), "VT220"));
    events_.clear();
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    ASSERT_TRUE(peer.WaitAccepted());
    Use_proxy_framing();
    peer.Send(c.frame);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_LOST); }));
    EXPECT_EQ(g_nTcpLastError, c.error);
    // Recorded by the observer as the event came. By the time the polls stop, the session has
    // moved on to kResumeConnecting.
    EXPECT_EQ(Lost_event().resume, kResumePending) << "a broken proxy session is resumed";
    EXPECT_EQ(Get_telnet_session(0)->resume_state, kResumeConnecting);
  }
}

TEST_F(FrameReadTest, TheProxysDisconnectFrameEndsTheSessionWithoutAResume) {
  // Action 2 without a CRC: a bare 8-byte header.
  peer_.Send(Frame("", 2, false));
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CLOSED_BY_HOST); }));
  EXPECT_EQ(events_.back().resume, kResumeNone);
  EXPECT_FALSE(Saw(0, TCP_EVENT_LOST));
}

TEST_F(FrameReadTest, AProxyThatClosesWithoutItsDisconnectFrameIsResumed) {
  // The same end of connection but without the frame, which makes it a loss to resume rather than
  // a close by the host.
  peer_.Close();
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_LOST); }));
  EXPECT_EQ(Lost_event().resume, kResumePending);
}

TEST_F(FrameReadTest, AnEncipheredFrameIsDeciphered) {
  Record()->receive_cipher = Keyed("down key");
  // Both frames are enciphered as one stream, so the client has to carry its key stream over from
  // the first to the second.
  peer_.Send(Crypt("down key", Frame("secret") + Frame(" data")));
  ASSERT_TRUE(Poll_until([&] { return Delivered().size() >= 11; }));
  EXPECT_EQ(Delivered(), "secret data");
}

}  // namespace
