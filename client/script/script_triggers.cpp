// Until the script runtime comes there are no scripts to start.
#include "client/script/script_triggers.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Start_screen_update_scripts(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Screen-update scripts");
}
