// The TCP/IP printer's address as the configuration and scanned printer
// selections give it.
#pragma once

#include "platform/windows.h"

// Takes "address" or "address:port" (port 515 when none); an address of
// more than 39 characters empties the stored address.
void Select_tcp_printer(const char* text, int length);
// True when an address is stored.
int Tcp_printer_configured();
// Test control: forgets the address.
void Reset_tcp_printer();
