// Text that reaches a session as keys, whatever road it comes by (a key
// typed, a script's Keypress_String, a hot spot, a key macro, a scan, a
// paste, the session monitor's text): each character becomes the bytes the
// session's key path takes for it, through one conversion, so that it
// leaves in the host's code page. A character the host's page cannot hold
// is refused where the person sees it, never sent as "?".
#pragma once

#include <string>

#include "platform/windows.h"

// The key bytes of one character (one unit, or a surrogate pair) for the
// session: on a VT/HP session the host's bytes (UTF-8 for a UTF-8 host,
// the page's byte otherwise); on a 3270 or 5250 session the screen's byte
// that stands for the host page's byte (the key path makes the EBCDIC
// byte of it; a double-byte character as its screen bytes); on a WEB or
// unconnected session the screen's bytes. The count written, 0 when the
// host's page lacks the character.
int Session_character_as_keys(int session, const WCHAR* units, int count, BYTE* out, int capacity);

// A whole text as the session's key bytes, appended to `keys`; controls
// (below 0x20, and DEL) are keys and stay as they are. False, with
// nothing appended, when the host's page lacks a character: `*refused`
// is the first such character.
bool Session_text_as_keys(int session, const WCHAR* text, int units, std::string* keys, char32_t* refused);
// The same for text in the screen's code page (scans, key macros, the
// session monitor's text).
bool Session_display_text_as_keys(int session, const BYTE* text, int length, std::string* keys,
                                  char32_t* refused);

// Text in the screen's code page, for the roads that carry it so (a paste
// goes as a scan, a hot spot as typed text): the bytes written, or -1 when
// that page lacks a character (`*refused`), which must then be refused
// rather than carried as "?".
int Session_text_as_display(int session, const WCHAR* text, int units, BYTE* out, int capacity, char32_t* refused);

// Says that a character did not go to the session's host: a beep, the
// message lines and the log.
void Refuse_character_for_host(int session, char32_t character);
