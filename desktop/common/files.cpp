#include "desktop/common/files.h"

#include <cstdio>

std::u16string File_error_text(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return u"Access is denied (the file or its folder is read-only or in use).";
    case ERROR_DISK_FULL:
      return u"There is not enough space on the disk.";
    case ERROR_PATH_NOT_FOUND:
      return u"The folder does not exist.";
    case ERROR_SHARING_VIOLATION:
      return u"The file is in use by another program.";
    case ERROR_ALREADY_EXISTS:
      return u"A file of that name is in the way.";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "System error %#lx.", static_cast<unsigned long>(error));
      return std::u16string(text, text + std::char_traits<char>::length(text));
    }
  }
}

std::u16string Full_path(const std::u16string& name) {
  const bool full = (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) || name.find(u':') != std::u16string::npos;
  if (full || name.empty()) return name;
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  if (!length || length >= MAX_PATH) return name;
  std::u16string path(folder, length);
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + name;
}
