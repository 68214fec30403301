/*
 * Sends one ICMP echo request through a host socket and waits for the answer that belongs to it.
 * IcmpOpen wraps the descriptor in a handle. IcmpEcho looks that handle up, builds and sends the
 * request, then reads datagrams until MatchIcmpReply or the socket's error queue yields this
 * request's result, or the deadline passes. The sequence counter and the test setting for socket
 * kinds are process-wide atomics shared by all handles. Once the reply record has been cleared,
 * failures are reported both in its Status and as the last error.
 */
#include "platform/net/icmp.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/handle.h"
#include "platform/core/codepage.h"
#include "platform/kernel/kernel.h"
#include "platform/net/host_sockets.h"
#include "platform/time/time.h"

namespace {

constexpr int kErrnoAccess = 13;  // EACCES
constexpr int kErrnoPermission = 1;  // EPERM
constexpr int kErrnoNetUnreachable = 101;  // ENETUNREACH
constexpr int kErrnoHostUnreachable = 113;  // EHOSTUNREACH
constexpr int kErrnoMessageSize = 90;  // EMSGSIZE
constexpr size_t kReplyRoom = sizeof(ICMP_ECHO_REPLY);
// With the 8-byte ICMP header and a 20-byte IPv4 header this makes 65528 bytes, inside IPv4's
// limit of 65535.
constexpr size_t kLargestRequest = 65500;

std::atomic<int> g_kinds{0};
std::atomic<int> g_lastKind{0};
// Shared by all handles, so consecutive echoes differ even on one socket; it wraps from 65535 to
// 0.
std::atomic<WORD> g_sequence{0};

// Owns the descriptor: it is closed when the last reference to the object goes, not by IcmpClose
// directly.
class IcmpSocket : public qx::KernelObject {
 public:
  IcmpSocket(int fd, int kind) : fd_(fd), kind_(kind) {}
  ~IcmpSocket() override { qx::net::host::CloseSocket(fd_, false); }
  int fd() const { return fd_; }
  bool raw() const { return kind_ == 2; }

