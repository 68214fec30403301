// Open files: CreateFile and the calls on its handles. Writes are not
// buffered in the process (see fs.h), so a handle is just a descriptor,
// the access it was opened with and its entry in the share table. Device
// names ("COM1:") open the device's streams instead, whose objects take
// the reads and writes.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/core/stream.h"
#include "platform/devices/serial.h"
#include "platform/fs/fs_internal.h"

namespace qx::fs::detail {
namespace {

struct ShareEntry {
  FileId id;
  DWORD access;
  DWORD share;
  const FileObject* owner;
};

struct ShareTable {
  std::mutex lock;
  std::vector<ShareEntry> entries;
};

ShareTable& Shares() {
  static ShareTable* table = new ShareTable;  // outlives static destructors
  return *table;
}

// Whether an open with `access` is refused by another's `share`.
bool Denies(DWORD access, DWORD share) {
  return ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
         ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) ||
         ((access & kDeleteAccess) && !(share & FILE_SHARE_DELETE));
}

bool AllowsLocked(const ShareTable& table, FileId id, DWORD access, DWORD share) {
  for (const ShareEntry& entry : table.entries) {
    if (entry.id == id && (Denies(access, entry.share) || Denies(entry.access, share)))
      return false;
  }
  return true;
}

// Share modes between the processes of one device root. Each open holds
// read locks (open file description locks, released with the descriptor,
// also when a process dies) on bytes far past any data: one for each access
// it has, one for each sharing it refuses. Another open conflicts when a
// byte it would check is locked by someone else. flock on the file itself
// keeps check and lock of two openers from interleaving.
constexpr off_t kShareLockBase = 0x7F00000000000000LL;
const DWORD kModes[3][2] = {{GENERIC_READ, FILE_SHARE_READ},
                            {GENERIC_WRITE, FILE_SHARE_WRITE},
                            {kDeleteAccess, FILE_SHARE_DELETE}};

off_t AccessByte(int mode) { return kShareLockBase + mode; }
off_t RefusalByte(int mode) { return kShareLockBase + 8 + mode; }

bool LockedByOther(int fd, off_t at) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void HoldByte(int fd, off_t at) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool OthersDeny(int fd, DWORD access, DWORD share) {
  for (int mode = 0; mode < 3; ++mode) {
    if ((access & kModes[mode][0]) && LockedByOther(fd, RefusalByte(mode))) return true;
    if (!(share & kModes[mode][1]) && LockedByOther(fd, AccessByte(mode))) return true;
  }
  return false;
}

// Checks the other processes' opens of the file and, when they allow it,
// records this open's access and sharing on the descriptor.
bool ClaimAcrossProcesses(int fd, DWORD access, DWORD share) {
  flock(fd, LOCK_EX);
  const bool denied = OthersDeny(fd, access, share);
  if (!denied) {
    for (int mode = 0; mode < 3; ++mode) {
      if (access & kModes[mode][0]) HoldByte(fd, AccessByte(mode));
      if (!(share & kModes[mode][1])) HoldByte(fd, RefusalByte(mode));
    }
  }
  flock(fd, LOCK_UN);
  return !denied;
}

std::shared_ptr<FileObject> Refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

std::shared_ptr<FileObject> RefuseErrno(int error, const std::string& hostPath) {
  return Refuse(ErrorFromErrno(error, hostPath));
}

// The attributes given to CreateFile for a new file.
void ApplyNewFileAttributes(int fd, const struct stat& st, DWORD flagsAndAttributes) {
  DWORD attributes = flagsAndAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY);
  if (attributes) StoreAttributes(fd, st, attributes | FILE_ATTRIBUTE_ARCHIVE);
}

