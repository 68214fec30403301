// Local output on the active screen view.
#pragma once

// Moves the cursor of the active screen view (0-based row and column).
void Set_cursor_position(int row, int column);
