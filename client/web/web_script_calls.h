// What scripts ask of a WEB session's browser: navigation with post data,
// page scripts, the page source and the current element. Each answers as a
// session without a page (FALSE, empty) until the browser offers them.
#pragma once

#include "platform/windows.h"

int WebConnectionNavigatePostData(int session, const char* url, const char* frame, const BYTE* data, int length);
int WebConnectionRunPageScript(int session, const WCHAR* code);
int WebConnectionSearchSource(int session, const char* text, int ignoreCase, int searchFrames);
// The source from the search text on, at most `limit` bytes; its length.
int WebConnectionGetSource(int session, const char* search, char* buffer, int limit, int ignoreCase,
                           int searchFrames);
// The current element's text, at most `size` - 1 bytes; its length.
int WebConnectionGetCurrentElement(int session, char* buffer, int size);
