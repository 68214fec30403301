// Until synchronisation comes, the readers find the configuration folder
// as it is.
#include "client/shell/config_sync.h"

#include "client/shell/standin_notice.h"

void Sync_config_files() {
  static bool logged = false;
  Warn_not_available_once(&logged, LOGMOD_SHELL, "configuration file synchronisation");
}
