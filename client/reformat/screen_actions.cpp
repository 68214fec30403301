// Until the reformatter's action runtime is built no support action runs
// and no local action is performed.
#include "client/reformat/screen_actions.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warnedSupport = false;
bool g_warnedLocal = false;
}  // namespace

void Set_screen_actions(SupportActionList* actions) {
  if (actions && !actions->Empty()) Warn_not_available_once(&g_warnedSupport, LOGMOD_REFORMAT, "Reformatter support actions");
}

void Continue_screen_actions() {}

int Perform_local_action(void*, const WCHAR*, int) {
  Warn_not_available_once(&g_warnedLocal, LOGMOD_REFORMAT, "Local actions");
  return 0;
}
