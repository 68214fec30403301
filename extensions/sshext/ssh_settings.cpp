/*
 * Turns the client's settings block into a key and value map, and reads single values out of it as
 * text, decimal numbers, forwardings or byte counts. Parse_ssh_settings fills the map that Text
 * and Number look up; the other parsers take a text and keep no state. Malformed input is reported
 * through the return value, without exceptions of their own.
 */
#include "extensions/sshext/ssh_settings.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char* kKnownKeys[] = {
    "WithProfileOnly", "SavePasswords", "PrivateKeyID", "SshProt", "UserName", "Password", "ProxyMethod",
    "ProxyDNS", "ProxyHost", "ProxyPort", "ProxyUsername", "ProxyPassword", "ProxyTelnetCommand", "TCPKeepalives",
    "Compression", "RekeyTime", "RekeyBytes", "AuthTIS", "AuthKI", "ChangeUsername", "BugIgnore1", "BugPlainPW1",
    "BugHMAC2", "BugDeriveKey2", "BugRSAPad2", "BugPKSessID2", "BugRekey2", "HostName", "Port", "TerminalType",
    "PortForwardings", "SshNoShell"};

// The five-digit cap keeps the sum at 99999 or less, so the range check sees the true value.
// Leading zeros pass ("00022" gives 22), and `port` is written only on success.
bool Port(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::string SshSettings::Text(const std::string& key) const {
  auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

long SshSettings::Number(const std::string& key, long fallback) const {
  const std::string text = Text(key);
  // Nine digits stay below 2^31, so the sum cannot overflow even a 32-bit long. A sign or a space
  // also leads to the fallback.
  if (text.empty() || text.size() > 9) return fallback;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Parse_ssh_settings(const char* block, size_t limit, SshSettings& out) {
  out.values.clear();
  if (!block) return false;
  size_t at = 0;
  for (;;) {
    if (at >= limit) return false;
    const char* key = block + at;
    const size_t keyLength = strnlen(key, limit - at);
    // strnlen returns the whole remaining length when it finds no NUL, so reaching `limit` means
    // an unterminated string.
    if (at + keyLength >= limit) return false;
    if (keyLength == 0) return true;
    at += keyLength + 1;
    if (at >= limit) return false;
    const char* value = block + at;
    const size_t valueLength = strnlen(value, limit - at);
    // Pairs stored before a failure stay in `out`, so a false result can leave it partly filled.
    if (at + valueLength >= limit || valueLength == 0) return false;
    out.values[std::string(key, keyLength)] = std::string(value, valueLength);
    at += valueLength + 1;
  }
}

bool Parse_ssh_forwarding(const std::string& text, SshForwarding& out) {
  if (text.size() < 4 || (text[0] != 'L' && text[0] != 'l')) return false;
  const size_t equals = text.find('=');
  // The last colon splits off the port, so a host may contain colons: "L8080=::1:80" gives host
  // "::1" and port 80.
  const size_t colon = text.rfind(':');
  if (equals == std::string::npos || colon == std::string::npos || colon < equals) return false;
  out.host = text.substr(equals + 1, colon - equals - 1);
  return !out.host.empty() && Port(text.substr(1, equals - 1), out.localPort) && Port(text.substr(colon + 1), out.port);
}

uint64_t Parse_rekey_bytes(const std::string& text) {
  uint64_t value = 0;
  size_t at = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    if (value > (1ull << 40)) return 0;
  }
  if (at == 0) return 0;
  if (at == text.size()) return value;
  // Exactly one character may follow the digits: "512M" gives 512 << 20 = 536870912, while "1KB"
  // gives 0.
  if (at + 1 != text.size()) return 0;
  switch (toupper(static_cast<unsigned char>(text[at]))) {
    case 'K': return value << 10;
    case 'M': return value << 20;
    case 'G': return value << 30;
    default: return 0;
  }
}

bool Ssh_setting_is_known(const std::string& key) {
  // The comparison is by content and case-sensitive.
  for (const char* known : kKnownKeys) {
    if (key == known) return true;
  }
  return false;
}
