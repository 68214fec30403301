// The host path of a file beside the platform library (the modules it
// loads on demand: the sdl display, the SDL audio output).
#pragma once

#include <string>

namespace qx {
std::string PathBesidePlatform(const char* name);
}  // namespace qx
