// The WEB session's connection as the TCP layer opens it.
#pragma once

#include "platform/windows.h"

struct TelnetSession;

// Non-zero when the session's browser was created from the WEB values of
// its record.
int CreateWebConnection(int session, TelnetSession* telnet);
// Non-zero when the browser navigates to the address.
int WebConnectionNavigate(int session, const char* url, const char* frame, int rememberAsHome);
