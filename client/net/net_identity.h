// The device's own network identity.
#pragma once

#include "platform/windows.h"

// The device IPv4 address in network byte order, 0 when none: the network
// extension's, else the first adapter's (the adapter query runs on a thread
// of its own and is given up after 20 s), else the host name's.
DWORD Read_ip_address();
// Runs the adapter address look-up and waits for it (at most 20 s); 1 when
// it stored an address.
int Look_up_adapter_address();
