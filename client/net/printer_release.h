// Closing and releasing the printer, as the result messages and the end of
// the display ask for it.
#pragma once

#include "client/net/tcp_printer.h"

// Closes the printer for its owner (not while a VT/HP owner's printer
// controller mode is on) and passes the print-end key to that session.
void Printer_close();
// Frees the reprint buffer, closes the transport (not for the TCP/IP port
// unless forced) and the TCP/IP printer (for that port, or forced).
void Printer_release(int force);
