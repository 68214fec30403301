// A keyboard-wedge scan text that waits for the key that decides its fate:
// Enter hands it on as scan data, any other key discards it (the terminal
// window's key-down path reads it).
#pragma once

#include "client/shell/key_input.h"

// Keeps a copy of the text; 0 (and nothing kept) when it is longer than the
// capacity.
int Set_pending_wedge_scan_text(const char* text, int length);
// The text (8-bit, NUL-terminated, `*length` characters), null when none.
const char* Pending_wedge_scan_text(int* length);
// Forgets the pending text.
void Drop_pending_wedge_scan();
