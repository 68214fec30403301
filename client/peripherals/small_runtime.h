// Small functions the runtime uses for the terminal identity and the
// scanned configuration commands.
#pragma once

// Fills `buffer` (all `size` bytes cleared first) from the template: a
// "%", an optional decimal width and a letter of `letters` writes that
// letter's text of `texts` (one per letter, null as empty), with "0"s in
// front while the width exceeds its length; "%%" writes "%"; any other
// code writes nothing, and a template that ends inside a code ends there.
// Writing stops when the buffer is full; the caller terminates it.
void Format_letter_template(char* buffer, int size, const char* templateText, const char* letters,
                            const char* const texts[]);
// The byte two hexadecimal digits spell (either case); -1 when either is
// not a hexadecimal digit (the second is not read after a first that is
// not).
int Hex_pair_to_byte(const char* text);
// Posts the menu command of the current-configuration screen to the main
// window.
void Show_current_config(int ignored);
