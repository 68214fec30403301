// Until the key input functions are built, nothing waits: the caller goes
// on as if a key had come.
#include "client/shell/next_key.h"

#include "client/shell/standin_notice.h"

WORD Get_next_key() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_KEYBOARD, "Waiting for a key");
  return 0;
}
