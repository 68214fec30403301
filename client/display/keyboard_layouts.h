// The on-screen keyboard's case layouts.
#pragma once

// "UNSHIFTED" or "CAPSLOCK": switches to it when the current layout is one
// of the two.
void Select_keyboard_by_shift_state(const char* name);
