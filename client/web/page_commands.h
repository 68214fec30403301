// The page META commands' text unescaping, shared with printing.
#pragma once

// Unescapes `length` bytes of text into `output` (room for `length` bytes
// and a terminator); answers the length written. With `keepUnknownEscapes`
// an unknown escape keeps its backslash.
int Unescape_text(const char* text, int length, char* output, int keepUnknownEscapes);
