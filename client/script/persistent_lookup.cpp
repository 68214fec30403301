// Until the persistent variables are kept, no variable exists.
#include "client/script/persistent_lookup.h"

#include "client/shell/standin_notice.h"

int Find_persistent_variable(int, const char*, const char**, int32_t*) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SCRIPT, "Persistent script variables");
  return 0;
}
