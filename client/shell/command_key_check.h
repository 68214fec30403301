// The client's own command keys as the key dispatch offers them.
#pragma once

#include "platform/windows.h"

// 1 when the key was a command key of the client and has been handled.
int Process_command_key(WORD key);
