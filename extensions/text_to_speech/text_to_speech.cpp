// TextToSpeech: the text-to-speech engine library (extension kind 8) on
// espeak-ng. Texts are synthesised at once and played on the device's wave
// output, the sound device the client's tones use (a call returns when the
// text has been spoken); TTS_SetAudioTestFileW sends the speech to a WAV
// file instead.
//
// Settings (value indexes, each with a description):
//   language  the languages of the installed voices, sorted ("en-us" first
//             chosen)
//   rate      80, 100, 125, 150, 175, 200, 225, 250, 300, 350, 450 words a
//             minute (175)
//   volume    0, 20 ... 200, espeak's amplitude (100)
//   pitch     0, 10 ... 100 (50)
// A value text is found without regard to case.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"
#include "extensions/include/extension_log.h"
#include "shared/text/text.h"

namespace {

using qx::extension::Log;

constexpr DWORD kLogMask = 0x00402000;

struct Setting {
  const char* name;
  std::vector<std::string> descriptions;
  std::vector<int> values;  // espeak's value for each index (language: unused)
  LONG current;
};

struct Engine {
  std::mutex synthesis;  // espeak is used by one thread at a time
  std::mutex starting;   // espeak's start; taken after `synthesis`, before `state`
  std::mutex state;      // settings, error text, output file, texts handed out
  std::vector<Setting> settings;
  std::atomic<bool> initialised{false};
  // espeak-ng itself started (its phoneme data read and every voice file
  // listed for the languages, some 5 M instructions): at the first text or
  // the first question about the language, not at the client's start.
  std::atomic<bool> started{false};
  // espeak-ng started by this copy of the engine, to be ended as it goes.
  // espeak-ng runs once for as long as its library is loaded: after an end
  // it cannot start again in the same process (the next end waits forever
  // on its own thread), so a start finds it running where an earlier copy
  // of the engine, still loaded, started it.
  bool running = false;
  bool startFailed = false;
  int sampleRate = 22050;
  std::u16string outputFile;
  std::string errorText;
  std::string descriptionA;
  std::u16string descriptionW;
  std::atomic<bool> speaking{false};
  std::atomic<bool> cancelled{false};
  std::vector<short> samples;
  std::atomic<long> syntheses{0};
};

Engine* g_engine = nullptr;

Engine& The() {
  static Engine* engine = g_engine = new Engine;
  return *engine;
}

// Freed with the library once shut down. An engine the client could not
// shut down (a call never returned) stays: its thread may still be inside.
__attribute__((destructor)) void Free_engine() {
  if (!g_engine || g_engine->initialised) return;
  if (g_engine->running) espeak_Terminate();
  delete g_engine;
}

Setting* Find(const char* name) {
  for (Setting& setting : The().settings)
    if (name && Compare_no_case(setting.name, name) == 0) return &setting;
  return nullptr;
}

void Set_error(const std::string& text) {
  std::lock_guard<std::mutex> hold(The().state);
  The().errorText = text;
}

std::vector<std::string> Installed_languages() {
  std::vector<std::string> languages;
  for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
    for (const char* at = (*voice)->languages; at && *at;) {
      const char* name = at + 1;  // after the priority byte
      languages.push_back(name);
      at = name + std::strlen(name) + 1;
    }
  }
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return languages;
}

Setting Numbers(const char* name, std::vector<int> values, LONG current) {
  Setting setting{name, {}, std::move(values), current};
  for (int value : setting.values) setting.descriptions.push_back(std::to_string(value));
  return setting;
}

int Take_samples(short* samples, int count, espeak_EVENT*) {
  Engine& e = The();
  if (samples && count > 0) e.samples.insert(e.samples.end(), samples, samples + count);
  return e.cancelled ? 1 : 0;
}

