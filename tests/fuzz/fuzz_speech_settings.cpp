// Fuzz target of the speech settings lists: the first byte chooses the
// parser (0 a tts_ list with its boxes, 1 a temporary tts_ list recording
// old values into a small table, 2 an stt_ list, 3 a per-call list of one
// text), the rest is the list (UTF-16 pairs, cut at a zero unit; bytes for
// the per-call list). The engine knows "rate" (0-9) and "voice" (0-2) and
// finds "fast", "slow" and three names. Nothing may crash; every change
// asked of the engine is within the setting's range; the recorded values
// fit their table; the result is 0 or 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/peripherals/speech_settings.h"
#include "platform/ui/messagebox.h"

namespace {

class Engine final : public CSpeechSettingsEngine {
 public:
  LONG GetSettingMax(int, const char* name) override { return Max(name); }
  LONG GetSetting(int, const char* name) override { return Max(name) < 0 ? -1 : Current(name); }
  LONG ChangeSetting(int, const char* name, LONG value) override {
    if (Max(name) < 0 || value < 0 || value > Max(name)) abort();
    Current(name) = value;
    return 1;
  }
  LONG FindSettingValueW(int, const char* name, const WCHAR* value) override {
    std::string text;
    for (; *value; ++value) text += static_cast<char>(*value);
    return FindSettingValueA(0, name, text.c_str());
  }
  LONG FindSettingValueA(int, const char* name, const char* value) override {
    if (Max(name) < 0) return -1;
    const char* texts[] = {"slow", "fast", "anna", "bob", "carl"};
    const LONG indexes[] = {1, 8, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
      if (strcmp(value, texts[i]) == 0 && indexes[i] <= Max(name)) return indexes[i];
    return -1;
  }
  void GetErrorText(int, WCHAR* buffer, int size) override {
    if (size > 0) buffer[0] = 0;
  }

 private:
  static LONG Max(const char* name) { return strcmp(name, "rate") == 0 ? 9 : strcmp(name, "voice") == 0 ? 2 : -1; }
  LONG& Current(const char* name) { return name[0] == 'r' ? rate_ : voice_; }
  LONG rate_ = 3;
  LONG voice_ = 0;
};

bool g_guard = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  Engine engine;
  const int parser = data[0] & 3;
  if (parser == 3) {
    const std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const TemporarySetting& setting : Read_temporary_settings(&engine, 0, list.c_str())) {
      if (setting.value < 0 || setting.previous < 0 || setting.value == setting.previous) abort();
      if (strnlen(setting.name, sizeof setting.name) == sizeof setting.name) abort();
    }
    return 0;
  }
  std::u16string list;
  for (size_t at = 1; at + 1 < size; at += 2) {
    const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (!unit) break;
    list.push_back(unit);
  }
  char names[3][kSpeechSettingNameSize];
  LONG values[3];
  int count = 0;
  SpeechSettingsOptions options;
  options.prefix = parser == 2 ? "stt" : "tts";
  options.showErrors = parser != 1;
  options.askEngineWhy = parser == 2;
  if (parser == 1) {
    options.names = names;
    options.values = values;
    options.count = &count;
    options.tableSize = 3;
  }
  const int applied = Apply_speech_settings(&engine, 0, list.c_str(), options, &g_guard);
  if (applied != 0 && applied != 1) abort();
  if (count < 0 || count > 3) abort();
  for (int i = 0; i < count; ++i)
    if (strnlen(names[i], kSpeechSettingNameSize) == kSpeechSettingNameSize || values[i] < 0) abort();
  qx::ui::ResetMessageBoxes();
  return 0;
}
