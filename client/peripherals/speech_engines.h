// The text-to-speech and speech-to-text engines: extension kinds 8 and 9,
// loaded by path (speech_loader.h), owned by the extension manager like
// every other kind, each run through a queue that a speech thread of its
// own works off. The rest of the client calls the plain wrappers below,
// which answer a fixed result while an engine or one of its exports is
// missing.
#pragma once

#include <atomic>

#include "client/peripherals/extension_manager.h"
#include "client/peripherals/speech_settings.h"

// The previous values of the settings that a temporary settings list
// changed, to be queued back behind the speech.
constexpr int kTtsSavedSettingsMax = 20;
constexpr int kTtsSettingNameSize = kSpeechSettingNameSize;
struct TtsSavedSettings {
  char names[kTtsSavedSettingsMax][kTtsSettingNameSize];
  LONG values[kTtsSavedSettingsMax];
  int count;
};

// What the speech-to-text engine asks to have spoken (message 9464).
struct SpeechRequest {
  LONG session;
  const WCHAR* persistentSettings;  // a tts_ list, or null
  const WCHAR* temporarySettings;   // a tts_ list whose old values come back after the text, or null
  const WCHAR* text;                // or null
  LONG wait;
};

class CTtsWorker;
class CSttWorker;

class CTextToSpeechInterface : public CTelnetExtensionInterface {
 public:
  static constexpr int kComponentSlots = 10;
  static constexpr int kTextSize = 4300;  // a queued text, with its terminator

  CTextToSpeechInterface();
  ~CTextToSpeechInterface() override;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  BOOL Initialize(LPCWSTR path) override;
  // Binds the engine's exports, starts the speech thread and initialises
  // the engine; 1 when the engine says it is ready.
  BOOL BindExports();
  // Stops the thread, empties the queue and shuts the engine down.
  virtual void Shutdown();
  // The component libraries loaded before the engine; the object frees
  // them.
  void TakeComponents(HMODULE (&components)[kComponentSlots]);
  BOOL IsInitialized() const { return m_lInitialized != 0; }

  // The engine's work. Virtual so that a test can stand in for an engine.
  virtual LONG Available(int session);
  // wait != 0: waits for the queue and the engine to be idle, then speaks
  // at once and returns the engine's result. Otherwise queues the text
  // (with the per-call tts_ settings when given) and returns 1, or 0
  // without a thread.
  virtual int TextToSpeechW(int session, const WCHAR* text, int wait, UINT_PTR completion, const char* settings);
  virtual int TextToSpeechA(int session, const char* text, int wait, UINT_PTR completion);
  // Empties the texts of every queued item (their settings still change
  // and change back) and stops the speech in progress.
  virtual int TextToSpeechCancel(int session);
  // 1 when nothing is queued and the engine is neither speaking nor
  // changing a setting.
  virtual int TextToSpeechAllComplete();
  virtual int AddSettingToQueue(int session, const char* name, LONG value);
  // A tts_ settings list (speech_settings.h); old values are recorded into
  // the tables when given.
  virtual int ApplySettings(int session, const WCHAR* list, char (*names)[kTtsSettingNameSize], LONG* values,
                            int* count, int tableSize, int showErrors);

  LONG IsSettingAvailable(int session, const char* name);
  LONG GetSetting(int session, const char* name);
  LONG GetSettingMax(int session, const char* name);
  const char* GetSettingValueDescA(int session, const char* name, LONG value);
  LONG ChangeSetting(int session, const char* name, LONG value);
  LONG FindSettingValueA(int session, const char* name, const char* value, LONG exact);
  LONG FindSettingValueW(int session, const char* name, const WCHAR* value, LONG exact);
  LONG GetErrorDescA(int session, char* buffer, LONG size);
  LONG DoHeadsetSpeakerCalibration(HWND owner, LONG a, LONG b);

