// Scripted speech engines for the tests: a text-to-speech engine (kind 8,
// built as qxtesttts) and a speech-to-text engine (kind 9, qxteststt), each
// also built without its wide or extended exports (QX_TEST_NARROW). They
// note every call in a log the test takes, answer as the test sets them,
// and can hold a call until the test releases it or the client cancels it.
//
// Settings of both: "rate" (values 0-9, described "0".."9", "slow" is 1 and
// "fast" is 8, starts at 3), "voice" ("anna", "bob", "carl", starts at 0)
// and "language" ("en-us", "de", starts at 0).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"

namespace {

// A setting's value is an index into values, so the client sees numbers and the texts only
// describe them. Change_setting stores just indexes within the list, which keeps current valid.
struct Setting {
  std::vector<std::string> values;
  LONG current;
};

struct Engine {
  // Not recursive: Note and Wait_while_held take it themselves, so neither may be called by code
  // that already holds it.
  std::mutex lock;
  // Shared by two kinds of waiter, a held call waiting for hold to fall and
  // QxTestSpeechWaitHolding waiting for holding to rise. That is why it is signalled with
  // notify_all and each waiter rechecks its own condition.
  std::condition_variable changed;
  std::string log;
  std::map<std::string, Setting> settings;
  LONG initialize = 1;
  LONG available = 1;
  bool hold = false;       // the next speak or recognition waits for a release
  bool holding = false;    // one is waiting now
  bool cancelEnds = true;  // a cancel releases it
  // The next recognition's answer.
  std::string heard;
  // Whether speech was recognised, kept apart from callResult, which is what the call itself
  // returns. A test can so script a call that succeeds but hears nothing.
  LONG recognised = 1;
  LONG callResult = 1;
  LONG confidence = 77;
  std::string errorText;
  std::string say;  // spoken through the client's callback during the next recognition
  // Stays -1 until the client's callback has answered once.
  LONG sayResult = -1;
  SttSpeakCallback speak = nullptr;
  // Backs the pointer Value_desc returns, which has to outlive that call.
  std::string narrow;  // texts handed out
  std::u16string wide;
};

// Lets Free_engine see whether an engine was ever made; calling The() there would create one while
// the library unloads.
Engine* g_engine = nullptr;

Engine& The() {
  // A function-local static runs its initialiser once, even when several threads make the first
  // call together.
  static Engine* engine = [] {
    auto* e = g_engine = new Engine;
    // The position in the list is the value: "slow" stands at 1 and "fast" at 8, and the start
    // value 3 is described as "3".
    e->settings["rate"] = {{"0", "slow", "2", "3", "4", "5", "6", "7", "fast", "9"}, 3};
    e->settings["voice"] = {{"anna", "bob", "carl"}, 0};
    e->settings["language"] = {{"en-us", "de"}, 0};
    return e;
  }();
  return *engine;
}

// Freed with the library, unless a test left a call held inside it.
__attribute__((destructor)) void Free_engine() {
  // A held call still sleeps on the engine's mutex and condition variable, so the engine is left
  // allocated in that case.
  if (g_engine && !g_engine->holding) delete g_engine;
}

// Takes the lock itself, so callers log first and lock afterwards. Each entry ends in a newline,
// which keeps the log at one call a line.
void Note(const std::string& line) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.lock);
  e.log += line + "\n";
}

