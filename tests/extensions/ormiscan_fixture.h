// Ormiscan.so loaded for a test, its exports bound, a window of the test's
// thread that takes the scans it sends, and the platform's model reader (or
// a pty's serial scanner) behind it. The library is loaded afresh for each
// test, so its library-wide flags start as they do in a new process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"
#include "tests/support/device_test.h"

struct OrmiscanExports {
  DWORD (*GetTelnetExtensionType)() = nullptr;
  BOOL (*GetExtensionInfo)(ExtensionInfo*) = nullptr;
  BOOL (*ScnInitialize)(HWND, UINT, LPCWSTR) = nullptr;
  BOOL (*Shutdown)() = nullptr;
  BOOL (*SetScannerState)(LONG) = nullptr;
  LONG (*GetScannerState)() = nullptr;
  BOOL (*GetSupportedDecoders)(DecoderList*) = nullptr;
  BOOL (*GetEnabledDecoders)(DecoderList*) = nullptr;
  BOOL (*SetEnabledDecoders)(const DecoderList*) = nullptr;
  BOOL (*GetGlobalParameter)(int, void*) = nullptr;
  BOOL (*SetGlobalParameter)(int, const void*) = nullptr;
  BOOL (*GetDecoderParameters)(int, DecoderParameters*) = nullptr;
  BOOL (*SetDecoderParameters)(int, const DecoderParameters*) = nullptr;
  DWORD (*GetLastScanError)() = nullptr;
  LPCWSTR (*GetErrorMessage)() = nullptr;
  LPCWSTR (*GetHardwareVendor)() = nullptr;
  const DWORD* (*GetScanKeyList)() = nullptr;
  void (*ScanKeyPressed)() = nullptr;
  void (*ScanKeyReleased)() = nullptr;
  BOOL (*IsNoThreadVersion)() = nullptr;
  BOOL (*ShouldRestoreScannerSettings)() = nullptr;
};

struct DeliveredScan {
  LONG symbology;
  std::string data;
  bool operator==(const DeliveredScan&) const = default;
};

class OrmiscanTest : public qx::test::DeviceTest {
 public:
  static constexpr UINT kScanMessage = 9244;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the library and binds its exports.
  void Load();
  // Shuts the library down, releases it and loads it again.
  void LoadAgain();
  // ScnInitialize with the test's window; its result.
  BOOL Initialize();
  // Pumps this thread's messages until `condition` holds (bounded in real
  // time); false when it never did.
  bool PumpUntil(const std::function<bool()>& condition);
  // Waits until the reader thread waits in a read.
  bool ReaderWaits();
  // Waits until the reader thread (the only thread that waits) is blocked
  // and has seen every change made before: a read, its off time after a
  // label, a back-off, or sending to this thread's window.
  bool ThreadBlocked();
  // The scans the window got so far (taken).
  std::vector<DeliveredScan> TakeScans();
  // A label of the model reader, delivered to the window; with the toggle
  // after a label on, the 200 ms off time is let pass. The thread reads
  // again when it returns. The scan as delivered.
  DeliveredScan Scan(DWORD readerId, const std::string& data);
  // Sets a global parameter byte; the export's answer.
  BOOL SetParameter(int id, BYTE value);

  OrmiscanExports x_;
  HMODULE library_ = nullptr;
  HWND window_ = nullptr;
  bool toggles_ = true;  // the test left parameter 39 at 0
};

// The values of a get method as the model has them, with `change` applied.
BarcodeConfigValues ModelValues(DWORD getMethod, const std::function<void(DWORD* v)>& change = {});
