// The bytes of a disconnect beep that goes to the serial port.
#pragma once

#include "platform/windows.h"

// The COM port bytes of a disconnect text after "COM:": a backslash and two
// hexadecimal digits give that byte, two backslashes one backslash, any
// other backslash itself. The byte count (at most `size`).
int Decode_disconnect_bytes(const char* text, BYTE* out, int size);
