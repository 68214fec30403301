/*
 * Looks up and records the public keys by which SSH servers are recognised, from two files in one
 * folder. Provisioned_host_keys reads SSHAUTH.DAT and keeps the keys that apply to a host and
 * port. Check_host_key and Remember_host_key work on the text file of accepted keys, which they
 * read anew at each call, without a cache. Both hold g_fileLock throughout, so that a check in
 * this process does not meet a half-written file.
 */
#include "extensions/sshext/ssh_host_keys.h"

#include <mutex>
#include <sstream>
#include <vector>

#include "extensions/sshext/ssh_host_patterns.h"
#include "extensions/sshext/ssh_session.h"
#include "platform/windows.h"
#include "shared/sshauth/ssh_auth_file.h"

namespace {

constexpr char16_t kProductKey[] = u"Software\\Quorvane\\Sablirox";
constexpr char16_t kFileName[] = u"\\SshHostKeys.txt";
constexpr DWORD kFileLimit = 1u << 20;

std::mutex g_fileLock;

std::u16string Registry_text(const char16_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  WCHAR value[MAX_PATH] = {};
  DWORD type = 0;
  // Holds back one character of the zeroed buffer, since registry strings may be stored without a
  // terminator. With MAX_PATH at 260 that leaves 259 characters; a longer value fails the query
  // and counts as missing.
  DWORD size = sizeof value - sizeof(WCHAR);
  const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_SZ ? std::u16string(value) : std::u16string();
}

struct Entry {
  std::string server, type, key;
};

// A file that cannot be opened or read, or is larger than 1 MiB, gives an empty list, just as an
// empty file does.
std::vector<Entry> Read_entries(const std::u16string& path) {
  std::vector<Entry> entries;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return entries;
  const DWORD size = GetFileSize(file, nullptr);
  std::string bytes;
  if (size != INVALID_FILE_SIZE && size <= kFileLimit) {
    bytes.resize(size);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
    bytes.resize(read);
  }
  CloseHandle(file);
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Entry entry;
    // Lines with fewer than three fields are skipped, and text after the third is ignored.
    if (fields >> entry.server >> entry.type >> entry.key) entries.push_back(entry);
  }
  return entries;
}

// A key's data in base64 starts with the length of its type name, which
// is far below 2^24: three zero bytes.
bool Looks_like_key_data(const std::string& text) { return text.compare(0, 4, "AAAA") == 0; }

}  // namespace

std::vector<ProvisionedHostKey> Provisioned_host_keys(const std::u16string& folder, const std::string& host,
                                                      int port) {
  std::vector<ProvisionedHostKey> keys;
  SshAuthContents contents;
  if (!Read_ssh_auth_contents_from_file((folder + u"\\SSHAUTH.DAT").c_str(), &contents)) return keys;
  for (const std::string& text : contents.hostKeys) {
    std::istringstream fields(text);
    std::vector<std::string> words;
    // Three words are enough to tell the two forms apart; the rest can only be a comment.
    for (std::string word; words.size() < 3 && fields >> word;) words.push_back(word);
    ProvisionedHostKey key;
    // The place of the key data decides the form. In "ssh-rsa AAAA... office" it is the second
    // word, so the key holds for any host; in "gate:2222 ssh-rsa AAAA..." it is the third, so the
    // first word is a host list.
    if (words.size() >= 2 && Looks_like_key_data(words[1])) {
      key.type = words[0];
      key.key = words[1];
    } else if (words.size() >= 3 && Looks_like_key_data(words[2])) {
      std::vector<std::string> notUnderstood;
      const bool ours = Host_list_names_server(words[0], host, port, &notUnderstood);
      for (const std::string& pattern : notUnderstood)
        g_sshLog.Line(2, kSshLog,
                      "SshExt: the host pattern \"%s\" of a known host key in SSHAUTH.DAT is not understood",
                      pattern.c_str());
      if (!ours) continue;
      key.type = words[1];
      key.key = words[2];
      key.named = true;
    } else {
      // A marker ("@cert-authority", "@revoked") or no key data.
      g_sshLog.Line(2, kSshLog, "SshExt: a known host key in SSHAUTH.DAT is not understood: \"%.60s\"",
                    text.c_str());
      continue;
    }
    keys.push_back(key);
  }
  return keys;
}

std::u16string Ssh_config_folder() {
  std::u16string folder = Registry_text(u"ConfigDir");
  if (!folder.empty()) return folder;
  const std::u16string install = Registry_text(u"InstallDir");
  return (install.empty() ? std::u16string(u"\\Program Files\\Sablirox") : install) + u"\\Config";
}

HostKeyCheck Check_host_key(const std::u16string& folder, const std::string& server, const std::string& type,
                            const std::string& key) {
  std::lock_guard<std::mutex> hold(g_fileLock);
  for (const Entry& entry : Read_entries(folder + kFileName)) {
    if (entry.server != server) continue;
    // The first entry for the server decides. Another key type counts as changed too: a stored
    // ssh-rsa key against an offered ssh-ed25519 one gives kChanged, not kUnknown.
    return entry.type == type && entry.key == key ? HostKeyCheck::kKnown : HostKeyCheck::kChanged;
  }
  return HostKeyCheck::kUnknown;
}

bool Remember_host_key(const std::u16string& folder, const std::string& server, const std::string& type,
                       const std::string& key) {
  std::lock_guard<std::mutex> hold(g_fileLock);
  const std::u16string path = folder + kFileName;
  std::string text;
  for (const Entry& entry : Read_entries(path)) {
    // Drops each old line of this server, so that the one appended below is its only entry.
    if (entry.server != server) text += entry.server + " " + entry.type + " " + entry.key + "\n";
  }
  text += server + " " + type + " " + key + "\n";
  // The result is not checked, because the folder usually exists already; if it is really missing,
  // CreateFileW fails below.
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  CloseHandle(file);
  return ok;
}
