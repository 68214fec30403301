// The host's side of ICMP echo sockets and of an interface's link facts
// (carrier, wireless extensions). Like host_sockets.cpp it includes the
// host's socket headers and answers plain numbers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
// After the socket headers; the kernel's interface records stand in for
// <net/if.h>, which would clash with them.
#include <linux/errqueue.h>
#include <linux/wireless.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/net/host_sockets.h"

namespace qx::net::host {

// Kind 2 opens a raw socket, any other kind a datagram one. The caller owns the returned
// descriptor; on -1 `error` holds the host's errno, not a Winsock number.
int OpenIcmpSocket(int kind, int* error) {
  const int fd = ::socket(AF_INET, (kind == 2 ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Errors the network reports about our requests (unreachable, time
  // exceeded) arrive on the socket's error queue of a datagram socket.
  const int on = 1;
  if (kind != 2) ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
  return fd;
}

// Linux keeps the echo identifier of a datagram ICMP socket in the place of the local port, so
// getsockname can read it. The answer is in host byte order.
int IcmpLocalIdentifier(int fd, uint16_t* id) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
  *id = ntohs(local.sin_port);
  return 0;
}

// Address and port stay zero, which leaves the choice of identifier on a datagram socket to the
// kernel; IcmpLocalIdentifier reads it afterwards.
int BindIcmpSocket(int fd) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

long IcmpSendTo(int fd, const void* data, size_t length, uint32_t address, int ttl, int tos, int* error) {
  // A `ttl` of 0 or less and a negative `tos` leave the socket as it is, while a `tos` of 0 is
  // set. Both are socket options, so a value set here also holds for later sends.
  if (ttl > 0) ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  if (tos >= 0) ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  const long sent = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent < 0) *error = errno;
  return sent;
}

int WaitIcmpReadable(int fd, int milliseconds) {
  pollfd item{fd, POLLIN, 0};
  const int ready = ::poll(&item, 1, milliseconds);
  // An interrupted wait looks like a timeout and may end early, so a caller with a deadline has to
  // measure the time itself.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  // POLLERR counts as readable because a report on the error queue raises it without any normal
  // data; IcmpReceive then fetches that report.
  return ready > 0 && (item.revents & (POLLIN | POLLERR)) ? 1 : 0;
}

// Never blocks. It tries a normal read first and turns to the error queue when that read finds
// nothing or returns a pending network error. The result is the number of bytes copied, or -1 with
// errno in `error`.
long IcmpReceive(int fd, void* buffer, size_t size, IcmpRead* read, int* error) {
  *read = {};
  sockaddr_in from{};
  iovec part{buffer, size};
  // The CMSG macros read cmsghdr records straight from this buffer, so it needs their alignment.
  alignas(cmsghdr) char control[512];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  long got = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EHOSTUNREACH || errno == ENETUNREACH ||
                  errno == ECONNREFUSED || errno == EPROTO)) {
    // Nothing to read: the error queue may hold a report.
    message.msg_controllen = sizeof control;
    // recvmsg uses these lengths for both input and output, so they go back to full size before
    // the second read.
    message.msg_namelen = sizeof from;
    got = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_ERRQUEUE);
    if (got < 0) {
      *error = errno;
      return -1;
    }
    read->fromErrorQueue = true;
  } else if (got < 0) {
    *error = errno;
    return -1;
  }
  read->length = static_cast<size_t>(got);
  read->truncated = (message.msg_flags & MSG_TRUNC) != 0;
  // For a normal packet this is the sender. For one from the error queue it is the destination of
  // the original request, which the offender below replaces when it is known.
  read->from = from.sin_addr.s_addr;
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level != IPPROTO_IP) continue;
    // The TTL arrives as a whole int, the TOS as a single byte; hence the different length checks
    // and copies.
    if (item->cmsg_type == IP_TTL && item->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int value = 0;
      std::memcpy(&value, CMSG_DATA(item), sizeof value);
      read->ttl = static_cast<uint8_t>(value);
    } else if (item->cmsg_type == IP_TOS && item->cmsg_len >= CMSG_LEN(1)) {
      read->tos = *CMSG_DATA(item);
    } else if (item->cmsg_type == IP_RECVERR && item->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
      sock_extended_err report{};
      std::memcpy(&report, CMSG_DATA(item), sizeof report);
      read->isError = true;
      // An error that no ICMP message brought, such as one found by this host's own stack, counts
      // as local.
      read->errorLocal = report.ee_origin != SO_EE_ORIGIN_ICMP;
      read->errorType = report.ee_type;
      read->errorCode = report.ee_code;
      read->errorNumber = static_cast<int>(report.ee_errno);
      // The offender's address lies directly behind the error record in the control data, so it is
      // looked up there and not behind the copy in `report`.
      const sockaddr* offender = SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(item)));
      if (offender->sa_family == AF_INET) {
        sockaddr_in where{};
        std::memcpy(&where, offender, sizeof where);
        read->from = where.sin_addr.s_addr;
      }
    }
  }
  return got;
}

