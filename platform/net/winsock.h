// Winsock as the device offers it: SOCKET handles, WSAStartup/WSACleanup,
// the device's error numbers through WSAGetLastError, select over counted
// arrays of sockets, and the BSD-style calls with the device's types.
//
// The names here are the host C library's socket names too. A file that
// talks to the host's BSD sockets directly includes <sys/socket.h>,
// <netinet/in.h>, <arpa/inet.h> or <netdb.h> before any platform header;
// this header then leaves the Winsock names out of that file. Including a
// host socket header after this one is refused by the compiler
// (redefinitions), so the two can never be mixed by accident.
#pragma once

#include "platform/core/wintypes.h"

#if !defined(_SYS_SOCKET_H) && !defined(_NETINET_IN_H) && !defined(_ARPA_INET_H) && \
    !defined(_NETDB_H)
#define QX_WINSOCK_DECLARED 1

// The host's <sys/types.h> brings <sys/select.h> with its own fd_set and
// FD_* macros into nearly every file; the device's replace them from here
// on, and the host's select stays an overload that the device's sets never
// match.
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
// <sys/ioctl.h> (taken in first, so that it cannot come later) has the
// host's numbers for these two.
#undef FIONREAD
#undef FIONBIO

using SOCKET = UINT_PTR;
#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

// Error numbers (WSAGetLastError).
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Families, types and protocols.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define SOMAXCONN 5

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7F000001)
#define INADDR_NONE ((ULONG)0xFFFFFFFF)

// Options.
#define SOL_SOCKET 0xFFFF
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

// ioctlsocket commands.
#define FIONREAD 0x4004667FL
#define FIONBIO ((long)0x8004667EL)

// recv/send flags and shutdown directions.
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

struct in_addr {
  ULONG s_addr;  // network byte order
};

struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "an IPv4 socket address is 16 bytes");

using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;
using LPSOCKADDR = sockaddr*;
using IN_ADDR = in_addr;

struct hostent {
  char* h_name;
  char** h_aliases;
  SHORT h_addrtype;
  SHORT h_length;
  char** h_addr_list;  // null-terminated list of h_length-byte addresses
};
#define h_addr h_addr_list[0]
using HOSTENT = hostent;

struct linger {
  USHORT l_onoff;
  USHORT l_linger;  // seconds
};

// A set of sockets for select: a count and an array, filled in order.
// Adding to a full set does nothing.
#define FD_SETSIZE 64
struct qx_fd_set {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set qx_fd_set

int __WSAFDIsSet(SOCKET s, qx_fd_set* set);

#define FD_ZERO(set) (((qx_fd_set*)(set))->fd_count = 0)
#define FD_ISSET(s, set) __WSAFDIsSet((SOCKET)(s), (qx_fd_set*)(set))
#define FD_SET(s, set)                                                             \
  do {                                                                             \
    qx_fd_set* qx_set_ = (qx_fd_set*)(set);                                        \
    UINT qx_i_ = 0;                                                                \
    while (qx_i_ < qx_set_->fd_count && qx_set_->fd_array[qx_i_] != (SOCKET)(s)) { \
      ++qx_i_;                                                                     \
    }                                                                              \
    if (qx_i_ == qx_set_->fd_count && qx_set_->fd_count < FD_SETSIZE) {            \
      qx_set_->fd_array[qx_set_->fd_count++] = (SOCKET)(s);                        \
    }                                                                              \
  } while (0)
#define FD_CLR(s, set)                                                              \
  do {                                                                              \
    qx_fd_set* qx_set_ = (qx_fd_set*)(set);                                         \
    for (UINT qx_i_ = 0; qx_i_ < qx_set_->fd_count; ++qx_i_) {                      \
      if (qx_set_->fd_array[qx_i_] == (SOCKET)(s)) {                                \
        for (UINT qx_j_ = qx_i_ + 1; qx_j_ < qx_set_->fd_count; ++qx_j_) {          \
          qx_set_->fd_array[qx_j_ - 1] = qx_set_->fd_array[qx_j_];                  \
        }                                                                           \
        --qx_set_->fd_count;                                                        \
        break;                                                                      \
      }                                                                             \
    }                                                                               \
  } while (0)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Every call except the byte-order and address-text helpers needs the
// layer started (WSANOTINITIALISED otherwise). Each WSAStartup needs its
// WSACleanup; the last one closes the sockets still open.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// Per thread, as the device keeps it.
int WSAGetLastError();
void WSASetLastError(int error);

// SOCKET values are handles of the layer's own table: a closed or made-up
// one is refused with WSAENOTSOCK.
SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
// On a non-blocking socket: WSAEWOULDBLOCK while the connection is made,
// WSAEALREADY when asked again meanwhile, WSAEISCONN once it stands. The
// outcome shows in select: writable when connected, in the exception set
// with SO_ERROR holding the reason when it failed.
int connect(SOCKET s, const sockaddr* address, int length);
int send(SOCKET s, const char* data, int length, int flags);
// A datagram socket's one datagram to an IPv4 address.
int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int ioctlsocket(SOCKET s, long command, u_long* argument);
// Waits on the platform clock (a manual test clock ends it only when
// advanced); a null time-out waits until a socket is ready. Sets with no
// socket at all are refused (WSAEINVAL). `nfds` is ignored.
int select(int nfds, qx_fd_set* readSet, qx_fd_set* writeSet, qx_fd_set* exceptSet,
           const timeval* timeout);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getsockname(SOCKET s, sockaddr* address, int* length);
int getpeername(SOCKET s, sockaddr* address, int* length);

// Name look-up. The record is the calling thread's and lives until its
// next look-up. Failures: WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY,
// WSANO_DATA.
hostent* gethostbyname(const char* name);
int gethostname(char* name, int length);

// Dotted text (one to four parts, each decimal, octal or hexadecimal) to
// an address in network order; INADDR_NONE when the text is not one.
ULONG inet_addr(const char* text);
// The calling thread's buffer, valid until its next call.
char* inet_ntoa(in_addr address);

constexpr USHORT htons(USHORT value) { return USHORT((value >> 8) | (value << 8)); }
constexpr USHORT ntohs(USHORT value) { return htons(value); }
constexpr ULONG htonl(ULONG value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
         (value >> 24);
}
constexpr ULONG ntohl(ULONG value) { return htonl(value); }

#endif  // no host socket header before this one

namespace qx::net {

// The host's descriptor behind a socket of the table, for a library that
// talks to the host's socket directly (the SSL extension's TLS runs over
// it); -1 for a closed or made-up socket, or one without a descriptor
// (infrared). The descriptor stays the socket's: it is closed by
// closesocket, never by the caller.
int HostDescriptor(UINT_PTR s);

// Test control. A name look-up of `name` (compared without case; null for
// every name) fails with `error` (WSAHOST_NOT_FOUND ... WSANO_DATA);
// `error` 0 removes the rule. Rules for a name win over the rule for all.
void FailNameResolution(const char* name, int error);
// A look-up of `name` answers `address` (network order) without asking
// the host's resolver.
void AddHostName(const char* name, ULONG address);
void ClearNameRules();
// Sockets of the layer's table that are open now.
int OpenSocketCount();
// Closes every socket, forgets every WSAStartup and every test rule of
// this module (adapters included).
void ResetForTest();

}  // namespace qx::net
