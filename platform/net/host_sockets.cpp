// The only file of the platform that includes the host's socket headers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/net/host_sockets.h"

namespace qx::net::host {

namespace {

// The device's numbers, spelled out here because this file cannot see the
// Winsock header.
enum : int {
  kInterrupted = 10004,
  kBadDescriptor = 10009,
  kAccess = 10013,
  kFault = 10014,
  kInvalid = 10022,
  kTooManySockets = 10024,
  kWouldBlock = 10035,
  kAlready = 10037,
  kNotSocket = 10038,
  kDestinationRequired = 10039,
  kMessageSize = 10040,
  kProtocolType = 10041,
  kNoProtocolOption = 10042,
  kProtocolNotSupported = 10043,
  kSocketTypeNotSupported = 10044,
  kOperationNotSupported = 10045,
  kFamilyNotSupported = 10047,
  kAddressInUse = 10048,
  kAddressNotAvailable = 10049,
  kNetworkDown = 10050,
  kNetworkUnreachable = 10051,
  kNetworkReset = 10052,
  kConnectionAborted = 10053,
  kConnectionReset = 10054,
  kNoBuffers = 10055,
  kConnected = 10056,
  kNotConnected = 10057,
  kShutDown = 10058,
  kTimedOut = 10060,
  kRefused = 10061,
  kHostDown = 10064,
  kHostUnreachable = 10065,
  // The four look-up results. Resolve returns them itself; WsaErrorFromErrno does not yield them.
  kHostNotFound = 11001,
  kTryAgain = 11002,
  kNoRecovery = 11003,
  kNoData = 11004,
};

// Returns -1 so that a caller can set the error and leave in one statement. A null `error` is
// allowed.
int Fail(int* error, int code) {
  if (error) *error = code;
  return -1;
}

// Must come directly after the failed call, before anything else can change errno.
int FailErrno(int* error) { return Fail(error, WsaErrorFromErrno(errno)); }

// Address and port are taken in network byte order and stored unchanged, so port 80 has to arrive
// as htons(80).
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = port;
  result.sin_addr.s_addr = address;
  return result;
}

// Translates an option into the host's level and name. A value outside the enumeration gives
// false, which SetOption and GetOption report as kNoProtocolOption.
bool OptionName(Option option, int* level, int* name) {
  switch (option) {
    case Option::kKeepAlive: *level = SOL_SOCKET; *name = SO_KEEPALIVE; return true;
    case Option::kReuseAddress: *level = SOL_SOCKET; *name = SO_REUSEADDR; return true;
    case Option::kOutOfBandInline: *level = SOL_SOCKET; *name = SO_OOBINLINE; return true;
    case Option::kSendBuffer: *level = SOL_SOCKET; *name = SO_SNDBUF; return true;
    case Option::kReceiveBuffer: *level = SOL_SOCKET; *name = SO_RCVBUF; return true;
    case Option::kNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
    case Option::kType: *level = SOL_SOCKET; *name = SO_TYPE; return true;
  }
  return false;
}

// Shared by LocalAddress and PeerAddress. Either output may be null, and neither is written on
// failure.
int AddressOf(int fd, bool peer, uint32_t* address, uint16_t* port, int* error) {
  sockaddr_in value{};
  socklen_t size = sizeof value;
  int result = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&value), &size)
                    : getsockname(fd, reinterpret_cast<sockaddr*>(&value), &size);
  if (result != 0) return FailErrno(error);
  if (value.sin_family != AF_INET) return Fail(error, kFamilyNotSupported);
  if (address) *address = value.sin_addr.s_addr;
  if (port) *port = value.sin_port;
  return 0;
}

}  // namespace

