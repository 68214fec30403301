// What a person types for a Ferrogate proxy server, shared by the client's
// server dialog and the desktop editor's proxy server pages: the reconnect
// string as text with "%XX" escapes, and the custom encryption key, of
// which only the SHA-1 digest and the length are kept.
#pragma once

#include <string>

#include "shared/hostprofile/host_profile.h"

// The reconnect bytes as text: a byte below 0x20, above 0x7E or "%" (every
// byte with `everyByte`, an IBM host's form) is "%" and two upper-case
// hexadecimal digits. A blank at either end is escaped too, so that an
// edit that trims its text keeps it. What comes out always parses back to
// the same bytes.
std::u16string Escape_reconnect_string(const BYTE* bytes, int length, bool everyByte = false);

enum class ReconnectParse { kOk, kBadEscape, kWideCharacter, kTooLong };

// Typed text back to bytes ("%%" a percent sign, "%XX" that byte, any
// other character up to 255 itself) into `out` of 512 bytes, stopping at
// the first fault. On failure `position` is the 1-based position of the
// offending character (for a short escape, of the first character that is
// not a hexadecimal digit, one past the end when the text ends there).
ReconnectParse Parse_reconnect_string(const std::u16string& text, BYTE* out, int* length, int* position);

// The check of the whole text without decoding it: the first bad escape or
// wide character with its position, else kTooLong when it makes more than
// 512 bytes. `bytes` receives the number of bytes the text makes (as far
// as it was read).
ReconnectParse Check_reconnect_string(const std::u16string& text, int* position, int* bytes);

// At least 8 characters, each from 32 to 126, no double quote.
bool Is_valid_custom_key(const std::u16string& key);
// What the profile keeps of a custom key: the SHA-1 digest of its bytes.
void Custom_key_digest(const char* bytes, int length, BYTE digest[kFerrogateKeySize]);
