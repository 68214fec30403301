/*
 * Turns a proxy server's reconnect bytes into editable text and back, and checks and digests a
 * custom key. Parse_reconnect_string and Check_reconnect_string both step through the text with
 * Next_byte, so they agree on the escapes, but only the first stores bytes.
 * Escape_reconnect_string writes a form that both can read.
 */
#include "shared/hostprofile/ferrogate_text.h"

#include "shared/crypto/hashes.h"
#include "shared/hostprofile/host_profile_files.h"

namespace {

constexpr size_t kKeyMinimum = 8;

bool Is_hex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Reads the byte that begins at `*at` and moves past it. False on a fault,
// with `position` its 1-based place.
bool Next_byte(const std::u16string& text, size_t* at, BYTE* byte, ReconnectParse* fault, int* position) {
  const size_t i = *at;
  // Tested before the hexadecimal case, where the second percent sign would count as a missing
  // digit.
  if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') {
    *byte = '%';
    *at = i + 2;
    return true;
  }
  if (text[i] == u'%') {
    // Stops at the first character that is no hexadecimal digit, or at the end: for "%4" alone
    // `digit` ends at 2, so the position is 3.
    size_t digit = i + 1;
    while (digit < i + 3 && digit < text.size() && Is_hex(text[digit])) ++digit;
    if (digit < i + 3) {
      *fault = ReconnectParse::kBadEscape;
      *position = int(digit) + 1;
      return false;
    }
    *byte = BYTE(Profile_hex_digit_value(text[i + 1]) << 4 | Profile_hex_digit_value(text[i + 2]));
    *at = i + 3;
    return true;
  }
  if (text[i] > 0xFF) {
    *fault = ReconnectParse::kWideCharacter;
    *position = int(i) + 1;
    return false;
  }
  *byte = BYTE(text[i]);
  *at = i + 1;
  return true;
}

}  // namespace

std::u16string Escape_reconnect_string(const BYTE* bytes, int length, bool everyByte) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  if (length > kReconnectStringSize) length = kReconnectStringSize;
  std::u16string text;
  for (int i = 0; i < length; ++i) {
    const BYTE byte = bytes[i];
    // Judged after the cut above, so the last byte kept counts as the end.
    const bool edgeBlank = byte == ' ' && (i == 0 || i == length - 1);
    if (everyByte || byte < 0x20 || byte > 0x7E || byte == '%' || edgeBlank) {
      text += u'%';
      text += kHex[byte >> 4];
      text += kHex[byte & 0x0F];
    } else {
      text += char16_t(byte);
    }
  }
  return text;
}

ReconnectParse Parse_reconnect_string(const std::u16string& text, BYTE* out, int* length, int* position) {
  *length = 0;
  *position = 0;
  ReconnectParse fault = ReconnectParse::kOk;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    BYTE byte = 0;
    if (!Next_byte(text, &i, &byte, &fault, position)) return fault;
    // Tested after decoding, so a bad escape in the 513th place is reported as such. `start` is
    // needed because `i` has already moved on.
    if (*length >= kReconnectStringSize) {
      *position = int(start) + 1;
      return ReconnectParse::kTooLong;
    }
    out[(*length)++] = byte;
  }
  return ReconnectParse::kOk;
}

ReconnectParse Check_reconnect_string(const std::u16string& text, int* position, int* bytes) {
  *position = 0;
  *bytes = 0;
  ReconnectParse fault = ReconnectParse::kOk;
  // Goes on past 512 bytes, so a bad escape further on outranks kTooLong, which leaves `position`
  // at 0.
  for (size_t i = 0; i < text.size(); ++*bytes) {
    BYTE byte = 0;
    if (!Next_byte(text, &i, &byte, &fault, position)) return fault;
  }
  return *bytes > kReconnectStringSize ? ReconnectParse::kTooLong : ReconnectParse::kOk;
}

bool Is_valid_custom_key(const std::u16string& key) {
  if (key.size() < kKeyMinimum) return false;
  for (char16_t c : key)
    if (c < 0x20 || c >= 0x7F || c == u'"') return false;
  return true;
}

void Custom_key_digest(const char* bytes, int length, BYTE digest[kFerrogateKeySize]) {
  Sha1Context context;
  Sha1_init(&context);
  // A negative length counts as 0 and gives the digest of no bytes.
  Sha1_update(&context, reinterpret_cast<const BYTE*>(bytes), DWORD(length > 0 ? length : 0));
  Sha1_final(digest, &context);
}
