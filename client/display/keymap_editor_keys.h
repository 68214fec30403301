// Keys while the keymap editor is open.
#pragma once

#include "platform/windows.h"

// Non-zero when the editor is open and took the key; with (0, 0, 0) it only
// answers whether the editor is open.
int Keymap_editor_key(WORD key, WORD modifiers, int up);
