// The device root and the mapping of device paths into it.
#include <ctype.h>
#include <errno.h>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <strings.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"

namespace qx::fs {
namespace {

std::mutex g_rootLock;

// $<variable>, else the data folder's `below`; empty when neither the
// variable, XDG_DATA_HOME nor HOME says where (a shared folder such as /tmp
// could be taken by another user first).
std::string DefaultFolder(const char* variable, const char* below) {
  if (const char* root = getenv(variable); root && *root) return root;
  if (const char* data = getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + below;
  if (const char* home = getenv("HOME"); home && *home) return std::string(home) + "/.local/share" + below;
  return {};
}

std::string DefaultRoot() { return DefaultFolder("QX_DEVICE_ROOT", "/sablirox/device"); }
std::string DefaultDesktopRoot() { return DefaultFolder("QX_DESKTOP_ROOT", "/quorvane/desktop"); }

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folders every device has.
void CreateStandardFolders(const std::string& root) {
  CreatePrivateFolders(root);
  for (const char* folder : {"Windows", "Temp", "My Documents", "Program Files/Sablirox",
                             "Program Files/Sablirox/Config"})
    CreatePrivateFolders(root + "/" + folder);
}

// Every PC has a drive C and a folder for temporary files.
void CreateDesktopFolders(const std::string& root) {
  CreatePrivateFolders(root + "/drives/c");
  CreatePrivateFolders(root + "/Temp");
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Every entry of `folder` that is `name` without regard to case, in the
// folder's order.
std::vector<std::string> SpellingsIn(const std::string& folder, const struct stat& folderStat, const std::string& name);

}  // namespace

std::string MatchEntry(const std::string& folder, const std::string& name) {
  if (access((folder + "/" + name).c_str(), F_OK) == 0) return name;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return name;
  const std::vector<std::string> spellings = SpellingsIn(folder, st, name);
  return spellings.empty() ? name : spellings.front();
}

namespace {

// A root folder: where it is by default and the folders it always has.
struct RootFolder {
  std::string path;  // empty until first use
  std::string (*defaultPath)();
  void (*create)(const std::string&);
  const char* variable;  // the setting that names it
  std::string real;      // its path with every link resolved
  std::shared_ptr<detail::RootDescriptor> descriptor;  // the folder itself, whatever its path later names
};
RootFolder g_device{{}, DefaultRoot, CreateStandardFolders, "QX_DEVICE_ROOT", {}, {}};
RootFolder g_desktop{{}, DefaultDesktopRoot, CreateDesktopFolders, "QX_DESKTOP_ROOT", {}, {}};

// Says once for each folder when, already there, it lets other users read.
void TellWhenOpen(const RootFolder& root) {
  static std::set<std::string> told;
  struct stat st;
  if (stat(root.path.c_str(), &st) != 0 || !(st.st_mode & 077) || !told.insert(root.path).second) return;
  std::fprintf(stderr,
               "Sablirox: other users of this machine may read %s, which holds passwords and private "
               "keys; make it private with: chmod 700 '%s'\n",
               root.path.c_str(), root.path.c_str());
}

// Another user who owns a folder of the root, or may write in it, could
// put links, settings or libraries there that this user's programs then
// trust: such a folder is refused, with the reason, and the process ends.
void RefuseForeign(const struct stat& st, const std::string& folder, const char* what) {
  const char* why = nullptr;
  if (st.st_uid != geteuid())
    why = "is owned by another user";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    why = "may be written by other users";
  if (!why) return;
  std::fprintf(stderr,
               "Sablirox: refusing to use %s %s: it %s, who could plant files or libraries that run as "
               "you; use a folder only you own and may write (chown, chmod 700)\n",
               what, folder.c_str(), why);
  _exit(1);
}

void RefuseForeign(const std::string& folder, const char* what) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) RefuseForeign(st, folder, what);  // else made below, for this user alone
}

// Every folder below an open root, read through descriptors (a link is
// never followed: it is no folder of the root); the first that another
// user owns or may write ends the process as the root would.
void RefuseForeignBelow(const std::string& rootPath) {
  std::vector<std::pair<int, std::string>> folders;  // opened, not yet read
  const int top = open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top >= 0) folders.push_back({top, rootPath});
  while (!folders.empty()) {
    auto [fd, path] = std::move(folders.back());
    folders.pop_back();
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      continue;
    }
    while (dirent* entry = readdir(dir)) {
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      const std::string below = path + "/" + entry->d_name;
      RefuseForeign(st, below, "the folder");
      // One this user may not read, nobody else may write either.
      const int child = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) folders.push_back({child, below});
    }
    closedir(dir);
  }
}

