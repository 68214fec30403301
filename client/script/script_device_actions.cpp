// Until this family is built its actions take the unknown-code path.
#include "client/script/script_actions.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Perform_device_action(ScriptActionCall& call) {
  Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Script screen, key, field, button and device actions");
  return Perform_unknown_action(call);
}
