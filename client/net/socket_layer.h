// Starting and stopping the socket layer for the whole client, and the
// ping monitor that runs while it is up.
#pragma once

#include "platform/windows.h"

// 1 when the socket layer is up (the ping monitor then runs), 0 after the
// message box "WinSock Initialization Failed.".
int Winsock_startup();
// Stops the ping monitor (it leaves its wait at once and is waited for)
// and releases the socket layer.
void Winsock_cleanup();
int Winsock_is_up();
