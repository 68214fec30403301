// A device root for fuzz targets that write and read files: in memory where
// the machine has /dev/shm (every run touches files, so this keeps them
// fast), named for the target and the process, removed at exit. The root's
// host folder is returned for targets that look at what was written.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/windows.h"

namespace qx::fuzz {

inline std::filesystem::path Use_memory_device_root(const char* target) {
  static std::filesystem::path root;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  root = base / ("qx-fuzz-" + std::string(target) + "-" + std::to_string(getpid()));
  qx::fs::SetDeviceRoot(root.string());
  CreateDirectoryW(u"\\fuzz", nullptr);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  return root;
}

}  // namespace qx::fuzz
