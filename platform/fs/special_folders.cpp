// SHGetSpecialFolderPath over the device root's standard folders.
#include "platform/fs/special_folders.h"

#include <cstring>

#include "platform/core/strings.h"
#include "platform/fs/fs.h"

namespace {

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

bool IsFolder(const char16_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates each missing folder of `path`, the last one included.
bool CreateFolders(const std::u16string& path) {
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
