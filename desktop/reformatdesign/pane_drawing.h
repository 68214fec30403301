// Drawing shared by the screen panes.
#pragma once

#include "platform/windows.h"

// A frame of one-pixel dashes in `colour` whose gaps show `gaps`, through
// the corners' pixels (right and bottom inclusive).
void Draw_dashed_frame(HDC dc, const RECT& frame, COLORREF colour, COLORREF gaps);
