// The runtime's command and panning keys as the display update uses them.
#pragma once

// Turns the free cursor mode of the arrow keys on or off.
void Toggle_cursor_mode();
