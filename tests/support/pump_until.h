// Handles the calling thread's window messages (sent ones too) until a
// condition holds, as the client's message loop would meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/windows.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

// False after ten seconds of real time without the condition.
inline bool Pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(10));
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qx::test
