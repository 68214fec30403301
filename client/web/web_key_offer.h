// Keys offered to a session's browser by the key dispatch.
#pragma once

#include "platform/windows.h"

// Nonzero when the browser took the key; `first` marks the command-key
// stage.
int WebConnectionHandleKey(int session, DWORD key, int first);
