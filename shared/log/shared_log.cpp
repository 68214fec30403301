/*
 * Holds the one table through which shared code logs and replaces it whole, starting silent until
 * a caller sets its own table or the error stream one. The threshold is kept as a pointer, so a
 * change to the level behind it counts from the next test on, without setting the table again.
 */
#include "shared/log/shared_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

int SilentText(DWORD, DWORD, const char*, ...) { return -1; }
int SilentTrace(int, DWORD, const void*, int, const char*, ...) { return -1; }
int SilentHex(DWORD, const void*, DWORD, const char*, ...) { return -1; }

constexpr DWORD kSilentLevel = 0xFFFFFFFFu;
constexpr SharedLogTable kSilent = {SilentText, SilentText, SilentTrace, SilentHex, &kSilentLevel};

SharedLogTable g_table = kSilent;

int ErrorStreamLine(DWORD, DWORD, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 0;
}
// Needs static storage, because the table keeps this object's address.
constexpr DWORD kWarningsAndAbove = LOG_WARNING;

}  // namespace

const SharedLogTable& Shared_log() { return g_table; }

void Set_shared_log(const SharedLogTable& table) {
  g_table = table;
  if (!g_table.logText || !g_table.logLine || !g_table.logCallTrace || !g_table.logHexDump ||
      !g_table.level)
    g_table = kSilent;  // a table with holes would crash the first entry
}

void Silence_shared_log() { g_table = kSilent; }

void Use_error_stream_for_shared_log() {
  g_table = {SilentText, ErrorStreamLine, SilentTrace, SilentHex, &kWarningsAndAbove};
}
