// The serial port's handle as other parts write to it.
#pragma once

#include "platform/windows.h"

// 1 when the port is open.
int Com_port_is_open();
// Bytes written; 0 when no port is open or on error.
int Com_port_write(const BYTE* bytes, int length);