 private:
  int fd_;
  int kind_;
};

WORD ReadBig16(const BYTE* at) { return static_cast<WORD>((at[0] << 8) | at[1]); }

// The Internet checksum: the complement of the one's complement sum of big-endian words, an odd
// last byte counting as a high byte. The bytes 08 00 00 00 12 34 00 01 sum to 0x1A35 and give
// 0xE5CA.
WORD Checksum(const BYTE* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += ReadBig16(data + i);
  if (length & 1) sum += static_cast<uint32_t>(data[length - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<WORD>(~sum);
}

// The IPv4 header at the start of `packet`: its length, or 0 when it is not
// one that can be read.
size_t IpHeaderLength(const BYTE* packet, size_t length) {
  if (length < 20 || (packet[0] >> 4) != 4) return 0;
  // The low nibble counts 32-bit words: 0x45 means 5 * 4 = 20 bytes.
  const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (header < 20 || header > length) return 0;
  return header;
}

// True for addresses an echo cannot go to: 0.0.0.0, the broadcast address
// and multicast groups.
bool IsBadDestination(IPAddr address) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&address);
  // In network order the first byte in memory is the first octet, so the mask catches 224 to 239.
  return address == 0 || address == 0xFFFFFFFFu || (bytes[0] & 0xF0) == 0xE0;
}

// Takes raw host errno values, which the ICMP calls report, unlike the other socket calls with
// their device error numbers.
DWORD StatusForErrno(int error) {
  switch (error) {
    case kErrnoNetUnreachable: return IP_DEST_NET_UNREACHABLE;
    case kErrnoHostUnreachable: return IP_DEST_HOST_UNREACHABLE;
    case kErrnoMessageSize: return IP_PACKET_TOO_BIG;
    default: return IP_GENERAL_FAILURE;
  }
}

// Waits for something to read until the platform clock reaches `deadline`.
bool WaitForDatagram(int fd, DWORD deadline) {
  const DWORD now = GetTickCount();
  // The signed difference survives the tick counter's wrap: deadline 5 and now 0xFFFFFFFB leave 10
  // ms. A deadline already passed leaves 0, which still polls once.
  const DWORD left = static_cast<int32_t>(deadline - now) > 0 ? deadline - now : 0;
  // A manual clock does not follow real time, so the host must not do the waiting; the socket is
  // polled without blocking while the platform clock decides the timeout.
  if (qx::time::IsManualClock()) {
    return qx::kernel::WaitUntil(left, [fd] {
      if (qx::net::host::WaitIcmpReadable(fd, 0) > 0) return true;
      qx::kernel::PollSoon();
      return false;
    });
  }
  return qx::net::host::WaitIcmpReadable(fd, static_cast<int>(left)) > 0;
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

namespace qx::net {

// Type 3 codes without a case of their own, such as 1, count as host unreachable; for types 11 and
// 12 the code is ignored.
DWORD IcmpErrorStatus(BYTE type, BYTE code) {
  switch (type) {
    case 3:
      switch (code) {
        case 0: return IP_DEST_NET_UNREACHABLE;
        case 2: return IP_DEST_PROT_UNREACHABLE;
        case 3: return IP_DEST_PORT_UNREACHABLE;
        case 4: return IP_PACKET_TOO_BIG;
        case 6: return IP_DEST_NET_UNREACHABLE;
        default: return IP_DEST_HOST_UNREACHABLE;
      }
    case 11: return IP_TTL_EXPIRED_TRANSIT;
    case 12: return IP_PARAM_PROBLEM;
    default: return IP_GENERAL_FAILURE;
  }
}

IcmpMatch MatchIcmpReply(const BYTE* packet, size_t length, bool withIpHeader, WORD identifier,
                         WORD sequence) {
  IcmpMatch match;
  if (!packet) return match;
  size_t at = 0;
  if (withIpHeader) {
    at = IpHeaderLength(packet, length);
    if (at == 0 || packet[9] != 1) return match;  // not ICMP
    // Source, TTL and TOS are filled before the message is matched, so they may be set even when
    // the result is kNone.
    std::memcpy(&match.source, packet + 12, 4);
    match.ttl = packet[8];
    match.tos = packet[1];
    // The datagram ends where its header says, when that is inside what came.
    const size_t total = ReadBig16(packet + 2);
    // Cuts trailing bytes off the echo data: 60 bytes received with a total of 36 and a 20-byte
    // header leave 36 - 20 - 8 = 8.
    if (total >= at && total < length) length = total;
  }
  // `at` never exceeds `length` here, so the unsigned subtraction cannot wrap.
  if (length - at < 8) return match;
  const BYTE* icmp = packet + at;
  const BYTE type = icmp[0];
  if (type == 0) {
    if (ReadBig16(icmp + 4) != identifier || ReadBig16(icmp + 6) != sequence) return match;
    match.kind = IcmpMatch::kReply;
    match.dataOffset = at + 8;
    match.dataLength = length - at - 8;
    return match;
  }
  // Echo requests (type 8) also end here; a raw socket sees its own when pinging loopback.
  if (type != 3 && type != 11 && type != 12) return match;
  // The error quotes the request's IPv4 header and at least 8 bytes of it.
  const BYTE* quoted = icmp + 8;
  const size_t quotedLength = length - at - 8;
  const size_t quotedHeader = IpHeaderLength(quoted, quotedLength);
  // The identifier and sequence lie in bytes 4 to 7 of the quoted request, hence the 8 bytes
  // needed after its header.
  if (quotedHeader == 0 || quoted[9] != 1 || quotedLength - quotedHeader < 8) return match;
  const BYTE* request = quoted + quotedHeader;
  if (request[0] != 8 || ReadBig16(request + 4) != identifier || ReadBig16(request + 6) != sequence)
    return match;
  match.kind = IcmpMatch::kError;
  match.status = IcmpErrorStatus(type, icmp[1]);
  return match;
}

// Takes effect at the next IcmpOpen; handles already open keep their socket.
void SetIcmpSocketKinds(int kinds) { g_kinds = kinds; }
int LastIcmpSocketKind() { return g_lastKind; }

}  // namespace qx::net

HANDLE qx::net::IcmpOpen() {
  const int kinds = g_kinds;
  g_lastKind = 0;
  int error = 0;
  // The datagram socket goes first as it needs no privilege. If both fail, `error` holds the raw
  // attempt's errno, which picks the last error below.
  for (int kind : {1, 2}) {
    if (kinds != 0 && kinds != kind) continue;
    const int fd = qx::net::host::OpenIcmpSocket(kind, &error);
    if (fd < 0) continue;
    // The local port serves as the echo identifier, which IcmpEcho reads back later.
    if (kind == 1) qx::net::host::BindIcmpSocket(fd);
    g_lastKind = kind;
    return qx::NewHandle(std::make_shared<IcmpSocket>(fd, kind));
  }
  if (error == kErrnoAccess || error == kErrnoPermission) {
    const std::string range = qx::net::host::PingGroupRange();
    const std::string text =
        "ICMP echo is not allowed: net.ipv4.ping_group_range (now \"" + range +
        "\") does not include this process's group, and raw sockets need CAP_NET_RAW.";
    OutputDebugStringW(qx::WidenUtf8(text).c_str());
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    SetLastError(ERROR_NOT_SUPPORTED);
  }
  return INVALID_HANDLE_VALUE;
}

BOOL qx::net::IcmpClose(HANDLE handle) {
  // The type check keeps a handle to some other kind of object from being released here.
  if (!qx::LookupHandleAs<IcmpSocket>(handle)) return FALSE;
  return qx::ReleaseHandle(handle) ? TRUE : FALSE;
}

DWORD qx::net::IcmpEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                        PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  auto socket = qx::LookupHandleAs<IcmpSocket>(handle);
  if (!socket) return 0;
  if (!replyBuffer || (requestSize && !requestData) || requestSize > kLargestRequest)
    return Fail(ERROR_INVALID_PARAMETER);
  // A 32-byte request needs kReplyRoom + 40 bytes. Failures up to this point leave the caller's
  // buffer untouched.
  if (replySize < kReplyRoom + requestSize + 8) return Fail(IP_BUF_TOO_SMALL);
  auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
  std::memset(reply, 0, kReplyRoom);
  reply->Address = destination;
  if (IsBadDestination(destination)) {
    reply->Status = IP_BAD_DESTINATION;
    return Fail(IP_BAD_DESTINATION);
  }

  WORD identifier = 0;
  // The kernel writes its own identifier into a datagram socket's requests, so it must be asked
  // for; a raw socket sends the one chosen here.
  if (!socket->raw()) {
    if (qx::net::host::IcmpLocalIdentifier(socket->fd(), &identifier) != 0) return Fail(IP_GENERAL_FAILURE);
  } else {
    identifier = static_cast<WORD>(GetCurrentProcessId() ^ reinterpret_cast<uintptr_t>(socket.get()));
  }
  const WORD sequence = ++g_sequence;
  std::vector<BYTE> request(8 + requestSize);
  request[0] = 8;
  request[4] = static_cast<BYTE>(identifier >> 8);
  request[5] = static_cast<BYTE>(identifier);
  request[6] = static_cast<BYTE>(sequence >> 8);
  request[7] = static_cast<BYTE>(sequence);
  if (requestSize) std::memcpy(request.data() + 8, requestData, requestSize);
  // Must come after all other fields are set, while the checksum bytes are still zero from the
  // vector's construction.
  const WORD sum = Checksum(request.data(), request.size());
  request[2] = static_cast<BYTE>(sum >> 8);
  request[3] = static_cast<BYTE>(sum);

  const DWORD start = GetTickCount();
  int error = 0;
  const int ttl = options ? options->Ttl : 0;
  const int tos = options ? options->Tos : -1;
  if (qx::net::host::IcmpSendTo(socket->fd(), request.data(), request.size(), destination, ttl, tos, &error) < 0) {
    reply->Status = StatusForErrno(error);
    return Fail(reply->Status);
  }

  // Fixed once and counted from before the send, so unrelated datagrams cannot prolong the wait.
  const DWORD deadline = start + timeout;
  std::vector<BYTE> datagram(65536);
  for (;;) {
    if (!WaitForDatagram(socket->fd(), deadline)) {
      reply->Status = IP_REQ_TIMED_OUT;
      return Fail(IP_REQ_TIMED_OUT);
    }
    qx::net::host::IcmpRead read;
    const long got = qx::net::host::IcmpReceive(socket->fd(), datagram.data(), datagram.size(), &read, &error);
    if (got < 0) continue;
    // These bytes are the request itself without an ICMP error around it, so the type and code
    // come from `read`, and only the sequence is compared.
    if (read.fromErrorQueue) {
      // The report quotes our request (the ICMP message we sent).
      if (!read.isError || read.length < 8 || ReadBig16(datagram.data() + 6) != sequence) continue;
      reply->Address = read.from;
      reply->Status = read.errorLocal ? StatusForErrno(read.errorNumber)
                                      : qx::net::IcmpErrorStatus(read.errorType, read.errorCode);
      reply->RoundTripTime = GetTickCount() - start;
      return Fail(reply->Status);
    }
    const qx::net::IcmpMatch match =
        qx::net::MatchIcmpReply(datagram.data(), read.length, socket->raw(), identifier, sequence);
    // Drops strangers' traffic and late answers: a reply to sequence 7 arriving while 8 is awaited
    // is skipped.
    if (match.kind == qx::net::IcmpMatch::kNone) continue;
    // Only a raw socket delivers the IPv4 header; for a datagram socket these values come with the
    // read.
    reply->Address = socket->raw() ? match.source : read.from;
    reply->RoundTripTime = GetTickCount() - start;
    reply->Options.Ttl = socket->raw() ? match.ttl : read.ttl;
    reply->Options.Tos = socket->raw() ? match.tos : read.tos;
    if (match.kind == qx::net::IcmpMatch::kError) {
      reply->Status = match.status;
      return Fail(match.status);
    }
    const size_t room = replySize - kReplyRoom;
    // The room includes the 8 spare bytes; a reply longer than that is cut and DataSize gives the
    // copied length.
    const size_t length = match.dataLength < room ? match.dataLength : room;
    BYTE* data = static_cast<BYTE*>(replyBuffer) + kReplyRoom;
    std::memcpy(data, datagram.data() + match.dataOffset, length);
    reply->Status = IP_SUCCESS;
    reply->DataSize = static_cast<WORD>(length);
    reply->Data = data;
    SetLastError(ERROR_SUCCESS);
    return 1;
  }
}
