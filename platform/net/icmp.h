// ICMP echo, as the IP Helper offers it: IcmpCreateFile, IcmpSendEcho,
// IcmpCloseHandle. Requests go out over the host's unprivileged datagram
// ICMP socket; where net.ipv4.ping_group_range forbids it, over a raw
// socket when the process may open one. Replies are matched to the request
// by identifier and sequence number. Also exported by iphlpapi.so.
#pragma once

#include <cstddef>

#include "platform/core/wintypes.h"

using IPAddr = DWORD;  // IPv4 address, network order

struct IP_OPTION_INFORMATION {
  BYTE Ttl;
  BYTE Tos;
  BYTE Flags;
  BYTE OptionsSize;
  BYTE* OptionsData;
};
using PIP_OPTION_INFORMATION = IP_OPTION_INFORMATION*;

// One reply in the caller's buffer; its data follows the records, inside
// the buffer.
struct ICMP_ECHO_REPLY {
  IPAddr Address;
  DWORD Status;
  DWORD RoundTripTime;  // milliseconds
  WORD DataSize;
  WORD Reserved;
  void* Data;
  IP_OPTION_INFORMATION Options;
};
using PICMP_ECHO_REPLY = ICMP_ECHO_REPLY*;

#define IP_SUCCESS 0
#define IP_BUF_TOO_SMALL 11001
#define IP_DEST_NET_UNREACHABLE 11002
#define IP_DEST_HOST_UNREACHABLE 11003
#define IP_DEST_PROT_UNREACHABLE 11004
#define IP_DEST_PORT_UNREACHABLE 11005
#define IP_PACKET_TOO_BIG 11009
#define IP_REQ_TIMED_OUT 11010
#define IP_BAD_REQ 11011
#define IP_BAD_ROUTE 11012
#define IP_TTL_EXPIRED_TRANSIT 11013
#define IP_PARAM_PROBLEM 11015
#define IP_BAD_DESTINATION 11018
#define IP_GENERAL_FAILURE 11050

namespace qx::net {
// The three functions below under names of the platform's own, for
// iphlpapi.so, which exports them under the plain names.
HANDLE IcmpOpen();
BOOL IcmpClose(HANDLE handle);
DWORD IcmpEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
               PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);
}  // namespace qx::net

#ifndef QX_ICMP_NO_GLOBALS
// INVALID_HANDLE_VALUE with ERROR_ACCESS_DENIED when the host allows
// neither kind of ICMP socket (a debugger line names the setting).
inline HANDLE IcmpCreateFile() { return qx::net::IcmpOpen(); }
inline BOOL IcmpCloseHandle(HANDLE handle) { return qx::net::IcmpClose(handle); }
// Sends one echo request and waits up to `timeout` ms (platform clock) for
// its reply. 1 with the reply in `replyBuffer`; 0 with the IP status as
// GetLastError otherwise (IP_REQ_TIMED_OUT, the unreachable codes,
// IP_BAD_DESTINATION for 0.0.0.0, broadcast and multicast addresses,
// IP_BUF_TOO_SMALL for a buffer without room for one reply, its data and
// 8 bytes), or ERROR_INVALID_HANDLE / ERROR_INVALID_PARAMETER.
inline DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                          PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  return qx::net::IcmpEcho(handle, destination, requestData, requestSize, options, replyBuffer, replySize, timeout);
}

#endif

namespace qx::net {

// How one received datagram answers a request (the matcher the echo uses,
// apart for tests and fuzzing).
struct IcmpMatch {
  enum Kind { kNone, kReply, kError } kind = kNone;
  DWORD status = 0;        // kError: the IP status
  DWORD source = 0;        // the IPv4 header's source, network order (with a header)
  size_t dataOffset = 0;   // kReply: the echo data within the datagram
  size_t dataLength = 0;
  BYTE ttl = 0;
  BYTE tos = 0;
};
// A datagram as a raw socket reads it (with its IPv4 header) or as a
// datagram ICMP socket does (the ICMP message alone). An echo reply with
// this identifier and sequence is kReply; a destination-unreachable, time-
// exceeded or parameter-problem message that quotes our request is
// kError. Everything else, and anything short or malformed, is kNone.
IcmpMatch MatchIcmpReply(const BYTE* packet, size_t length, bool withIpHeader, WORD identifier,
                         WORD sequence);
// The IP status for an ICMP error message's type and code.
DWORD IcmpErrorStatus(BYTE type, BYTE code);

// Test control: which kind of socket IcmpCreateFile tries (0 both, as
// usual; 1 datagram only; 2 raw only), and what the last IcmpCreateFile
// opened (1 datagram, 2 raw, 0 nothing).
void SetIcmpSocketKinds(int kinds);
int LastIcmpSocketKind();

}  // namespace qx::net
