/*
 * Turns escaped text into raw bytes in one pass, ending at the terminator or a full buffer.
 */
#include "client/net/disconnect_bytes.h"

#include <cctype>

#include "client/runtime/helpers.h"

int Decode_disconnect_bytes(const char* text, BYTE* out, int size) {
  int count = 0;
  for (const char* at = text; at && *at && count < size; ++at) {
    if (*at == '\\') {
      // at[2] is read only after at[1] proved a digit.
      if (isxdigit(BYTE(at[1])) && isxdigit(BYTE(at[2]))) {
        out[count++] = BYTE(Hex_digit_value(at[1]) << 4 | Hex_digit_value(at[2]));
        at += 2;
        continue;
      }
      if (at[1] == '\\') ++at;
    }
    out[count++] = BYTE(*at);
  }
  return count;
}
