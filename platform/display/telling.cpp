// What a person must learn while no display shows the program's own
// messages goes to stderr, one whole line at a time.
#include <cstring>
#include <mutex>

#include "platform/display/display.h"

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

}  // namespace

bool Tell(const std::string& text) {
  Telling& telling = TheTelling();
  std::lock_guard<std::mutex> hold(telling.lock);
  if (!telling.stream) return false;
  std::fprintf(telling.stream, "%s\n", text.c_str());
  std::fflush(telling.stream);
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
