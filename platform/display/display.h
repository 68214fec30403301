// Where top-level windows are shown to a person, if anywhere. The window
// module tells the current back-end about top-level windows (shown,
// moved, painted, gone) and asks it for the screen size; a back-end that
// takes input from a person hands it to the window module's input calls
// (keybd_event, mouse_event, qx::window::InjectCharacter,
// qx::window::InjectPointer).
//
// QX_DISPLAY chooses the back-end: "headless" (the default whenever none is
// asked for): windows exist and paint into memory, nothing is shown;
// "sdl" and "text" come later and fall back to headless until then.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::display {

// The memory a top-level window paints into: 0x00RRGGBB pixels, row by row.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The device screen in pixels.
  virtual SIZE ScreenSize() const = 0;
  // A top-level window was created or changed place, size or visibility
  // (rect in screen coordinates).
  virtual void WindowChanged(HWND window, const RECT& rect, bool visible) = 0;
  virtual void WindowDestroyed(HWND window) = 0;
  // Painting of `area` (window coordinates) of a top-level window ended.
  virtual void Present(HWND window, const RECT& area) = 0;
  // Runs `use` on the memory of a top-level window while no one else may
  // change it; false when the window has none.
  virtual bool WithSurface(HWND window, void (*use)(Surface& surface, void* context),
                           void* context) = 0;
};

// The back-end in use: chosen from QX_DISPLAY on first use.
Backend& Current();
// Replaces the back-end (tests, and the display a program asks for).
void Use(std::unique_ptr<Backend> backend);
// The back-end QX_DISPLAY names; headless for anything unknown or missing.
std::unique_ptr<Backend> FromEnvironment();

// The headless back-end, and what tests read from it.
std::unique_ptr<Backend> MakeHeadless(int width = 240, int height = 320);

struct HeadlessWindow {
  HWND window;
  RECT rect;
  bool visible;
  unsigned presents;  // paints ended so far
};
// Only when the current back-end is headless; empty otherwise.
std::vector<HeadlessWindow> HeadlessWindows();

}  // namespace qx::display
