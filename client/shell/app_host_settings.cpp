// Until the host settings property sheet is built, no host's settings can
// be edited on the device.
#include "client/shell/app.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int CSablirox::EditHostSettings(HWND, DWORD, int, void*) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The host settings pages");
  return 0;
}
