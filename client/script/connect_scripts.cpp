// Until the scripting engine runs scripts, connecting starts none and no
// capture can be running.
#include "client/script/connect_scripts.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Start_connect_scripts(int) { Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Connect scripts"); }

void Abort_script_capture(int) { Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Connect scripts"); }
