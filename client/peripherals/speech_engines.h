// The text-to-speech and speech-to-text engines as the shell uses them.
#pragma once

#include "client/peripherals/extension_manager.h"

// The engines are extension kinds 8 and 9, owned by the extension manager
// like every other kind: the start-up unloads one that is not available.
class CTextToSpeechInterface : public CTelnetExtensionInterface {
 public:
  virtual int IsAvailable() { return 0; }
  virtual void Shutdown() {}
  // The engine's "language" property (empty when unknown).
  virtual const WCHAR* Language() { return u""; }
  virtual int TextToSpeechW(const WCHAR*) { return 0; }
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
int Stt_engine_has_microphone_calibration();
int Stt_engine_do_microphone_calibration();
int Tts_engine_has_speaker_calibration();
int Tts_engine_do_speaker_calibration();
