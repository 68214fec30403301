// Printing as the emulations use it: whether a printer is configured, and
// print jobs that take the data of a session.
#pragma once

#include "platform/windows.h"

int Printing_available();
// Nonzero when the configured printer is ready.
int Printer_ready();
// Nonzero when a job was started.
int Printer_start_job(int session);
// Nonzero when the data went to the open job.
int Printer_write(int session, const BYTE* bytes, int length);
