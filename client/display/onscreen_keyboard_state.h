// The state of the on-screen keyboard, kept once for the process: the
// loaded file and current keyboard (keyboard_layouts.cpp) and the keyboard
// window's drawing surface and images (onscreen_keyboard.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"
#include "shared/keyboard/kbb_file.h"

struct OnScreenKeyboardState {
  KbbFile file;
  bool loaded = false;
  SIZE sizeHint{};
  int current = -1;
  int previous = -1;
  bool oneShot = false;
  bool capsLock = false;  // the last shift state the client told
  std::string status;
  HWND window = nullptr;     // the keyboard window
  HWND container = nullptr;  // its container
  HWND notify = nullptr;     // gets the key, resized and closed messages
  UINT keyMessage = 9239;
  UINT sizedMessage = 9241;
  UINT closedMessage = 9242;
  int pressed = -1;  // key under the stylus
  bool captured = false;
  HDC surface = nullptr;
  HGDIOBJ surfaceDefault = nullptr;
  std::vector<HBITMAP> images;
  SIZE area{};
  bool large = false;  // the scale the area and images were made at
};

OnScreenKeyboardState& Osk();
bool Osk_large_screen();
// The keyboard area of the loaded file on the screen as it is now (its
// scale and size follow the screen's width and height).
SIZE Keyboard_area_on_screen();

// onscreen_keyboard.cpp: the images of every keyboard of the loaded file
// (false with "Error creating bitmap handles."), the current keyboard's
// image into the surface with a repaint, a repaint of the window, and the
// container re-docked; the images drawn again when the screen changed
// under them (turned), true when they were.
bool Build_keyboard_images();
// Keyboard k's image, drawn now unless it was; false (the images and the
// surface gone, "Error creating bitmap handles.") when it cannot be made.
bool Draw_keyboard_image(size_t k);
bool Fit_keyboard_to_screen();
void Free_keyboard_images();
void Show_current_keyboard_image();
void Repaint_keyboard_window();
void Dock_keyboard_container();
