/*
 * Turns a key description into a code and a modifier in one pass, writing the results only once
 * the whole text has been accepted.
 */
#include "client/runtime/key_text.h"

#include <cctype>

namespace {

// A lone "<C>" is read as a modifier and then fails for want of a key, so code 12 has to be
// written "<0C>".
int Modifier_of(const char* text, int length) {
  if (length < 3 || text[0] != '<' || text[2] != '>') return -1;
  switch (toupper(static_cast<unsigned char>(text[1]))) {
    case 'A':
      return 18;
    case 'C':
      return 17;
    case 'S':
      return 16;
    default:
      return -1;
  }
}

}  // namespace

int Parse_key_text(const char* text, int length, int32_t* key, BYTE* modifier) {
  if (!text) return 0;
  int n = 0;
  while ((length < 0 || n < length) && text[n] != '\0') ++n;

  int pos = 0;
  BYTE mod = 0;
  int prefix = Modifier_of(text, n);
  if (prefix >= 0) {
    mod = static_cast<BYTE>(prefix);
    pos = 3;
  }

  uint32_t code = 0;
  int digits = 0;
  bool opened = false;
  bool sawX = false;
  for (; pos < n; ++pos) {
    char c = text[pos];
    if (c == '<') {
      if (opened) return 0;
      opened = true;
    } else if (isxdigit(static_cast<unsigned char>(c))) {
      int value = isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : toupper(static_cast<unsigned char>(c)) - 'A' + 10;
      code = code * 16 + static_cast<uint32_t>(value);
      ++digits;
    } else if (c == 'x' || c == 'X') {
      if (code != 0) break;  // ends the description: accepted as it stands
      if (sawX) return 0;
      sawX = true;
      // Forgets the 0 before the x. For "<0x1B>" the count restarts, 1 and B make 27, and two
      // digits pass the check at the bracket.
      digits = 0;
    } else if (c == '>') {
      if (!opened || digits < 1 || digits > 2) return 0;
      break;
    }
  }
  // The loop ran off the end without a closing bracket.
  if (pos >= n) return 0;
  if (key) *key = static_cast<int32_t>(code);
  if (modifier) *modifier = mod;
  return 1;
}
