// The scanner extension's trigger key.
#pragma once

#include "platform/windows.h"

// Non-zero when the key is the scanner's trigger.
int Scanner_is_scan_key(WORD key);
// Non-zero when the extension handled the press or the release.
int Scanner_scan_key_pressed();
int Scanner_scan_key_released();