// Opens the file, making it when the disposition says so; `existed` tells
// which. The open is the check: whatever it found, it holds.
int OpenOrCreate(const std::string& hostPath, int flags, DWORD disposition, bool& existed) {
  const bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // Made by someone else between the two opens: open it again.
  for (int tries = 0; tries < 4; ++tries) {
    if (disposition != CREATE_NEW) {
      const int fd = OpenBeneath(hostPath, flags);
      if (fd >= 0 || errno != ENOENT || !creates) {
        existed = fd >= 0;
        return fd;
      }
    }
    const int fd = OpenBeneath(hostPath, flags | O_CREAT | O_EXCL, qx::fs::kPrivateFileMode);
    if (fd >= 0 || errno != EEXIST || disposition == CREATE_NEW) return fd;
  }
  return -1;
}

}  // namespace

FileObject::FileObject(int fd, DWORD access, std::string hostPath)
    : fd_(fd), access_(access), hostPath_(std::move(hostPath)) {}

FileObject::~FileObject() {
  close(fd_);
  ShareTable& table = Shares();
  std::lock_guard<std::mutex> hold(table.lock);
  std::erase_if(table.entries, [this](const ShareEntry& entry) { return entry.owner == this; });
}

void FileObject::MarkChanged() {
  if (changed_.exchange(true)) return;
  struct stat st;
  if (fstat(fd_, &st) != 0) return;
  DWORD attributes = AttributesOf(fd_, st);
  if (!(attributes & FILE_ATTRIBUTE_ARCHIVE)) StoreAttributes(fd_, st, attributes | FILE_ATTRIBUTE_ARCHIVE);
}

bool ShareAllows(FileId id, DWORD access, DWORD share, const Place* place) {
  ShareTable& table = Shares();
  std::lock_guard<std::mutex> hold(table.lock);
  if (!AllowsLocked(table, id, access, share)) return Fail(ERROR_SHARING_VIOLATION);
  if (!place) return true;
  const int fd = openat(place->folder, place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // nothing another process could hold open for us to see
  struct stat st;
  flock(fd, LOCK_EX);
  const bool denied = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IdOf(st) == id && OthersDeny(fd, access, share);
  flock(fd, LOCK_UN);
  close(fd);
  return !denied || Fail(ERROR_SHARING_VIOLATION);
}

std::shared_ptr<FileObject> OpenFileObject(const std::string& hostPath, DWORD access, DWORD share,
                                           DWORD disposition, DWORD flagsAndAttributes,
                                           bool& existed) {
  existed = false;
  access &= GENERIC_READ | GENERIC_WRITE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)))
    return Refuse(ERROR_INVALID_PARAMETER);
  const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool writes = (access & GENERIC_WRITE) || truncate;

  // Held from the checks to the registration, so two opens of this
  // process cannot both pass a check that only one of them may.
  ShareTable& table = Shares();
  std::lock_guard<std::mutex> hold(table.lock);
  const int fd = OpenOrCreate(hostPath, O_CLOEXEC | (writes ? O_RDWR : O_RDONLY), disposition, existed);
  if (fd < 0) return errno == EEXIST ? Refuse(ERROR_FILE_EXISTS) : RefuseErrno(errno, hostPath);
  struct stat st;
  DWORD refusal = ERROR_SUCCESS;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (existed && writes && IsReadOnly(fd, st)))
    refusal = ERROR_ACCESS_DENIED;
  else if (existed && !AllowsLocked(table, IdOf(st), access, share))
    refusal = ERROR_SHARING_VIOLATION;
  if (refusal != ERROR_SUCCESS) {
    close(fd);
    return Refuse(refusal);
  }
  // Other processes are asked before anything is truncated.
  if (!ClaimAcrossProcesses(fd, access | (truncate ? GENERIC_WRITE : 0), share)) {
    close(fd);
    return Refuse(ERROR_SHARING_VIOLATION);
  }
  if (existed && truncate && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return RefuseErrno(error, hostPath);
  }
  if (!existed) ApplyNewFileAttributes(fd, st, flagsAndAttributes);
  auto file = std::make_shared<FileObject>(fd, access, hostPath);
  table.entries.push_back({IdOf(st), access, share, file.get()});
  return file;
}

}  // namespace qx::fs::detail

using qx::fs::detail::Fail;
using qx::fs::detail::FailErrno;
using qx::fs::detail::FileObject;

