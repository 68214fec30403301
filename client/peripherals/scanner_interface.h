// The bar-code scanner through its extension library (kind 0): the
// interface object that binds the library, its hidden helper window that
// receives the scanner's messages, the state machine that keeps the scanner
// in the state the client asks for, the choice among several scanners, and
// the scan-interval queue that spaces out the scans of a library without a
// reader thread. Every wrapper answers 0 when the library lacks the export;
// a ForScanner form is preferred and called with the current scanner index.
#pragma once

#include <type_traits>

#include "client/peripherals/extension_manager.h"

// One export in its plain and its ForScanner form, of a function type of
// the contract (which the libraries check their exports against).
template <class Function>
struct ScannerExport;
template <class Result, class... Arguments>
struct ScannerExport<Result (*)(Arguments...)> {
  Result (*plain)(Arguments...) = nullptr;
  ForScannerFunction<Result (*)(Arguments...)> forScanner = nullptr;

  void Bind(HMODULE module, const char* name);
  bool Bound() const { return plain || forScanner; }
  Result Call(int scanner, Result missing, Arguments... arguments) const {
    if (forScanner) return forScanner(scanner, arguments...);
    if (plain) return plain(arguments...);
    return missing;
  }
};
template <class Function>
struct ScannerCall;  // an export without a result
template <class... Arguments>
struct ScannerCall<void (*)(Arguments...)> {
  void (*plain)(Arguments...) = nullptr;
  ForScannerFunction<void (*)(Arguments...)> forScanner = nullptr;

  void Bind(HMODULE module, const char* name);
  bool Bound() const { return plain || forScanner; }
  bool Call(int scanner, Arguments... arguments) const {
    if (forScanner) forScanner(scanner, arguments...);
    else if (plain) plain(arguments...);
    return Bound();
  }
};

// Scanner event times are kept for indexes below this.
constexpr int kScannerEventSlots = 10;
// A description or key list that does not end within these bounds counts
// as none.
constexpr int kScannerDescriptionLimit = 256;
constexpr int kScanKeyListLimit = 64;

class CScannerExtensionInterface : public CTelnetExtensionInterface {
 public:
  // Creates the helper window (on the main thread).
  CScannerExtensionInterface();
  ~CScannerExtensionInterface() override;

  using CTelnetExtensionInterface::Initialize;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;

  // The state machine; nonzero on success.
  BOOL SetScannerState(LONG state, BOOL explicitRequest);
  LONG GetScannerState();
  int Pause(int explicitRequest);
  int Resume(int explicitRequest);
  int PauseForwardTrigger(int explicitRequest);
  int SwitchScanners(int index);

  int IsScanKey(DWORD key);
  int ScanKeyPressed();
  int ScanKeyReleased();
  int IsNoThreadVersion();
  int DisplayingWindow(DWORD* foregroundProcess, DWORD ownProcess);
  int GetScanEventSound(DWORD value, void* module, void* resource);
  void DisableTrigger(BOOL on);
  // Frees the scan-interval queue, ends the interval thread, and closes the
  // library's scanner (its Shutdown's result).
  int Shutdown();

  // The wrappers the symbology settings and the session use. While the
  // configuration leaves the scanner's settings alone, the parameter and
  // decoder calls and SetScanBeep answer 0 without calling the library, and
  // SetGlobalParameter reaches it only for parameter 1.
  BOOL GetSupportedDecoders(DecoderList* list);  // counts above 72 are cut
  BOOL GetEnabledDecoders(DecoderList* list);    // success with 0 when missing
  BOOL SetEnabledDecoders(const DecoderList* list);
  BOOL GetGlobalParameter(int id, void* value);
  BOOL SetGlobalParameter(int id, const void* value);
  BOOL GetDecoderParameters(int code, DecoderParameters* parameters);
  BOOL SetDecoderParameters(int code, const DecoderParameters* parameters);
  DWORD GetLastScanError();  // 0 when missing
  LONG GetScannerFocus();
  BOOL SetScannerFocus(LONG focus);
  BOOL SetInactivityTimeout(DWORD timeout);
  BOOL SetScanBeep(BOOL on);  // with the configured beep values
  BOOL FlashScanLED(DWORD a, DWORD b, DWORD c, DWORD d);
  // The library's description of a scanner; null when it has none (or one
  // that does not end within kScannerDescriptionLimit characters).
  const WCHAR* GetScannerDescription(int index);
  const ScanDataRecord* GetDecodedData(int index, WPARAM wParam, LPARAM lParam);
  void HandleScannerEvent(int index, WPARAM wParam, LPARAM lParam);

  // Where the library's messages go: the helper window, else the main window.
  HWND Window() const;

  BYTE m_bInitialised = 0;
  LONG m_nCurrentScanner = 0;
  LONG m_nDefaultScanner = 0;
  LONG m_nScannerCount = 0;
  LONG m_nLastRequestedState = SCNS_DISABLED;
  BYTE m_bLibrarySwitches = 0;
  LONG m_nScanKeyScanner = -1;
  DWORD m_dwScanKey = 0;
  const DWORD* m_pScanKeys = nullptr;  // owned by the library
  BOOL m_bHeldOff = FALSE;
  BYTE m_bUsesTriggerDisable = 0;
  BYTE m_bTriggerDisabled = 0;
  HWND m_hHelperWindow = nullptr;

