// The bytes of a block-list file holding the given blobs: each a 16-bit
// little-endian length and the blob.
#pragma once

#include <initializer_list>
#include <string>

namespace qx::test {

inline std::string Block_file(std::initializer_list<std::string> blobs) {
  std::string bytes;
  for (const std::string& blob : blobs) {
    bytes += char(blob.size() & 0xFF);
    bytes += char(blob.size() >> 8);
    bytes += blob;
  }
  return bytes;
}

}  // namespace qx::test
