// The text-to-speech engine's interface object: its bound exports, the
// queue of texts and settings its speech thread speaks one after another,
// the per-call settings that hold exactly while one text is spoken.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/peripherals/speech_engines.h"
#include "client/peripherals/speech_worker.h"
#include "shared/log/logging.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kThreadStopWaitMs = 20000;
// Pause between two checks in SpeakAtOnce while it waits for queued speech to end.
constexpr DWORD kIdlePollMs = 50;

// One queue item: a text (narrow or wide) or a setting.
struct CTextToSpeechRequest {
  // An item with a setting name has empty texts and the reverse, so the thread can run the setting
  // step and the speaking step on every item and only one has an effect.
  LONG session = 0;
  char narrow[CTextToSpeechInterface::kTextSize] = {};
  WCHAR wide[CTextToSpeechInterface::kTextSize] = {};
  char setting[kTtsSettingNameSize] = {};
  LONG value = 0;
  UINT_PTR completion = 0;
  CTextToSpeechRequest* next = nullptr;
};

// The target must hold kTextSize characters, terminator included: a text of exactly kTextSize
// characters already loses its last one.
template <class Char>
void Copy_text(Char* out, const Char* in, const char* form) {
  size_t n = 0;
  while (in[n]) ++n;
  if (n >= CTextToSpeechInterface::kTextSize) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_STT, "TTS:%s: a text of %u characters is cut to %d", form,
               static_cast<unsigned>(n), CTextToSpeechInterface::kTextSize - 1);
    n = CTextToSpeechInterface::kTextSize - 1;
  }
  std::memcpy(out, in, n * sizeof(Char));
  out[n] = 0;
}

CTextToSpeechRequest* New_setting_item(int session, const char* name, LONG value) {
  auto* item = new (std::nothrow) CTextToSpeechRequest;
  if (!item) return nullptr;
  item->session = session;
  // Copies at most kTtsSettingNameSize - 1 characters; the terminator comes from the zeroed array,
  // so a longer name is cut but still ends.
  std::strncpy(item->setting, name, kTtsSettingNameSize - 1);
  item->value = value;
  return item;
}

}  // namespace

// The queue and the speech thread. The engine calls it makes are copies of
// the interface's, so that it can outlive the interface (speech_worker.h).
class CTtsWorker final : public CSpeechWorker {
 public:
  CTtsWorker() : CSpeechWorker("TTS") {}

  // Must run before Start, as the thread reads these pointers without a lock. Optional exports may
  // be null here; each use tests for that.
  void Bind(const CTextToSpeechInterface& tts) {
    speakA_ = tts.m_pfnTTS_TextToSpeechA;
    speakW_ = tts.m_pfnTTS_TextToSpeechW;
    change_ = tts.m_pfnTTS_ChangeSetting;
    cancel_ = tts.m_pfnTTS_TextToSpeechCancel;
  }

  // Appends a chain of items (first to last) under the queue mutex and
  // wakes the thread.
  void Append(CTextToSpeechRequest* first, CTextToSpeechRequest* last, const char* operation) {
    Lock(kQueueMutex, operation);
    // The whole chain goes in under one lock, so no other caller's item can get between a text and
    // the settings around it.
    queue_.Append(first, last);
    Unlock(kQueueMutex, operation);
    Wake();
  }

  // Tells only whether items are waiting: the one being spoken has already left the queue.
  bool QueueEmpty(const char* operation) {
    Lock(kQueueMutex, operation);
    const bool empty = queue_.First() == nullptr;
    Unlock(kQueueMutex, operation);
    return empty;
  }

  // The items stay queued with their texts blanked, because the setting items among them must
  // still run: dropping them would lose the restores behind a cancelled text. Speak makes no
  // engine call for a blank text.
  void EmptyTexts(const char* operation) {
    Lock(kQueueMutex, operation);
    for (CTextToSpeechRequest* item = queue_.First(); item; item = item->next) {
      item->narrow[0] = 0;
      item->wide[0] = 0;
    }
    Unlock(kQueueMutex, operation);
  }

  void FreeQueue(const char* operation) {
    Lock(kQueueMutex, operation);
    CTextToSpeechRequest* item = queue_.TakeAll();
    Unlock(kQueueMutex, operation);
    // The chain is detached by now and belongs to this call alone, so it is deleted without
    // holding the mutex.
    while (item) {
      CTextToSpeechRequest* next = item->next;
      delete item;
      item = next;
    }
  }