// Encodes each UTF-16 unit by itself as one to three bytes; null gives an empty string. Only the
// wide exports use it, hence maybe_unused for the narrow build.
[[maybe_unused]] std::string Utf8(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    char32_t c = *text;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the or. U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
      // 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // U+20AC gives 0xE2, 0x82, 0xAC: the top four bits, the middle six and the low six.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Turns each byte into one unit without decoding UTF-8, so it is meant for ASCII text.
[[maybe_unused]] std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Waits while the test holds the call; false when a cancel ended it.
bool Wait_while_held() {
  Engine& e = The();
  std::unique_lock<std::mutex> hold(e.lock);
  // Without a hold the call passes straight through and holding never rises.
  if (!e.hold) return true;
  e.holding = true;
  // Wakes a test in QxTestSpeechWaitHolding, which can then cancel or release knowing that the
  // call has really arrived.
  e.changed.notify_all();
  // The wait gives up the lock, so Cancel and QxTestSpeechControl can get in to clear hold.
  e.changed.wait(hold, [&] { return !e.hold; });
  e.holding = false;
  // A cancel and a plain hold=0 both just clear hold; the error text Cancel writes under the same
  // lock is what tells them apart. The literal must stay identical in both functions.
  const bool cancelled = e.errorText == "Recognition cancelled";
  e.changed.notify_all();
  return !cancelled;
}

Setting* Find(const char* name) {
  // A null name is looked up as an empty one, because a std::string cannot be built from null.
  auto it = The().settings.find(name ? name : "");
  return it == The().settings.end() ? nullptr : &it->second;
}

// Compares the whole text exactly and returns its index, or -1 for an unknown setting or text. For
// "rate", "fast" gives 8, but "8" gives -1, since that position is described only as "fast".
LONG Find_value(const char* name, const std::string& value) {
  Setting* setting = Find(name);
  if (!setting) return -1;
  for (size_t i = 0; i < setting->values.size(); ++i)
    if (setting->values[i] == value) return static_cast<LONG>(i);
  return -1;
}

LONG Cancel(const char* kind, LONG session) {
  // Logged before the lock below is taken, as Note locks the same mutex.
  Note(std::string(kind) + " cancel " + std::to_string(session));
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.lock);
  // Only a call already waiting is ended. With nothing held, or with cancel_ends=0, the cancel is
  // merely logged, and a held call goes on waiting for hold=0; the answer is 1 either way.
  if (e.holding && e.cancelEnds) {
    e.hold = false;
    // Set together with hold under one lock, so the woken call sees both changes.
    e.errorText = "Recognition cancelled";
    e.changed.notify_all();
  }
  return 1;
}

// The common settings exports of both kinds.
LONG Is_setting_available(const char* name) { return Find(name) ? 1 : 0; }
// -1 marks an unknown setting; valid values start at 0.
LONG Get_setting(const char* name) {
  Setting* setting = Find(name);
  return setting ? setting->current : -1;
}
// The highest valid index, not the count: ten "rate" texts give 9.
LONG Get_setting_max(const char* name) {
  Setting* setting = Find(name);
  return setting ? static_cast<LONG>(setting->values.size()) - 1 : -1;
}
// The returned pointer is into the engine's single narrow buffer, so the next successful call for
// any setting overwrites the text. A value out of range gives null.
const char* Value_desc(const char* name, LONG value) {
  Setting* setting = Find(name);
  if (!setting || value < 0 || value >= static_cast<LONG>(setting->values.size())) return nullptr;
  The().narrow = setting->values[value];
  return The().narrow.c_str();
}
LONG Change_setting(const char* kind, LONG session, const char* name, LONG value) {
  // Logged before the checks, so a refused change shows in the log too.
  Note(std::string(kind) + " change " + name + "=" + std::to_string(value));
  Setting* setting = Find(name);
  // "voice" has three texts, so 0 to 2 are accepted and 3 is refused with 0, leaving current as it
  // was.
  if (!setting || value < 0 || value >= static_cast<LONG>(setting->values.size())) return 0;
  setting->current = value;
  return 1;
}

