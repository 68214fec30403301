/*
 * Turns the text a person types for an item into the bytes of a record, and the bytes back into
 * text. Typed text first passes through the item's options, so an option's name becomes its value;
 * ValidateValueText then judges it and ParseValueText encodes it. ParseValueText refuses nothing
 * itself, so the check must come first for typed input. FormatValueText reverses the encoding and
 * GetDisplayText puts the option's name back. Default texts take the same encoding path, which
 * lets a record be compared with its default byte by byte. The rest converts UTF-8, tests scope
 * expressions and reads leading numbers.
 */
#include "desktop/cfgmanager/item_type.h"

#include <algorithm>
#include <cstdio>

#include "shared/text/text.h"

namespace drovel {

namespace {

// The limit on a record's data counts what is stored, not what is typed: the ending zero of a
// zero-ended text and the three leading bytes of a macro are part of it.
constexpr size_t kMaxData = 255;
constexpr uint64_t kMaxDWord = 4294967295u;

// Returns -1 for a character that is no hex digit, so that validation can tell a wrong character
// from the digit 0.
int Hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
// A character that is not a hex digit counts as 0.
int Hex_or_zero(char16_t c) {
  const int digit = Hex_digit(c);
  return digit < 0 ? 0 : digit;
}

// Widens char by char without decoding, so it is right for ASCII only; its callers pass it
// formatted numbers.
Text Ascii(const char* text) { return Text(text, text + std::char_traits<char>::length(text)); }
Text Hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
  return Ascii(buffer);
}
Text Decimal(long long value) { return Ascii(std::to_string(value).c_str()); }

// A decimal number of at most 32 bits; false on a character that is not a
// digit or on a value above 4294967295 (tested before it could wrap).
bool Unsigned_decimal(const Text& text, size_t from, size_t to, uint64_t* value) {
  // An empty range succeeds with 0, so a caller that must refuse an empty number has to do it by
  // value, as the ByteOne check does.
  uint64_t result = 0;
  for (size_t i = from; i < to; ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return false;
    const unsigned digit = c - u'0';
    // Dividing the limit instead of multiplying the result keeps the test exact: with 429496729
    // read so far, a next digit 5 passes and a 6 is refused.
    if (result > (kMaxDWord - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// The types whose whole text is one decimal number. A ByteList is not among them because each of
// its numbers is checked on its own.
bool Is_number_type(int32_t type) {
  return type == kByte || type == kWord || type == kDWord || type == kByteOne || type == kSignedByte;
}
bool Is_string_type(int32_t type) { return type == kString || type == kStringZ || type == kStringZNoConvert; }

// Picks the shortest UTF-8 form by the size of the code: U+00E9 becomes C3 A9. Surrogates are not
// tested for, so a lone one is written as three bytes like its neighbours.
void Append_utf8(uint32_t code, Bytes* out) {
  if (code < 0x80) {
    out->push_back(static_cast<uint8_t>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<uint8_t>(0xC0 | (code >> 6)));
    out->push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<uint8_t>(0xE0 | (code >> 12)));
    out->push_back(static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<uint8_t>(0xF0 | (code >> 18)));
    out->push_back(static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  }
}
// The code point at text[i], advancing i past it (a lone surrogate stays
// itself, as UTF-16 text may hold one).
uint32_t Next_code(const Text& text, size_t* i) {
  const char16_t c = text[(*i)++];
  // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600. The size test comes before the second read, so a high surrogate at
  // the end of the text stands alone.
  if (c >= 0xD800 && c < 0xDC00 && *i < text.size() && text[*i] >= 0xDC00 && text[*i] < 0xE000) {
    const char16_t low = text[(*i)++];
    return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (low - 0xDC00);
  }
  return c;
}
void Append_code(uint32_t code, Text* out) {
  if (code >= 0x10000) {
    // The reverse of the joining in Next_code: 0x1F600 less 0x10000 is 0xF600, whose upper bits
    // give D83D and whose lower ten bits give DE00.
    code -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(code));
  }
}

// String values: typed text to bytes. "\\" is one backslash, a backslash
// and two characters the byte of those hex digits, anything else UTF-8.
Bytes Decode_escapes(const Text& text) {
  Bytes out;
  size_t i = 0;
  while (i < text.size()) {
    // The doubled backslash must be tested before the hex form, or "\\41" would be read as an
    // escape with a backslash for its first digit.
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
      out.push_back('\\');
      i += 2;
    } else if (text[i] == u'\\' && i + 2 < text.size()) {
      out.push_back(static_cast<uint8_t>(Hex_or_zero(text[i + 1]) * 16 + Hex_or_zero(text[i + 2])));
      i += 3;
    } else {
      Append_utf8(Next_code(text, &i), &out);
    }
  }
  return out;
}

// Stored bytes to display text: UTF-8 characters as themselves (what
// Drovel writes), a backslash doubled, control characters and bytes that
// are no UTF-8 as a backslash and two hex digits, so that every value comes
// back unchanged.
Text Encode_escapes(const uint8_t* data, size_t length) {
  Text out;
  size_t i = 0;
  while (i < length) {
    uint32_t code = 0;
    const int taken = Utf8_decode(data + i, static_cast<int>(length - i), &code);
    // Only the one byte that failed is escaped, and decoding starts again at the next, so valid
    // characters after a bad byte still show as themselves.
    if (taken <= 0) {
      out += u'\\';
      out += Hex2(data[i]);
      ++i;
      continue;
    }
    i += taken;
    // A backslash has to be doubled here, since Decode_escapes would otherwise take it and the two
    // characters after it for a hex byte.
    if (code == u'\\') {
      out += u"\\\\";
    } else if (code < 0x20 || code == 0x7F) {
      out += u'\\';
      out += Hex2(code);
    } else {
      Append_code(code, &out);
    }
  }
  return out;
}

// Gives the full size when there is no zero, so a record that lacks its ending zero is read to its
// end and not beyond.
size_t Until_zero(const Bytes& data) {
  size_t n = 0;
  while (n < data.size() && data[n] != 0) ++n;
  return n;
}

}  // namespace

// Unlike Encode_escapes this loses information: each byte that cannot be decoded becomes a
// question mark, and Narrow cannot bring it back.
Text Widen(const std::string& utf8) {
  Text out;
  size_t i = 0;
  const auto* data = reinterpret_cast<const BYTE*>(utf8.data());
  while (i < utf8.size()) {
    uint32_t code = 0;
    const int taken = Utf8_decode(data + i, static_cast<int>(utf8.size() - i), &code);
    if (taken <= 0) {
      out += u'?';
      ++i;
    } else {
      Append_code(code, &out);
      i += taken;
    }
  }
  return out;
}

std::string Narrow(const Text& text) {
  Bytes bytes;
  size_t i = 0;
  while (i < text.size()) Append_utf8(Next_code(text, &i), &bytes);
  return std::string(bytes.begin(), bytes.end());
}

const char16_t* Type_name(int32_t type) {
  // Indexed by the type's number, so the names must stay in the order of the type constants, and a
  // new type needs its name at the matching place.
  static const char16_t* const kNames[kTypeCount] = {
      u"Binary",    u"Byte",      u"Word",       u"DWord",    u"String",
      u"StringZ",   u"Macro",     u"NoEdit",     u"ByteOne",  u"RevBinary",
      u"ListOrScan", u"ByteList", u"StringZ No Convert", u"SignedByte"};
  return type >= 0 && type < kTypeCount ? kNames[type] : u"";
}

// The characters a value's text may be made of, by type. Null means that the type has no such set,
// as for texts and macros.
const char16_t* GetAllowedChars(int32_t type) {
  switch (type) {
    case kBinary:
    case kRevBinary:
    case kListOrScan: return u"0123456789ABCDEFabcdef";
    case kByte:
    case kWord:
    case kDWord:
    case kByteOne: return u"0123456789";
    case kByteList: return u"0123456789,";
    case kSignedByte: return u"-0123456789";
    default: return nullptr;
  }
}

CItemType::CItemType() : path(u"Unknown"), prompt(u"Enter the value:") {}

// An option is either "name=value", split at its first equals sign, or a bare text that is both
// name and value. With "Off=0", "Off" gives "0". Text that matches no option comes back unchanged,
// so a raw value can be typed as well; the first match wins.
Text CItemType::OptionNameToValue(const Text& text) const {
  for (const Text& option : options) {
    const size_t equals = option.find(u'=');
    if (equals != Text::npos && equals >= 1) {
      if (option.compare(0, equals, text) == 0) return option.substr(equals + 1);
    } else if (option == text) {
      return option;
    }
  }
  return text;
}

Text CItemType::OptionValueToName(const Text& text) const {
  for (const Text& option : options) {
    const size_t equals = option.find(u'=');
    // An equals sign at the very start leaves no name before it, so such an option is compared
    // whole, as in OptionNameToValue.
    if (equals != Text::npos && equals >= 1) {
      if (option.compare(equals + 1, Text::npos, text) == 0) return option.substr(0, equals);
    } else if (option == text) {
      return option;
    }
  }
  return text;
}

// Works in two stages: first the limits of the type and of the record's 255 bytes, then the item's
// own range. The refusal is filled only on failure and may be null when the caller needs just the
// answer.
bool CItemType::ValidateValueText(const Text& typed, Refusal* refusal) const {
  Refusal unused;
  Refusal& why = refusal ? *refusal : unused;
  auto fail = [&](unsigned message, int64_t low = 0, int64_t high = 0) {
    why = {message, low, high};
    return false;
  };
  const int32_t kind = EffectiveType();
  // From here on the option's value is judged, not its name, because the value is what
  // ParseValueText will encode.
  const Text text = options.empty() ? typed : OptionNameToValue(typed);
  uint64_t value = 0;
  bool negative = false;
  size_t count = 0;
  if (Is_number_type(kind)) {
    size_t from = 0;
    // The sign is stepped over and kept apart, since Unsigned_decimal takes digits only. The
    // limits below therefore differ by sign: 128 is allowed after a minus, 127 without one.
    if (kind == kSignedByte && !text.empty() && text[0] == u'-') {
      negative = true;
      from = 1;
    }
    // An item with a range names it, so a person learns what to type.
    const auto too_big = [&] { return max > 0 ? fail(kMsgValueRange, min, max) : fail(kMsgNumberTooBig); };
    if (!Unsigned_decimal(text, from, text.size(), &value)) return too_big();
    if ((kind == kByte && value > 255) || (kind == kWord && value > 65535) ||
        (kind == kByteOne && (value == 0 || value > 256)) ||
        (kind == kSignedByte && (negative ? value > 128 : value > 127)))
      return too_big();
  } else if (kind == kByteList) {
    size_t start = 0;
    count = 1;
    // Runs once per comma and once more for the last number. An empty text passes as one empty
    // number, though ParseValueText stores no byte for it.
    for (;;) {
      const size_t comma = text.find(u',', start);
      const size_t end = comma == Text::npos ? text.size() : comma;
      uint64_t number = 0;
      if (!Unsigned_decimal(text, start, end, &number) || number > 255) return fail(kMsgNumberTooBig);
      if (comma == Text::npos) break;
      ++count;
      start = comma + 1;
    }
    if (count > kMaxData && !text.empty()) return fail(kMsgListCount, 0, kMaxData);
  } else if (kind == kMacro) {
    // A macro starts with four hex digits and a colon, as in "0041:ab". The length test comes
    // first so that the five reads stay inside the text.
    if (text.size() < 5 || text[4] != u':' || Hex_digit(text[0]) < 0 || Hex_digit(text[1]) < 0 ||
        Hex_digit(text[2]) < 0 || Hex_digit(text[3]) < 0)
      return fail(kMsgMacroKey);
    // Counts the bytes ParseValueText will produce without building them, so both loops must step
    // through the text and weigh each escape alike.
    size_t bytes = 0;
    for (size_t i = 5; i < text.size();) {
      if (text[i] == u'\\') {
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
          i += 2;
          ++bytes;
          continue;
        }
        if (i + 4 >= text.size() || Hex_digit(text[i + 1]) < 0 || Hex_digit(text[i + 2]) < 0 ||
            Hex_digit(text[i + 3]) < 0 || Hex_digit(text[i + 4]) < 0)
          return fail(kMsgMacroEscape);
        // An escape whose first two digits are 00 and whose last two are not takes one byte:
        // "\0009" is stored as 09. Any other, "\0000" included, takes three, a zero and then the
        // low and high byte.
        const bool single = text[i + 1] == u'0' && text[i + 2] == u'0' && !(text[i + 3] == u'0' && text[i + 4] == u'0');
        bytes += single ? 1 : 3;
        i += 5;
        continue;
      }
      // A macro byte holds one character of 8 bits; wider ones would be cut.
      if (text[i] > 0xFF) return fail(kMsgMacroEscape);
      ++bytes;
      ++i;
    }
    // The 3 stands for the two key bytes and the length byte, which leaves 252 bytes for the macro
    // itself.
    if (bytes + 3 > kMaxData) return fail(kMsgByteCount, 0, kMaxData);
  }
  if ((kind == kBinary || kind == kRevBinary || kind == kListOrScan) && text.size() % 2 != 0)
    return fail(kMsgOddDigits);
  if ((kind == kBinary || kind == kRevBinary) && text.size() / 2 > kMaxData) return fail(kMsgByteCount, 0, kMaxData);
  if (Is_string_type(kind)) {
    // StringZNoConvert takes backslashes literally and is measured as plain UTF-8. The other
    // string types are measured after their escapes are decoded, since "\41" is three characters
    // but one byte.
    const std::string narrow = kind == kStringZNoConvert ? Narrow(text) : std::string();
    const Bytes decoded = kind == kStringZNoConvert ? Bytes(narrow.begin(), narrow.end()) : Decode_escapes(text);
    const size_t encoded = decoded.size() + (kind == kString ? 0 : 1);
    if (encoded > kMaxData) return fail(kMsgTextLength, min, kMaxData);
    // Readers of a zero-ended text stop at its first zero byte: one inside
    // it would be stored and read back as a shorter text.
    if (kind != kString && std::find(decoded.begin(), decoded.end(), 0) != decoded.end()) return fail(kMsgZeroInText);
  }
  // This type has a fixed size of four characters for two bytes, so it returns before the item's
  // range is looked at.
  if (kind == kListOrScan) {
    if (text.size() != 4) return fail(kMsgByteCount, 2, 2);
    return true;
  }
  // A max of 0 or less means that the item has no range; min is then not tested either.
  if (max <= 0) return true;
  switch (kind) {
    case kBinary:
    case kRevBinary: {
      const int64_t n = static_cast<int64_t>(text.size() / 2);
      if (n < min || n > max) return fail(kMsgByteCount, min, max);
      break;
    }
    case kByte:
    case kWord:
    case kDWord:
    case kByteOne:
      if (value < static_cast<uint32_t>(min) || value > static_cast<uint32_t>(max))
        return fail(kMsgValueRange, min, max);
      break;
    case kSignedByte: {
      const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
      if (signedValue < min || signedValue > max) return fail(kMsgValueRange, min, max);
      break;
    }
    case kString:
    case kStringZ:
    case kStringZNoConvert: {
      // The item's range counts the UTF-16 units of the text, so "\41" counts as 3 here, whereas
      // the 255 limit above counts stored bytes.
      const int64_t n = static_cast<int64_t>(text.size());
      if (n < min || n > max) return fail(kMsgTextLength, min, max);
      break;
    }
    case kByteList:
      if (count < static_cast<uint32_t>(min) || count > static_cast<uint32_t>(max))
        return fail(kMsgListCount, min, max);
      break;
    default: break;
  }
  return true;
}

// Builds the bytes apart and moves them into the record at the end; command and subcommand stay as
// the caller set them. A NoEdit item returns early, which keeps the record's data as it is.
void CItemType::ParseValueText(const Text& typed, CRawType* record) const {
  const int32_t kind = EffectiveType();
  if (kind == kNoEdit) return;
  const Text text = options.empty() ? typed : OptionNameToValue(typed);
  Bytes out;
  // Digits as far as they go; a validated text holds nothing else.
  auto number = [&](size_t from, size_t to) {
    uint32_t value = 0;
    for (size_t i = from; i < to && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    return value;
  };
  switch (kind) {
    case kByte: out.push_back(static_cast<uint8_t>(number(0, text.size()))); break;
    case kSignedByte: {
      const bool negative = !text.empty() && text[0] == u'-';
      const uint32_t value = number(negative ? 1 : 0, text.size());
      // Negating as unsigned and keeping the low byte gives two's complement: -128 becomes 0x80,
      // which FormatValueText reads back through int8_t.
      out.push_back(static_cast<uint8_t>(negative ? 0u - value : value));
      break;
    }
    case kByteOne: out.push_back(static_cast<uint8_t>(number(0, text.size()) - 1)); break;
    case kWord:
    case kDWord: {
      const uint32_t value = number(0, text.size());
      // Low byte first: the Word 258, or 0x0102, is stored as 02 01.
      for (int i = 0; i < (kind == kWord ? 2 : 4); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
      break;
    }
    case kBinary:
    case kRevBinary: {
      const size_t n = std::min(text.size() / 2, kMaxData);
      for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(Hex_or_zero(text[2 * i]) * 16 + Hex_or_zero(text[2 * i + 1])));
      // The text shows the last stored byte first, so "0102" is stored as 02 01; FormatValueText
      // walks the bytes backwards to match.
      if (kind == kRevBinary) std::reverse(out.begin(), out.end());
      break;
    }
    case kString:
    case kStringZ:
      out = Decode_escapes(text);
      if (kind == kStringZ) out.push_back(0);
      break;
    case kStringZNoConvert: {
      const std::string utf8 = Narrow(text);
      out.assign(utf8.begin(), utf8.end());
      out.push_back(0);
      break;
    }
    case kMacro: {
      uint32_t key = 0;
      for (size_t i = 0; i < 4 && i < text.size(); ++i) key = key * 16 + Hex_or_zero(text[i]);
      // The key goes low byte first, and the zero holds the place of the length, which is known
      // only after the loop.
      out = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0};
      for (size_t i = 5; i < text.size();) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
          out.push_back('\\');
          i += 2;
        } else if (text[i] == u'\\' && i + 4 < text.size()) {
          const uint8_t high = static_cast<uint8_t>(Hex_or_zero(text[i + 1]) * 16 + Hex_or_zero(text[i + 2]));
          const uint8_t low = static_cast<uint8_t>(Hex_or_zero(text[i + 3]) * 16 + Hex_or_zero(text[i + 4]));
          // The leading zero byte marks a three-byte group, so a code with a zero low byte must
          // also take that form; otherwise it could not be told apart when read back.
          if (high == 0 && low != 0) {
            out.push_back(low);
          } else {
            out.insert(out.end(), {0, low, high});
          }
          i += 5;
        } else {
          out.push_back(static_cast<uint8_t>(text[i]));
          ++i;
        }
      }
      // The length leaves out the three leading bytes: "0041:ab" becomes 41 00 02 61 62.
      out[2] = static_cast<uint8_t>(out.size() - 3);
      break;
    }
    case kListOrScan: {
      uint32_t value = 0;
      uint8_t listKind = 1;
      // A leading L selects the list form, with a decimal number after it: "L005" stores 00 05 00.
      // Without it the four characters are hex, and "0005" stores 01 05 00.
      if (!text.empty() && text[0] == u'L') {
        listKind = 0;
        value = number(1, text.size());
      } else {
        for (size_t i = 0; i < 4 && i < text.size(); ++i) value = value * 16 + Hex_or_zero(text[i]);
      }
      out = {listKind, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
      break;
    }
    case kByteList: {
      // Without this exit the loop would store one 0 for an empty text.
      if (text.empty()) break;
      size_t start = 0;
      for (;;) {
        const size_t comma = text.find(u',', start);
        const size_t end = comma == Text::npos ? text.size() : comma;
        out.push_back(static_cast<uint8_t>(number(start, end)));
        if (comma == Text::npos) break;
        start = comma + 1;
      }
      break;
    }
    default: break;
  }
  // The length byte holds at most 255; validation refuses longer values.
  if (out.size() > kMaxData) out.resize(kMaxData);
  record->data = std::move(out);
}

