// Speech engines the reformatter tests script. The recogniser keeps every
// request and finishes one when the test says so, as the engine's thread
// would: a recognised text that is a local action is performed with the
// request's mode and then reported as nothing recognised; a request the
// client made the engine let go of is never written. The speaker is busy
// from each text it is given until the test says it has finished. Both
// note what they were asked, in order, and are the client's engines while
// they live.
#pragma once

#include <string>
#include <vector>

#include "client/peripherals/speech_engines.h"
#include "client/reformat/local_actions.h"
#include "shared/text/text.h"

namespace qx::test {

inline std::string Narrow(const std::u16string& text) {
  char bytes[8000];
  Utf16_to_utf8(bytes, sizeof bytes, text.c_str(), -1);
  return bytes;
}

class FakeRecogniser : public CSpeechToTextInterface {
 public:
  struct Request {
    int session;
    WCHAR* result;
    int capacity;
    std::atomic<LONG>* done;
    std::atomic<LONG>* recognised;
    std::string grammar;
    std::string label;
    int mode;
    bool released;
  };

  FakeRecogniser() : saved_(g_pSpeechToText) { g_pSpeechToText = this; }
  ~FakeRecogniser() override { g_pSpeechToText = saved_; }

  LONG PreloadGrammar(int, const char* grammar) override {
    preloaded.push_back(grammar);
    return 1;
  }
  LONG Available(int) override { return available; }
  int SpeechToTextW(int session, WCHAR* result, int capacity, const char* grammar, WCHAR*, int, LONG*, LONG*, int mode,
                    std::atomic<LONG>* done, std::atomic<LONG>* recognised, const char* label) override {
    if (!starts) return 0;
    requests.push_back({session, result, capacity, done, recognised, grammar, label, mode, false});
    return 1;
  }
  // Queued requests end as cancelled: done, nothing recognised.
  void SpeechToTextCancel(int, int) override {
    ++cancels;
    for (Request& request : requests) {
      if (request.released || *request.done) continue;
      request.result[0] = 0;
      *request.recognised = 0;
      *request.done = 1;
    }
  }
  void DeleteMemoryReferences(const void* done, const void* recognised, const void* result) override {
    for (Request& request : requests)
      if (request.done == done && request.recognised == recognised && request.result == result) request.released = true;
  }
  LONG GetLastConfidenceValue(int) override { return 80; }
  void GetErrorDesc(int, WCHAR* buffer, int size) override {
    for (int i = 0; i < size; ++i) {
      buffer[i] = i + 1 < size && i < static_cast<int>(errorText.size()) ? errorText[i] : 0;
      if (!buffer[i]) break;
    }
  }
  int ApplySettings(int, const WCHAR* list) override {
    settings.push_back(Narrow(list));
    return 1;
  }

  // The last request ends; false when the client had withdrawn it.
  bool Finish(const std::u16string& text, bool heard = true) {
    Request& request = requests.back();
    if (request.released) return false;
    bool used = false;
    if (heard && !text.empty()) used = Perform_local_action(request.session, text.c_str(), request.mode) != 0;
    size_t i = 0;
    for (; i < text.size() && static_cast<int>(i) + 1 < request.capacity; ++i) request.result[i] = text[i];
    request.result[i] = 0;
    *request.recognised = heard && !used ? 1 : 0;
    *request.done = 1;
    return true;
  }

  std::vector<Request> requests;
  std::vector<std::string> settings;
  std::vector<std::string> preloaded;
  int cancels = 0;
  int available = 1;
  int starts = 1;
  std::u16string errorText;

 private:
  CSpeechToTextInterface* saved_;
};

class FakeSpeaker : public CTextToSpeechInterface {
 public:
  FakeSpeaker() : saved_(g_pTextToSpeech) { g_pTextToSpeech = this; }
  ~FakeSpeaker() override { g_pTextToSpeech = saved_; }

  LONG Available(int) override { return 1; }
  int TextToSpeechAllComplete() override { return busy ? 0 : 1; }
  int TextToSpeechW(int, const WCHAR* text, int, UINT_PTR, const char*) override {
    said.push_back("speak \"" + Narrow(text) + "\"");
    busy = true;
    return speaks;
  }
  // A temporary list changes "rate", whose value was 3.
  int ApplySettings(int, const WCHAR* list, char (*names)[kTtsSettingNameSize], LONG* values, int* count, int,
                    int) override {
    said.push_back(std::string(names ? "temporary " : "persistent ") + Narrow(list));
    if (names) {
      std::snprintf(names[0], kTtsSettingNameSize, "rate");
      values[0] = 3;
      *count = 1;
    }
    return 1;
  }
  int AddSettingToQueue(int, const char* name, LONG value) override {
    said.push_back("queue " + std::string(name) + "=" + std::to_string(value));
    return 1;
  }

  std::vector<std::string> said;
  bool busy = false;
  int speaks = 1;

 private:
  CTextToSpeechInterface* saved_;
};

}  // namespace qx::test
