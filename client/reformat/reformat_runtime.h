// What the display asks of the screen reformatting runtime.
#pragma once

#include "platform/windows.h"

class CScreenModifications;

// The reformatter's check of the active session's screen: nonzero when a
// reformatted screen was applied (the caller then does not repaint the host
// screen).
int Update_screen_reformatting();
// Converts a cell between a layout and the host screen; 0 when no copy
// region covers the position.
int Map_reformatted_to_host_position(CScreenModifications* layout, int* row, int* column);
int Map_host_to_reformatted_position(CScreenModifications* layout, int* row, int* column);