void Put_number(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// 16-bit mono PCM, written field by field.
bool Write_wave(const std::u16string& path, const std::vector<short>& samples, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  Put_number(&bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  Put_number(&bytes, 16, 4);
  Put_number(&bytes, 1, 2);  // PCM
  Put_number(&bytes, 1, 2);  // mono
  Put_number(&bytes, static_cast<uint32_t>(rate), 4);
  Put_number(&bytes, static_cast<uint32_t>(rate) * 2, 4);
  Put_number(&bytes, 2, 2);
  Put_number(&bytes, 16, 2);
  bytes += "data";
  Put_number(&bytes, dataBytes, 4);
  for (short sample : samples) Put_number(&bytes, static_cast<uint16_t>(sample), 2);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Plays 16-bit mono samples on the wave output to their end, or until a
// cancel; false when no output opens or takes them.
bool Play(const std::vector<short>& samples, int rate) {
  if (samples.empty()) return true;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return false;
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, static_cast<DWORD>(rate), static_cast<DWORD>(rate) * 2, 2, 16, 0};
  HWAVEOUT output = nullptr;
  if (waveOutOpen(&output, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    CloseHandle(event);
    return false;
  }
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (short sample : samples) Put_number(&bytes, static_cast<uint16_t>(sample), 2);
  WAVEHDR header{};
  header.lpData = bytes.data();
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
  waveOutPrepareHeader(output, &header, sizeof header);
  const bool written = waveOutWrite(output, &header, sizeof header) == MMSYSERR_NOERROR;
  // A cancel is noticed within this time.
  constexpr DWORD kCancelCheckMs = 50;
  while (written && !(header.dwFlags & WHDR_DONE)) {
    if (The().cancelled) {
      waveOutReset(output);
      break;
    }
    WaitForSingleObject(event, kCancelCheckMs);
  }
  waveOutUnprepareHeader(output, &header, sizeof header);
  waveOutClose(output);
  CloseHandle(event);
  return written;
}

// Starts espeak-ng once; false when it cannot start. Under `starting`
// alone, so that a question about the language asked while a text is
// spoken waits for no more than the start: no text is synthesised before
// the start is done.
bool Start_espeak() {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.starting);
  if (e.started) return true;
  if (!e.initialised) return false;
  if (e.startFailed) {
    Set_error("The speech engine could not start.");
    return false;
  }
  if (espeak_ng_GetSampleRate() == 0) {
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) {
      Log(3, kLogMask, "TextToSpeech: espeak-ng did not start (status 0x%08X)", static_cast<unsigned>(status));
      e.startFailed = true;
      Set_error("The speech engine could not start.");
      return false;
    }
    e.running = true;
  }
  e.sampleRate = espeak_ng_GetSampleRate();
  espeak_SetSynthCallback(Take_samples);
  std::vector<std::string> languages = Installed_languages();
  const size_t count = languages.size();
  LONG english = 0;
  for (size_t i = 0; i < count; ++i)
    if (languages[i] == "en-us") english = static_cast<LONG>(i);
  {
    std::lock_guard<std::mutex> settings(e.state);
    Setting& language = *Find("language");
    language.descriptions = std::move(languages);
    language.current = english;
  }
  e.started = true;
  Log(2, kLogMask, "TextToSpeech: espeak-ng ready, %u languages, %d samples a second",
      static_cast<unsigned>(count), e.sampleRate);
  return true;
}

// Before a call that reads or sets the setting `name`: the languages are
// espeak-ng's, so it starts for them. Not with `state` held.
void Start_for(const char* name) {
  Engine& e = The();
  if (e.started || !e.initialised || !name || Compare_no_case(name, "language") != 0) return;
  Start_espeak();
}

// Applies the current settings and speaks; 1 when the text was spoken.
LONG Speak(const std::string& utf8) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.synthesis);
  if (!e.initialised) {
    Set_error("The speech engine is not initialised.");
    return 0;
  }
  std::u16string output;
  {
    std::lock_guard<std::mutex> settings(e.state);
    output = e.outputFile;
  }
  // Nothing could play it: the same failure, without starting espeak-ng or
  // synthesising first (the start-up's "Speech is available" on a machine
  // without sound).
  if (output.empty() && waveOutGetNumDevs() == 0) {
    Set_error("No sound output device could play the speech.");
    return 0;
  }
  if (!Start_espeak()) return 0;
  {
    std::lock_guard<std::mutex> settings(e.state);
    const Setting& language = *Find("language");
    if (language.current >= 0 && language.current < static_cast<LONG>(language.descriptions.size())) {
      espeak_VOICE voice{};
      voice.languages = language.descriptions[language.current].c_str();
      espeak_SetVoiceByProperties(&voice);
    }
    for (const char* name : {"rate", "volume", "pitch"}) {
      const Setting& setting = *Find(name);
      const espeak_PARAMETER parameter =
          name[0] == 'r' ? espeakRATE : name[0] == 'v' ? espeakVOLUME : espeakPITCH;
      espeak_SetParameter(parameter, setting.values[setting.current], 0);
    }
  }
  e.samples.clear();
  e.cancelled = false;
  e.speaking = true;
  ++e.syntheses;
  const espeak_ERROR result =
      espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  e.speaking = false;
  if (result != EE_OK) {
    Set_error("Speech synthesis failed (error " + std::to_string(result) + ").");
    return 0;
  }
  if (e.cancelled) Set_error("Speech cancelled");
  if (!output.empty()) {
    if (Write_wave(output, e.samples, e.sampleRate)) return 1;
    Set_error("The speech could not be written to its audio file.");
    return 0;
  }
  if (e.cancelled) return 1;
  e.speaking = true;
  const bool played = Play(e.samples, e.sampleRate);
  e.speaking = false;
  if (!played) {
    Set_error("No sound output device could play the speech.");
    return 0;
  }
  return 1;
}

