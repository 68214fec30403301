/*
 * Builds the process-wide state a scanner test runs against and takes it apart again. A load goes
 * through the extension manager, while a module reference of the fixture's own lets the control
 * pointer outlive the manager's unloading and reloading within a test. Test and library meet
 * through posted messages, so results are read after the messages are drained. A ticker thread
 * moves the manual clock while the test thread sits in a timed call.
 */
#include "tests/client/peripherals/scanner_fixture.h"

#include <chrono>

#include "client/display/scan_data_entry.h"
#include "client/runtime/key_queue.h"
#include "tests/client/scan_test_support.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"
#include "client/shell/static_objects.h"
#include "platform/ui/messagebox.h"
#include "tests/support/wait_scale.h"

void ScannerFixture::SetUp() {
  DeviceTest::SetUp();
  qx::time::UseManualClock(0, 1000);
  config_ = Create_terminal_config();
  saved_ = g_pSettings;
  g_pSettings = config_;
  for (DWORD& time : g_adwScannerEventTime) time = 0;
  g_bScannerPaused = 0;
  g_bShuttingDown = 0;
  Reset_key_queue();
  Reset_duplicate_scan_filter();
  qx::ui::ResetMessageBoxes();
  Reset_beep_counts();
}

void ScannerFixture::TearDown() {
  // The ticker is joined first because it reads control_, which points into the library freed
  // below.
  StopTicker();
  qx::test::Unload_scanner_libraries();
  if (held_) FreeLibrary(held_);
  held_ = nullptr;
  // Put back before config_ is destroyed, so that g_pSettings does not point at freed settings.
  g_pSettings = saved_;
  Destroy_terminal_config(config_);
  g_bScannerPaused = 0;
  g_bShuttingDown = 0;
  DeviceTest::TearDown();
}

bool Load_test_scanner(const char16_t* library, HMODULE& held, TestScannerControl*& control,
                       void (*configure)(TestScannerControl&)) {
  // A later call ignores `configure`; a test that reloads changes the surviving control directly.
  if (!held) {
    held = LoadLibraryW(library);
    if (!held) return false;
    auto find = reinterpret_cast<QxTestScannerControlFunction>(GetProcAddress(held, "QxTestScannerControl"));
    control = find();
    if (configure) configure(*control);
  }
  g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
  const BOOL kept = g_ExtensionManager.LoadExtension(library);
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  g_pScannerExtension = static_cast<CScannerExtensionInterface*>(
      g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0));
  return kept && g_pScannerExtension;
}

TestScannerInScope::TestScannerInScope(const char16_t* library)
    : loaded_(Load_test_scanner(library, held_, control_)) {}

TestScannerInScope::~TestScannerInScope() {
  qx::test::Unload_scanner_libraries();
  if (held_) FreeLibrary(held_);
}

bool ScannerFixture::Load(const char16_t* library, void (*configure)(TestScannerControl&)) {
  const bool kept = Load_test_scanner(library, held_, control_, configure);
  // Settles after a refused load too, since the library may have posted something before it was
  // refused.
  if (control_) Settle();
  return kept;
}

void ScannerFixture::Settle() {
  const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  while (std::chrono::steady_clock::now() < limit) {
    // Idle first: what the library did before it fell idle is then queued.
    const bool idle = !control_ || control_->Idle();
    const size_t pumped = qx::window::PumpUntilIdle();
    // Both must hold in one pass: a message just dispatched may have given the library new work.
    if (pumped == 0 && idle) return;
    std::this_thread::yield();
  }
  ADD_FAILURE() << "the scanner library did not settle";
}

void ScannerFixture::StartTicker() {
  ticking_ = true;
  ticker_ = std::thread([this] {
    while (ticking_) {
      // The clock stands still while the library is busy, so its working time does not use up a
      // manual-clock timeout.
      if (!control_ || control_->Idle()) qx::time::AdvanceManualClock(1);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
}

void ScannerFixture::StopTicker() {
  ticking_ = false;
  if (ticker_.joinable()) ticker_.join();
}

void ScannerFixture::ReportState(int scanner, LONG state) {
  control_->states[scanner] = state;
  qx::time::AdvanceManualClock(1);
  control_->postState(scanner, state);
  Settle();
  // Drops the calls this report caused, so the test's own list starts empty.
  control_->TakeCalls();
}

std::vector<ScannerFixture::QueuedScan> ScannerFixture::TakeQueuedScans() {
  std::vector<QueuedScan> scans;
  for (qx::test::QueuedScan& scan : qx::test::Take_queued_scans())
    scans.push_back({std::move(scan.data), scan.type, GetTickCount()});
  return scans;
}

std::vector<ScannerFixture::QueuedScan> ScannerFixture::WaitForQueuedScans(size_t count,
                                                                         std::chrono::milliseconds limit) {
  std::vector<QueuedScan> scans;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (scans.size() < count && std::chrono::steady_clock::now() < end) {
    Settle();
    for (QueuedScan& scan : TakeQueuedScans()) scans.push_back(std::move(scan));
  }
  // May hold fewer than `count` after the limit, or more, as each pass empties the queue.
  return scans;
}
