// The settings lists of the speech engines: "tts_rate=5; tts_voice=\"Anna\""
// from scripts, reformatter actions and page commands (the same form with
// "stt_" for recognition), and the per-call "tts_name=value" lists of one
// spoken text. The engine is reached through the few calls the lists need.
#pragma once

#include <vector>

#include "platform/windows.h"

constexpr int kSpeechSettingNameSize = 100;  // a recorded name, with its terminator

class CSpeechSettingsEngine {
 public:
  // A setting's largest value index; negative when the engine does not know
  // the setting.
  virtual LONG GetSettingMax(int session, const char* name) = 0;
  virtual LONG GetSetting(int session, const char* name) = 0;
  virtual LONG ChangeSetting(int session, const char* name, LONG value) = 0;  // nonzero: applied
  // The index of a value's text, negative when none matches (or when the
  // engine cannot look texts up).
  virtual LONG FindSettingValueW(int session, const char* name, const WCHAR* value) = 0;
  virtual LONG FindSettingValueA(int session, const char* name, const char* value) = 0;
  // The engine's last error text, empty when it has none.
  virtual void GetErrorText(int session, WCHAR* buffer, int size) { buffer[0] = 0; }

 protected:
  ~CSpeechSettingsEngine() = default;
};

// How a list is applied. The old values of the settings it changed are
// recorded into `names`/`values` (when given) up to `tableSize`, counted
// in *count.
struct SpeechSettingsOptions {
  const char* prefix = "tts";   // "tts" or "stt"
  bool showErrors = false;      // message boxes "Setting Error" on the terminal window
  // The recognition engine's lists: a value that cannot be applied asks the
  // engine why, and says nothing when it is busy calibrating.
  bool askEngineWhy = false;
  char (*names)[kSpeechSettingNameSize] = nullptr;
  LONG* values = nullptr;
  int* count = nullptr;
  int tableSize = 0;
};

// Nonzero when at least one item was applied and no item lacked its equal
// sign. A call made while another list of the same `guard` is being
// applied (a message box lets window messages through) returns 0 at once.
int Apply_speech_settings(CSpeechSettingsEngine* engine, int session, const WCHAR* list,
                          const SpeechSettingsOptions& options, bool* guard);

// One setting of a per-call list: the value it takes while the text is
// spoken and the one it had before.
struct TemporarySetting {
  char name[kSpeechSettingNameSize];
  LONG value;
  LONG previous;
};
// The per-call list (items "tts_name=value" separated by ",", at most 4299
// characters read): the settings whose value it changes, in list order.
std::vector<TemporarySetting> Read_temporary_settings(CSpeechSettingsEngine* engine, int session, const char* list);

// The settings calls of an interface object that has them by these names
// (the two speech interfaces); its error text too when it has one.
template <class Interface>
class CSettingsCallsOf final : public CSpeechSettingsEngine {
 public:
  explicit CSettingsCallsOf(Interface* engine) : engine_(engine) {}
  LONG GetSettingMax(int session, const char* name) override { return engine_->GetSettingMax(session, name); }
  LONG GetSetting(int session, const char* name) override { return engine_->GetSetting(session, name); }
  LONG ChangeSetting(int session, const char* name, LONG value) override {
    return engine_->ChangeSetting(session, name, value);
  }
  LONG FindSettingValueW(int session, const char* name, const WCHAR* value) override {
    return engine_->FindSettingValueW(session, name, value, 0);
  }
  LONG FindSettingValueA(int session, const char* name, const char* value) override {
    return engine_->FindSettingValueA(session, name, value, 0);
  }
  void GetErrorText(int session, WCHAR* buffer, int size) override {
    buffer[0] = 0;
    if constexpr (requires { engine_->GetErrorDesc(session, buffer, size); })
      engine_->GetErrorDesc(session, buffer, size);
  }

 private:
  Interface* engine_;
};