// The folders whose contents the programs trust: the root, and on the
// device the program folder (its libraries run) with its parents and the
// configuration below it, and the system folder (libraries load from it).
// Any other folder matters only where other users may pass through the
// root: a root closed to them (no search bit for group or others, which
// the client makes) keeps everything below it out of their reach, so it is
// not read at all; an open root has every folder below it checked once.
void RefuseForeignFolders(const RootFolder& root) {
  struct stat st;
  if (stat(root.path.c_str(), &st) != 0) return;  // made below, for this user alone
  RefuseForeign(st, root.path, "the root folder");
  if (&root != &g_device) return;
  const std::pair<const char*, const char*> trusted[] = {{"Program Files", "the program files folder"},
                                                         {"Program Files/Sablirox", "the program folder"},
                                                         {"Program Files/Sablirox/Config", "the configuration folder"},
                                                         {"Windows", "the system folder"}};
  for (const auto& [folder, what] : trusted) RefuseForeign(root.path + "/" + folder, what);
  if (st.st_mode & (S_IXGRP | S_IXOTH)) RefuseForeignBelow(root.path);
}

bool HaveOpenat2(int rootFd);

void Establish(RootFolder& root, const std::string& path) {
  root.path = WithoutTrailingSlash(path);
  RefuseForeignFolders(root);
  TellWhenOpen(root);
  root.create(root.path);
  char real[PATH_MAX];
  root.real = realpath(root.path.c_str(), real) ? real : root.path;
  const int fd = open(root.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  root.descriptor = std::make_shared<detail::RootDescriptor>(fd);
  // The kernel is asked, and the log told, before anything opens.
  if (&root == &g_device && fd >= 0) HaveOpenat2(fd);
}

void Ensure(RootFolder& root) {
  if (!root.path.empty()) return;
  const std::string path = root.defaultPath();
  if (path.empty()) {
    std::fprintf(stderr,
                 "Sablirox: there is no private folder for the device's files: set HOME, "
                 "XDG_DATA_HOME or %s to a folder only you can read\n",
                 root.variable);
    _exit(1);  // not exit(): handlers that run at exit would ask for the root again
  }
  Establish(root, path);
}

std::string Get(RootFolder& root) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  Ensure(root);
  return root.path;
}

void Set(RootFolder& root, const std::string& hostFolder) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  Establish(root, hostFolder);
}

}  // namespace

