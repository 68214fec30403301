// Drives tests/peers/monitor_console.py, the session-monitor console peer:
// starts it, connects to its control port and asks it commands while the
// device's server runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "platform/windows.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

// Starts the device's monitor server on a free loopback port; the port, 0
// when it does not start. The server binds without SO_REUSEADDR, so no port
// can be kept for it: one that a test running beside this one took
// meanwhile fails the bind, and another is tried.
inline unsigned short Start_monitor_server() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const unsigned short port = Free_loopback_port();
    g_pSettings->MonitorPort = port;
    if (Monitor_server_start() == 1) return port;
    if (g_Monitor.lastSocketError != WSAEADDRINUSE) break;
  }
  return 0;
}

// Stops the server at the end of a test. The control mode and mirroring
// outlive a console and a stop, as on a device, so they are cleared here:
// the next test's device starts without them.
inline void Stop_monitor_server() {
  Monitor_server_stop();
  g_Monitor.controlMode = 0;
  g_Monitor.mirrorHostData = 0;
}

inline std::string Console_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string Console_u32(unsigned long value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(value >> (8 * i));
  return out;
}

// Starts the console peer and connects to its control port; INVALID_SOCKET
// when python3 is missing. The console chooses its port itself and says
// which: a port picked here and bound there later may be taken meanwhile
// by another test running beside this one, whose listener would then get
// the console's commands.
inline SOCKET Start_monitor_console(PeerProcess& console) {
  const std::string python = Find_program("python3");
  if (python.empty()) return INVALID_SOCKET;
  const std::string said = Make_temp_folder() + "/console.out";
  EXPECT_TRUE(console.Start({python, std::string(QX_SOURCE_DIR) + "/tests/peers/monitor_console.py", "0",
                             std::string(QX_SOURCE_DIR) + "/client/net/monitor_protocol.h"},
                            said));
  unsigned long port = 0;
  const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(10));
  while (port == 0 && console.Running() && std::chrono::steady_clock::now() < deadline) {
    std::ifstream output(said);
    std::string word;
    if (output >> word && word == "ready" && output >> port) break;
    port = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(port, 0u) << "the console never said its port";
  SOCKET control = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  EXPECT_EQ(connect(control, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return control;
}

// One console command; the device's server runs while the console works.
inline std::string Ask_monitor_console(SOCKET control, const std::string& command) {
  const std::string line = command + "\n";
  send(control, line.data(), int(line.size()), 0);
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(30));
  while (std::chrono::steady_clock::now() < deadline) {
    Monitor_poll(0);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(control, &readable);
    timeval wait{0, 0};  // a manual clock would hold any longer wait
    if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
      char c;
      while (recv(control, &c, 1, 0) == 1) {
        if (c == '\n') return reply;
        reply += c;
      }
    } else {
      std::this_thread::yield();
    }
  }
  ADD_FAILURE() << "the console did not answer " << command;
  return reply;
}

}  // namespace qx::test
