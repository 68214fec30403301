// A scanner library of the tests, built twice: qxtestscan.so with the plain
// exports, and with QX_TEST_MULTI qxtestmultiscan.so with the several-scanner
// initialise exports and the ForScanner forms. Its answers come from the
// control record (test_scanner_control.h); its own thread posts the state
// events and sends the scans, as a real library's reader thread does.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/client/peripherals/test_scanner_control.h"

namespace {

// The one record shared by the test, the exports and the worker thread. Its lock guards calls and
// busy, and g_pending below as well. It is declared before g_worker so that it is destroyed after
// it: the worker's destructor joins a thread that still uses this record.
TestScannerControl g_control;

// The library's thread: runs queued jobs one at a time.
class Worker {
 public:
  // Joining here matters because destroying a std::thread that is still joinable ends the process.
  ~Worker() { Stop(); }
  // Does nothing while a thread exists, so repeated initialising is harmless, and starts a new one
  // after Stop. Jobs queued before the first Start wait in jobs_ and run then.
  void Start() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (thread_.joinable()) return;
    // Must be cleared before the thread starts; left over from an earlier Stop, it would make Run
    // return as soon as the queue was empty.
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  // Lets the thread finish the jobs already queued, then waits for it. It must not be called from
  // a job, as the thread would then be joining itself.
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Joined with mutex_ released, because Run needs that mutex to see stopping_ and to take the
    // remaining jobs.
    if (thread_.joinable()) thread_.join();
  }
  // Callable from any thread, a running job included. The two locks are taken one after the other
  // and never together, so they impose no lock order.
  void Queue(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> guard(g_control.lock);
      // Raised before the job becomes visible to the worker; otherwise a quick job could lower
      // busy first and take it below zero.
      ++g_control.busy;
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> guard(mutex_);
        // The condition is checked before sleeping and after each wake-up, so a job queued before
        // the wait or a spurious wake-up does no harm.
        wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        // An empty queue at this point means stopping_ is set. With two jobs left when Stop is
        // called, both still run before this line returns.
        if (jobs_.empty()) return;
        // Moved out so that it runs without mutex_. A job may block in SendMessageW while the
        // client's window procedure calls SetScannerState, which queues another job and needs the
        // mutex.
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      {
        std::lock_guard<std::mutex> guard(g_control.lock);
        // Lowered only after the job has returned, so busy counts queued and running jobs
        // together: one running and one waiting give 2, and 0 means all work is done.
        --g_control.busy;
      }
      // Signalled after the lock is released, so a woken waiter can take it at once and look at
      // busy.
      g_control.changed.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
  bool stopping_ = false;
};

Worker g_worker;

// No-thread mode: the records the client fetches with GetDecodedData.
struct PendingScan {
  LONG symbology;
  // An owned copy, because the record given to the client holds only a pointer and a length.
  std::string data;
};
std::deque<PendingScan> g_pending;
// Keeps the bytes that g_handedOutRecord points to alive. Both are overwritten by the next
// successful fetch, so a record is good only until then.
PendingScan g_handedOut;
ScanDataRecord g_handedOutRecord;
DWORD g_keyList[128];  // more than the client reads for a list

// Takes g_control.lock itself, so the caller must not hold it: std::mutex cannot be locked twice
// by one thread.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_control.lock);
  g_control.calls.push_back(call);
}

// Arguments are converted to long and written in decimal, so TRUE appears in the call list as "1"
// and a window message as its decimal number.
std::string Text(long a) { return std::to_string(a); }

// The size is cast to int to keep the comparison signed. With three states, 0 to 2 are valid and
// -1 is not.
bool Valid(int scanner) { return scanner >= 0 && scanner < static_cast<int>(g_control.states.size()); }

