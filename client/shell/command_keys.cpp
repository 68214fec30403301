// Until the command keys are built, leaving cursor mode only clears its
// flag.
#include "client/shell/command_keys.h"

#include "client/shell/idle.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Toggle_cursor_mode() {
  Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The command keys");
  g_bCursorMode = g_bCursorMode ? 0 : 1;
}
