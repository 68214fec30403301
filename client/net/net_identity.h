// The device's own network identity.
#pragma once

#include "platform/windows.h"

// The device IPv4 address in network byte order, 0 when none.
DWORD Read_ip_address();
