/*
 * Loads the scanner library for one test, lets a model reader feed it labels on a manual clock,
 * and collects the scans it sends to a window. The window procedure copies records into a shared
 * list that the scan helpers empty, so messages must be pumped on the test's thread before a scan
 * shows up. Model and clock are put in place before the library loads, and the library is shut
 * down before either is put back. Pumping is bounded by real time.
 */
#include "tests/extensions/ormiscan_fixture.h"

#include <chrono>
#include <thread>

#include "tests/support/wait_scale.h"

namespace {

std::vector<DeliveredScan> g_scans;

LRESULT CALLBACK Scan_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OrmiscanTest::kScanMessage) {
    const auto* record = reinterpret_cast<const ScanDataRecord*>(lParam);
    // The data is copied by its length, so a zero byte inside a label is kept and nothing in the
    // list points into the sender's record.
    g_scans.push_back({record->symbology, std::string(reinterpret_cast<const char*>(record->data),
                                                      static_cast<size_t>(record->length))});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

template <class Function>
void Bind(HMODULE library, Function& function, const char* name) {
  // The type to cast to is deduced from the export's slot, so the declaration in OrmiscanExports
  // is the one place that fixes a signature.
  function = reinterpret_cast<Function>(GetProcAddress(library, name));
  EXPECT_NE(function, nullptr) << name;
}

}  // namespace

void OrmiscanTest::SetUp() {
  DeviceTest::SetUp();
  qx::devices::ResetBarcodeForTest();
  qx::devices::UseBarcodeModel(true);
  qx::time::UseManualClock(0, 10000);
  g_scans.clear();
  // An ASSERT inside Load only leaves Load. This wrapper ends SetUp too, before anything uses
  // exports that were not bound.
  ASSERT_NO_FATAL_FAILURE(Load());
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Scan_window;
  windowClass.lpszClassName = u"OrmiscanTestWindow";
  // The result is not looked at, since an earlier test may have registered the class already. The
  // check on window_ decides.
  RegisterClassW(&windowClass);
  window_ = CreateWindowExW(0, u"OrmiscanTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(window_, nullptr);
}

void OrmiscanTest::Load() {
  library_ = LoadLibraryW(u"Ormiscan.dll");
  ASSERT_NE(library_, nullptr);
  Bind(library_, x_.GetTelnetExtensionType, "GetTelnetExtensionType");
  Bind(library_, x_.GetExtensionInfo, "GetExtensionInfo");
  Bind(library_, x_.ScnInitialize, "ScnInitialize");
  Bind(library_, x_.Shutdown, "Shutdown");
  Bind(library_, x_.SetScannerState, "SetScannerState");
  Bind(library_, x_.GetScannerState, "GetScannerState");
  Bind(library_, x_.GetSupportedDecoders, "GetSupportedDecoders");
  Bind(library_, x_.GetEnabledDecoders, "GetEnabledDecoders");
  Bind(library_, x_.SetEnabledDecoders, "SetEnabledDecoders");
  Bind(library_, x_.GetGlobalParameter, "GetGlobalParameter");
  Bind(library_, x_.SetGlobalParameter, "SetGlobalParameter");
  Bind(library_, x_.GetDecoderParameters, "GetDecoderParameters");
  Bind(library_, x_.SetDecoderParameters, "SetDecoderParameters");
  Bind(library_, x_.GetLastScanError, "GetLastScanError");
  Bind(library_, x_.GetErrorMessage, "GetErrorMessage");
  Bind(library_, x_.GetHardwareVendor, "GetHardwareVendor");
  Bind(library_, x_.GetScanKeyList, "GetScanKeyList");
  Bind(library_, x_.ScanKeyPressed, "ScanKeyPressed");
  Bind(library_, x_.ScanKeyReleased, "ScanKeyReleased");
  Bind(library_, x_.IsNoThreadVersion, "IsNoThreadVersion");
  Bind(library_, x_.ShouldRestoreScannerSettings, "ShouldRestoreScannerSettings");
}

void OrmiscanTest::LoadAgain() {
  x_.Shutdown();
  // The library's detach waits on the clock, as TearDown's release does.
  qx::time::UseRealClock();
  FreeLibrary(library_);
  qx::time::UseManualClock(0, 10000);
  library_ = nullptr;
  // Load returns before binding when the library is not found. Cleared slots then keep TearDown
  // from calling into the released one.
  x_ = {};
  toggles_ = true;
  Load();
}

void OrmiscanTest::TearDown() {
  if (library_ && x_.Shutdown) {
    // A thread in its off time after a label ends at the stop; the clock
    // need not move for it.
    x_.Shutdown();
  }
  // The window outlives the shutdown because the reader thread may still be sending to it until
  // then.
  if (window_) DestroyWindow(window_);
  qx::time::UseRealClock();
  if (library_) FreeLibrary(library_);
  qx::devices::ResetBarcodeForTest();
  DeviceTest::TearDown();
}

BOOL OrmiscanTest::Initialize() { return x_.ScnInitialize(window_, kScanMessage, u"\\Program Files\\Sablirox"); }

bool OrmiscanTest::PumpUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // The limit uses the steady clock, as the manual clock stands still while this loop waits.
  while (std::chrono::steady_clock::now() < limit) {
    qx::window::PumpUntilIdle();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

bool OrmiscanTest::ReaderWaits() {
  return PumpUntil([] { return qx::devices::BarcodeModelReadsWaiting() == 1; });
}

std::vector<DeliveredScan> OrmiscanTest::TakeScans() {
  qx::window::PumpUntilIdle();
  std::vector<DeliveredScan> taken;
  taken.swap(g_scans);
  return taken;
}

DeliveredScan OrmiscanTest::Scan(DWORD readerId, const std::string& data) {
  EXPECT_TRUE(ReaderWaits());
  EXPECT_TRUE(qx::devices::BarcodeModelScan(readerId, data));
  EXPECT_TRUE(PumpUntil([] { return !g_scans.empty(); }));
  // Without a delivery the answer has symbology -1, so the caller's comparison fails instead of
  // back() reading an empty vector.
  DeliveredScan scan = g_scans.empty() ? DeliveredScan{-1, {}} : g_scans.back();
  g_scans.clear();
  if (toggles_) {
    // The thread switched the reader off after the label and waits 200 ms.
    EXPECT_TRUE(ThreadBlocked());
    qx::time::AdvanceManualClock(200);
  }
  EXPECT_TRUE(ReaderWaits());
  return scan;
}

bool OrmiscanTest::ThreadBlocked() { return qx::kernel::WaitForBlockedWaiters(1); }

BOOL OrmiscanTest::SetParameter(int id, BYTE value) {
  // Scan consults this copy to know whether to let the off time pass, so tests must set parameter
  // 39 through here.
  if (id == 39) toggles_ = value == 0;
  return x_.SetGlobalParameter(id, &value);
}

BarcodeConfigValues ModelValues(DWORD getMethod, const std::function<void(DWORD* v)>& change) {
  // Works on a copy. The model changes only when the caller hands the result to
  // SetBarcodeModelValues.
  BarcodeConfigValues values = qx::devices::BarcodeModelValues(getMethod);
  if (change) change(values.value);
  return values;
}