// Joins the two numbers with one space whatever separates them in the file; empty when they cannot
// be read.
std::string PingGroupRange() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  if (!(in >> low >> high)) return {};
  return low + " " + high;
}

// False when the name cannot be an interface's or the kernel does not know it. Once the interface
// is found the answer is true even if wireless queries fail; the has flags and `extensions` tell
// which facts were obtained.
bool ReadLink(const std::string& name, HostLink* link) {
  *link = {};
  // IFNAMSIZ includes the terminator, so a longer name would be cut and could match another
  // interface.
  if (name.empty() || name.size() >= IFNAMSIZ) return false;
  // Asked of the kernel, not of /sys, which shows the network namespace it
  // was mounted in rather than the caller's.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq flags{};
  std::strncpy(flags.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIFFLAGS, &flags) != 0) {
    ::close(fd);
    return false;
  }
  link->exists = true;
  link->up = (flags.ifr_flags & IFF_UP) != 0;
  link->carrier = link->up && (flags.ifr_flags & IFF_RUNNING) != 0;
  iwreq probe{};
  std::strncpy(probe.ifr_name, name.c_str(), IFNAMSIZ - 1);
  // Used as a probe: the request succeeds only on an interface that has the wireless extensions.
  link->wireless = ::ioctl(fd, SIOCGIWNAME, &probe) == 0;
  if (!link->wireless) {
    ::close(fd);
    return true;
  }

  // The wireless extensions: network name, access point, mode.
  iwreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  char essid[IW_ESSID_MAX_SIZE + 1] = {};
  request.u.essid.pointer = essid;
  request.u.essid.length = IW_ESSID_MAX_SIZE;
  if (::ioctl(fd, SIOCGIWESSID, &request) == 0) {
    link->extensions = true;
    // The length now comes from the kernel. A network name may hold zero bytes, so it is copied by
    // length and not as a C string.
    const size_t length = request.u.essid.length > IW_ESSID_MAX_SIZE ? IW_ESSID_MAX_SIZE : request.u.essid.length;
    link->ssid.assign(essid, essid + length);
  }
  // The results share a union, so each request starts cleared and gets its name again.
  request = {};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIWAP, &request) == 0) {
    link->hasBssid = true;
    std::memcpy(link->bssid, request.u.ap_addr.sa_data, 6);
  }
  request = {};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIWMODE, &request) == 0) {
    link->hasMode = true;
    link->adHoc = request.u.mode == IW_MODE_ADHOC;
  }
  ::close(fd);

  // The signal level in dBm from the kernel's wireless table:
  // "wlan0: 0000   54.  -56.  -256  ...".
  std::ifstream table("/proc/net/wireless");
  std::string line;
  while (std::getline(table, line)) {
    const size_t colon = line.find(':');
    // Heading lines have no colon and are passed over.
    if (colon == std::string::npos) continue;
    std::string interfaceName = line.substr(0, colon);
    // The table pads names on the left, so the spaces must go before the comparison.
    interfaceName.erase(0, interfaceName.find_first_not_of(' '));
    if (interfaceName != name) continue;
    std::istringstream fields(line.substr(colon + 1));
    std::string status, quality, level;
    if (fields >> status >> quality >> level) {
      char* end = nullptr;
      // Parsing stops at the dot: "-56." gives -56.
      const long dbm = std::strtol(level.c_str(), &end, 10);
      if (end != level.c_str()) {
        link->hasSignal = true;
        // A level of 200 becomes 200 - 256 = -56, while -56 itself stays as it is.
        link->signalDbm = static_cast<int>(dbm > 63 ? dbm - 256 : dbm);  // an old unsigned form
      }
    }
  }
  return true;
}

}  // namespace qx::net::host
