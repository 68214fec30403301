// The headless display: top-level windows are kept with their place and a
// memory surface to paint into; nothing is shown.
#include <algorithm>

#include "platform/display/memory_backend.h"

namespace qx::display {
namespace {

class Headless : public MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  const char* Name() const override { return "headless"; }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadless(int width, int height) {
  return std::make_unique<Headless>(SIZE{std::max(width, 1), std::max(height, 1)});
}

std::vector<HeadlessWindow> HeadlessWindows() {
  auto* memory = dynamic_cast<MemoryBackend*>(&Current());
  return memory ? memory->List() : std::vector<HeadlessWindow>{};
}

}  // namespace qx::display
