/*
 * Fills the client's global name strings from constants, the resource module and the product's
 * registry key, then derives further folders from the install folder. Init_global_folders first
 * frees what an earlier call left, and sets the product key before the registry reads because they
 * open the key through that string. When the registry names no existing install folder, the
 * running program's path supplies it, or a search of the file tree if that path is unavailable.
 * The globals own their strings, so a refill or FreeGlobalValues invalidates pointers kept
 * elsewhere.
 */
#include "client/runtime/global_folders.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/helpers.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/startup_state.h"

WCHAR* g_pszVersion = nullptr;
WCHAR* g_pszProductKey = nullptr;
WCHAR* g_pszMainClass = nullptr;
WCHAR* g_pszMainTitle = nullptr;
WCHAR* g_pszTerminalClass = nullptr;
WCHAR* g_pszTerminalTitle = nullptr;
WCHAR* g_pszInstallDir = nullptr;
WCHAR* g_pszPlatform = nullptr;
WCHAR* g_pszTermCfgDate = nullptr;
WCHAR* g_pszConfigDir = nullptr;
WCHAR* g_pszFlashDir = nullptr;
WCHAR* g_pszExtensionDir = nullptr;
WCHAR* g_pszInstallFile = nullptr;
WCHAR* g_pszGlobalTexts155[kGlobalTextCount155] = {};
WCHAR* g_pszGlobalTexts125[kGlobalTextCount125] = {};

