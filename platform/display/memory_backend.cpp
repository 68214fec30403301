// Top-level windows in memory, shared by every back-end.
#include "platform/display/memory_backend.h"

#include <algorithm>

#include "platform/window/window.h"

namespace qx::display {
namespace {

// A surface larger than this is not made (a window may be sized wildly).
constexpr int kMaxSide = 8192;

}  // namespace

SIZE MemoryBackend::ScreenSize() const {
  const int degrees = turned_;
  return degrees == 90 || degrees == 270 ? SIZE{size_.cy, size_.cx} : size_;
}

void MemoryBackend::Turn(int degrees) {
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (turned_ == degrees) return;
    turned_ = degrees;
    ++version_;
  }
  Changed(nullptr, false);
}

void MemoryBackend::WindowChanged(HWND window, const RECT& rect, bool visible) {
  bool closeNow = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto [it, added] = windows_.try_emplace(window);
    if (added) it->second.order = ++seen_;
    it->second.rect = rect;
    it->second.visible = visible;
    ++version_;
    closeNow = closePending_ && visible;
  }
  if (closeNow) RequestClose(*this);
  CloseIfFree();
  Changed(window, false);
}

void MemoryBackend::WindowDestroyed(HWND window) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!windows_.erase(window)) return;
    ++version_;
  }
  // A dialog that ends gives its owner back first: the close waiting for
  // that may go now.
  CloseIfFree();
  Changed(window, false);
}

void MemoryBackend::CloseIfFree() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closeWhenFree_) return;
  }
  HWND window = AppWindow();
  if (!window || !IsWindowEnabled(window)) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closeWhenFree_) return;
    // Ending with nobody to answer, a close that a question given up
    // refused is asked again once the window is free: the next one goes
    // the unattended way and ends the program.
    if (!EndingUnattended()) closeWhenFree_ = false;
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
}

void MemoryBackend::Present(HWND window, const RECT&) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    ++it->second.presents;
    ++version_;
  }
  Changed(window, true);
}

bool MemoryBackend::WithSurface(HWND window, void (*use)(Surface&, void*), void* context) {
  {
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
      surface.marks.clear();
    }
    use(surface, context);
    // Drawing outside a paint (GetDC) shows too.
    ++version_;
  }
  Changed(window, false);
  return true;
}

std::vector<HeadlessWindow> MemoryBackend::List() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<HeadlessWindow> list;
  for (auto& [window, entry] : windows_)
    list.push_back(HeadlessWindow{window, entry.rect, entry.visible, entry.presents});
  return list;
}

uint64_t MemoryBackend::Version() {
  std::lock_guard<std::mutex> hold(lock_);
  return version_;
}

void MemoryBackend::Compose(Surface& frame) {
  // The order comes from the window module, asked without our lock: it may
  // be reporting to us meanwhile.
  std::vector<HWND> order;
  EnumWindows(
      [](HWND window, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&order));
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
  std::lock_guard<std::mutex> hold(lock_);
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    auto it = windows_.find(*at);
    if (it == windows_.end() || !it->second.visible) continue;
    const Entry& entry = it->second;
    const Surface& from = entry.surface;
    int left = std::max<int>(0, -entry.rect.left);
    int top = std::max<int>(0, -entry.rect.top);
    int right = std::min(from.width, frame.width - static_cast<int>(entry.rect.left));
    int bottom = std::min(from.height, frame.height - static_cast<int>(entry.rect.top));
    if (right <= left || bottom <= top) continue;
    for (int y = top; y < bottom; ++y) {
      const uint32_t* source = &from.pixels[static_cast<size_t>(y) * from.width];
      uint32_t* target = &frame.pixels[static_cast<size_t>(y + entry.rect.top) * frame.width];
      std::copy(source + left, source + right, target + entry.rect.left + left);
    }
  }
  const Overlay& o = overlay_;
  if (o.pixels.size() != static_cast<size_t>(o.width) * o.height || o.clear.size() != o.pixels.size()) return;
  for (int y = 0; y < o.height; ++y) {
    const int row = y + o.at.y;
    if (row < 0 || row >= frame.height) continue;
    for (int x = 0; x < o.width; ++x) {
      const int column = x + o.at.x;
      const size_t at = static_cast<size_t>(y) * o.width + x;
      if (column >= 0 && column < frame.width && !o.clear[at])
        frame.pixels[static_cast<size_t>(row) * frame.width + column] = o.pixels[at];
    }
  }
}

void MemoryBackend::SetOverlay(Overlay overlay) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    overlay_ = std::move(overlay);
    ++version_;
  }
  Changed(nullptr, false);
}

HWND MemoryBackend::AppWindow() {
  std::vector<std::pair<uint64_t, HWND>> candidates;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [window, entry] : windows_)
      if (entry.visible) candidates.emplace_back(entry.order, window);
  }
  std::sort(candidates.begin(), candidates.end());
  for (auto& [order, window] : candidates)
    if (IsWindow(window) && !GetParent(window)) return window;
  return nullptr;
}

bool RequestClose(MemoryBackend& backend) {
  HWND window = backend.AppWindow();
  if (!window) {
    {
      std::lock_guard<std::mutex> hold(backend.lock_);
      backend.closePending_ = true;
    }
    // It may have shown meanwhile, before it could see the request.
    window = backend.AppWindow();
    if (!window) return false;
  }
  {
    std::lock_guard<std::mutex> hold(backend.lock_);
    backend.closePending_ = false;
  }
  // A window that a modal dialog has disabled is not closed under it (the
  // close would start over what the dialog is asking): the dialog is
  // answered first, as on the device.
  if (!IsWindowEnabled(window)) return false;
  return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
}

void CloseWhenFree(MemoryBackend& backend) {
  {
    std::lock_guard<std::mutex> hold(backend.lock_);
    backend.closeWhenFree_ = true;
  }
  backend.CloseIfFree();
}

void WakeEveryWindow(MemoryBackend& backend) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> hold(backend.lock_);
    for (const auto& kept : backend.windows_) windows.push_back(kept.first);
  }
  for (HWND window : windows)
    if (IsWindow(window)) PostMessageW(window, WM_NULL, 0, 0);
}

void OpenProgramMenu(MemoryBackend& backend) {
  // Behind the keys typed before it: the Return that closes a box comes
  // first, or the box still up refuses the menu.
  if (HWND window = backend.AppWindow()) qx::window::PostBehindTypedInput(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
}

void GiveKeyboardToProgram(MemoryBackend& backend) {
  if (GetForegroundWindow()) return;
  if (HWND window = backend.AppWindow()) SetForegroundWindow(window);
}

}  // namespace qx::display
