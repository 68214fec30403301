// Helpers for kernel tests: a wait run on a thread of its own, and a real-
// time guard for conditions that other threads bring about.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/windows.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

// Runs `wait` on its own thread at once; Join gives its result.
class Waiter {
 public:
  explicit Waiter(std::function<DWORD()> wait)
      : thread_([this, wait = std::move(wait)] {
          result_ = wait();
          done_ = true;
        }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  DWORD Join() {
    thread_.join();
    return result_;
  }
  bool Done() const { return done_; }

 private:
  std::atomic<DWORD> result_{0xDEADu};
  std::atomic<bool> done_{false};
  std::thread thread_;  // last, so it starts after the fields it writes
};

// True once `condition` holds; false when ten seconds of real time passed
// first (a fault, not a measurement).
inline bool Eventually(const std::function<bool()>& condition) {
  auto giveUp = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(10));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qx::test
