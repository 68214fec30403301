// A scripted voice engine for the tests, in its two libraries: built with
// QX_TEST_TERMINAL as qxtestvvte (the tests install it as
// VVMobTEInterface.dll) and without as qxtestaccu (AccuSPEECH.dll). Each
// notes the calls it gets in a log the test takes. The terminal library
// keeps the client's callbacks and calls them from a thread of its own
// when the test asks, as the engine does when it has recognised speech.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/peripherals/voice_engine.h"
#include "shared/extension/extension_contract.h"

namespace {

using ScreenCallback = VoiceScreenCallback;
using SemanticCallback = VoiceSemanticCallback;

// A place on the terminal screen, set by the test's "field" command and read back through
// VVTEGetFieldLoc.
struct Field {
  int column, row, length;
};

// Shared by the client's calls, the test's controls and the worker thread running Serve. The lock
// is not recursive, and callbacks into the client are made without it.
struct Engine {
  std::mutex lock;
  std::condition_variable changed;
  std::string log;
  DWORD initResult = 0;
  DWORD registerResult = 0;
  std::vector<std::pair<std::u16string, std::pair<int, int>>> probes;  // text, column, row
  std::map<int, Field> fields;
  ScreenCallback screen = nullptr;
  SemanticCallback semantic = nullptr;
  std::deque<std::pair<DWORD, std::vector<std::u16string>>> requests;
  // Counts requests queued or still running. The queue's size would not do, as Serve removes a
  // request before making its callback.
  int pending = 0;
  DWORD lastResult = 0;
  std::thread worker;
  bool stopping = false;
};

Engine& The() {
  // Never deleted, so the destructor of a still joinable worker, which would end the process, does
  // not run at exit.
  static Engine* engine = new Engine;
  return *engine;
}

void Note(const std::string& line) {
  std::lock_guard<std::mutex> hold(The().lock);
  The().log += line + "\n";
}

// Replaces each unit outside ASCII with '?', keeping the log plain; null gives an empty string.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

[[maybe_unused]] std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The worker's loop: take one request under the lock, call the client without it, then lock again
// to store the answer.
[[maybe_unused]] void Serve() {
  Engine& e = The();
  std::unique_lock<std::mutex> hold(e.lock);
  for (;;) {
    e.changed.wait(hold, [&] { return e.stopping || !e.requests.empty(); });
    // Stopping wins over waiting requests, which are then dropped uncalled and stay counted in
    // pending.
    if (e.stopping) return;
    // A copy, because the entry is popped next while the callback still needs its texts.
    auto [code, texts] = e.requests.front();
    e.requests.pop_front();
    SemanticCallback callback = e.semantic;
    // The callback may call exports that log, and Note would deadlock if the lock were still held
    // here.
    hold.unlock();
    std::vector<const WCHAR*> parameters;
    // These pointers lead into texts, so the client may use them only during the callback.
    for (const auto& text : texts) parameters.push_back(text.c_str());
    const DWORD result =
        callback ? callback(code, parameters.data(), static_cast<DWORD>(parameters.size())) : 0xFFFFFFFFu;
    hold.lock();
    e.lastResult = result;
    // Lowered only once lastResult is stored, under the same lock, so an idle answer comes with
    // the finished result.
    --e.pending;
    e.changed.notify_all();
  }
}

}  // namespace

#ifdef QX_TEST_TERMINAL

