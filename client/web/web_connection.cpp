// The message overlay over a page and the scans offered to a page are not
// built yet: no overlay is drawn and no page takes a scan.
#include "client/web/web_connection.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warnedOverlay = false;
bool g_overlayShown = false;
}  // namespace

void WebConnectionShowMessage(int session, const WCHAR* text, int flag) {
  Warn_not_available_once(&g_warnedOverlay, LOGMOD_WEB, "The WEB message overlay");
  g_overlayShown = text != nullptr;
}

void WebConnectionCloseMessage() { g_overlayShown = false; }

bool WebConnectionMessageShown() { return g_overlayShown; }

int WebConnectionHandleScanData(int session, const BYTE* data, int length, int symbology, int flags) {
  return 0;
}
