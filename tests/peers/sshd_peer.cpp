/*
 * Sets up a complete sshd in one folder and runs it through PeerProcess. Start makes the keys, the
 * authorized keys, the greeting script and the configuration in that folder, then launches the
 * daemon and waits for its port. The other methods read those same files back, so they have
 * something to return only after Start. A failure comes back as a text that says which step did
 * not work.
 */
#include "tests/peers/sshd_peer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "shared/sshauth/ssh_auth_file.h"

namespace qx::test {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Run(const std::string& command) { return system((command + " > /dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::string SshdPeer::Start(const std::string& folder) {
  // The folder must exist and hold no keys yet, since ssh-keygen asks before it overwrites one.
  // Its path goes unquoted into shell commands, so it must have no spaces.
  folder_ = folder;
  if (Find_program("/usr/sbin/sshd").empty() || Find_program("ssh-keygen").empty())
    return "sshd or ssh-keygen is not installed (apt-get install openssh-server openssh-client)";
  // sshd wants its privilege separation folder.
  if (!std::filesystem::exists("/run/sshd") && mkdir("/run/sshd", 0755) != 0)
    return "/run/sshd is missing and cannot be made";
  const passwd* me = getpwuid(getuid());
  if (!me) return "the test's user has no name";
  user_ = me->pw_name;
  if (!Run("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/host_key") ||
      !Run("ssh-keygen -q -t ed25519 -N '' -C plain -f " + folder_ + "/plain_key") ||
      !Run(std::string("ssh-keygen -q -t ed25519 -N ") + kPassphrase + " -C encrypted -f " + folder_ +
           "/encrypted_key"))
    return "ssh-keygen did not make the keys";
  // Each .pub file ends with its own newline, so joining them gives one key per line. The
  // temporary stream closes at the end of the statement, so the file is complete before sshd reads
  // it.
  std::ofstream(folder_ + "/authorized_keys") << ReadWholeFile(folder_ + "/plain_key.pub") << ReadWholeFile(folder_ + "/encrypted_key.pub");
  chmod((folder_ + "/authorized_keys").c_str(), 0600);
  // For the input "hi" the script prints GOT:hi and writes hi to got.txt; the sleep keeps the
  // session open for a while after the answer.
  std::ofstream(Greeting()) << "#!/bin/sh\necho \"QX-SSH-HELLO TERM=$TERM\"\nread line\necho \"GOT:$line\"\n"
                               "echo \"$line\" > '" << folder_ << "/got.txt'\nsleep 5\n";
  chmod(Greeting().c_str(), 0755);
  // The port must be chosen before the configuration is written, because its number goes into it.
  port_ = process_.KeepPort();
  // StrictModes no lets sshd accept key files under a temporary folder that others can write to,
  // and prohibit-password still admits root by key when the tests run as root.
  std::ofstream(folder_ + "/sshd_config")
      << "ListenAddress 127.0.0.1\nPort " << port_ << "\nHostKey " << folder_ << "/host_key\n"
      << "AuthorizedKeysFile " << folder_ << "/authorized_keys\nUsePAM no\nStrictModes no\n"
      << "PermitRootLogin prohibit-password\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
      << "ForceCommand " << Greeting() << "\nAllowTcpForwarding yes\nPidFile none\nLogLevel VERBOSE\n";
  // With -D sshd stays in the foreground, so the process id that PeerProcess holds is the daemon's
  // own. With -e it logs to standard error, which ends up in sshd.log for Log to read.
  if (!process_.Start({"/usr/sbin/sshd", "-D", "-e", "-f", folder_ + "/sshd_config"}, folder_ + "/sshd.log"))
    return "sshd did not start";
  if (!process_.WaitListening(port_)) return "sshd does not listen: " + Log();
  return {};
}

std::string SshdPeer::Log() const { return ReadWholeFile(folder_ + "/sshd.log"); }

std::string SshdPeer::Public_key(const std::string& name) const {
  std::string text = ReadWholeFile(folder_ + "/" + name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string SshdPeer::Fingerprint(const std::string& name) const {
  std::string shown;
  if (FILE* pipe = popen(("ssh-keygen -l -E sha256 -f " + folder_ + "/" + name + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) shown += buffer;
    pclose(pipe);
  }
  // "256 SHA256:... comment (ED25519)"
  const size_t start = shown.find("SHA256:");
  // In "256 SHA256:abc plain (ED25519)" start is 4 and the next space is at 14, so the ten
  // characters "SHA256:abc" are returned.
  return start == std::string::npos ? std::string() : shown.substr(start, shown.find(' ', start) - start);
}

std::string SshdPeer::Ssh_auth_file(const std::vector<std::string>& hostKeys) const {
  std::string file;
  auto put16 = [&](size_t value) {
    // Low byte first: 258 is written as 02 01. Only 16 bits are kept, so counts and lengths must
    // stay below 65536.
    file += static_cast<char>(value & 0xFF);
    file += static_cast<char>(value >> 8 & 0xFF);
  };
  put16(1);  // version
  put16(hostKeys.size());
  for (const std::string& key : hostKeys) {
    put16(key.size());
    file += key;
  }
  put16(2);
  const std::pair<unsigned short, const char*> keys[] = {{kPlainKey, "plain_key"}, {kEncryptedKey, "encrypted_key"}};
  for (const auto& [id, name] : keys) {
    const std::string key = ReadWholeFile(folder_ + "/" + name);
    const std::vector<BYTE> stored = Escape_ssh_auth_key(reinterpret_cast<const BYTE*>(key.data()), key.size());
    put16(id);
    // The length counts the escaped bytes that follow, not the size of the key file.
    put16(stored.size());
    file.append(stored.begin(), stored.end());
  }
  return file;
}

}  // namespace qx::test
