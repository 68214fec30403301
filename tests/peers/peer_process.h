// Real peers of the connection tests: a program started on a free
// loopback port, stopped by its process id.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {

// A port on 127.0.0.1 kept for a peer that binds it itself: it stays bound
// (SO_REUSEADDR, not listening) from its choice until the peer listens, so
// the system gives it to no other socket and a test running beside this one
// cannot take it in between, as it can a port merely found free; the peer
// binds it beside this one with SO_REUSEADDR, as socat (reuseaddr), sshd,
// lighttpd, hercules, openssl and the Python peers here do.
class KeptLoopbackPort {
 public:
  KeptLoopbackPort();
  ~KeptLoopbackPort();
  KeptLoopbackPort(const KeptLoopbackPort&) = delete;
  KeptLoopbackPort& operator=(const KeptLoopbackPort&) = delete;
  unsigned short Port() const { return port_; }

 private:
  int socket_ = -1;
  unsigned short port_ = 0;
};

// How long a peer may take to come up before a test gives up on it. Only
// a peer that never comes up waits it out; on a loaded machine Python
// alone has been seen to take over ten seconds to start.
constexpr int kPeerStartLimitMs = 60000;

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts the program (a path, or a name found on PATH) with its arguments
  // in a session of its own, standard input from /dev/null and its output
  // into `outputFile` (discarded when empty). False when it cannot start.
  bool Start(const std::vector<std::string>& command, const std::string& outputFile = "");
  // A port for the program to listen on, kept until WaitListening sees it
  // listening there (or Stop).
  unsigned short KeepPort();
  // Waits until something accepts connections on 127.0.0.1:port, or the
  // process ends.
  bool WaitListening(unsigned short port, int milliseconds = kPeerStartLimitMs);
  // SIGTERM, then SIGKILL when it has not ended after a while; the process
  // group the program leads goes with it.
  void Stop();
  bool Running();

 private:
  pid_t pid_ = -1;
  std::vector<std::unique_ptr<KeptLoopbackPort>> kept_;
};

// The full path of a program on PATH (or a given path that is executable),
// empty when there is none.
std::string Find_program(const std::string& name);

// A port on 127.0.0.1 that nothing listens on now, for a listener of the
// client itself, which binds without SO_REUSEADDR and so cannot share a kept
// port: the test tries another when the bind finds it taken meanwhile.
unsigned short Free_loopback_port();

// A port on 127.0.0.1 that refuses connections for as long as this lives:
// the port stays bound without listening, so no other test can take it and
// a connect can never land on itself through its own source port, as one to
// a merely free port can after enough tries.
class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort();
  ~RefusingLoopbackPort();
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
  unsigned short Port() const { return port_; }

 private:
  int socket_ = -1;
  unsigned short port_ = 0;
};

// A new empty folder under the system's temporary folder.
std::string Make_temp_folder();

// The hexadecimal bytes of each client step in a report of replay.py, from
// its lines that begin with `prefix` ("C< got" for what the client sent,
// "   want" for what the recorded client sent); empty for an empty step.
std::vector<std::string> Replay_client_steps(const std::string& report, const std::string& prefix);

}  // namespace qx::test
