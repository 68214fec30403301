// Whether the program diagnostics screens are shown.
#pragma once

// Nonzero while the program diagnostics screens are shown.
int Diagnostics_screen_shown();
