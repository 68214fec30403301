// SpeechToText: the speech-to-text engine library (extension kind 9) on
// pocketsphinx with its US English model.
//
// Grammars come from grammar.gcf beside the library (a data collection,
// shared/collection/data_collection.h): each entry's name (a final ".bnf"
// left out) and its JSGF source, whose first public rule is what may be
// said. A grammar name of the form "A+B" accepts what any of them accepts.
//
// The audio is the WAV file named by STT_SetAudioTestFileW (any sample
// rate, 8 or 16 bits, mono or more channels; brought to 16 kHz mono) or
// else the capture device. STT_Available answers 0 with neither.
//
// Settings: "timeout" (1 to 60 seconds of listening on the capture device,
// value index = seconds - 1, 10 seconds first) and "language" ("en-us").
#include <dlfcn.h>
#include <fcntl.h>
#include <sphinxbase/ad.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/extension/extension_contract.h"
#include "extensions/include/extension_log.h"
#include "extensions/speech_to_text/pocketsphinx_calls.h"
#include "platform/devices/sound_signs.h"
#include "shared/collection/data_collection.h"
#include "shared/text/text.h"

namespace {

using qx::extension::Log;

constexpr DWORD kLogMask = 0x00402000;
constexpr int kRate = 16000;
constexpr int kChunk = 1600;  // a tenth of a second
constexpr float kLanguageWeight = 7.5f;
constexpr const char* kCancelled = "The speech-to-text recognition was cancelled";
constexpr const char* kNothingHeard = "No speech was recognised; a timeout occurred.";

struct Engine {
  std::mutex decoding;  // the decoder, used by one recognition at a time
  std::mutex state;     // everything else
  std::mutex loading;   // the decoder's making, on first need
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  std::atomic<bool> initialised{false};
  std::map<std::string, std::string> grammars;      // lower-case name -> JSGF source
  std::map<std::string, fsg_model_t*> searches;     // lower-case "a+b" -> its model
  std::map<std::string, bool> registered;           // searches the decoder has (decoding lock)
  std::u16string testFile;
  bool repeatTestFile = false;
  int captureState = -1;  // -1 not probed, 0 none, 1 a device opens
  LONG timeoutIndex = 9;
  std::map<LONG, std::string> errors;
  std::map<LONG, LONG> confidence;
  std::atomic<bool> cancelled{false};
  std::string descriptionA;
  std::u16string descriptionW;
};

Engine* g_engine = nullptr;

Engine& The() {
  static Engine* engine = g_engine = new Engine;
  return *engine;
}

// Freed with the library once shut down. An engine the client could not
// shut down (a call never returned) stays: its thread may still be inside.
__attribute__((destructor)) void Free_engine() {
  if (g_engine && !g_engine->initialised) delete g_engine;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

void Set_error(LONG session, const std::string& text) {
  std::lock_guard<std::mutex> hold(The().state);
  The().errors[session] = text;
}

constexpr const char* kModel = QX_POCKETSPHINX_MODEL_DIR "/en-us/en-us";
constexpr const char* kDictionary = QX_POCKETSPHINX_MODEL_DIR "/en-us/cmudict-en-us.dict";

// The decoder, made on first need with pocketsphinx loaded then; false
// (with the reason for the session) when pocketsphinx does not start.
bool Ensure_decoder(Engine& e, LONG session) {
  std::string why;
  {
    std::lock_guard<std::mutex> hold(e.loading);
    if (e.decoder) return true;
    if (Load_pocketsphinx(why)) {
      e.config = Sphinx().cmd_ln_init(nullptr, Sphinx().ps_args(), TRUE, "-hmm", kModel, "-dict", kDictionary,
                                      "-logfn", "/dev/null", nullptr);
      e.decoder = e.config ? Sphinx().ps_init(e.config) : nullptr;
      if (e.decoder) return true;
      if (e.config) Sphinx().cmd_ln_free_r(e.config);
      e.config = nullptr;
    }
  }
  if (!why.empty()) Log(3, kLogMask, "SpeechToText: %s", why.c_str());
  else Log(3, kLogMask, "SpeechToText: pocketsphinx did not start with the model in %s", QX_POCKETSPHINX_MODEL_DIR);
  Set_error(session, "The speech engine is not initialised.");
  return false;
}

// The folder this library was loaded from (host path, with its slash).
std::string Own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Own_folder), &info) || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// A grammar source as 8-bit text: UTF-16 with its byte-order mark (either
// order) is converted to UTF-8.
std::string Source_text(std::string_view data) {
  if (data.size() < 2) return std::string(data);
  const auto b0 = static_cast<unsigned char>(data[0]), b1 = static_cast<unsigned char>(data[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
  if (!little && !big) return std::string(data);
  std::u16string wide;
  for (size_t i = 2; i + 1 < data.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(data[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(data[little ? i + 1 : i]);
    wide.push_back(static_cast<char16_t>(lo | hi << 8));
  }
  std::string utf8(wide.size() * 3 + 1, '\0');
  utf8.resize(Utf16_to_utf8(utf8.data(), static_cast<int>(utf8.size()), wide.c_str(), static_cast<int>(wide.size())));
  return utf8;
}

void Read_grammars(Engine& e) {
  std::ifstream file(Own_folder() + "grammar.gcf", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  Read_data_collection(bytes.str(), [&](const CollectionEntry& entry) {
    std::string name(entry.name);
    if (name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".bnf") name.resize(name.size() - 4);
    e.grammars[Lower(name)] = Source_text(entry.data);
  });
}

std::vector<std::string> Split_names(const std::string& grammar) {
  std::vector<std::string> names;
  std::string part;
  std::istringstream in(grammar);
  while (std::getline(in, part, '+')) {
    part.erase(0, part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    if (!part.empty()) names.push_back(Lower(part));
  }
  return names;
}

fsg_model_t* Build_one(Engine& e, const std::string& name, std::string* why) {
  auto it = e.grammars.find(name);
  if (it == e.grammars.end()) {
    *why = "The grammar \"" + name + "\" is not known.";
    return nullptr;
  }
  jsgf_t* jsgf = Sphinx().jsgf_parse_string(it->second.c_str(), nullptr);
  jsgf_rule_t* rule = jsgf ? Sphinx().jsgf_get_public_rule(jsgf) : nullptr;
  logmath_t* math = Sphinx().ps_get_logmath(e.decoder);
  fsg_model_t* model = rule ? Sphinx().jsgf_build_fsg(jsgf, rule, math, kLanguageWeight) : nullptr;
  if (jsgf) Sphinx().jsgf_grammar_free(jsgf);
  if (!model) *why = "The grammar \"" + name + "\" cannot be read.";
  return model;
}

// One model that accepts what any of the parts accepts: a new start state
// leads to each part's start, each part's end to a new end.
fsg_model_t* Union_of(Engine& e, const std::string& key, const std::vector<fsg_model_t*>& parts) {
  logmath_t* math = Sphinx().ps_get_logmath(e.decoder);
  int states = 2;
  for (fsg_model_t* part : parts) states += fsg_model_n_state(part);
  fsg_model_t* all = Sphinx().fsg_model_init(key.c_str(), math, kLanguageWeight, states);
  all->start_state = 0;
  all->final_state = 1;
  const int32 choose = static_cast<int32>(Sphinx().logmath_log(math, 1.0 / parts.size()) * kLanguageWeight);
  int base = 2;
  for (fsg_model_t* part : parts) {
    Sphinx().fsg_model_null_trans_add(all, 0, base + fsg_model_start_state(part), choose);
    Sphinx().fsg_model_null_trans_add(all, base + fsg_model_final_state(part), 1, 0);
    for (int state = 0; state < fsg_model_n_state(part); ++state) {
      for (fsg_arciter_t* arc = Sphinx().fsg_model_arcs(part, state); arc; arc = Sphinx().fsg_arciter_next(arc)) {
        const fsg_link_t* link = Sphinx().fsg_arciter_get(arc);
        const int from = base + fsg_link_from_state(link), to = base + fsg_link_to_state(link);
        if (fsg_link_wid(link) < 0) {
          Sphinx().fsg_model_null_trans_add(all, from, to, fsg_link_logs2prob(link));
        } else {
          const int word = Sphinx().fsg_model_word_add(all, fsg_model_word_str(part, fsg_link_wid(link)));
          Sphinx().fsg_model_trans_add(all, from, to, fsg_link_logs2prob(link), word);
        }
      }
    }
    base += fsg_model_n_state(part);
  }
  Sphinx().glist_free(Sphinx().fsg_model_null_trans_closure(all, nullptr));
  return all;
}

// The model of a grammar name ("a+b" too), built once; null with the
// reason when it cannot be.
fsg_model_t* Search_for(const std::string& grammar, std::string* key, std::string* why) {
  Engine& e = The();
  const std::vector<std::string> names = Split_names(grammar);
  if (names.empty()) {
    *why = "No grammar was named.";
    return nullptr;
  }
  *key = names[0];
  for (size_t i = 1; i < names.size(); ++i) *key += "+" + names[i];
  std::lock_guard<std::mutex> hold(e.state);
  auto found = e.searches.find(*key);
  if (found != e.searches.end()) return found->second;
  std::vector<fsg_model_t*> parts;
  for (const std::string& name : names) {
    fsg_model_t* part = Build_one(e, name, why);
    if (!part) break;
    parts.push_back(part);
  }
  fsg_model_t* model = nullptr;
  if (parts.size() == names.size())
    model = parts.size() == 1 ? Sphinx().fsg_model_retain(parts[0]) : Union_of(e, *key, parts);
  for (fsg_model_t* part : parts) Sphinx().fsg_model_free(part);
  if (model) e.searches[*key] = model;
  return model;
}

uint32_t Number(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The samples of a PCM WAV file, mixed to one channel; false when it is
// not one.
bool Read_wave(const std::u16string& path, std::vector<float>* samples, int* rate) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) bytes.append(block, read);
  CloseHandle(file);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t length = Number(bytes, at + 4, 4);
    const size_t body = at + 8;
    if (length > bytes.size() - body) {
      if (id != "data") return false;
    }
    const size_t available = std::min<size_t>(length, bytes.size() - body);
    if (id == "fmt " && available >= 16) {
      const uint32_t format = Number(bytes, body, 2);
      channels = static_cast<int>(Number(bytes, body + 2, 2));
      *rate = static_cast<int>(Number(bytes, body + 4, 4));
      bits = static_cast<int>(Number(bytes, body + 14, 2));
      const bool pcm = format == 1 || (format == 0xFFFE && available >= 26 && Number(bytes, body + 24, 2) == 1);
      if (!pcm || channels < 1 || (bits != 8 && bits != 16) || *rate < 4000 || *rate > 192000) return false;
    } else if (id == "data") {
      if (!channels) return false;
      const size_t frame = static_cast<size_t>(channels) * (bits / 8);
      for (size_t f = body; f + frame <= body + available; f += frame) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          sum += bits == 16 ? static_cast<int16_t>(Number(bytes, f + c * 2, 2))
                            : (static_cast<float>(static_cast<unsigned char>(bytes[f + c])) - 128) * 256;
        }
        samples->push_back(sum / channels);
      }
      return true;
    }
    at = body + available + (length & 1);
  }
  return false;
}

// To 16 kHz through a windowed-sinc low-pass filter.
std::vector<int16_t> Resample(const std::vector<float>& in, int from) {
  std::vector<int16_t> out;
  if (in.empty()) return out;
  const double ratio = static_cast<double>(kRate) / from;
  const double cutoff = std::min(1.0, ratio) * 0.9;
  const int half = 32;
  const size_t n = static_cast<size_t>(in.size() * ratio);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / ratio;
    const long centre = static_cast<long>(std::floor(t));
    double sum = 0;
    for (long k = centre - half + 1; k <= centre + half; ++k) {
      if (k < 0 || k >= static_cast<long>(in.size())) continue;
      const double x = t - k;
      const double sinc = x == 0 ? 1 : std::sin(M_PI * x * cutoff) / (M_PI * x * cutoff);
      const double window = 0.5 + 0.5 * std::cos(M_PI * x / half);
      sum += in[static_cast<size_t>(k)] * cutoff * sinc * window;
    }
    out.push_back(static_cast<int16_t>(std::lrint(std::clamp(sum, -32768.0, 32767.0))));
  }
  return out;
}

// The capture device, or null. The audio library tells a device that does
// not open on the process's standard error, which under the text display
// is the terminal the person reads: that message is kept off it and the
// failure logged here instead.
// sphinxbase's capture library, loaded when a microphone is first wanted:
// it brings the sound servers' client libraries (PulseAudio's and what
// they load, some twenty), which an engine that hears only files, or is
// never asked, does not need.
struct CaptureCalls {
  ad_rec_t* (*open_dev)(const char* device, int32 rate) = nullptr;
  int32 (*start_rec)(ad_rec_t* device) = nullptr;
  int32 (*stop_rec)(ad_rec_t* device) = nullptr;
  int32 (*read)(ad_rec_t* device, int16* buffer, int32 samples) = nullptr;
  int32 (*close)(ad_rec_t* device) = nullptr;
};

const CaptureCalls* Capture() {
  static const CaptureCalls* calls = [] () -> const CaptureCalls* {
    void* library = dlopen("libsphinxad.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      Log(2, kLogMask, "SpeechToText: the capture library does not load (%s)", dlerror());
      return nullptr;
    }
    auto* bound = new CaptureCalls;
    bound->open_dev = reinterpret_cast<decltype(bound->open_dev)>(dlsym(library, "ad_open_dev"));
    bound->start_rec = reinterpret_cast<decltype(bound->start_rec)>(dlsym(library, "ad_start_rec"));
    bound->stop_rec = reinterpret_cast<decltype(bound->stop_rec)>(dlsym(library, "ad_stop_rec"));
    bound->read = reinterpret_cast<decltype(bound->read)>(dlsym(library, "ad_read"));
    bound->close = reinterpret_cast<decltype(bound->close)>(dlsym(library, "ad_close"));
    if (bound->open_dev && bound->start_rec && bound->stop_rec && bound->read && bound->close) return bound;
    Log(2, kLogMask, "SpeechToText: the capture library lacks a call");
    delete bound;
    return nullptr;
  }();
  return calls;
}

ad_rec_t* Open_capture_device() {
  // No sound server nor card: nothing to record from, and nothing loaded
  // to learn it.
  const CaptureCalls* capture = qx::devices::SoundDeviceMayExist() ? Capture() : nullptr;
  if (!capture) {
    Log(2, kLogMask, "SpeechToText: no capture device opens");
    return nullptr;
  }
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool silenced = saved >= 0 && quiet >= 0 && dup2(quiet, STDERR_FILENO) >= 0;
  if (quiet >= 0) close(quiet);
  ad_rec_t* device = capture->open_dev(nullptr, kRate);
  if (silenced) {
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
  }
  if (saved >= 0) close(saved);
  if (!device) Log(2, kLogMask, "SpeechToText: no capture device opens");
  return device;
}

bool Capture_device_opens() {
  Engine& e = The();
  {
    std::lock_guard<std::mutex> hold(e.state);
    if (e.captureState >= 0) return e.captureState == 1;
  }
  ad_rec_t* device = Open_capture_device();
  if (device) Capture()->close(device);
  std::lock_guard<std::mutex> hold(e.state);
  e.captureState = device ? 1 : 0;
  return device != nullptr;
}

// Feeds the decoder from the capture device until the speech has ended,
// the time-out has passed or the recognition is cancelled.
bool Listen(Engine& e, LONG session, int seconds) {
  ad_rec_t* device = Open_capture_device();
  if (!device || Capture()->start_rec(device) < 0) {
    if (device) Capture()->close(device);
    Set_error(session, "The microphone cannot be opened.");
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int16 buffer[kChunk];
  bool heard = false;
  while (!e.cancelled && std::chrono::steady_clock::now() < end) {
    const int32 n = Capture()->read(device, buffer, kChunk);
    if (n < 0) break;
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    Sphinx().ps_process_raw(e.decoder, buffer, n, FALSE, FALSE);
    const bool speaking = Sphinx().ps_get_in_speech(e.decoder) != 0;
    if (speaking) heard = true;
    if (heard && !speaking) break;
  }
  Capture()->stop_rec(device);
  Capture()->close(device);
  return true;
}

// One recognition into UTF-8 text; the call's result (0: it could not be
// made), *recognised whether anything was.
LONG Recognise(LONG session, const char* grammar, std::string* text, LONG* recognised) {
  Engine& e = The();
  *recognised = 0;
  text->clear();
  if (!e.initialised) {
    Set_error(session, "The speech engine is not initialised.");
    return 0;
  }
  if (!Ensure_decoder(e, session)) return 0;
  std::string key, why;
  fsg_model_t* model = Search_for(grammar ? grammar : "", &key, &why);
  if (!model) {
    Set_error(session, why);
    return 0;
  }
  std::u16string testFile;
  int seconds;
  {
    std::lock_guard<std::mutex> hold(e.state);
    testFile = e.testFile;
    if (!e.repeatTestFile) e.testFile.clear();
    seconds = e.timeoutIndex + 1;
  }
  std::vector<int16_t> audio;
  if (!testFile.empty()) {
    std::vector<float> samples;
    int rate = 0;
    if (!Read_wave(testFile, &samples, &rate)) {
      Set_error(session, "The audio file cannot be read as a PCM WAV file.");
      return 0;
    }
    audio = Resample(samples, rate);
  }
  std::lock_guard<std::mutex> hold(e.decoding);
  e.cancelled = false;
  if (!e.registered[key]) {
    if (Sphinx().ps_set_fsg(e.decoder, key.c_str(), model) < 0) {
      Set_error(session, "The grammar \"" + key + "\" has words the engine does not know.");
      return 0;
    }
    e.registered[key] = true;
  }
  Sphinx().ps_set_search(e.decoder, key.c_str());
  Sphinx().ps_start_utt(e.decoder);
  if (testFile.empty()) {
    if (!Listen(e, session, seconds)) {
      Sphinx().ps_end_utt(e.decoder);
      return 0;
    }
  } else {
    for (size_t at = 0; at < audio.size() && !e.cancelled; at += kChunk)
      Sphinx().ps_process_raw(e.decoder, audio.data() + at, std::min<size_t>(kChunk, audio.size() - at), FALSE, FALSE);
  }
  Sphinx().ps_end_utt(e.decoder);
  if (e.cancelled) {
    Set_error(session, kCancelled);
    return 1;
  }
  int32 score = 0;
  const char* hypothesis = Sphinx().ps_get_hyp(e.decoder, &score);
  const int32 probability = Sphinx().ps_get_prob(e.decoder);
  std::lock_guard<std::mutex> state(e.state);
  if (!hypothesis || !*hypothesis) {
    e.errors[session] = kNothingHeard;
    e.confidence[session] = 0;
    return 1;
  }
  *text = hypothesis;
  *recognised = 1;
  e.errors[session].clear();
  const double posterior = Sphinx().logmath_exp(Sphinx().ps_get_logmath(e.decoder), probability);
  e.confidence[session] = static_cast<LONG>(std::lround(std::clamp(posterior, 0.0, 1.0) * 100));
  Log(0, kLogMask, "SpeechToText: heard \"%s\" with %s, confidence %ld", hypothesis, key.c_str(),
      static_cast<long>(e.confidence[session]));
  return 1;
}

void Copy_out(const std::string& text, char* out, LONG capacity) {
  if (!out || capacity <= 0) return;
  const int n = Utf8_fit_length(text.c_str(), static_cast<int>(text.size()), capacity - 1);
  std::memcpy(out, text.data(), static_cast<size_t>(n));
  out[n] = 0;
}

void Copy_out(const std::string& text, WCHAR* out, LONG capacity) {
  if (out && capacity > 0) Utf8_to_utf16(out, capacity, text.c_str(), -1);
}

struct Setting {
  const char* name;
  LONG count;
};
constexpr Setting kSettings[] = {{"timeout", 60}, {"language", 1}};

const Setting* Find(const char* name) {
  for (const Setting& setting : kSettings)
    if (name && Compare_no_case(setting.name, name) == 0) return &setting;
  return nullptr;
}

std::string Description(const Setting& setting, LONG value) {
  return setting.name[0] == 't' ? std::to_string(value + 1) : std::string("en-us");
}

LONG Find_value(const char* name, const std::string& text) {
  const Setting* setting = Find(name);
  if (!setting) return -1;
  for (LONG value = 0; value < setting->count; ++value)
    if (Compare_no_case(Description(*setting, value).c_str(), text.c_str()) == 0) return value;
  return -1;
}

std::string Utf8_of(const WCHAR* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  std::string utf8(n * 3 + 1, '\0');
  utf8.resize(Utf16_to_utf8(utf8.data(), static_cast<int>(utf8.size()), text, static_cast<int>(n)));
  return utf8;
}

}  // namespace

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_SPEECH_TO_TEXT; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  return qx::extension::Fill_extension_info(info, 1, 0, u"Speech-to-text on pocketsphinx");
}

