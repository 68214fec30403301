// The answerback text of VT/HP sessions.
#pragma once

#include "platform/windows.h"

// Expands an answerback template into at most `size` bytes (terminated);
// returns the length written.
int Expand_terminal_id(char* buffer, int size, const char* templateText, int session);
