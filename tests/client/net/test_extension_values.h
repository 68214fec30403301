// The named values through which a test extension library of these tests
// is told its answers and counts what it was asked (one table per library).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace qx::test {

inline std::map<std::string, intptr_t>& Values() {
  static std::map<std::string, intptr_t> values;
  return values;
}

inline intptr_t Value(const char* name, intptr_t fallback = 0) {
  auto found = Values().find(name);
  return found == Values().end() ? fallback : found->second;
}

inline void Count(const char* name) { ++Values()[name]; }

}  // namespace qx::test