// Turns a host errno into the Winsock number that callers see. An errno without an entry becomes
// kInvalid.
int WsaErrorFromErrno(int error) {
  switch (error) {
    case EINTR: return kInterrupted;
    // A closed descriptor and one that is not a socket give the same answer, here and for
    // ENOTSOCK.
    case EBADF: return kNotSocket;
    case EACCES: case EPERM: return kAccess;
    case EFAULT: return kFault;
    case EINVAL: return kInvalid;
    case EMFILE: case ENFILE: return kTooManySockets;
    // A non-blocking connect that has started reports EINPROGRESS on Linux but "would block" in
    // Winsock, so it shares the number of EAGAIN.
    case EAGAIN: case EINPROGRESS: return kWouldBlock;
    case EALREADY: return kAlready;
    case ENOTSOCK: return kNotSocket;
    case EDESTADDRREQ: return kDestinationRequired;
    case EMSGSIZE: return kMessageSize;
    case EPROTOTYPE: return kProtocolType;
    case ENOPROTOOPT: return kNoProtocolOption;
    case EPROTONOSUPPORT: return kProtocolNotSupported;
    case ESOCKTNOSUPPORT: return kSocketTypeNotSupported;
    case EOPNOTSUPP: return kOperationNotSupported;
    case EAFNOSUPPORT: case EPFNOSUPPORT: return kFamilyNotSupported;
    case EADDRINUSE: return kAddressInUse;
    case EADDRNOTAVAIL: return kAddressNotAvailable;
    case ENETDOWN: return kNetworkDown;
    case ENETUNREACH: return kNetworkUnreachable;
    case ENETRESET: return kNetworkReset;
    case ECONNABORTED: return kConnectionAborted;
    // EPIPE is what a send on a broken connection returns, since the senders here suppress the
    // signal with MSG_NOSIGNAL.
    case ECONNRESET: case EPIPE: return kConnectionReset;
    case ENOBUFS: case ENOMEM: return kNoBuffers;
    case EISCONN: return kConnected;
    case ENOTCONN: return kNotConnected;
    case ESHUTDOWN: return kShutDown;
    case ETIMEDOUT: return kTimedOut;
    case ECONNREFUSED: return kRefused;
    case EHOSTDOWN: return kHostDown;
    case EHOSTUNREACH: return kHostUnreachable;
    default: return kInvalid;
  }
}

// Type 1 is a stream and 2 a datagram socket; any other, such as 3, fails before a descriptor is
// made. SOCK_CLOEXEC keeps the descriptor out of programs started with exec. The caller ends it
// with CloseSocket.
int OpenSocket(int type, int protocol, int* error) {
  int hostType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
  if (hostType < 0) return Fail(error, kSocketTypeNotSupported);
  int fd = ::socket(AF_INET, hostType | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailErrno(error);
  return fd;
}

// The descriptor must not be used afterwards, because the host may give the same number to the
// next socket or file.
void CloseSocket(int fd, bool wakeOthers) {
  // A thread blocked in recv or accept on the descriptor is not woken by
  // close alone. Shutting the receiving side only sends nothing, so an
  // abortive close still resets the connection.
  if (wakeOthers) ::shutdown(fd, SHUT_RD);
  ::close(fd);
}

// Port 0 lets the host pick a free port, which LocalAddress then tells.
int Bind(int fd, uint32_t address, uint16_t port, int* error) {
  sockaddr_in value = MakeAddress(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&value), sizeof value) != 0) return FailErrno(error);
  return 0;
}

int Listen(int fd, int backlog, int* error) {
  if (::listen(fd, backlog) != 0) return FailErrno(error);
  return 0;
}

// Returns a new descriptor that the caller owns. On Linux it starts out blocking even if the
// listener is not, so SetNonBlocking must be called on it where that is wanted.
int Accept(int fd, uint32_t* address, uint16_t* port, int* error) {
  sockaddr_in value{};
  socklen_t size = sizeof value;
  int client;
  do {
    // A signal only interrupts the wait, so the call is repeated.
    client = ::accept4(fd, reinterpret_cast<sockaddr*>(&value), &size, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) return FailErrno(error);
  if (address) *address = value.sin_addr.s_addr;
  if (port) *port = value.sin_port;
  return client;
}

// Unlike the transfers below, this is not repeated after EINTR: the attempt goes on in the kernel,
// and a second call would report that one is already under way. On a non-blocking socket -1 with
// kWouldBlock means started; Poll shows it writable when done, and TakeSocketError tells how it
// ended.
int Connect(int fd, uint32_t address, uint16_t port, int* error) {
  sockaddr_in value = MakeAddress(address, port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&value), sizeof value) != 0) {
    return FailErrno(error);
  }
  return 0;
}

// May take fewer bytes than `length`, above all on a non-blocking socket, so the caller has to
// send the rest. MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that
// would end the process.
long Send(int fd, const void* data, size_t length, bool outOfBand, int* error) {
  ssize_t sent;
  do {
    sent = ::send(fd, data, length, MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0));
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FailErrno(error);
  return static_cast<long>(sent);
}

