/*
 * Builds one utterance in three strings and hands it to the speech engine. Texts and persistent
 * settings are appended, while later temporary settings replace earlier ones. Speak sends the
 * strings in a fixed order and then empties them, so the collector can be filled again. Two flags
 * shared by all collectors keep each missing-engine notice to one showing until
 * Reset_speech_notices.
 */
#include "client/reformat/speech_collector.h"

#include "client/peripherals/speech_engines.h"
#include "client/reformat/reformat_log.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

bool g_toldNoSpeech = false;
bool g_toldNoRecognition = false;

int Hex_digit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 0x66, which gives 15.
  if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') return (c | 0x20) - u'a' + 10;
  return -1;
}

}  // namespace

// A null text adds nothing, and whatever goes beyond max is dropped without notice.
void SpeechCollector::Append(std::u16string* to, const WCHAR* text, size_t max) {
  for (const WCHAR* at = text; at && *at && to->size() < max; ++at) to->push_back(*at);
}

void SpeechCollector::AddAction(const WCHAR* text, const char* settings, const char* temporary) {
  for (const WCHAR* at = text; *at && text_.size() < kSpokenTextMax; ++at) {
    WCHAR c = *at;
    // A backslash with 41 gives 4 * 16 + 1 = 65, 'A'. A backslash followed by neither a second one
    // nor two hexadecimal digits stays as it is. at[2] is read only when at[1] is a digit, so the
    // terminator is not passed.
    if (c == u'\\') {
      if (at[1] == u'\\') {
        ++at;
      } else if (Hex_digit(at[1]) >= 0 && Hex_digit(at[2]) >= 0) {
        c = static_cast<WCHAR>(Hex_digit(at[1]) * 16 + Hex_digit(at[2]));
        at += 2;
      }
    }
    text_.push_back(c);
  }
  Append(&text_, u" ", kSpokenTextMax);
  AddSettings(settings, temporary);
}

void SpeechCollector::AddScreenText(const WCHAR* text, const char* settings, const char* temporary) {
  AddText(text);
  AddSettings(settings, temporary);
}

void SpeechCollector::AddSettings(const char* settings, const char* temporary) {
  WCHAR wide[kTemporarySettingsMax];
  if (settings && *settings) {
    Utf8_to_utf16(wide, kTemporarySettingsMax, settings, -1);
    Append(&persistent_, wide, persistentMax_);
  }
  if (temporary && *temporary) {
    if (!temporary_.empty() && Log_enabled(LOG_ASSERT))
      LOG_ASSERT_FAILED(kReformatLogMask, "wszTextToSpeechTemporarySettings[ 0 ] == '\\0'");
    Utf8_to_utf16(wide, kTemporarySettingsMax, temporary, -1);
    temporary_.assign(wide);
  }
}

void SpeechCollector::AddText(const WCHAR* text) {
  Append(&text_, text, kSpokenTextMax);
  Append(&text_, u" ", kSpokenTextMax);
}

void SpeechCollector::Speak(int session) {
  if (!persistent_.empty()) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter applying text-to-speech persistent settings: \"%ls\"", persistent_.c_str());
    Tts_engine_apply_settings(session, persistent_.c_str(), nullptr, nullptr, nullptr, 0, 0);
  }
  // The count stays 0 without temporary settings, and the loop at the end then queues nothing.
  TtsSavedSettings saved{};
  if (!temporary_.empty()) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter applying text-to-speech temporary settings: \"%ls\"", temporary_.c_str());
    Tts_engine_apply_settings(session, temporary_.c_str(), saved.names, saved.values, &saved.count,
                              kTtsSavedSettingsMax, 0);
  }
  if (!text_.empty()) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter playing text: \"%ls\"", text_.c_str());
    if (!Tts_engine_speak(session, text_.c_str(), 0, 0)) {
      if (!g_toldNoSpeech) {
        // Set before the box is shown, so that a nested call while it is open does not show a
        // second one.
        g_toldNoSpeech = true;
        Message_box(g_hTerminalWnd, u"Text-to-Speech is not available.", u"Text-to-Speech Error", MB_OK | MB_ICONSTOP);
      }
      REFORMAT_LOG(LOG_WARNING, "Reformatter Text-to-Speech error");
    }
  }
  for (int i = 0; i < saved.count && i < kTtsSavedSettingsMax; ++i)
    Tts_engine_add_setting_to_queue(session, saved.names[i], saved.values[i]);
  text_.clear();
  persistent_.clear();
  temporary_.clear();
}

// Availability is tested first, so a missing engine cannot keep a waiting action pending.
bool Tts_still_speaking(int session) { return Tts_engine_available(session) && !Tts_engine_all_complete(); }

void Reset_speech_notices() {
  g_toldNoSpeech = false;
  g_toldNoRecognition = false;
}

void Tell_speech_to_text_not_available() {
  if (g_toldNoRecognition) return;
  g_toldNoRecognition = true;
  Message_box(g_hTerminalWnd, u"Speech-to-Text is not available.", u"Speech-to-Text Error", MB_OK | MB_ICONSTOP);
}
