// The fuzz input as a file of the device root, for targets whose code
// under test reads files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/windows.h"

namespace qx::fuzz {

inline void Write_input_file(const WCHAR* path, const uint8_t* data, size_t size) {
  HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(out);
}

}  // namespace qx::fuzz
