// Yarrowby, the host profile editor.
#include "desktop/common/stderr_log.h"
#include "desktop/hostprofiles/yarrowby_app.h"

namespace {

// The stand-ins' notices reach a person on standard error.
struct Logging {
  Logging() { Log_warnings_to_stderr(); }
} g_logging;

CYarrowbyApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
