// The speech-to-text engine's interface object: its bound exports, the
// queue of recognitions its speech thread runs one after another, and one
// recognition through whichever recognition export the engine has.
#include <cstring>
#include <new>
#include <string>

#include "client/peripherals/helper_window.h"
#include "client/peripherals/local_action_source.h"
#include "client/peripherals/peripherals_services.h"
#include "client/peripherals/speech_engines.h"
#include "client/peripherals/speech_worker.h"
#include "client/runtime/app_messages.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

// Shutdown gives the speech thread this long to end. After that it abandons the worker and keeps
// the engine's module loaded.
constexpr DWORD kThreadStopWaitMs = 20000;
// Size in bytes of the stack buffers handed to the narrow exports. Their text is converted into
// the caller's wide buffer afterwards, so the caller's capacity does not limit what the engine may
// write.
constexpr int kNarrowResultSize = 2000;
constexpr int kErrorTextSize = 1000;
constexpr UINT kMsgPerformLocalAction = WM_USER + 1;
constexpr const char16_t* kHelperClass = u"QuorvaneTelnetSpeechToTextHelperClass";
constexpr const char16_t* kHelperWindow = u"QuorvaneTelnetSpeechToTextHelperWindow";

// One recognition. The grammar and log message are copied in, while the pointers lead to the
// caller's memory, which therefore has to stay valid until `done` is set or the pointer has been
// forgotten.
struct CSpeechToTextRequest {
  LONG session = 0;
  WCHAR* result = nullptr;
  int capacity = 0;
  char grammar[CSpeechToTextInterface::kGrammarSize] = {};
  WCHAR* second = nullptr;
  int secondCapacity = 0;
  LONG* confidence = nullptr;
  LONG* secondValue = nullptr;
  char logMessage[CSpeechToTextInterface::kLogMessageSize] = {};
  int mode = 0;
  std::atomic<LONG>* done = nullptr;
  std::atomic<LONG>* resultValue = nullptr;
  CSpeechToTextRequest* next = nullptr;
};

// The grammar name without a final ".bnf" (in any case).
void Copy_grammar(char (&out)[CSpeechToTextInterface::kGrammarSize], const char* grammar) {
  // strncpy leaves no NUL when the name fills the buffer, so the last byte is set by hand before
  // strlen runs. "digits.BNF" becomes "digits"; a name shorter than four characters is left as it
  // is.
  std::strncpy(out, grammar ? grammar : "", sizeof out - 1);
  out[sizeof out - 1] = 0;
  const size_t n = std::strlen(out);
  if (n >= 4 && Compare_no_case(out + n - 4, ".bnf") == 0) out[n - 4] = 0;
}

// Lives on the stack of the thread that sends the message. That works because SendMessageW does
// not return before the helper procedure has finished with it.
struct LocalActionCall {
  int session;
  const WCHAR* text;
  int mode;
};