  // Speaks with the wide export, or converted for the narrow one.
  LONG Speak(int session, const WCHAR* wide, const char* narrow, LONG wait, UINT_PTR completion) {
    // Both callers hold the setting mutex, so one session number is enough to tell
    // CancelEngineCall what is being spoken; -1 means nothing is.
    speaking_ = session;
    LONG result = 0;
    if (wide && wide[0] && speakW_) {
      result = speakW_(session, wide, wait, completion);
    } else if (wide && wide[0] && speakA_) {
      const int length = static_cast<int>(wcslen(wide));
      std::vector<char> converted((length + 50) * 2, 0);
      // The length passed excludes the terminator, so none is written; the zeroed buffer supplies
      // it, with its last byte kept out of reach. For 10 characters the buffer has 120 bytes, of
      // which at most 119 are filled.
      WideCharToMultiByte(CP_ACP, 0, wide, length, converted.data(), static_cast<int>(converted.size()) - 1,
                          nullptr, nullptr);
      result = speakA_(session, converted.data(), wait, completion);
    } else if (narrow && narrow[0] && speakA_) {
      result = speakA_(session, narrow, wait, completion);
    }
    speaking_ = -1;
    return result;
  }

  LONG ChangeSetting(int session, const char* name, LONG value) { return change_ ? change_(session, name, value) : 0; }

  ~CTtsWorker() override { FreeQueue("Shutdown"); }

 private:
  // The inner loop takes items until the queue is empty, then waits again. Stopping is tested
  // before each item, so a stop does not have to wait for the rest of the queue; what remains is
  // deleted by FreeQueue.
  void Run() override {
    while (!Stopping()) {
      WaitForWork();
      while (!Stopping()) {
        Lock(kQueueMutex, "SpeechThread");
        CTextToSpeechRequest* item = queue_.TakeFirst();
        Unlock(kQueueMutex, "SpeechThread");
        if (!item) break;
        // Held for the whole item, so SpeakAtOnce cannot change settings in the middle of a text,
        // and TextToSpeechAllComplete sees that the thread is busy although the item has left the
        // queue. The queue mutex is free meanwhile, so callers can go on queuing.
        Lock(kSettingMutex, "SpeechThread");
        if (item->setting[0]) ChangeSetting(item->session, item->setting, item->value);
        // Passes 1 for wait: the restoring items behind a text run as soon as this call returns,
        // so it must not return before the text is spoken.
        Speak(item->session, item->wide, item->narrow, 1, item->completion);
        Unlock(kSettingMutex, "SpeechThread");
        delete item;
      }
    }
  }

  void CancelEngineCall() override {
    // Read once into a local, as the speaking thread may reset it to -1 between the test and the
    // call.
    const LONG session = speaking_;
    if (session >= 0 && cancel_) cancel_(session);
  }

  TtsTextToSpeechAFunction speakA_ = nullptr;
  TtsTextToSpeechWFunction speakW_ = nullptr;
  TtsChangeSettingFunction change_ = nullptr;
  TtsTextToSpeechCancelFunction cancel_ = nullptr;
  CSpeechQueue<CTextToSpeechRequest> queue_;
  std::atomic<LONG> speaking_{-1};
};

