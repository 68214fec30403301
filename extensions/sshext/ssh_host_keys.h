// The SSH servers' host keys the device has accepted, kept in the client's
// configuration folder as SshHostKeys.txt: one line per server, "host:port
// key-type base64-key".
#pragma once

#include <string>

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
