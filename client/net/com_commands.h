// The COM command marker: text on a complete host screen that is sent to
// the serial port.
#pragma once

#include "platform/windows.h"

// 1 when the COM command feature is on and its marker stands at its
// configured place of the plane.
int Com_command_on_screen(int session, const BYTE* plane);
// Sends the text behind the marker to the COM port.
void Com_send_screen_command(int session, const BYTE* plane);
