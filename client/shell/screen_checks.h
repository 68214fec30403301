// Checks the runtime makes on a host screen that an emulation has written.
#pragma once

#include "platform/windows.h"

// Marks, when a reformatted screen of the active session is shown, that
// host data changed the host screen so that the reformatter checks it again
// (client/reformat/reformat_runtime.cpp).
void Note_screen_changed_for_reformatter(int session);

// 1 when the configured terminal-ID prompt text stands at its configured
// place of the plane (only while that feature is on).
int Terminal_id_matches(int session, const BYTE* plane);
// Prints the screen as pass-through print data; nonzero when something was
// printed.
int Parse_print_data(int session, const BYTE* plane);

// The scanner state that the "CMD:" screen marker chose last
// (g_nScanMarkerState), applied after the host data of a read command.
constexpr DWORD kScanMarkerNone = 0;
constexpr DWORD kScanMarkerOff = 1;               // "SS0"
constexpr DWORD kScanMarkerOn = 2;                // "SS1"
constexpr DWORD kScanMarkerOffForwardTrigger = 3; // "SS2"
