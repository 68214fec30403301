// The scanner interface object: binding and initialisation, the choice of
// scanner, the state machine with its transition waits, and the wrappers.
#include "client/peripherals/scanner_interface.h"

#include <new>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/terminal_display.h"
#include "client/peripherals/helper_window.h"
#include "client/peripherals/peripherals_services.h"
#include "client/peripherals/scan_beep.h"
#include "client/peripherals/symbology_settings.h"
#include "client/runtime/active_state.h"
#include "client/runtime/beeps.h"
#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/problems.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

CScannerExtensionInterface* g_pScannerExtension = nullptr;
// Tick of the last event by scanner index, written by HandleScannerEvent. A nonzero entry tells
// SetScannerState that the library reports its changes through events, so that it waits for them.
DWORD g_adwScannerEventTime[kScannerEventSlots] = {};
// Message numbers handed out by the library when it has the matching exports. They stay 0
// otherwise, which is why Scanner_window_message also tests them for nonzero: message 0 is WM_NULL
// and would match.
UINT g_uScanDataMessage = 0;
UINT g_uScanTimeoutMessage = 0;

namespace {

constexpr const char16_t* kHelperClass = u"QuorvaneTelnetScannerHelperClass";
constexpr const char16_t* kHelperWindow = u"QuorvaneTelnetScannerHelperWindow";
constexpr DWORD kTransitionWaitMs = 3000;

// The answer is null for an export the library lacks. Most exports are optional, so a pointer from
// here is tested before it is called.
template <class Function>
Function Export_address(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// The arguments are evaluated before the level is checked; expensive output such as the hex dump
// in Get_decoded_data therefore has its own Log_enabled test.
void Log_scanner(DWORD level, const char* format, auto... arguments) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_SCANNER, format, arguments...);
}

// A library text that does not end within its bound counts as none.
const WCHAR* Bounded_text(const WCHAR* text, int limit) {
  if (!text) return nullptr;
  // The terminator must lie within the first `limit` characters. With a limit of 4, "abc" passes
  // because its zero is at index 3, while "abcd" counts as none.
  for (int i = 0; i < limit; ++i)
    if (text[i] == 0) return text;
  return nullptr;
}

// A key list ends with a 0 entry. IsScanKey walks the list without a bound of its own and relies
// on this check having found that end.
const DWORD* Bounded_key_list(const DWORD* keys) {
  if (!keys) return nullptr;
  for (int i = 0; i < kScanKeyListLimit; ++i)
    if (keys[i] == 0) return keys;
  return nullptr;
}

// The count is written by the library and is used as a loop bound for the list, so it is forced
// into 0 to kDecoderListCapacity.
void Clamp_decoder_count(DecoderList* list) {
  if (list->count < 0) list->count = 0;
  if (list->count > kDecoderListCapacity) list->count = kDecoderListCapacity;
}

// Points into g_pSettings and is null without it, so callers choose their own default for that
// case.
const ScannerSettings* Settings() { return g_pSettings ? &g_pSettings->Scanner : nullptr; }

// A null on either side counts as different, even when both are null, so a scanner without a
// description cannot match the configured name.
bool Same_text_no_case(const WCHAR* a, const WCHAR* b) { return a && b && _wcsicmp(a, b) == 0; }

// UpdateWindow paints at once, so the area a message box covered is redrawn before the caller goes
// on with library calls that may take time.
void Repaint_main_window() {
  if (g_hMainWnd) {
    InvalidateRect(g_hMainWnd, nullptr, TRUE);
    UpdateWindow(g_hMainWnd);
  }
}

