// Log lines of the telnet module formatted once the level lets them pass.
#pragma once

#include "platform/windows.h"

void Log_telnet(DWORD level, const char* format, ...) __attribute__((format(printf, 2, 3)));
