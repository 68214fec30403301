// Until WEB sessions are built, no session has a browser.
#include "client/web/web_connections.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int InitWebConnections() {
  Warn_not_available_once(&g_warned, LOGMOD_WEB, "WEB sessions");
  return 1;
}
void CloseAllWebConnections() {}
void WebConnectionIdle() {}
void WebConnectionPowerOn(int) {}
void WebConnectionBatteryEvent(int) {}
void WebConnectionCommand(int, int) {}
void WebConnectionSetZoomLevel(int, int, int) {}
HWND WebConnectionGetDocumentWindow(int) { return nullptr; }
void WebConnectionSetScrollBars(int, int, int) {}
void WebConnectionSetDragScrolling(int, int, int) {}
