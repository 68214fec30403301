// Until the host profile dialogs exist, no host can be chosen.
#include "client/shell/host_choice.h"

#include "client/shell/standin_notice.h"

int Show_host_type_dialog() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SHELL, "The host choice dialog");
  return -1;
}