// Numbers of fixed size come out as empty text when the record's length does not match the type,
// so a malformed record never shows as a wrong number.
Text CItemType::FormatValueText(const CRawType& record) const {
  const Bytes& d = record.data;
  const size_t n = d.size();
  switch (EffectiveType()) {
    case kByte: return n == 1 ? Decimal(d[0]) : Text();
    case kSignedByte: return n == 1 ? Decimal(static_cast<int8_t>(d[0])) : Text();
    case kByteOne: return n == 1 ? Decimal(d[0] + 1) : Text();
    case kWord: return n == 2 ? Decimal(d[0] | (d[1] << 8)) : Text();
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would reach the sign bit.
    case kDWord: return n == 4 ? Decimal(uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24) : Text();
    case kBinary:
    case kRevBinary: {
      if (n == 0) return Text();
      Text out;
      for (size_t i = 0; i < n; ++i) out += Hex2(EffectiveType() == kBinary ? d[i] : d[n - 1 - i]);
      return out;
    }
    case kString: return Encode_escapes(d.data(), n);
    case kStringZ: return Encode_escapes(d.data(), Until_zero(d));
    case kStringZNoConvert: return Widen(std::string(d.begin(), d.begin() + Until_zero(d)));
    case kMacro: {
      if (n <= 3) return Text();
      char key[8];
      std::snprintf(key, sizeof key, "%04X", unsigned(d[0] | (d[1] << 8)));
      Text out = Ascii(key) + u":";
      for (size_t i = 3; i < n; ++i) {
        const uint8_t b = d[i];
        if (b == '\\') {
          out += u"\\\\";
        } else if (b >= 0x20 && b <= 0x7E) {
          out += static_cast<char16_t>(b);
        } else if (b != 0) {
          // Bytes outside printable ASCII take the one-byte escape: 09 shows as "\0009", which
          // ParseValueText turns back into 09.
          out += u"\\00" + Hex2(b);
        } else if (i + 2 < n) {
          out += u"\\" + Hex2(d[i + 2]) + Hex2(d[i + 1]);
          i += 2;
        }
      }
      return out;
    }
    case kListOrScan: {
      if (n != 3) return Text();
      const unsigned value = d[1] | (d[2] << 8);
      char buffer[12];
      if (d[0] == 0) {
        std::snprintf(buffer, sizeof buffer, "L%03u", value);
      } else if (d[0] == 1) {
        std::snprintf(buffer, sizeof buffer, "%04X", value);
      } else {
        return Text();
      }
      return Ascii(buffer);
    }
    case kByteList: {
      Text out;
      for (size_t i = 0; i < n; ++i) {
        if (i) out += u',';
        out += Decimal(d[i]);
      }
      return out;
    }
    default: return Text();
  }
}

