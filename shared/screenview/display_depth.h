// The depth of the device screen.
#pragma once

// 2 for a printer; otherwise the screen's bits per pixel (BITSPIXEL of the
// screen's device context).
int Get_display_bits_per_pixel(int printer = 0);
