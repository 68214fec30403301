// The device root and the mapping of device paths into it.
#include <dirent.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"

namespace qx::fs {
namespace {

std::mutex g_rootLock;
std::string g_root;  // empty until first use

std::string DefaultRoot() {
  if (const char* root = getenv("QX_DEVICE_ROOT"); root && *root) return root;
  if (const char* data = getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/sablirox/device";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/sablirox/device";
}

// The folders every device has.
void CreateStandardFolders(const std::string& root) {
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  for (const char* folder : {"Windows", "Temp", "My Documents", "Program Files/Sablirox",
                             "Program Files/Sablirox/Config"})
    std::filesystem::create_directories(root + "/" + folder, ignored);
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

std::string DeviceRoot() {
  std::lock_guard<std::mutex> hold(g_rootLock);
  if (g_root.empty()) {
    g_root = DefaultRoot();
    CreateStandardFolders(g_root);
  }
  return g_root;
}

void SetDeviceRoot(const std::string& hostFolder) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  g_root = hostFolder;
  while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  CreateStandardFolders(g_root);
}

// `devicePath` is UTF-8: host names are UTF-8 so every device name has a
// spelling.
static bool MapUtf8Path(const std::string& devicePath, std::string& hostPath) {
  // Components split at either slash; "." is dropped, ".." climbs but never
  // above the root.
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (const char* p = devicePath.c_str(); *p; ++p) {
    if (*p == '\\' || *p == '/') {
      flush();
    } else if (*p == ':' || static_cast<unsigned char>(*p) < 32) {
      return false;  // no drive letters or control characters on the device
    } else {
      part += *p;
    }
  }
  flush();
  std::string path = DeviceRoot();
  for (const std::string& component : parts) path += "/" + MatchEntry(path, component);
  hostPath = std::move(path);
  return true;
}

bool MapPath(const WCHAR* devicePath, std::string& hostPath) {
  return devicePath && MapUtf8Path(NarrowUtf8(devicePath), hostPath);
}

bool MapPath(const char* devicePath, std::string& hostPath) {
  return devicePath && MapUtf8Path(NarrowUtf8(Widen(devicePath)), hostPath);
}

bool DevicePath(const std::string& hostPath, std::u16string& devicePath) {
  std::string root = DeviceRoot();
  if (hostPath == root) {
    devicePath.assign(1, u'\\');
    return true;
  }
  if (hostPath.size() <= root.size() || hostPath.compare(0, root.size(), root) != 0 ||
      hostPath[root.size()] != '/')
    return false;
  devicePath = WidenUtf8(hostPath.substr(root.size()));
  for (char16_t& c : devicePath)
    if (c == u'/') c = u'\\';
  return true;
}

}  // namespace qx::fs
