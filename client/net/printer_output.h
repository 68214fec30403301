// Printing as the emulations use it.
#pragma once

#include "platform/windows.h"

// Printing is always available in this system (the VT/HP layer asks through
// both entries and gets the same answer).
int Printing_available();
int Printer_ready();
// Nonzero when a job was started (printer_jobs.h).
int Printer_start_job(int session);
// 1 when the bytes reached the printer (or the TCP/IP job), else 0.
int Printer_write(int session, const BYTE* bytes, int length);
