// A fresh device with a default terminal configuration in force, and the
// registry values the WEB tests read and write.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "client/config/terminal_config.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace qx::test {

class WebTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A DWORD value (written with `type` when not REG_DWORD), creating the key.
  static void SetValue(HKEY root, const char16_t* key, const char16_t* name, DWORD value,
                       DWORD type = REG_DWORD);
  // The DWORD value, or none when it is missing (or no DWORD).
  static std::optional<DWORD> Value(HKEY root, const char16_t* key, const char16_t* name);
  static bool Exists(HKEY root, const char16_t* key, const char16_t* name);
  // The device on one adapter with this address and mask.
  static void UseDeviceAddress(const char* address, const char* mask);
  // The socket layer started, as the client's start-up leaves it, so that
  // names resolve on any thread (a test that includes the host's socket
  // headers cannot call WSAStartup itself); StopSockets undoes it.
  static bool StartSockets();
  static void StopSockets();

  TerminalConfig* config_ = nullptr;
  TerminalConfig* saved_ = nullptr;
};

// The next page layout, on whichever thread runs it, waits until Let_go
// (or the end of this object).
class HeldLayout {
 public:
  HeldLayout();
  ~HeldLayout();
  HeldLayout(const HeldLayout&) = delete;
  HeldLayout& operator=(const HeldLayout&) = delete;
  // Whether a layout has begun and waits.
  bool Holding();
  void Let_go();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool armed_ = true, holding_ = false, released_ = false;
};

// Runs the work while the platform clock runs fast (100 ms a real
// millisecond), so that a wait on that clock (a browser's close waiting for
// its thread) gives up at once.
void Run_clock_while(const std::function<void()>& work);
// Deletes a browser that way.
template <class Browser>
void Close_on_a_running_clock(Browser*& browser) {
  Run_clock_while([&] {
    delete browser;
    browser = nullptr;
  });
}

}  // namespace qx::test
