// What the cache folder holds on disk, for the tests of its limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/fs/fs.h"
#include "platform/inet/cache.h"

namespace qx::test {

// The files of the cache folder, the index aside, and their sizes.
inline std::map<std::string, uint64_t> CacheFolderFiles() {
  std::map<std::string, uint64_t> files;
  std::string folder;
  if (!qx::fs::MapPath(qx::inet::kCacheFolder, folder)) return files;
  std::error_code ignored;
  for (const auto& item : std::filesystem::directory_iterator(folder, ignored)) {
    std::string name = item.path().filename().string();
    if (name != "cache.idx") files[name] = item.file_size(ignored);
  }
  return files;
}

inline uint64_t CacheFolderBytes() {
  uint64_t total = 0;
  for (const auto& [name, size] : CacheFolderFiles()) total += size;
  return total;
}

// Another cache limit while it lives; the cache's own after.
class CacheLimitForTest {
 public:
  explicit CacheLimitForTest(uint64_t bytes) { qx::inet::SetCacheLimitForTest(bytes); }
  ~CacheLimitForTest() { qx::inet::SetCacheLimitForTest(qx::inet::kCacheLimit); }
  CacheLimitForTest(const CacheLimitForTest&) = delete;
  CacheLimitForTest& operator=(const CacheLimitForTest&) = delete;
};

}  // namespace qx::test
