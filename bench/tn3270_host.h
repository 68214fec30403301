// A TN3270 host of the bench's own on loopback: it negotiates the terminal
// type, end of record and binary, sends one screen (a protected label
// "INPUT:", then an input field over the rest of the screen with the cursor
// in it) and then does what its bench asks on the connection (`After`), or
// only reads. Whole-process benchmarks only.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>

#include "bench/loopback_host.h"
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

  bool Listen() { return host_.Listen([this] { Serve(); }); }
  unsigned short Port() const { return host_.Port(); }
  bool Screen_sent() const { return sent_; }
  void Stop() { host_.Stop(); }

  // For `After`: sends all the bytes (false when the connection ended).
  bool Send_all(const std::string& bytes) { return host_.Send_all(bytes); }
  // Reads until `wanted` has come (true), or the connection ends.
  bool Read_until(const std::string& wanted) {
    char buffer[4096];
    while (received_.find(wanted) == std::string::npos) {
      const ssize_t got = recv(host_.Connection(), buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<size_t>(got));
    }
    received_.clear();
    return true;
  }

 private:
  void Serve() {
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
    if (after_) after_(*this, host_.Stopping());
    char buffer[4096];
    while (!host_.Stopping() && recv(host_.Connection(), buffer, sizeof buffer, 0) > 0) {
    }
  }

  After after_;
  std::string received_;
  std::atomic<bool> sent_{false};
  LoopbackHost host_;  // last: stopped first, before what its thread uses goes
};

}  // namespace qx::bench
