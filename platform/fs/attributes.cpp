// File attributes and times. Read-only is the absence of the owner write
// bit on files (so host tools see it too); the bits the host has no place
// for (hidden, system, archive, temporary, and read-only on folders) are
// kept in the extended attribute "user.sablirox.attributes" as decimal
// text. A file without it reports archive, as a new Win32 file does.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/fs/fs_internal.h"

namespace qx::fs::detail {
namespace {

constexpr const char* kAttributeName = "user.sablirox.attributes";
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;

// The extended attribute calls take a descriptor opened for reading or
// writing; an O_PATH one is reached through its path in /proc, which names
// that very file.
ssize_t GetKept(int fd, char* text, size_t size) {
  ssize_t length = fgetxattr(fd, kAttributeName, text, size);
  if (length < 0 && errno == EBADF) length = getxattr(DescriptorPath(fd).c_str(), kAttributeName, text, size);
  return length;
}

void SetKept(int fd, const std::string& text) {
  if (fsetxattr(fd, kAttributeName, text.data(), text.size(), 0) != 0 && errno == EBADF)
    setxattr(DescriptorPath(fd).c_str(), kAttributeName, text.data(), text.size(), 0);
}

void RemoveKept(int fd) {
  if (fremovexattr(fd, kAttributeName) != 0 && errno == EBADF) removexattr(DescriptorPath(fd).c_str(), kAttributeName);
}

int ChangeMode(int fd, mode_t mode) {
  const int changed = fchmod(fd, mode);
  return changed != 0 && errno == EBADF ? chmod(DescriptorPath(fd).c_str(), mode) : changed;
}

bool ReadKept(int fd, DWORD& bits) {
  char text[16];
  ssize_t length = GetKept(fd, text, sizeof text);
  if (length <= 0) return false;
  auto [end, error] = std::from_chars(text, text + length, bits);
  return error == std::errc() && end == text + length;
}

DWORD KeptMask(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? kKeptBits | FILE_ATTRIBUTE_READONLY : kKeptBits;
}

DWORD DefaultKept(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
}

}  // namespace

DWORD AttributesOf(int fd, const struct stat& st) {
  DWORD kept = 0;
  if (!ReadKept(fd, kept)) kept = DefaultKept(st);
  DWORD attributes = kept & KeptMask(st);
  if (S_ISDIR(st.st_mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!(st.st_mode & S_IWUSR))
    attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool IsReadOnly(int fd, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return !(st.st_mode & S_IWUSR);  // a file's lives in its mode alone
  return AttributesOf(fd, st) & FILE_ATTRIBUTE_READONLY;
}

bool StoreAttributes(int fd, const struct stat& st, DWORD attributes) {
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = attributes & FILE_ATTRIBUTE_READONLY ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (wanted != mode && ChangeMode(fd, wanted) != 0) return FailErrno(errno);
  }
  DWORD kept = attributes & KeptMask(st);
  // Where the file system has no user extended attributes only the
  // read-only bit of files can be kept; the rest is dropped.
  if (kept == DefaultKept(st)) {
    RemoveKept(fd);
  } else {
    SetKept(fd, std::to_string(kept));
  }
  return true;
}

FILETIME ToFileTime(const struct timespec& time) {
  int64_t ticks = static_cast<int64_t>(time.tv_sec) * kTicksPerSecond + time.tv_nsec / 100 +
                  kUnixEpochTicks;
  if (ticks < 0) ticks = 0;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

struct timespec FromFileTime(const FILETIME& time) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                       time.dwLowDateTime) -
                  kUnixEpochTicks;
  int64_t seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  struct timespec result;
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest * 100);
  return result;
}

FILETIME CreationTime(int dirFd, const char* path, int flags, const struct stat& st) {
  struct statx extended;
  if (statx(dirFd, path, flags, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME)) {
    struct timespec born;
    born.tv_sec = extended.stx_btime.tv_sec;
    born.tv_nsec = extended.stx_btime.tv_nsec;
    return ToFileTime(born);
  }
  return ToFileTime(st.st_mtim);
}

}  // namespace qx::fs::detail

using qx::fs::detail::Fail;
using qx::fs::detail::FailErrno;

DWORD GetFileAttributesW(LPCWSTR path) {
  std::string host;
  qx::fs::detail::Entry entry;
  if (!qx::fs::detail::MapForCall(path, host)) return INVALID_FILE_ATTRIBUTES;
  if (!qx::fs::detail::OpenEntry(host, entry)) {
    FailErrno(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return qx::fs::detail::AttributesOf(entry.fd, entry.st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string host;
  qx::fs::detail::Entry entry;
  if (!qx::fs::detail::MapForCall(path, host)) return FALSE;
  if (!qx::fs::detail::OpenEntry(host, entry)) return FailErrno(errno, host);
  return qx::fs::detail::StoreAttributes(entry.fd, entry.st, attributes);
}
