// What every back-end here shares: top-level windows kept with their place,
// visibility and a memory surface that window DCs paint into. The headless
// back-end is only this; the others show the memory to a person.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "platform/display/display.h"

namespace qx::display {

class MemoryBackend : public Backend {
 public:
  explicit MemoryBackend(SIZE screen) : size_(screen) {}

  SIZE ScreenSize() const override;
  void Turn(int degrees) override;
  void WindowChanged(HWND window, const RECT& rect, bool visible) override;
  void WindowDestroyed(HWND window) override;
  void Present(HWND window, const RECT& area) override;
  bool WithSurface(HWND window, void (*use)(Surface& surface, void* context),
                   void* context) override;
  void SetOverlay(Overlay overlay) override;

  std::vector<HeadlessWindow> List();
  // Bumped by everything that may change what the screen shows.
  uint64_t Version();
  // The visible windows painted over `frame` (screen-sized), back to front
  // in the window module's z-order, and the overlay over them all.
  void Compose(Surface& frame);
  // The program's own window, which the device's close button closes: the
  // visible top-level window without owner that appeared first.
  HWND AppWindow();

 protected:
  // After the lock is let go: something shown changed; `painted` when a
  // paint of `window` ended.
  virtual void Changed(HWND window, bool painted) {}

 private:
  struct Entry {
    RECT rect{};
    bool visible = false;
    unsigned presents = 0;
    uint64_t order = 0;  // when it was first seen
    Surface surface;
  };
  const SIZE size_;  // in the screen's natural orientation
  std::atomic<int> turned_{0};
  std::mutex lock_;
  std::map<HWND, Entry> windows_;
  Overlay overlay_;
  uint64_t version_ = 0;
  uint64_t seen_ = 0;
  bool closePending_ = false;
  bool closeWhenFree_ = false;  // asked to close by one who answers no dialog
  friend bool RequestClose(MemoryBackend& backend);
  friend void CloseWhenFree(MemoryBackend& backend);
  friend void WakeEveryWindow(MemoryBackend& backend);
  void CloseIfFree();
};

// Asks the program to close as the device's close button would: WM_CLOSE to
// its own window; a program that has none yet gets it when its window
// shows. False when it went now to no window, or to none because a modal
// dialog has disabled the window (the request is then dropped).
bool RequestClose(MemoryBackend& backend);

// Asks the program to close where nobody is left to answer its dialogs (the
// terminal hung up): WM_CLOSE to its own window now, or as soon as no modal
// dialog holds that window disabled (the dialogs, unattended, are given up
// meanwhile), or once it has a window.
void CloseWhenFree(MemoryBackend& backend);

// Posts WM_NULL to every top-level window kept, so that each thread's loop
// waiting for a person looks again at whether anybody is there.
void WakeEveryWindow(MemoryBackend& backend);

// The person pressed the menu key: WM_SYSCOMMAND SC_KEYMENU to the
// program's own window, when it has one, taken behind the keys typed
// before it.
void OpenProgramMenu(MemoryBackend& backend);

// Before a person's input is handed over: with no foreground window, the
// program's own window becomes it, as the device gives the keyboard to the
// program in front.
void GiveKeyboardToProgram(MemoryBackend& backend);

// The notice Tell showed that is shown now (the oldest not yet taken away),
// after `boxes` (telling.cpp).
void AddNotices(std::vector<TextBox>& boxes);

// Reads the cells from the cell source; false when there is none or it has
// nothing to show on this thread.
bool ReadCellSource(TextScreen& screen);

}  // namespace qx::display
