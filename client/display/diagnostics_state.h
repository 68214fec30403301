// The state of the program diagnostics screens.
#pragma once

#include "platform/windows.h"

constexpr DWORD kDiagnosticsOff = 0;
constexpr DWORD kDiagnosticsMenu = 1;       // the menu is to be shown
constexpr DWORD kDiagnosticsMenuShown = 2;  // waiting for a choice
constexpr DWORD kDiagnosticsKeyboardTest = 3;
constexpr DWORD kDiagnosticsScanTest = 4;
constexpr DWORD kDiagnosticsWindowsKeyboardTest = 5;
constexpr DWORD kDiagnosticsAnyKey = 6;     // any key, then the menu
extern DWORD g_nDiagnosticsState;

// Nonzero while the Windows keyboard test is shown: keys then reach the
// key queue as the system reports them, untranslated.
int Diagnostics_screen_shown();
// Nonzero while any diagnostics screen owns the terminal screen (a WEB
// session's browser then stays hidden).
int Diagnostics_mode_on();
