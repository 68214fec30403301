// Keys offered to a session's browser by the key dispatch.
#pragma once

#include <string>

#include "platform/windows.h"

// Nonzero when the browser took the key. `first` marks the command-key
// stage (whose keys may carry 0x10000 above the key code): after the page,
// the client's browser keys (refresh, back, forward, home, stop, 0x3F00 on
// Pocket IE) and 0x1900, the Client Information page.
int WebConnectionHandleKey(int session, DWORD key, int first);
// Whether a page's key handling took a key since the flag was cleared.
int Web_key_handled();
void Clear_web_key_handled();
// The Client Information page of the session, as HTML.
std::string Client_information_page(int session);
