// Until the host profile dialogs are built, the profiles cannot be edited on
// the device.
#include "client/config/host_profile_dialog.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Run_host_profile_dialog(HWND, int, int, int) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The host profile dialogs");
  return -1;
}
