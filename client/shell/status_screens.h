// The full-screen modes that take the terminal screen over and the connect
// screen of a session that is not connected.
#pragma once

#include "platform/windows.h"

// 0 none, 1 diagnostics, 3 waiting for the radio network, 4 test-mode
// access code, 5 login options.
extern int32_t g_nFullScreenMode;

// The status text and the connect prompt of the active session.
void Show_connect_screen();
