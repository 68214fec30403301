// Pure text helpers that the client and the desktop tools compile alike:
// the bounded UTF-8/UTF-16 converters, the cut of a UTF-8 text to a byte
// limit, and the comparison of 8-bit names without regard to ASCII case.
// Any thread.
//
// Lengths count units or bytes; a negative input length means up to the
// terminating 0. A bounded conversion writes a 0 into the last slot of a
// non-empty output and returns what it wrote before that 0; it never writes
// half a character.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

// One character from the start of `in`: the bytes it takes, 0 when the
// bytes end inside what is so far a valid character, -1 when the first byte
// starts no valid character (invalid, overlong or surrogate forms).
int Utf8_decode(const BYTE* in, int length, uint32_t* code);

// Invalid, overlong and surrogate forms give '?', one per byte that cannot
// start a valid sequence.
int Utf8_to_utf16(WCHAR* out, int capacity, const char* in, int length);
int Utf16_to_utf8(char* out, int capacity, const WCHAR* in, int length);

// The length of the longest start of `text` (of `length` bytes) that has at
// most `limit` bytes and does not end inside a UTF-8 sequence.
int Utf8_fit_length(const char* text, int length, int limit);

// strcmp with the ASCII letters folded to upper case.
int Compare_no_case(const char* a, const char* b);
