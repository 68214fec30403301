// Lumquist, the resource editor.
#include "desktop/resedit/lumquist_app.h"

namespace {

CLumquistApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