// Shared by the four initialise exports. The call is recorded even if it then fails, so a test can
// see which forms the client tried and in what order.
BOOL Initialize(const std::string& call, HWND window, UINT scanMessage, UINT eventMessage,
                bool events) {
  Record(call);
  // failEventsInitialize fails just the forms with an event message, which leaves the plain form
  // able to succeed when a client falls back to it.
  if (g_control.failInitialize || (events && g_control.failEventsInitialize)) return FALSE;
  g_control.window = window;
  g_control.scanMessage = scanMessage;
  g_control.eventMessage = eventMessage;
  // Started last, so the window and message numbers are in place before the thread runs its first
  // job.
  g_worker.Start();
  return TRUE;
}

// An invalid scanner fails without touching lastError. A scanner listed in failSetState fails with
// its own error code, and its stored state stays as it was.
BOOL Set_state(int scanner, LONG state) {
  if (!Valid(scanner)) return FALSE;
  auto failing = g_control.failSetState.find(scanner);
  if (failing != g_control.failSetState.end()) {
    g_control.lastError = static_cast<DWORD>(failing->second);
    return FALSE;
  }
  g_control.states[scanner] = state;
  // The plain initialise forms store 0 as the event message, so no state events are posted after
  // them even with postEvents set.
  if (g_control.postEvents && g_control.eventMessage) g_control.postState(scanner, state);
  return TRUE;
}

// On failure the caller's list is left untouched. The copy stops at kDecoderListCapacity, so a
// long vector cannot write past the codes array.
BOOL Fill_list(DecoderList* list, const std::vector<BYTE>& codes, bool fail) {
  if (!list || fail) return FALSE;
  list->count = static_cast<LONG>(codes.size());
  for (size_t i = 0; i < codes.size() && i < kDecoderListCapacity; ++i) list->codes[i] = codes[i];
  return TRUE;
}

// A code listed in failDecoderRead fails; a code the test knows nothing about succeeds with
// default parameters, so a test need only set up the codes it cares about.
BOOL Get_parameters(int code, DecoderParameters* parameters) {
  if (!parameters) return FALSE;
  for (int failing : g_control.failDecoderRead)
    if (failing == code) return FALSE;
  auto found = g_control.decoderParameters.find(code);
  *parameters = found != g_control.decoderParameters.end() ? found->second : DecoderParameters{};
  return TRUE;
}

// A global parameter is one byte here (parameter 24's block gives its
// first).
BOOL Get_global_parameter(int id, void* value) {
  auto found = g_control.globalParameters.find(id);
  // An unknown id and a null pointer both fail, with nothing written.
  if (found == g_control.globalParameters.end() || !value) return FALSE;
  *static_cast<BYTE*>(value) = found->second;
  return TRUE;
}

BOOL Set_global_parameter(int id, const BYTE* value) {
  if (!value) return FALSE;
  // Written back into the map that Get_global_parameter reads, so a later read returns the new
  // value. Decoder parameters differ: their writes go to parametersWritten and leave the reads
  // unchanged.
  g_control.globalParameters[id] = *value;
  return TRUE;
}

// Hands out scans oldest first, or null when none is waiting. The lock is needed because the
// worker thread adds to g_pending.
const ScanDataRecord* Next_pending() {
  std::lock_guard<std::mutex> guard(g_control.lock);
  if (g_pending.empty()) return nullptr;
  g_handedOut = g_pending.front();
  g_pending.pop_front();
  // Built only after g_handedOut has its new value, since the pointer must refer to that string's
  // bytes and not to those of the queue entry just removed.
  g_handedOutRecord = {g_handedOut.symbology, static_cast<LONG>(g_handedOut.data.size()),
                       reinterpret_cast<const BYTE*>(g_handedOut.data.data())};
  return &g_handedOutRecord;
}

