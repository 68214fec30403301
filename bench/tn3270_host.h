// A TN3270 host of the bench's own on loopback: it negotiates the terminal
// type, end of record and binary, sends one screen (a protected label
// "INPUT:", then an input field over the rest of the screen with the cursor
// in it) and then does what its bench asks on the connection (`After`), or
// only reads. Whole-process benchmarks only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "client/emulation/session3270.h"

namespace qx::bench {

// The two bytes of a 12-bit 3270 buffer address.
inline std::string Address_3270(int address) {
  BYTE at[2];
  Encode_3270_address(address, at, 0);
  return std::string(1, static_cast<char>(at[0])) + static_cast<char>(at[1]);
}

class Tn3270Host {
 public:
  // Runs on the host's thread once the screen is sent; `stopping` is set
  // when the host is stopped. Whatever the client sends meanwhile is left
  // on the socket (Read_until takes it).
  using After = std::function<void(Tn3270Host& host, const std::atomic<bool>& stopping)>;

  explicit Tn3270Host(After after = {}) : after_(std::move(after)) {}
  ~Tn3270Host() { Stop(); }
  Tn3270Host(const Tn3270Host&) = delete;
  Tn3270Host& operator=(const Tn3270Host&) = delete;

  bool Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return false;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  unsigned short Port() const { return port_; }
  bool Screen_sent() const { return sent_; }
  void Stop() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    if (connection_ >= 0) close(connection_);
    listener_ = connection_ = -1;
  }

  // For `After`: sends all the bytes (false when the connection ended).
  bool Send_all(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t put = send(connection_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (put <= 0) return false;
      at += static_cast<size_t>(put);
    }
    return true;
  }
  // Reads until `wanted` has come (true), or the connection ends.
  bool Read_until(const std::string& wanted) {
    char buffer[4096];
    while (received_.find(wanted) == std::string::npos) {
      const ssize_t got = recv(connection_, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<size_t>(got));
    }
    received_.clear();
    return true;
  }

 private:
  void Serve() {
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0 || stopping_) return;
    const std::string iac = "\xFF";
    Send_all(iac + "\xFD\x18");  // DO TERMINAL-TYPE
    if (!Read_until(iac + "\xFB\x18")) return;
    Send_all(iac + "\xFA\x18\x01" + iac + "\xF0");  // SB TERMINAL-TYPE SEND
    if (!Read_until(iac + "\xF0")) return;
    Send_all(iac + "\xFD\x19" + iac + "\xFB\x19" + iac + "\xFD\x00" + iac + "\xFB\x00");
    if (!Read_until(iac + "\xFB\x00")) return;
    // Erase/Write, keyboard restored; row 1: a protected label, then an
    // unprotected field to the last row, the cursor at its start.
    std::string screen = "\xF5\xC3\x11" + Address_3270(0) + "\x1D\x60";
    screen += "\xC9\xD5\xD7\xE4\xE3\x7A";  // INPUT: in EBCDIC
    screen += "\x1D\x40\x13\x11" + Address_3270(23 * 80 + 70) + "\x1D\x60";
    Send_all(screen + iac + "\xEF");
    sent_ = true;
    if (after_) after_(*this, stopping_);
    char buffer[4096];
    while (!stopping_ && recv(connection_, buffer, sizeof buffer, 0) > 0) {
    }
  }

  After after_;
  int listener_ = -1, connection_ = -1;
  unsigned short port_ = 0;
  std::string received_;
  std::atomic<bool> sent_{false}, stopping_{false};
  std::thread thread_;
};

}  // namespace qx::bench
