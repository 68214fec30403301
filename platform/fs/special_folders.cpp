// SHGetSpecialFolderPath over the device root's standard folders.
#include "platform/fs/special_folders.h"

#include <cstring>

#include <string>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"

namespace {

// Each path starts with a backslash, which CreateFolders relies on when it begins its search at
// index 1.
struct SpecialFolder {
  int csidl;
  const char16_t* path;
};
const SpecialFolder kFolders[] = {
    {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
    {CSIDL_PERSONAL, u"\\My Documents"},
    {CSIDL_FAVORITES, u"\\Windows\\Favorites"},
    {CSIDL_STARTUP, u"\\Windows\\Startup"},
    {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
    {CSIDL_DESKTOPDIRECTORY, u"\\Windows\\Desktop"},
    {CSIDL_FONTS, u"\\Windows\\Fonts"},
    {CSIDL_PROGRAM_FILES, u"\\Program Files"},
};

// False for a missing path and also for a plain file of that name.
bool IsFolder(const char16_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates each missing folder of `path`, the last one included.
bool CreateFolders(const std::u16string& path) {
  // Starting at 1 skips the leading backslash, so "\My Documents" is one step and "\Windows\Fonts"
  // is "\Windows", then the whole path. At npos substr returns the full path, and the loop ends
  // after it.
  for (size_t at = path.find(u'\\', 1);; at = path.find(u'\\', at + 1)) {
    std::u16string folder = path.substr(0, at);
    if (!IsFolder(folder.c_str()) && !CreateDirectoryW(folder.c_str(), nullptr)) return false;
    if (at == std::u16string::npos) return true;
  }
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const SpecialFolder& folder : kFolders) {
    if (folder.csidl != csidl) continue;
    // Whatever stopped the creation, the caller sees ERROR_PATH_NOT_FOUND. Parents made before the
    // failure remain.
    if (!IsFolder(folder.path) && (!create || !CreateFolders(folder.path))) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    wcscpy(path, folder.path);  // every entry is far below MAX_PATH
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL SHCreateShortcutW(LPWSTR shortcut, LPWSTR target) {
  if (!shortcut || !target || !*target || std::char_traits<char16_t>::length(target) > MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string text = qx::Narrow(target);
  // The count is taken after conversion, in bytes: the target "ab" is stored as "2#ab".
  const std::string bytes = std::to_string(text.size()) + "#" + text;
  // CREATE_NEW refuses an existing file, so the deletion below can only meet a file made here.
  HANDLE file = CreateFileW(shortcut, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
  // Read before CloseHandle and DeleteFileW, which may change it. The handle shares nothing, so it
  // is closed before the deletion.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!wrote) {
    DeleteFileW(shortcut);  // no half shortcut is left
    SetLastError(error);
  }
  return wrote;
}
