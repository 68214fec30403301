// Fuzz target of the voice SDK package: the bytes as sdkfiles.bin,
// unpacked into the SDK folder. Nothing may crash, and no file may be
// written anywhere but in that folder, whatever the entries are named.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/peripherals/voice_engine.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

std::filesystem::path g_root;

bool Set_up() {
  g_root = qx::fuzz::Use_memory_device_root("voicepackage");
  CreateDirectoryW(u"\\Voice", nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  if (!ready || size > 1 << 20) return 0;
  std::error_code ignored;
  std::filesystem::remove_all(g_root / "Temp", ignored);
  HANDLE file = CreateFileW(u"\\Voice\\sdkfiles.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);

  std::u16string folder;
  const int valid = Extract_voice_package(u"\\Voice\\sdkfiles.bin", &folder);
  if (valid != 0 && valid != 1) abort();
  const std::filesystem::path sdk = g_root / "Temp" / "Parloma_SDK";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_root)) {
    if (!entry.is_regular_file()) continue;
    const std::filesystem::path path = entry.path();
    if (path == g_root / "Voice" / "sdkfiles.bin") continue;
    if (path.parent_path() != sdk) abort();  // a file outside the SDK folder
  }
  return 0;
}
