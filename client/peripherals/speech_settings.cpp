/*
 * Parses "name=value" lists of speech settings and passes them to an engine in two ways.
 * Apply_speech_settings walks a wide-character list item by item, changes the engine as it goes
 * and can record the old values in the caller's tables. Read_temporary_settings takes a narrow,
 * comma-separated list, changes nothing and returns new and previous value indexes. Both ask the
 * engine which names and value texts exist. The caller's guard flag keeps a second list from being
 * applied inside the first.
 */
#include "client/peripherals/speech_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr size_t kNameMax = 195;        // characters before the equal sign
constexpr int kNameBytes = 200;         // the name in the system code page
constexpr size_t kValueMax = 1999;      // characters kept of a value
constexpr int kErrorTextSize = 1000;
constexpr size_t kTemporaryListMax = 4299;

bool Is_space(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string Widen(const char* text) {
  WCHAR wide[kNameBytes + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kNameBytes);
  return wide;
}

void Show_error(const std::u16string& text) {
  Message_box(g_hTerminalWnd, text.c_str(), u"Setting Error", MB_OK | MB_ICONEXCLAMATION);
}

// Folds only A to Z in the text, so the prefix must be three lower-case letters; "TTS_" matches
// "tts". A shorter text fails at its terminator, which keeps the reads inside the string.
bool Starts_with_prefix(const WCHAR* at, const char* prefix) {
  for (int i = 0; i < 3; ++i) {
    const WCHAR c = at[i] >= u'A' && at[i] <= u'Z' ? static_cast<WCHAR>(at[i] + 32) : at[i];
    if (c != static_cast<WCHAR>(prefix[i])) return false;
  }
  return at[3] == u'_';
}

// The value as a decimal number, or -1 when it is not only digits; an
// empty value is 0 and a number too large for any index is LONG_MAX.
LONG Decimal_value(const std::u16string& value) {
  long long n = 0;
  for (WCHAR c : value) {
    if (c < u'0' || c > u'9') return -1;
    // Growth stops once the limit is reached, so a long row of digits cannot overflow n:
    // "4294967296" ends above 0x7FFFFFFF and is returned as 0x7FFFFFFF.
    if (n < 0x7FFFFFFF) n = n * 10 + (c - u'0');
  }
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(n);
}

// Blanks and double quotes off both ends.
std::string Trim_quotes_and_blanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '"')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '"')) --end;
  return text.substr(begin, end - begin);
}

class Guard {
 public:
  // taken_ reads the flag before the body sets it. An inner Guard finds it already true, does not
  // own it and leaves it set for the outer one.
  explicit Guard(bool* flag) : flag_(flag), taken_(!*flag) { *flag = true; }
  ~Guard() {
    if (taken_) *flag_ = false;
  }
  bool Taken() const { return taken_; }

 private:
  bool* flag_;
  bool taken_;
};

}  // namespace