namespace {

using TtsSettingsCalls = CSettingsCallsOf<CTextToSpeechInterface>;

// One flag for all interface objects, handed by address to Apply_speech_settings on each
// ApplySettings call.
bool g_bApplyingTtsSettings = false;

template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

// The allocation may fail and leave m_pWorker null; BindExports then refuses, and the speaking and
// queuing methods return 0.
CTextToSpeechInterface::CTextToSpeechInterface() : m_pWorker(new (std::nothrow) CTtsWorker) {}

// Shutdown comes first because the thread must be out of the engine before its libraries go. When
// the thread did not end, Shutdown has already given up the worker and set m_bKeepLoaded, and
// neither the module nor the components are freed here.
CTextToSpeechInterface::~CTextToSpeechInterface() {
  Shutdown();
  if (m_pWorker) m_pWorker->Release();
  m_pWorker = nullptr;
  if (m_bKeepLoaded) {
    // The thread may still be inside the engine: its libraries stay.
    m_bOwnsModule = FALSE;
    return;
  }
  Free_components(m_ahComponents);
}

BOOL CTextToSpeechInterface::Initialize(HMODULE module, BOOL ownsModule) {
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  return BindExports();
}

BOOL CTextToSpeechInterface::Initialize(LPCWSTR path) { return CTelnetExtensionInterface::Initialize(path); }

// Run before each binding, so that a binding that stops early leaves null pointers behind the
// failing export instead of addresses from an earlier module.
void CTextToSpeechInterface::ClearEntryPoints() {
  m_pfnTTS_Initialize = nullptr;
  m_pfnTTS_Shutdown = nullptr;
  m_pfnTTS_Available = nullptr;
  m_pfnTTS_TextToSpeechA = nullptr;
  m_pfnTTS_TextToSpeechW = nullptr;
  m_pfnTTS_TextToSpeechCancel = nullptr;
  m_pfnTTS_IsSettingAvailable = nullptr;
  m_pfnTTS_GetSetting = nullptr;
  m_pfnTTS_GetSettingMax = nullptr;
  m_pfnTTS_GetSettingValueDescA = nullptr;
  m_pfnTTS_GetSettingValueDescW = nullptr;
  m_pfnTTS_ChangeSetting = nullptr;
  m_pfnTTS_FindSettingValueA = nullptr;
  m_pfnTTS_FindSettingValueW = nullptr;
  m_pfnTTS_GetErrorDescA = nullptr;
  m_pfnTTS_GetErrorDescW = nullptr;
  m_pfnTTS_GetHeadsetSpeakerVolume = nullptr;
  m_pfnTTS_SetHeadsetSpeakerVolume = nullptr;
  m_pfnTTS_DoHeadsetSpeakerCalibration = nullptr;
}

// Binds the exports, hands copies to the worker, starts the thread and initializes the engine, in
// that order. A failure at the last step leaves the thread running until Shutdown stops it.
BOOL CTextToSpeechInterface::BindExports() {
  ClearEntryPoints();
  if (!m_pWorker || !m_pWorker->HandlesMade()) return FALSE;
  HMODULE module = m_hModule;
  // In the order of the data model; a missing required one fails at once.
#define QX_BIND(name, required)                                              \
  m_pfn##name = Bind<decltype(m_pfn##name)>(module, #name);                  \
  if ((required) && !m_pfn##name) {                                          \
    if (Log_enabled(LOG_WARNING))                                            \
      Log_line(LOG_WARNING, LOGMOD_EXTENSION, "TTS: %s not exported", #name); \
    return FALSE;                                                            \
  }
  // The name serves both as member and as export: TTS_Initialize fills m_pfnTTS_Initialize. An
  // optional export that is missing stays null and binding goes on.
  QX_BIND(TTS_Initialize, true)
  QX_BIND(TTS_Shutdown, false)
  QX_BIND(TTS_Available, true)
  QX_BIND(TTS_TextToSpeechA, true)
  QX_BIND(TTS_TextToSpeechW, false)
  QX_BIND(TTS_TextToSpeechCancel, false)
  QX_BIND(TTS_IsSettingAvailable, true)
  QX_BIND(TTS_GetSetting, true)
  QX_BIND(TTS_GetSettingMax, true)
  QX_BIND(TTS_GetSettingValueDescA, true)
  QX_BIND(TTS_GetSettingValueDescW, false)
  QX_BIND(TTS_ChangeSetting, true)
  QX_BIND(TTS_FindSettingValueA, true)
  QX_BIND(TTS_FindSettingValueW, false)
  QX_BIND(TTS_GetErrorDescA, false)
  QX_BIND(TTS_GetErrorDescW, false)
  QX_BIND(TTS_GetHeadsetSpeakerVolume, false)
  QX_BIND(TTS_SetHeadsetSpeakerVolume, false)
  QX_BIND(TTS_DoHeadsetSpeakerCalibration, false)
#undef QX_BIND
  m_pWorker->Bind(*this);
  if (!m_pWorker->Start()) return FALSE;
  // The engine's own result is kept, since Shutdown calls the engine's shutdown export only when
  // it is nonzero.
  m_lInitialized = m_pfnTTS_Initialize(g_hMainWnd, 0);
  return m_lInitialized ? TRUE : FALSE;
}

// Ends the thread first, then frees the queue, then shuts the engine down, so nothing is in use
// when it goes. The destructor calls this again after an explicit call; m_lInitialized is 0 by
// then, so the engine is not shut down twice.
void CTextToSpeechInterface::Shutdown() {
  if (m_pWorker && !m_pWorker->Stop(kThreadStopWaitMs)) {
    // The engine did not give its call up. Freeing the queue, the engine
    // or its library now would pull them from under the thread: they stay
    // with it (speech_worker.h).
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_STT, "TTS:Shutdown: the speech thread did not end; the engine stays loaded");
    m_bKeepLoaded = true;
    m_pWorker->Release();
    // With the pointer null, later calls to speak, queue or cancel return 0 instead of reaching
    // the abandoned worker.
    m_pWorker = nullptr;
    m_lInitialized = 0;
    return;
  }
  if (m_pWorker) m_pWorker->FreeQueue("Shutdown");
  if (m_pfnTTS_Shutdown && m_lInitialized) m_pfnTTS_Shutdown();
  m_lInitialized = 0;
}

// Modules moved here are held until the destructor, which frees them unless the engine has to stay
// loaded.
void CTextToSpeechInterface::TakeComponents(HMODULE (&components)[kComponentSlots]) {
  Move_components(m_ahComponents, components);
}

LONG CTextToSpeechInterface::Available(int session) {
  return m_pfnTTS_Available ? m_pfnTTS_Available(session) : 0;
}

// Returns 1 only if the queue is empty and the setting mutex can be had at once. The second test
// is needed because the thread removes an item before speaking it. The mutex is given back
// directly, so a caller that needs it must lock it again.
int CTextToSpeechInterface::TextToSpeechAllComplete() {
  if (!m_pWorker || !m_pWorker->QueueEmpty("TextToSpeechAllComplete")) return 0;
  if (!m_pWorker->TryLock(CSpeechWorker::kSettingMutex, "TextToSpeechAllComplete")) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_STT, "TTS:TextToSpeechAllComplete: Mutex m_hSettingMutex not available");
    return 0;
  }
  m_pWorker->Unlock(CSpeechWorker::kSettingMutex, "TextToSpeechAllComplete");
  return 1;
}

