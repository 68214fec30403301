// The depth of the device screen.
#pragma once

// Bits per pixel of the device screen.
int Get_display_bits_per_pixel();
