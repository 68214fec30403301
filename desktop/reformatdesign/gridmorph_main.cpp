// Gridmorph, the screen reformatting designer.
#include "desktop/reformatdesign/main_frame.h"
#include "shared/log/shared_log.h"

namespace {

// Defined ahead of theApp, so this constructor runs first and its call is made before the
// application object is constructed.
struct Logging {
  Logging() { Use_error_stream_for_shared_log(); }
} g_logging;

CGridmorphApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
