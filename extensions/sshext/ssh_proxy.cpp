/*
 * Opens the TCP socket for an SSH session, directly or through a SOCKS 4, SOCKS 5, HTTP or telnet
 * proxy. Ssh_connect_socket creates one Deadline for the connection and the proxy handshake
 * together, gets a descriptor from Connect_tcp and passes it to the chosen handshake. The sockets
 * are non-blocking: Send_all and Receive_exactly try first and call Wait when the kernel is not
 * ready, which is also where `stop` is noticed. A handshake must not read past the proxy's own
 * reply, because the bytes after it belong to SSH.
 */
#include "extensions/sshext/ssh_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The longest single poll, and so roughly how long a `stop` set during a wait goes unnoticed.
constexpr int kStepMs = 100;
constexpr size_t kReplyLimit = 16384;

class Deadline {
 public:
  explicit Deadline(int ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}
  // Never negative, because poll takes a negative time-out as waiting without end.
  int Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  Clock::time_point end_;
};

// Waits for `events` on the descriptor in short steps so that `stop` is
// seen; false on time-out, stop or error.
bool Wait(int fd, short events, const Deadline& deadline, const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load()) return false;
    const int left = deadline.Left();
    if (left == 0) return false;
    pollfd item{fd, events, 0};
    // The time left is worked out anew each round: with 250 ms left and no event, the polls last
    // about 100, 100 and 50 ms.
    const int ready = poll(&item, 1, left < kStepMs ? left : kStepMs);
    // A hang-up or error counts as ready too; the caller's next call on the socket then reports
    // what happened.
    if (ready > 0) return (item.revents & (events | POLLHUP | POLLERR)) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool Send_all(int fd, const std::string& bytes, const Deadline& deadline, const std::atomic<bool>& stop) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the client. A short count is normal, and the loop sends the rest.
    const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<size_t>(count);
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!Wait(fd, POLLOUT, deadline, stop)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool Receive_exactly(int fd, unsigned char* out, size_t count, const Deadline& deadline, const std::atomic<bool>& stop) {
  size_t got = 0;
  while (got < count) {
    // A return of 0 means the peer has closed. That fails like an error, as fewer than `count`
    // bytes came.
    const ssize_t n = recv(fd, out + got, count - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!Wait(fd, POLLIN, deadline, stop)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// IPv4 addresses of a name, in the resolver's order.
std::vector<in_addr> Resolve(const std::string& host) {
  std::vector<in_addr> addresses;
  in_addr literal{};
  // A dotted address is taken as it is, without asking the resolver.
  if (inet_pton(AF_INET, host.c_str(), &literal) == 1) {
    addresses.push_back(literal);
    return addresses;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (addrinfo* item = found; item; item = item->ai_next)
    addresses.push_back(reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr);
  freeaddrinfo(found);
  return addresses;
}

int Connect_tcp(const std::string& host, int port, const Deadline& deadline, const std::atomic<bool>& stop,
                std::string& why) {
  const std::vector<in_addr> addresses = Resolve(host);
  if (addresses.empty()) {
    why = "The name " + host + " could not be resolved";
    return -1;
  }
  // The addresses are tried in turn against the same deadline. The first that connects is returned
  // and then belongs to the caller; `why` keeps the text of the last failure.
  for (const in_addr& address : addresses) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr = address;
    int result = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    // Writable only means that the attempt has ended, well or badly; SO_ERROR holds its outcome.
    if (result < 0 && errno == EINPROGRESS && Wait(fd, POLLOUT, deadline, stop)) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      result = error ? -1 : 0;
      errno = error ? error : ETIMEDOUT;
    }
    if (result == 0) return fd;
    // Built before close, which may overwrite errno.
    why = "Connecting to " + host + ":" + std::to_string(port) + " failed: " + strerror(errno);
    close(fd);
    if (stop.load()) break;
  }
  if (why.empty()) why = "Connecting to " + host + " failed";
  return -1;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of six. Missing bytes count as zero and their
    // places become '='. For "Ma" the value is 0x4D6100, the groups are 19, 22 and 4, and the text
    // is "TWE=".
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    text += kAlphabet[value >> 18 & 63];
    text += kAlphabet[value >> 12 & 63];
    text += i + 1 < bytes.size() ? kAlphabet[value >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return text;
}

bool Socks4(int fd, const std::string& host, int port, const SshProxy& proxy, const Deadline& deadline,
            const std::atomic<bool>& stop, std::string& why) {
  std::string request;
  // Version 4, then command 1 (connect), then the port with its high byte first: port 22 goes out
  // as 00 16 in hex.
  request += '\x04';
  request += '\x01';
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  in_addr address{};
  // Only dns 2 leaves a name to the proxy; with other values it is resolved here. A dotted address
  // needs no resolving and is sent as such.
  const bool proxyResolves = proxy.dns == 2 && inet_pton(AF_INET, host.c_str(), &address) != 1;
  if (proxyResolves) {
    request.append("\0\0\0\x01", 4);
  } else {
    const std::vector<in_addr> addresses = Resolve(host);
    if (addresses.empty()) {
      why = "The name " + host + " could not be resolved";
      return false;
    }
    // in_addr is already in network order, so its four bytes are copied unchanged.
    request.append(reinterpret_cast<const char*>(&addresses[0]), 4);
  }
  request += proxy.user;
  request += '\0';
  if (proxyResolves) {
    request += host;
    request += '\0';
  }
  unsigned char reply[8];
  if (!Send_all(fd, request, deadline, stop) || !Receive_exactly(fd, reply, sizeof reply, deadline, stop)) {
    why = "The SOCKS 4 proxy did not answer";
    return false;
  }
  // 0x5A is the SOCKS 4 code for a granted request.
  if (reply[1] != 0x5A) {
    why = "The SOCKS 4 proxy refused the connection (" + std::to_string(reply[1]) + ")";
    return false;
  }
  return true;
}

bool Socks5(int fd, const std::string& host, int port, const SshProxy& proxy, const Deadline& deadline,
            const std::atomic<bool>& stop, std::string& why) {
  const bool credentials = !proxy.user.empty();
  // Version 5, the number of login methods, then the methods: 0 is no login, 2 is user name and
  // password. Method 2 is offered only when there is a user name. The lengths are explicit because
  // a zero byte would end the string early.
  std::string greeting = credentials ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  unsigned char chosen[2];
  if (!Send_all(fd, greeting, deadline, stop) || !Receive_exactly(fd, chosen, 2, deadline, stop) || chosen[0] != 5) {
    why = "The SOCKS 5 proxy did not answer";
    return false;
  }
  if (chosen[1] == 2 && credentials) {
    // Each length travels in one byte, so 256 would be sent as 0.
    if (proxy.user.size() > 255 || proxy.password.size() > 255) {
      why = "The SOCKS 5 proxy's user name or password is too long";
      return false;
    }
    std::string login;
    // The login exchange has its own version number, 1, not the 5 of SOCKS.
    login += '\x01';
    login += static_cast<char>(proxy.user.size());
    login += proxy.user;
    login += static_cast<char>(proxy.password.size());
    login += proxy.password;
    unsigned char status[2];
    if (!Send_all(fd, login, deadline, stop) || !Receive_exactly(fd, status, 2, deadline, stop) || status[1] != 0) {
      why = "The SOCKS 5 proxy refused the user name and password";
      return false;
    }
  } else if (chosen[1] != 0) {
    why = "The SOCKS 5 proxy accepts none of the offered ways to log in";
    return false;
  }
  std::string request("\x05\x01\x00", 3);
  in_addr address{};
  // A dotted address goes out as IPv4 whatever dns says. For a name, dns 0 resolves it here and
  // any other value sends it to the proxy, unlike Socks4, where only 2 does.
  if (inet_pton(AF_INET, host.c_str(), &address) == 1 || proxy.dns == 0) {
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
      const std::vector<in_addr> addresses = Resolve(host);
      if (addresses.empty()) {
        why = "The name " + host + " could not be resolved";
        return false;
      }
      address = addresses[0];
    }
    request += '\x01';
    request.append(reinterpret_cast<const char*>(&address), 4);
  } else {
    if (host.size() > 255) {
      why = "The host name is too long for the SOCKS 5 proxy";
      return false;
    }
    // Address type 3 is a name preceded by its length in one byte, hence the limit of 255 above.
    request += '\x03';
    request += static_cast<char>(host.size());
    request += host;
  }
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  unsigned char reply[4];
  if (!Send_all(fd, request, deadline, stop) || !Receive_exactly(fd, reply, 4, deadline, stop)) {
    why = "The SOCKS 5 proxy did not answer the connection request";
    return false;
  }
  if (reply[1] != 0) {
    why = "The SOCKS 5 proxy refused the connection (" + std::to_string(reply[1]) + ")";
    return false;
  }
  // The reply ends with the proxy's bound address, whose size depends on its type: 4 bytes for
  // IPv4, 16 for IPv6, or a length byte and that many characters for a name.
  size_t rest = reply[3] == 1 ? 4 : reply[3] == 4 ? 16 : 0;
  if (reply[3] == 3) {
    unsigned char length = 0;
    if (!Receive_exactly(fd, &length, 1, deadline, stop)) return false;
    rest = length;
  }
  // The bound address and its two-byte port are not used, but have to be read so that the next
  // byte is the SSH server's first. The longest case is 255 + 2 = 257 bytes.
  unsigned char skip[258];
  return Receive_exactly(fd, skip, rest + 2, deadline, stop);
}

bool Http(int fd, const std::string& host, int port, const SshProxy& proxy, const Deadline& deadline,
          const std::atomic<bool>& stop, std::string& why) {
  const std::string target = host + ":" + std::to_string(port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!proxy.user.empty()) request += "Proxy-Authorization: Basic " + Base64(proxy.user + ":" + proxy.password) + "\r\n";
  request += "\r\n";
  if (!Send_all(fd, request, deadline, stop)) {
    why = "The HTTP proxy did not take the request";
    return false;
  }
  // The answer's header, read a byte at a time so that nothing of the SSH
  // server's greeting behind it is taken.
  std::string reply;
  // Stops at the blank line that ends the header, or at kReplyLimit, after which the status is
  // judged from what has come.
  while (reply.size() < kReplyLimit && reply.find("\r\n\r\n") == std::string::npos) {
    unsigned char byte;
    if (!Receive_exactly(fd, &byte, 1, deadline, stop)) {
      why = "The HTTP proxy did not answer";
      return false;
    }
    reply += static_cast<char>(byte);
  }
  const size_t space = reply.find(' ');
  // The three characters after the first space: "HTTP/1.1 200 OK" gives "200". A reply without a
  // space gives an empty status and is refused.
  const std::string status = space == std::string::npos ? std::string() : reply.substr(space + 1, 3);
  if (status == "200") return true;
  why = "The HTTP proxy refused the connection: " + reply.substr(0, reply.find("\r\n"));
  return false;
}

}  // namespace

std::string Ssh_telnet_proxy_command(const std::string& pattern, const std::string& host, int port,
                                     const std::string& user, const std::string& password) {
  // The default holds a backslash and an n, not a line feed; the loop below expands it like a
  // configured pattern.
  const std::string text = pattern.empty() ? "connect %host %port\\n" : pattern;
  std::string out;
  // Walks the pattern only. Inserted values are not scanned again, so a password containing
  // "%host" or a backslash goes out unchanged.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      const std::string rest = text.substr(i + 1);
      if (rest.rfind("host", 0) == 0) {
        out += host;
        // Moves to the last letter of the word; the loop's own step then passes it.
        i += 4;
      } else if (rest.rfind("port", 0) == 0) {
        out += std::to_string(port);
        i += 4;
      } else if (rest.rfind("user", 0) == 0) {
        out += user;
        i += 4;
      } else if (rest.rfind("pass", 0) == 0) {
        out += password;
        i += 4;
      } else if (rest.rfind("%", 0) == 0) {
        out += '%';
        i += 1;
      } else {
        // An unknown word keeps its percent sign, and its letters are copied in the next rounds.
        out += '%';
      }
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      if (next == 'n') out += '\n';
      else if (next == 'r') out += '\r';
      else if (next == 't') out += '\t';
      else if (next == 'x' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        // Two hex digits make one byte: "\x41" gives "A".
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        // Any other escaped character stands for itself, so a doubled backslash gives one.
        out += next;
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

int Ssh_connect_socket(const std::string& host, int port, const SshProxy& proxy, int timeoutMs,
                       const std::atomic<bool>& stop, std::string& why) {
  const Deadline deadline(timeoutMs);
  if (proxy.method == kProxyNone) return Connect_tcp(host, port, deadline, stop, why);
  if (proxy.method < kProxySocks4 || proxy.method > kProxyTelnet) {
    why = "The proxy method " + std::to_string(proxy.method) + " is not one this library can use";
    return -1;
  }
  if (proxy.host.empty() || proxy.port <= 0 || proxy.port > 65535) {
    why = "The proxy's address or port is missing";
    return -1;
  }
  const int fd = Connect_tcp(proxy.host, proxy.port, deadline, stop, why);
  if (fd < 0) return -1;
  bool ok = false;
  switch (proxy.method) {
    case kProxySocks4: ok = Socks4(fd, host, port, proxy, deadline, stop, why); break;
    case kProxySocks5: ok = Socks5(fd, host, port, proxy, deadline, stop, why); break;
    case kProxyHttp: ok = Http(fd, host, port, proxy, deadline, stop, why); break;
    case kProxyTelnet:
      // Success means only that the command was sent. No answer is read here, so whatever the
      // proxy says stays in the stream for the reader of the socket.
      ok = Send_all(fd, Ssh_telnet_proxy_command(proxy.command, host, port, proxy.user, proxy.password), deadline, stop);
      if (!ok) why = "The telnet proxy did not take the command";
      break;
  }
  if (!ok) {
    // The handshakes leave the descriptor open when they fail, so it is closed here once for all
    // of them.
    close(fd);
    return -1;
  }
  return fd;
}
