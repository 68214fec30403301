// The session-monitor server against a console of the tests' own
// (tests/peers/monitor_console.py) over loopback: the fixture that starts
// both and the helpers that speak to the console.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "platform/time/time.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/net/monitor_console_driver.h"
#include "tests/peers/peer_process.h"

namespace qx::test {

inline constexpr char kMonitorPassword[] = "monitor-secret";

inline std::string Hex(const std::string& bytes) { return Console_hex(bytes); }

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string U32(DWORD value) { return Console_u32(value); }

// The text of a JSON field of a reply line (strings and plain values).
inline std::string Field(const std::string& reply, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size();
  if (reply[start] == '"') return reply.substr(start + 1, reply.find('"', start + 1) - start - 1);
  size_t end = reply.find_first_of(",}", start);
  return reply.substr(start, end - start);
}

// The connection of the address (dotted text) that holds the slot or a
// place beside it; null when none does.
inline const MonitorLink* Monitor_link_of(const std::string& address) {
  const DWORD wanted = inet_addr(address.c_str());
  if (g_Monitor.clientSocket != INVALID_SOCKET && g_Monitor.peerAddress.sin_addr.s_addr == wanted) return &g_Monitor;
  for (const MonitorLink& link : g_Monitor.waiting) {
    if (link.clientSocket != INVALID_SOCKET && link.peerAddress.sin_addr.s_addr == wanted) return &link;
  }
  return nullptr;
}

class MonitorConsoleTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseManualClock(1700000000000LL, 1000);
    StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
    Reset_key_queue();
    strcpy(g_pSettings->MonitorPassword, kMonitorPassword);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    devicePort_ = qx::test::Start_monitor_server();
    ASSERT_NE(devicePort_, 0) << "socket error " << g_Monitor.lastSocketError;
  }
  void TearDown() override {
    if (control_ != INVALID_SOCKET) closesocket(control_);
    console_.Stop();
    qx::test::Stop_monitor_server();
    g_pSettings->MonitorPassword[0] = 0;
    Set_monitor_control_mode(0);
    HostViewTest::TearDown();
    WSACleanup();
  }

  // Starts the console; false when python3 is missing.
  bool StartConsole() {
    control_ = qx::test::Start_monitor_console(console_);
    return control_ != INVALID_SOCKET;
  }

  // One console command; the device's server runs while the console works.
  std::string Ask(const std::string& command) { return qx::test::Ask_monitor_console(control_, command); }

  std::string Send(DWORD id, DWORD session, const std::string& payload = "") {
    return Ask("send " + std::to_string(id) + " " + std::to_string(session) + (payload.empty() ? "" : " " + Hex(payload)));
  }
  // The next message's payload bytes; `id` receives its id (0 when none).
  std::string Receive(DWORD* id = nullptr, double seconds = 10) {
    const std::string reply = Ask("recv " + std::to_string(seconds));
    last_ = reply;
    if (id) *id = reply.find("\"id\"") == std::string::npos ? 0 : DWORD(std::stoul(Field(reply, "id")));
    return Unhex(Field(reply, "payload"));
  }
  // The next message of that id, skipping others.
  std::string ReceiveId(DWORD wanted, double seconds = 10) {
    for (int i = 0; i < 64; ++i) {
      DWORD id = 0;
      std::string payload = Receive(&id, seconds);
      if (id == wanted) return payload;
      if (!id) break;
    }
    ADD_FAILURE() << "no message " << wanted << ": " << last_;
    return "";
  }
  bool Closed() { return Ask("recv 2").find("closed") != std::string::npos; }
  // Runs the server until the state is reached (what the console sent has
  // arrived and was acted on).
  template <typename Done>
  bool PollUntil(Done done) {
    for (int i = 0; i < 100000 && !done(); ++i) Monitor_poll(0);
    return done();
  }

  void ConnectAndLogIn() {
    ASSERT_EQ(Field(Ask("connect " + std::to_string(devicePort_)), "ok"), "true");
    const std::string login = Ask(std::string("login ") + kMonitorPassword);
    ASSERT_EQ(Field(login, "code"), "1") << login;
    ASSERT_EQ(Field(login, "device_proof_ok"), "true") << login;
  }

  std::string last_;
  PeerProcess console_;
  SOCKET control_ = INVALID_SOCKET;
  unsigned short devicePort_ = 0;
};

}  // namespace qx::test

// Set-up installs python3, so a console that cannot start fails the test.
#define NEED_CONSOLE() ASSERT_TRUE(StartConsole()) << "python3 is not installed (apt-get install python3)"
