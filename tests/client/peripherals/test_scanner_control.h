// The control of the tests' scanner libraries (qxtestscan.so with the plain
// exports, qxtestmultiscan.so with the several-scanner and ForScanner
// exports). The library and the test share this record through the
// library's export QxTestScannerControl. The library runs a thread of its
// own that posts each state change as scanner event 9344 + i and delivers
// scans; every export call is recorded with its arguments.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"

struct TestScannerControl {
  std::mutex lock;
  std::condition_variable changed;

  // What the library answers; the test sets these before it loads.
  int scannerCount = 1;                     // several-scanner initialise
  bool failInitialize = false;              // every initialise export answers 0
  bool failEventsInitialize = false;        // only the events forms answer 0
  int switchingIndex = -1;                  // SupportsSwitching: nonzero with this index
  bool noThread = false;                    // IsNoThreadVersion
  bool postEvents = true;                   // state changes posted as 9344 + i
  bool usesDisableTrigger = false;          // UsingDisableTrigger(1) answer
  std::vector<std::u16string> descriptions;  // per scanner; none when shorter
  bool nullDescriptions = false;            // descriptions answer null
  std::map<int, int> failSetState;          // scanner -> error: SetScannerState fails
  std::map<int, BYTE> globalParameters;     // id -> byte (answers 0 when absent)
  std::vector<BYTE> supported;              // GetSupportedDecoders
  std::vector<BYTE> enabled;                // GetEnabledDecoders
  LONG supportedCountOverride = -1;         // a count to report instead of the size
  std::map<int, DecoderParameters> decoderParameters;  // GetDecoderParameters
  std::vector<int> failDecoderRead;         // codes whose read fails
  bool failSupported = false;
  bool failEnabled = false;
  std::vector<DWORD> scanKeys;              // GetScanKeyList (zero added)
  bool unterminatedKeys = false;            // the list has no terminating 0
  DWORD lastError = 0;                      // GetLastScanError
  bool announceWithDataMessage = false;     // no-thread scans announced by the
                                            // registered scan-data message

  // The library's state of things.
  HWND window = nullptr;
  UINT scanMessage = 0;
  UINT eventMessage = 0;
  UINT dataMessage = 0;     // what RegisterForScanDataWindowsMessage answered
  UINT timeoutMessage = 0;  // and RegisterForScanTimeoutWindowsMessage
  std::vector<LONG> states = std::vector<LONG>(10, SCNS_DISABLED);
  std::vector<DecoderList> enabledWritten;  // every SetEnabledDecoders list
  std::map<int, DecoderParameters> parametersWritten;
  std::vector<std::string> calls;           // "Export(arguments)", oldest first
  int busy = 0;                             // jobs queued or running on its thread

  // Test side: queue work on the library's thread.
  std::function<void(int scanner, LONG symbology, const std::string& data)> scan;
  std::function<void(int scanner, LONG state)> postState;  // posts 9344 + i
  std::function<void(int index)> askSwitch;                // posts 9461

  bool Idle() {
    std::lock_guard<std::mutex> guard(lock);
    return busy == 0;
  }
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
};

using QxTestScannerControlFunction = TestScannerControl* (*)();