LONG Find_value(const char* name, const std::string& text) {
  Start_for(name);
  std::lock_guard<std::mutex> hold(The().state);
  const Setting* setting = Find(name);
  if (!setting) return -1;
  for (size_t i = 0; i < setting->descriptions.size(); ++i)
    if (Compare_no_case(setting->descriptions[i].c_str(), text.c_str()) == 0) return static_cast<LONG>(i);
  return -1;
}

std::string Narrow_utf8(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string wide(n > 0 ? n : 1, u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  std::string utf8(wide.size() * 3 + 1, '\0');
  utf8.resize(Utf16_to_utf8(utf8.data(), static_cast<int>(utf8.size()), wide.c_str(), -1));
  return utf8;
}

std::string Wide_utf8(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  std::string utf8(n * 3 + 1, '\0');
  utf8.resize(Utf16_to_utf8(utf8.data(), static_cast<int>(utf8.size()), text, static_cast<int>(n)));
  return utf8;
}

}  // namespace

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_TEXT_TO_SPEECH; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  return qx::extension::Fill_extension_info(info, 1, 0, u"Text-to-speech on espeak-ng");
}

QX_EXTENSION_LOGGER

QX_EXTENSION_EXPORT LONG TTS_Initialize(HWND, LONG) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.synthesis);
  std::lock_guard<std::mutex> start(e.starting);
  if (e.initialised) return 1;
  // espeak-ng starts when first needed (Start_espeak); its data must be
  // there now, as a start that fails is told here.
  espeak_ng_InitializePath(nullptr);
  const char* data = nullptr;
  espeak_Info(&data);
  if (!data || access((std::string(data) + "/phondata").c_str(), R_OK) != 0) {
    Log(3, kLogMask, "TextToSpeech: espeak-ng's data is not in %s", data ? data : "(no folder)");
    return 0;
  }
  std::lock_guard<std::mutex> settings(e.state);
  e.settings = {{"language", {}, {}, 0},
                Numbers("rate", {80, 100, 125, 150, 175, 200, 225, 250, 300, 350, 450}, 4),
                Numbers("volume", {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}, 5),
                Numbers("pitch", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 5)};
  e.startFailed = false;
  e.initialised = true;
  return 1;
}

QX_EXTENSION_EXPORT LONG TTS_Shutdown() {
  Engine& e = The();
  e.cancelled = true;
  std::lock_guard<std::mutex> hold(e.synthesis);
  std::lock_guard<std::mutex> start(e.starting);
  e.started = false;
  e.initialised = false;
  return 1;
}

// Test control: how many texts espeak-ng has synthesised.
QX_EXTENSION_EXPORT LONG TTS_SynthesesForTest() { return static_cast<LONG>(The().syntheses.load()); }

// Test control: whether espeak-ng itself has started.
QX_EXTENSION_EXPORT LONG TTS_StartedForTest() { return The().started ? 1 : 0; }

QX_EXTENSION_EXPORT LONG TTS_Available(LONG) { return The().initialised ? 1 : 0; }

QX_EXTENSION_EXPORT LONG TTS_TextToSpeechA(LONG, const char* text, LONG, UINT_PTR) {
  return text ? Speak(Narrow_utf8(text)) : 0;
}

QX_EXTENSION_EXPORT LONG TTS_TextToSpeechW(LONG, const WCHAR* text, LONG, UINT_PTR) {
  return text ? Speak(Wide_utf8(text)) : 0;
}

QX_EXTENSION_EXPORT LONG TTS_TextToSpeechCancel(LONG) {
  if (The().speaking) The().cancelled = true;
  return 1;
}

QX_EXTENSION_EXPORT LONG TTS_IsSettingAvailable(LONG, const char* name) {
  std::lock_guard<std::mutex> hold(The().state);
  return Find(name) ? 1 : 0;
}

QX_EXTENSION_EXPORT LONG TTS_GetSetting(LONG, const char* name) {
  Start_for(name);
  std::lock_guard<std::mutex> hold(The().state);
  const Setting* setting = Find(name);
  return setting ? setting->current : -1;
}

QX_EXTENSION_EXPORT LONG TTS_GetSettingMax(LONG, const char* name) {
  Start_for(name);
  std::lock_guard<std::mutex> hold(The().state);
  const Setting* setting = Find(name);
  return setting ? static_cast<LONG>(setting->descriptions.size()) - 1 : -1;
}

