// Drovel, the terminal configuration manager.
#include "desktop/cfgmanager/drovel_app.h"
#include "desktop/common/stderr_log.h"

namespace {

// Defined above theApp on purpose: globals of one source file are constructed in order, so logging
// is ready first.
struct Logging {
  Logging() { Log_warnings_to_stderr(); }
} g_logging;

CDrovelApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
