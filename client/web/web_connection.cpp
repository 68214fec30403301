// No session has a browser yet, so every call gives the neutral answer.
#include "client/web/web_connection.h"

HWND WebConnectionGetControlWindow(int session) { return nullptr; }

void WebConnectionShowMessage(int session, const WCHAR* text, int flag) {}
