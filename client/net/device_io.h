// Serial input and printing as the idle pass serves them.
#pragma once

// Reads waiting COM input when a serial port is in use.
void Com_poll_input();
void Printer_idle_poll();
// Wakes the TCP/IP printer connection.
void TCPPrinterWake();
