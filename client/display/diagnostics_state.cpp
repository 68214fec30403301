#include "client/display/diagnostics_state.h"

DWORD g_nDiagnosticsState = kDiagnosticsOff;

int Diagnostics_screen_shown() { return g_nDiagnosticsState == kDiagnosticsWindowsKeyboardTest ? 1 : 0; }
int Diagnostics_mode_on() { return g_nDiagnosticsState != kDiagnosticsOff ? 1 : 0; }
