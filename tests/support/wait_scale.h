// How many times longer a test waits for what happens in its own time:
// the platform's automation reads it (QX_WAIT_SCALE), which the sanitized
// run sets because instrumented code runs several times slower.
#pragma once

#include <chrono>

#include "platform/ui/wait_scale.h"

namespace qx::test {

inline int Wait_scale() { return qx::ui::WaitScale(); }

template <class Rep, class Period>
std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> limit) {
  return limit * Wait_scale();
}

}  // namespace qx::test