// One recognition as the test set it; the answer is used once.
[[maybe_unused]] LONG Recognise(LONG session, std::string* text, const char* grammar, LONG* recognised, LONG* confidence) {
  // Runs in three steps: take the scripted say text and speak it, wait if held, then hand out the
  // answer. The lock is free between the steps. recognised must not be null, while confidence may
  // be.
  Note("STT recognise " + std::to_string(session) + " " + (grammar ? grammar : ""));
  Engine& e = The();
  std::string say;
  SttSpeakCallback speak;
  {
    std::lock_guard<std::mutex> hold(e.lock);
    // Clears what an earlier cancel left, which Wait_while_held would otherwise take for a cancel
    // of this recognition.
    e.errorText.clear();
    say = e.say;
    // The say text is spoken once; heard, recognised, callResult and confidence keep their values
    // until the test changes them.
    e.say.clear();
    speak = e.speak;
  }
  if (!say.empty() && speak) {
    const std::u16string wide = Wide(say);
    // Called without the lock, because the client may call back into exports that take it. It also
    // runs before the hold, so the spoken text is out by the time the recognition waits.
    const LONG said = speak(session, nullptr, u"tts_rate=fast", wide.c_str(), 0);
    std::lock_guard<std::mutex> hold(e.lock);
    e.sayResult = said;
  }
  if (!Wait_while_held()) {
    *recognised = 0;
    // A cancelled recognition still counts as a successful call, with nothing recognised and an
    // empty text. Confidence is left untouched, and the cancel's error text remains for the error
    // export.
    text->clear();
    return 1;
  }
  std::lock_guard<std::mutex> hold(e.lock);
  *text = e.heard;
  *recognised = e.recognised;
  if (confidence) *confidence = e.confidence;
  // Reached only when no cancel came, so it does not overwrite the cancel's text.
  if (!e.recognised) e.errorText = "Nothing was recognised; a timeout occurred.";
  return e.callResult;
}