bool CreatePrivateFolders(const std::string& hostFolder) {
  struct stat st;
  if (stat(hostFolder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  const size_t cut = hostFolder.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !CreatePrivateFolders(hostFolder.substr(0, cut))) return false;
  return mkdir(hostFolder.c_str(), kPrivateFolderMode) == 0 || errno == EEXIST;
}

void detail::ForgetRoots() {
  std::lock_guard<std::mutex> hold(g_rootLock);
  g_device.path.clear();
  g_desktop.path.clear();
}

std::string DeviceRoot() {
  return qx::platform::InDesktopWorld() ? Get(g_desktop) : Get(g_device);
}

void SetDeviceRoot(const std::string& hostFolder) { Set(g_device, hostFolder); }

std::string DesktopRoot() { return Get(g_desktop); }

void SetDesktopRoot(const std::string& hostFolder) { Set(g_desktop, hostFolder); }

namespace {

// The device root as the calls below need it, taken under the lock.
struct RootView {
  std::string path, real;
  std::shared_ptr<detail::RootDescriptor> descriptor;
};

RootView DeviceRootView() {
  std::lock_guard<std::mutex> hold(g_rootLock);
  Ensure(g_device);
  return {g_device.path, g_device.real, g_device.descriptor};
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Whether openat2 may be used: unknown (0) until the first call asks the
// kernel, then yes (1) or no (2); a test may force the fallback. The log
// (the debugger output) says once which way opens go.
std::atomic<int> g_openat2{0};
std::atomic<bool> g_fallbackForced{false};
std::once_flag g_toldOpenat2, g_toldFallback;

void TellOpenPath(bool openat2) {
  if (openat2) {
    std::call_once(g_toldOpenat2, [] {
      OutputDebugStringW(u"Device files: paths open beneath the device root with openat2.");
    });
  } else {
    std::call_once(g_toldFallback, [] {
      OutputDebugStringW(
          u"Device files: this kernel has no openat2; paths open one name at a time from the device root.");
    });
  }
}

bool HaveOpenat2(int rootFd) {
  if (g_fallbackForced.load(std::memory_order_relaxed)) {
    TellOpenPath(false);
    return false;
  }
  int known = g_openat2.load(std::memory_order_relaxed);
  if (known == 0) {
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, rootFd, ".", &how, sizeof how);
    known = fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG) ? 1 : 2;
    if (fd >= 0) close(static_cast<int>(fd));
    g_openat2.store(known, std::memory_order_relaxed);
  }
  TellOpenPath(known == 1);
  return known == 1;
}

// How many links one walk follows before it gives up (ELOOP), as the kernel.
constexpr int kLinksFollowed = 40;

// The names of a relative path, in order, put before `pending`.
void PutBefore(std::deque<std::string>& pending, const std::string& path) {
  std::deque<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  pending.insert(pending.begin(), names.begin(), names.end());
}

// Without openat2 the path is walked one name at a time from the root's
// descriptor, each folder opened without following a link, so what is
// checked is what is opened: a folder swapped for a link at any moment is
// met as a link. A link on the way is read and its target walked on from
// the folder that holds the link; one that is absolute or climbs above the
// root is refused (EXDEV), as RESOLVE_BENEATH refuses it. The folders
// walked stay open, each the one beneath the folder before it, so that a
// ".." goes back to the folder opened before without opening a ".." (which
// could lead out of a folder moved away meanwhile) and without walking
// again from the root. The last name is opened with O_NOFOLLOW, unless
// `followLast` or O_DIRECTORY asks for what a link there names.
int WalkBeneath(int rootFd, const std::string& below, int flags, mode_t mode, bool followLast) {
  std::deque<std::string> pending;
  PutBefore(pending, below);
  std::vector<int> walked;  // the folders opened from the root on; the last is `here`
  auto here = [&] { return walked.empty() ? rootFd : walked.back(); };
  auto closeWalked = [&] {
    for (int fd : walked) close(fd);
    walked.clear();
  };
  // Ends the walk with `fd` (or -1), errno kept.
  auto finish = [&](int fd) {
    const int error = errno;
    closeWalked();
    errno = error;
    return fd;
  };
  auto fail = [&](int error) {
    errno = error;
    return finish(-1);
  };
  const bool resolveLast = followLast || (flags & O_DIRECTORY);
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (walked.empty()) return fail(EXDEV);
      close(walked.back());
      walked.pop_back();
      continue;
    }
    const bool last = pending.empty();
    if (last && !resolveLast) return finish(openat(here(), name.c_str(), flags | O_NOFOLLOW, mode));
    const int fd = openat(here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return finish(-1);
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      return fail(error);
    }
    if (S_ISDIR(st.st_mode)) {
      walked.push_back(fd);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!last || (flags & O_DIRECTORY)) {
        close(fd);
        return fail(ENOTDIR);
      }
      if (flags & O_PATH) return finish(fd);
      close(fd);
      return finish(openat(here(), name.c_str(), flags | O_NOFOLLOW, mode));
    }
    char target[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", target, sizeof target);
    const int error = errno;
    close(fd);
    if (length < 0) return fail(error);
    if (length == 0) return fail(ENOENT);
    if (static_cast<size_t>(length) == sizeof target) return fail(ENAMETOOLONG);
    if (++links > kLinksFollowed) return fail(ELOOP);
    if (target[0] == '/') return fail(EXDEV);
    PutBefore(pending, std::string(target, static_cast<size_t>(length)));
  }
  // A folder (the root itself for an empty path).
  if ((flags & O_PATH) && !walked.empty()) {
    const int fd = walked.back();
    walked.pop_back();
    return finish(fd);
  }
  return finish(openat(here(), ".", flags & ~O_NOFOLLOW, mode));
}

