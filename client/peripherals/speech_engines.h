// The text-to-speech and speech-to-text engines as the shell uses them.
#pragma once

#include <atomic>

#include "client/peripherals/extension_manager.h"

// The previous values of settings that a temporary settings list changed,
// to be queued back behind the speech.
constexpr int kTtsSavedSettingsMax = 20;
constexpr int kTtsSettingNameSize = 100;
struct TtsSavedSettings {
  char names[kTtsSavedSettingsMax][kTtsSettingNameSize];
  int values[kTtsSavedSettingsMax];
  int count;
};

// The engines are extension kinds 8 and 9, owned by the extension manager
// like every other kind: the start-up unloads one that is not available.
class CTextToSpeechInterface : public CTelnetExtensionInterface {
 public:
  virtual int IsAvailable() { return 0; }
  virtual void Shutdown() {}
  // The engine's "language" property (empty when unknown).
  virtual const WCHAR* Language() { return u""; }
  virtual int TextToSpeechW(const WCHAR*) { return 0; }

  // What the reformatter asks of an engine; as they stand they answer as
  // an engine that offers nothing.
  virtual int Available(int session) { return 0; }
  virtual int TextToSpeechAllComplete() { return 1; }
  // Queues the text (with temporary settings when given); nonzero when
  // queued.
  virtual int Speak(int session, const WCHAR* text, const char* settings) { return 0; }
  // A tts_ settings list (see Tts_engine_apply_settings).
  virtual int ApplySettings(int session, const WCHAR* list, TtsSavedSettings* saved, int showErrors) { return 0; }
  virtual int AddSettingToQueue(int session, const char* name, int value) { return 0; }
};

using SpeakCallback = int (*)(const WCHAR* text);

class CSpeechToTextInterface : public CTelnetExtensionInterface {
 public:
  virtual int IsAvailable() { return 0; }
  virtual void Shutdown() {}
  virtual void SetTextToSpeechCallback(SpeakCallback callback) { m_pfnSpeak = callback; }
  // Loads a recognition grammar ahead of its first use; 0 for an engine that
  // cannot.
  virtual int PreloadGrammar(int session, const char* grammar) { return 0; }

  // What the reformatter asks of an engine; as they stand they answer as
  // an engine that offers nothing.
  virtual int Available(int session) { return 0; }
  // Starts (or queues) a recognition that fills `result` (capacity in
  // UTF-16 units), then `recognised` and last `done` from the engine's
  // thread; a recognised text that is a local action is performed with
  // `mode` instead. Nonzero when started.
  virtual int SpeechToTextW(int session, WCHAR* result, int capacity, const char* grammar,
                            std::atomic<LONG>* done, std::atomic<LONG>* recognised, const char* label,
                            int mode) {
    return 0;
  }
  // Ends the queued recognitions (done, nothing recognised) and the running
  // one of the session (any session when `always`).
  virtual void SpeechToTextCancel(int session, int always) {}
  // The engine lets go of a request's memory: after this none of the
  // pointers is written again.
  virtual void DeleteMemoryReferences(const void* done, const void* recognised, const void* result) {}
  virtual int GetLastConfidenceValue(int session) { return 0; }
  virtual void GetErrorDescW(int session, WCHAR* buffer, int size) {}
  virtual int ApplySettings(int session, const WCHAR* list) { return 0; }
  // Recognitions read this audio file instead of the microphone.
  virtual int SetAudioTestFile(int session, const WCHAR* path, int restart, int audible) { return 0; }

 protected:
  SpeakCallback m_pfnSpeak = nullptr;
};

extern CTextToSpeechInterface* g_pTextToSpeech;
extern CSpeechToTextInterface* g_pSpeechToText;

CTelnetExtensionInterface* Create_text_to_speech_interface();
CTelnetExtensionInterface* Create_speech_to_text_interface();

// Load the engines (null globals when none); *rebootNeeded is set when the
// device must be rebooted before the engine can work.
void Load_text_to_speech_engine(BOOL* rebootNeeded);
void Load_speech_to_text_engine(BOOL* rebootNeeded);
// Lets the speech-to-text engine speak through the text-to-speech engine.
int Stt_speak_callback(const WCHAR* text);
LRESULT Perform_speech_request(WPARAM wParam, LPARAM lParam);
int Stt_engine_get_last_confidence_value(int session);
// Nonzero when the text-to-speech engine has nothing left to say.
int Tts_engine_all_complete();
// Ends the recognition running for the session, if any.
void Stt_engine_cancel(int session);

// The speech calls of the reformatter, each answering as an engine without
// the facility (0, empty) while none is loaded.
int Tts_engine_available(int session);
// Queues the text; nonzero when queued.
int Tts_engine_speak(int session, const WCHAR* text);
// Applies a list of tts_name=value items (separated by "," or ";"); with
// `saved` the values they replaced are recorded. Nonzero when an item was
// applied. Without an engine nothing is, and with `showErrors` every item
// is told as not supported.
int Tts_engine_apply_settings(int session, const WCHAR* list, TtsSavedSettings* saved, int showErrors);
int Tts_engine_add_setting_to_queue(int session, const char* name, int value);
int Stt_engine_available(int session);
// Starts a recognition (see SpeechToTextW); mode 1 is a script's.
int Stt_engine_speech_to_text(int session, WCHAR* result, int capacity, const char* grammar,
                              std::atomic<LONG>* done, std::atomic<LONG>* recognised, const char* label,
                              int mode = 1);
void Stt_engine_delete_memory_references(const void* done, const void* recognised, const void* result);
// The engine's last error text (empty when none), at most size - 1 units.
void Stt_engine_get_error_desc(int session, WCHAR* buffer, int size);
// Applies a list of stt_name=value items; nonzero when one was applied.
int Stt_engine_apply_settings(int session, const WCHAR* list);
int Stt_engine_set_audio_test_file(int session, const WCHAR* path, int restart, int audible);
int Stt_engine_has_microphone_calibration();
int Stt_engine_do_microphone_calibration();
int Tts_engine_has_speaker_calibration();
int Tts_engine_do_speaker_calibration();
