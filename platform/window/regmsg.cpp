// Registered window messages: one id per name (without case) for every
// process of a device root. The table is the file <device root>/.window/
// messages, taken under an exclusive lock while read and extended:
//   "QXRM", then per name: id (u16), length in UTF-16 units (u16), the
//   units (u16 each), all little-endian; ids run from 0xC000 in order.
// A damaged tail is cut off at the first record that does not fit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

constexpr UINT kFirstId = 0xC000;
constexpr size_t kMaxIds = 0x4000;
constexpr size_t kMaxName = 255;
constexpr char kMagic[] = {'Q', 'X', 'R', 'M'};

struct Cache {
  std::mutex lock;
  std::string root;
  std::unordered_map<std::u16string, UINT> ids;  // folded name -> id
};

Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

uint16_t ReadU16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

void WriteU16(std::string& bytes, uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

// Reads the names in order into `cache`; answers the length of the part
// that holds whole, well-formed records (0 when even the mark is wrong).
size_t Parse(const std::string& bytes, Cache& cache, size_t& count) {
  count = 0;
  if (bytes.size() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return 0;
  size_t at = sizeof kMagic;
  while (at + 4 <= bytes.size() && count < kMaxIds) {
    uint16_t id = ReadU16(bytes, at);
    uint16_t length = ReadU16(bytes, at + 2);
    if (id != kFirstId + count || length == 0 || length > kMaxName || at + 4 + 2 * size_t{length} > bytes.size())
      break;
    std::u16string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char16_t>(ReadU16(bytes, at + 4 + 2 * i));
    cache.ids.emplace(Fold(name.c_str()), id);
    at += 4 + 2 * size_t{length};
    ++count;
  }
  return at;
}

bool ReadWhole(int fd, std::string& bytes) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  if (!fs::ReadFully(fd, bytes.data(), bytes.size(), done)) return false;
  bytes.resize(done);
  return true;
}

// Looks the name up in the table file, adding it when missing; the cache
// takes every name the file holds.
UINT Register(const std::string& root, const std::u16string& name, const std::u16string& key, Cache& cache) {
  std::string folder = root + "/.window";
  mkdir(folder.c_str(), fs::kPrivateFolderMode);
  std::string path = folder + "/messages";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fs::kPrivateFileMode);
  if (fd < 0) {
    SetLastError(fs::ErrorFromErrno(errno, path));
    return 0;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }  // also gives up the lock
  } closer{fd};
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      SetLastError(fs::ErrorFromErrno(errno, path));
      return 0;
    }
  std::string bytes;
  if (!ReadWhole(fd, bytes)) {
    SetLastError(fs::ErrorFromErrno(errno, path));
    return 0;
  }
  size_t count = 0;
  size_t valid = Parse(bytes, cache, count);
  if (auto it = cache.ids.find(key); it != cache.ids.end()) return it->second;
  if (count >= kMaxIds) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::string record;
  if (valid == 0) record.assign(kMagic, sizeof kMagic);
  UINT id = kFirstId + static_cast<UINT>(count);
  WriteU16(record, static_cast<uint16_t>(id));
  WriteU16(record, static_cast<uint16_t>(name.size()));
  for (char16_t unit : name) WriteU16(record, unit);
  size_t done = 0;
  if (ftruncate(fd, static_cast<off_t>(valid)) != 0 || lseek(fd, static_cast<off_t>(valid), SEEK_SET) < 0 ||
      !fs::WriteFully(fd, record.data(), record.size(), done)) {
    SetLastError(fs::ErrorFromErrno(errno, path));
    return 0;
  }
  cache.ids.emplace(key, id);
  return id;
}

}  // namespace

void ForgetRegisteredMessages() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.root.clear();
  cache.ids.clear();
}

}  // namespace qx::window

using namespace qx::window;

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name || wcslen(name) > kMaxName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key = Fold(name);
  std::string root = qx::fs::DeviceRoot();
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.root != root) {
    cache.ids.clear();
    cache.root = root;
  }
  if (auto it = cache.ids.find(key); it != cache.ids.end()) return it->second;
  return Register(root, name, key, cache);
}
