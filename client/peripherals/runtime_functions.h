// Small functions of the runtime: the letter-template formatter of the
// terminal identifier and scanned configuration, two hexadecimal digits as
// a byte, and the request to show the current configuration.
#pragma once

#include <cstddef>

// Fills `buffer` (all `size` bytes cleared first) from `templateText`: a
// "%" with an optional decimal width and a letter of `letters` writes that
// letter's text (texts[i] for letters[i]), padded in front with "0" up to
// the width; "%%" writes "%"; any other code is dropped. Writing stops when
// the buffer is full, so the caller terminates the text itself. The number
// of bytes written.
size_t Format_letter_template(char* buffer, size_t size, const char* templateText,
                              const char* letters, const char* const* texts);

// The first two characters as hexadecimal digits (either case): 0 to 255,
// or -1 when either is not a hexadecimal digit.
int Hex_pair_to_byte(const char* text);

// Posts the current-configuration menu command to the main window.
void Show_current_config(int ignored);
