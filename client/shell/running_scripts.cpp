// Until the running-scripts window is built it says so once. Its refresh
// thread is to read the scripts through Snapshot_session_scripts
// (client/script/script_runtime.h), which copies them under the lock of
// the slot table.
#include "client/shell/running_scripts.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Show_running_scripts(HWND, int) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The running-scripts window");
}
