// Named mutexes shared by every process of one device root, through lock
// files under <device root>/.kernel/mutex/:
//   NAME.name  held with a shared lock by each process that has the name
//              open; an exclusive try tells whether any other process has.
//   NAME.own   locked exclusively while a thread of some process owns the
//              mutex. Its first byte is '1' while held, so a holder that
//              dies without releasing leaves the mutex abandoned.
// Creation looks and takes under one guard lock (names.lock) so that two
// processes creating one name at once agree on who created it. The files
// stay behind when the last user goes; they are empty or one byte.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "platform/kernel/objects.h"

namespace qx::kernel {
namespace {

// The longest file name component we make; escaped names run on in
// sub-folders.
constexpr size_t kComponentMax = 200;

// Letters, digits, '-' and '_' stay; every other UTF-16 unit becomes %XXXX,
// so two names never share a file and no component is "." or "..".
std::string EscapeName(const std::u16string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char16_t unit : name) {
    bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                 (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
    if (plain) {
      escaped += static_cast<char>(unit);
      continue;
    }
    escaped += '%';
    for (int shift = 12; shift >= 0; shift -= 4) escaped += kHex[(unit >> shift) & 0xF];
  }
  return escaped;
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), qx::fs::kPrivateFolderMode) == 0 || errno == EEXIST; }

std::string KernelFolder() { return qx::fs::DeviceRoot() + "/.kernel"; }

void WriteMark(int fd, char mark) {
  // A lost mark only loses the news of an abandonment.
  [[maybe_unused]] ssize_t written = pwrite(fd, &mark, 1, 0);
}

using named_files::ErrorFromErrno;
using named_files::FileGuard;
using named_files::Lock;
using named_files::OpenFile;

}  // namespace

namespace named_files {

FileGuard::~FileGuard() {
  if (fd >= 0) close(fd);
}

std::string PathFor(const char* kind, const std::u16string& name, DWORD& error) {
  std::string folder = KernelFolder();
  std::string path = folder + "/" + kind;
  bool made = MakeFolder(folder) && MakeFolder(path);
  std::string escaped = EscapeName(name);
  size_t at = 0;
  for (; made && escaped.size() - at > kComponentMax; at += kComponentMax) {
    path += "/" + escaped.substr(at, kComponentMax);
    made = MakeFolder(path);
  }
  if (!made) {
    error = ErrorFromErrno(errno);
    return std::string();
  }
  return path + "/" + escaped.substr(at);
}

int OpenGuard(DWORD& error) {
  FileGuard guard{OpenFile(KernelFolder() + "/names.lock")};
  if (guard.fd < 0 || Lock(guard.fd, LOCK_EX) != 0) {
    error = ErrorFromErrno(errno);
    return -1;
  }
  return guard.Release();
}

int OpenFile(const std::string& path) {
  int fd;
  do fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, qx::fs::kPrivateFileMode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int Lock(int fd, int operation) {
  int result;
  do result = flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

}  // namespace named_files

std::unique_ptr<MutexFiles> MutexFiles::Open(const std::u16string& name, bool take, bool& existed,
                                             bool& taken, DWORD& error) {
  existed = taken = false;
  std::string path = named_files::PathFor("mutex", name, error);
  if (path.empty()) return nullptr;

  FileGuard guard{named_files::OpenGuard(error)};
  if (guard.fd < 0) return nullptr;
  FileGuard presence{OpenFile(path + ".name")};
  FileGuard ownership{OpenFile(path + ".own")};
  if (presence.fd < 0 || ownership.fd < 0) {
    error = ErrorFromErrno(errno);
    return nullptr;
  }
  existed = Lock(presence.fd, LOCK_EX | LOCK_NB) != 0;
  if (Lock(presence.fd, LOCK_SH) != 0) {
    error = ErrorFromErrno(errno);
    return nullptr;
  }
  if (!existed && Lock(ownership.fd, LOCK_EX | LOCK_NB) == 0) {
    // A new mutex: whatever an earlier generation of it left is forgotten.
    WriteMark(ownership.fd, '0');
    taken = take;
    if (!take) Lock(ownership.fd, LOCK_UN);
  }
  return std::unique_ptr<MutexFiles>(new MutexFiles(presence.Release(), ownership.Release()));
}

MutexFiles::~MutexFiles() {
  close(ownership_);
  close(presence_);
}

bool MutexFiles::TryTake(bool& abandoned) {
  if (Lock(ownership_, LOCK_EX | LOCK_NB) != 0) return false;
  char mark = 0;
  abandoned = pread(ownership_, &mark, 1, 0) == 1 && mark == '1';
  return true;
}

void MutexFiles::MarkHeld() { WriteMark(ownership_, '1'); }

void MutexFiles::Give(bool clean) {
  if (clean) WriteMark(ownership_, '0');
  Lock(ownership_, LOCK_UN);
}

}  // namespace qx::kernel