namespace {

// The 33 name strings, in the order they are filled.
std::vector<WCHAR**> NameStrings() {
  std::vector<WCHAR**> names = {&g_pszProductKey,   &g_pszMainClass,    &g_pszMainTitle,
                                &g_pszTerminalClass, &g_pszTerminalTitle, &g_pszInstallDir,
                                &g_pszPlatform,     &g_pszTermCfgDate,  &g_pszConfigDir,
                                &g_pszFlashDir,     &g_pszExtensionDir, &g_pszInstallFile};
  for (WCHAR*& text : g_pszGlobalTexts155) names.push_back(&text);
  for (WCHAR*& text : g_pszGlobalTexts125) names.push_back(&text);
  return names;
}

constexpr UINT kTextIds155[kGlobalTextCount155] = {
    IDS_GLOBAL_TEXT_155, IDS_GLOBAL_TEXT_156, IDS_GLOBAL_TEXT_157, IDS_GLOBAL_TEXT_159,
    IDS_GLOBAL_TEXT_160};

// The fallback key's prefix: "Software\Quorvane\%s" before its "%s".
constexpr const char16_t* kProductKeyPrefix = u"Software\\Quorvane\\";

// The extra zeroed element is the terminator; the caller owns the result, which is null without
// memory.
WCHAR* Copy(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(std::calloc(text.size() + 1, sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  return copy;
}

// A resource string as a heap string; null when the module lacks it.
WCHAR* ResourceText(UINT id) {
  std::u16string text;
  return qx::resource::LoadStringText(Get_resource_module(), id, text) ? Copy(text) : nullptr;
}

// A file passes as well as a folder, since the attributes themselves are not looked at.
bool Exists(const WCHAR* path) {
  return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Takes ownership of `value`, which must be a C heap string or null and must not point into the
// old string, freed first.
void Replace(WCHAR*& target, WCHAR* value) {
  std::free(target);
  target = value;
}

}  // namespace

void FreeGlobalValues() {
  for (WCHAR** name : NameStrings()) Replace(*name, nullptr);
  // NameStrings does not list the version text, so it is released separately.
  Replace(g_pszVersion, nullptr);
}

int Init_global_folders() {
  FreeGlobalValues();
  g_pszVersion = Copy(qx::Widen(kSabliroxVersion));

  std::u16string prefix;
  if (!qx::resource::LoadStringText(Get_resource_module(), IDS_PRODUCT_KEY_PREFIX, prefix))
    prefix = kProductKeyPrefix;
  g_pszProductKey = Copy(prefix + u"Sablirox");
  g_pszMainClass = Copy(u"Sablirox");
  g_pszMainTitle = Copy(u"Sablirox");
  g_pszTerminalClass = ResourceText(IDS_TERMINAL_CLASS);
  g_pszTerminalTitle = ResourceText(IDS_TERMINAL_TITLE);

  Read_registry_string(nullptr, u"InstallDir", &g_pszInstallDir);
  Read_registry_string(nullptr, u"Platform", &g_pszPlatform);
  Read_registry_string(nullptr, u"TermCfgDate", &g_pszTermCfgDate);
  Read_registry_string(nullptr, u"ConfigDir", &g_pszConfigDir);
  Read_registry_string(nullptr, u"FlashDir", &g_pszFlashDir);

  if (!Exists(g_pszInstallDir)) {
    Replace(g_pszInstallDir, nullptr);
    if (!Find_install_folder(&g_pszInstallDir)) {
      MessageBoxW(nullptr, u"Unable to determine install folder.", u"Init Error", MB_OK);
      FreeGlobalValues();
      return 0;
    }
  }
  // A flash folder that is named but absent is replaced by the registry's InstallDir value, and
  // ends null if that value is missing.
  if (g_pszFlashDir && !Exists(g_pszFlashDir))
    Read_registry_string(nullptr, u"InstallDir", &g_pszFlashDir);
  // A configuration folder equal to the install folder, ignoring case, counts as unset: "\App" for
  // both gives "\App\Config".
  if (!g_pszConfigDir || _wcsicmp(g_pszConfigDir, g_pszInstallDir) == 0)
    Replace(g_pszConfigDir, Copy(std::u16string(g_pszInstallDir) + u"\\Config"));

  // Plain assignment leaks nothing here, because FreeGlobalValues left these strings null.
  g_pszExtensionDir = Copy(g_pszInstallDir);
  std::u16string installFile;
  if (qx::resource::LoadStringText(Get_resource_module(), IDS_INSTALL_FILE, installFile))
    g_pszInstallFile = Copy(std::u16string(g_pszInstallDir) + u"\\" + installFile);
  for (int i = 0; i < kGlobalTextCount155; ++i) g_pszGlobalTexts155[i] = ResourceText(kTextIds155[i]);
  for (int i = 0; i < kGlobalTextCount125; ++i)
    g_pszGlobalTexts125[i] = ResourceText(IDS_GLOBAL_TEXT_125 + static_cast<UINT>(i));

  std::u16string background;
  g_nBackgroundBrush = 4;
  if (qx::resource::LoadStringText(Get_resource_module(), IDS_BACKGROUND, background) &&
      _wcsicmp(background.c_str(), u"WHITE") == 0)
    g_nBackgroundBrush = 0;
  return 1;
}

int Find_install_folder(WCHAR** folder) {
  if (!folder) return 0;
  *folder = nullptr;
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut, so it is treated like a failed call.
  if (length > 0 && length < MAX_PATH) {
    WCHAR* cut = wcsrchr(path, u'\\');
    if (cut) *cut = 0;
    *folder = _wcsdup(path);
    return *folder ? 1 : 0;
  }
  // Without the program's own path: look for the program from the root.
  WCHAR found[MAX_PATH] = {};
  // The empty start folder makes the first search pattern "\*.*", which lists the root.
  if (!Find_file_in_tree(found, MAX_PATH, u"Sablirox.exe")) return 0;
  *folder = _wcsdup(found);
  return *folder ? 1 : 0;
}

int Find_file_in_tree(WCHAR* folder, size_t size, const WCHAR* fileName) {
  if (!folder || !fileName || size == 0) return 0;
  // A folder of size - 1 characters, the four of "\*.*" and the terminator fill size + 4 exactly.
  std::vector<WCHAR> pattern(size + 4);
  if (FAILED(StringCchPrintfW(pattern.data(), pattern.size(), u"%s\\*.*", folder))) return 0;

  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW(pattern.data(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  bool hit = false;
  // This folder's own files are checked before any subfolder is entered, so a match here wins over
  // a deeper one.
  do {
    hit = !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          _wcsicmp(entry.cFileName, fileName) == 0;
  } while (!hit && FindNextFileW(listing, &entry));
  FindClose(listing);
  if (hit) return 1;

  listing = FindFirstFileW(pattern.data(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  // Each level builds child paths in its own buffer, so `folder` stays intact as the prefix for
  // the next sibling.
  std::vector<WCHAR> sub(size);
  do {
    // Entering "." or ".." would recurse without end; other folders whose names start with a dot
    // are skipped too.
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || entry.cFileName[0] == u'.')
      continue;
    if (FAILED(StringCchPrintfW(sub.data(), size, u"%s\\%s", folder, entry.cFileName))) continue;
    if (Find_file_in_tree(sub.data(), size, fileName)) {
      // The deeper call has left the matching folder in `sub`; copying it at each level carries it
      // up to the first caller.
      StringCchCopyW(folder, size, sub.data());
      hit = true;
    }
  } while (!hit && FindNextFileW(listing, &entry));
  FindClose(listing);
  return hit ? 1 : 0;
}