QX_EXTENSION_LOGGER

QX_EXTENSION_EXPORT LONG STT_Initialize(HWND, LONG) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.decoding);
  if (e.initialised) return 1;
  // The decoder (its acoustic model and dictionary: megabytes, and much of
  // a start-up's time) is made when a recognition or a grammar first needs
  // it; here only the model's presence is checked.
  if (access(kModel, R_OK) != 0 || access(kDictionary, R_OK) != 0) {
    Log(3, kLogMask, "SpeechToText: pocketsphinx did not start with the model in %s", QX_POCKETSPHINX_MODEL_DIR);
    return 0;
  }
  std::lock_guard<std::mutex> state(e.state);
  Read_grammars(e);
  e.initialised = true;
  Log(2, kLogMask, "SpeechToText: pocketsphinx ready with %u grammars", static_cast<unsigned>(e.grammars.size()));
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_Shutdown() {
  Engine& e = The();
  e.cancelled = true;
  std::lock_guard<std::mutex> hold(e.decoding);
  std::lock_guard<std::mutex> state(e.state);
  std::lock_guard<std::mutex> loading(e.loading);
  for (auto& [key, model] : e.searches) Sphinx().fsg_model_free(model);
  e.searches.clear();
  e.registered.clear();
  e.grammars.clear();
  if (e.decoder) Sphinx().ps_free(e.decoder);
  if (e.config) Sphinx().cmd_ln_free_r(e.config);
  e.decoder = nullptr;
  e.config = nullptr;
  e.initialised = false;
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_Available(LONG) {
  Engine& e = The();
  if (!e.initialised) return 0;
  {
    std::lock_guard<std::mutex> hold(e.state);
    if (!e.testFile.empty()) return 1;
  }
  return Capture_device_opens() ? 1 : 0;
}

QX_EXTENSION_EXPORT LONG STT_SpeechToTextA(LONG session, char* result, LONG capacity, const char* grammar) {
  std::string text;
  LONG recognised = 0;
  const LONG called = Recognise(session, grammar, &text, &recognised);
  Copy_out(text, result, capacity);
  return called && recognised ? 1 : 0;
}

QX_EXTENSION_EXPORT LONG STT_SpeechToTextW(LONG session, WCHAR* result, LONG capacity, const char* grammar) {
  std::string text;
  LONG recognised = 0;
  const LONG called = Recognise(session, grammar, &text, &recognised);
  Copy_out(text, result, capacity);
  return called && recognised ? 1 : 0;
}

QX_EXTENSION_EXPORT LONG STT_SpeechToTextExW(LONG session, WCHAR* result, LONG capacity, const char* grammar,
                                             LONG* recognised, WCHAR* second, LONG secondCapacity, LONG* confidence,
                                             LONG* secondValue) {
  std::string text;
  LONG heard = 0;
  const LONG called = Recognise(session, grammar, &text, &heard);
  Copy_out(text, result, capacity);
  Copy_out(std::string(), second, secondCapacity);
  if (recognised) *recognised = heard;
  if (confidence) {
    std::lock_guard<std::mutex> hold(The().state);
    *confidence = The().confidence[session];
  }
  if (secondValue) *secondValue = 0;
  return called;
}

QX_EXTENSION_EXPORT LONG STT_SpeechToTextCancel(LONG) {
  The().cancelled = true;
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_IsSettingAvailable(LONG, const char* name) { return Find(name) ? 1 : 0; }

QX_EXTENSION_EXPORT LONG STT_GetSetting(LONG, const char* name) {
  const Setting* setting = Find(name);
  if (!setting) return -1;
  std::lock_guard<std::mutex> hold(The().state);
  return setting->name[0] == 't' ? The().timeoutIndex : 0;
}

QX_EXTENSION_EXPORT LONG STT_GetSettingMax(LONG, const char* name) {
  const Setting* setting = Find(name);
  return setting ? setting->count - 1 : -1;
}

QX_EXTENSION_EXPORT const char* STT_GetSettingValueDescA(LONG, const char* name, LONG value) {
  const Setting* setting = Find(name);
  if (!setting || value < 0 || value >= setting->count) return nullptr;
  std::lock_guard<std::mutex> hold(The().state);
  The().descriptionA = Description(*setting, value);
  return The().descriptionA.c_str();
}

QX_EXTENSION_EXPORT const WCHAR* STT_GetSettingValueDescW(LONG session, const char* name, LONG value) {
  const char* text = STT_GetSettingValueDescA(session, name, value);
  if (!text) return nullptr;
  std::lock_guard<std::mutex> hold(The().state);
  The().descriptionW.assign(text, text + std::strlen(text));
  return The().descriptionW.c_str();
}

QX_EXTENSION_EXPORT LONG STT_ChangeSetting(LONG session, const char* name, LONG value) {
  const Setting* setting = Find(name);
  if (!setting || value < 0 || value >= setting->count) {
    Set_error(session, std::string("The value cannot be used for setting ") + (name ? name : "") + ".");
    return 0;
  }
  std::lock_guard<std::mutex> hold(The().state);
  if (setting->name[0] == 't') The().timeoutIndex = value;
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_FindSettingValueA(LONG, const char* name, const char* value, LONG) {
  return value ? Find_value(name, value) : -1;
}

QX_EXTENSION_EXPORT LONG STT_FindSettingValueW(LONG, const char* name, const WCHAR* value, LONG) {
  return value ? Find_value(name, Utf8_of(value)) : -1;
}

QX_EXTENSION_EXPORT LONG STT_PreloadGrammar(LONG session, const char* grammar) {
  if (!The().initialised || !Ensure_decoder(The(), session)) return 0;
  std::string key, why;
  if (Search_for(grammar ? grammar : "", &key, &why)) return 1;
  Set_error(session, why);
  return 0;
}

QX_EXTENSION_EXPORT LONG STT_GetErrorDescA(LONG session, char* buffer, LONG size) {
  std::lock_guard<std::mutex> hold(The().state);
  Copy_out(The().errors[session], buffer, size);
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_GetErrorDescW(LONG session, WCHAR* buffer, LONG size) {
  std::lock_guard<std::mutex> hold(The().state);
  Copy_out(The().errors[session], buffer, size);
  return 1;
}

QX_EXTENSION_EXPORT LONG STT_GetLastConfidenceValue(LONG session) {
  std::lock_guard<std::mutex> hold(The().state);
  return The().confidence[session];
}

QX_EXTENSION_EXPORT LONG STT_LogMessage(LONG session, const char* message, LONG level) {
  Log(static_cast<DWORD>(level), kLogMask, "SpeechToText session %ld: %s", static_cast<long>(session),
      message ? message : "");
  return 1;
}

// The audio of the next recognition (`repeat` nonzero: of every one, each
// from the file's start) is this WAV file (a device path) instead of the
// capture device; an empty path goes back to the device. The last value
// would have the file played aloud, which needs a wave output this engine
// does not have.
QX_EXTENSION_EXPORT LONG STT_SetAudioTestFileW(LONG, const WCHAR* path, LONG repeat, LONG) {
  std::lock_guard<std::mutex> hold(The().state);
  The().testFile = path ? path : u"";
  The().repeatTestFile = repeat != 0;
  return 1;
}

// Test control: 1 once the decoder (its model and dictionary) is loaded.
QX_EXTENSION_EXPORT LONG STT_ModelLoadedForTest() {
  std::lock_guard<std::mutex> hold(The().loading);
  return The().decoder ? 1 : 0;
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(QXLoggerDLLInit, QXLoggerDLLInitFunction);
QX_EXPORT_TYPE(STT_Initialize, SttInitializeFunction);
QX_EXPORT_TYPE(STT_Shutdown, SttShutdownFunction);
QX_EXPORT_TYPE(STT_Available, SttAvailableFunction);
QX_EXPORT_TYPE(STT_SpeechToTextA, SttSpeechToTextAFunction);
QX_EXPORT_TYPE(STT_SpeechToTextW, SttSpeechToTextWFunction);
QX_EXPORT_TYPE(STT_SpeechToTextExW, SttSpeechToTextExWFunction);
QX_EXPORT_TYPE(STT_SpeechToTextCancel, SttSpeechToTextCancelFunction);
QX_EXPORT_TYPE(STT_IsSettingAvailable, SttIsSettingAvailableFunction);
QX_EXPORT_TYPE(STT_GetSetting, SttGetSettingFunction);
QX_EXPORT_TYPE(STT_GetSettingMax, SttGetSettingFunction);
QX_EXPORT_TYPE(STT_GetSettingValueDescA, SttGetSettingValueDescAFunction);
QX_EXPORT_TYPE(STT_GetSettingValueDescW, SttGetSettingValueDescWFunction);
QX_EXPORT_TYPE(STT_ChangeSetting, SttChangeSettingFunction);
QX_EXPORT_TYPE(STT_FindSettingValueA, SttFindSettingValueAFunction);
QX_EXPORT_TYPE(STT_FindSettingValueW, SttFindSettingValueWFunction);
QX_EXPORT_TYPE(STT_PreloadGrammar, SttPreloadGrammarFunction);
QX_EXPORT_TYPE(STT_GetErrorDescA, SttGetErrorDescAFunction);
QX_EXPORT_TYPE(STT_GetErrorDescW, SttGetErrorDescWFunction);
QX_EXPORT_TYPE(STT_GetLastConfidenceValue, SttGetLastConfidenceValueFunction);
QX_EXPORT_TYPE(STT_LogMessage, SttLogMessageFunction);
