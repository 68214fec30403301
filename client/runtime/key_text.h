// Key descriptions of the settings records: an optional modifier "<A>",
// "<C>" or "<S>", then a one- or two-digit hexadecimal key code in angle
// brackets ("<1B>", "<0x1B>", "<C><41>").
#pragma once

#include "platform/windows.h"

// Reads at most `length` bytes of `text` (or up to its terminator). 1 with
// the key code and the modifier's virtual key (18 Alt, 17 Ctrl, 16 Shift, 0
// none) for a valid description, else 0 with both untouched.
int Parse_key_text(const char* text, int length, int32_t* key, BYTE* modifier);
