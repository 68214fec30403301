// The key test of the diagnostics screens.
#pragma once

#include "platform/windows.h"

// Nonzero when the running key test took the key.
int Key_test_key(WORD key, int kind);