Text CItemType::GetDisplayText(const CRawType& record) const {
  const Text text = FormatValueText(record);
  return options.empty() ? text : OptionValueToName(text);
}

// Looks the default text up among the option values as it stands, without encoding it; a default
// that matches no value is shown unchanged.
Text CItemType::GetDefaultDisplayText(const Text& emptyDefault) const {
  return defaultText.empty() ? emptyDefault : OptionValueToName(defaultText);
}

std::unique_ptr<CRawType> CItemType::MakeDefaultRecord() const {
  auto record = std::make_unique<CRawType>();
  record->command = command;
  record->subcommand = subcommand;
  if (!defaultText.empty()) ParseValueText(defaultText, record.get());
  return record;
}

// Compares the data bytes alone, so the record's command and subcommand play no part in the
// answer.
bool CItemType::IsDefaultRecord(const CRawType& record) const { return MakeDefaultRecord()->data == record.data; }

// Sends the default through its bytes and back, so different spellings of one value become equal:
// "007" for a Byte gives "7". GetDisplayText may put an option's name in place of the value, hence
// the step back to the value. A NoEdit item encodes nothing, so its text is returned as it is.
Text CItemType::NormalDefault() const {
  if (EffectiveType() == kNoEdit || defaultText.empty()) return defaultText;
  return OptionNameToValue(GetDisplayText(*MakeDefaultRecord()));
}