namespace {

// The open file behind a handle, when it was opened with `access`.
std::shared_ptr<FileObject> FileWith(HANDLE handle, DWORD access) {
  auto file = qx::LookupHandleAs<FileObject>(handle);
  if (file && (file->access() & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  HANDLE device = INVALID_HANDLE_VALUE;
  if (qx::devices::OpenDeviceName(path, access, disposition, &device)) return device;
  std::string host;
  if (!qx::fs::detail::MapForCall(path, host)) return INVALID_HANDLE_VALUE;
  bool existed = false;
  auto file = qx::fs::detail::OpenFileObject(host, access, share, disposition, flags, existed);
  if (!file) return INVALID_HANDLE_VALUE;
  HANDLE handle = qx::NewHandle(std::move(file));
  // As Win32 does: the open succeeded, and the file was already there.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped) {
  if (read) *read = 0;
  if (auto stream = qx::LookupStream(handle)) return stream->Read(buffer, toRead, read);
  auto file = FileWith(handle, GENERIC_READ);
  if (!file) return FALSE;
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  size_t done = 0;
  bool ok = qx::fs::ReadFully(file->fd(), buffer, toRead, done);
  if (read) *read = static_cast<DWORD>(done);
  return ok || FailErrno(errno);  // a short read is the end of the file
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped) {
  if (written) *written = 0;
  if (auto stream = qx::LookupStream(handle)) return stream->Write(buffer, toWrite, written);
  auto file = FileWith(handle, GENERIC_WRITE);
  if (!file) return FALSE;
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  size_t done = 0;
  bool ok = qx::fs::WriteFully(file->fd(), buffer, toWrite, done);
  if (written) *written = static_cast<DWORD>(done);
  if (done) file->MarkChanged();
  return ok || FailErrno(errno);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LPLONG distanceHigh, DWORD method) {
  auto file = qx::LookupHandleAs<FileObject>(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves are one signed 64-bit distance.
  int64_t move = distanceHigh ? static_cast<int64_t>(
                                    (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh))
                                     << 32) |
                                    static_cast<uint32_t>(distance))
                              : distance;
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(file->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    FailErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, move, &target) || (!distanceHigh && target > 0xFFFFFFFELL)) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    Fail(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(file->fd(), target, SEEK_SET) < 0) {
    FailErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(target >> 32);
  // A low part of 0xFFFFFFFF is a real position; the cleared error says so.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = FileWith(handle, GENERIC_WRITE);
  if (!file) return FALSE;
  off_t here = lseek(file->fd(), 0, SEEK_CUR);
  if (here < 0 || ftruncate(file->fd(), here) != 0) return FailErrno(errno);
  file->MarkChanged();
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = qx::LookupHandleAs<FileObject>(handle);
  struct stat st;
  if (!file) return INVALID_FILE_SIZE;
  if (fstat(file->fd(), &st) != 0) {
    FailErrno(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = FileWith(handle, GENERIC_WRITE);
  if (!file) return FALSE;
  return fsync(file->fd()) == 0 || FailErrno(errno);
}

BOOL GetFileTime(HANDLE handle, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
  auto file = qx::LookupHandleAs<FileObject>(handle);
  struct stat st;
  if (!file) return FALSE;
  if (fstat(file->fd(), &st) != 0) return FailErrno(errno);
  if (created) *created = qx::fs::detail::CreationTime(file->fd(), "", AT_EMPTY_PATH, st);
  if (accessed) *accessed = qx::fs::detail::ToFileTime(st.st_atim);
  if (written) *written = qx::fs::detail::ToFileTime(st.st_mtim);
  return TRUE;
}

// The host keeps no settable creation time; a given one is ignored.
BOOL SetFileTime(HANDLE handle, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written) {
  auto file = FileWith(handle, GENERIC_WRITE);
  if (!file) return FALSE;
  struct timespec times[2];
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (accessed) times[0] = qx::fs::detail::FromFileTime(*accessed);
  if (written) times[1] = qx::fs::detail::FromFileTime(*written);
  return futimens(file->fd(), times) == 0 || FailErrno(errno);
}
