// Log lines of the cellular connections: module mask shell and network.
// Formats follow the device (%S is wide text).
#pragma once

#include "shared/log/logging.h"

constexpr DWORD kWanLogMask = LOGMOD_SHELL | LOGMOD_NETWORK;

template <class... Arguments>
void Log_wan(DWORD level, const char* format, Arguments... arguments) {
  if (Log_enabled(level)) Log_line(level, kWanLogMask, format, arguments...);
}

// "True" or "False".
inline const char* Wan_yes_no(bool value) { return value ? "True" : "False"; }
