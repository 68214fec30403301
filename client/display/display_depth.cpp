// Until the display is built the screen counts as a colour screen.
#include "client/display/display_depth.h"

int Get_display_bits_per_pixel() { return 16; }
