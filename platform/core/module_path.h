// The host path of a file beside the platform library (the modules it
// loads on demand: the sdl display, the SDL audio output).
#pragma once

#include <mutex>
#include <string>

namespace qx {
std::string PathBesidePlatform(const char* name);

// Both modules start and stop a part of SDL (SDL_InitSubSystem and
// SDL_QuitSubSystem), each on threads of its own; SDL counts the parts
// without a lock of its own, so each module holds this one around them.
std::mutex& SdlPartsLock();
}  // namespace qx
