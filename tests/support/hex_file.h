// Fixtures written as commented hex: two-digit hexadecimal bytes separated
// by blanks, "#" to the end of the line a comment. Header-only, so that the
// fuzz driver reads the same fixtures as its seeds.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace qx::test {

// The bytes of the file; false in `ok` (and what was read so far) when the
// file is missing or holds a word that is not one byte in hexadecimal.
inline std::string Read_hex_file(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path);
  if (ok) *ok = static_cast<bool>(in);
  std::string bytes, line;
  while (std::getline(in, line)) {
    line.resize(std::min(line.size(), line.find('#')));
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
          !std::isxdigit(static_cast<unsigned char>(word[1]))) {
        if (ok) *ok = false;
        return bytes;
      }
      bytes += static_cast<char>(std::stoi(word, nullptr, 16));
    }
  }
  return bytes;
}

inline bool Is_hex_file(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".hex") == 0;
}

}  // namespace qx::test
