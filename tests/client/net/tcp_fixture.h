// Loopback peers and a fixture with the TCP layer up for the client's
// connection tests.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/config/host_profile.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace qx::test {

// A listener of the test's own on a free loopback port. It accepts one
// connection and reads it on a thread of its own (unless paused) until the
// client closes, then closes its side.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(int backlog = 5);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  USHORT Port() const { return port_; }
  bool WaitAccepted(int milliseconds = 5000);
  void Send(const std::string& bytes);
  // Everything read so far.
  std::string Received();
  bool WaitReceived(size_t count, int milliseconds = 5000);
  bool WaitClientClosed(int milliseconds = 5000);
  // A paused peer reads nothing, so the client's sends back up.
  void Pause(bool paused);
  // The peer's side stays open when the client closes (a peer that does not
  // say goodbye).
  void KeepOpen(bool keep);
  // Closes the accepted connection (abortively: the client sees a reset).
  void Reset();
  void Close();

 private:
  void Run();

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET connection_ = INVALID_SOCKET;
  USHORT port_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string received_;
  bool accepted_ = false;
  bool clientClosed_ = false;
  bool paused_ = false;
  bool keepOpen_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// A profile of a host on loopback.
HostProfile Loopback_profile(USHORT port, const char* terminalType);

struct SeenEvent {
  int session;
  int event;
  std::string data;  // the record's bytes for event 5, else the event data
  BYTE eor;
  BYTE more;
  BYTE resume;  // the session's resume state when the event came
};

// The TCP layer up over the socket layer (without its ping monitor), four
// session records, a fake adapter (wlan0, 10.1.2.3) and every TCP event
// recorded.
class TcpTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The profile as the session's host, its first server entry current.
  void Use_host(int session, const HostProfile& profile);
  // Tcp_poll passes until `done` or `passes` passes.
  bool Poll_until(const std::function<bool()>& done, int passes = 5000);
  // Tcp_poll passes until session 0's screen, as `screen` shows it, holds
  // `text`. A host behind sshd, SSL or a proxy may take seconds on a busy
  // machine: the passes go on for half a minute at least.
  bool Wait_screen(const std::string& text, std::string (*screen)(int));
  bool Saw(int session, int event) const;
  std::vector<int> Events_of(int session) const;
  std::vector<SeenEvent> events_;

 private:
  static void Observe(void* context, int session, int event, const void* data, int length);
};

}  // namespace qx::test