int Apply_speech_settings(CSpeechSettingsEngine* engine, int session, const WCHAR* list,
                          const SpeechSettingsOptions& options, bool* guard) {
  Guard held(guard);
  if (!held.Taken() || !list) return 0;
  const std::u16string prefix = Widen(options.prefix);
  int applied = 0;
  const WCHAR* at = list;
  for (;;) {
    while (Is_space(*at)) ++at;
    if (!*at) break;
    if (Starts_with_prefix(at, options.prefix)) at += 4;
    const WCHAR* equal = at;
    while (*equal && *equal != u'=') ++equal;
    // A missing equal sign or an overlong name ends the whole list with 0, yet items applied
    // before it stay applied and recorded.
    if (!*equal || static_cast<size_t>(equal - at) > kNameMax) {
      if (options.showErrors)
        Show_error(u"The setting \"" + prefix + u"_" + at + u"\" must be followed by an equal sign ('=').");
      return 0;
    }
    char name[kNameBytes + 1] = {};
    WideCharToMultiByte(CP_ACP, 0, at, static_cast<int>(equal - at), name, kNameBytes, nullptr, nullptr);
    for (size_t n = strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = 0;

    at = equal + 1;
    while (Is_space(*at)) ++at;
    std::u16string value;
    // Inside quotes, commas and semicolons belong to the value. Without a closing quote the value
    // runs to the end of the list.
    if (*at == u'"') {
      const WCHAR* close = ++at;
      while (*close && *close != u'"') ++close;
      value.assign(at, close);
      at = *close ? close + 1 : close;
      while (Is_space(*at)) ++at;
    } else {
      const WCHAR* end = at;
      while (*end && *end != u',' && *end != u';') ++end;
      value.assign(at, end);
      while (!value.empty() && Is_space(value.back())) value.pop_back();
      at = end;
    }
    if (value.size() > kValueMax) value.resize(kValueMax);

    const LONG max = engine->GetSettingMax(session, name);
    if (max < 0) {
      if (options.showErrors) Show_error(u"The setting " + prefix + u"_" + Widen(name) + u" is not supported.");
    } else {
      const bool recording = options.count && options.names && options.values;
      // Must be read before the change. -1 turns recording off for this item when no table was
      // given or it is full; the change is still tried.
      const LONG old = recording && *options.count < options.tableSize ? engine->GetSetting(session, name) : -1;
      bool done = false;
      const LONG number = Decimal_value(value);
      // A number in range is tried as an index first, anything else as a value's text: with a
      // largest index of 3, "2" is index 2 but "16000" is looked up as text. An index the engine
      // refuses gets the same second try.
      if (number >= 0 && number <= max) done = engine->ChangeSetting(session, name, number) != 0;
      if (!done) {
        const LONG index = engine->FindSettingValueW(session, name, value.c_str());
        done = index >= 0 && engine->ChangeSetting(session, name, index) != 0;
      }
      if (!done && options.showErrors) {
        WCHAR why[kErrorTextSize] = {};
        if (options.askEngineWhy) engine->GetErrorText(session, why, kErrorTextSize);
        if (std::u16string(why).rfind(u"Microphone calibration ", 0) != 0)
          Show_error(u"The value \"" + value + u"\" is not supported for setting " + prefix + u"_" + Widen(name) +
                     u".");
      }
      if (done) {
        applied = 1;
        // Reading the value back keeps an item that changed nothing from taking a slot. A setting
        // changed from 3 to 5 to 7 is recorded as 3 and then 5, so only undoing from the last
        // entry back ends at 3.
        if (old >= 0 && engine->GetSetting(session, name) != old) {
          char* slot = options.names[*options.count];
          const size_t n = std::min(strlen(name), static_cast<size_t>(kSpeechSettingNameSize - 1));
          memcpy(slot, name, n);
          slot[n] = 0;
          options.values[*options.count] = old;
          ++*options.count;
        }
      }
    }
    if (*at == u',' || *at == u';') ++at;
  }
  return applied;
}

std::vector<TemporarySetting> Read_temporary_settings(CSpeechSettingsEngine* engine, int session, const char* list) {
  std::vector<TemporarySetting> settings;
  if (!list) return settings;
  const std::string text(list, strnlen(list, kTemporaryListMax));
  // The bound lets an empty last item through, which the prefix test then drops. Commas split
  // items even inside quotes.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t equal = item.find('=');
    std::string name = Trim_quotes_and_blanks(item.substr(0, equal));
    const std::string value = equal == std::string::npos ? std::string() : Trim_quotes_and_blanks(item.substr(equal + 1));
    // Unlike in Apply_speech_settings, the prefix is required and matched in lower case only.
    if (name.size() < 4 || strncmp(name.c_str(), "tts_", 4) != 0) continue;
    name.erase(0, 4);
    if (name.size() >= kSpeechSettingNameSize) continue;
    TemporarySetting setting{};
    memcpy(setting.name, name.c_str(), name.size());
    setting.previous = engine->GetSetting(session, setting.name);
    setting.value = engine->FindSettingValueA(session, setting.name, value.c_str());
    if (setting.value < 0 || setting.previous < 0 || setting.value == setting.previous) continue;
    settings.push_back(setting);
  }
  return settings;
}
