// What the file functions share: the table of open files that enforces
// share modes, the open itself, attributes and times.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fs/fs.h"

namespace qx::fs::detail {

// Deleting or renaming a file counts as an open for this access, so it
// fails while a handle denies FILE_SHARE_DELETE.
constexpr DWORD kDeleteAccess = 0x00010000u;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};
inline FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// An open file. Its entry in the share table lives as long as it does.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access, std::string hostPath);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  DWORD access() const { return access_; }
  const std::string& hostPath() const { return hostPath_; }
  // The first change through this handle marks the file for archiving.
  void MarkChanged();

 private:
  int fd_;
  DWORD access_;
  std::string hostPath_;
  std::atomic<bool> changed_{false};
};

// Maps a device path for a call; a null or malformed path sets the last
// error. Wildcards are refused unless `wildcards` is set.
bool MapForCall(LPCWSTR devicePath, std::string& hostPath, bool wildcards = false);
// Sets the last error from errno (see ErrorFromErrno); always false.
bool FailErrno(int error, const std::string& hostPath = {});
bool Fail(DWORD error);

// Test control: the roots are chosen again, from the environment, at
// their next use.
void ForgetRoots();

// Whether a folder whose change time is `changed` can change again only
// with another change time, so that what was read of it may be kept:
// `tick` is the coarse clock (CLOCK_REALTIME_COARSE) read before the
// folder was read, `now` the clock. The kernel stamps a change from that
// coarse clock, or from a finer one never behind it, so once the clock
// has passed the change time no later change can carry it, and a folder
// the program itself just changed (a start changes the device root and
// reads it many times within a few milliseconds) need not wait out a
// fixed time. A change time on a whole millisecond may come from a file
// system that stamps in coarser steps: such a folder must be older than
// 50 ms.
bool ChangeSettled(const struct timespec& changed, const struct timespec& tick, const struct timespec& now);

// The device root folder held open: paths are opened beneath it.
struct RootDescriptor {
  explicit RootDescriptor(int descriptor) : fd(descriptor) {}
  ~RootDescriptor();
  RootDescriptor(const RootDescriptor&) = delete;
  RootDescriptor& operator=(const RootDescriptor&) = delete;
  int fd;
};

// Opens a host path that MapPath gave without leaving the device root: a
// link as the last component is refused (O_NOFOLLOW) unless O_DIRECTORY
// is asked, and a path whose resolved form leaves the root is refused
// (openat2 with RESOLVE_BENEATH where the kernel has it; elsewhere a walk
// of one name at a time from the root's descriptor, each folder opened
// without following a link, a link inside the root walked again from the
// root). -1 with errno, EACCES for a way out. The desktop world's paths
// are the host's: a plain open.
int OpenBeneath(const std::string& hostPath, int flags, mode_t mode = 0);
// An existing entry opened (O_PATH) as OpenBeneath opens, with its
// details: the calls that read or change it work on what was opened, not on
// a path that may name something else by then.
struct Entry {
  Entry() = default;
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  int fd = -1;
  struct stat st {};
};
// A link as the last name leads to what it names inside the root when
// `followLink`, else the entry is the link itself. False with errno.
bool OpenEntry(const std::string& hostPath, Entry& entry, bool followLink = true);
// The entry `name` of an open folder, never following a link.
bool OpenEntryAt(int folder, const std::string& name, Entry& entry);
// A path that reaches the very file a descriptor holds, for the calls that
// take only a path (extended attributes and chmod of an O_PATH descriptor).
std::string DescriptorPath(int fd);
// A path's folder, opened (O_PATH) as OpenBeneath opens it, and its last
// name: for the calls that work on a name in a folder (mkdirat, renameat2,
// unlinkat, fstatat without following), which never follow a link in the
// name itself.
struct Place {
  Place() = default;
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  int folder = -1;
  std::string name;
};
bool OpenPlace(const std::string& hostPath, Place& place);
// Test control: open as on a kernel without openat2 (or not); what was
// set before.
bool ForceOpenFallback(bool forced);

// The full-disk test control (SetWriteLimit): whether a limit is set, and
// how many of `wanted` bytes a write may still move (taken from the rest).
bool WriteLimitActive();
size_t TakeWriteAllowance(size_t wanted);

// The opening part of CreateFile, with the same checks and errors. On
// success `existed` tells whether the file was there before.
std::shared_ptr<FileObject> OpenFileObject(const std::string& hostPath, DWORD access, DWORD share,
                                           DWORD disposition, DWORD flagsAndAttributes,
                                           bool& existed);
// True when an operation with this access may run beside every open
// handle of this process and, when the file's place is given, of the
// other processes of the device root; false with ERROR_SHARING_VIOLATION.
bool ShareAllows(FileId id, DWORD access, DWORD share, const Place* place = nullptr);

// Attributes of an open entry (read-only files have no owner write bit;
// the hidden, system, archive and temporary bits live in an extended
// attribute, and a file without one reports archive). `fd` may be O_PATH.
DWORD AttributesOf(int fd, const struct stat& st);
bool IsReadOnly(int fd, const struct stat& st);
// Stores attributes; the directory bit is ignored. Bits other than
// read-only are kept only where the host file system has user extended
// attributes.
bool StoreAttributes(int fd, const struct stat& st, DWORD attributes);

FILETIME ToFileTime(const struct timespec& time);
struct timespec FromFileTime(const FILETIME& time);
// The creation time when the file system keeps one, else the last write.
FILETIME CreationTime(int dirFd, const char* path, int flags, const struct stat& st);

}  // namespace qx::fs::detail
