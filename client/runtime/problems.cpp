/*
 * Reports problems to the log, to the display layer's text output and in message boxes, and holds
 * back repeats. Tell_problem_box uses all three ways; Tell_problem and Tell_problem_once leave out
 * the box. One shared record remembers what was told, until Forget_problem drops a key or
 * Reset_problems clears everything. The same record carries a set-up problem from
 * Note_setup_problem to Take_setup_problem.
 */
#include "client/runtime/problems.h"

#include <cstdlib>
#include <map>
#include <set>
#include <mutex>
#include <utility>

#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "platform/display/display.h"

namespace {

constexpr char kProgram[] = "Sablirox: ";

// The lock guards all fields and is released before anything is shown, since a box blocks until it
// is answered.
struct Told {
  std::mutex lock;
  std::map<int, std::string> last;
  std::string setup;
  bool unsavedBoxShown = false;
  std::set<std::string> damaged;
};

// Tell_problem_once keys of problems that are not a session's.
constexpr int kRegistryKey = 1;

Told& TheTold() {
  // Never destroyed, so problems can still be told while the program exits.
  static Told* told = new Told;
  return *told;
}

// A text of several lines as one log entry.
std::string One_line(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      // A run of white space is only remembered here and becomes one space when another character
      // follows, so both ends are trimmed: " a\n\n b " gives "a b".
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

// The caption, then each line of the text (trimmed) on a line of its own.
std::string For_stderr(const std::string& caption, const std::string& text) {
  // Caption "Registry" with the text "A\n\nB" gives "Sablirox: Registry", then "A" and "B"
  // indented by two blanks; the empty line is dropped. Without a caption the first line follows
  // the program name directly.
  std::string told = kProgram + (caption.empty() ? std::string() : caption + "\n");
  bool first = caption.empty();
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = One_line(text.substr(at, end - at));
    if (!line.empty()) {
      told += (first ? "" : "  ") + line + "\n";
      first = false;
    }
    at = end + 1;
  }
  if (!told.empty() && told.back() == '\n') told.pop_back();
  return told;
}

void Log_problem(const std::string& caption, const std::string& text) {
  if (!Log_enabled(LOG_WARNING)) return;
  const std::string line = One_line(text);
  if (caption.empty()) {
    Log_line(LOG_WARNING, LOGMOD_SHELL, "%s", line.c_str());
  } else {
    Log_line(LOG_WARNING, LOGMOD_SHELL, "%s: %s", caption.c_str(), line.c_str());
  }
}

// A text argument as Message_box takes it: a string id or a text.
std::string Narrow_argument(const WCHAR* text) {
  if (!text) return {};
  if (!Is_string_id(text)) return qx::NarrowUtf8(text);
  WCHAR* loaded = Load_resource_string(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), nullptr);
  std::string narrow = qx::NarrowUtf8(loaded ? loaded : u"");
  // Loaded without a holder, so this function owns the string.
  free(loaded);
  return narrow;
}

}  // namespace

int Tell_problem_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  const std::string narrowText = Narrow_argument(text);
  const std::string narrowCaption = Narrow_argument(caption);
  // Logged and told before the box, which returns only once the user has answered.
  Log_problem(narrowCaption, narrowText);
  qx::display::TellWhereNothingIsShown(For_stderr(narrowCaption, narrowText));
  return Message_box(owner, text, caption, style);
}

void Tell_problem(const std::string& text) {
  Log_problem({}, text);
  qx::display::TellWhereNothingIsShown(For_stderr({}, text));
}

void Tell_on_stderr(const std::string& text) {
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "%s", One_line(text).c_str());
  qx::display::Tell(For_stderr({}, text));
}

void Tell_problem_once(int key, const std::string& text) {
  // Logged on every call; only the telling below is held back for repeats.
  Log_problem({}, text);
  {
    Told& told = TheTold();
    std::lock_guard<std::mutex> hold(told.lock);
    // Only the latest text of a key is kept: A, A, B, A is told three times, as the second A alone
    // repeats its predecessor.
    auto [entry, added] = told.last.try_emplace(key, text);
    if (!added) {
      if (entry->second == text) return;
      entry->second = text;
    }
  }
  qx::display::TellWhereNothingIsShown(For_stderr({}, text));
}

void Tell_registry_problems(HWND owner) {
  if (!qx::registry::ProblemsWaiting()) return;
  for (const qx::registry::Problem& problem : qx::registry::TakeProblems()) {
    if (problem.kind == qx::registry::Problem::Kind::kDamaged) {
      const std::string kept = problem.detail.empty() ? "no copy of it could be made."
                                                      : "the whole file as it was is kept in " + problem.detail + ".";
      Tell_problem_box(owner,
                       qx::WidenUtf8("The device registry " + problem.file +
                                     " is damaged: what could be read is in use, and " + kept)
                           .c_str(),
                       u"Registry", MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    const std::string text = "A change to the device registry " + problem.file + " could not be saved (" +
                             problem.detail + "); it is lost.";
    bool boxed;
    {
      Told& told = TheTold();
      std::lock_guard<std::mutex> hold(told.lock);
      // Read and set in one step under the lock, so just one caller gets the box. Later lost
      // changes go through Tell_problem_once.
      boxed = std::exchange(told.unsavedBoxShown, true);
    }
    if (boxed) {
      Tell_problem_once(kRegistryKey, text);
    } else {
      Tell_problem_box(owner, qx::WidenUtf8(text).c_str(), u"Registry", MB_OK | MB_ICONEXCLAMATION);
    }
  }
}

void Tell_damaged_file(const std::string& file, const std::string& damage, const std::string& kept) {
  const std::string text = file + " is damaged (" + damage + "): " + kept;
  {
    Told& told = TheTold();
    std::lock_guard<std::mutex> hold(told.lock);
    // The whole text is the key, so the same file with other damage is told again.
    if (!told.damaged.insert(text).second) return;
  }
  Tell_problem_box(nullptr, qx::WidenUtf8(text).c_str(), u"Damaged File", MB_OK | MB_ICONEXCLAMATION);
}

// After this the same text under `key` is told anew.
void Forget_problem(int key) {
  Told& told = TheTold();
  std::lock_guard<std::mutex> hold(told.lock);
  told.last.erase(key);
}

// The host's path when the device path can be mapped, else the device path itself; null gives an
// empty text.
std::string Shown_path(const char* devicePath) {
  std::string host;
  return devicePath && qx::fs::MapPath(devicePath, host) ? host : std::string(devicePath ? devicePath : "");
}

std::string Shown_path(const WCHAR* devicePath) {
  std::string host;
  return devicePath && qx::fs::MapPath(devicePath, host) ? host : qx::NarrowUtf8(devicePath ? devicePath : u"");
}

void Note_setup_problem(const std::string& text) {
  Told& told = TheTold();
  std::lock_guard<std::mutex> hold(told.lock);
  // The first problem is kept and later ones are dropped until it is taken.
  if (told.setup.empty()) told.setup = text;
}

std::string Take_setup_problem() {
  Told& told = TheTold();
  std::lock_guard<std::mutex> hold(told.lock);
  // Emptied as it is taken, so the next set-up can note its own.
  return std::exchange(told.setup, {});
}

void Reset_problems() {
  Told& told = TheTold();
  std::lock_guard<std::mutex> hold(told.lock);
  told.last.clear();
  told.setup.clear();
  told.unsavedBoxShown = false;
  told.damaged.clear();
}