// Opens `hostPath` beneath the device root; see OpenBeneath.
int OpenResolved(const std::string& hostPath, int flags, mode_t mode, bool followLast) {
  flags |= O_CLOEXEC;
  if (!followLast && !(flags & O_DIRECTORY)) flags |= O_NOFOLLOW;
  if (!(flags & O_CREAT)) mode = 0;
  if (qx::platform::InDesktopWorld()) return open(hostPath.c_str(), flags & ~O_NOFOLLOW, mode);
  const RootView root = DeviceRootView();
  std::string below = ".";
  if (Below(hostPath, root.path)) {
    below = hostPath.substr(root.path.size() + 1);
  } else if (hostPath != root.path) {
    errno = EACCES;
    return -1;
  }
  if (!root.descriptor || root.descriptor->fd < 0) {
    errno = ENOENT;
    return -1;
  }
  int fd = -1;
  if (HaveOpenat2(root.descriptor->fd)) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // A rename elsewhere during the walk makes the kernel ask again.
    for (int tries = 0; tries < 8; ++tries) {
      fd = static_cast<int>(syscall(SYS_openat2, root.descriptor->fd, below.c_str(), &how, sizeof how));
      if (fd >= 0 || errno != EAGAIN) break;
    }
  } else {
    fd = WalkBeneath(root.descriptor->fd, below, flags, mode, followLast);
  }
  if (fd < 0 && (errno == EXDEV || errno == ELOOP)) errno = EACCES;
  return fd;
}

}  // namespace

namespace detail {

RootDescriptor::~RootDescriptor() {
  if (fd >= 0) close(fd);
}

bool ForceOpenFallback(bool forced) { return g_fallbackForced.exchange(forced); }

int OpenBeneath(const std::string& hostPath, int flags, mode_t mode) {
  return OpenResolved(hostPath, flags, mode, false);
}

}  // namespace detail

int OpenMapped(const std::string& hostPath, int flags, unsigned mode) {
  return OpenResolved(hostPath, flags, static_cast<mode_t>(mode), false);
}

bool ReadMapped(const std::string& hostPath, std::string& bytes) {
  const int fd = OpenMapped(hostPath, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[64 * 1024];
  size_t got = 0;
  bool ok = true;
  while ((ok = ReadFully(fd, buffer, sizeof buffer, got)) && got > 0) {
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

bool RemoveMapped(const std::string& hostPath) {
  detail::Place place;
  return detail::OpenPlace(hostPath, place) && unlinkat(place.folder, place.name.c_str(), 0) == 0;
}

namespace detail {

Entry::~Entry() {
  if (fd >= 0) close(fd);
}

namespace {

// Takes an opened descriptor (or a failure, -1 with errno) as the entry.
bool Hold(int opened, Entry& entry) {
  if (entry.fd >= 0) close(entry.fd);
  entry.fd = opened;
  if (opened < 0) return false;
  if (fstat(opened, &entry.st) == 0) return true;
  const int error = errno;
  close(opened);
  entry.fd = -1;
  errno = error;
  return false;
}

}  // namespace

bool OpenEntry(const std::string& hostPath, Entry& entry, bool followLink) {
  return Hold(OpenResolved(hostPath, O_PATH, 0, followLink), entry);
}

bool OpenEntryAt(int folder, const std::string& name, Entry& entry) {
  return Hold(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC), entry);
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

Place::~Place() {
  if (folder >= 0) close(folder);
}

bool OpenPlace(const std::string& hostPath, Place& place) {
  const size_t cut = hostPath.rfind('/');
  if (cut == std::string::npos || cut + 1 == hostPath.size()) {
    errno = EINVAL;
    return false;
  }
  place.name = hostPath.substr(cut + 1);
  if (place.folder >= 0) close(place.folder);
  place.folder = OpenBeneath(cut == 0 ? std::string("/") : hostPath.substr(0, cut), O_PATH | O_DIRECTORY);
  return place.folder >= 0;
}

}  // namespace detail

namespace {

// Components split at either slash; "." is dropped, ".." climbs but never
// above `floor` components of `parts`.
bool SplitComponents(const char* path, std::vector<std::string>& parts, size_t floor) {
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (parts.size() > floor) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      flush();
    } else if (*p == ':' || static_cast<unsigned char>(*p) < 32) {
      return false;  // no drive letters inside a path, no control characters
    } else {
      part += *p;
    }
  }
  flush();
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Each existing component of a desktop path in its own spelling below `base`.
std::string JoinMatched(std::string base, const std::vector<std::string>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string folder = base.empty() ? "/" : base;
    std::string name = MatchEntry(folder, parts[i]);
    // A desktop program is named with ".exe"; the host file has none.
    if (i + 1 == parts.size() && name.size() > 4 &&
        strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0 &&
        !IsRegularFile(base + "/" + name)) {
      std::string stem = MatchEntry(folder, name.substr(0, name.size() - 4));
      if (IsRegularFile(base + "/" + stem)) name = stem;
    }
    base += "/" + name;
  }
  return base.empty() ? "/" : base;
}

// A desktop path: "C:\x" lies in the desktop root's folder for drive C,
// "\x" is the host's /x, anything else follows the current folder.
bool MapDesktopPath(const std::string& path, std::string& hostPath) {
  std::vector<std::string> parts;
  const char* rest = path.c_str();
  std::string base;
  size_t floor = 0;
  if (path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]))) {
    base = DesktopRoot() + "/drives/" + static_cast<char>(tolower(path[0]));
    rest += 2;
  } else if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    if (!SplitComponents(cwd, parts, 0)) return false;
  }
  if (!SplitComponents(rest, parts, floor)) return false;
  hostPath = JoinMatched(base, parts);
  return true;
}

}  // namespace