QX_EXTENSION_EXPORT DWORD VVTEInit(const WCHAR* project) {
  Note("init " + Narrow(project));
  return The().initResult;
}
QX_EXTENSION_EXPORT DWORD VVTEClose() {
  Note("close");
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVTESession(int session, int action) {
  Note("session " + std::to_string(session) + " " + std::to_string(action));
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVTEFindScreen(ScreenCallback callback) {
  Note("find screen");
  std::vector<std::pair<std::u16string, std::pair<int, int>>> probes;
  {
    std::lock_guard<std::mutex> hold(The().lock);
    The().screen = callback;
    // Copied so that the loop below can run unlocked: the callback may enter the library, and Note
    // takes the lock itself.
    probes = The().probes;
  }
  for (const auto& [text, at] : probes) {
    // Made on the caller's own thread, so every probe is answered and logged before VVTEFindScreen
    // returns.
    const DWORD found = callback(text.c_str(), at.first, at.second);
    Note("probe \"" + Narrow(text.c_str()) + "\" " + std::to_string(at.first) + "," + std::to_string(at.second) +
         " = " + std::to_string(found));
  }
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVTEFindField(int column, int row) {
  Note("find field " + std::to_string(column) + "," + std::to_string(row));
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVTEGetFieldLoc(int field, int* column, int* row, int* length) {
  // A field number the test has not set is answered with zeros, and the return value is 0 either
  // way.
  Field found{0, 0, 0};
  {
    std::lock_guard<std::mutex> hold(The().lock);
    auto it = The().fields.find(field);
    if (it != The().fields.end()) found = it->second;
  }
  *column = found.column;
  *row = found.row;
  *length = found.length;
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVTERegisterSemanticCallbackW(SemanticCallback callback, DWORD) {
  Note("register");
  std::lock_guard<std::mutex> hold(The().lock);
  The().semantic = callback;
  // One thread serves every registration; registering again just replaces the callback. The new
  // thread blocks on the lock until this function returns.
  if (!The().worker.joinable()) The().worker = std::thread(Serve);
  return The().registerResult;
}

// The test's requests: "init_result=N", "register_result=N",
// "probe=text,column,row", "field=n,column,row,length"; and a semantic
// callback from the engine's thread: code and parameters separated by "|".
QX_EXTENSION_EXPORT LONG QxVoiceControl(const char* command) {
  Engine& e = The();
  std::lock_guard<std::mutex> hold(e.lock);
  std::string text = command;
  const size_t equal = text.find('=');
  const std::string name = text.substr(0, equal), value = equal == std::string::npos ? "" : text.substr(equal + 1);
  if (name == "init_result") {
    e.initResult = static_cast<DWORD>(std::atoi(value.c_str()));
  } else if (name == "register_result") {
    e.registerResult = static_cast<DWORD>(std::atoi(value.c_str()));
  } else if (name == "probe") {
    // The commas are sought from the right, so the text may contain some itself: "Yes, ok,4,7" has
    // a = 9 and b = 7, giving the text "Yes, ok", column 4 and row 7.
    const size_t a = value.rfind(','), b = value.rfind(',', a - 1);
    e.probes.push_back({Wide(value.substr(0, b)),
                        {std::atoi(value.c_str() + b + 1), std::atoi(value.c_str() + a + 1)}});
  } else if (name == "field") {
    int n, column, row, length;
    // Needs all four numbers, otherwise no field changes. "2,10,4,8" puts field 2 at column 10,
    // row 4 with length 8, replacing any earlier field 2.
    if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &n, &column, &row, &length) == 4) e.fields[n] = {column, row, length};
  } else if (name == "semantic") {
    std::vector<std::u16string> parameters;
    size_t at = value.find('|');
    // atoi stops at the first '|', so "7|a||b" gives code 7; the loop then yields "a", an empty
    // text and "b".
    const DWORD code = static_cast<DWORD>(std::atoi(value.c_str()));
    while (at != std::string::npos) {
      const size_t next = value.find('|', at + 1);
      parameters.push_back(Wide(value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1)));
      at = next;
    }
    // May come before the client registers; the request then waits in the queue until the worker
    // starts.
    e.requests.push_back({code, parameters});
    ++e.pending;
    e.changed.notify_all();
  } else {
    return 0;
  }
  return 1;
}
// Whether the engine's thread has made every requested callback; the
// last one's answer in *result.
QX_EXTENSION_EXPORT LONG QxVoiceIdle(DWORD* result) {
  std::lock_guard<std::mutex> hold(The().lock);
  // Zero until a first callback has been answered.
  if (result) *result = The().lastResult;
  return The().pending == 0 ? 1 : 0;
}
QX_EXTENSION_EXPORT void QxVoiceStop() {
  Engine& e = The();
  {
    // The lock is released before the join, since Serve must take it again to see stopping. A
    // callback already running is finished first, and this must not be called from within one, as
    // the worker cannot join itself.
    std::lock_guard<std::mutex> hold(e.lock);
    e.stopping = true;
    e.changed.notify_all();
  }
  if (e.worker.joinable()) e.worker.join();
}

#else

QX_EXTENSION_EXPORT DWORD VVFocusChange(DWORD a, DWORD b) {
  char line[48];
  // Hex for the first value, decimal for the second: 31 and 2 log as "focus 0x1F 2". The longest
  // line needs 28 bytes with its terminator.
  std::snprintf(line, sizeof line, "focus 0x%X %u", static_cast<unsigned>(a), static_cast<unsigned>(b));
  Note(line);
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVSayStringW(const WCHAR* text) {
  Note("say \"" + Narrow(text) + "\"");
  return 0;
}
QX_EXTENSION_EXPORT DWORD VVCopyString(const WCHAR* text) {
  Note("copy \"" + Narrow(text) + "\"");
  return 0;
}

#endif

// Every export has the type the client binds it by.
#ifdef QX_TEST_TERMINAL
QX_EXPORT_TYPE(VVTEInit, VVTEInitFunction);
QX_EXPORT_TYPE(VVTEClose, VVTECloseFunction);
QX_EXPORT_TYPE(VVTESession, VVTESessionFunction);
QX_EXPORT_TYPE(VVTEFindScreen, VVTEFindScreenFunction);
QX_EXPORT_TYPE(VVTEFindField, VVTEFindFieldFunction);
QX_EXPORT_TYPE(VVTEGetFieldLoc, VVTEGetFieldLocFunction);
QX_EXPORT_TYPE(VVTERegisterSemanticCallbackW, VVTERegisterSemanticCallbackWFunction);
#else
QX_EXPORT_TYPE(VVFocusChange, VVFocusChangeFunction);
QX_EXPORT_TYPE(VVSayStringW, VVSayStringWFunction);
QX_EXPORT_TYPE(VVCopyString, VVCopyStringFunction);
#endif

// Takes the log and empties it, including any part that did not fit. The size must be at least 1,
// to leave room for the terminator.
QX_EXTENSION_EXPORT LONG QxVoiceLog(char* buffer, LONG size) {
  std::lock_guard<std::mutex> hold(The().lock);
  const size_t n = std::min(The().log.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, The().log.data(), n);
  buffer[n] = 0;
  The().log.clear();
  return 1;
}
