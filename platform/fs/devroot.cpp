// The device root and the mapping of device paths into it.
#include <ctype.h>
#include <errno.h>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core/codepage.h"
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

// Names compare as the device compares them: ASCII letters fold quickly,
// anything else by Unicode simple case folding.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (strcasecmp(a.c_str(), b.c_str()) == 0) return true;
  if (IsAscii(a) && IsAscii(b)) return false;
  std::u16string wa = WidenUtf8(a), wb = WidenUtf8(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (towlower(wa[i]) != towlower(wb[i])) return false;
  return true;
}

}  // namespace

std::string MatchEntry(const std::string& folder, const std::string& name) {
  if (access((folder + "/" + name).c_str(), F_OK) == 0) return name;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return name;
  std::string found = name;
  while (dirent* entry = readdir(dir)) {
    if (SameNameNoCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

namespace {

// A root folder: where it is by default and the folders it always has.
struct RootFolder {
  std::string path;  // empty until first use
  std::string (*defaultPath)();
  void (*create)(const std::string&);
  const char* variable;  // the setting that names it
};
RootFolder g_device{{}, DefaultRoot, CreateStandardFolders, "QX_DEVICE_ROOT"};
RootFolder g_desktop{{}, DefaultDesktopRoot, CreateDesktopFolders, "QX_DESKTOP_ROOT"};

// Says once for each folder when, already there, it lets other users in.
void TellWhenOpen(const RootFolder& root) {
  static std::set<std::string> told;
  struct stat st;
  if (stat(root.path.c_str(), &st) != 0 || !(st.st_mode & 077) || !told.insert(root.path).second) return;
  std::fprintf(stderr,
               "Sablirox: other users of this machine may read %s, which holds passwords and private "
               "keys; make it private with: chmod 700 '%s'\n",
               root.path.c_str(), root.path.c_str());
}

void Establish(RootFolder& root, const std::string& path) {
  root.path = WithoutTrailingSlash(path);
  TellWhenOpen(root);
  root.create(root.path);
}

std::string Get(RootFolder& root) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  if (root.path.empty()) {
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

// Each existing component in its own spelling below `base`.
std::string JoinMatched(std::string base, const std::vector<std::string>& parts, bool desktop) {
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string folder = base.empty() ? "/" : base;
    std::string name = MatchEntry(folder, parts[i]);
    // A desktop program is named with ".exe"; the host file has none.
    if (desktop && i + 1 == parts.size() && name.size() > 4 &&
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
  hostPath = JoinMatched(base, parts, true);
  return true;
}

}  // namespace

// `devicePath` is UTF-8: host names are UTF-8 so every device name has a
// spelling.
static bool MapUtf8Path(const std::string& devicePath, std::string& hostPath) {
  if (qx::platform::InDesktopWorld()) return MapDesktopPath(devicePath, hostPath);
  std::vector<std::string> parts;
  if (!SplitComponents(devicePath.c_str(), parts, 0)) return false;
  hostPath = JoinMatched(DeviceRoot(), parts, false);
  return true;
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
