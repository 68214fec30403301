// Linked into every fuzz target: a device root of the run's own, set
// before the program's global objects are built (the client's multi-tap
// sets read their files then), so that nothing reaches a person's device
// folder; removed at the end.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs/fs.h"

namespace {

struct ScratchDeviceRoot {
  std::string folder;
  ScratchDeviceRoot() {
    if (std::getenv("QX_DEVICE_ROOT")) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "qxfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder = pattern;
    qx::fs::SetDeviceRoot(folder);
  }
  ~ScratchDeviceRoot() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
} g_scratchDeviceRoot __attribute__((init_priority(101)));

}  // namespace
