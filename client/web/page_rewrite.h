// The rewriting of a downloaded HTML page before it is reported to the
// browser: the host profile's insertion items, the configured viewport
// META text for pages without one, and scrolling="no" on every frame tag.
#pragma once

#include "platform/windows.h"

struct BrowserSettings;

// Whether a response of this MIME type is rewritten: "text/html" or
// "application/xhtml" followed by neither a letter nor a digit.
bool Is_rewritable_mime_type(const WCHAR* mimeType);
// Rewrites the page (`*page` a new[] text of `*length` bytes; a terminator
// after them is not needed). True when it changed: `*page` is then a new
// new[] text (terminated) and `*length` its length, the old one freed, and
// the caller reports the content length as unknown. False leaves both as
// they were.
bool Rewrite_web_page(const BrowserSettings& settings, const WCHAR* url, const WCHAR* mimeType, char** page,
                      DWORD* length);
