// Until the command keys are built, every key goes on to the session.
#include "client/shell/command_key_check.h"

#include "client/shell/standin_notice.h"

int Process_command_key(WORD key) {
  static bool warned = false;
  (void)key;
  Warn_not_available_once(&warned, LOGMOD_KEYBOARD, "The command keys");
  return 0;
}
