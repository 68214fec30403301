// The headless display: top-level windows are kept with their place and a
// memory surface to paint into; nothing is shown.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/display/display.h"

namespace qx::display {
namespace {

// A surface larger than this is not made (a window may be sized wildly).
constexpr int kMaxSide = 8192;

class Headless : public Backend {
 public:
  Headless(int width, int height) : size_{width, height} {}

  const char* Name() const override { return "headless"; }
  SIZE ScreenSize() const override { return size_; }

  void WindowChanged(HWND window, const RECT& rect, bool visible) override {
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = windows_[window];
    entry.rect = rect;
    entry.visible = visible;
  }

  void WindowDestroyed(HWND window) override {
    std::lock_guard<std::mutex> hold(lock_);
    windows_.erase(window);
  }

  void Present(HWND window, const RECT&) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(window);
    if (it != windows_.end()) ++it->second.presents;
  }

  bool WithSurface(HWND window, void (*use)(Surface&, void*), void* context) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(window);
    if (it == windows_.end() || !use) return false;
    Entry& entry = it->second;
    int width = std::clamp<int>(entry.rect.right - entry.rect.left, 0, kMaxSide);
    int height = std::clamp<int>(entry.rect.bottom - entry.rect.top, 0, kMaxSide);
    Surface& surface = entry.surface;
    if (surface.width != width || surface.height != height) {
      surface.width = width;
      surface.height = height;
      surface.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    use(surface, context);
    return true;
  }

  std::vector<HeadlessWindow> List() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<HeadlessWindow> list;
    for (auto& [window, entry] : windows_) list.push_back(HeadlessWindow{window, entry.rect, entry.visible, entry.presents});
    return list;
  }

 private:
  struct Entry {
    RECT rect{};
    bool visible = false;
    unsigned presents = 0;
    Surface surface;
  };
  const SIZE size_;
  std::mutex lock_;
  std::map<HWND, Entry> windows_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadless(int width, int height) {
  return std::make_unique<Headless>(std::max(width, 1), std::max(height, 1));
}

std::vector<HeadlessWindow> HeadlessWindows() {
  auto* headless = dynamic_cast<Headless*>(&Current());
  return headless ? headless->List() : std::vector<HeadlessWindow>{};
}

}  // namespace qx::display
