// The serial port that carries COM data and VT/HP pass-through data.
#pragma once

#include "platform/windows.h"

// Opens the port when serial data is enabled; nonzero when it is open.
int Com_data_start(int flag);
void Com_data_stop();
int Com_send(const BYTE* bytes, int length);
