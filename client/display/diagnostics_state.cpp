// The diagnostics screens are not built yet: they are never shown.
#include "client/display/diagnostics_state.h"

int Diagnostics_screen_shown() { return 0; }
