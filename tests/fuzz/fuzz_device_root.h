// A device root for fuzz targets that write and read files: in memory where
// the machine has /dev/shm (every run touches files, so this keeps them
// fast), named for the target and the process, removed at exit. The root's
// host folder is returned for targets that look at what was written.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Writes the fuzz input as a device file; a root that cannot take it ends
// the run.
inline void Put_device_file(const char* path, const uint8_t* data, size_t size) {
  FILE* file = qx::fs::OpenFile(path, "wb");
  if (!file) abort();
  if (size) fwrite(data, 1, size, file);
  fclose(file);
}

}  // namespace qx::fuzz