const DWORD* Key_list() {
  size_t n = 0;
  // Stops one short of the array to leave a slot for the terminator: with 128 slots at most 127
  // keys are copied, so n is at most 127 and still a valid index below.
  for (; n < g_control.scanKeys.size() && n + 1 < std::size(g_keyList); ++n)
    g_keyList[n] = g_control.scanKeys[n];
  if (g_control.unterminatedKeys) {
    // Fills each remaining slot, so one key leaves 0xFFFF in slots 1 to 127. A client has to stop
    // at its own limit instead of at a terminator.
    for (; n < std::size(g_keyList); ++n) g_keyList[n] = 0xFFFF;  // no 0 anywhere
  } else {
    g_keyList[n] = 0;
  }
  return g_keyList;
}

// When the library runs inside the client program rather than a test,
// QX_TEST_SCANNER gives its answers, e.g.
// "count=3;descriptions=Imager|Imager|Ring;fail=0:1F" (several scanners and
// their descriptions; SetScannerState of scanner 0 failing with error 0x1F).
std::u16string Widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Without the variable the record keeps its defaults. Items without "=" and unknown names are
// skipped. For "count=3;fail=0:1F" the first pass takes "count=3" and leaves "fail=0:1F"; the
// second finds no ";" and empties rest, which ends the loop.
void Configure_from_environment() {
  const char* setting = std::getenv("QX_TEST_SCANNER");
  if (!setting) return;
  std::string rest = setting;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    // With no ";" left, end is npos and substr takes the whole of rest.
    const std::string item = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = item.substr(0, equals), value = item.substr(equals + 1);
    if (name == "count") {
      g_control.scannerCount = std::atoi(value.c_str());
    } else if (name == "descriptions") {
      // The setting replaces the default descriptions instead of adding to them.
      g_control.descriptions.clear();
      size_t from = 0;
      // In "Imager|Imager|Ring" the bars are at 6 and 13, so the loop takes the pieces starting at
      // 0 and 7 and leaves from at 14.
      for (size_t bar; (bar = value.find('|', from)) != std::string::npos; from = bar + 1)
        g_control.descriptions.push_back(Widened(value.substr(from, bar - from)));
      // The piece after the last bar, "Ring" in that example. It is added even when empty, so
      // "descriptions=" gives one empty description and not an empty list.
      g_control.descriptions.push_back(Widened(value.substr(from)));
    } else if (name == "fail") {
      // Scanner before the colon in decimal, error after it in hexadecimal: atoi stops at the
      // colon, so "0:1F" maps scanner 0 to 31. A value without a colon is ignored.
      const size_t colon = value.find(':');
      if (colon != std::string::npos)
        g_control.failSetState[std::atoi(value.c_str())] =
            static_cast<int>(std::strtol(value.c_str() + colon + 1, nullptr, 16));
    }
  }
}

// Its constructor runs as the library loads. Statics of one source file are initialised in order
// of declaration, so g_control and g_worker already exist, and the functions are set before a test
// can ask for the record.
struct ControlSetUp {
  ControlSetUp() {
    Configure_from_environment();
    g_control.scan = [](int scanner, LONG symbology, const std::string& data) {
      // Captured by value, because the job runs later on the worker thread, when the caller's
      // string may be gone.
      g_worker.Queue([scanner, symbology, data] {
        // Read when the job runs, not when the scan was requested, so a test should change it only
        // once busy is back to 0.
        if (g_control.noThread) {
          {
            // The scan is stored before the message is posted, so a client that fetches on
            // receiving the message finds it waiting.
            std::lock_guard<std::mutex> guard(g_control.lock);
            g_pending.push_back({symbology, data});
          }
          // The registered message carries no scanner number. The other form adds the scanner to
          // the base message: base 1000 and scanner 2 give 1002.
          if (g_control.announceWithDataMessage)
            PostMessageW(g_control.window, g_control.dataMessage, 0x52, 0);
          else
            PostMessageW(g_control.window, g_control.scanMessage + scanner, 0x51, 0);
          return;
        }
        // Lives on this job's stack and points into the captured data. That is enough because
        // SendMessageW returns only after the window procedure has handled the message; a posted
        // message would outlive both.
        ScanDataRecord record = {symbology, static_cast<LONG>(data.size()),
                                 reinterpret_cast<const BYTE*>(data.data())};
        SendMessageW(g_control.window, g_control.scanMessage + scanner, 0,
                     reinterpret_cast<LPARAM>(&record));
      });
    };
    // Posted, not sent: the state travels in wParam, so nothing has to stay alive and the worker
    // does not wait for the client.
    g_control.postState = [](int scanner, LONG state) {
      g_worker.Queue([scanner, state] {
        PostMessageW(g_control.window, g_control.eventMessage + scanner, state, 0);
      });
    };
    // Plays the library asking the client to change to the scanner at this index; like the other
    // events, it comes from the worker thread.
    g_control.askSwitch = [](int index) {
      g_worker.Queue([index] {
        PostMessageW(g_control.window, kSwitchScannersMessage, static_cast<WPARAM>(index), 0);
      });
    };
  }
} g_setUp;

}  // namespace

