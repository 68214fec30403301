/*
 * Expands percent codes of a template into a fixed buffer, reads two hexadecimal digits as a byte
 * and posts a menu command to the main window. The three functions work independently and share no
 * state. Missing input yields a plain result, 0 bytes written or -1, rather than a crash.
 */
#include "client/peripherals/runtime_functions.h"

#include <cctype>
#include <cstring>

#include "client/runtime/app_messages.h"
#include "client/runtime/helpers.h"
#include "client/runtime/startup_state.h"

namespace {

// A width beyond any buffer: larger numbers are held here rather than
// overflowing.
constexpr size_t kWidthLimit = 1u << 20;

bool Is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

size_t Format_letter_template(char* buffer, size_t size, const char* templateText,
                              const char* letters, const char* const* texts) {
  if (!buffer || size == 0) return 0;
  memset(buffer, 0, size);
  if (!templateText) return 0;
  size_t written = 0;
  auto put = [&](char c) {
    if (written < size) buffer[written++] = c;
  };
  const char* at = templateText;
  while (*at && written < size) {
    if (*at != '%') {
      put(*at++);
      continue;
    }
    ++at;
    size_t width = 0;
    while (*at >= '0' && *at <= '9') {
      width = width * 10 + size_t(*at - '0');
      // The clamp follows each digit, so the next step computes at most 1048576 * 10 + 9 and a
      // long run of digits cannot wrap.
      if (width > kWidthLimit) width = kWidthLimit;
      ++at;
    }
    if (!*at) break;  // the template ends inside a code
    const char code = *at++;
    if (code == '%') {
      put('%');
      continue;
    }
    const char* letter = letters && code ? strchr(letters, code) : nullptr;
    if (!letter) continue;
    const char* text = texts ? texts[letter - letters] : nullptr;
    if (!text) text = "";
    const size_t length = strlen(text);
    // "%5" before a letter whose text is "42" gives "00042"; a text longer than the width is
    // written whole, as far as the buffer reaches.
    for (size_t pad = length; pad < width && written < size; ++pad) put('0');
    for (size_t i = 0; i < length && written < size; ++i) put(text[i]);
  }
  return written;
}

int Hex_pair_to_byte(const char* text) {
  if (!text || !Is_hex(text[0]) || !Is_hex(text[1])) return -1;
  return Hex_digit_value(text[0]) * 16 + Hex_digit_value(text[1]);
}

void Show_current_config(int) { PostMessageW(Get_main_window(), WM_COMMAND, kCmdCurrentConfig, 0); }
