// What every library of this tree does alike: its side of the logger
// hand-over (QX_EXTENSION_LOGGER defines its QXLoggerDLLInit; Log writes
// through the client's Log_line while the client's level threshold lets
// it) and the filling of its ExtensionInfo.
#pragma once

#include "shared/extension/extension_contract.h"

namespace qx::extension {

struct Logger {
  const DWORD* level = nullptr;
  LogTextFunction line = nullptr;
};
inline Logger g_logger;  // one per library: libraries are built with hidden visibility

inline void Take_logger(const DWORD* level, LogTextFunction logLine) {
  g_logger.level = level;
  g_logger.line = logLine;
}

template <class... Arguments>
void Log(DWORD level, DWORD mask, const char* format, Arguments... arguments) {
  if (g_logger.line && g_logger.level && level >= *g_logger.level) g_logger.line(level, mask, format, arguments...);
}

// GetExtensionInfo's answer: 0 for a null record.
inline BOOL Fill_extension_info(ExtensionInfo* info, LONG major, LONG minor, const char16_t* description) {
  if (!info) return 0;
  info->majorVersion = major;
  info->minorVersion = minor;
  size_t i = 0;
  for (; description[i] && i + 1 < sizeof info->description / sizeof info->description[0]; ++i)
    info->description[i] = description[i];
  info->description[i] = 0;
  return 1;
}

}  // namespace qx::extension

#define QX_EXTENSION_LOGGER                                                                     \
  QX_EXTENSION_EXPORT void QXLoggerDLLInit(const DWORD* level, LogTextFunction, LogTextFunction logLine, \
                                           LogCallTraceFunction, LogHexDumpFunction) {           \
    qx::extension::Take_logger(level, logLine);                                                 \
  }
