// The page META commands: what a page's META tags and active element tags
// ask of the client, the page events raised into them, and the text
// unescaping shared with printing. The page operations themselves are
// CBrowserPage's (browser.h).
#pragma once

#include "platform/windows.h"

// Unescapes `length` bytes of text into `output` (room for `length` bytes
// and a terminator); answers the length written. \r \n \t \\ and the byte
// escapes \xHH, \0xHH and \HH are known; an unknown escape gives its
// character, after its backslash with `keepUnknownEscapes`. A backslash at
// the very end is kept as it is.
int Unescape_text(const char* text, int length, char* output, int keepUnknownEscapes);

// A decoder switched on or off by a Scanner_<symbology> (or ALL_DECODERS)
// command of the active session; true when an enabled flag changed.
// `tagForm` reports a bad content as a tag error rather than a META error.
bool ParseScannerMetaTag(int session, const char* name, const char* content, int* decoderFound, int tagForm,
                         int allDecodersPass);

// The Windows virtual-key code a prefixed key command is matched against;
// 0 for a key that has none.
DWORD Prefixed_key_code(DWORD key);
