// Until the time-outs are built, activity only restarts the inactivity
// timers' check.
#include "client/shell/activity.h"

#include "client/shell/standin_notice.h"
#include "client/shell/timeouts.h"

namespace {
bool g_warned = false;
}  // namespace

void Note_activity(int kind) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Activity time-outs");
  (void)kind;
}
