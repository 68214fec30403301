// The sdl display is a module of its own (qxdisplay_sdl.so beside the
// platform library), so that SDL and the sound, X11 and Wayland libraries it
// brings are loaded only by a program that asks for the sdl display, not by
// every program at start.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/core/module_path.h"
#include "platform/display/display.h"

namespace qx::display {
namespace {

using MakeFunction = Backend* (*)(const SdlOptions*, std::string*);


// Loaded once and kept: the display's thread and its exit handler live in
// the module.
MakeFunction LoadModule(std::string* reason) {
  static std::once_flag once;
  static MakeFunction make = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    const std::string path = qx::PathBesidePlatform("qxdisplay_sdl.so");
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      failure = "the sdl display module cannot be loaded (" + std::string(why ? why : path) + ")";
      return;
    }
    make = reinterpret_cast<MakeFunction>(dlsym(module, "QxMakeSdlDisplay"));
    if (!make) failure = "the sdl display module " + path + " has no display in it";
  });
  if (!make && reason) *reason = failure;
  return make;
}

}  // namespace

std::unique_ptr<Backend> MakeSdl(const SdlOptions& options, std::string* error) {
  MakeFunction make = LoadModule(error);
  if (!make) return nullptr;
  return std::unique_ptr<Backend>(make(&options, error));
}

}  // namespace qx::display
