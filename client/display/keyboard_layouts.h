// The on-screen keyboard's keyboard file (.KBB, shared/keyboard/kbb_file.h)
// and its current keyboard: loading, switching between the file's
// keyboards, and the keys of the current one. The keyboard window
// (onscreen_keyboard.h) draws and taps them.
#pragma once

#include "platform/windows.h"
#include "shared/keyboard/kbb_file.h"

// Select_keyboard's answers.
constexpr int kKeyboardNoKey = -1;  // no key pressed, or a switch to the current keyboard
constexpr int kKeyboardNothing = 0;
constexpr int kKeyboardSwitched = 1;
constexpr int kKeyboardClose = 2;
constexpr int kKeyboardReturned = 3;

// Reads the file, builds the keyboard images, selects the starting
// keyboard, docks the window and posts 9241; 0 with the status text set on
// failure.
int Load_kbb_keyboard(const WCHAR* path);
// Makes keyboard `index` current; 0 when no file is loaded or there is no
// such keyboard.
int Make_keyboard_current(int index);
// The stylus-up handling of the keyboard window: applies the pressed key's
// action (the answers above).
int Select_keyboard(HWND window);
// "UNSHIFTED" or "CAPSLOCK" as the client's Caps Lock changes: switches to
// the keyboard of that name when none is current or the current one is one
// of the two; 1 when switched.
int Select_keyboard_by_shift_state(const char* name);
// The largest right and bottom key edges of the loaded file, in design
// units (doubled on screens wider than 459 pixels).
SIZE Get_keyboard_extent();

// The current keyboard: its index (-1 none) and its keys.
int Current_keyboard();
int Keyboard_key_count();
bool Keyboard_key(int index, KbbKey* key);
RECT Keyboard_key_rect(int index);
int Keyboard_key_action(int index);
WORD Keyboard_key_value(int index);
// The keyboard area in pixels, and the text shown in place of the keys.
SIZE Keyboard_area();
const char* Keyboard_status_text();
