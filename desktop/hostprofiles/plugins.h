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
  using Licensing = int (*)(int, const char** text);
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

// The module named by HKLM\SOFTWARE\Quorvane\SSH ExtensionDllPath, loaded
// on first use and kept; null without it.
HMODULE Ssh_extension();
// The extension exports SSH_GetPublicKey and SSH_MemFree.
bool Ssh_extension_reads_host_keys();

// A registry text of HKEY_LOCAL_MACHINE of at most `limit` bytes; empty
// when it is missing.
std::u16string Machine_text(const WCHAR* key, const WCHAR* value, DWORD limit);

}  // namespace yarrowby
