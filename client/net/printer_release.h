// Closing and releasing the printer, and ending the TCP/IP print jobs, as
// the message lines and the end of the display ask for them.
#pragma once

void Printer_close();
// flag 1: the display is ending.
void Printer_release(int flag);
// Ends the TCP/IP print job; nonzero when it failed (a job is left).
int TCPEndPrintJob();
void TCPPrintFreeAllJobs();