  LONG m_lInitialized = 0;
  TtsInitializeFunction m_pfnTTS_Initialize = nullptr;
  TtsShutdownFunction m_pfnTTS_Shutdown = nullptr;
  TtsAvailableFunction m_pfnTTS_Available = nullptr;
  TtsTextToSpeechAFunction m_pfnTTS_TextToSpeechA = nullptr;
  TtsTextToSpeechWFunction m_pfnTTS_TextToSpeechW = nullptr;
  TtsTextToSpeechCancelFunction m_pfnTTS_TextToSpeechCancel = nullptr;
  TtsIsSettingAvailableFunction m_pfnTTS_IsSettingAvailable = nullptr;
  TtsGetSettingFunction m_pfnTTS_GetSetting = nullptr;
  TtsGetSettingFunction m_pfnTTS_GetSettingMax = nullptr;
  TtsGetSettingValueDescAFunction m_pfnTTS_GetSettingValueDescA = nullptr;
  TtsGetSettingValueDescWFunction m_pfnTTS_GetSettingValueDescW = nullptr;
  TtsChangeSettingFunction m_pfnTTS_ChangeSetting = nullptr;
  TtsFindSettingValueAFunction m_pfnTTS_FindSettingValueA = nullptr;
  TtsFindSettingValueWFunction m_pfnTTS_FindSettingValueW = nullptr;
  TtsGetErrorDescAFunction m_pfnTTS_GetErrorDescA = nullptr;
  TtsGetErrorDescWFunction m_pfnTTS_GetErrorDescW = nullptr;
  TtsGetHeadsetSpeakerVolumeFunction m_pfnTTS_GetHeadsetSpeakerVolume = nullptr;
  TtsSetHeadsetSpeakerVolumeFunction m_pfnTTS_SetHeadsetSpeakerVolume = nullptr;
  TtsDoHeadsetSpeakerCalibrationFunction m_pfnTTS_DoHeadsetSpeakerCalibration = nullptr;

 private:
  void ClearEntryPoints();
  LONG SpeakAtOnce(int session, const WCHAR* wide, const char* narrow, int wait, UINT_PTR completion,
                   const std::vector<TemporarySetting>& temporary);

  CTtsWorker* m_pWorker;
  HMODULE m_ahComponents[kComponentSlots] = {};
  bool m_bKeepLoaded = false;  // the thread would not end: the engine stays
};

class CSpeechToTextInterface : public CTelnetExtensionInterface {
 public:
  static constexpr int kComponentSlots = 50;
  static constexpr int kGrammarSize = 256;
  static constexpr int kLogMessageSize = 200;

  CSpeechToTextInterface();
  ~CSpeechToTextInterface() override;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  BOOL Initialize(LPCWSTR path) override;
  BOOL BindExports();
  virtual void Shutdown();
  void TakeComponents(HMODULE (&components)[kComponentSlots]);
  BOOL IsInitialized() const { return m_lInitialized != 0; }

  // The engine's work. Virtual so that a test can stand in for an engine.
  virtual LONG Available(int session);
  virtual LONG PreloadGrammar(int session, const char* grammar);
  // A recognition into `result` (capacity in UTF-16 units). With a `done`
  // or `resultValue` pointer it is queued for the speech thread, which sets
  // *resultValue and then *done when it has ended (1 when queued, 0 when
  // it cannot be); otherwise it runs at once and its result is returned.
  // A recognised text that is a local action is performed with `mode`
  // (on the thread that made the interface) and counts as not recognised.
  virtual int SpeechToTextW(int session, WCHAR* result, int capacity, const char* grammar, WCHAR* second,
                            int secondCapacity, LONG* confidence, LONG* secondValue, int mode,
                            std::atomic<LONG>* done, std::atomic<LONG>* resultValue, const char* logMessage);
  // Ends every queued request (of any session: done, result 0) and the
  // engine's recognition when it is the session's or `always` is set.
  virtual void SpeechToTextCancel(int session, int always);
  // The request being worked on lets go of each of its pointers that
  // equals one of these: after this none of them is written again.
  virtual void DeleteMemoryReferences(const void* done, const void* resultValue, const void* result);
  virtual LONG GetLastConfidenceValue(int session);
  // The engine's last error text (empty when none), at most size - 1 units.
  virtual void GetErrorDesc(int session, WCHAR* buffer, int size);
  virtual int ApplySettings(int session, const WCHAR* list);
  virtual LONG SetAudioTestFile(int session, const WCHAR* path, LONG a, LONG b);

