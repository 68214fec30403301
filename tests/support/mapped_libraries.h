// What this process has mapped, for tests that check a library is loaded
// only when something needs it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace qx::test {

inline std::string Mapped_libraries() {
  std::ifstream in("/proc/self/maps");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Library_mapped(const char* name) { return Mapped_libraries().find(name) != std::string::npos; }

}  // namespace qx::test
