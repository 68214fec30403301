/*
 * Reads the path of each optional library from the registry, loads the DLL and binds its exports
 * by name into the caller's struct. A load stops at a missing path or module, while a missing
 * export only leaves its pointer null, so callers test Bound, ReadsHostKeys or the pointer before
 * a call. The Free functions unload the modules and reset the struct, since its pointers are void
 * once the code is gone.
 */
#include "desktop/hostprofiles/plugins.h"

#include <type_traits>
#include <vector>

namespace yarrowby {

std::u16string Machine_text(const WCHAR* key, const WCHAR* value, DWORD limit) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(limit + sizeof(WCHAR), 0);
  DWORD type = 0, size = limit;
  const LONG result = RegQueryValueExW(handle, value, nullptr, &type, data.data(), &size);
  RegCloseKey(handle);
  // A value longer than the limit makes the query fail, so the caller gets an empty text and not a
  // cut one.
  if (result != ERROR_SUCCESS || type != REG_SZ || size > limit) return {};
  std::u16string text;
  // The size counts bytes: "AB" with its terminator is 6, and the loop stops at the null at offset
  // 4. Without a terminator the size ends it.
  for (DWORD k = 0; k + 1 < size; k += 2) {
    const char16_t c = char16_t(data[k] | (data[k + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

namespace {

// The licence text a library gives through GetLicensingInfo; empty when it
// gives none.
std::string Licensing_of(HMODULE module) {
  using Licensing = int (*)(int, const char** text);
  auto call = reinterpret_cast<Licensing>(GetProcAddress(module, "GetLicensingInfo"));
  const char* text = nullptr;
  if (call) call(0, &text);
  return text ? text : "";
}

}  // namespace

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
  manager->licensing = Licensing_of(manager->module);
  // SslExt.dll is loaded only for its licence text, from the manager's own folder.
  if (manager->licensing.empty()) {
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
    manager->sslExt = LoadLibraryExW((folder + u"SslExt.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (manager->sslExt) manager->licensing = Licensing_of(manager->sslExt);
  }
}

void Free_certificate_manager(CertificateManager* manager) {
  if (manager->sslExt) FreeLibrary(manager->sslExt);
  if (manager->module) FreeLibrary(manager->module);
  *manager = CertificateManager{};
}

bool& Ssh_extension_usable() {
  static bool usable = false;
  return usable;
}

// The struct is overwritten without unloading, so one that still holds a module must go through
// Free_ssh_extension first. The flag is cleared before the first return, so a failed load leaves
// it false.
void Load_ssh_extension(SshExtension* extension) {
  *extension = SshExtension{};
  Ssh_extension_usable() = false;
  const std::u16string path = Machine_text(u"SOFTWARE\\Quorvane\\SSH", u"ExtensionDllPath", 2000);
  if (path.empty()) return;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return;
  extension->module = module;
  // Each field's own pointer type drives the cast; auto& makes decltype a reference, which has to
  // be stripped first.
  auto bind = [module](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(GetProcAddress(module, name));
  };
  bind(extension->getPublicKey, "SSH_GetPublicKey");
  bind(extension->memFree, "SSH_MemFree");
  bind(extension->createPrivateKey, "SSH_CreatePrivateKey");
  bind(extension->loadPrivateKey, "SSH_LoadPrivateKey");
  bind(extension->privateKeyFree, "SSH_PrivateKeyFree");
  bind(extension->getPrivateKeyInfo, "SSH_GetPrivateKeyInfo");
  bind(extension->setPrivateKeyInfo, "SSH_SetPrivateKeyInfo");
  extension->licensing = Licensing_of(module);
  Ssh_extension_usable() = extension->ReadsHostKeys();
}

void Free_ssh_extension(SshExtension* extension) {
  if (extension->module) FreeLibrary(extension->module);
  *extension = SshExtension{};
}

std::string SshExtension::Take(char* text) const {
  if (!text) return {};
  std::string taken(text);
  if (memFree) memFree(text);
  return taken;
}

}  // namespace yarrowby
