// Waiting for one key of the user.
#pragma once

#include "platform/windows.h"

// The next key pressed (a KeyCode).
WORD Get_next_key();
