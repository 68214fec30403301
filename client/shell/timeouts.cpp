#include "client/shell/timeouts.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Check_timeouts(int restart) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Inactivity timeouts");
}
