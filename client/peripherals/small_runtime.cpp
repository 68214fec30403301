/*
 * Expands percent-letter templates into a fixed buffer, turns two hexadecimal characters into a
 * byte, and posts one menu command; the functions share no state and work apart from each other.
 */
#include "client/peripherals/small_runtime.h"

#include <cstring>

#include "client/shell/helpers.h"
#include "client/shell/shell_commands.h"

namespace {

// Setting bit 0x20 folds upper-case letters to lower case, so 'F' (0x46) is tested as 'f' (0x66).
bool Is_hex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

}  // namespace

void Format_letter_template(char* buffer, int size, const char* templateText, const char* letters,
                            const char* const texts[]) {
  if (!buffer || size <= 0) return;
  memset(buffer, 0, static_cast<size_t>(size));
  if (!templateText) return;
  int used = 0;
  auto put = [&](char c) {
    if (used >= size) return false;
    buffer[used++] = c;
    return true;
  };
  for (const char* at = templateText; *at && used < size;) {
    if (*at != '%') {
      put(*at++);
      continue;
    }
    ++at;
    int width = 0;
    while (*at >= '0' && *at <= '9') {
      // A width beyond the buffer pads no more than the buffer holds.
      if (width <= size) width = width * 10 + (*at - '0');
      ++at;
    }
    if (!*at) return;
    const char code = *at++;
    if (code == '%') {
      put('%');
      continue;
    }
    const char* letter = letters ? strchr(letters, code) : nullptr;
    if (!letter || !texts) continue;
    const char* text = texts[letter - letters];
    if (!text) text = "";
    const int length = static_cast<int>(strlen(text));
    // With the template "%5A", the letters "A" and the text "42", width 5 less length 2 gives
    // three zeros, so "00042" is written.
    for (int pad = width - length; pad > 0 && put('0'); --pad) {
    }
    for (const char* c = text; *c && put(*c); ++c) {
    }
  }
}

int Hex_pair_to_byte(const char* text) {
  if (!text || !Is_hex(text[0]) || !Is_hex(text[1])) return -1;
  // "7F" gives 7 * 16 + 15 = 127.
  return Hex_digit_value(text[0]) * 16 + Hex_digit_value(text[1]);
}

void Show_current_config(int) { Post_menu_command_40078(); }
