// A scanner of the tests' libraries loaded through the extension manager,
// with the manual clock, a fresh configuration and the library's control.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/peripherals/extension_interfaces.h"
#include "tests/client/peripherals/test_scanner_control.h"
#include "tests/support/device_test.h"

// Loads a test scanner library through the extension manager: the first
// time (`held` null) the library is held and its control found and
// configured. True when the manager kept it; g_pScannerExtension is then set.
bool Load_test_scanner(const char16_t* library, HMODULE& held, TestScannerControl*& control,
                       void (*configure)(TestScannerControl&) = nullptr);

// A test scanner library loaded for the length of a scope (with
// Load_test_scanner), shut down and freed at its end.
class TestScannerInScope {
 public:
  explicit TestScannerInScope(const char16_t* library);
  ~TestScannerInScope();
  TestScannerInScope(const TestScannerInScope&) = delete;
  TestScannerInScope& operator=(const TestScannerInScope&) = delete;
  bool Loaded() const { return loaded_; }
  TestScannerControl* Control() const { return control_; }

 private:
  HMODULE held_ = nullptr;
  TestScannerControl* control_ = nullptr;
  bool loaded_ = false;
};

class ScannerFixture : public qx::test::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the library (u"qxtestscan.dll" or u"qxtestmultiscan.dll"); the
  // control is ready for settings before `configure` returns. True when the
  // manager kept it; g_pScannerExtension is then set.
  bool Load(const char16_t* library, void (*configure)(TestScannerControl&) = nullptr);
  // Pumps this thread's messages until the library's thread is idle and
  // nothing is left to dispatch (bounded in real time).
  void Settle();
  // While a call may wait for scanner transitions, another thread moves the
  // manual clock one millisecond at a time whenever the library is idle.
  void StartTicker();
  void StopTicker();
  // Reports a state change of scanner i through its event message, so that
  // the state machine knows the library reports events.
  void ReportState(int scanner, LONG state);
  // The scans the scan input put into the key queue, oldest first, with
  // their bar-code type and the tick when they were taken from it.
  struct QueuedScan {
    std::string data;
    int type;
    DWORD tick;
  };
  std::vector<QueuedScan> TakeQueuedScans();
  // Waits (real time, bounded, settling the library) until `count` scans
  // were queued.
  std::vector<QueuedScan> WaitForQueuedScans(size_t count,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10));

  TestScannerControl* control_ = nullptr;
  TerminalConfig* config_ = nullptr;

 private:
  HMODULE held_ = nullptr;
  TerminalConfig* saved_ = nullptr;
  std::thread ticker_;
  std::atomic<bool> ticking_{false};
};
