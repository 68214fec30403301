// What the VT/HP display update and the VT/HP layer share: a neutral view
// of a session's VT/HP screen (the layer's own names clash with the
// display's), its double-byte pairs, and the configured default colours.
#pragma once

#include "client/emulation/double_byte_cells.h"
#include "platform/windows.h"

// A VT/HP screen as the display reads it.
struct VthpScreenPlanes {
  const BYTE* cells = nullptr;      // per cell: character byte, rendition byte
  const BYTE* colours = nullptr;    // per cell: foreground low nibble, background high
  const BYTE* combining = nullptr;  // per cell: two combining bytes
  const int16_t* lineSizes = nullptr;  // per row: 0 single, 1 double width, 2 top, 3 bottom half
  const WORD* rowStart = nullptr;   // per row: the cell it starts at (the planes' rows are a ring)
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

// The configured default colour pair of the active VT/HP session's terminal
// type: foreground in bits 0-3, background in bits 4-7.
BYTE Get_vthp_default_colors();