// Window procedure of the helper window. Scanner_window_message does the work and reports through
// `handled` whether the message was one of the scanner's; the others get the default treatment.
LRESULT CALLBACK Scanner_helper_procedure(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  BOOL handled = FALSE;
  const LRESULT result = Scanner_window_message(window, message, wParam, lParam, &handled);
  if (handled) return result;
  if (message != 0xC000) Log_scanner(LOG_VERBOSE, "Unknown Scanner message %d received", message);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Looks up two forms of one export: the plain name, and the name with "ForScanner" added, which
// takes a scanner index. "SetScannerState" also looks for "SetScannerStateForScanner". Either
// pointer may be null afterwards.
template <class Result, class... Arguments>
void ScannerExport<Result (*)(Arguments...)>::Bind(HMODULE module, const char* name) {
  plain = Export_address<decltype(plain)>(module, name);
  forScanner = Export_address<decltype(forScanner)>(module, (std::string(name) + "ForScanner").c_str());
}

// The same lookup for exports that return nothing.
template <class... Arguments>
void ScannerCall<void (*)(Arguments...)>::Bind(HMODULE module, const char* name) {
  plain = Export_address<decltype(plain)>(module, name);
  forScanner = Export_address<decltype(forScanner)>(module, (std::string(name) + "ForScanner").c_str());
}

// The helper window is made here because Initialize hands its handle to the library. If it cannot
// be created, Window() falls back to the main window.
CScannerExtensionInterface::CScannerExtensionInterface()
    : m_hHelperWindow(Create_helper_window(kHelperClass, kHelperWindow, Scanner_helper_procedure)) {}

CScannerExtensionInterface::~CScannerExtensionInterface() {
  // The interval thread posts to this object's window.
  Stop_scan_interval();
  m_pScanKeys = nullptr;
  m_nScanKeyScanner = -1;
  if (m_hHelperWindow) DestroyWindow(m_hHelperWindow);
  m_hHelperWindow = nullptr;
}

// The window that the library and the interval thread send their messages to. Both candidates lead
// to the same scanner messages, but the main window handles a restart differently.
HWND CScannerExtensionInterface::Window() const {
  return m_hHelperWindow ? m_hHelperWindow : static_cast<HWND>(g_hMainWnd);
}

// When this is true the wrappers for global parameters, decoder parameters, enabled decoders and
// the beep answer FALSE without reaching the library. Writing kScannerParamEnabledAtExit is the
// one exception. Without settings it is false.
bool CScannerExtensionInterface::LeavesSettings() const {
  const ScannerSettings* settings = Settings();
  return settings && settings->bLeaveScannerSettings;
}

// Binds the exports in two groups with the library's own initialisation between them, then
// registers the message numbers and starts the interval thread if configured. A disabled scanner
// or a failed library initialisation clears m_bLoaded and ends the method early, so the second
// group stays unbound.
BOOL CScannerExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // The base form first, so that the object owns the module and releases
  // it when it is dropped.
  const BOOL bound = CTelnetExtensionInterface::Initialize(module, ownsModule);
  const ScannerSettings* settings = Settings();
  if (settings && settings->bDisableScanner) {
    Log_scanner(LOG_WARNING, "Scanner Initialize Failed -- bDisableScanner == TRUE");
    m_bLoaded = FALSE;
    return FALSE;
  }
  if (!bound) {
    Log_scanner(LOG_WARNING,
                "Scanner Initialize Failed -- CTelnetExtensionInterface::Initialize() Failed");
    return FALSE;
  }
  // This group comes first because InitialiseLibrary already uses it: SetGlobalParameter passes
  // parameter 24 before the library starts, and the description and switching exports serve the
  // choice of scanner.
  m_pfnGetLastScanError = Export_address<GetLastScanErrorFunction>(module, "GetLastScanError");
  m_pfnShutdown = Export_address<ScannerShutdownFunction>(module, "Shutdown");
  m_pfnUsingDisableTrigger = Export_address<UsingDisableTriggerFunction>(module, "UsingDisableTrigger");
  m_pfnInitialize = Export_address<ScnInitializeFunction>(module, "ScnInitialize");
  m_pfnInitializeEvents = Export_address<ScnInitializeEventsFunction>(module, "ScnInitializeEvents");
  m_pfnInitializeMultiple =
      Export_address<ScnInitializeMultipleFunction>(module, "ScnInitializeMultipleScanners");
  m_pfnInitializeEventsMultiple =
      Export_address<ScnInitializeEventsMultipleFunction>(module, "ScnInitializeEventsMultipleScanners");
  m_getDescription.Bind(module, "GetScannerDescription");
  m_pfnSupportsSwitching = Export_address<SupportsSwitchingFunction>(module, "SupportsSwitching");
  m_setGlobalParameter.Bind(module, "SetGlobalParameter");

  // The argument marks the first initialisation, which may choose a scanner. ReinitialiseAndSet
  // later passes false to keep the choice.
  m_bInitialised = InitialiseLibrary(true) ? 1 : 0;
  if (!m_bInitialised) {
    Log_scanner(LOG_WARNING, "Scanner Initialize Failed -- DLL Initialize Function Returned FALSE");
    m_bLoaded = FALSE;
    return FALSE;
  }

  m_setState.Bind(module, "SetScannerState");
  m_getState.Bind(module, "GetScannerState");
  m_getSupported.Bind(module, "GetSupportedDecoders");
  m_getEnabled.Bind(module, "GetEnabledDecoders");
  m_setEnabled.Bind(module, "SetEnabledDecoders");
  m_getGlobalParameter.Bind(module, "GetGlobalParameter");
  m_getDecoderParameters.Bind(module, "GetDecoderParameters");
  m_setDecoderParameters.Bind(module, "SetDecoderParameters");
  m_getDecodedData.Bind(module, "GetDecodedData");
  m_handleEvent.Bind(module, "HandleScannerEvent");
  m_getScanKey.Bind(module, "GetScanKey");
  m_getScanKeyList.Bind(module, "GetScanKeyList");
  m_scanKeyPressed.Bind(module, "ScanKeyPressed");
  m_scanKeyReleased.Bind(module, "ScanKeyReleased");
  m_flashLed.Bind(module, "FlashScanLED");
  m_getScanEventSound.Bind(module, "GetScanEventSound");
  m_getScanBeepSetting.Bind(module, "GetScanBeepSetting");
  m_setScanBeep.Bind(module, "SetScanBeep");
  m_setInactivityTimeout.Bind(module, "SetInactivityTimeout");
  m_getFocus.Bind(module, "GetScannerFocus");
  m_setFocus.Bind(module, "SetScannerFocus");
  m_pfnIsNoThreadVersion = Export_address<IsNoThreadVersionFunction>(module, "IsNoThreadVersion");
  auto restores = Export_address<ShouldRestoreScannerSettingsFunction>(module, "ShouldRestoreScannerSettings");
  // A library without this export counts as one that restores its settings; with it, its answer
  // decides.
  g_bScannerRestoresSettings = !restores || restores() ? 1 : 0;
  if (auto registerMessage = Export_address<RegisterForScannerWindowsMessageFunction>(module, "RegisterForScannerWindowsMessage"))
    g_uScanDataMessage = registerMessage();
  // This writes the same variable as the registration before it, so a library offering both
  // exports ends up with the number returned here.
  if (auto registerData = Export_address<RegisterForScanWindowsMessageFunction>(module, "RegisterForScanDataWindowsMessage"))
    g_uScanDataMessage = registerData(g_hMainWnd);
  if (auto registerTimeout = Export_address<RegisterForScanWindowsMessageFunction>(module, "RegisterForScanTimeoutWindowsMessage"))
    g_uScanTimeoutMessage = registerTimeout(g_hMainWnd);
  m_pfnDisplayingWindow = Export_address<DisplayingWindowFunction>(module, "DisplayingWindow");

  // The thread posts kScanCompleteMessage to Window(), so a queued scan that is due arrives the
  // same way as a scan announced by the library. An interval of 0 counts as no interval.
  if (settings && settings->bScanInterval && settings->dwScanIntervalMs &&
      !Scan_interval_thread_running())
    Start_scan_interval_thread(Window());
  Log_scanner(LOG_VERBOSE, "Scanner Initialize Succeeded");
  return TRUE;
}

