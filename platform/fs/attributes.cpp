// File attributes and times. Read-only is the absence of the owner write
// bit on files (so host tools see it too); the bits the host has no place
// for (hidden, system, archive, temporary, and read-only on folders) are
// kept in the extended attribute "user.sablirox.attributes" as decimal
// text. A file without it reports archive, as a new Win32 file does.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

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

bool ReadKept(const std::string& hostPath, DWORD& bits) {
  char text[16];
  ssize_t length = getxattr(hostPath.c_str(), kAttributeName, text, sizeof text);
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

DWORD AttributesOf(const std::string& hostPath, const struct stat& st) {
  DWORD kept = 0;
  if (!ReadKept(hostPath, kept)) kept = DefaultKept(st);
  DWORD attributes = kept & KeptMask(st);
  if (S_ISDIR(st.st_mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!(st.st_mode & S_IWUSR))
    attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool IsReadOnly(const std::string& hostPath, const struct stat& st) {
  return AttributesOf(hostPath, st) & FILE_ATTRIBUTE_READONLY;
}

bool StoreAttributes(const std::string& hostPath, const struct stat& st, DWORD attributes) {
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = attributes & FILE_ATTRIBUTE_READONLY ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (wanted != mode && chmod(hostPath.c_str(), wanted) != 0) return FailErrno(errno, hostPath);
  }
  DWORD kept = attributes & KeptMask(st);
  // Where the file system has no user extended attributes only the
  // read-only bit of files can be kept; the rest is dropped.
  if (kept == DefaultKept(st)) {
    removexattr(hostPath.c_str(), kAttributeName);
  } else {
    std::string text = std::to_string(kept);
    setxattr(hostPath.c_str(), kAttributeName, text.data(), text.size(), 0);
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
  struct stat st;
  if (!qx::fs::detail::MapForCall(path, host)) return INVALID_FILE_ATTRIBUTES;
  if (stat(host.c_str(), &st) != 0) {
    FailErrno(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return qx::fs::detail::AttributesOf(host, st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string host;
  struct stat st;
  if (!qx::fs::detail::MapForCall(path, host)) return FALSE;
  if (stat(host.c_str(), &st) != 0) return FailErrno(errno, host);
  return qx::fs::detail::StoreAttributes(host, st, attributes);
}
