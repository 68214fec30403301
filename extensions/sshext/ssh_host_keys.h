// The SSH servers' host keys: those provisioned through the host profile
// editor (the known host keys of SSHAUTH.DAT), and those the device has
// accepted, kept in the client's configuration folder as SshHostKeys.txt:
// one line per server, "host:port key-type base64-key".
#pragma once

#include <string>
#include <vector>

// The client's configuration folder: the product key's ConfigDir, else
// InstallDir's Config folder, else \Program Files\Sablirox\Config.
std::u16string Ssh_config_folder();

enum class HostKeyCheck { kKnown, kUnknown, kChanged };

HostKeyCheck Check_host_key(const std::u16string& folder, const std::string& server, const std::string& type,
                            const std::string& key);
// Keeps the key for the server, in place of one it had; false when the
// file cannot be written.
bool Remember_host_key(const std::u16string& folder, const std::string& server, const std::string& type,
                       const std::string& key);

// A host key provisioned through the host profile editor: a known host key
// text of SSHAUTH.DAT, "type base64 [comment]" for any host, or with the
// hosts it belongs to in front ("name", "name:port" or "[name]:port",
// several joined by commas, as ssh-keyscan prints them).
struct ProvisionedHostKey {
  std::string type, key;
  bool named = false;  // tied to the server asked about, not to any host
};
// The provisioned keys that apply to `host` on `port`: those named for it
// and those for any host. None when SSHAUTH.DAT cannot be read.
std::vector<ProvisionedHostKey> Provisioned_host_keys(const std::u16string& folder, const std::string& host,
                                                      int port);
