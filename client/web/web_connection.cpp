// No session has a browser yet, so every call gives the neutral answer.
#include "client/web/web_connection.h"

HWND WebConnectionGetControlWindow(int session) { return nullptr; }

void WebConnectionShowMessage(int session, const WCHAR* text, int flag) {}

int WebConnectionHandleScanData(int session, const BYTE* data, int length, int symbology, int flags) {
  return 0;
}