long SendTo(int fd, const void* data, size_t length, uint32_t address, uint16_t port, int* error) {
  sockaddr_in value = MakeAddress(address, port);
  ssize_t sent;
  do {
    sent = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&value), sizeof value);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FailErrno(error);
  return static_cast<long>(sent);
}

// On a stream, 0 for a non-empty buffer means the peer has finished sending; on a datagram socket
// it can be an empty datagram. With `peek` the data stays queued for the next call.
long Receive(int fd, void* buffer, size_t length, bool peek, bool outOfBand, int* error) {
  ssize_t got;
  do {
    got = ::recv(fd, buffer, length, (peek ? MSG_PEEK : 0) | (outOfBand ? MSG_OOB : 0));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return FailErrno(error);
  return static_cast<long>(got);
}

int Shutdown(int fd, int how, int* error) {
  // 0 stops receiving, 1 stops sending, and any other value stops both.
  int hostHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(fd, hostHow) != 0) return FailErrno(error);
  return 0;
}

int SetNonBlocking(int fd, bool on, int* error) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return FailErrno(error);
  // Only O_NONBLOCK changes; the flags read above are written back so that the others survive.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, flags) != 0) return FailErrno(error);
  return 0;
}

// For a stream this counts the queued bytes, for a datagram socket the size of the next datagram.
// `count` is left alone on failure.
int BytesWaiting(int fd, int* count, int* error) {
  int value = 0;
  if (::ioctl(fd, FIONREAD, &value) != 0) return FailErrno(error);
  *count = value;
  return 0;
}

int LocalAddress(int fd, uint32_t* address, uint16_t* port, int* error) {
  return AddressOf(fd, false, address, port, error);
}

int PeerAddress(int fd, uint32_t* address, uint16_t* port, int* error) {
  return AddressOf(fd, true, address, port, error);
}

int SetOption(int fd, Option option, int value, int* error) {
  int level = 0, name = 0;
  if (!OptionName(option, &level, &name)) return Fail(error, kNoProtocolOption);
  if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return FailErrno(error);
  return 0;
}

int GetOption(int fd, Option option, int* value, int* error) {
  int level = 0, name = 0;
  if (!OptionName(option, &level, &name)) return Fail(error, kNoProtocolOption);
  socklen_t size = sizeof *value;
  if (::getsockopt(fd, level, name, value, &size) != 0) return FailErrno(error);
  // The reverse of the mapping in OpenSocket: the host's type becomes 1 or 2 again, and 0 stands
  // for any other.
  if (option == Option::kType) *value = *value == SOCK_STREAM ? 1 : *value == SOCK_DGRAM ? 2 : 0;
  return 0;
}

// Switched on with 0 seconds, it makes a later close drop unsent data and reset the connection.
int SetLinger(int fd, bool on, int seconds, int* error) {
  ::linger value{on ? 1 : 0, seconds};
  if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) return FailErrno(error);
  return 0;
}

int GetLinger(int fd, bool* on, int* seconds, int* error) {
  ::linger value{};
  socklen_t size = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &size) != 0) return FailErrno(error);
  *on = value.l_onoff != 0;
  *seconds = value.l_linger;
  return 0;
}

// Reading SO_ERROR also clears it, so a pending error is handed out once. The return value tells
// whether the query worked; the socket's own error, 0 for none, goes to `socketError`.
int TakeSocketError(int fd, int* socketError, int* error) {
  int value = 0;
  socklen_t size = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &size) != 0) return FailErrno(error);
  *socketError = value ? WsaErrorFromErrno(value) : 0;
  return 0;
}

