// Until the speech engines are built, none loads.
#include "client/peripherals/speech_engines.h"

#include <new>

#include "client/shell/standin_notice.h"

CTextToSpeechInterface* g_pTextToSpeech = nullptr;
CSpeechToTextInterface* g_pSpeechToText = nullptr;

namespace {
bool g_warned = false;
}  // namespace

CTelnetExtensionInterface* Create_text_to_speech_interface() {
  return new (std::nothrow) CTextToSpeechInterface;
}
CTelnetExtensionInterface* Create_speech_to_text_interface() {
  return new (std::nothrow) CSpeechToTextInterface;
}

void Load_text_to_speech_engine(BOOL* rebootNeeded) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Speech");
  if (rebootNeeded) *rebootNeeded = FALSE;
}

void Load_speech_to_text_engine(BOOL* rebootNeeded) {
  if (rebootNeeded) *rebootNeeded = FALSE;
}

int Stt_speak_callback(const WCHAR* text) {
  return g_pTextToSpeech ? g_pTextToSpeech->TextToSpeechW(text) : 0;
}

LRESULT Perform_speech_request(WPARAM, LPARAM) { return 0; }
int Stt_engine_get_last_confidence_value(int) { return 0; }
// Without an engine nothing speaks and nothing is recognised.
int Tts_engine_all_complete() {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Speech");
  return 1;
}
void Stt_engine_cancel(int) { Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Speech"); }
int Stt_engine_has_microphone_calibration() { return 0; }
int Stt_engine_do_microphone_calibration() { return 0; }
int Tts_engine_has_speaker_calibration() { return 0; }
int Tts_engine_do_speaker_calibration() { return 0; }
