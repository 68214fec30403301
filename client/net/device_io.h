// Serial input and printing as the idle pass serves them.
#pragma once

// Reads waiting COM data while the port is open and queues the
// COM-data-pending key; the bytes waiting (com_data.cpp).
int Com_poll_input();
// Counts down to the delayed print-result message (printer_jobs.cpp).
void Printer_idle_poll();
// One step of the TCP/IP printer's state machine (tcp_printer.cpp).
void TCPPrinterWake();
