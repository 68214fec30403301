// The whole road against a host on a loopback port: a recorded flow served
// by replay.py, or a program behind Debian's telnetd under socat; session 0
// connected to it through a host profile; and the emulator's idle passes,
// which poll the socket, take the queued keys to the session and update the
// view. A test whose peer is not installed fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/client/display/host_view_fixture.h"
#include "tests/peers/peer_process.h"

namespace qx::test {

class LoopbackHostTest : public HostViewTest {
 protected:
  bool WithHosts() const override { return true; }
  void TearDown() override;

  // replay.py serving the flow (tests/fixtures) with its options; false
  // without python3 and its yaml module.
  bool Serve_flow(const std::string& flow, const std::vector<std::string>& options = {});
  // Another Python peer of tests/peers given the flow and the port, then
  // the options; the peer's output is Peer_output's.
  bool Serve_python_peer(const std::string& peer, const std::string& flow, const std::vector<std::string>& options);
  // telnetd running the shell script `script` for one connection; false
  // without socat and telnetd.
  bool Serve_telnetd(const std::string& script);
  // Session 0 on the loopback host with that terminal type (and the
  // profile's host code page, 0 its default), connecting.
  void Connect(const char* terminalType, WORD hostCodePage = 0);
  // Idle passes as the main window's timer runs them until `done` holds,
  // or about fifteen seconds went by.
  bool Idle_until(const std::function<bool()>& done);
  bool Idle_until_view_shows(const std::string& text);
  // Idle passes until the key queue is empty.
  void Idle_until_keys_taken();
  // What the peer wrote so far (replay.py's report, socat's errors).
  std::string Peer_output() const;

  PeerProcess peer_;
  unsigned short port_ = 0;
  std::string folder_;
  std::string peerOutput_;
};

}  // namespace qx::test
