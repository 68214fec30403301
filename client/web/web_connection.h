// The WEB session's call-through interface as the display uses it. Each call
// takes a session number and answers neutrally for a session without a
// browser.
#pragma once

#include "platform/windows.h"

// The session's browser control window, or null.
HWND WebConnectionGetControlWindow(int session);
// Lays a message text over the session's browser; closes it again, and
// whether one is shown.
void WebConnectionShowMessage(int session, const WCHAR* text, int flag);
void WebConnectionCloseMessage();
bool WebConnectionMessageShown();
// Offers a scan to the session's page; nonzero when the page took it.
int WebConnectionHandleScanData(int session, const BYTE* data, int length, int symbology, int flags);
