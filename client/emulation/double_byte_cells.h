// The double-byte pairs of a VT/HP row: which source cells fill how many
// cells of the view.
#pragma once

#include "platform/windows.h"

struct CodePageState;

// The character of the double-byte pair in `cell` and the cell after it,
// or 0 when they are no pair: with the host page's lead-byte table a lead
// byte starts a pair; without it any byte outside 32-126 does when the two
// convert to one character below 0xFFFD.
WCHAR Vthp_pair_character(CodePageState* page, const BYTE* cells, int cell, bool leadBytes);

// How many source cells of a VT/HP row fill `viewCells` cells of the view:
// a single character and a narrow pair take one view cell, a wide pair
// two. The number itself unless double-byte display is on and the
// session's code page is double-byte.
int Count_double_byte_cells(int session, int row, int viewCells);
// The same for every count from 0 to `viewCells` in one walk of the row:
// sources[v] (viewCells + 1 of them) for v view cells.
void Count_double_byte_cells_each(int session, int row, int viewCells, int* sources);