  LONG IsSettingAvailable(int session, const char* name);
  LONG GetSetting(int session, const char* name);
  LONG GetSettingMax(int session, const char* name);
  const char* GetSettingValueDescA(int session, const char* name, LONG value);
  LONG ChangeSetting(int session, const char* name, LONG value);
  LONG FindSettingValueA(int session, const char* name, const char* value, LONG exact);
  LONG FindSettingValueW(int session, const char* name, const WCHAR* value, LONG exact);
  const WCHAR* GetUserW(int session, LONG a, LONG b);
  LONG ChangeUserW(int session, const WCHAR* user);
  LONG GetErrorDescA(int session, char* buffer, LONG size);
  LONG DoMicrophoneCalibration(HWND owner);
  LONG SetTextToSpeechCallback(SttSpeakCallback callback);

  LONG m_lInitialized = 0;
  SttInitializeFunction m_pfnSTT_Initialize = nullptr;
  SttShutdownFunction m_pfnSTT_Shutdown = nullptr;
  SttAvailableFunction m_pfnSTT_Available = nullptr;
  SttSpeechToTextAFunction m_pfnSTT_SpeechToTextA = nullptr;
  SttSpeechToTextWFunction m_pfnSTT_SpeechToTextW = nullptr;
  SttSpeechToTextExAFunction m_pfnSTT_SpeechToTextExA = nullptr;
  SttSpeechToTextExWFunction m_pfnSTT_SpeechToTextExW = nullptr;
  SttSpeechToTextCancelFunction m_pfnSTT_SpeechToTextCancel = nullptr;
  SttIsSettingAvailableFunction m_pfnSTT_IsSettingAvailable = nullptr;
  SttGetSettingFunction m_pfnSTT_GetSetting = nullptr;
  SttGetSettingFunction m_pfnSTT_GetSettingMax = nullptr;
  SttGetSettingValueDescAFunction m_pfnSTT_GetSettingValueDescA = nullptr;
  SttGetSettingValueDescWFunction m_pfnSTT_GetSettingValueDescW = nullptr;
  SttChangeSettingFunction m_pfnSTT_ChangeSetting = nullptr;
  SttFindSettingValueAFunction m_pfnSTT_FindSettingValueA = nullptr;
  SttFindSettingValueWFunction m_pfnSTT_FindSettingValueW = nullptr;
  SttGetUserAFunction m_pfnSTT_GetUserA = nullptr;
  SttGetUserWFunction m_pfnSTT_GetUserW = nullptr;
  SttChangeUserAFunction m_pfnSTT_ChangeUserA = nullptr;
  SttChangeUserWFunction m_pfnSTT_ChangeUserW = nullptr;
  SttPreloadGrammarFunction m_pfnSTT_PreloadGrammar = nullptr;
  SttGetErrorDescAFunction m_pfnSTT_GetErrorDescA = nullptr;
  SttGetErrorDescWFunction m_pfnSTT_GetErrorDescW = nullptr;
  SttGetMicrophoneVolumeFunction m_pfnSTT_GetMicrophoneVolume = nullptr;
  SttSetMicrophoneVolumeFunction m_pfnSTT_SetMicrophoneVolume = nullptr;
  SttDoMicrophoneCalibrationFunction m_pfnSTT_DoMicrophoneCalibration = nullptr;
  SttSetTextToSpeechCallbackWFunction m_pfnSTT_SetTextToSpeechCallbackW = nullptr;
  SttGetLastConfidenceValueFunction m_pfnSTT_GetLastConfidenceValue = nullptr;
  SttLogMessageFunction m_pfnSTT_LogMessage = nullptr;
  SttSetAudioTestFileAFunction m_pfnSTT_SetAudioTestFileA = nullptr;
  SttSetAudioTestFileWFunction m_pfnSTT_SetAudioTestFileW = nullptr;

 private:
  void ClearEntryPoints();

  CSttWorker* m_pWorker;
  HMODULE m_ahComponents[kComponentSlots] = {};
  bool m_bKeepLoaded = false;
  HWND m_hHelperWindow = nullptr;  // recognised local actions run on its thread
};

extern CTextToSpeechInterface* g_pTextToSpeech;
extern CSpeechToTextInterface* g_pSpeechToText;

CTelnetExtensionInterface* Create_text_to_speech_interface();
CTelnetExtensionInterface* Create_speech_to_text_interface();

