// Script requests that pages, action links and local actions raise, and the
// WEB calls of local actions. Until WEB sessions exist there is no request
// queue (a request starts its script at once) and no session has a page.
#pragma once

#include "platform/windows.h"
#include "shared/script/script_model.h"

// The request text is a script name, optionally followed by var=value
// arguments in parentheses; %XX escapes are decoded first (at most 2999
// bytes). Finds the script and starts it in the session with the
// arguments; a missing script, or one that may not run from a link, is
// told in a box ("Script Error") and gives false. `scriptName` (100 bytes,
// or null) receives the script's name.
bool RunScriptLink(int session, const char* request, int runNow, char* scriptName);
// A request's argument text holds at most this many characters.
constexpr int kScriptLinkArgumentsMax = 1999;
// Whether a request for the script (any script for null) waits to be run.
bool IsScriptLinkPending(const QX_Macro* script);
// The session's browser goes to the address, or runs the ida: link;
// nonzero when it did.
int WebConnectionNavigateWide(int session, const WCHAR* url);
int WebConnectionIdaLink(int session, const WCHAR* link);
