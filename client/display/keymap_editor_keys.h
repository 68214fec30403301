// Keys while the keymap editor is open.
#pragma once

#include "platform/windows.h"

// Non-zero when the editor is open and took the key; with (0, 0, 0) it only
// answers whether the editor is open. While the editor waits for a key to
// map, Shift, Ctrl, Alt and Caps Lock go on (0) so that the modifier word
// follows them; during sticky detection the awaited modifier is counted and
// goes on, and the press of another key ends the detection.
int Keymap_editor_key(WORD key, WORD modifiers, int up);