QX_EXTENSION_EXPORT const char* TTS_GetSettingValueDescA(LONG, const char* name, LONG value) {
  Start_for(name);
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.state);
  const Setting* setting = Find(name);
  if (!setting || value < 0 || value >= static_cast<LONG>(setting->descriptions.size())) return nullptr;
  e.descriptionA = setting->descriptions[value];
  return e.descriptionA.c_str();
}

QX_EXTENSION_EXPORT const WCHAR* TTS_GetSettingValueDescW(LONG session, const char* name, LONG value) {
  const char* text = TTS_GetSettingValueDescA(session, name, value);
  if (!text) return nullptr;
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.state);
  e.descriptionW.assign(text, text + std::strlen(text));
  return e.descriptionW.c_str();
}

QX_EXTENSION_EXPORT LONG TTS_ChangeSetting(LONG, const char* name, LONG value) {
  Start_for(name);
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.state);
  Setting* setting = Find(name);
  if (!setting) {
    e.errorText = std::string("The setting ") + (name ? name : "") + " is not known.";
    return 0;
  }
  if (value < 0 || value >= static_cast<LONG>(setting->descriptions.size())) {
    e.errorText = "The value " + std::to_string(value) + " is out of range for " + setting->name + ".";
    return 0;
  }
  setting->current = value;
  return 1;
}

QX_EXTENSION_EXPORT LONG TTS_FindSettingValueA(LONG, const char* name, const char* value, LONG) {
  return value ? Find_value(name, Narrow_utf8(value)) : -1;
}

QX_EXTENSION_EXPORT LONG TTS_FindSettingValueW(LONG, const char* name, const WCHAR* value, LONG) {
  return value ? Find_value(name, Wide_utf8(value)) : -1;
}

QX_EXTENSION_EXPORT LONG TTS_GetErrorDescA(LONG, char* buffer, LONG size) {
  if (!buffer || size <= 0) return 0;
  std::lock_guard<std::mutex> hold(The().state);
  const size_t n = std::min(The().errorText.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, The().errorText.data(), n);
  buffer[n] = 0;
  return 1;
}

QX_EXTENSION_EXPORT LONG TTS_GetErrorDescW(LONG, WCHAR* buffer, LONG size) {
  if (!buffer || size <= 0) return 0;
  std::lock_guard<std::mutex> hold(The().state);
  Utf8_to_utf16(buffer, size, The().errorText.c_str(), -1);
  return 1;
}

// Where the speech goes instead of the wave output: each text anew into
// this WAV file (a device path); the wave output again for an empty path.
QX_EXTENSION_EXPORT LONG TTS_SetAudioTestFileW(LONG, const WCHAR* path, LONG, LONG) {
  std::lock_guard<std::mutex> hold(The().state);
  The().outputFile = path ? path : u"";
  return 1;
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(QXLoggerDLLInit, QXLoggerDLLInitFunction);
QX_EXPORT_TYPE(TTS_Initialize, TtsInitializeFunction);
QX_EXPORT_TYPE(TTS_Shutdown, TtsShutdownFunction);
QX_EXPORT_TYPE(TTS_Available, TtsAvailableFunction);
QX_EXPORT_TYPE(TTS_TextToSpeechA, TtsTextToSpeechAFunction);
QX_EXPORT_TYPE(TTS_TextToSpeechW, TtsTextToSpeechWFunction);
QX_EXPORT_TYPE(TTS_TextToSpeechCancel, TtsTextToSpeechCancelFunction);
QX_EXPORT_TYPE(TTS_IsSettingAvailable, TtsIsSettingAvailableFunction);
QX_EXPORT_TYPE(TTS_GetSetting, TtsGetSettingFunction);
QX_EXPORT_TYPE(TTS_GetSettingMax, TtsGetSettingFunction);
QX_EXPORT_TYPE(TTS_GetSettingValueDescA, TtsGetSettingValueDescAFunction);
QX_EXPORT_TYPE(TTS_GetSettingValueDescW, TtsGetSettingValueDescWFunction);
QX_EXPORT_TYPE(TTS_ChangeSetting, TtsChangeSettingFunction);
QX_EXPORT_TYPE(TTS_FindSettingValueA, TtsFindSettingValueAFunction);
QX_EXPORT_TYPE(TTS_FindSettingValueW, TtsFindSettingValueWFunction);
QX_EXPORT_TYPE(TTS_GetErrorDescA, TtsGetErrorDescAFunction);
QX_EXPORT_TYPE(TTS_GetErrorDescW, TtsGetErrorDescWFunction);
