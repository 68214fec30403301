#include "client/shell/services/install.h"

void Install_client_services() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Install_runtime_services();
  Install_config_services();
  Install_net_services();
  Install_net_monitor_services();
  Install_emulation_services();
  Install_display_services();
  Install_peripherals_services();
  Install_web_services();
  Install_script_services();
  Install_reformat_services();
}

namespace {
// Before main and before any thread: the tables are only read afterwards.
const bool g_servicesInstalled = (Install_client_services(), true);
}  // namespace