// Waits until an item is ready or the time is up; a negative time waits without limit. The result
// is the number of items with an event, 0 for none, or -1 on failure.
int Poll(std::vector<PollItem>& items, int milliseconds, int* error) {
  // Entry i belongs to items[i] throughout. The entries start zeroed, so after an interrupted wait
  // the flags all come out false.
  std::vector<pollfd> fds(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    fds[i].fd = items[i].fd;
    fds[i].events = static_cast<short>((items[i].wantRead ? POLLIN : 0) |
                                       (items[i].wantWrite ? POLLOUT : 0) |
                                       (items[i].wantPriority ? POLLPRI : 0));
  }
  int result = ::poll(fds.data(), fds.size(), milliseconds);
  if (result < 0) {
    // A signal counts as a timeout, so the wait can end before its time.
    if (errno == EINTR) result = 0;
    else return FailErrno(error);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    short got = fds[i].revents;
    items[i].readable = (got & POLLIN) != 0;
    items[i].writable = (got & POLLOUT) != 0;
    items[i].priority = (got & POLLPRI) != 0;
    // The host reports errors, hang-ups and invalid descriptors even when no event was asked for.
    items[i].failed = (got & (POLLERR | POLLNVAL)) != 0;
    items[i].hungUp = (got & POLLHUP) != 0;
  }
  return result;
}

// Returns 0 or the error number itself, unlike the functions that return -1 and fill `error`.
// Addresses are added behind those already in the vector, in the resolver's order and network byte
// order, without duplicates.
int Resolve(const char* name, std::vector<uint32_t>* addresses, std::string* canonical) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  int result = ::getaddrinfo(name, nullptr, &hints, &list);
  if (result != 0) {
    switch (result) {
      case EAI_NONAME: return kHostNotFound;
      case EAI_AGAIN: return kTryAgain;
      case EAI_NODATA: case EAI_ADDRFAMILY: return kNoData;
      // Only for EAI_SYSTEM does errno hold the reason.
      case EAI_SYSTEM: return WsaErrorFromErrno(errno);
      default: return kNoRecovery;
    }
  }
  for (addrinfo* item = list; item; item = item->ai_next) {
    if (item->ai_family != AF_INET || !item->ai_addr) continue;
    uint32_t address = reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t known : *addresses) seen = seen || known == address;
    if (!seen) addresses->push_back(address);
  }
  // The resolver puts the canonical name in the first entry alone; the name asked for stands in
  // when there is none. The copy has to be made before the list is freed.
  if (canonical) *canonical = list && list->ai_canonname ? list->ai_canonname : name;
  ::freeaddrinfo(list);
  return addresses->empty() ? kNoData : 0;
}

int HostName(std::string* name) {
  // The spare last byte stays zero, so the name is terminated even if the host cuts it to fit.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return WsaErrorFromErrno(errno);
  *name = buffer;
  return 0;
}

// The host lists one entry per address, so the entries are merged by name: a card with a hardware
// address and two IPv4 addresses comes in three entries and leaves as one adapter. Empty when the
// host cannot be asked.
std::vector<HostAdapter> ListAdapters() {
  std::vector<HostAdapter> adapters;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return adapters;
  // Finds the adapter or adds it. The pointer goes into `adapters` and can dangle after the next
  // addition, so each pass of the loop below calls this once and drops the pointer at its end.
  auto find = [&](const char* name) -> HostAdapter* {
    for (HostAdapter& adapter : adapters) {
      if (adapter.name == name) return &adapter;
    }
    HostAdapter added;
    added.name = name;
    added.index = ::if_nametoindex(name);
    struct stat info {};
    // A wireless interface has this directory in sysfs, so its presence is enough and `info` is
    // not read.
    added.wireless =
        ::stat(("/sys/class/net/" + added.name + "/wireless").c_str(), &info) == 0;
    adapters.push_back(added);
    return &adapters.back();
  };
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    // An interface can be listed without any address, hence the null check before the family is
    // read.
    if (!item->ifa_name || !item->ifa_addr || (item->ifa_flags & IFF_LOOPBACK)) continue;
    if (item->ifa_addr->sa_family == AF_PACKET) {
      auto* link = reinterpret_cast<sockaddr_ll*>(item->ifa_addr);
      HostAdapter* adapter = find(item->ifa_name);
      // sll_addr has room for 8 bytes, but sll_halen may name a longer address; a length of 20 is
      // cut to 8.
      size_t length = link->sll_halen < 8 ? link->sll_halen : 8;
      adapter->hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    } else if (item->ifa_addr->sa_family == AF_INET) {
      HostAdapter* adapter = find(item->ifa_name);
      uint32_t mask = item->ifa_netmask
                          ? reinterpret_cast<sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr
                          : 0;
      adapter->ipAddresses.emplace_back(
          reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr, mask);
    }
  }
  ::freeifaddrs(list);
  return adapters;
}

}  // namespace qx::net::host
