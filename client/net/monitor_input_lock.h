// The session monitor's hold on local input.
#pragma once

#include "platform/windows.h"

// 1 when the message must be swallowed: a key, stylus or private key
// message while a monitor client controls the device.
int Monitor_filter_local_input(UINT message, WPARAM wParam, LPARAM lParam);
