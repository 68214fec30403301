// Reading a host file whole, as the loader reads a data module or a
// library's own resources.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::loader {
// The bytes of a host file, read into one buffer of the size the file
// tells (a file that tells none, as /proc's, in steps); false when it
// cannot be read whole.
bool ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes);
}  // namespace qx::loader
