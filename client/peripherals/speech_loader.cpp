/*
 * Gets a speech engine from a path to a loaded extension object. A path is read from the registry
 * or from a small file in the configuration folder, and the loading step hands it to the extension
 * manager with a factory installed for just that load. When the load fails because a module is
 * missing, the engine's folder goes into the loader's search list, which can only help a later
 * start. Nothing is kept in variables here: what lasts is in the registry, the file and the
 * extension manager.
 */
#include "client/peripherals/speech_loader.h"

#include <vector>

#include "client/peripherals/peripherals_services.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"

namespace {

constexpr DWORD kRegistryTextBytes = 520;
constexpr size_t kSystemPathBytes = 520;

// The strings of a REG_MULTI_SZ value (without the closing empty one).
std::vector<std::u16string> Multi_strings(const std::vector<WCHAR>& data) {
  // An empty string ends the list, so "A", 0, "B", 0, 0 gives A and B, and whatever follows the
  // second zero in a row is ignored.
  std::vector<std::u16string> strings;
  std::u16string current;
  for (WCHAR c : data) {
    if (c) {
      current += c;
      continue;
    }
    if (current.empty()) break;
    strings.push_back(current);
    current.clear();
  }
  // Keeps a last string that the data ends without a terminator.
  if (!current.empty()) strings.push_back(current);
  return strings;
}

// The size the list takes as a REG_MULTI_SZ value: one terminator per string and one to close the
// list. A single string of 3 characters needs 3 + 1 + 1 = 5 units, or 10 bytes.
size_t Multi_bytes(const std::vector<std::u16string>& strings) {
  size_t units = 1;
  for (const std::u16string& s : strings) units += s.size() + 1;
  return units * sizeof(WCHAR);
}

std::u16string Engine_file_path(const char* fileName) {
  WCHAR folder[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, g_pszConfigFolder, -1, folder, MAX_PATH - 1);
  std::u16string path(folder);
  if (path.empty() || path.back() != u'\\') path += u'\\';
  // Each byte is widened as it stands, without the code page used for the folder, so the file name
  // has to be plain ASCII.
  for (const char* c = fileName; *c; ++c) path += static_cast<WCHAR>(*c);
  return path;
}

}  // namespace

bool Read_machine_text(const WCHAR* subkey, const WCHAR* name, WCHAR* out, int capacity) {
  // Cleared first, so that every failure leaves an empty text.
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // One unit more than the query may fill, and zeroed, because the registry can return a string
  // without its terminator. A value over the limit makes the query fail and counts as missing.
  WCHAR value[kRegistryTextBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0;
  DWORD size = kRegistryTextBytes;
  const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return false;
  StringCchCopyW(out, capacity, value);
  return true;
}

bool Path_exists(const WCHAR* path) { return path[0] && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool Read_engine_path(const WCHAR* subkey, WCHAR path[kEnginePathSize]) {
  for (const WCHAR* name : {u"ExtensionDllPath", u"ExtensionDllPathAlt"}) {
    if (Read_machine_text(subkey, name, path, kEnginePathSize) && Path_exists(path)) return true;
  }
  // The last candidate may have been read but not exist on disk, so its text is removed before
  // reporting failure.
  path[0] = 0;
  return false;
}

bool Read_engine_path_file(const char* fileName, WCHAR path[kEnginePathSize]) {
  path[0] = 0;
  if (!g_pszConfigFolder || !g_pszConfigFolder[0]) return false;
  const std::u16string file = Engine_file_path(fileName);
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BYTE bytes[kRegistryTextBytes] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(handle, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(handle);
  if (!ok) return false;
  int units = 0;
  // Both bytes of a character must have been read: with 7 bytes the loop takes 3 characters and
  // leaves the odd byte. The bound also leaves room for the terminator.
  for (; units < kEnginePathSize - 1 && static_cast<DWORD>(units * 2 + 1) < read; ++units) {
    path[units] = static_cast<WCHAR>(bytes[units * 2] | bytes[units * 2 + 1] << 8);
    if (!path[units]) break;
  }
  path[units] = 0;
  return path[0] != 0;
}

void Keep_engine_path_file(const char* fileName, const WCHAR* path) {
  if (!g_pszConfigFolder || !g_pszConfigFolder[0]) return;
  WCHAR kept[kEnginePathSize];
  // An unchanged path returns here, which spares the storage a write at each start.
  if (Read_engine_path_file(fileName, kept) && _wcsnicmp(kept, path, kEnginePathSize) == 0) return;
  const std::u16string file = Engine_file_path(fileName);
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  std::vector<BYTE> bytes;
  // The bound includes the terminator, and the low byte goes first, as the reader expects: "AB"
  // becomes 6 bytes.
  for (size_t i = 0; i <= wcslen(path); ++i) {
    bytes.push_back(static_cast<BYTE>(path[i]));
    bytes.push_back(static_cast<BYTE>(path[i] >> 8));
  }
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(handle);
}

std::u16string Folder_of(const WCHAR* path) {
  const std::u16string text(path);
  const size_t slash = text.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

void Register_engine_folder(const std::u16string& folder, bool prepend, BOOL* reboot) {
  HKEY key;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Loader", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return;
  // Set before the list is examined, so a folder that is already listed reports a reboot too.
  if (reboot) *reboot = TRUE;
  DWORD type = 0;
  DWORD size = 0;
  std::vector<WCHAR> data;
  if (RegQueryValueExW(key, u"SystemPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ && size > 0) {
    // The extra zero unit ends the last string even when the stored value lacks its terminators.
    data.assign(size / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(key, u"SystemPath", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      data.clear();
  }
  std::vector<std::u16string> strings = Multi_strings(data);
  for (const std::u16string& s : strings) {
    if (_wcsicmp(s.c_str(), folder.c_str()) == 0) {
      RegCloseKey(key);
      return;
    }
  }
  // Only this branch trims. The new folder stands first and the loop stops at one string, so it is
  // never the one dropped.
  if (prepend) {
    strings.insert(strings.begin(), folder);
    while (strings.size() > 1 && Multi_bytes(strings) > kSystemPathBytes) strings.pop_back();
  } else {
    strings.push_back(folder);
  }
  std::vector<WCHAR> value;
  for (const std::u16string& s : strings) {
    value.insert(value.end(), s.begin(), s.end());
    value.push_back(0);
  }
  value.push_back(0);
  RegSetValueExW(key, u"SystemPath", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                 static_cast<DWORD>(value.size() * sizeof(WCHAR)));
  RegCloseKey(key);
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, LOGMOD_EXTENSION, "Speech engine folder %ls added to the loader's SystemPath", folder.c_str());
}

HMODULE Load_engine_component(const std::u16string& folder, const WCHAR* name) {
  return LoadLibraryW((folder + name).c_str());
}

CTelnetExtensionInterface* Load_engine_library(DWORD type, ExtensionFactory factory, const WCHAR* loadPath,
                                               const std::u16string& folder, bool prepend, BOOL* reboot) {
  CExtensionManager& manager = Peripherals_services().extension_manager();
  manager.SetFactory(type, factory);
  // The error code must be read straight after the failed load, before another system call can
  // replace it. Other failures leave the registry alone, since a search folder would not cure
  // them.
  if (!manager.LoadExtension(loadPath) && GetLastError() == ERROR_MOD_NOT_FOUND)
    Register_engine_folder(folder, prepend, reboot);
  CTelnetExtensionInterface* object = manager.FindExtension(type, 0);
  // The factory is removed whether or not the load worked, so a later load does not find it still
  // set.
  manager.ClearFactory(type);
  return object;
}
