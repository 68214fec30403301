// yarrowby_sshtest.so: an SSH extension for the host profile editor's
// tests, exporting the SSH_* calls over real programs. SSH_GetPublicKey
// runs OpenSSH's ssh-keyscan against the host and port of the request
// (protocol value 0 asks for the ed25519 key, 3 for the ecdsa key); the
// private-key calls read and write PuTTY key files through puttygen, which
// also checks the pass phrase. SshTest_LastRequest shows the last request
// with "|" for every zero byte.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Passphrase = int (*)(char* buffer, int size, const char* prompt);

std::string g_lastRequest;
int g_counter = 0;

struct Key {
  std::string file;  // the key file as it stands, decrypted by `passphrase`
  std::string passphrase;
  std::string comment;  // as set; applied when the key text is asked for
  std::string type;
};

std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void Write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Scratch(const char* what) {
  const char* folder = getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/yarrowby_sshtest_" + std::to_string(getpid()) + "_" +
         std::to_string(++g_counter) + what;
}

std::string Run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  *status = pclose(pipe);
  return output;
}

std::string Header(const std::string& file, const std::string& name) {
  const std::string prefix = name + ": ";
  std::istringstream lines(file);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

char* Copy(const std::string& text) { return strdup(text.c_str()); }

// The key file rewritten with `key`'s comment and a new pass phrase; empty
// when puttygen refuses (a wrong old pass phrase).
std::string Rewrite(const Key& key, const std::string& newPassphrase) {
  const std::string in = Scratch(".ppk"), out = Scratch(".ppk"), oldPw = Scratch(".pw"), newPw = Scratch(".pw");
  Write_file(in, key.file);
  Write_file(oldPw, key.passphrase + "\n");
  Write_file(newPw, newPassphrase + "\n");
  int status = 0;
  Run("puttygen '" + in + "' -O private --old-passphrase '" + oldPw + "' --new-passphrase '" + newPw + "' -C '" +
          key.comment + "' -o '" + out + "' </dev/null 2>/dev/null",
      &status);
  const std::string result = status == 0 ? Read_file(out) : std::string();
  for (const std::string& path : {in, out, oldPw, newPw}) unlink(path.c_str());
  return result;
}

Key* Open(const std::string& file, Passphrase ask) {
  if (file.rfind("PuTTY-User-Key-File-", 0) != 0) return nullptr;
  Key* key = new Key{file, {}, Header(file, "Comment"), Header(file, "PuTTY-User-Key-File-3")};
  if (key->type.empty()) key->type = Header(file, "PuTTY-User-Key-File-2");
  if (Header(file, "Encryption") != "none") {
    char buffer[501] = {};
    const std::string prompt = "Pass phrase for \"" + key->comment + "\":";
    if (!ask || !ask(buffer, sizeof buffer, prompt.c_str())) {
      delete key;
      return nullptr;
    }
    key->passphrase = buffer;
  }
  if (Rewrite(*key, key->passphrase).empty()) {
    delete key;
    return nullptr;
  }
  return key;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SSH_MemFree(void* memory) { free(memory); }

__attribute__((visibility("default"))) int SSH_GetPublicKey(int, const char* request, int, char** result,
                                                            char** keyText) {
  std::string host, port, protocol;
  g_lastRequest.clear();
  const char* at = request;
  while (*at) {
    const std::string name = at;
    at += name.size() + 1;
    const std::string value = at;
    at += value.size() + 1;
    g_lastRequest += name + "|" + value + "|";
    if (name == "HostName") host = value;
    if (name == "Port") port = value;
    if (name == "SshProt") protocol = value;
  }
  g_lastRequest += "|";
  *result = Copy("ssh-keyscan " + host);
  *keyText = nullptr;
  int status = 0;
  const std::string type = protocol == "0" ? "ed25519" : "ecdsa";
  const std::string output =
      Run("ssh-keyscan -T 5 -t " + type + " -p " + port + " '" + host + "' 2>/dev/null", &status);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "host type base64": the key is the type and its data.
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    *keyText = Copy(line.substr(space + 1));
    return 1;
  }
  return 0;
}

__attribute__((visibility("default"))) void* SSH_LoadPrivateKey(void*, const char* path, int, Passphrase ask, int) {
  if (!path) return nullptr;
  // The editor names the file by its device path; the tests keep their
  // key files in the current folder, which is the process's own.
  std::string name = path;
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return Open(Read_file(name), ask);
}

__attribute__((visibility("default"))) void* SSH_CreatePrivateKey(void*, const char* keyText, int, Passphrase ask,
                                                                  int) {
  return keyText ? Open(keyText, ask) : nullptr;
}

__attribute__((visibility("default"))) void SSH_PrivateKeyFree(void* key) { delete static_cast<Key*>(key); }

__attribute__((visibility("default"))) char* SSH_GetPrivateKeyInfo(void* handle, int item) {
  Key* key = static_cast<Key*>(handle);
  if (!key) return nullptr;
  switch (item) {
    case 0: {
      const std::string text = Rewrite(*key, key->passphrase);
      return text.empty() ? nullptr : Copy(text);
    }
    case 1:
      return Copy(key->type);
    case 2:
      return Copy(key->comment);
    case 3:
      return Copy(key->passphrase);
    case 4: {
      // The public key lines of the file, joined.
      std::istringstream lines(key->file);
      std::string line, data;
      int count = -1;
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (count > 0) {
          data += line;
          if (--count == 0) break;
        } else if (line.rfind("Public-Lines: ", 0) == 0) {
          count = atoi(line.c_str() + 14);
        }
      }
      return Copy(key->type + " " + data + " " + key->comment);
    }
  }
  return nullptr;
}

__attribute__((visibility("default"))) int SSH_SetPrivateKeyInfo(void* handle, int item, const char* text) {
  Key* key = static_cast<Key*>(handle);
  if (!key || !text) return 0;
  if (item == 2) key->comment = text;
  if (item == 3) {
    const std::string file = Rewrite(*key, text);
    if (file.empty()) return 0;
    key->file = file;
    key->passphrase = text;
  }
  return 1;
}

__attribute__((visibility("default"))) int GetLicensingInfo(int, const char** text) {
  *text = "The tests' SSH extension, free to use.";
  return 1;
}

__attribute__((visibility("default"))) const char* SshTest_LastRequest() { return g_lastRequest.c_str(); }

}  // extern "C"
