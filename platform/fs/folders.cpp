// The current folder and the folder and names for temporary files.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/format.h"
#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/fs/fs_internal.h"

namespace {

// Copies `text` as the Win32 folder functions do: the length on success,
// else the size needed with the terminator and nothing written.
DWORD CopyOut(const std::u16string& text, DWORD size, LPWSTR buffer) {
  // The terminator counts toward the space needed: "\Temp\" has 6 characters, so a size of 6
  // copies nothing and returns 7, while a size of 7 copies it and returns 6.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

std::u16string TempFolder() {
  if (!qx::platform::InDesktopWorld()) return u"\\Temp\\";
  std::u16string folder;
  qx::fs::DevicePath(qx::fs::DesktopRoot() + "/Temp", folder);
  return folder + u"\\";
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::u16string folder = u"\\";
  if (qx::platform::InDesktopWorld()) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      qx::fs::detail::FailErrno(errno);
      return 0;
    }
    qx::fs::DevicePath(cwd, folder);
  }
  return CopyOut(folder, size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  // Checked before the path, so on the device even a null path gets ERROR_NOT_SUPPORTED.
  if (!qx::platform::InDesktopWorld()) return qx::fs::detail::Fail(ERROR_NOT_SUPPORTED);
  std::string host;
  // MapForCall has already set the last error when it fails.
  if (!qx::fs::detail::MapForCall(path, host)) return FALSE;
  if (chdir(host.c_str()) != 0) return qx::fs::detail::FailErrno(errno, host);
  return TRUE;
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return CopyOut(TempFolder(), size, buffer); }

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  if (!folder || !buffer) return qx::fs::detail::Fail(ERROR_INVALID_PARAMETER);
  std::u16string base = folder;
  // An empty folder becomes "\"; a separator of either kind already at the end is not doubled.
  if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base += u'\\';
  // The bounded length reads no more than three characters of the prefix, and a null prefix adds
  // nothing.
  base.append(prefix ? prefix : u"", prefix ? wcsnlen(prefix, 3) : 0);
  // Win32 uses the low 16 bits of the number, four hex digits at most.
  auto nameFor = [&](UINT number) {
    char digits[8];
    snprintf(digits, sizeof digits, "%X", number & 0xFFFFu);
    return base + qx::WidenUtf8(digits) + u".TMP";
  };
  if (unique != 0) {
    std::u16string name = nameFor(unique);
    // The buffer holds MAX_PATH characters with the terminator, so the longest name accepted is
    // MAX_PATH - 1.
    if (name.size() >= MAX_PATH) return qx::fs::detail::Fail(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return unique & 0xFFFFu;
  }
  // Shared by all threads, so the increment must be atomic; starting from the process id makes two
  // programs likely to begin at different numbers.
  static std::atomic<UINT> next{static_cast<UINT>(getpid())};
  for (int tries = 0; tries < 0x10000; ++tries) {
    UINT number = (next++ & 0xFFFFu);
    // Zero is the failure result, so it cannot be handed out as a number.
    if (number == 0) continue;
    std::u16string name = nameFor(number);
    if (name.size() >= MAX_PATH) return qx::fs::detail::Fail(ERROR_FILENAME_EXCED_RANGE);
    std::string host;
    if (!qx::fs::detail::MapForCall(name.c_str(), host)) return 0;
    // O_EXCL tests and creates in one step; a separate existence check would let two callers get
    // the same name.
    int fd = qx::fs::detail::OpenBeneath(host, O_WRONLY | O_CREAT | O_EXCL, qx::fs::kPrivateFileMode);
    if (fd >= 0) {
      close(fd);
      std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
      return number;
    }
    // Only a taken name is worth another number; other errors end the search.
    if (errno != EEXIST) {
      qx::fs::detail::FailErrno(errno, host);
      return 0;
    }
  }
  return qx::fs::detail::Fail(ERROR_FILE_EXISTS);
}