// Capacity counts units including the terminator: "second" into 4 gives "sec" and the zero. The
// cast through unsigned char keeps bytes above 0x7F from being sign-extended.
[[maybe_unused]] void Fill_wide(WCHAR* out, LONG capacity, const std::string& text) {
  if (!out || capacity <= 0) return;
  LONG i = 0;
  for (; i + 1 < capacity && i < static_cast<LONG>(text.size()); ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

// Cuts the text to leave room for the terminator: "hello" into 4 copies min(5, 3) = 3 bytes and
// ends with zero at index 3. It takes no lock, so callers may hold it.
void Fill_narrow(char* out, LONG capacity, const std::string& text) {
  if (!out || capacity <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return QX_TEST_KIND; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  info->majorVersion = 1;
  info->minorVersion = 0;
  const char16_t text[] = u"Scripted speech engine";
  // sizeof counts bytes with the terminator, here 23 units or 46 bytes, so the description arrives
  // terminated.
  std::memcpy(info->description, text, sizeof text);
  return 1;
}

#if QX_TEST_KIND == 8

QX_EXTENSION_EXPORT LONG TTS_Initialize(HWND, LONG) {
  Note("TTS initialize");
  // The scripted answer is only returned; no other export checks whether initialising succeeded.
  return The().initialize;
}
QX_EXTENSION_EXPORT LONG TTS_Shutdown() {
  Note("TTS shutdown");
  return 1;
}
// Availability, setting queries and error texts leave no log line; a test sees the calls that act,
// not the ones that ask.
QX_EXTENSION_EXPORT LONG TTS_Available(LONG) { return The().available; }
QX_EXTENSION_EXPORT LONG TTS_TextToSpeechA(LONG session, const char* text, LONG wait, UINT_PTR) {
  // Logged as "speakA" where the wide export logs "speak", so a test can tell which one the client
  // chose. The line is written before the hold, and is in the log while the call still waits.
  Note("TTS speakA " + std::to_string(session) + " \"" + text + "\" wait=" + std::to_string(wait));
  Wait_while_held();
  return 1;
}
#ifndef QX_TEST_NARROW
QX_EXTENSION_EXPORT LONG TTS_TextToSpeechW(LONG session, const WCHAR* text, LONG wait, UINT_PTR) {
  Note("TTS speak " + std::to_string(session) + " \"" + Utf8(text) + "\" wait=" + std::to_string(wait));
  // The result is ignored: a cancelled speak returns 1 just like a finished one.
  Wait_while_held();
  return 1;
}
QX_EXTENSION_EXPORT LONG TTS_FindSettingValueW(LONG, const char* name, const WCHAR* value, LONG) {
  return Find_value(name, Utf8(value));
}
QX_EXTENSION_EXPORT LONG TTS_DoHeadsetSpeakerCalibration(HWND, LONG, LONG) {
  Note("TTS calibrate");
  return 1;
}
#endif
QX_EXTENSION_EXPORT LONG TTS_TextToSpeechCancel(LONG session) { return Cancel("TTS", session); }
QX_EXTENSION_EXPORT LONG TTS_IsSettingAvailable(LONG, const char* name) { return Is_setting_available(name); }
QX_EXTENSION_EXPORT LONG TTS_GetSetting(LONG, const char* name) { return Get_setting(name); }
QX_EXTENSION_EXPORT LONG TTS_GetSettingMax(LONG, const char* name) { return Get_setting_max(name); }
QX_EXTENSION_EXPORT const char* TTS_GetSettingValueDescA(LONG, const char* name, LONG value) {
  return Value_desc(name, value);
}
QX_EXTENSION_EXPORT LONG TTS_ChangeSetting(LONG session, const char* name, LONG value) {
  return Change_setting("TTS", session, name, value);
}
QX_EXTENSION_EXPORT LONG TTS_FindSettingValueA(LONG, const char* name, const char* value, LONG) {
  return Find_value(name, value ? value : "");
}
// In this kind the text comes from a cancel that ended a held speak or from the test's error
// command, and stays until one of them replaces it.
QX_EXTENSION_EXPORT LONG TTS_GetErrorDescA(LONG, char* buffer, LONG size) {
  Fill_narrow(buffer, size, The().errorText);
  return 1;
}

#else

QX_EXTENSION_EXPORT LONG STT_Initialize(HWND, LONG) {
  Note("STT initialize");
  return The().initialize;
}
QX_EXTENSION_EXPORT LONG STT_Shutdown() {
  Note("STT shutdown");
  return 1;
}
QX_EXTENSION_EXPORT LONG STT_Available(LONG) { return The().available; }
QX_EXTENSION_EXPORT LONG STT_SpeechToTextA(LONG session, char* result, LONG capacity, const char* grammar) {
  std::string text;
  LONG recognised = 0;
  const LONG called = Recognise(session, &text, grammar, &recognised, nullptr);
  Fill_narrow(result, capacity, recognised ? text : "");
  // This form has no separate recognised output, so both answers fold into one: callResult if
  // something was recognised, otherwise 0 with an empty text.
  return called && recognised ? called : 0;
}
#ifndef QX_TEST_NARROW
QX_EXTENSION_EXPORT LONG STT_SpeechToTextExW(LONG session, WCHAR* result, LONG capacity, const char* grammar,
                                             LONG* recognised, WCHAR* second, LONG secondCapacity, LONG* confidence,
                                             LONG* secondValue) {
  std::string text;
  const LONG called = Recognise(session, &text, grammar, recognised, confidence);
  Fill_wide(result, capacity, text);
  // The second text and the 5 below are fixed, so a test can check that these outputs reach the
  // client. They are filled after a cancel too.
  Fill_wide(second, secondCapacity, "second");
  if (secondValue) *secondValue = 5;
  return called;
}
QX_EXTENSION_EXPORT LONG STT_FindSettingValueW(LONG, const char* name, const WCHAR* value, LONG) {
  return Find_value(name, Utf8(value));
}
QX_EXTENSION_EXPORT LONG STT_GetErrorDescW(LONG, WCHAR* buffer, LONG size) {
  Fill_wide(buffer, size, The().errorText);
  return 1;
}
QX_EXTENSION_EXPORT LONG STT_DoMicrophoneCalibration(HWND) {
  Note("STT calibrate");
  return 1;
}
QX_EXTENSION_EXPORT LONG STT_SetAudioTestFileW(LONG session, const WCHAR* path, LONG a, LONG b) {
  Note("STT audio " + std::to_string(session) + " " + Utf8(path) + " " + std::to_string(a) + " " +
       std::to_string(b));
  return 1;
}
#endif
QX_EXTENSION_EXPORT LONG STT_GetLastConfidenceValue(LONG) { return The().confidence; }
QX_EXTENSION_EXPORT LONG STT_SpeechToTextCancel(LONG session) { return Cancel("STT", session); }
QX_EXTENSION_EXPORT LONG STT_IsSettingAvailable(LONG, const char* name) { return Is_setting_available(name); }
QX_EXTENSION_EXPORT LONG STT_GetSetting(LONG, const char* name) { return Get_setting(name); }
QX_EXTENSION_EXPORT LONG STT_GetSettingMax(LONG, const char* name) { return Get_setting_max(name); }
QX_EXTENSION_EXPORT const char* STT_GetSettingValueDescA(LONG, const char* name, LONG value) {
  return Value_desc(name, value);
}
QX_EXTENSION_EXPORT LONG STT_ChangeSetting(LONG session, const char* name, LONG value) {
  return Change_setting("STT", session, name, value);
}
QX_EXTENSION_EXPORT LONG STT_FindSettingValueA(LONG, const char* name, const char* value, LONG) {
  return Find_value(name, value ? value : "");
}
QX_EXTENSION_EXPORT LONG STT_GetErrorDescA(LONG, char* buffer, LONG size) {
  Fill_narrow(buffer, size, The().errorText);
  return 1;
}
QX_EXTENSION_EXPORT LONG STT_PreloadGrammar(LONG session, const char* grammar) {
  Note("STT preload " + std::to_string(session) + " " + grammar);
  return 1;
}
QX_EXTENSION_EXPORT LONG STT_LogMessage(LONG session, const char* message, LONG level) {
  Note("STT log " + std::to_string(session) + " \"" + message + "\" " + std::to_string(level));
  return 1;
}
// Kept until replaced. With a null callback Recognise still uses up the say text but speaks
// nothing, and sayResult keeps its old value.
QX_EXTENSION_EXPORT LONG STT_SetTextToSpeechCallbackW(SttSpeakCallback callback) {
  The().speak = callback;
  return 1;
}

#endif

// Test control: "name=value" commands, one per call; "?name" asks.
//   initialize, available: the engine's answers; hold=1 holds the next
//   speak or recognition (hold=0 releases it); cancel_ends; heard,
//   recognised, result, confidence, error: the next recognition's answer;
//   say: a text spoken through the client's callback during it; ?holding,
//   ?said (what the callback answered), ?<setting> (its current index).
QX_EXTENSION_EXPORT LONG QxTestSpeechControl(const char* command) {
  Engine& e = The();
  // Held for the whole command, so nothing in here may call Note.
  std::unique_lock<std::mutex> hold(e.lock);
  const std::string text(command);
  if (text[0] == '?') {
    const std::string name = text.substr(1);
    if (name == "holding") return e.holding ? 1 : 0;
    if (name == "said") return e.sayResult;
    auto it = e.settings.find(name);
    return it == e.settings.end() ? -1 : it->second.current;
  }
  // Splits at the first '=', so a text may contain more of them: "heard=a=b" sets "a=b". Without
  // any '=' the value is empty and its number 0.
  const size_t equal = text.find('=');
  const std::string name = text.substr(0, equal);
  const std::string value = equal == std::string::npos ? "" : text.substr(equal + 1);
  const LONG number = std::atoi(value.c_str());
  if (name == "initialize") e.initialize = number;
  else if (name == "available") e.available = number;
  else if (name == "hold") e.hold = number != 0;
  else if (name == "cancel_ends") e.cancelEnds = number != 0;
  else if (name == "heard") e.heard = value;
  else if (name == "recognised") e.recognised = number;
  else if (name == "result") e.callResult = number;
  else if (name == "confidence") e.confidence = number;
  else if (name == "error") e.errorText = value;
  else if (name == "say") e.say = value;
  else return 0;
  // This is what wakes a held call after hold=0. After other commands the waiters recheck their
  // conditions and sleep on.
  e.changed.notify_all();
  return 1;
}

// The calls noted since the last take, one a line.
QX_EXTENSION_EXPORT LONG QxTestSpeechLog(char* buffer, LONG size) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.lock);
  // The log is cleared even when it was cut to fit, so the buffer must be large enough for all of
  // it.
  Fill_narrow(buffer, size, e.log);
  e.log.clear();
  return 1;
}

// Waits (real time, at most `ms`) until a call is being held.
QX_EXTENSION_EXPORT LONG QxTestSpeechWaitHolding(LONG ms) {
  Engine& e = The();
  std::unique_lock<std::mutex> hold(e.lock);
  // Returns at once if a call is already held, and 0 if the time runs out first.
  return e.changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return e.holding; }) ? 1 : 0;
}

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
#if QX_TEST_KIND == 8
// These lists need the same kind and QX_TEST_NARROW conditions as the definitions above, since an
// export left out of a build has no name to check.
QX_EXPORT_TYPE(TTS_Initialize, TtsInitializeFunction);
QX_EXPORT_TYPE(TTS_Shutdown, TtsShutdownFunction);
QX_EXPORT_TYPE(TTS_Available, TtsAvailableFunction);
QX_EXPORT_TYPE(TTS_TextToSpeechA, TtsTextToSpeechAFunction);
#ifndef QX_TEST_NARROW
QX_EXPORT_TYPE(TTS_TextToSpeechW, TtsTextToSpeechWFunction);
QX_EXPORT_TYPE(TTS_FindSettingValueW, TtsFindSettingValueWFunction);
QX_EXPORT_TYPE(TTS_DoHeadsetSpeakerCalibration, TtsDoHeadsetSpeakerCalibrationFunction);
#endif
QX_EXPORT_TYPE(TTS_TextToSpeechCancel, TtsTextToSpeechCancelFunction);
QX_EXPORT_TYPE(TTS_IsSettingAvailable, TtsIsSettingAvailableFunction);
QX_EXPORT_TYPE(TTS_GetSetting, TtsGetSettingFunction);
// Shares the type of TTS_GetSetting, as both take a session and a name and return a LONG.
QX_EXPORT_TYPE(TTS_GetSettingMax, TtsGetSettingFunction);
QX_EXPORT_TYPE(TTS_GetSettingValueDescA, TtsGetSettingValueDescAFunction);
QX_EXPORT_TYPE(TTS_ChangeSetting, TtsChangeSettingFunction);
QX_EXPORT_TYPE(TTS_FindSettingValueA, TtsFindSettingValueAFunction);
QX_EXPORT_TYPE(TTS_GetErrorDescA, TtsGetErrorDescAFunction);
#else
QX_EXPORT_TYPE(STT_Initialize, SttInitializeFunction);
QX_EXPORT_TYPE(STT_Shutdown, SttShutdownFunction);
QX_EXPORT_TYPE(STT_Available, SttAvailableFunction);
QX_EXPORT_TYPE(STT_SpeechToTextA, SttSpeechToTextAFunction);
#ifndef QX_TEST_NARROW
QX_EXPORT_TYPE(STT_SpeechToTextExW, SttSpeechToTextExWFunction);
QX_EXPORT_TYPE(STT_FindSettingValueW, SttFindSettingValueWFunction);
QX_EXPORT_TYPE(STT_GetErrorDescW, SttGetErrorDescWFunction);
QX_EXPORT_TYPE(STT_DoMicrophoneCalibration, SttDoMicrophoneCalibrationFunction);
QX_EXPORT_TYPE(STT_SetAudioTestFileW, SttSetAudioTestFileWFunction);
#endif
QX_EXPORT_TYPE(STT_GetLastConfidenceValue, SttGetLastConfidenceValueFunction);
QX_EXPORT_TYPE(STT_SpeechToTextCancel, SttSpeechToTextCancelFunction);
QX_EXPORT_TYPE(STT_IsSettingAvailable, SttIsSettingAvailableFunction);
QX_EXPORT_TYPE(STT_GetSetting, SttGetSettingFunction);
QX_EXPORT_TYPE(STT_GetSettingMax, SttGetSettingFunction);
QX_EXPORT_TYPE(STT_GetSettingValueDescA, SttGetSettingValueDescAFunction);
QX_EXPORT_TYPE(STT_ChangeSetting, SttChangeSettingFunction);
QX_EXPORT_TYPE(STT_FindSettingValueA, SttFindSettingValueAFunction);
QX_EXPORT_TYPE(STT_GetErrorDescA, SttGetErrorDescAFunction);
QX_EXPORT_TYPE(STT_PreloadGrammar, SttPreloadGrammarFunction);
QX_EXPORT_TYPE(STT_LogMessage, SttLogMessageFunction);
QX_EXPORT_TYPE(STT_SetTextToSpeechCallbackW, SttSetTextToSpeechCallbackWFunction);
#endif