// Hands out the live record, not a copy: changes take effect on the next call, and the pointer is
// valid only while the library is loaded.
QX_EXTENSION_EXPORT TestScannerControl* QxTestScannerControl() { return &g_control; }

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_SCANNER; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return FALSE;
  *info = ExtensionInfo{1, 0, {}};
  const char16_t text[] = u"Test scanner";
  // sizeof includes the terminator: 13 characters, 26 bytes.
  std::memcpy(info->description, text, sizeof text);
  return TRUE;
}

// Returns after the jobs already queued have run, so no message is posted from the worker
// afterwards. A later initialise call starts the thread again.
QX_EXTENSION_EXPORT BOOL Shutdown() {
  Record("Shutdown()");
  g_worker.Stop();
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL UsingDisableTrigger(BOOL on) {
  Record("UsingDisableTrigger(" + Text(on) + ")");
  // The answer is the test's setting, whichever value the client passes.
  return g_control.usesDisableTrigger;
}

// Changed in this library by a SetScannerState that the test makes fail; a later success does not
// clear it.
QX_EXTENSION_EXPORT DWORD GetLastScanError() { return g_control.lastError; }

QX_EXTENSION_EXPORT BOOL IsNoThreadVersion() { return g_control.noThread; }

QX_EXTENSION_EXPORT BOOL GetGlobalParameter(int id, void* value) {
  Record("GetGlobalParameter(" + Text(id) + ")");
  return Get_global_parameter(id, value);
}

#ifndef QX_TEST_MULTI

QX_EXTENSION_EXPORT BOOL ScnInitialize(HWND window, UINT scanMessage, LPCWSTR) {
  return Initialize("ScnInitialize(" + Text(scanMessage) + ")", window, scanMessage, 0, false);
}

QX_EXTENSION_EXPORT BOOL ScnInitializeEvents(HWND window, UINT scanMessage, UINT eventMessage,
                                             LPCWSTR) {
  return Initialize("ScnInitializeEvents(" + Text(scanMessage) + "," + Text(eventMessage) + ")",
                    window, scanMessage, eventMessage, true);
}

// The pointer refers to the string in the control record, so it holds until the test changes the
// descriptions.
QX_EXTENSION_EXPORT const WCHAR* GetScannerDescription() {
  if (g_control.nullDescriptions || g_control.descriptions.empty()) return nullptr;
  return g_control.descriptions[0].c_str();
}

QX_EXTENSION_EXPORT BOOL SetScannerState(LONG state) {
  Record("SetScannerState(" + Text(state) + ")");
  return Set_state(0, state);
}

// Needs at least one entry in states.
QX_EXTENSION_EXPORT LONG GetScannerState() { return g_control.states[0]; }

QX_EXTENSION_EXPORT BOOL GetSupportedDecoders(DecoderList* list) {
  Record("GetSupportedDecoders()");
  BOOL filled = Fill_list(list, g_control.supported, g_control.failSupported);
  // Replaces the count alone and leaves the codes as copied, so a test can report a count that
  // does not match them. A negative override means none.
  if (filled && g_control.supportedCountOverride >= 0) list->count = g_control.supportedCountOverride;
  return filled;
}

QX_EXTENSION_EXPORT BOOL GetEnabledDecoders(DecoderList* list) {
  Record("GetEnabledDecoders()");
  return Fill_list(list, g_control.enabled, g_control.failEnabled);
}

QX_EXTENSION_EXPORT BOOL SetEnabledDecoders(const DecoderList* list) {
  // A null list is recorded as -1, which sets it apart from an empty list, recorded as 0.
  Record("SetEnabledDecoders(" + Text(list ? list->count : -1) + ")");
  if (!list) return FALSE;
  // Kept apart from enabled, so GetEnabledDecoders goes on giving the test's list whatever the
  // client writes.
  g_control.enabledWritten.push_back(*list);
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL SetGlobalParameter(int id, const void* value) {
  const BYTE* byte = static_cast<const BYTE*>(value);
  Record("SetGlobalParameter(" + Text(id) + "," + Text(byte ? *byte : -1) + ")");
  return Set_global_parameter(id, byte);
}

QX_EXTENSION_EXPORT BOOL GetDecoderParameters(int code, DecoderParameters* parameters) {
  Record("GetDecoderParameters(" + Text(code) + ")");
  return Get_parameters(code, parameters);
}

QX_EXTENSION_EXPORT BOOL SetDecoderParameters(int code, const DecoderParameters* parameters) {
  Record("SetDecoderParameters(" + Text(code) + ")");
  if (!parameters) return FALSE;
  // Keyed by code, so the last write for each code is the one a test finds.
  g_control.parametersWritten[code] = *parameters;
  return TRUE;
}

QX_EXTENSION_EXPORT const ScanDataRecord* GetDecodedData(WPARAM wParam, LPARAM lParam) {
  // Recorded in decimal: the 0x51 posted with a scan appears as 81, and 0x52 as 82. The value does
  // not affect which scan is returned.
  Record("GetDecodedData(" + Text(static_cast<long>(wParam)) + ")");
  return Next_pending();
}

QX_EXTENSION_EXPORT void HandleScannerEvent(WPARAM wParam, LPARAM lParam) {
  Record("HandleScannerEvent(" + Text(static_cast<long>(wParam)) + ")");
}

QX_EXTENSION_EXPORT const DWORD* GetScanKeyList() {
  Record("GetScanKeyList()");
  return Key_list();
}

QX_EXTENSION_EXPORT void ScanKeyPressed() { Record("ScanKeyPressed()"); }
QX_EXTENSION_EXPORT void ScanKeyReleased() { Record("ScanKeyReleased()"); }

QX_EXTENSION_EXPORT BOOL FlashScanLED(DWORD a, DWORD b, DWORD c, DWORD d) {
  Record("FlashScanLED(" + Text(a) + "," + Text(b) + "," + Text(c) + "," + Text(d) + ")");
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL SetScanBeep(BOOL on, DWORD first, DWORD second) {
  Record("SetScanBeep(" + Text(on) + "," + Text(first) + "," + Text(second) + ")");
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL SetInactivityTimeout(DWORD timeout) {
  Record("SetInactivityTimeout(" + Text(timeout) + ")");
  return TRUE;
}

QX_EXTENSION_EXPORT LONG GetScannerFocus() {
  Record("GetScannerFocus()");
  // A fixed answer; SetScannerFocus records its argument but does not change it.
  return 3;
}

QX_EXTENSION_EXPORT BOOL SetScannerFocus(LONG focus) {
  Record("SetScannerFocus(" + Text(focus) + ")");
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL ShouldRestoreScannerSettings() { return FALSE; }

// The older registration first; the client prefers the newer one.
QX_EXTENSION_EXPORT UINT RegisterForScannerWindowsMessage() {
  return RegisterWindowMessageW(u"QxTestScanner Old Scan Data");
}

QX_EXTENSION_EXPORT UINT RegisterForScanDataWindowsMessage(HWND) {
  // Stored as well as returned, because the scan job posts this number when
  // announceWithDataMessage is set. The client therefore has to register before such a scan is
  // made.
  g_control.dataMessage = RegisterWindowMessageW(u"QxTestScanner Scan Data");
  return g_control.dataMessage;
}

QX_EXTENSION_EXPORT UINT RegisterForScanTimeoutWindowsMessage(HWND) {
  g_control.timeoutMessage = RegisterWindowMessageW(u"QxTestScanner Scan Timeout");
  return g_control.timeoutMessage;
}

#else  // QX_TEST_MULTI

QX_EXTENSION_EXPORT BOOL ScnInitializeMultipleScanners(HWND window, UINT scanMessage, LPCWSTR,
                                                       LONG* count, LONG maximum) {
  BOOL done = Initialize("ScnInitializeMultipleScanners(" + Text(scanMessage) + "," +
                             Text(maximum) + ")",
                         window, scanMessage, 0, false);
  // The count is written only on success, and it is the configured number even if it is larger
  // than the maximum, which is just recorded.
  if (done && count) *count = g_control.scannerCount;
  return done;
}

QX_EXTENSION_EXPORT BOOL ScnInitializeEventsMultipleScanners(HWND window, UINT scanMessage,
                                                             UINT eventMessage, LPCWSTR,
                                                             LONG* count, LONG maximum) {
  BOOL done = Initialize("ScnInitializeEventsMultipleScanners(" + Text(scanMessage) + "," +
                             Text(eventMessage) + "," + Text(maximum) + ")",
                         window, scanMessage, eventMessage, true);
  if (done && count) *count = g_control.scannerCount;
  return done;
}

QX_EXTENSION_EXPORT BOOL SupportsSwitching(HWND, UINT message, LONG* index) {
  Record("SupportsSwitching(" + Text(message) + ")");
  // A negative index stands for a library that cannot switch. The message number is only recorded;
  // askSwitch posts kSwitchScannersMessage whatever was passed here.
  if (g_control.switchingIndex < 0) return FALSE;
  if (index) *index = g_control.switchingIndex;
  return TRUE;
}

QX_EXTENSION_EXPORT const WCHAR* GetScannerDescriptionForScanner(int scanner) {
  // Checked against the descriptions, not the states, as a test may give the two different
  // lengths.
  if (g_control.nullDescriptions || scanner < 0 ||
      scanner >= static_cast<int>(g_control.descriptions.size()))
    return nullptr;
  return g_control.descriptions[scanner].c_str();
}

QX_EXTENSION_EXPORT BOOL SetScannerStateForScanner(int scanner, LONG state) {
  Record("SetScannerStateForScanner(" + Text(scanner) + "," + Text(state) + ")");
  return Set_state(scanner, state);
}

QX_EXTENSION_EXPORT LONG GetScannerStateForScanner(int scanner) {
  // A scanner out of range reads as disabled, since this export has no other way to report
  // failure.
  return Valid(scanner) ? g_control.states[scanner] : SCNS_DISABLED;
}

QX_EXTENSION_EXPORT BOOL GetSupportedDecodersForScanner(int scanner, DecoderList* list) {
  Record("GetSupportedDecodersForScanner(" + Text(scanner) + ")");
  // One decoder list serves all scanners; the number matters only in the recorded call.
  return Fill_list(list, g_control.supported, g_control.failSupported);
}

QX_EXTENSION_EXPORT BOOL GetEnabledDecodersForScanner(int scanner, DecoderList* list) {
  Record("GetEnabledDecodersForScanner(" + Text(scanner) + ")");
  return Fill_list(list, g_control.enabled, g_control.failEnabled);
}

QX_EXTENSION_EXPORT BOOL SetEnabledDecodersForScanner(int scanner, const DecoderList* list) {
  Record("SetEnabledDecodersForScanner(" + Text(scanner) + ")");
  if (!list) return FALSE;
  // The scanner is not stored with the list; a test tells the writes apart by the order of the
  // recorded calls.
  g_control.enabledWritten.push_back(*list);
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL SetGlobalParameterForScanner(int scanner, int id, const void* value) {
  Record("SetGlobalParameterForScanner(" + Text(scanner) + "," + Text(id) + ")");
  // Global parameters are shared too: a value written for scanner 1 is read back for scanner 2.
  return Set_global_parameter(id, static_cast<const BYTE*>(value));
}

QX_EXTENSION_EXPORT BOOL GetGlobalParameterForScanner(int scanner, int id, void* value) {
  Record("GetGlobalParameterForScanner(" + Text(scanner) + "," + Text(id) + ")");
  return Get_global_parameter(id, value);
}

QX_EXTENSION_EXPORT BOOL GetDecoderParametersForScanner(int scanner, int code,
                                                        DecoderParameters* parameters) {
  Record("GetDecoderParametersForScanner(" + Text(scanner) + "," + Text(code) + ")");
  return Get_parameters(code, parameters);
}

QX_EXTENSION_EXPORT BOOL SetDecoderParametersForScanner(int scanner, int code,
                                                        const DecoderParameters* parameters) {
  Record("SetDecoderParametersForScanner(" + Text(scanner) + "," + Text(code) + ")");
  if (!parameters) return FALSE;
  g_control.parametersWritten[code] = *parameters;
  return TRUE;
}

QX_EXTENSION_EXPORT const ScanDataRecord* GetDecodedDataForScanner(int scanner, WPARAM wParam,
                                                                   LPARAM) {
  Record("GetDecodedDataForScanner(" + Text(scanner) + "," + Text(static_cast<long>(wParam)) + ")");
  // The queue is shared and its entries carry no scanner number, so the oldest scan is returned
  // whichever scanner is asked for.
  return Next_pending();
}

QX_EXTENSION_EXPORT void HandleScannerEventForScanner(int scanner, WPARAM wParam, LPARAM) {
  Record("HandleScannerEventForScanner(" + Text(scanner) + "," + Text(static_cast<long>(wParam)) +
         ")");
}

QX_EXTENSION_EXPORT const DWORD* GetScanKeyListForScanner(int scanner) {
  Record("GetScanKeyListForScanner(" + Text(scanner) + ")");
  return Key_list();
}

QX_EXTENSION_EXPORT void ScanKeyPressedForScanner(int scanner) {
  Record("ScanKeyPressedForScanner(" + Text(scanner) + ")");
}

#endif

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(Shutdown, ScannerShutdownFunction);
QX_EXPORT_TYPE(UsingDisableTrigger, UsingDisableTriggerFunction);
QX_EXPORT_TYPE(GetLastScanError, GetLastScanErrorFunction);
QX_EXPORT_TYPE(IsNoThreadVersion, IsNoThreadVersionFunction);
QX_EXPORT_TYPE(GetGlobalParameter, GetGlobalParameterFunction);
#ifndef QX_TEST_MULTI
// The two halves follow the same condition as the definitions, as each build has just one set of
// these names.
QX_EXPORT_TYPE(ScnInitialize, ScnInitializeFunction);
QX_EXPORT_TYPE(ScnInitializeEvents, ScnInitializeEventsFunction);
QX_EXPORT_TYPE(GetScannerDescription, GetScannerDescriptionFunction);
QX_EXPORT_TYPE(SetScannerState, SetScannerStateFunction);
QX_EXPORT_TYPE(GetScannerState, GetScannerStateFunction);
QX_EXPORT_TYPE(GetSupportedDecoders, GetDecodersFunction);
QX_EXPORT_TYPE(GetEnabledDecoders, GetDecodersFunction);
QX_EXPORT_TYPE(SetEnabledDecoders, SetEnabledDecodersFunction);
QX_EXPORT_TYPE(SetGlobalParameter, SetGlobalParameterFunction);
QX_EXPORT_TYPE(GetDecoderParameters, GetDecoderParametersFunction);
QX_EXPORT_TYPE(SetDecoderParameters, SetDecoderParametersFunction);
QX_EXPORT_TYPE(GetDecodedData, GetDecodedDataFunction);
QX_EXPORT_TYPE(HandleScannerEvent, HandleScannerEventFunction);
QX_EXPORT_TYPE(GetScanKeyList, GetScanKeyListFunction);
QX_EXPORT_TYPE(ScanKeyPressed, ScanKeyFunction);
QX_EXPORT_TYPE(ScanKeyReleased, ScanKeyFunction);
QX_EXPORT_TYPE(FlashScanLED, FlashScanLEDFunction);
QX_EXPORT_TYPE(SetScanBeep, SetScanBeepFunction);
QX_EXPORT_TYPE(SetInactivityTimeout, SetInactivityTimeoutFunction);
QX_EXPORT_TYPE(GetScannerFocus, GetScannerFocusFunction);
QX_EXPORT_TYPE(SetScannerFocus, SetScannerFocusFunction);
QX_EXPORT_TYPE(ShouldRestoreScannerSettings, ShouldRestoreScannerSettingsFunction);
QX_EXPORT_TYPE(RegisterForScannerWindowsMessage, RegisterForScannerWindowsMessageFunction);
QX_EXPORT_TYPE(RegisterForScanDataWindowsMessage, RegisterForScanWindowsMessageFunction);
QX_EXPORT_TYPE(RegisterForScanTimeoutWindowsMessage, RegisterForScanWindowsMessageFunction);
#else
QX_EXPORT_TYPE(ScnInitializeMultipleScanners, ScnInitializeMultipleFunction);
QX_EXPORT_TYPE(ScnInitializeEventsMultipleScanners, ScnInitializeEventsMultipleFunction);
QX_EXPORT_TYPE(SupportsSwitching, SupportsSwitchingFunction);
// ForScannerFunction stands for the single-scanner type with the scanner number as an added first
// parameter, so both forms are tied to one declaration.
QX_EXPORT_TYPE(GetScannerDescriptionForScanner, ForScannerFunction<GetScannerDescriptionFunction>);
QX_EXPORT_TYPE(SetScannerStateForScanner, ForScannerFunction<SetScannerStateFunction>);
QX_EXPORT_TYPE(GetScannerStateForScanner, ForScannerFunction<GetScannerStateFunction>);
QX_EXPORT_TYPE(GetSupportedDecodersForScanner, ForScannerFunction<GetDecodersFunction>);
QX_EXPORT_TYPE(GetEnabledDecodersForScanner, ForScannerFunction<GetDecodersFunction>);
QX_EXPORT_TYPE(SetEnabledDecodersForScanner, ForScannerFunction<SetEnabledDecodersFunction>);
QX_EXPORT_TYPE(SetGlobalParameterForScanner, ForScannerFunction<SetGlobalParameterFunction>);
QX_EXPORT_TYPE(GetGlobalParameterForScanner, ForScannerFunction<GetGlobalParameterFunction>);
QX_EXPORT_TYPE(GetDecoderParametersForScanner, ForScannerFunction<GetDecoderParametersFunction>);
QX_EXPORT_TYPE(SetDecoderParametersForScanner, ForScannerFunction<SetDecoderParametersFunction>);
QX_EXPORT_TYPE(GetDecodedDataForScanner, ForScannerFunction<GetDecodedDataFunction>);
QX_EXPORT_TYPE(HandleScannerEventForScanner, ForScannerFunction<HandleScannerEventFunction>);
QX_EXPORT_TYPE(GetScanKeyListForScanner, ForScannerFunction<GetScanKeyListFunction>);
QX_EXPORT_TYPE(ScanKeyPressedForScanner, ForScannerFunction<ScanKeyFunction>);
#endif
