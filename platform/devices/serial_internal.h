// What the serial port object asks of the host tty. These functions live
// in their own file because termios2 (rates without a Bxxx constant) and
// the C library's termios cannot share one.
#pragma once

#include <cstdint>

#include "platform/devices/serial.h"

namespace qx::devices::detail {

using qx::devices::LineSettings;

// A line as the port applies it (the `set` flag is the record's only).
using HostLine = LineSettings;

// Makes the tty raw and applies the line; 0 or an errno.
int ApplyHostLine(int fd, const HostLine& line);
// The line the tty has now; 0 or an errno (a tty that went away).
int ReadHostLine(int fd, HostLine* line);

// Modem lines of a real tty. 0 or an errno; ENOTTY or EINVAL when the tty
// has none (a pseudo terminal).
int ReadModemLines(int fd, bool* cts, bool* dsr, bool* ring, bool* rlsd);
int SetModemLine(int fd, bool dtr, bool on);  // dtr false: RTS
int SetBreak(int fd, bool on);
int SuspendOutput(int fd, bool suspended);
// Bytes waiting to be read, and bytes the host still has to send; -1 on
// error.
int BytesWaiting(int fd);
int BytesUnsent(int fd);
// Discards what the host holds in either direction.
void DiscardHostQueues(int fd, bool input, bool output);

}  // namespace qx::devices::detail
