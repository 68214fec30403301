/*
 * Wraps file system calls on widened paths and reduces their results to small integers. The
 * failure code goes to one variable shared by all helpers, so it must be read before the next
 * helper runs. Some successes leave an earlier code in place, so the return value decides whether
 * a call failed.
 */
#include "client/net/file_helpers.h"

#include <cstring>
#include <string>

namespace {

DWORD g_dwError = 0;

void Keep_error() { g_dwError = GetLastError(); }

bool MakeFolder(const std::string& path) {
  const std::u16string wide = qx::Widen(path.c_str());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The folder can appear between the attribute query and this call, so finding it already there
  // counts as success.
  return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int Create_directory(const char* path) {
  if (!path) {
    g_dwError = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  // "C:\data" becomes "\data", which the system resolves on the current drive.
  if (const char* colon = strchr(path, ':')) path = colon + 1;
  if (*path != '\\') {
    g_dwError = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  const std::u16string wide = qx::Widen(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) {
    g_dwError = 0;
    return 0;
  }
  // The code is kept before the attribute query, which can replace it. For a folder that already
  // exists the result is 0 while the kept code still tells of the failed creation.
  Keep_error();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
}

int Create_directory_path(const char* path) {
  if (!path) return 0;
  if (*path == '"') ++path;
  const std::string text(path);
  const size_t first = text.find('\\');
  if (first != std::string::npos) {
    // For "C:\a\b" the search starts after the first backslash, so "C:" is never created; the loop
    // makes "C:\a" and the code below it "C:\a\b".
    for (size_t at = text.find('\\', first + 1); at != std::string::npos;
         at = text.find('\\', at + 1)) {
      if (!MakeFolder(text.substr(0, at))) {
        Keep_error();
        return 0;
      }
    }
  }
  const size_t last = text.rfind('\\');
  const bool textFollows = last == std::string::npos ? !text.empty() : last + 1 < text.size();
  if (textFollows && !MakeFolder(text)) {
    Keep_error();
    return 0;
  }
  return 1;
}

int Check_file_access(const char* path, int mode) {
  const DWORD attributes = path ? GetFileAttributesW(qx::Widen(path).c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    g_dwError = path ? GetLastError() : ERROR_FILE_NOT_FOUND;
    return -1;
  }
  g_dwError = 0;
  if ((mode == 2 || mode == 6) && (attributes & FILE_ATTRIBUTE_READONLY)) {
    g_dwError = ERROR_ACCESS_DENIED;
    return -1;
  }
  return 0;
}

int Delete_file(const char* path) {
  if (path && DeleteFileW(qx::Widen(path).c_str())) return 0;
  Keep_error();
  return 1;
}

int Move_file(const char* from, const char* to) {
  if (from && to && MoveFileW(qx::Widen(from).c_str(), qx::Widen(to).c_str())) return 0;
  Keep_error();
  return 1;
}

DWORD File_helper_error() { return g_dwError; }
