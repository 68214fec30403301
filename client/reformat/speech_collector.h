// What one step of a screen's support actions, and one pass over the
// closing actions, says: the texts of consecutive speech actions joined
// into one utterance, their persistent settings joined, and the temporary
// settings of one action; spoken together at the end of the step.
#pragma once

#include <string>

#include "platform/windows.h"

// The text to speak holds up to 10000 characters; collecting stops once
// the text or the persistent settings pass 5000.
constexpr size_t kSpokenTextMax = 10000;
constexpr size_t kSpokenTextEnough = 5000;
constexpr size_t kTemporarySettingsMax = 2000;

class SpeechCollector {
 public:
  explicit SpeechCollector(size_t persistentMax) : persistentMax_(persistentMax) {}

  bool HasText() const { return !text_.empty(); }
  // Text or persistent settings: what a script or a recognition waits for.
  bool HasTextOrSettings() const { return !text_.empty() || !persistent_.empty(); }
  // Temporary settings are taken, or enough is collected for one utterance.
  bool Full() const {
    return !temporary_.empty() || text_.size() > kSpokenTextEnough || persistent_.size() > kSpokenTextEnough;
  }

  // A speech action's text, its escapes decoded (a backslash and two
  // hexadecimal digits give that character, two backslashes one), then a
  // blank; its settings joined to the persistent ones and its temporary
  // settings taken.
  void AddAction(const WCHAR* text, const char* settings, const char* temporary);
  // The same for a text taken from the screen, as it stands.
  void AddScreenText(const WCHAR* text, const char* settings, const char* temporary);
  // A text as it stands, then a blank.
  void AddText(const WCHAR* text);

  // Speaks what was collected for the session: the persistent settings,
  // then the temporary ones (keeping the values they replace), the text,
  // and the replaced values queued behind it. An engine that cannot speak
  // is told once per run ("Text-to-Speech is not available.").
  void Speak(int session);

 private:
  void Append(std::u16string* to, const WCHAR* text, size_t max);
  void AddSettings(const char* settings, const char* temporary);

  size_t persistentMax_;
  std::u16string text_;
  std::u16string persistent_;
  std::u16string temporary_;
};

// Whether the text-to-speech engine is still speaking for the session: an
// engine that is not there never is.
bool Tts_still_speaking(int session);

// Test control: the once-per-run notices may show again.
void Reset_speech_notices();
// Shows "Speech-to-Text is not available." the first time in the run.
void Tell_speech_to_text_not_available();
