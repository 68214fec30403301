// The scanner's own good-read beep around the client's screens, and its
// events.
#pragma once

#include "platform/windows.h"

// Holds the scanner's beep (when the configuration says the scanner beeps
// by itself, it is switched on again at once) and releases it.
void Hold_scan_beep();
void Release_scan_beep();
// True while the beep is held.
bool Scan_beep_held();
// A scanner's event message (index from the message number): the library
// handles it and the event time of that index is recorded.
void Handle_scanner_event(int index, WPARAM wParam, LPARAM lParam);
