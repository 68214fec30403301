// Built without SDL2: there is no sdl display.
#include "platform/display/display.h"

namespace qx::display {

std::unique_ptr<Backend> MakeSdl(const SdlOptions&, std::string* error) {
  if (error) *error = "this build has no SDL (install libsdl2-dev and build again)";
  return nullptr;
}

}  // namespace qx::display
