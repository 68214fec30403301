// The writers that copy the active session's host screen into the screen
// view: characters as UTF-16, attributes as display attributes, markers
// for the second cell of wide characters and for double-width and
// double-height lines; then the screen is finished (cursor, message lines,
// input indicators, screen-update triggers).
//
// Each emulation keeps its screen its own way: 5250 and 3270 as one byte
// plane of local codes with the attributes at their positions, VT/HP as
// cells of character and attribute bytes beside colour and combining
// planes.
#pragma once

#include "platform/windows.h"

void Update_3270_display();
void Update_5250_display();
void Update_vthp_display();
// Test control: the 5250 update writes the plain stretches of a row (text
// and attributes, no shift byte, no print marker) and the VT/HP update a
// row of single characters (no double-byte display, no double-width or
// double-height line) in one pass (true, the default), or each writes
// every cell through the path that takes any cell (false).
void Set_display_update_runs(bool runs);
// The follow-up of a new screen of the active session: beeps and the
// host's message line while its input is inhibited, the 5250 field scan
// settings, the VT message row.
void Update_input_indicators();

// Part of a row of the active view as text, `last` included: second halves
// of wide characters are skipped, characters below 32 become blanks, each
// character is followed by its combining characters. Always terminated;
// stops when only the terminator fits. The length; 0 (empty text) for a
// row or column outside the screen or `last` before `first`.
int Copy_screen_text(int row, int first, int last, WCHAR* buffer, int size);
