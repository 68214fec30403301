// The reformatter's log lines: the general client bit with the reformatting
// bit, written only when their level reaches the threshold.
#pragma once

#include "shared/log/logging.h"

constexpr DWORD kReformatLogMask = LOGMOD_SHELL | LOGMOD_REFORMAT;

#define REFORMAT_LOG(level, ...)                                                  \
  do {                                                                            \
    if (Log_enabled(level)) Log_line(level, kReformatLogMask, __VA_ARGS__);       \
  } while (0)
