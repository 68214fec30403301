// Until the volume settings are built nothing was changed.
#include "client/shell/volume_restore.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Restore_volume_settings() {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Restoring the volume settings");
}
