// The WEB session as the connection layer closes it and titles the window.
#pragma once

#include "platform/windows.h"

// Non-zero when the session was a WEB session and its browser connection
// was closed.
int CloseWebConnection(int session, int closingAll);
// The page title of the session's browser, or null.
const WCHAR* WebConnectionGetTitle(int session);
