// Terminal-ID templates: the answerback text of VT/HP sessions and the
// device name of IBM sessions.
#pragma once

#include "platform/windows.h"

// Expands a template into at most `size` bytes, always terminated: each
// "%V<name>%" becomes the device property of that name, then the codes
// %a-%d (the device's IP address bytes), %m-%r (its MAC address bytes in
// hexadecimal), %s (the session number from 1) and %t (the device property
// TerminalID, "NOID" without one), each with an optional width padded with
// zeros. Returns the length written.
int Expand_terminal_id(char* buffer, int size, const char* templateText, int session);
