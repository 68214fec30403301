// Clearing the terminal screen of the active view.
#pragma once

// Clears the whole screen (the bounds are not used); 1.
int Clear_screen_region(int top, int left, int bottom, int right);
