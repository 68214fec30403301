// Windows that hand the text display their own cells.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

struct Handed {
  HWND window;
  TextScreen cells;
};

std::mutex& Lock() {
  // Allocated once and not deleted, so a call made while static objects are being destroyed at
  // exit still finds a live mutex.
  static auto* lock = new std::mutex;
  return *lock;
}

// Oldest first.
std::vector<Handed>& All() {
  static auto* all = new std::vector<Handed>;
  return *all;
}

}  // namespace

SIZE CellGridSize() { return Current().CellGrid(); }

void SetWindowCells(HWND window, TextScreen cells) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> hold(Lock());
    // Erasing before appending keeps one entry per window and makes it the newest: with A, B held,
    // setting A again leaves B, A.
    std::erase_if(All(), [&](const Handed& h) { return h.window == window; });
    All().push_back({window, std::move(cells)});
  }
  // Called after the lock is released, since the mutex is not recursive and a ReadWindowCells from
  // within would deadlock.
  Current().CellsChanged();
}

void RemoveWindowCells(HWND window) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> hold(Lock());
    removed = std::erase_if(All(), [&](const Handed& h) { return h.window == window; }) > 0;
  }
  if (removed) Current().CellsChanged();
}

// Copies the cells of the most recently set window that is visible; on false `screen` is left
// untouched.
bool ReadWindowCells(TextScreen& screen) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> hold(Lock());
    for (const Handed& h : All()) windows.push_back(h.window);
  }
  // Visibility is asked outside the lock: the window module has its own.
  for (size_t i = windows.size(); i-- > 0;) {
    if (!IsWindow(windows[i])) {
      std::lock_guard<std::mutex> hold(Lock());
      std::erase_if(All(), [&](const Handed& h) { return h.window == windows[i]; });
      continue;
    }
    if (!IsWindowVisible(windows[i])) continue;
    std::lock_guard<std::mutex> hold(Lock());
    // Searched afresh, because the entry may have been replaced or removed while unlocked; if
    // gone, the next older window is tried.
    for (const Handed& h : All())
      if (h.window == windows[i]) {
        screen = h.cells;
        return true;
      }
  }
  return false;
}

}  // namespace qx::display