bool detail::ChangeSettled(const struct timespec& changed, const struct timespec& tick, const struct timespec& now) {
  const bool passed = tick.tv_sec > changed.tv_sec || (tick.tv_sec == changed.tv_sec && tick.tv_nsec > changed.tv_nsec);
  if (!passed) return false;
  if (changed.tv_nsec % 1000000 != 0) return true;
  return (now.tv_sec - changed.tv_sec) * 1000 + (now.tv_nsec - changed.tv_nsec) / 1000000 > 50;
}

namespace {

// The device's file system ignores case: one folder never holds two names
// that differ only in case. Host tools can make such twins (cp EMVT.KBB
// beside EmVT.KBB); the device would hold only the one copied last, so the
// most recently written twin is the file. A folder's names are kept by
// their folded form while the folder is unchanged (its change time), so neither an ordinary
// open nor a look for a name that is not there (a start makes hundreds)
// reads the folder again.
struct FolderNames {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed {};
  std::unordered_map<std::string, std::vector<std::string>> groups;  // folded name -> its spellings
};
std::mutex g_namesLock;
std::unordered_map<std::string, FolderNames> g_names;
constexpr size_t kFoldersKept = 512;

// A name as the device compares names: ASCII letters fold quickly,
// anything else by Unicode simple case folding.
std::string Folded(const std::string& name) {
  std::string folded = name;
  if (IsAscii(name)) {
    for (char& c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return folded;
  }
  std::u16string wide = WidenUtf8(name);
  for (char16_t& c : wide) c = static_cast<char16_t>(towlower(c));
  return NarrowUtf8(wide);
}

bool SameFolder(const FolderNames& names, const struct stat& st) {
  return names.device == st.st_dev && names.inode == st.st_ino && names.changed.tv_sec == st.st_ctim.tv_sec &&
         names.changed.tv_nsec == st.st_ctim.tv_nsec;
}

std::vector<std::string> SpellingsIn(const std::string& folder, const struct stat& folderStat, const std::string& name) {
  const std::string key = Folded(name);
  auto pick = [&key](const FolderNames& names) {
    auto group = names.groups.find(key);
    return group == names.groups.end() ? std::vector<std::string>() : group->second;
  };
  {
    std::lock_guard<std::mutex> hold(g_namesLock);
    auto known = g_names.find(folder);
    if (known != g_names.end() && SameFolder(known->second, folderStat)) return pick(known->second);
  }
  FolderNames scanned{folderStat.st_dev, folderStat.st_ino, folderStat.st_ctim, {}};
  struct timespec tick;
  clock_gettime(CLOCK_REALTIME_COARSE, &tick);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      scanned.groups[Folded(entry->d_name)].push_back(entry->d_name);
  }
  closedir(dir);
  std::vector<std::string> result = pick(scanned);
  // A folder's time moves in coarse steps: one changed within the last
  // step could change again unseen, so it is read again next time. The
  // change time, not the write time: a tool may set that back (touch -d,
  // an unpacked archive) after the folder gained a name.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (detail::ChangeSettled(folderStat.st_ctim, tick, now)) {
    std::lock_guard<std::mutex> hold(g_namesLock);
    if (g_names.size() >= kFoldersKept) g_names.clear();
    g_names[folder] = std::move(scanned);
  }
  return result;
}

