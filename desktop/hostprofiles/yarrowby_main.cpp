// Yarrowby, the host profile editor.
#include "desktop/hostprofiles/yarrowby_app.h"
#include "shared/log/shared_log.h"

namespace {

// The stand-ins' notices reach a person on standard error.
struct Logging {
  Logging() { Use_error_stream_for_shared_log(); }
} g_logging;

CYarrowbyApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
