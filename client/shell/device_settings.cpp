// Until the volume handling is built, that setting is only noted as not
// available; the readers are configured through their extensions.
#include "client/shell/device_settings.h"

#include "client/peripherals/extension_interfaces.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_volumeWarned = false;
}  // namespace

LONG Set_volume_level(int level) {
  if (level == 0) return 0;
  Warn_not_available_once(&g_volumeWarned, LOGMOD_SHELL, "the device volume");
  return 0;
}

int Configure_msr_reader() { return g_pMsrExtension ? g_pMsrExtension->Configure() : 0; }

void Configure_rfid_reader() {
  if (g_pRfidExtension) g_pRfidExtension->Configure();
}

bool Is_msr_key(WORD key) { return Msr_check_key(key) != 0; }
