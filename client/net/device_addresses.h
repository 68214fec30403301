// The device's own addresses.
#pragma once

#include "platform/windows.h"

// Clears the six MAC bytes; 0 while the socket layer is down, else the
// MAC address in `mac` and the IPv4 address (network byte order).
DWORD Get_device_addresses(BYTE mac[6]);