// The local actions of recognised texts run here, on the thread that made
// the interface (the main thread): they type keys, start scripts and show
// boxes, which only that thread may do.
LRESULT CALLBACK Stt_helper_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgPerformLocalAction) {
    const auto* call = reinterpret_cast<const LocalActionCall*>(lParam);
    return Peripherals_services().perform_local_action(call->session, call->text, call->mode);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

class CSttWorker final : public CSpeechWorker {
 public:
  CSttWorker() : CSpeechWorker("STT") {}

  // Copies the entry points and the helper window into the worker. It has to run before Start,
  // because the speech thread uses these members without a lock.
  void Bind(const CSpeechToTextInterface& stt, HWND helper) {
    log_ = stt.m_pfnSTT_LogMessage;
    exW_ = stt.m_pfnSTT_SpeechToTextExW;
    exA_ = stt.m_pfnSTT_SpeechToTextExA;
    plainW_ = stt.m_pfnSTT_SpeechToTextW;
    plainA_ = stt.m_pfnSTT_SpeechToTextA;
    confidence_ = stt.m_pfnSTT_GetLastConfidenceValue;
    cancel_ = stt.m_pfnSTT_SpeechToTextCancel;
    helper_ = helper;
  }

  // Hands the request over to the queue. The thread is woken after the mutex is released, so it
  // does not wake merely to wait for the lock.
  void Append(CSpeechToTextRequest* request) {
    Lock(kQueueMutex, "SpeechToTextW");
    queue_.Append(request, request);
    Unlock(kQueueMutex, "SpeechToTextW");
    Wake();
  }

  // Every queued request ends: no text, result 0, done.
  void EndQueued(const char* operation, bool emptyText) {
    // The whole chain is detached under the lock and completed outside it, so appending threads
    // are not held up. A request the speech thread has already taken is not in the chain and
    // finishes on its own.
    Lock(kQueueMutex, operation);
    CSpeechToTextRequest* request = queue_.TakeAll();
    Unlock(kQueueMutex, operation);
    while (request) {
      CSpeechToTextRequest* next = request->next;
      if (emptyText && request->result && request->capacity > 0) request->result[0] = 0;
      if (request->resultValue) *request->resultValue = 0;
      // Set last: a caller that sees `done` may read the result and release the memory these
      // pointers lead to.
      if (request->done) *request->done = 1;
      delete request;
      request = next;
    }
  }

  void ForgetPointers(const void* done, const void* resultValue, const void* result) {
    // The speech thread holds this mutex through a whole recognition, so the lock is won either
    // before the taken request starts or after it ended, when working_ is null. That thread may
    // meanwhile be inside SendMessageW to the helper window, so a wait on the main thread that
    // served no messages would deadlock.
    LockServingMessages(kSettingMutex, "DeleteMemoryReferences");
    if (CSpeechToTextRequest* request = working_) {
      // Null never matches, so a caller can pass null for a pointer it does not want forgotten.
      auto matches = [&](const void* p) { return p && (p == done || p == resultValue || p == result); };
      if (matches(request->done)) request->done = nullptr;
      if (matches(request->resultValue)) request->resultValue = nullptr;
      if (matches(request->result)) {
        request->result = nullptr;
        // Without a buffer or capacity, Run skips the recognition and reports 0, so the engine
        // never sees the forgotten buffer.
        request->capacity = 0;
      }
    }
    Unlock(kSettingMutex, "DeleteMemoryReferences");
  }

  // The session whose engine call is running, or -1 between calls. It can change as soon as it has
  // been read, since the call runs on another thread.
  LONG RecognisingSession() const { return recognising_; }

  // One recognition; a recognised text that is a local action is performed
  // and counts as not recognised.
  int Recognize(const CSpeechToTextRequest& r) {
    // Both callers hold kSettingMutex and have checked that the result buffer has room, so one
    // recognition runs at a time. The exports are tried from richest to plainest: ExW, ExA, then
    // the plain wide one and the plain narrow one.
    if (log_) log_(r.session, r.logMessage, 2);
    // The engine and the code below write both values without a null check, so locals take the
    // place of the pointers the caller left out.
    LONG unusedConfidence = 0, unusedValue = 0;
    LONG* confidence = r.confidence ? r.confidence : &unusedConfidence;
    LONG* secondValue = r.secondValue ? r.secondValue : &unusedValue;
    LONG result = 0;
    LONG recognised = 0;
    if (exW_) {
      result = Call(r.session, [&] {
        return exW_(r.session, r.result, r.capacity, r.grammar, &recognised, r.second, r.secondCapacity, confidence,
                    secondValue);
      });
      // A zero result is a failed call and is not reported to the main window. A nonzero result
      // with `recognised` still 0 is reported, yet the caller gets 0 as well.
      if (!result) return 0;
      Tell_result(result, r.session);
      if (!recognised) return 0;
      Terminate(r.result, r.capacity);
      Terminate(r.second, r.secondCapacity);
    } else if (exA_) {
      // Zero-filled, so an engine that writes nothing leaves empty strings for the conversion.
      char text[kNarrowResultSize] = {};
      char second[kNarrowResultSize] = {};
      result = Call(r.session, [&] {
        return exA_(r.session, text, kNarrowResultSize, r.grammar, &recognised, second, kNarrowResultSize,
                    confidence, secondValue);
      });
      if (!result) return 0;
      Tell_result(result, r.session);
      if (!recognised) return 0;
      // The conversion gets -1 as length and reads up to a NUL, so both buffers are closed first,
      // even if the engine filled them to the end.
      text[kNarrowResultSize - 1] = second[kNarrowResultSize - 1] = 0;
      if (r.capacity > 0) Utf8_to_utf16(r.result, r.capacity, text, -1);
      if (r.second && r.secondCapacity > 0) Utf8_to_utf16(r.second, r.secondCapacity, second, -1);
    } else if (plainW_ || plainA_) {
      // The plain exports deliver neither a second text nor the two values. The second text is
      // emptied, the second value becomes 0, and the confidence is asked for separately where the
      // engine can tell it.
      if (plainW_) {
        result = Call(r.session, [&] { return plainW_(r.session, r.result, r.capacity, r.grammar); });
        if (result) Terminate(r.result, r.capacity);
      } else {
        char text[kNarrowResultSize] = {};
        result = Call(r.session, [&] { return plainA_(r.session, text, kNarrowResultSize, r.grammar); });
        text[kNarrowResultSize - 1] = 0;
        if (result && r.capacity > 0) Utf8_to_utf16(r.result, r.capacity, text, -1);
      }
      if (!result) return 0;
      Tell_result(result, r.session);
      if (r.second && r.secondCapacity > 0) r.second[0] = 0;
      *confidence = confidence_ ? confidence_(r.session) : 0;
      *secondValue = 0;
    }
    // An empty text is not offered as an action. When an action was performed the function returns
    // 0, although the text stays in the caller's buffer.
    if (result && r.result && r.capacity > 0 && r.result[0] && Perform_action(r.session, r.result, r.mode)) return 0;
    return result;
  }

  // Requests still queued are completed with result 0 so that nobody waits for them forever. Their
  // text buffers are not written.
  ~CSttWorker() override { EndQueued("Shutdown", false); }

 private:
  template <class Engine>
  LONG Call(LONG session, Engine engine) {
    // The session is published just around the engine call, which lets another thread see whom to
    // cancel. Outside the call it is -1 again, so a cancel does not reach an engine that is idle.
    recognising_ = session;
    const LONG result = engine();
    recognising_ = -1;
    return result;
  }

  // An engine may fill the buffer without closing it. The last element is overwritten, which costs
  // at most one character of a text that used the full capacity.
  static void Terminate(WCHAR* text, int capacity) {
    if (text && capacity > 0) text[capacity - 1] = 0;
  }

  static void Tell_result(LONG result, LONG session) {
    // Posted, not sent: the speech thread does not wait for the main window while it holds the
    // settings mutex.
    if (HWND main = g_hMainWnd) PostMessageW(main, kMsgSpeechConfidence, static_cast<WPARAM>(result), session);
  }

  int Perform_action(int session, const WCHAR* text, int mode) {
    LocalActionCall call{session, text, mode};
    // Without a helper window the action runs on the calling thread. With one, SendMessageW moves
    // it to the window's thread and brings its answer back.
    if (!helper_) return Peripherals_services().perform_local_action(session, text, mode);
    return static_cast<int>(SendMessageW(helper_, kMsgPerformLocalAction, 0, reinterpret_cast<LPARAM>(&call)));
  }

  void Run() override {
    // The outer loop sleeps until there is work and the inner one empties the queue. Both test for
    // a stop, so after RequestStop at most the request in hand is finished and the rest stay
    // queued for EndQueued.
    while (!Stopping()) {
      WaitForWork();
      while (!Stopping()) {
        Lock(kQueueMutex, "SpeechThread");
        CSpeechToTextRequest* request = queue_.TakeFirst();
        // Set in the same locked step that removes the request from the queue, so the request is
        // always found in one of the two places.
        working_ = request;
        Unlock(kQueueMutex, "SpeechThread");
        if (!request) break;
        Peripherals_services().set_speech_indicator(request->session, 1);
        Lock(kSettingMutex, "SpeechThread");
        // A request without a usable buffer still goes through the steps below, so its waiter is
        // released with result 0.
        const int result = request->result && request->capacity > 0 ? Recognize(*request) : 0;
        if (request->resultValue) *request->resultValue = result;
        // Cleared before the request is deleted and while the mutex is held, so ForgetPointers
        // cannot meet a dead request. The result value is stored before `done`, which tells the
        // waiter that it may be read.
        working_ = nullptr;
        if (request->done) *request->done = 1;
        // Kept for the indicator, which is switched off after the request is gone and the mutex is
        // free.
        const LONG session = request->session;
        delete request;
        Unlock(kSettingMutex, "SpeechThread");
        Peripherals_services().set_speech_indicator(session, 0);
      }
    }
  }

  void CancelEngineCall() override {
    // Read once into a local, since the engine call may end between the test and the cancel.
    // Session 0 is valid; -1 means that no call is running.
    const LONG session = recognising_;
    if (session >= 0 && cancel_) cancel_(session);
  }

  SttLogMessageFunction log_ = nullptr;
  SttSpeechToTextExWFunction exW_ = nullptr;
  SttSpeechToTextExAFunction exA_ = nullptr;
  SttSpeechToTextWFunction plainW_ = nullptr;
  SttSpeechToTextAFunction plainA_ = nullptr;
  SttGetLastConfidenceValueFunction confidence_ = nullptr;
  SttSpeechToTextCancelFunction cancel_ = nullptr;
  HWND helper_ = nullptr;
  CSpeechQueue<CSpeechToTextRequest> queue_;
  CSpeechToTextRequest* working_ = nullptr;
  std::atomic<LONG> recognising_{-1};
};

namespace {

using SttSettingsCalls = CSettingsCallsOf<CSpeechToTextInterface>;

bool g_bApplyingSttSettings = false;

// Gives null when the module has no such export. The caller decides whether that matters.
template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

// The allocation may fail and leave a null worker. BindExports then refuses the engine, and the
// methods that use the worker test it first.
CSpeechToTextInterface::CSpeechToTextInterface() : m_pWorker(new (std::nothrow) CSttWorker) {}

CSpeechToTextInterface::~CSpeechToTextInterface() {
  // Comes first because the speech thread may still need the helper window and the engine's code.
  // The window is destroyed after the worker is released, and the modules are freed last.
  Shutdown();
  if (m_pWorker) m_pWorker->Release();
  m_pWorker = nullptr;
  if (m_hHelperWindow) DestroyWindow(m_hHelperWindow);
  m_hHelperWindow = nullptr;
  // The speech thread may still be executing inside the engine, and unloading its code would crash
  // the process. Ownership is dropped so that the module stays loaded.
  if (m_bKeepLoaded) {
    m_bOwnsModule = FALSE;
    return;
  }
  Free_components(m_ahComponents);
}

BOOL CSpeechToTextInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // The base class has to store the module first, because BindExports looks its exports up in
  // m_hModule.
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  return BindExports();
}

BOOL CSpeechToTextInterface::Initialize(LPCWSTR path) { return CTelnetExtensionInterface::Initialize(path); }

void CSpeechToTextInterface::ClearEntryPoints() {
  m_pfnSTT_Initialize = nullptr;
  m_pfnSTT_Shutdown = nullptr;
  m_pfnSTT_Available = nullptr;
  m_pfnSTT_SpeechToTextA = nullptr;
  m_pfnSTT_SpeechToTextW = nullptr;
  m_pfnSTT_SpeechToTextExA = nullptr;
  m_pfnSTT_SpeechToTextExW = nullptr;
  m_pfnSTT_SpeechToTextCancel = nullptr;
  m_pfnSTT_IsSettingAvailable = nullptr;
  m_pfnSTT_GetSetting = nullptr;
  m_pfnSTT_GetSettingMax = nullptr;
  m_pfnSTT_GetSettingValueDescA = nullptr;
  m_pfnSTT_GetSettingValueDescW = nullptr;
  m_pfnSTT_ChangeSetting = nullptr;
  m_pfnSTT_FindSettingValueA = nullptr;
  m_pfnSTT_FindSettingValueW = nullptr;
  m_pfnSTT_GetUserA = nullptr;
  m_pfnSTT_GetUserW = nullptr;
  m_pfnSTT_ChangeUserA = nullptr;
  m_pfnSTT_ChangeUserW = nullptr;
  m_pfnSTT_PreloadGrammar = nullptr;
  m_pfnSTT_GetErrorDescA = nullptr;
  m_pfnSTT_GetErrorDescW = nullptr;
  m_pfnSTT_GetMicrophoneVolume = nullptr;
  m_pfnSTT_SetMicrophoneVolume = nullptr;
  m_pfnSTT_DoMicrophoneCalibration = nullptr;
  m_pfnSTT_SetTextToSpeechCallbackW = nullptr;
  m_pfnSTT_GetLastConfidenceValue = nullptr;
  m_pfnSTT_LogMessage = nullptr;
  m_pfnSTT_SetAudioTestFileA = nullptr;
  m_pfnSTT_SetAudioTestFileW = nullptr;
}

BOOL CSpeechToTextInterface::BindExports() {
  // BindExports stops at the first required export that is missing. Clearing first means that the
  // members after that point are null and do not keep pointers from an earlier module.
  ClearEntryPoints();
  if (!m_pWorker || !m_pWorker->HandlesMade()) return FALSE;
  HMODULE module = m_hModule;
// One name serves as both member and export: QX_BIND(STT_Available, true) fills m_pfnSTT_Available
// from the export "STT_Available". A missing required export ends the binding with FALSE; an
// optional one stays null and has to be tested before use.
#define QX_BIND(name, required)                                              \
  m_pfn##name = Bind<decltype(m_pfn##name)>(module, #name);                  \
  if ((required) && !m_pfn##name) {                                          \
    if (Log_enabled(LOG_WARNING))                                            \
      Log_line(LOG_WARNING, LOGMOD_EXTENSION, "STT: %s not exported", #name); \
    return FALSE;                                                            \
  }
  // The narrow recognition export is required and the other three are optional, so after a
  // successful binding Recognize has at least one export to call.
  QX_BIND(STT_Initialize, true)
  QX_BIND(STT_Shutdown, false)
  QX_BIND(STT_Available, true)
  QX_BIND(STT_SpeechToTextA, true)
  QX_BIND(STT_SpeechToTextW, false)
  QX_BIND(STT_SpeechToTextExA, false)
  QX_BIND(STT_SpeechToTextExW, false)
  QX_BIND(STT_SpeechToTextCancel, true)
  QX_BIND(STT_IsSettingAvailable, true)
  QX_BIND(STT_GetSetting, true)
  QX_BIND(STT_GetSettingMax, true)
  QX_BIND(STT_GetSettingValueDescA, true)
  QX_BIND(STT_GetSettingValueDescW, false)
  QX_BIND(STT_ChangeSetting, true)
  QX_BIND(STT_FindSettingValueA, true)
  QX_BIND(STT_FindSettingValueW, false)
  QX_BIND(STT_GetUserA, false)
  QX_BIND(STT_GetUserW, false)
  QX_BIND(STT_ChangeUserA, false)
  QX_BIND(STT_ChangeUserW, false)
  QX_BIND(STT_PreloadGrammar, false)
  QX_BIND(STT_GetErrorDescA, false)
  QX_BIND(STT_GetErrorDescW, false)
  QX_BIND(STT_GetMicrophoneVolume, false)
  QX_BIND(STT_SetMicrophoneVolume, false)
  QX_BIND(STT_DoMicrophoneCalibration, false)
  QX_BIND(STT_SetTextToSpeechCallbackW, false)
  QX_BIND(STT_GetLastConfidenceValue, false)
  QX_BIND(STT_LogMessage, false)
  QX_BIND(STT_SetAudioTestFileA, false)
  QX_BIND(STT_SetAudioTestFileW, false)
#undef QX_BIND
  if (!m_hHelperWindow) m_hHelperWindow = Create_helper_window(kHelperClass, kHelperWindow, Stt_helper_procedure);
  // The worker gets its copies before its thread starts, and the thread runs before the engine is
  // initialised. If the engine then refuses, the thread goes on waiting until Shutdown or the
  // destructor ends it.
  m_pWorker->Bind(*this, m_hHelperWindow);
  if (!m_pWorker->Start()) return FALSE;
  m_lInitialized = m_pfnSTT_Initialize(g_hMainWnd, 0);
  return m_lInitialized ? TRUE : FALSE;
}

void CSpeechToTextInterface::Shutdown() {
  // Stopped before the engine is cancelled, so that the thread does not go
  // on with the next queued request once the running one has ended.
  if (m_pWorker) m_pWorker->RequestStop();
  // Sessions 0 through g_nHighestSession are each cancelled, whichever is recognising. An engine
  // with neither of the two microphone exports skips this loop.
  if (m_pfnSTT_SpeechToTextCancel && (m_pfnSTT_GetMicrophoneVolume || m_pfnSTT_DoMicrophoneCalibration)) {
    for (int session = 0; session <= g_nHighestSession; ++session) m_pfnSTT_SpeechToTextCancel(session);
  }
  if (m_pWorker && !m_pWorker->Stop(kThreadStopWaitMs)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_STT, "STT:Shutdown: the speech thread did not end; the engine stays loaded");
    // The thread may still be inside the engine, so neither the engine's shutdown nor the
    // unloading may follow. With the worker pointer gone, later recognitions return 0 and cancels
    // do nothing.
    m_bKeepLoaded = true;
    m_pWorker->Release();
    m_pWorker = nullptr;
    m_lInitialized = 0;
    return;
  }
  // The thread has ended, so nobody else will take what is left in the queue, and its waiters are
  // released here. The engine is shut down just when it was initialised, and clearing the flag
  // makes the destructor's second Shutdown harmless.
  if (m_pWorker) m_pWorker->EndQueued("Shutdown", false);
  if (m_pfnSTT_Shutdown && m_lInitialized) m_pfnSTT_Shutdown();
  m_lInitialized = 0;
}

// Takes over the component modules, which the destructor frees unless the engine has to stay
// loaded.
void CSpeechToTextInterface::TakeComponents(HMODULE (&components)[kComponentSlots]) {
  Move_components(m_ahComponents, components);
}

LONG CSpeechToTextInterface::Available(int session) {
  return m_lInitialized && m_pfnSTT_Available ? m_pfnSTT_Available(session) : 0;
}

// The export is optional. The second argument of Call_export is the answer given when the engine
// lacks it.
LONG CSpeechToTextInterface::PreloadGrammar(int session, const char* grammar) {
  return Call_export(m_pfnSTT_PreloadGrammar, LONG{0}, session, grammar);
}

int CSpeechToTextInterface::SpeechToTextW(int session, WCHAR* result, int capacity, const char* grammar,
                                          WCHAR* second, int secondCapacity, LONG* confidence,
                                          LONG* secondValue, int mode, std::atomic<LONG>* done,
                                          std::atomic<LONG>* resultValue, const char* logMessage) {
  // Works in two ways. With `done` or `resultValue` the request is queued and 1 means accepted,
  // not recognised; the outcome arrives through the pointers. With neither, the recognition runs
  // on the calling thread and its result is returned.
  if (!m_pWorker) return 0;
  auto* request = new (std::nothrow) CSpeechToTextRequest;
  if (!request) return 0;
  request->session = session;
  request->result = result;
  request->capacity = result ? capacity : 0;
  Copy_grammar(request->grammar, grammar);
  request->second = second;
  request->secondCapacity = second ? secondCapacity : 0;
  request->confidence = confidence;
  request->secondValue = secondValue;
  // The last byte is never written and keeps the zero from the member's initialiser, so a cut
  // message is still terminated.
  std::strncpy(request->logMessage, logMessage ? logMessage : "", kLogMessageSize - 1);
  request->mode = mode;
  if (done || resultValue) {
    // Without a thread nobody would ever set `done`. The caller is told by 0, and its pointers are
    // left untouched.
    if (!m_pWorker->HasThread()) {
      delete request;
      return 0;
    }
    request->done = done;
    request->resultValue = resultValue;
    // From here the request belongs to the speech thread, which may already have deleted it, so it
    // must not be touched again.
    m_pWorker->Append(request);
    return 1;
  }
  // A recognition already running on the speech thread is waited for. The cancel then empties the
  // queue and is forced with 1, because no session is recognising at this point and the session
  // test would skip the engine.
  m_pWorker->LockServingMessages(CSpeechWorker::kSettingMutex, "SpeechToTextW");
  SpeechToTextCancel(session, 1);
  const int recognised = request->capacity > 0 ? m_pWorker->Recognize(*request) : 0;
  m_pWorker->Unlock(CSpeechWorker::kSettingMutex, "SpeechToTextW");
  delete request;
  return recognised;
}

void CSpeechToTextInterface::SpeechToTextCancel(int session, int always) {
  if (!m_pWorker) return;
  // Ends the queued requests of all sessions, not just this one's, and empties their texts.
  m_pWorker->EndQueued("SpeechToTextCancel", true);
  // With `always` 0 the engine is called just when this session is the one recognising, so another
  // session's recognition is not interrupted.
  if (m_pfnSTT_SpeechToTextCancel && (always || session == m_pWorker->RecognisingSession())) {
    m_pfnSTT_SpeechToTextCancel(session);
    Sleep(0);
  }
}

void CSpeechToTextInterface::DeleteMemoryReferences(const void* done, const void* resultValue, const void* result) {
  if (m_pWorker) m_pWorker->ForgetPointers(done, resultValue, result);
}

LONG CSpeechToTextInterface::GetLastConfidenceValue(int session) {
  return Call_export(m_pfnSTT_GetLastConfidenceValue, LONG{0}, session);
}

void CSpeechToTextInterface::GetErrorDesc(int session, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  // The text stays empty when the engine has neither export.
  buffer[0] = 0;
  if (m_pfnSTT_GetErrorDescW) {
    m_pfnSTT_GetErrorDescW(session, buffer, size);
  } else if (m_pfnSTT_GetErrorDescA) {
    // As many bytes as the wide buffer has characters are enough, since UTF-8 never needs fewer
    // bytes than UTF-16 needs units: with size 64, up to 63 bytes become at most 63 units and a
    // NUL.
    std::string narrow(static_cast<size_t>(size), '\0');
    m_pfnSTT_GetErrorDescA(session, narrow.data(), size);
    narrow[static_cast<size_t>(size) - 1] = 0;
    Utf8_to_utf16(buffer, size, narrow.c_str(), -1);
  }
  buffer[size - 1] = 0;
}

int CSpeechToTextInterface::ApplySettings(int session, const WCHAR* list) {
  SttSettingsCalls calls(this);
  SpeechSettingsOptions options;
  options.prefix = "stt";
  options.showErrors = true;
  options.askEngineWhy = true;
  return Apply_speech_settings(&calls, session, list, options, &g_bApplyingSttSettings);
}

LONG CSpeechToTextInterface::SetAudioTestFile(int session, const WCHAR* path, LONG a, LONG b) {
  return Call_export(m_pfnSTT_SetAudioTestFileW, LONG{0}, session, path, a, b);
}

LONG CSpeechToTextInterface::IsSettingAvailable(int session, const char* name) {
  return Call_export(m_pfnSTT_IsSettingAvailable, LONG{0}, session, name);
}

LONG CSpeechToTextInterface::GetSetting(int session, const char* name) {
  // An engine without the export answers -1, which a caller can tell from a setting whose value is
  // 0.
  return Call_export(m_pfnSTT_GetSetting, LONG{-1}, session, name);
}

LONG CSpeechToTextInterface::GetSettingMax(int session, const char* name) {
  return Call_export(m_pfnSTT_GetSettingMax, LONG{-1}, session, name);
}

const char* CSpeechToTextInterface::GetSettingValueDescA(int session, const char* name, LONG value) {
  const char* text = Call_export(m_pfnSTT_GetSettingValueDescA, static_cast<const char*>(nullptr), session, name, value);
  // Null becomes an empty string, so callers can use the text without a test.
  return text ? text : "";
}

LONG CSpeechToTextInterface::ChangeSetting(int session, const char* name, LONG value) {
  return Call_export(m_pfnSTT_ChangeSetting, LONG{0}, session, name, value);
}

LONG CSpeechToTextInterface::FindSettingValueA(int session, const char* name, const char* value, LONG exact) {
  return Call_export(m_pfnSTT_FindSettingValueA, LONG{-1}, session, name, value, exact);
}

LONG CSpeechToTextInterface::FindSettingValueW(int session, const char* name, const WCHAR* value, LONG exact) {
  // The wide search is an optional export, so -1 can also mean that the engine has just the narrow
  // one.
  return Call_export(m_pfnSTT_FindSettingValueW, LONG{-1}, session, name, value, exact);
}

const WCHAR* CSpeechToTextInterface::GetUserW(int session, LONG a, LONG b) {
  const WCHAR* user = Call_export(m_pfnSTT_GetUserW, static_cast<const WCHAR*>(nullptr), session, a, b);
  return user ? user : u"";
}

LONG CSpeechToTextInterface::ChangeUserW(int session, const WCHAR* user) {
  return Call_export(m_pfnSTT_ChangeUserW, LONG{0}, session, user);
}

LONG CSpeechToTextInterface::GetErrorDescA(int session, char* buffer, LONG size) {
  return Call_export(m_pfnSTT_GetErrorDescA, LONG{0}, session, buffer, size);
}

LONG CSpeechToTextInterface::DoMicrophoneCalibration(HWND owner) {
  return Call_export(m_pfnSTT_DoMicrophoneCalibration, LONG{0}, owner);
}

LONG CSpeechToTextInterface::SetTextToSpeechCallback(SttSpeakCallback callback) {
  return Call_export(m_pfnSTT_SetTextToSpeechCallbackW, LONG{0}, callback);
}
