// The libraries that ship apart from the editor: the certificate manager
// (certificate list and picker) and the SSH extension (host keys and
// private keys). Each is found through its registry value; a missing key,
// value, library or function leaves that function unbound.
#pragma once

#include <string>

#include "platform/windows.h"

namespace yarrowby {

struct CertificateManager {
  using Display = int (*)(const char* path, HWND owner, int, int);
  using Count = int (*)(const char* path);
  HMODULE module = nullptr;
  HMODULE sslExt = nullptr;
  Display display = nullptr;
  Count count = nullptr;
  std::string licensing;  // for the About box; empty when none was given

  bool Bound() const { return display && count; }
};

// Loads the manager named by HKLM\SOFTWARE\Quorvane\SSL CertManagerPath.
void Load_certificate_manager(CertificateManager* manager);
void Free_certificate_manager(CertificateManager* manager);

// The program's one certificate count: -1 until the manager has counted.
int& Certificate_count();

// The SSH extension (narrow texts throughout): host keys fetched from a
// host, and private keys made, read and protected.
struct SshExtension {
  // Asks for the pass phrase of a key: the buffer holds `size` bytes (the
  // old text on entry); 1 on OK, 0 on Cancel.
  using Passphrase = int (*)(char* buffer, int size, const char* prompt);
  using GetPublicKey = int (*)(int, const char* request, int timeout, char** result, char** keyText);
  using MemFree = void (*)(void* memory);
  using CreatePrivateKey = void* (*)(HWND owner, const char* keyText, int, Passphrase ask, int);
  using LoadPrivateKey = void* (*)(HWND owner, const char* path, int, Passphrase ask, int);
  using PrivateKeyFree = void (*)(void* key);
  using GetPrivateKeyInfo = char* (*)(void* key, int item);
  using SetPrivateKeyInfo = int (*)(void* key, int item, const char* text);

  HMODULE module = nullptr;
  GetPublicKey getPublicKey = nullptr;
  MemFree memFree = nullptr;
  CreatePrivateKey createPrivateKey = nullptr;
  LoadPrivateKey loadPrivateKey = nullptr;
  PrivateKeyFree privateKeyFree = nullptr;
  GetPrivateKeyInfo getPrivateKeyInfo = nullptr;
  SetPrivateKeyInfo setPrivateKeyInfo = nullptr;
  std::string licensing;  // for the About box; empty when none was given

  bool ReadsHostKeys() const { return getPublicKey && memFree; }
  // A text the extension returned, taken and freed; empty for none.
  std::string Take(char* text) const;
};

// Loads the extension named by HKLM\SOFTWARE\Quorvane\SSH
// ExtensionDllPath and sets the program's flag.
void Load_ssh_extension(SshExtension* extension);
void Free_ssh_extension(SshExtension* extension);
// The program's flag: the SSH extension offers SSH_GetPublicKey and
// SSH_MemFree (the Host page explains SSH without it).
bool& Ssh_extension_usable();

// A registry text of HKEY_LOCAL_MACHINE of at most `limit` bytes; empty
// when it is missing.
std::u16string Machine_text(const WCHAR* key, const WCHAR* value, DWORD limit);

}  // namespace yarrowby