// The twin in force: the most recently written, the spelling asked for
// on a tie; its details in `st`. False when none is there any more.
bool NewestOf(const std::string& folder, const std::vector<std::string>& spellings, const std::string& asked,
              std::string& chosen, struct stat& st) {
  bool any = false;
  for (const std::string& spelling : spellings) {
    struct stat candidate;
    if (lstat((folder + "/" + spelling).c_str(), &candidate) != 0) continue;
    const bool newer = !any || candidate.st_mtim.tv_sec > st.st_mtim.tv_sec ||
                       (candidate.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                        (candidate.st_mtim.tv_nsec > st.st_mtim.tv_nsec ||
                         (candidate.st_mtim.tv_nsec == st.st_mtim.tv_nsec && spelling == asked)));
    if (newer) {
      chosen = spelling;
      st = candidate;
      any = true;
    }
  }
  return any;
}

bool LeavesReal(const std::string& hostPath, const std::string& realRoot) {
  char real[PATH_MAX];
  if (!realpath(hostPath.c_str(), real)) return true;  // a link to nothing could be made to point anywhere
  return std::string(real) != realRoot && !Below(real, realRoot);
}

// Each existing component in the spelling it has below the device root.
// False (errno EACCES) when a link on the way, or the last component,
// leads out of the root.
bool JoinDevice(const RootView& root, const std::vector<std::string>& parts, std::string& hostPath) {
  std::string base = root.path;
  struct stat folder;
  bool present = root.descriptor && root.descriptor->fd >= 0 ? fstat(root.descriptor->fd, &folder) == 0
                                                             : stat(base.c_str(), &folder) == 0;
  for (const std::string& part : parts) {
    std::string name = part;
    if (present) {
      struct stat st;
      bool found = lstat((base + "/" + name).c_str(), &st) == 0;
      // An existing name alone in its folder needs no choice.
      std::vector<std::string> spellings = SpellingsIn(base, folder, name);
      if (found && spellings.size() < 2) spellings.clear();
      if (!spellings.empty()) found = NewestOf(base, spellings, part, name, st);
      if (found && S_ISLNK(st.st_mode)) {
        if (LeavesReal(base + "/" + name, root.real)) {
          errno = EACCES;
          return false;
        }
        found = stat((base + "/" + name).c_str(), &st) == 0;
      }
      present = found && S_ISDIR(st.st_mode);
      folder = st;
    }
    base += "/" + name;
  }
  hostPath = base;
  return true;
}

}  // namespace

// `devicePath` is UTF-8: host names are UTF-8 so every device name has a
// spelling.
static bool MapUtf8Path(const std::string& devicePath, std::string& hostPath) {
  if (qx::platform::InDesktopWorld()) return MapDesktopPath(devicePath, hostPath);
  std::vector<std::string> parts;
  if (!SplitComponents(devicePath.c_str(), parts, 0)) {
    errno = EINVAL;
    return false;
  }
  return JoinDevice(DeviceRootView(), parts, hostPath);
}

bool MapPath(const WCHAR* devicePath, std::string& hostPath) {
  return devicePath && MapUtf8Path(NarrowUtf8(devicePath), hostPath);
}

bool MapPath(const char* devicePath, std::string& hostPath) {
  return devicePath && MapUtf8Path(NarrowUtf8(Widen(devicePath)), hostPath);
}

namespace {

std::u16string WithBackslashes(const std::string& hostPath) {
  std::u16string path = WidenUtf8(hostPath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

}  // namespace

bool DevicePath(const std::string& hostPath, std::u16string& devicePath) {
  if (qx::platform::InDesktopWorld()) {
    // A drive's folder gives its letter back; every other host path is
    // itself, with backslashes.
    const std::string drives = DesktopRoot() + "/drives/";
    if (hostPath.size() > drives.size() && hostPath.compare(0, drives.size(), drives) == 0 &&
        isalpha(static_cast<unsigned char>(hostPath[drives.size()])) &&
        (hostPath.size() == drives.size() + 1 || hostPath[drives.size() + 1] == '/')) {
      devicePath.assign(1, static_cast<char16_t>(toupper(hostPath[drives.size()])));
      devicePath += u":";
      std::u16string tail = WithBackslashes(hostPath.substr(drives.size() + 1));
      devicePath += tail.empty() ? u"\\" : tail;
    } else {
      devicePath = WithBackslashes(hostPath);
    }
    return true;
  }
  std::string root = DeviceRoot();
  if (hostPath == root) {
    devicePath.assign(1, u'\\');
    return true;
  }
  if (hostPath.size() <= root.size() || hostPath.compare(0, root.size(), root) != 0 ||
      hostPath[root.size()] != '/')
    return false;
  devicePath = WithBackslashes(hostPath.substr(root.size()));
  return true;
}

}  // namespace qx::fs
