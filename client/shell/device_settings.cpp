// Until the volume handling and the reader extensions are built, the
// settings are only noted as not available.
#include "client/shell/device_settings.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_volumeWarned = false;
bool g_readersWarned = false;
}  // namespace

LONG Set_volume_level(int level) {
  if (level == 0) return 0;
  Warn_not_available_once(&g_volumeWarned, LOGMOD_SHELL, "the device volume");
  return 0;
}

int Configure_msr_reader() {
  Warn_not_available_once(&g_readersWarned, LOGMOD_EXTENSION, "reader configuration");
  return 0;
}

void Configure_rfid_reader() {
  Warn_not_available_once(&g_readersWarned, LOGMOD_EXTENSION, "reader configuration");
}
