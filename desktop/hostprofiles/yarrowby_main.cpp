// Yarrowby, the host profile editor.
#include <cstdio>

#include "desktop/hostprofiles/yarrowby_app.h"
#include "shared/log/shared_log.h"

namespace {

// The stand-ins' notices reach a person on standard error.
int Write_line(DWORD level, DWORD, const char* format, ...) {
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

struct Logging {
  Logging() { Set_shared_log({Write_nothing, Write_line, Trace_nothing, Dump_nothing, &kWarningsAndAbove}); }
} g_logging;

CYarrowbyApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
