// What a person must learn while no display shows the program's own
// messages goes to stderr, one whole line at a time; the text display, whose
// stderr goes to a log until the terminal is given back, shows it at once
// too.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/codepage.h"

#include "platform/display/display.h"
#include "platform/display/memory_backend.h"

namespace qx::display {
namespace {

struct Telling {
  std::mutex lock;
  FILE* stream = stderr;
};

Telling& TheTelling() {
  static Telling* telling = new Telling;  // usable while the program ends
  return *telling;
}

// What the text display shows until a key is pressed, oldest first; one is
// shown at a time.
struct Notices {
  std::mutex lock;
  std::vector<TextBox> shown;
};

Notices& TheNotices() {
  static Notices* notices = new Notices;
  return *notices;
}

// Enough to read a run of them; the oldest go first.
constexpr size_t kMostNotices = 4;

void Notice(const std::string& text) {
  TextBox box;
  box.notice = true;
  std::u16string wide = qx::WidenUtf8(text);
  size_t start = 0;
  for (;;) {
    const size_t end = wide.find(u'\n', start);
    box.lines.push_back(wide.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  {
    Notices& notices = TheNotices();
    std::lock_guard<std::mutex> hold(notices.lock);
    notices.shown.push_back(std::move(box));
    if (notices.shown.size() > kMostNotices) notices.shown.erase(notices.shown.begin());
  }
  RefreshCells();
}

}  // namespace

bool Tell(const std::string& text) {
  bool told = false;
  {
    Telling& telling = TheTelling();
    std::lock_guard<std::mutex> hold(telling.lock);
    if (telling.stream) {
      std::fprintf(telling.stream, "%s\n", text.c_str());
      std::fflush(telling.stream);
      told = true;
    }
  }
  if (Backend* shown = Chosen(); shown && shown->DrawsBoxes()) {
    Notice(text);
    told = true;
  }
  return told;
}

void AddNotices(std::vector<TextBox>& boxes) {
  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> hold(notices.lock);
  if (!notices.shown.empty()) boxes.push_back(notices.shown.front());
}

bool DismissNotice() {
  {
    Notices& notices = TheNotices();
    std::lock_guard<std::mutex> hold(notices.lock);
    if (notices.shown.empty()) return false;
    notices.shown.erase(notices.shown.begin());
  }
  RefreshCells();
  return true;
}

bool TellWhereNothingIsShown(const std::string& text) {
  Backend* shown = Chosen();
  if (shown && std::strcmp(shown->Name(), "headless") != 0) return false;
  return Tell(text);
}

void SetTellingStream(FILE* stream) {
  Telling& telling = TheTelling();
  std::lock_guard<std::mutex> hold(telling.lock);
  telling.stream = stream;
}

}  // namespace qx::display
