// Serial-port messages taken when their marker leaves the key queue.
#pragma once

#include "platform/windows.h"

// Called for each COM-data-pending key (kind 3): cuts one message out of
// the buffer and delivers it; without a complete message the data waits.
void Com_read_data(WORD key);
// Set while COM data is being typed into a session as keys.
extern BYTE g_bTypingComData;
