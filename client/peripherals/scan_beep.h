// Scanner events and the scan beep of each screen.
#pragma once

#include "platform/windows.h"

void Hold_scan_beep();
void Release_scan_beep();
// A scanner's event message (index from the message number).
void Handle_scanner_event(int index, WPARAM wParam, LPARAM lParam);