// Find and load the engines; nonzero when the global is set. *reboot is
// set when an engine's folder was registered in the loader's path and the
// device must be restarted before the engine can load.
int Load_text_to_speech_engine(BOOL* reboot);
int Load_speech_to_text_engine(BOOL* reboot);
// The start-up's part after both loaders: an engine that is not ready is
// shut down and dropped, and the recogniser may speak through the speaker
// when both remain.
void Keep_available_speech_engines();
// The start-up's speech: both loaders, the question whether to reboot when
// one of them registered its engine's folder (a Yes reboots), then the
// engines that are ready are kept. Nonzero when one is.
int Load_speech_engines(HWND owner);
// The client's end: the recogniser first, then the speaker.
void Shutdown_speech_engines();

// What the recognition engine calls to have text spoken: message 9464 to
// the main window, whose answer it returns.
LONG Stt_speak_callback(LONG session, const WCHAR* persistentSettings, const WCHAR* temporarySettings,
                        const WCHAR* text, LONG wait);
// Message 9464: the settings and the text of the request; 0 for a null
// request, a settings list that applied nothing or a text not queued.
LRESULT Perform_speech_request(const SpeechRequest* request);

// The text-to-speech wrappers.
int Tts_engine_available(int session);
int Tts_engine_cancel(int session);
int Tts_engine_is_setting_available(int session, const char* name);
int Tts_engine_get_setting(int session, const char* name);
int Tts_engine_get_setting_max(int session, const char* name);
const char* Tts_engine_get_setting_value_desc(int session, const char* name, int value);
int Tts_engine_change_setting(int session, const char* name, int value);
int Tts_engine_find_setting_value(int session, const char* name, const char* value, int exact);
// 1 when nothing is queued or being spoken; also 1 without an engine, so
// that nobody waits for speech that will never come.
int Tts_engine_all_complete();
void Tts_engine_get_error_desc_ansi(int session, char* buffer, int size);
int Tts_engine_has_speaker_calibration();
int Tts_engine_do_speaker_calibration(HWND owner, LONG a = 0, LONG b = 0);
// A list of tts_name=value items (separated by "," or ";"); with the tables
// the values it replaced are recorded. Nonzero when an item was applied.
// Without an engine nothing is, and with `showErrors` every item is told
// as not supported.
int Tts_engine_apply_settings(int session, const WCHAR* list, char (*names)[kTtsSettingNameSize], LONG* values,
                              int* count, int tableSize, int showErrors);
int Tts_engine_add_setting_to_queue(int session, const char* name, int value);
int Tts_engine_speak_ansi(int session, const char* text, int wait, UINT_PTR completion);
int Tts_engine_speak(int session, const WCHAR* text, int wait, UINT_PTR completion);
int Tts_engine_speak_with_settings(int session, const WCHAR* text, int wait, UINT_PTR completion,
                                   const char* settings);

// The speech-to-text wrappers.
int Stt_engine_available(int session);
int Stt_engine_cancel(int session);
int Stt_engine_is_setting_available(int session, const char* name);
int Stt_engine_get_setting(int session, const char* name);
int Stt_engine_get_setting_max(int session, const char* name);
const char* Stt_engine_get_setting_value_desc(int session, const char* name, int value);
int Stt_engine_change_setting(int session, const char* name, int value);
int Stt_engine_find_setting_value(int session, const char* name, const char* value, int exact);
const WCHAR* Stt_engine_get_user(int session, LONG a, LONG b);
int Stt_engine_change_user(int session, const WCHAR* user);
void Stt_engine_get_error_desc_ansi(int session, char* buffer, int size);
void Stt_engine_get_error_desc(int session, WCHAR* buffer, int size);
int Stt_engine_has_microphone_calibration();
int Stt_engine_do_microphone_calibration(HWND owner);
int Stt_engine_get_last_confidence_value(int session);
int Stt_engine_set_audio_test_file(int session, const WCHAR* path, LONG a, LONG b);
// A list of stt_name=value items; nonzero when one was applied. Errors are
// shown ("Setting Error").
int Stt_engine_apply_settings(int session, const WCHAR* list);
void Stt_engine_delete_memory_references(const void* done, const void* resultValue, const void* result);
// A recognition (see CSpeechToTextInterface::SpeechToTextW); counts as
// activity.
int Stt_engine_speech_to_text(int session, WCHAR* result, int capacity, const char* grammar, WCHAR* second,
                              int secondCapacity, LONG* confidence, LONG* secondValue, int mode,
                              std::atomic<LONG>* done, std::atomic<LONG>* resultValue, const char* logMessage);
