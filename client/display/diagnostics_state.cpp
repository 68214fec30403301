/*
 * Holds the current diagnostics screen, answers two questions about it, and hands one of them to
 * the screen view host during static initialisation.
 */
#include "client/display/diagnostics_state.h"
#include "shared/screenview/screen_view_host.h"

DWORD g_nDiagnosticsState = kDiagnosticsOff;

int Diagnostics_screen_shown() { return g_nDiagnosticsState == kDiagnosticsWindowsKeyboardTest ? 1 : 0; }
int Diagnostics_mode_on() { return g_nDiagnosticsState != kDiagnosticsOff ? 1 : 0; }

namespace {
// The comma expression exists for its assignment; the bool only gives it a place to run at
// start-up.
[[maybe_unused]] const bool g_screenViewDiagnosticsEntry = (Screen_view_host().diagnosticsOn = &Diagnostics_mode_on, true);
}  // namespace
