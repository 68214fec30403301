// Until WAN connections are brought up, there is none to take down.
#include "client/net/wan_disconnect.h"

#include "client/shell/standin_notice.h"

void WanDisconnect(int) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_NETWORK, "WAN disconnection");
}
