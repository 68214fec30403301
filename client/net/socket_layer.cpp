// Until the socket layer comes, start-up succeeds without it: the flag is
// kept so that callers see the layer as up, and no ping monitor runs.
#include "client/net/socket_layer.h"

#include "client/shell/standin_notice.h"

namespace {
int g_socketLayerUp = 0;
bool g_notAvailableLogged = false;
}  // namespace

int Winsock_startup() {
  Warn_not_available_once(&g_notAvailableLogged, 0x100020, "the socket layer");
  g_socketLayerUp = 1;
  return 1;
}

void Winsock_cleanup() { g_socketLayerUp = 0; }

int Winsock_is_up() { return g_socketLayerUp; }
