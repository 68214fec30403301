// Random bytes from the kernel's random source.
#pragma once

#include <functional>

#include "platform/core/wintypes.h"

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

// Fills the buffer; FALSE (ERROR_GEN_FAILURE) when the kernel's source
// fails.
BOOL CeGenRandom(DWORD length, PBYTE buffer);

namespace qx::core {

// Test control: CeGenRandom fills buffers through `source` while it is set
// (none: the kernel again), so that a test can know the bytes it gets.
void UseRandomSource(std::function<void(BYTE* buffer, DWORD length)> source);

}  // namespace qx::core
