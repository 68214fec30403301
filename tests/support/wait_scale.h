// How many times longer a test waits for what happens in its own time.
// Instrumented builds run several times slower, so the sanitized run sets
// QX_WAIT_SCALE; elsewhere it is 1. Only limits scale: a wait that is
// meant to pass quickly still ends as soon as its condition holds.
#pragma once

#include <chrono>
#include <cstdlib>

namespace qx::test {

inline int Wait_scale() {
  static const int scale = [] {
    const char* text = std::getenv("QX_WAIT_SCALE");
    const int value = text ? std::atoi(text) : 1;
    return value >= 1 && value <= 100 ? value : 1;
  }();
  return scale;
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> limit) {
  return limit * Wait_scale();
}

}  // namespace qx::test
