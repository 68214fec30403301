// A device root of a fuzz target's own, in memory where the machine has
// /dev/shm, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/windows.h"

inline std::filesystem::path Use_fuzz_device_root(const char* tag) {
  static std::filesystem::path root;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  root = base / (std::string("qx-fuzz-") + tag + "-" + std::to_string(getpid()));
  qx::fs::SetDeviceRoot(root.string());
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  return root;
}
