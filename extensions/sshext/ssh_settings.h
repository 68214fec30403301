// The settings block the client hands to SSH_OpenConnection: NUL-terminated
// key and value strings ended by an empty string. A key given twice counts
// with its last value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct SshSettings {
  std::map<std::string, std::string> values;

  bool Has(const std::string& key) const { return values.count(key) != 0; }
  std::string Text(const std::string& key) const;
  // The value as a decimal number; `fallback` when absent or not a number.
  long Number(const std::string& key, long fallback) const;
};

// False when the block does not end within `limit` bytes or a key has no
// value.
bool Parse_ssh_settings(const char* block, size_t limit, SshSettings& out);

// "L<port>=<host>:<port>": the local port and where it leads.
struct SshForwarding {
  uint16_t localPort = 0;
  std::string host;
  uint16_t port = 0;
};
bool Parse_ssh_forwarding(const std::string& text, SshForwarding& out);

// A byte count with an optional K, M or G (powers of 1024); 0 when the text
// is not one.
uint64_t Parse_rekey_bytes(const std::string& text);

// The settings the library takes as they are, and those it only logs.
bool Ssh_setting_is_known(const std::string& key);
