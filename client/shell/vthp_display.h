// What the VT/HP display update offers the VT/HP layer.
#pragma once

#include "platform/windows.h"

// The physical cell of a logical column on a VT/HP row with double-byte
// characters (the column itself when double-byte handling is off).
int Count_double_byte_cells(int session, int row, int logicalColumn);
// The configured default colour pair of the active VT/HP session's terminal
// type: foreground in bits 0-3, background in bits 4-7.
BYTE Get_vthp_default_colors();
