#include "desktop/hostprofiles/plugins.h"

#include <vector>

namespace yarrowby {

std::u16string Machine_text(const WCHAR* key, const WCHAR* value, DWORD limit) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(limit + sizeof(WCHAR), 0);
  DWORD type = 0, size = limit;
  const LONG result = RegQueryValueExW(handle, value, nullptr, &type, data.data(), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_SZ || size > limit) return {};
  std::u16string text;
  for (DWORD k = 0; k + 1 < size; k += 2) {
    const char16_t c = char16_t(data[k] | (data[k + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

int& Certificate_count() {
  static int count = -1;
  return count;
}

void Load_certificate_manager(CertificateManager* manager) {
  const std::u16string path = Machine_text(u"SOFTWARE\\Quorvane\\SSL", u"CertManagerPath", 2000);
  if (path.empty()) return;
  manager->module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!manager->module) return;
  manager->display =
      reinterpret_cast<CertificateManager::Display>(GetProcAddress(manager->module, "DisplayCertificateSelectionA"));
  manager->count =
      reinterpret_cast<CertificateManager::Count>(GetProcAddress(manager->module, "GetNumCertificatesInFileA"));
  auto licensing = [&](HMODULE module) {
    auto call = reinterpret_cast<CertificateManager::Licensing>(GetProcAddress(module, "GetLicensingInfo"));
    const char* text = nullptr;
    if (call) call(0, &text);
    if (text) manager->licensing = text;
  };
  licensing(manager->module);
  if (manager->licensing.empty()) {
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
    manager->sslExt = LoadLibraryExW((folder + u"SslExt.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (manager->sslExt) licensing(manager->sslExt);
  }
}

void Free_certificate_manager(CertificateManager* manager) {
  if (manager->sslExt) FreeLibrary(manager->sslExt);
  if (manager->module) FreeLibrary(manager->module);
  *manager = CertificateManager{};
}

HMODULE Ssh_extension() {
  static bool tried = false;
  static HMODULE module = nullptr;
  if (!tried) {
    tried = true;
    const std::u16string path = Machine_text(u"SOFTWARE\\Quorvane\\SSH", u"ExtensionDllPath", 2000);
    if (!path.empty()) module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return module;
}

bool Ssh_extension_reads_host_keys() {
  HMODULE module = Ssh_extension();
  return module && GetProcAddress(module, "SSH_GetPublicKey") && GetProcAddress(module, "SSH_MemFree");
}

}  // namespace yarrowby
