#include "client/net/file_helpers.h"

#include <string>

#include "platform/windows.h"

namespace {

bool MakeFolder(const std::string& path) {
  const std::u16string wide = qx::Widen(path.c_str());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int Create_directory_path(const char* path) {
  if (!path) return 0;
  if (*path == '"') ++path;
  const std::string text(path);
  const size_t first = text.find('\\');
  if (first != std::string::npos) {
    for (size_t at = text.find('\\', first + 1); at != std::string::npos;
         at = text.find('\\', at + 1)) {
      if (!MakeFolder(text.substr(0, at))) return 0;
    }
  }
  const size_t last = text.rfind('\\');
  const bool textFollows = last == std::string::npos ? !text.empty() : last + 1 < text.size();
  if (textFollows && !MakeFolder(text)) return 0;
  return 1;
}