 private:
  bool InitialiseLibrary(bool first);
  void ChooseScanner();
  BOOL SetLibraryState(LONG state);
  void WaitForTransition(int point, DWORD eventTimeAtStart);
  BOOL ReinitialiseAndSet(LONG state);
  bool LeavesSettings() const;
  BOOL PlainGlobalParameterSet(int id);

  // The initialise exports and the ones bound with them.
  ScannerShutdownFunction m_pfnShutdown = nullptr;
  UsingDisableTriggerFunction m_pfnUsingDisableTrigger = nullptr;
  ScnInitializeFunction m_pfnInitialize = nullptr;
  ScnInitializeEventsFunction m_pfnInitializeEvents = nullptr;
  ScnInitializeMultipleFunction m_pfnInitializeMultiple = nullptr;
  ScnInitializeEventsMultipleFunction m_pfnInitializeEventsMultiple = nullptr;
  SupportsSwitchingFunction m_pfnSupportsSwitching = nullptr;
  GetLastScanErrorFunction m_pfnGetLastScanError = nullptr;
  ScannerExport<GetScannerDescriptionFunction> m_getDescription;
  ScannerExport<SetGlobalParameterFunction> m_setGlobalParameter;
  // The rest, bound once the library initialised.
  ScannerExport<SetScannerStateFunction> m_setState;
  ScannerExport<GetScannerStateFunction> m_getState;
  ScannerExport<GetDecodersFunction> m_getSupported;
  ScannerExport<GetDecodersFunction> m_getEnabled;
  ScannerExport<SetEnabledDecodersFunction> m_setEnabled;
  ScannerExport<GetGlobalParameterFunction> m_getGlobalParameter;
  ScannerExport<GetDecoderParametersFunction> m_getDecoderParameters;
  ScannerExport<SetDecoderParametersFunction> m_setDecoderParameters;
  ScannerExport<GetDecodedDataFunction> m_getDecodedData;
  ScannerCall<HandleScannerEventFunction> m_handleEvent;
  ScannerExport<GetScanKeyFunction> m_getScanKey;
  ScannerExport<GetScanKeyListFunction> m_getScanKeyList;
  ScannerCall<ScanKeyFunction> m_scanKeyPressed;
  ScannerCall<ScanKeyFunction> m_scanKeyReleased;
  ScannerExport<FlashScanLEDFunction> m_flashLed;
  ScannerExport<GetScanEventSoundFunction> m_getScanEventSound;
  ScannerExport<GetScanBeepSettingFunction> m_getScanBeepSetting;  // bound, never called
  ScannerExport<SetScanBeepFunction> m_setScanBeep;
  ScannerExport<SetInactivityTimeoutFunction> m_setInactivityTimeout;
  ScannerExport<GetScannerFocusFunction> m_getFocus;
  ScannerExport<SetScannerFocusFunction> m_setFocus;
  IsNoThreadVersionFunction m_pfnIsNoThreadVersion = nullptr;
  DisplayingWindowFunction m_pfnDisplayingWindow = nullptr;
  int m_nNoThreadVersion = -1;  // asked once
};

extern CScannerExtensionInterface* g_pScannerExtension;

// Process-wide scanner state.
extern DWORD g_adwScannerEventTime[kScannerEventSlots];  // 0: never
extern UINT g_uScanDataMessage;     // WM_EXTENSION_SCAN_DATA, 0 while unknown
extern UINT g_uScanTimeoutMessage;  // 0 while unknown

// The scanner's window procedure, shared by the helper window and, while
// there is none, the main window: *handled is FALSE for a message that is
// not the scanner's.
LRESULT Scanner_window_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               BOOL* handled);

// The scanner wrappers of the rest of the client; each does nothing and
// answers 0 without a scanner.
int Setup_the_scanner();
int Switch_to_default_scanner();
// The record of one scan, or null when there is nothing to deliver now
// (with a scan interval, queued scans come out one per interval).
const ScanDataRecord* Get_decoded_data(int index, WPARAM wParam, LPARAM lParam);
// Shows a "Scanner Error" box (not while the client shuts down) and ends
// scanner support: the scanner is shut down and unloaded and
// g_pScannerExtension becomes null.
void End_scanner_support(const WCHAR* text);
// The same with "<format>" formatted with the library's last error.
void End_scanner_support_with_error(const WCHAR* format);

// The scan-interval queue (scan_interval.cpp). Under the queue's lock: a
// fresh record is queued (null: nothing to deliver now) or, when the
// release time has come, delivered; without a fresh record (the interval
// thread's release message) the next queued scan comes out when it is due.
const ScanDataRecord* Space_out_scan(const ScanDataRecord* fresh, DWORD intervalMs);
// Starts the interval thread when none runs; it posts the scan-complete
// message to `window` whenever a queued scan is due.
void Start_scan_interval_thread(HWND window);
// Frees every queued scan and ends the thread (waiting up to 1000 ms).
void Stop_scan_interval();
bool Scan_interval_thread_running();
// The thread's id, 0 when none runs: a test waits for it to be waiting.
DWORD Scan_interval_thread_id();
