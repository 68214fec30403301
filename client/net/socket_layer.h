// Starting and stopping the socket layer for the whole client.
#pragma once

#include "platform/windows.h"

// 1 when the socket layer is up (the ping monitor then runs), 0 after a
// message box.
int Winsock_startup();
void Winsock_cleanup();
int Winsock_is_up();
