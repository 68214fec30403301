// Until the command keys are built, the one that links sessions (0x2600)
// opens the link screen and every other key goes on to the session.
#include "client/shell/command_key_check.h"

#include "client/shell/session_runtime.h"
#include "client/shell/standin_notice.h"

namespace {
constexpr WORD kLinkSessionsKey = 0x2600;
}  // namespace

int Process_command_key(WORD key) {
  static bool warned = false;
  if (key == kLinkSessionsKey) {
    Show_link_sessions_screen();
    return 1;
  }
  Warn_not_available_once(&warned, LOGMOD_KEYBOARD, "The command keys");
  return 0;
}