// The initialise exports in their order of preference. The first time
// also hands over parameter 24, asks about the trigger-disable protocol
// and chooses among several scanners; a re-initialisation only succeeds
// when the library still reports the current scanner.
bool CScannerExtensionInterface::InitialiseLibrary(bool first) {
  const HWND window = Window();
  const WCHAR* folder = g_pszInstallDir ? g_pszInstallDir : u"";
  // A library with either multiple-scanner export is handled wholly in this branch: if those calls
  // fail, the single-scanner exports are not tried.
  if (m_pfnInitializeEventsMultiple || m_pfnInitializeMultiple) {
    m_nScannerCount = 0;
    BOOL done = FALSE;
    if (m_pfnInitializeEventsMultiple) {
      if (first && g_pSettings && !LeavesSettings())
        SetGlobalParameter(kScannerParamInitBlock, g_pSettings->Scanner.parameter24);
      // The form with events is preferred, as it also gives the library a message for state
      // changes. The plain form is tried when this one is missing or fails.
      done = m_pfnInitializeEventsMultiple(window, kScanCompleteMessage, kScannerEventMessage,
                                           folder, &m_nScannerCount, kMaxScannerMessages);
      if (done && first && m_pfnUsingDisableTrigger)
        m_bUsesTriggerDisable = m_pfnUsingDisableTrigger(TRUE) ? 1 : 0;
    }
    if (!done && m_pfnInitializeMultiple)
      done = m_pfnInitializeMultiple(window, kScanCompleteMessage, folder, &m_nScannerCount,
                                     kMaxScannerMessages);
    // The library was told to report at most this many scanners.
    if (m_nScannerCount < 0) m_nScannerCount = 0;
    // A scanner's index is added to a base message number, so a higher count would reach numbers
    // outside the block reserved for scanners.
    if (m_nScannerCount > kMaxScannerMessages) m_nScannerCount = kMaxScannerMessages;
    // The current index must still exist. With scanner 1 in use, a new count of 2 succeeds, but a
    // count of 1 fails because only index 0 is left.
    if (!first) return done && m_nScannerCount > m_nCurrentScanner;
    m_nCurrentScanner = m_nDefaultScanner = 0;
    if (done && m_nScannerCount > 1) ChooseScanner();
    return done;
  }
  if (!m_pfnInitialize && !m_pfnInitializeEvents) {
    Log_scanner(LOG_WARNING, "Scanner Initialize Failed -- No Initialize Functions Available");
    return false;
  }
  BOOL done = m_pfnInitializeEvents &&
              m_pfnInitializeEvents(window, kScanCompleteMessage, kScannerEventMessage, folder);
  if (!done && m_pfnInitialize) done = m_pfnInitialize(window, kScanCompleteMessage, folder);
  return done;
}

// Tries three ways in order: the library's own switching, the configured scanner name, and a
// question for each distinguishable scanner. InitialiseLibrary has set both indexes to 0
// beforehand, so any way that finds nothing leaves the first scanner in use.
void CScannerExtensionInterface::ChooseScanner() {
  LONG index = 0;
  if (m_pfnSupportsSwitching && m_pfnSupportsSwitching(Window(), kSwitchScannersMessage, &index)) {
    // An index the library does not report a scanner for means the first.
    if (index < 0 || index >= m_nScannerCount) index = 0;
    m_nCurrentScanner = m_nDefaultScanner = index;
    m_bLibrarySwitches = 1;
    return;
  }
  // Without descriptions by index the scanners cannot be told apart, neither by name nor in a
  // question, so the first one stays.
  if (!m_getDescription.forScanner) return;
  const ScannerSettings* settings = Settings();
  if (settings && settings->szScannerName[0]) {
    for (int i = 0; i < m_nScannerCount; ++i) {
      if (Same_text_no_case(GetScannerDescription(i), settings->szScannerName)) {
        m_nCurrentScanner = m_nDefaultScanner = i;
        return;
      }
    }
    // A configured name that matches no scanner ends the choice without asking the user.
    return;
  }
  const WCHAR* first = GetScannerDescription(0);
  for (int i = 1; i < m_nScannerCount; ++i) {
    const WCHAR* description = GetScannerDescription(i);
    // A scanner without a description, or with the same one as the first, would make the question
    // meaningless. It is passed over and the loop goes on with the next.
    if (!description || (first && wcscmp(description, first) == 0)) {
      Log_scanner(LOG_WARNING, "Skipped scanner %ls", description ? description : u"(NULL)");
      continue;
    }
    // Room for two descriptions, each shorter than the limit, and the fixed words around them.
    // StringCchPrintfW would cut a longer text instead of writing past the end.
    WCHAR question[2 * kScannerDescriptionLimit + 96];
    StringCchPrintfW(question, std::size(question),
                     u"Do you want to use the scanner \"%ls\" instead of the default scanner "
                     u"\"%ls?\"",
                     description, first ? first : u"");
    // "No" is the default button. Answering it moves on to the next scanner, and answering it
    // throughout keeps scanner 0.
    const int answer = Message_box(g_hMainWnd, question, u"Scanner Selection",
                                   MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND);
    Repaint_main_window();
    if (answer == IDYES) {
      m_nCurrentScanner = m_nDefaultScanner = i;
      return;
    }
  }
}

