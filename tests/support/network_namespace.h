// A network namespace of the test's own: the test process leaves the host's
// network for a new, empty one (root only), where it may add links and
// change the per-namespace ICMP settings; nothing it sends leaves it. Each
// test runs in a process of its own, so nothing is restored.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qx::test {

// Empty when the process is now in a namespace of its own, else why not.
// Its loopback is brought up unless asked not to: a loopback that was never
// up has no local routes, so a send to 127.0.0.1 fails at once.
inline std::string EnterOwnNetworkNamespace(bool loopbackUp = true) {
  if (geteuid() != 0) return "needs root to make a network namespace (CI runs as root)";
  if (std::system("command -v ip >/dev/null 2>&1") != 0) return "the ip command (Debian iproute2) is missing";
  if (unshare(CLONE_NEWNET) != 0) return "unshare(CLONE_NEWNET) failed: root without CAP_SYS_ADMIN";
  if (loopbackUp && std::system("ip link set lo up >/dev/null 2>&1") != 0) return "cannot bring the loopback up";
  return {};
}

// A shell command inside the namespace; whether it succeeded.
inline bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Writes one of the namespace's settings under /proc/sys/net.
inline bool SetNetSetting(const std::string& name, const std::string& value) {
  std::ofstream out("/proc/sys/net/" + name);
  out << value << "\n";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace qx::test
