// Whole-file and folder operations: copy, move, delete, create and remove
// folders, with the Win32 error of each refusal.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/core/codepage.h"
#include "platform/fs/fs_internal.h"

using qx::fs::detail::Fail;
using qx::fs::detail::FailErrno;
using qx::fs::detail::IdOf;
using qx::fs::detail::MapForCall;
using qx::fs::detail::Place;

namespace {

bool IsRoot(const std::string& hostPath) { return hostPath == qx::fs::DeviceRoot(); }

// Copies the bytes from one descriptor to another; false with errno.
bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (size_t got = 0, put = 0;;) {
    if (!qx::fs::ReadFully(from, buffer, sizeof buffer, got)) return false;
    if (!qx::fs::WriteFully(to, buffer, got, put)) return false;
    if (got < sizeof buffer) return true;
  }
}

// The host path `to` names as written: MapPath matched its last component
// to an existing entry without case, which a rename that only changes the
// case must not do.
std::string LiteralTarget(LPCWSTR to, const std::string& mapped) {
  std::u16string path(to);
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  size_t cut = path.find_last_of(u"\\/");
  std::u16string last = cut == std::u16string::npos ? path : path.substr(cut + 1);
  if (last.empty() || last == u"." || last == u"..") return mapped;
  return mapped.substr(0, mapped.rfind('/') + 1) + qx::NarrowUtf8(last);
}

// rename, each name taken in its folder as opened beneath the root, so
// neither end can be led out of it by a link.
int RenameBeneath(const std::string& from, const std::string& to, unsigned flags) {
  Place source, target;
  if (!qx::fs::detail::OpenPlace(from, source) || !qx::fs::detail::OpenPlace(to, target)) return -1;
  return renameat2(source.folder, source.name.c_str(), target.folder, target.name.c_str(), flags);
}

}  // namespace

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  bool existed = false;
  auto in = qx::fs::detail::OpenFileObject(source, GENERIC_READ, qx::fs::detail::kShareAll,
                                           OPEN_EXISTING, 0, existed);
  if (!in) return FALSE;
  struct stat sourceStat, targetStat;
  if (fstat(in->fd(), &sourceStat) != 0) return FailErrno(errno, source);
  if (stat(target.c_str(), &targetStat) == 0) {
    if (IdOf(targetStat) == IdOf(sourceStat)) return Fail(ERROR_SHARING_VIOLATION);
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(targetStat.st_mode) || qx::fs::detail::IsReadOnly(target, targetStat))
      return Fail(ERROR_ACCESS_DENIED);
    if (!qx::fs::detail::ShareAllows(IdOf(targetStat), GENERIC_WRITE, qx::fs::detail::kShareAll, target))
      return FALSE;
  } else if (errno != ENOENT) {
    return FailErrno(errno, target);
  }
  // The copy is made whole beside the target and only then takes its
  // place: a full disk or a crash midway leaves the old file as it was.
  static std::atomic<unsigned> serial{0};
  const std::string partial = target + ".copying-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  auto out = qx::fs::detail::OpenFileObject(partial, GENERIC_WRITE, qx::fs::detail::kShareAll, CREATE_NEW, 0,
                                            existed);
  if (!out) return FALSE;
  auto fail = [&](int error) {
    out.reset();
    unlink(partial.c_str());
    return FailErrno(error, target);
  };
  if (!CopyBytes(in->fd(), out->fd())) return fail(errno);
  // The copy keeps the source's attributes and last write time.
  struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  futimens(out->fd(), times);
  if (fsync(out->fd()) != 0 || fstat(out->fd(), &targetStat) != 0) return fail(errno);
  if (!qx::fs::detail::StoreAttributes(partial, targetStat, qx::fs::detail::AttributesOf(source, sourceStat))) {
    const DWORD error = GetLastError();
    out.reset();
    unlink(partial.c_str());
    return Fail(error);
  }
  out.reset();
  const int moved = RenameBeneath(partial, target, failIfExists ? RENAME_NOREPLACE : 0);
  if (moved != 0) {
    const int error = errno;
    unlink(partial.c_str());
    return error == EEXIST ? Fail(ERROR_FILE_EXISTS) : FailErrno(error, target);
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  if (IsRoot(source) || IsRoot(target)) return Fail(ERROR_ACCESS_DENIED);
  struct stat sourceStat, targetStat;
  if (lstat(source.c_str(), &sourceStat) != 0) return FailErrno(errno, source);
  if (lstat(target.c_str(), &targetStat) == 0) {
    if (IdOf(targetStat) != IdOf(sourceStat)) return Fail(ERROR_ALREADY_EXISTS);
    target = LiteralTarget(to, target);
    if (target == source) return TRUE;
  }
  if (!S_ISDIR(sourceStat.st_mode) &&
      !qx::fs::detail::ShareAllows(IdOf(sourceStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, source))
    return FALSE;
  if (target.compare(0, source.size() + 1, source + "/") == 0)
    return Fail(ERROR_ACCESS_DENIED);  // a folder into itself
  if (RenameBeneath(source, target, RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  // File systems without RENAME_NOREPLACE: the target was checked above.
  if (errno == EINVAL && RenameBeneath(source, target, 0) == 0) return TRUE;
  return FailErrno(errno, target);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(from, to);
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  struct stat sourceStat, targetStat;
  if (lstat(source.c_str(), &sourceStat) != 0) return FailErrno(errno, source);
  if (lstat(target.c_str(), &targetStat) != 0 || IdOf(targetStat) == IdOf(sourceStat))
    return MoveFileW(from, to);  // nothing to replace
  if (IsRoot(source) || S_ISDIR(sourceStat.st_mode) || S_ISDIR(targetStat.st_mode) ||
      qx::fs::detail::IsReadOnly(target, targetStat))
    return Fail(ERROR_ACCESS_DENIED);
  if (!qx::fs::detail::ShareAllows(IdOf(sourceStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, source) ||
      !qx::fs::detail::ShareAllows(IdOf(targetStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, target))
    return FALSE;
  return RenameBeneath(source, target, 0) == 0 || FailErrno(errno, target);
}

BOOL DeleteFileW(LPCWSTR path) {
  std::string host;
  struct stat st;
  if (!MapForCall(path, host)) return FALSE;
  if (lstat(host.c_str(), &st) != 0) return FailErrno(errno, host);
  if (S_ISDIR(st.st_mode) || qx::fs::detail::IsReadOnly(host, st))
    return Fail(ERROR_ACCESS_DENIED);
  if (!qx::fs::detail::ShareAllows(IdOf(st), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, host))
    return FALSE;
  Place place;
  return (qx::fs::detail::OpenPlace(host, place) && unlinkat(place.folder, place.name.c_str(), 0) == 0) ||
         FailErrno(errno, host);
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  std::string host;
  if (!MapForCall(path, host)) return FALSE;
  Place place;
  return (qx::fs::detail::OpenPlace(host, place) &&
          mkdirat(place.folder, place.name.c_str(), qx::fs::kPrivateFolderMode) == 0) ||
         FailErrno(errno, host);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string host;
  struct stat st;
  if (!MapForCall(path, host)) return FALSE;
  if (IsRoot(host)) return Fail(ERROR_ACCESS_DENIED);
  if (lstat(host.c_str(), &st) != 0) return FailErrno(errno, host);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  Place place;
  if (qx::fs::detail::OpenPlace(host, place) && unlinkat(place.folder, place.name.c_str(), AT_REMOVEDIR) == 0)
    return TRUE;
  return FailErrno(errno == EEXIST ? ENOTEMPTY : errno, host);
}
