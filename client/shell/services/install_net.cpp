#include "client/net/net_services.h"
#include "client/shell/services/install.h"

// Declared here: netb's file fills the session monitor's block.
void Install_net_monitor_services(NetServices::Monitor& monitor);

void Install_net_services() {
  NetServices s;
  Install_net_monitor_services(s.monitor);
  Set_net_services(s);
}
