// Checks the runtime makes on a host screen that an emulation has written.
#pragma once

#include "client/emulation/scan_codes.h"
#include "platform/windows.h"

// Marks, when a reformatted screen of the active session is shown, that
// host data changed the host screen so that the reformatter checks it again
// (client/reformat/reformat_runtime.cpp).
void Note_screen_changed_for_reformatter(int session);

// The planes the IBM screens are kept in: room for 28 rows of 132 columns.
constexpr int kScreenPlaneSize = 3696;

// 1 when the print start marker stands at its configured row and column of
// the session's screen plane; never for an empty marker or one that would
// reach past the screen.
int Terminal_id_matches(int session, const BYTE* plane);
// Prints the screen after the start marker as pass-through print data (up
// to the end marker, whose "0" behind it asks the host for the next page);
// 0 when the print job cannot start, else 1.
int Parse_print_data(int session, const BYTE* plane);
