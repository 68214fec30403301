// Until host test mode is built there is no pause.
#include "client/shell/test_mode_wait.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Wait_display_delay(int) { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Host test mode"); }
