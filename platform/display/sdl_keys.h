// What the SDL display makes of a person's keys and pointer: SDL keys as the
// virtual keys of a US keyboard, and window positions as screen positions.
#pragma once

#include <SDL.h>

#include "platform/core/wintypes.h"

namespace qx::display {

// The virtual key of an SDL key (the keypad by position and Num Lock,
// letters, digits and punctuation by the character the layout gives them);
// 0 for a key without one, whose character comes as text alone.
BYTE VirtualKeyOf(const SDL_Keysym& keysym, bool& extended);

// Where a screen of `screen` pixels is shown in a window of `window` pixels:
// as large as fits, same proportions, centred.
RECT FitScreen(SIZE screen, SIZE window);
// The screen position under a window position (clamped to the screen).
POINT ScreenPointOf(int x, int y, const RECT& shown, SIZE screen);

}  // namespace qx::display
