// Until the shell commands are built, no program can be started.
#include "client/shell/shell_commands.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Start_program(const WCHAR*) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Starting programs");
  return 0;
}