// Waits until nothing is queued or spoken, then speaks under the setting
// mutex; the per-call settings hold here too, for exactly this text.
LONG CTextToSpeechInterface::SpeakAtOnce(int session, const WCHAR* wide, const char* narrow, int wait,
                                         UINT_PTR completion, const std::vector<TemporarySetting>& temporary) {
  const char* operation = wide ? "TextToSpeechW" : "TextToSpeechA";
  while (!TextToSpeechAllComplete()) Sleep(kIdlePollMs);
  m_pWorker->LockServingMessages(CSpeechWorker::kSettingMutex, operation);
  // Changed only after the lock is held, so that no queued text is spoken with these values; the
  // old values return below before the unlock.
  for (auto it = temporary.rbegin(); it != temporary.rend(); ++it) ChangeSetting(session, it->name, it->value);
  const LONG result = m_pWorker->Speak(session, wide, narrow, wait, completion);
  for (auto it = temporary.rbegin(); it != temporary.rend(); ++it) ChangeSetting(session, it->name, it->previous);
  m_pWorker->Unlock(CSpeechWorker::kSettingMutex, operation);
  return result;
}

// With wait, returns the engine's result after speaking on the calling thread; without it, 1 once
// the text is queued and 0 when it could not be. The texts are copied into the queue item, so the
// caller's buffer may go after the call.
int CTextToSpeechInterface::TextToSpeechW(int session, const WCHAR* text, int wait, UINT_PTR completion,
                                         const char* settings) {
  if (!m_pWorker || !text) return 0;
  TtsSettingsCalls calls(this);
  std::vector<TemporarySetting> temporary;
  if (settings && settings[0]) temporary = Read_temporary_settings(&calls, session, settings);
  if (wait) return SpeakAtOnce(session, text, nullptr, wait, completion, temporary);
  // Without a thread nobody would take the item from the queue.
  if (!m_pWorker->HasThread()) return 0;
  auto* item = new (std::nothrow) CTextToSpeechRequest;
  if (!item) return 0;
  item->session = session;
  item->completion = completion;
  Copy_text(item->wide, text, "TextToSpeechW");
  // New values in front of the text and old ones behind it, each group in
  // the reverse order of the list, so that the changes hold exactly while
  // the text is spoken and come back undone in the right order.
  CTextToSpeechRequest* first = item;
  // The chain is built privately and appended as a whole; first and last mark its ends, and both
  // are the text itself when there are no settings.
  CTextToSpeechRequest* last = item;
  for (const TemporarySetting& setting : temporary) {
    CTextToSpeechRequest* change = New_setting_item(session, setting.name, setting.value);
    CTextToSpeechRequest* restore = New_setting_item(session, setting.name, setting.previous);
    // A setting is queued only as a pair: a change without its restore would outlast the text. If
    // either allocation failed both are dropped, and the text is spoken without that setting.
    if (!change || !restore) {
      delete change;
      delete restore;
      continue;
    }
    // With settings A and B, the first pass gives A, text, old A, and the second gives B, A, text,
    // old B, old A.
    change->next = first;
    first = change;
    restore->next = item->next;
    item->next = restore;
    // Only the first restore becomes the end of the chain, since later ones are inserted directly
    // behind the text and so before it.
    if (last == item) last = restore;
  }
  m_pWorker->Append(first, last, "TextToSpeechW");
  return 1;
}

