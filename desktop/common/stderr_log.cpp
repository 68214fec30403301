/*
 * Hands the shared log one function that prints its formatted text and a newline to stderr, three
 * that only return -1, and the address of the level constant, which therefore has static storage.
 */
#include "desktop/common/stderr_log.h"

#include <cstdarg>
#include <cstdio>

#include "shared/log/shared_log.h"

namespace {

int Write_line(DWORD, DWORD, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 0;
}
int Write_nothing(DWORD, DWORD, const char*, ...) { return -1; }
int Trace_nothing(int, DWORD, const void*, int, const char*, ...) { return -1; }
int Dump_nothing(DWORD, const void*, DWORD, const char*, ...) { return -1; }
const DWORD kWarningsAndAbove = LOG_WARNING;

}  // namespace

void Log_warnings_to_stderr() {
  Set_shared_log({Write_nothing, Write_line, Trace_nothing, Dump_nothing, &kWarningsAndAbove});
}
