// errno to Win32 error codes, in one place for the whole platform, and the
// descriptor loops that report errno.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/core/codepage.h"
#include "platform/fs/fs_internal.h"

namespace qx::fs {

// Translates errno values into Win32 error codes and runs reads and writes until the requested
// count is moved or the descriptor stops. The loops leave their reason in errno, so a caller has
// to pass it to FailErrno before another system call replaces it. Writes first draw their bytes
// from one atomic budget shared by the whole process. The helpers in detail set the Win32 last
// error and return false, so a caller can fail in a single return statement.
DWORD ErrorFromErrno(int error, const std::string& hostPath) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT: {
      // Win32 tells a missing file from a missing folder on the way to it.
      if (hostPath.empty()) return ERROR_FILE_NOT_FOUND;
      size_t slash = hostPath.rfind('/');
      struct stat st;
      if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
      // For "/a.txt" the slash is at 0 and cutting there would leave an empty name, so the root is
      // named outright; "/a/b.txt" gives "/a".
      std::string folder = slash == 0 ? std::string("/") : hostPath.substr(0, slash);
      return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                    : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_INVALID_NAME;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOTSUP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

namespace {

// Repeats a read or write step until `count` bytes moved or it moves none.
template <class Step>
bool Repeat(size_t count, size_t& done, Step step) {
  done = 0;
  while (done < count) {
    ssize_t moved = step(done);
    // An interrupted call moved nothing, so the same offset is tried again.
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return false;
    // Still success: the caller tells a short transfer by comparing `done` with `count`.
    if (moved == 0) break;
    done += static_cast<size_t>(moved);
  }
  return true;
}

}  // namespace

bool ReadFully(int fd, void* buffer, size_t count, size_t& done) {
  return Repeat(count, done, [&](size_t at) {
    return read(fd, static_cast<char*>(buffer) + at, count - at);
  });
}

namespace {

// Bytes all writes together may still move before the "disk" is full;
// -1: no limit.
std::atomic<int64_t> g_writeBudget{-1};

}  // namespace

// Replaces what is left of the budget instead of adding to it; any negative value lifts the limit.
void SetWriteLimit(int64_t bytes) { g_writeBudget.store(bytes < 0 ? -1 : bytes); }

bool WriteFully(int fd, const void* buffer, size_t count, size_t& done) {
  size_t allowed = detail::TakeWriteAllowance(count);
  if (!Repeat(allowed, done, [&](size_t at) {
        return write(fd, static_cast<const char*>(buffer) + at, allowed - at);
      }))
    return false;
  // No call failed here, so errno must be set by hand. With 10 bytes of budget and a count of 16,
  // 10 are written, `done` is 10 and the result is false.
  if (done < count) errno = ENOSPC;
  return done == count;
}

namespace detail {

bool WriteLimitActive() { return g_writeBudget.load() >= 0; }

size_t TakeWriteAllowance(size_t wanted) {
  int64_t budget = g_writeBudget.load();
  // Capped so that the cast cannot turn a huge request negative.
  const int64_t asked = static_cast<int64_t>(std::min<size_t>(wanted, INT64_MAX));
  for (;;) {
    if (budget < 0) return wanted;
    int64_t granted = std::min(budget, asked);
    // A failed exchange reloads `budget`, so the grant is worked out afresh. With 10 left and two
    // writers asking 8 each, one gets 8 and the other 2.
    if (g_writeBudget.compare_exchange_weak(budget, budget - granted))
      return static_cast<size_t>(granted);
  }
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool FailErrno(int error, const std::string& hostPath) {
  return Fail(ErrorFromErrno(error, hostPath));
}

bool MapForCall(LPCWSTR devicePath, std::string& hostPath, bool wildcards) {
  if (!devicePath) return Fail(ERROR_INVALID_PARAMETER);
  if (!wildcards) {
    for (const WCHAR* p = devicePath; *p; ++p) {
      switch (*p) {
        case u'*':
        case u'?':
        case u'<':
        case u'>':
        case u'|':
        case u'"':
          return Fail(ERROR_INVALID_NAME);
        default:
          break;
      }
    }
  }
  // Cleared so that an EACCES left by an earlier call is not taken for MapPath's.
  errno = 0;
  if (!MapPath(devicePath, hostPath)) return Fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
  return true;
}

}  // namespace detail
}  // namespace qx::fs
