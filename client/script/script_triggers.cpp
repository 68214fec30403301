// Until the script runtime comes there are no scripts to start.
#include "client/script/script_triggers.h"

#include "client/shell/standin_notice.h"

DWORD g_adwScreenUpdateTriggers[4] = {};

namespace {
bool g_warned = false;
}  // namespace

void Start_screen_update_scripts(int session) {
  if (session >= 0 && session < 4) ++g_adwScreenUpdateTriggers[session];
  Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Screen-update scripts");
}
