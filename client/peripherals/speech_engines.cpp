// Until the speech engines are built, none loads.
#include "client/peripherals/speech_engines.h"

#include <iterator>
#include <new>

#include "client/shell/message_box.h"
#include "client/shell/standin_notice.h"
#include "client/shell/startup.h"
#include "shared/text/text.h"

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
int Stt_engine_get_last_confidence_value(int session) {
  return g_pSpeechToText ? g_pSpeechToText->GetLastConfidenceValue(session) : 0;
}
// Without an engine nothing speaks and nothing is recognised.
int Tts_engine_all_complete() {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Speech");
  return g_pTextToSpeech ? g_pTextToSpeech->TextToSpeechAllComplete() : 1;
}
void Stt_engine_cancel(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Speech");
  if (g_pSpeechToText) g_pSpeechToText->SpeechToTextCancel(session, 1);
}
int Stt_engine_has_microphone_calibration() { return 0; }
int Stt_engine_do_microphone_calibration() { return 0; }
int Tts_engine_has_speaker_calibration() { return 0; }
int Tts_engine_do_speaker_calibration() { return 0; }

// --- The speech calls of the reformatter -----------------------------------

namespace {

bool Is_space(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Every item of a tts_ settings list told as the settings parser tells an
// unknown setting, which is what each is without an engine.
void Tell_tts_settings_unsupported(const WCHAR* list) {
  constexpr int kNameMax = 195;
  const WCHAR* at = list;
  while (at && *at) {
    while (Is_space(*at)) ++at;
    if (!*at) break;
    if ((at[0] | 0x20) == u't' && (at[1] | 0x20) == u't' && (at[2] | 0x20) == u's' && at[3] == u'_') at += 4;
    const WCHAR* equal = at;
    while (*equal && *equal != u'=') ++equal;
    WCHAR text[400];
    if (!*equal || equal - at > kNameMax) {
      StringCchPrintfW(text, std::size(text), u"The setting \"tts_%ls\" must be followed by an equal sign ('=').", at);
      Message_box(g_hTerminalWnd, text, u"Setting Error", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    char name[201];
    int length = Utf16_to_utf8(name, sizeof name, at, static_cast<int>(equal - at));
    while (length > 0 && name[length - 1] == ' ') name[--length] = 0;
    at = equal + 1;
    while (Is_space(*at)) ++at;
    if (*at == u'"') {
      ++at;
      while (*at && *at != u'"') ++at;
      if (*at) ++at;
      while (Is_space(*at)) ++at;
    } else {
      while (*at && *at != u',' && *at != u';') ++at;
    }
    StringCchPrintfW(text, std::size(text), u"The setting tts_%hs is not supported.", name);
    Message_box(g_hTerminalWnd, text, u"Setting Error", MB_OK | MB_ICONEXCLAMATION);
    if (*at == u',' || *at == u';') ++at;
  }
}

}  // namespace

int Tts_engine_available(int session) { return g_pTextToSpeech ? g_pTextToSpeech->Available(session) : 0; }

int Tts_engine_speak(int session, const WCHAR* text) {
  return g_pTextToSpeech ? g_pTextToSpeech->Speak(session, text, nullptr) : 0;
}

int Tts_engine_apply_settings(int session, const WCHAR* list, TtsSavedSettings* saved, int showErrors) {
  if (g_pTextToSpeech) return g_pTextToSpeech->ApplySettings(session, list, saved, showErrors);
  if (showErrors) Tell_tts_settings_unsupported(list);
  return 0;
}

int Tts_engine_add_setting_to_queue(int session, const char* name, int value) {
  return g_pTextToSpeech ? g_pTextToSpeech->AddSettingToQueue(session, name, value) : 0;
}

int Stt_engine_available(int session) { return g_pSpeechToText ? g_pSpeechToText->Available(session) : 0; }

int Stt_engine_speech_to_text(int session, WCHAR* result, int capacity, const char* grammar,
                              std::atomic<LONG>* done, std::atomic<LONG>* recognised, const char* label, int mode) {
  return g_pSpeechToText ? g_pSpeechToText->SpeechToTextW(session, result, capacity, grammar, done, recognised, label, mode)
                         : 0;
}

void Stt_engine_delete_memory_references(const void* done, const void* recognised, const void* result) {
  if (g_pSpeechToText) g_pSpeechToText->DeleteMemoryReferences(done, recognised, result);
}

void Stt_engine_get_error_desc(int session, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (g_pSpeechToText) g_pSpeechToText->GetErrorDescW(session, buffer, size);
  buffer[size - 1] = 0;
}

int Stt_engine_apply_settings(int session, const WCHAR* list) {
  return g_pSpeechToText ? g_pSpeechToText->ApplySettings(session, list) : 0;
}

int Stt_engine_set_audio_test_file(int session, const WCHAR* path, int restart, int audible) {
  return g_pSpeechToText ? g_pSpeechToText->SetAudioTestFile(session, path, restart, audible) : 0;
}
