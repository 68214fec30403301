// The program's device name, module file names and fopen for device paths.
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs_internal.h"
#include "platform/loader/loader.h"

namespace qx::fs {

std::u16string ProgramName() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = length > 0 ? std::string(path, static_cast<size_t>(length)) : "Sablirox";
  name = name.substr(name.rfind('/') + 1);
  std::u16string wide = WidenUtf8(name);
  if (wide.size() < 4 || _wcsicmp(wide.c_str() + wide.size() - 4, u".exe") != 0) wide += u".exe";
  return wide;
}

FILE* OpenFile(const WCHAR* devicePath, const char* mode) {
  std::string host;
  if (!devicePath || !mode || !MapPath(devicePath, host)) {
    errno = EINVAL;
    return nullptr;
  }
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    if (std::strpbrk(mode, "wa+") && detail::IsReadOnly(host, st)) {
      errno = EACCES;
      return nullptr;
    }
  }
  return fopen(host.c_str(), mode);
}

FILE* OpenFile(const char* devicePath, const char* mode) {
  if (!devicePath) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenFile(Widen(devicePath).c_str(), mode);
}

}  // namespace qx::fs

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::u16string path;
  if (!qx::loader::ModuleFileName(module, path)) return 0;
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(path.size());
  }
  size_t keep = qx::WideCutPoint(path.c_str(), path.size(), size - 1);
  std::memcpy(buffer, path.c_str(), keep * sizeof(WCHAR));
  buffer[keep] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
