// Until the scanner extension's key exports are bound no key triggers it.
#include "client/peripherals/scan_key.h"

int Scanner_is_scan_key(WORD) { return 0; }
int Scanner_scan_key_pressed() { return 0; }
int Scanner_scan_key_released() { return 0; }
