// What the VT/HP display update and the VT/HP layer share: a neutral view
// of a session's VT/HP screen (the layer's own names clash with the
// display's), its double-byte pairs, and the configured default colours.
#pragma once

#include "platform/windows.h"

struct CodePageState;

// A VT/HP screen as the display reads it.
struct VthpScreenPlanes {
  const BYTE* cells = nullptr;      // per cell: character byte, rendition byte
  const BYTE* colours = nullptr;    // per cell: foreground low nibble, background high
  const BYTE* combining = nullptr;  // per cell: two combining bytes
  const int16_t* lineSizes = nullptr;  // per row: 0 single, 1 double width, 2 top, 3 bottom half
  int rows = 0;
  int columns = 0;
  bool cursorVisible = false;
  bool hpClass = false;             // HP 700/92 rather than VT
  bool hpFormatMode = false;
};
// False when the session has no VT/HP screen.
bool Get_vthp_screen_planes(int session, VthpScreenPlanes* planes);

// Answers the host with the vendor cursor report for (row, column).
void Report_vthp_cursor_position(int session, int row, int column);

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
// The configured default colour pair of the active VT/HP session's terminal
// type: foreground in bits 0-3, background in bits 4-7.
BYTE Get_vthp_default_colors();
