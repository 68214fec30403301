// Debian's sshd as a peer of the SSH tests, run by the test as its own
// process: on a free loopback port, with a host key, two user keys (one
// plain, one encrypted with a passphrase) in its authorized keys, and a
// script as the forced command that greets with the terminal type and
// answers one line. It logs in the user the tests run as.
#pragma once

#include <string>
#include <vector>

#include "tests/peers/peer_process.h"

namespace qx::test {

class SshdPeer {
 public:
  static constexpr unsigned short kPlainKey = 7;
  static constexpr unsigned short kEncryptedKey = 8;
  static constexpr const char* kPassphrase = "sesame";

  // Empty when it runs, else why it does not (a missing program is one).
  std::string Start(const std::string& folder);
  void Stop() { process_.Stop(); }
  unsigned short Port() const { return port_; }
  const std::string& User() const { return user_; }
  std::string Log() const;
  // The greeting script (also usable by telnetd): "QX-SSH-HELLO TERM=...",
  // then "GOT:<line>" for the line it reads, also written to got.txt in
  // the folder.
  std::string Greeting() const { return folder_ + "/greet.sh"; }
  // SSHAUTH.DAT with the known host key texts `hostKeys` and both private
  // keys under their ids, escaped as the file keeps key data.
  std::string Ssh_auth_file(const std::vector<std::string>& hostKeys = {}) const;
  // A public key file of the folder ("host_key.pub", "plain_key.pub") as
  // its text "type base64 comment", and its SHA-256 fingerprint as
  // ssh-keygen shows it ("SHA256:...").
  std::string Public_key(const std::string& name) const;
  std::string Fingerprint(const std::string& name) const;

 private:
  std::string folder_;
  std::string user_;
  unsigned short port_ = 0;
  PeerProcess process_;
};

}  // namespace qx::test
