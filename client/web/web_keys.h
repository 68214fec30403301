// Keys and layout of a session's browser, as the terminal window sees them.
#pragma once

#include "platform/windows.h"

// Offers a key message meant for the browser to the WEB session: 0 when it
// is not the browser's, non-zero when claimed; *consumed then says whether
// the browser used it up (else the terminal window gets it).
int WebConnectionInterceptKey(int session, const MSG* message, int* consumed);
// A character was typed in the terminal window.
void WebConnectionCharTyped(int session, WCHAR character);
// The terminal window changed size.
void WebConnectionUpdateLayout(int session);