TranslationTable& Translations() {
  // Built on the first call and shared by all callers, so it is ready even when used while other
  // static objects are being set up.
  static TranslationTable table;
  return table;
}

// Comma and bar mean "or", semicolon and ampersand mean "and", and "or" binds tighter: "A|B;!C"
// needs A or B, and not C. With scopes A and C it fails at the last term. An empty expression or
// an empty list of scopes puts no limit and holds.
bool IsInScope(const Text& expression, const std::vector<Text>& scopes) {
  if (expression.empty() || scopes.empty()) return true;
  auto term = [&](size_t from, size_t to) {
    bool negate = false;
    if (from < to && expression[from] == u'!') {
      negate = true;
      ++from;
    }
    const Text name = expression.substr(from, to - from);
    bool held = false;
    for (const Text& scope : scopes) held = held || scope == name;
    return negate ? !held : held;
  };
  bool group = false;
  size_t start = 0;
  for (size_t i = 0; i <= expression.size(); ++i) {
    const bool end = i == expression.size();
    const char16_t c = end ? 0 : expression[i];
    if (c == u',' || c == u'|') {
      // Once one alternative of a group has held, the others are skipped; the flag stays set until
      // an "and" or the end closes the group.
      if (!group && term(start, i)) group = true;
      start = i + 1;
      if (start == expression.size()) return true;  // a trailing operator ends the test
    } else if (end || c == u';' || c == u'&') {
      // The term just before the closing operator is the group's last chance; if it fails too, the
      // whole expression fails at once.
      if (!group && !term(start, i)) return false;
      group = false;
      start = i + 1;
      if (!end && start == expression.size()) return true;
    }
  }
  return true;
}

// Skips leading blanks, takes one sign and stops at the first other character: " -12x" gives -12,
// and a text without digits gives 0.
int64_t Leading_decimal(const Text& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    // Digits past this bound are read but no longer added, so a long run of them cannot overflow;
    // the result is then merely a very large number.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - u'0');
    ++i;
  }
  return negative ? -value : value;
}

}  // namespace drovel
