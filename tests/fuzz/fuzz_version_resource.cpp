// Fuzz target of the version-resource reader: arbitrary bytes as a PE file,
// read through GetFileVersionInfo and queried with VerQueryValue; nothing
// may be read or reported outside the block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/loader/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<BYTE> block;
  DWORD error = 0;
  if (!qx::resource::ReadVersionBlock(data, size, block, error)) return 0;
  const char16_t* paths[] = {u"\\", u"\\StringFileInfo\\040904b0\\FileVersion", u"\\VarFileInfo\\Translation",
                             u"\\StringFileInfo", u"\\\\x\\\\"};
  for (const char16_t* path : paths) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, &value, &length)) continue;
    const BYTE* at = static_cast<const BYTE*>(value);
    const size_t bytes = path[1] == u'S' ? size_t{length} * 2 : length;
    if (at < block.data() || at + bytes > block.data() + block.size()) abort();
  }
  return 0;
}
