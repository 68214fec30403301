// Script requests that pages, action links and local actions raise, and the
// WEB calls of local actions.
#pragma once

#include "platform/windows.h"
#include "shared/script/script_model.h"

// The request text is a script name, optionally followed by var=value
// arguments in parentheses; %XX escapes are decoded first (at most 2999
// bytes). Finds the script and queues it for the idle pass with the
// arguments (it starts at once with `runNow`, or while there is no web
// script mutex); a missing script, or one that may not run from a link, is
// told in a box ("Script Error") and gives false. `scriptName` (100 bytes,
// or null) receives the script's name.
bool RunScriptLink(int session, const char* request, int runNow, char* scriptName);
// A request's argument text holds at most this many characters.
constexpr int kScriptLinkArgumentsMax = 1999;
// Whether a request for the script (any script for null) waits to be run.
bool IsScriptLinkPending(const QX_Macro* script);
// The session's browser goes to the address (in the frame, or the page
// when null), or runs the ida: link; nonzero when it did. Without a
// browser an ida: link is performed at once.
int WebConnectionNavigateWide(int session, const WCHAR* url, const WCHAR* frame = nullptr);
int WebConnectionIdaLink(int session, const WCHAR* link);
// The web script mutex, made once by InitWebConnections.
void Create_web_script_mutex();
// Takes the oldest request off the queue and starts its script; false when
// there was none (or the queue could not be had).
bool Start_next_script_request();
// Frees every queued request and closes the mutex.
void Close_web_script_queue();