// The plain export takes no index, so it gives the same text whatever is asked for. The result is
// null when there is no export, no text or no terminator within the limit.
const WCHAR* CScannerExtensionInterface::GetScannerDescription(int index) {
  const WCHAR* text = nullptr;
  if (m_getDescription.forScanner) text = m_getDescription.forScanner(index);
  else if (m_getDescription.plain) text = m_getDescription.plain();
  return Bounded_text(text, kScannerDescriptionLimit);
}

// The bare library call for the current scanner: no wait, no hold check and no change to
// m_nLastRequestedState. SetScannerState and ReinitialiseAndSet build on it.
BOOL CScannerExtensionInterface::SetLibraryState(LONG state) {
  return m_setState.Call(m_nCurrentScanner, FALSE, state);
}

LONG CScannerExtensionInterface::GetScannerState() {
  return m_getState.Call(m_nCurrentScanner, SCNS_DISABLED);
}

// A library reporting its state changes through events is given time to
// make each change: the scanner's own messages are pumped until its event
// time moves or 3000 ms have passed.
void CScannerExtensionInterface::WaitForTransition(int point, DWORD eventTimeAtStart) {
  Log_scanner(LOG_VERBOSE, "Started waiting for scanner transition -- Point %d.", point);
  // Kept in a local because a message dispatched below may switch scanners; the wait continues to
  // watch the scanner it started with. The caller has checked that the index fits the event-time
  // table.
  const int index = m_nCurrentScanner;
  // The elapsed time is an unsigned difference and stays right when the tick count wraps: from
  // 0xFFFFFF00 to 0x00000100 it gives 0x200, or 512 ms.
  const DWORD began = GetTickCount();
  do {
    Sleep(1);
    if (m_hHelperWindow) {
      MSG message;
      // The filter takes just the scanner's numbers, from the first scan-complete message to the
      // last event message. Dispatching an event leads through the helper procedure to
      // HandleScannerEvent, which moves the event time and so ends the wait.
      while (PeekMessageW(&message, m_hHelperWindow, kScanCompleteMessage,
                          kScannerEventMessage + kMaxScannerMessages - 1, PM_REMOVE)) {
        Log_scanner(LOG_VERBOSE,
                    "Scanner transition message:  msg 0x%08X, hwnd 0x%08X, wParam 0x%08X, "
                    "lParam 0x%08X",
                    message.message, static_cast<unsigned>(reinterpret_cast<uintptr_t>(message.hwnd)),
                    static_cast<unsigned>(message.wParam), static_cast<unsigned>(message.lParam));
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    } else {
      // Without a helper window the scanner's messages go to the main window, so the client's
      // general message pump has to run instead.
      Peripherals_services().pump_messages(0);
    }
  } while (g_adwScannerEventTime[index] == eventTimeAtStart &&
           GetTickCount() - began < kTransitionWaitMs);
  Log_scanner(LOG_VERBOSE, "Done waiting for scanner transition -- Point %d.", point);
}

// Reads a one-byte switch through the plain export, whichever scanner is current. A missing
// export, a failed call and untouched scanner settings all count as not set.
BOOL CScannerExtensionInterface::PlainGlobalParameterSet(int id) {
  if (!m_getGlobalParameter.plain || LeavesSettings()) return FALSE;
  BYTE value = 0;
  return m_getGlobalParameter.plain(id, &value) && value != 0;
}

// Central path for state changes. It applies the hold rule, records the request, translates it for
// the library and sets it, waiting for the change where the library reports events. On failure it
// steps down to a lower scanner after a cancellation, or else reinitialises the library once. The
// loop repeats just for the step down.
BOOL CScannerExtensionInterface::SetScannerState(LONG state, BOOL explicitRequest) {
  for (;;) {
    Log_scanner(LOG_VERBOSE, "SetScannerState(%d, %d)", state, explicitRequest);
    const bool reading = state == SCNS_READY_TO_SCAN || state == SCNS_READING;
    // After an explicit switch-off, automatic requests to scan are refused. For example,
    // Turn_scanner_off(1) followed by Resume(0) leaves the scanner off; Turn_scanner_on(1) lifts
    // the hold.
    if (m_bHeldOff && !explicitRequest && reading &&
        m_nLastRequestedState != SCNS_READY_TO_SCAN && m_nLastRequestedState != SCNS_READING)
      return FALSE;
    if (explicitRequest) {
      if (state == SCNS_READY_FOR_REQUESTS || state == SCNS_DISABLED_FORWARD_TRIGGER)
        m_bHeldOff = TRUE;
      else if (reading)
        m_bHeldOff = FALSE;
    }
    // Records what was asked for, before any translation and even if the library then refuses it.
    // SwitchScanners uses this value to put the new scanner into the same state.
    m_nLastRequestedState = state;
    LONG target = state;
    // Forwarding the trigger needs a library that has the parameter switched on. For others a
    // plain SCNS_DISABLED is requested.
    if (target == SCNS_DISABLED_FORWARD_TRIGGER &&
        !PlainGlobalParameterSet(kScannerParamForwardTrigger))
      target = SCNS_DISABLED;
    if (!m_setState.Bound()) return FALSE;

    const int index = m_nCurrentScanner;
    if (index >= 0 && index < kScannerEventSlots && g_adwScannerEventTime[index] != 0) {
      // Taken before any request is made, so an event that arrives during the library call already
      // counts as the change the wait is looking for.
      const DWORD eventTime = g_adwScannerEventTime[index];
      const LONG current = GetScannerState();
      // SCNS_NO_CHANGE is accepted as success here, and likewise in Pause, so no request is sent.
      if (current == target || current == SCNS_NO_CHANGE) return TRUE;
      const bool off = target == SCNS_DISABLED || target == SCNS_READY_FOR_REQUESTS;
      const bool offNow = current == SCNS_DISABLED || current == SCNS_READY_FOR_REQUESTS;
      // Reading and the off states are not joined directly: going from SCNS_READING to
      // SCNS_DISABLED, or from SCNS_DISABLED to SCNS_READING, first passes through
      // SCNS_READY_TO_SCAN.
      if ((off && current == SCNS_READING) || (target == SCNS_READING && offNow)) {
        if (SetLibraryState(SCNS_READY_TO_SCAN)) WaitForTransition(1, eventTime);
      }
      const BOOL result = SetLibraryState(target);
      if (result) {
        WaitForTransition(2, eventTime);
        return result;
      }
    } else if (const BOOL result = SetLibraryState(target)) {
      return result;
    }

    // If scanner 2 was cancelled, scanner 1 is tried and then scanner 0. At index 0, or after
    // another error, the library is reinitialised instead.
    if (m_nCurrentScanner > 0 && GetLastScanError() == kScanErrorCancelled) {
      --m_nCurrentScanner;
      Log_scanner(LOG_WARNING, "Extension SetScannerState() trying next scanner (%d)",
                  m_nCurrentScanner);
      // The hold was already updated in the first pass, so the repeated one counts as automatic.
      explicitRequest = FALSE;
      continue;
    }
    return ReinitialiseAndSet(target);
  }
}

// Last attempt after a failed request. It uses SetLibraryState directly, without waiting or
// stepping down, so it cannot lead back into SetScannerState and loop. It fails if the library no
// longer reports the current scanner.
BOOL CScannerExtensionInterface::ReinitialiseAndSet(LONG state) {
  Shutdown();
  m_bInitialised = InitialiseLibrary(false) ? 1 : 0;
  if (!m_bInitialised) return FALSE;
  return SetLibraryState(state) ? TRUE : FALSE;
}

// Success is judged by the state read back from the library, not by the answer of SetScannerState.
int CScannerExtensionInterface::Pause(int explicitRequest) {
  const LONG target =
      PlainGlobalParameterSet(kScannerParamPauseReleases) ? SCNS_PAUSED_RELEASED
                                                          : SCNS_READY_FOR_REQUESTS;
  LONG current = GetScannerState();
  // Returning here skips SetScannerState, so the last requested state and the hold keep their
  // values.
  if (current == target || current == SCNS_NO_CHANGE) return 1;
  Log_scanner(LOG_VERBOSE, "Extension Pause() setting newState %d", target);
  SetScannerState(target, explicitRequest);
  current = GetScannerState();
  return current == target || current == SCNS_NO_CHANGE;
}

// SCNS_READING also counts as success, because a scan may already have begun by the time the state
// is read back.
int CScannerExtensionInterface::Resume(int explicitRequest) {
  Log_scanner(LOG_VERBOSE, "Extension Resume() setting SCNS_READY_TO_SCAN");
  SetScannerState(SCNS_READY_TO_SCAN, explicitRequest);
  const LONG current = GetScannerState();
  return current == SCNS_READY_TO_SCAN || current == SCNS_READING;
}

// The answer is 1 only when the library reports exactly this state, so a request that was lowered
// to SCNS_DISABLED is not reported as success.
int CScannerExtensionInterface::PauseForwardTrigger(int explicitRequest) {
  Log_scanner(LOG_VERBOSE,
              "Extension PauseForwardTrigger() setting SCNS_DISABLED_FORWARD_TRIGGER");
  SetScannerState(SCNS_DISABLED_FORWARD_TRIGGER, explicitRequest);
  return GetScannerState() == SCNS_DISABLED_FORWARD_TRIGGER;
}

// A negative index means the default scanner. The old scanner is put to rest while it is still the
// current one, then the index changes, and the new scanner receives the state last requested. The
// requests made here are not explicit, so they leave the user's hold as it is.
int CScannerExtensionInterface::SwitchScanners(int index) {
  if (index == m_nCurrentScanner) return 1;
  if (index >= m_nScannerCount) return 0;
  // Saved first, because the SetScannerState calls below overwrite m_nLastRequestedState.
  const LONG requested = m_nLastRequestedState;
  if (index < 0) {
    // Already on the default scanner: there is nothing to return to, so the user hears the error
    // beep and the answer is 0.
    if (m_nCurrentScanner == m_nDefaultScanner) {
      Error_beep();
      return 0;
    }
    Peripherals_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
    Peripherals_services().display_kov_message("    Switching To    ", "  Default Scanner   ", nullptr, nullptr, 10);
    Log_scanner(LOG_VERBOSE, "Extension SwitchScanners() setting SCNS_DISABLED");
    SetScannerState(SCNS_DISABLED, FALSE);
  }
  Log_scanner(LOG_VERBOSE, "Extension SwitchScanners() setting SCNS_READY_FOR_REQUESTS");
  SetScannerState(SCNS_READY_FOR_REQUESTS, FALSE);
  // SetScannerState works on m_nCurrentScanner, so the index must change after the old scanner's
  // last request and before the new one's first.
  m_nCurrentScanner = index < 0 ? m_nDefaultScanner : index;
  Log_scanner(LOG_VERBOSE, "Extension SwitchScanners() setting state %d", requested);
  return SetScannerState(requested, FALSE);
}

// Prefers the library's key list over its single key. The result is fetched once and kept until
// m_nCurrentScanner changes, so a key press does not normally cost a library call.
int CScannerExtensionInterface::IsScanKey(DWORD key) {
  if (m_getScanKeyList.Bound()) {
    if (m_nScanKeyScanner != m_nCurrentScanner) {
      m_pScanKeys = Bounded_key_list(m_getScanKeyList.Call(m_nCurrentScanner, nullptr));
      m_nScanKeyScanner = m_nCurrentScanner;
    }
    for (const DWORD* entry = m_pScanKeys; entry && *entry; ++entry)
      if (*entry == key) return 1;
    return 0;
  }
  if (m_getScanKey.Bound()) {
    if (m_nScanKeyScanner != m_nCurrentScanner) {
      m_dwScanKey = m_getScanKey.Call(m_nCurrentScanner, 0);
      m_nScanKeyScanner = m_nCurrentScanner;
    }
    return key == m_dwScanKey ? 1 : 0;
  }
  return 0;
}

int CScannerExtensionInterface::ScanKeyPressed() {
  return m_scanKeyPressed.Call(m_nCurrentScanner) ? 1 : 0;
}

int CScannerExtensionInterface::ScanKeyReleased() {
  return m_scanKeyReleased.Call(m_nCurrentScanner) ? 1 : 0;
}

int CScannerExtensionInterface::IsNoThreadVersion() {
  // A negative value means not asked yet. The library is asked once and the answer kept; a missing
  // export counts as no.
  if (m_nNoThreadVersion < 0) m_nNoThreadVersion = m_pfnIsNoThreadVersion && m_pfnIsNoThreadVersion() ? 1 : 0;
  return m_nNoThreadVersion;
}

int CScannerExtensionInterface::DisplayingWindow(DWORD* foregroundProcess, DWORD ownProcess) {
  return m_pfnDisplayingWindow && m_pfnDisplayingWindow(foregroundProcess, ownProcess) ? 1 : 0;
}

int CScannerExtensionInterface::GetScanEventSound(DWORD value, void* module, void* resource) {
  return m_getScanEventSound.Call(m_nCurrentScanner, FALSE, value, module, resource) ? 1 : 0;
}

// Has an effect only if the library accepted the trigger-disable protocol during its first
// initialisation through the multiple-scanner events export.
void CScannerExtensionInterface::DisableTrigger(BOOL on) {
  if (!m_bUsesTriggerDisable || !m_pfnUsingDisableTrigger) return;
  m_pfnUsingDisableTrigger(on ? TRUE : FALSE);
  m_bTriggerDisabled = on ? 1 : 0;
}

// The interval queue is stopped before the library is shut down, and scans still waiting in it are
// discarded. The answer is 0 when the library has no Shutdown export.
int CScannerExtensionInterface::Shutdown() {
  Stop_scan_interval();
  return m_pfnShutdown ? m_pfnShutdown() : 0;
}

// The count is clamped whatever the library answers, so a caller that loops over the list stays
// within it even after a failure.
BOOL CScannerExtensionInterface::GetSupportedDecoders(DecoderList* list) {
  if (!list) return FALSE;
  const BOOL done = m_getSupported.Call(m_nCurrentScanner, FALSE, list);
  Clamp_decoder_count(list);
  return done;
}

BOOL CScannerExtensionInterface::GetEnabledDecoders(DecoderList* list) {
  if (!list) return FALSE;
  if (!m_getEnabled.Bound()) {
    // A library that cannot report its enabled decoders yields an empty list and success.
    list->count = 0;
    return TRUE;
  }
  const BOOL done = m_getEnabled.Call(m_nCurrentScanner, FALSE, list);
  Clamp_decoder_count(list);
  return done;
}

BOOL CScannerExtensionInterface::SetEnabledDecoders(const DecoderList* list) {
  if (!list || LeavesSettings()) return FALSE;
  return m_setEnabled.Call(m_nCurrentScanner, FALSE, list);
}

// No size is passed along, so `value` must have room for whatever the library writes for that id.
BOOL CScannerExtensionInterface::GetGlobalParameter(int id, void* value) {
  if (!value || LeavesSettings()) return FALSE;
  return m_getGlobalParameter.Call(m_nCurrentScanner, FALSE, id, value);
}

BOOL CScannerExtensionInterface::SetGlobalParameter(int id, const void* value) {
  // The exit parameter passes even when the settings are to be left alone; everything else is
  // refused then.
  if (!value || (LeavesSettings() && id != kScannerParamEnabledAtExit)) return FALSE;
  return m_setGlobalParameter.Call(m_nCurrentScanner, FALSE, id, value);
}

BOOL CScannerExtensionInterface::GetDecoderParameters(int code, DecoderParameters* parameters) {
  if (!parameters || LeavesSettings()) return FALSE;
  return m_getDecoderParameters.Call(m_nCurrentScanner, FALSE, code, parameters);
}

BOOL CScannerExtensionInterface::SetDecoderParameters(int code,
                                                      const DecoderParameters* parameters) {
  if (!parameters || LeavesSettings()) return FALSE;
  return m_setDecoderParameters.Call(m_nCurrentScanner, FALSE, code, parameters);
}

DWORD CScannerExtensionInterface::GetLastScanError() {
  return m_pfnGetLastScanError ? m_pfnGetLastScanError() : 0;
}

LONG CScannerExtensionInterface::GetScannerFocus() {
  return m_getFocus.Call(m_nCurrentScanner, 0);
}

BOOL CScannerExtensionInterface::SetScannerFocus(LONG focus) {
  return m_setFocus.Call(m_nCurrentScanner, FALSE, focus);
}

BOOL CScannerExtensionInterface::SetInactivityTimeout(DWORD timeout) {
  return m_setInactivityTimeout.Call(m_nCurrentScanner, FALSE, timeout);
}

BOOL CScannerExtensionInterface::SetScanBeep(BOOL on) {
  if (LeavesSettings()) return FALSE;
  const ScannerSettings* settings = Settings();
  // Without settings 100 and 1000 are passed. Both values go to the library whether the beep is
  // switched on or off.
  const DWORD first = settings ? settings->dwBeepValues[0] : 100;
  const DWORD second = settings ? settings->dwBeepValues[1] : 1000;
  return m_setScanBeep.Call(m_nCurrentScanner, FALSE, on ? TRUE : FALSE, first, second);
}

BOOL CScannerExtensionInterface::FlashScanLED(DWORD a, DWORD b, DWORD c, DWORD d) {
  return m_flashLed.Call(m_nCurrentScanner, FALSE, a, b, c, d);
}

// The index comes from the message that announced the scan and may differ from m_nCurrentScanner,
// so the exports are called directly here.
const ScanDataRecord* CScannerExtensionInterface::GetDecodedData(int index, WPARAM wParam,
                                                                 LPARAM lParam) {
  if (m_getDecodedData.forScanner) return m_getDecodedData.forScanner(index, wParam, lParam);
  return m_getDecodedData.plain ? m_getDecodedData.plain(wParam, lParam) : nullptr;
}

void CScannerExtensionInterface::HandleScannerEvent(int index, WPARAM wParam, LPARAM lParam) {
  int recorded = 0;
  if (m_handleEvent.forScanner) {
    m_handleEvent.forScanner(index, wParam, lParam);
    recorded = index;
  } else if (m_handleEvent.plain) {
    m_handleEvent.plain(wParam, lParam);
  }
  // The plain export has no index, so its events are recorded in slot 0. With the trigger-disable
  // protocol no time is recorded at all, and SetScannerState then sends its requests without
  // waiting.
  if (m_bUsesTriggerDisable || recorded < 0 || recorded >= kScannerEventSlots) return;
  // 0 means "never": a change at tick 0 counts as tick 1.
  const DWORD now = GetTickCount();
  g_adwScannerEventTime[recorded] = now ? now : 1;
}

// ---- The client's scanner operations ----

void Handle_scanner_event(int index, WPARAM wParam, LPARAM lParam) {
  if (g_pScannerExtension) g_pScannerExtension->HandleScannerEvent(index, wParam, lParam);
}

// Fetches a scan and, when an interval is configured, passes it through the queue. The result may
// then be an earlier scan, or null although a scan has just been read, because that scan is
// waiting for its turn.
const ScanDataRecord* Get_decoded_data(int index, WPARAM wParam, LPARAM lParam) {
  if (!g_pScannerExtension) return nullptr;
  const ScanDataRecord* record = g_pScannerExtension->GetDecodedData(index, wParam, lParam);
  if (record) {
    Log_scanner(LOG_INFO, "Got Scanner data (type: %lu, size: %lu)",
                static_cast<DWORD>(record->symbology), static_cast<DWORD>(record->length));
    if (Log_enabled(LOG_VERBOSE) && record->data && record->length > 0)
      Log_hex_dump(LOGMOD_SCANNER, record->data, static_cast<DWORD>(record->length),
                   "Scanner data:");
  }
  const ScannerSettings* settings = Settings();
  if (!settings || !settings->bScanInterval || settings->dwScanIntervalMs == 0) return record;
  // An empty record goes straight back to the caller, since the queue copies `length` bytes and
  // needs data to copy.
  if (record && (!record->data || record->length <= 0)) return record;
  // The call is made when the scan arrives, not when the queue releases it later.
  if (record) Play_scanner_beep(0);
  // A null record asks the queue for a scan that is due. This is how the interval thread's message
  // brings out a waiting scan when the library itself has nothing new.
  return Space_out_scan(record, settings->dwScanIntervalMs);
}

int Switch_to_default_scanner() {
  return g_pScannerExtension ? g_pScannerExtension->SwitchScanners(-1) : 0;
}

// Tells the user, shuts the library down and then unloads it. Afterwards there is no scanner
// object, so callers must not use a pointer they kept.
void End_scanner_support(const WCHAR* text) {
  if (!g_pScannerExtension) return;
  if (!g_bShuttingDown) {
    Tell_problem_box(g_hMainWnd, text, u"Scanner Error", MB_OK | MB_SETFOREGROUND);
    Repaint_main_window();
  }
  // Tested again because messages are handled while the box is open, and the scanner may have been
  // removed meanwhile.
  if (g_pScannerExtension) g_pScannerExtension->Shutdown();
  // Cleared before the unload, so code that runs during it finds no scanner.
  g_pScannerExtension = nullptr;
  Peripherals_services().extension_manager().UnloadExtensions(EXTENSION_SCANNER);
}

// The error is read first, while the library is still running. `format` must take exactly one
// DWORD: with "Error %X" and the value 26 the text says "Error 1A".
void End_scanner_support_with_error(const WCHAR* format) {
  WCHAR text[160];
  const DWORD error = g_pScannerExtension ? g_pScannerExtension->GetLastScanError() : 0;
  StringCchPrintfW(text, std::size(text), format, error);
  End_scanner_support(text);
}

// Brings the scanner to its resting state as a first test that it works. A failure with error 0 is
// taken as a cancellation and gets its own text; either way a result of 0 means that scanner
// support has ended.
int Setup_the_scanner() {
  if (!g_pScannerExtension) return 0;
  Log_scanner(LOG_VERBOSE, "Extension Setup_the_scanner() setting SCNS_READY_FOR_REQUESTS");
  if (g_pScannerExtension->SetScannerState(SCNS_READY_FOR_REQUESTS, FALSE)) {
    const WCHAR* description = g_pScannerExtension->GetScannerDescription(
        g_pScannerExtension->m_nCurrentScanner);
    if (description && wcsncmp(description, u"Bluetooth ", 10) == 0 && g_hMainWnd)
      SetForegroundWindow(g_hMainWnd);  // the library's pairing may have covered it
    return 1;
  }
  if (g_pScannerExtension->GetLastScanError() == 0)
    End_scanner_support(u"Scanner support was cancelled, and has been disabled.");
  else
    End_scanner_support_with_error(u"Error %X enabling scanner.  Scanner support has been disabled.");
  return 0;
}

// Sorts the messages of the helper window. `handled` starts as TRUE and is cleared for foreign
// messages, and for a restart that the main window must do itself.
LRESULT Scanner_window_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               BOOL* handled) {
  *handled = TRUE;
  // The second test matters while no number is registered: a value of 0 would otherwise match
  // WM_NULL.
  if (message == g_uMsgScanData && g_uMsgScanData) {
    // Any program of the device may send this and it names a shared block:
    // only the two values are passed on; reading the block, bounded by its
    // size, is the scan input's.
    Log_scanner(LOG_VERBOSE, "External Scanner data received");
    if (g_bScannerPaused && wParam == 0) return 0;
    Scan_data_from_shared_block(wParam, lParam);
    return 1;
  }
  CScannerExtensionInterface* scanner = g_pScannerExtension;
  // The offset from the base number is the scanner index, so kScanCompleteMessage + 1 speaks for
  // scanner 1. Event messages are numbered the same way.
  const bool scanComplete =
      message >= kScanCompleteMessage && message < kScanCompleteMessage + kMaxScannerMessages;
  const bool scannerEvent =
      message >= kScannerEventMessage && message < kScannerEventMessage + kMaxScannerMessages;
  const bool scannerMessage = scanComplete || scannerEvent || message == kSwitchScannersMessage ||
                              message == kRestartScannerMessage ||
                              (message == g_uScanDataMessage && g_uScanDataMessage) ||
                              (message == g_uScanTimeoutMessage && g_uScanTimeoutMessage);
  if (!scannerMessage) {
    *handled = FALSE;
    return 0;
  }
  // A scanner message that arrives after the object is gone still counts as handled and is
  // dropped.
  if (!scanner) return 0;
  if (scanComplete) {
    const int index = static_cast<int>(message - kScanCompleteMessage);
    Log_scanner(LOG_INFO, "Scan Complete message received for scanner index %d", index);
    // While scanning is paused the data is not fetched; the library is asked to pause again
    // instead. Otherwise the kind of library decides whether the scan is fetched by index or taken
    // from the message's parameters.
    if (g_bScannerPaused) scanner->Pause(0);
    else if (scanner->IsNoThreadVersion()) Scan_data_complete(index, wParam, lParam);
    else Scan_data_from_record(wParam, lParam);
  } else if (scannerEvent) {
    const int index = static_cast<int>(message - kScannerEventMessage);
    Log_scanner(LOG_VERBOSE, "Scanner Event message received for scanner index %d", index);
    Handle_scanner_event(index, wParam, lParam);
  } else if (message == kSwitchScannersMessage) {
    Log_scanner(LOG_VERBOSE, "Switch Scanners message received");
    // The cast restores a negative value, so -1 in wParam selects the default scanner.
    scanner->SwitchScanners(static_cast<int>(wParam));
  } else if (message == kRestartScannerMessage) {
    Log_scanner(LOG_VERBOSE, "Restart Scanner message received");
    // Posting lets this handler return before the main window acts on the restart.
    if (window != g_hMainWnd) PostMessageW(g_hMainWnd, kRestartScannerMessage, wParam, lParam);
    else *handled = FALSE;  // the main window restarts the scanner itself
  } else if (message == g_uScanDataMessage) {
    Log_scanner(LOG_VERBOSE, "WM_EXTENSION_SCAN_DATA received in scan window: %x %x",
                static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    // This message carries no scanner index, so the current scanner is assumed.
    if (g_bScannerPaused) scanner->Pause(0);
    else if (scanner->IsNoThreadVersion())
      Scan_data_complete(scanner->m_nCurrentScanner, wParam, lParam);
  } else {
    Log_scanner(LOG_VERBOSE, "Scanner Timeout message received");
    Error_beep();
  }
  return 0;
}

// The answer is null when memory runs out; no exception is thrown for the allocation.
CTelnetExtensionInterface* Create_scanner_interface() { return new (std::nothrow) CScannerExtensionInterface; }
