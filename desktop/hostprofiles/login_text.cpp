/*
 * Turns stored login answers into the text a page shows and back again. Encoding and decoding each
 * scan once from left to right and share one test of what is printable: it decides what is
 * escaped, and also which decoded codes stop the automatic return. The name goes through both in
 * turn, so the two must stay exact opposites.
 */
#include "desktop/hostprofiles/login_text.h"

namespace yarrowby {

namespace {

// The refused codes all lie below 0xA0, so two hexadecimal digits are enough for an escape.
bool Printable(char16_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

int Hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::u16string EncodeLoginText(const std::u16string& text, bool hideFinalReturn) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  // Once anything was escaped, a final return is shown as "\0D" too.
  bool escaped = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    if (c == u'\\') {
      out += u"\\\\";
      escaped = true;
    } else if (Printable(c)) {
      out += c;
    } else if (hideFinalReturn && c == u'\r' && k + 1 == text.size() && k > 0 && !escaped) {
      // The usual answer's return is shown by the page's own rule.
    } else {
      out += u'\\';
      out += kDigits[(c >> 4) & 0xF];
      out += kDigits[c & 0xF];
      escaped = true;
    }
  }
  return out;
}

std::u16string DecodeLoginText(const std::u16string& text, bool addReturn) {
  std::u16string out;
  bool control = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    // Tested before the hexadecimal form, so that "\\0D" gives a backslash followed by "0D" and no
    // return.
    if (c == u'\\' && k + 1 < text.size() && text[k + 1] == u'\\') {
      out += u'\\';
      ++k;
    } else if (c == u'\\' && k + 2 < text.size() && Hex_digit(text[k + 1]) >= 0 && Hex_digit(text[k + 2]) >= 0) {
      const char16_t code = char16_t(Hex_digit(text[k + 1]) * 16 + Hex_digit(text[k + 2]));
      if (!Printable(code)) control = true;
      out += code;
      k += 2;
    } else {
      // A backslash that begins no complete escape, as in "a\" or "\zz", stands for itself.
      out += c;
    }
  }
  if (addReturn && !control && !out.empty()) out += u'\r';
  return out;
}

std::u16string StoredLoginName(const std::u16string& shown) {
  // Without this, the lone return would encode to "\0D" and be stored as an answer.
  if (shown.empty()) return shown;
  // Backslashes are escaped before the decoding that adds the return.
  return DecodeLoginText(EncodeLoginText(shown + u'\r', true), true);
}

}  // namespace yarrowby
