// Waiting for one key of the user.
#pragma once

#include "platform/windows.h"

// Waits for and takes the next queued key (a KeyCode, or a byte of a
// sequence); 0 when the client left while waiting.
WORD Get_next_key();
