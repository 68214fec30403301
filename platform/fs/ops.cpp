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

// The name `to` gives its last component as written: MapPath matched it
// to an existing entry without case, which a rename that only changes the
// case must not do.
std::string LiteralName(LPCWSTR to, const std::string& mapped) {
  std::u16string path(to);
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  size_t cut = path.find_last_of(u"\\/");
  std::u16string last = cut == std::u16string::npos ? path : path.substr(cut + 1);
  if (last.empty() || last == u"." || last == u"..") return mapped.substr(mapped.rfind('/') + 1);
  return qx::NarrowUtf8(last);
}

// Each of these works on a name in its folder as opened beneath the root
// (Place), so nothing a link or a swapped folder names outside the root is
// ever looked at, changed or removed.
bool Details(const Place& place, struct stat& st) {
  return fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int Rename(const Place& from, const Place& to, unsigned flags) {
  return renameat2(from.folder, from.name.c_str(), to.folder, to.name.c_str(), flags);
}

}  // namespace

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  bool existed = false;
  auto in = qx::fs::detail::OpenFileObject(source, GENERIC_READ, qx::fs::detail::kShareAll,
                                           OPEN_EXISTING, 0, existed);
  if (!in) return FALSE;
  Place place;
  if (!qx::fs::detail::OpenPlace(target, place)) return FailErrno(errno, target);
  struct stat sourceStat, targetStat;
  if (fstat(in->fd(), &sourceStat) != 0) return FailErrno(errno, source);
  if (Details(place, targetStat)) {
    if (IdOf(targetStat) == IdOf(sourceStat)) return Fail(ERROR_SHARING_VIOLATION);
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(targetStat.st_mode) || qx::fs::detail::IsReadOnly(-1, targetStat))
      return Fail(ERROR_ACCESS_DENIED);
    if (!qx::fs::detail::ShareAllows(IdOf(targetStat), GENERIC_WRITE, qx::fs::detail::kShareAll, &place))
      return FALSE;
  } else if (errno != ENOENT) {
    return FailErrno(errno, target);
  }
  // The copy is made whole beside the target and only then takes its
  // place: a full disk or a crash midway leaves the old file as it was.
  static std::atomic<unsigned> serial{0};
  const std::string partial = place.name + ".copying-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const int out = openat(place.folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         qx::fs::kPrivateFileMode);
  if (out < 0) return FailErrno(errno, target);
  // Leaves the last error as it is.
  auto discard = [&] {
    close(out);
    unlinkat(place.folder, partial.c_str(), 0);
    return FALSE;
  };
  if (!CopyBytes(in->fd(), out)) {
    FailErrno(errno, target);
    return discard();
  }
  // The copy keeps the source's attributes and last write time.
  struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  futimens(out, times);
  if (fsync(out) != 0 || fstat(out, &targetStat) != 0) {
    FailErrno(errno, target);
    return discard();
  }
  if (!qx::fs::detail::StoreAttributes(out, targetStat, qx::fs::detail::AttributesOf(in->fd(), sourceStat)))
    return discard();
  close(out);
  if (renameat2(place.folder, partial.c_str(), place.folder, place.name.c_str(),
                failIfExists ? RENAME_NOREPLACE : 0) != 0) {
    const int error = errno;
    unlinkat(place.folder, partial.c_str(), 0);
    return error == EEXIST ? Fail(ERROR_FILE_EXISTS) : FailErrno(error, target);
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  if (IsRoot(source) || IsRoot(target)) return Fail(ERROR_ACCESS_DENIED);
  Place sourcePlace, targetPlace;
  struct stat sourceStat, targetStat;
  if (!qx::fs::detail::OpenPlace(source, sourcePlace) || !Details(sourcePlace, sourceStat))
    return FailErrno(errno, source);
  if (!qx::fs::detail::OpenPlace(target, targetPlace)) return FailErrno(errno, target);
  if (Details(targetPlace, targetStat)) {
    if (IdOf(targetStat) != IdOf(sourceStat)) return Fail(ERROR_ALREADY_EXISTS);
    targetPlace.name = LiteralName(to, target);
    target = target.substr(0, target.rfind('/') + 1) + targetPlace.name;
    if (target == source) return TRUE;
  }
  if (!S_ISDIR(sourceStat.st_mode) &&
      !qx::fs::detail::ShareAllows(IdOf(sourceStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, &sourcePlace))
    return FALSE;
  if (target.compare(0, source.size() + 1, source + "/") == 0)
    return Fail(ERROR_ACCESS_DENIED);  // a folder into itself
  if (Rename(sourcePlace, targetPlace, RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  // File systems without RENAME_NOREPLACE: the target was checked above.
  if (errno == EINVAL && Rename(sourcePlace, targetPlace, 0) == 0) return TRUE;
  return FailErrno(errno, target);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(from, to);
  std::string source, target;
  if (!MapForCall(from, source) || !MapForCall(to, target)) return FALSE;
  Place sourcePlace, targetPlace;
  struct stat sourceStat, targetStat;
  if (!qx::fs::detail::OpenPlace(source, sourcePlace) || !Details(sourcePlace, sourceStat))
    return FailErrno(errno, source);
  if (!qx::fs::detail::OpenPlace(target, targetPlace) || !Details(targetPlace, targetStat) ||
      IdOf(targetStat) == IdOf(sourceStat))
    return MoveFileW(from, to);  // nothing to replace
  if (IsRoot(source) || S_ISDIR(sourceStat.st_mode) || S_ISDIR(targetStat.st_mode) ||
      qx::fs::detail::IsReadOnly(-1, targetStat))
    return Fail(ERROR_ACCESS_DENIED);
  if (!qx::fs::detail::ShareAllows(IdOf(sourceStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, &sourcePlace) ||
      !qx::fs::detail::ShareAllows(IdOf(targetStat), qx::fs::detail::kDeleteAccess,
                                   qx::fs::detail::kShareAll, &targetPlace))
    return FALSE;
  return Rename(sourcePlace, targetPlace, 0) == 0 || FailErrno(errno, target);
}

BOOL DeleteFileW(LPCWSTR path) {
  std::string host;
  struct stat st;
  Place place;
  if (!MapForCall(path, host)) return FALSE;
  if (!qx::fs::detail::OpenPlace(host, place) || !Details(place, st)) return FailErrno(errno, host);
  if (S_ISDIR(st.st_mode) || qx::fs::detail::IsReadOnly(-1, st)) return Fail(ERROR_ACCESS_DENIED);
  if (!qx::fs::detail::ShareAllows(IdOf(st), qx::fs::detail::kDeleteAccess, qx::fs::detail::kShareAll, &place))
    return FALSE;
  return unlinkat(place.folder, place.name.c_str(), 0) == 0 || FailErrno(errno, host);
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
  Place place;
  if (!MapForCall(path, host)) return FALSE;
  if (IsRoot(host)) return Fail(ERROR_ACCESS_DENIED);
  if (!qx::fs::detail::OpenPlace(host, place) || !Details(place, st)) return FailErrno(errno, host);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (unlinkat(place.folder, place.name.c_str(), AT_REMOVEDIR) == 0) return TRUE;
  return FailErrno(errno == EEXIST ? ENOTEMPTY : errno, host);
}
