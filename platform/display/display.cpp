// Choosing the display back-end.
#include "platform/display/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qx::display {
namespace {

struct Choice {
  std::mutex lock;
  Backend* current = nullptr;
  // Replaced back-ends are kept: another thread may still be inside one.
  std::vector<std::unique_ptr<Backend>> all;
};

Choice& TheChoice() {
  static Choice* choice = new Choice;  // windows may still report at exit
  return *choice;
}

}  // namespace

Backend& Current() {
  Choice& choice = TheChoice();
  std::lock_guard<std::mutex> hold(choice.lock);
  if (!choice.current) {
    choice.all.push_back(FromEnvironment());
    choice.current = choice.all.back().get();
  }
  return *choice.current;
}

void Use(std::unique_ptr<Backend> backend) {
  if (!backend) return;
  Choice& choice = TheChoice();
  std::lock_guard<std::mutex> hold(choice.lock);
  choice.current = backend.get();
  choice.all.push_back(std::move(backend));
}

std::unique_ptr<Backend> FromEnvironment() {
  const char* asked = std::getenv("QX_DISPLAY");
  if (asked && *asked && std::strcmp(asked, "headless") != 0) {
    // Until the person-facing back-ends exist, say so once and go on
    // headless rather than failing to start.
    std::fprintf(stderr, "QX_DISPLAY=%s is not available; using the headless display\n", asked);
  }
  return MakeHeadless();
}

}  // namespace qx::display
