/*
 * Checks the level before formatting, then hands the finished text on under "%s" so percent signs
 * stay literal.
 */
#include "client/net/telnet_log.h"

#include <cstdarg>

#include "shared/log/logging.h"

void Log_telnet(DWORD level, const char* format, ...) {
  if (!Log_enabled(level)) return;
  char line[256];
  va_list args;
  va_start(args, format);
  qx_vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Log_line(level, LOGMOD_TELNET, "%s", line);
}
