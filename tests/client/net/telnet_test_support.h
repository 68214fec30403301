// A session connected to a loopback peer of the test's own, and the byte
// helpers of the negotiation tests.
#pragma once

#include <initializer_list>
#include <string>

#include "client/net/tcp_events.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "tests/client/net/tcp_fixture.h"

namespace qx::test {

// Bytes from numbers and texts: Bytes({255, 250, 24}) + "IBM" + ...
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(char(value));
  return bytes;
}

// IAC SB option ... IAC SE around the parameters.
inline std::string Sb(int option, const std::string& parameters) {
  return Bytes({255, 250, option}) + parameters + Bytes({255, 240});
}

class PeerSessionTest : public TcpTest {
 protected:
  // Session 0 as a host on the peer with that terminal type and LU name,
  // connected.
  void Connect(const char* terminalType, const char* luName = "") {
    HostProfile profile = Loopback_profile(peer_.Port(), terminalType);
    strncpy(profile.LU_ID, luName, sizeof profile.LU_ID - 1);
    Connect(profile);
  }
  void Connect(const HostProfile& profile) {
    Use_host(0, profile);
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    ASSERT_TRUE(peer_.WaitAccepted());
  }
  // Sends the host's bytes and polls until `answerSize` more bytes came
  // back (or a while, when none are expected); what came back.
  std::string Exchange(const std::string& hostBytes, size_t answerSize) {
    const size_t before = peer_.Received().size();
    peer_.Send(hostBytes);
    if (answerSize == 0) {
      Poll_until([] { return false; }, 25);
    } else {
      Poll_until([&] { return peer_.Received().size() >= before + answerSize; });
      Poll_until([] { return false; }, 3);
    }
    return peer_.Received().substr(before);
  }
  LoopbackPeer peer_;
};

}  // namespace qx::test
