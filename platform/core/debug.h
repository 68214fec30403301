// Debugger output: what a program or library without a log file of its own
// says for whoever watches (the device's debugger). Each text is kept for
// tests to take and written to stderr when QX_DEBUG_OUTPUT is set.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

void OutputDebugStringW(LPCWSTR text);  // null: nothing
#define OutputDebugString OutputDebugStringW

namespace qx::core {

// Test control: the texts written since the last call, oldest first, as
// UTF-8 (at most the last 256 are kept).
std::vector<std::string> TakeDebugOutput();

}  // namespace qx::core
