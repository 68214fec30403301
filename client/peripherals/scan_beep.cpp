// Until the scanner interface is built, the scan beep and scanner events
// change nothing.
#include "client/peripherals/scan_beep.h"

void Hold_scan_beep() {}
void Release_scan_beep() {}
void Handle_scanner_event(int, WPARAM, LPARAM) {}