// Works as TextToSpeechW does but takes no per-call settings, so a queued text is always a single
// item.
int CTextToSpeechInterface::TextToSpeechA(int session, const char* text, int wait, UINT_PTR completion) {
  if (!m_pWorker || !text) return 0;
  if (wait) return SpeakAtOnce(session, nullptr, text, wait, completion, {});
  if (!m_pWorker->HasThread()) return 0;
  auto* item = new (std::nothrow) CTextToSpeechRequest;
  if (!item) return 0;
  item->session = session;
  item->completion = completion;
  Copy_text(item->narrow, text, "TextToSpeechA");
  m_pWorker->Append(item, item, "TextToSpeechA");
  return 1;
}

// The change takes its turn in the queue: texts queued earlier are still spoken with the old
// value. A result of 1 means queued, not that the engine accepted the value.
int CTextToSpeechInterface::AddSettingToQueue(int session, const char* name, LONG value) {
  if (!m_pWorker || !m_pWorker->HasThread() || !name) return 0;
  CTextToSpeechRequest* item = New_setting_item(session, name, value);
  if (!item) return 0;
  m_pWorker->Append(item, item, "AddSettingToQueue");
  return 1;
}

// The queue is blanked before the engine is told to cancel; the other way round, the thread could
// start the next text as soon as the current one broke off. Blanking covers the queued texts of
// all sessions, while the engine call names only the given one. Without a cancel export the result
// is 1.
int CTextToSpeechInterface::TextToSpeechCancel(int session) {
  if (!m_pWorker) return 0;
  m_pWorker->EmptyTexts("TextToSpeechCancel");
  const int result = m_pfnTTS_TextToSpeechCancel ? m_pfnTTS_TextToSpeechCancel(session) : 1;
  m_pWorker->Wake();
  return result;
}

// Only packs the caller's name and value tables into options; Apply_speech_settings does the work,
// reaching this object through the calls adapter.
int CTextToSpeechInterface::ApplySettings(int session, const WCHAR* list, char (*names)[kTtsSettingNameSize],
                                          LONG* values, int* count, int tableSize, int showErrors) {
  TtsSettingsCalls calls(this);
  SpeechSettingsOptions options;
  options.prefix = "tts";
  options.showErrors = showErrors != 0;
  options.names = names;
  options.values = values;
  options.count = count;
  options.tableSize = tableSize;
  return Apply_speech_settings(&calls, session, list, options, &g_bApplyingTtsSettings);
}

LONG CTextToSpeechInterface::IsSettingAvailable(int session, const char* name) {
  return Call_export(m_pfnTTS_IsSettingAvailable, LONG{0}, session, name);
}

// The fallback handed to Call_export is -1, which a caller can tell from a setting whose value is
// 0.
LONG CTextToSpeechInterface::GetSetting(int session, const char* name) {
  return Call_export(m_pfnTTS_GetSetting, LONG{-1}, session, name);
}

LONG CTextToSpeechInterface::GetSettingMax(int session, const char* name) {
  return Call_export(m_pfnTTS_GetSettingMax, LONG{-1}, session, name);
}

// Never returns null: a missing export and a null from the engine both become an empty text, so
// callers can use the result unchecked.
const char* CTextToSpeechInterface::GetSettingValueDescA(int session, const char* name, LONG value) {
  const char* text = Call_export(m_pfnTTS_GetSettingValueDescA, static_cast<const char*>(nullptr), session, name, value);
  return text ? text : "";
}

LONG CTextToSpeechInterface::ChangeSetting(int session, const char* name, LONG value) {
  return Call_export(m_pfnTTS_ChangeSetting, LONG{0}, session, name, value);
}

LONG CTextToSpeechInterface::FindSettingValueA(int session, const char* name, const char* value, LONG exact) {
  return Call_export(m_pfnTTS_FindSettingValueA, LONG{-1}, session, name, value, exact);
}

LONG CTextToSpeechInterface::FindSettingValueW(int session, const char* name, const WCHAR* value, LONG exact) {
  return Call_export(m_pfnTTS_FindSettingValueW, LONG{-1}, session, name, value, exact);
}

LONG CTextToSpeechInterface::GetErrorDescA(int session, char* buffer, LONG size) {
  return Call_export(m_pfnTTS_GetErrorDescA, LONG{0}, session, buffer, size);
}

LONG CTextToSpeechInterface::DoHeadsetSpeakerCalibration(HWND owner, LONG a, LONG b) {
  return Call_export(m_pfnTTS_DoHeadsetSpeakerCalibration, LONG{0}, owner, a, b);
}
