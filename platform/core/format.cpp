/*
 * Formats printf-style text into narrow or wide buffers through one template, instantiated for
 * char and WCHAR. The public functions pass their va_list to Format, which checks the pointers and
 * runs a Formatter; that walks the format, parses each specification, reads its argument and
 * writes to a Sink, which stores what fits and counts everything. Arguments must be consumed
 * strictly in format order: a starred width, then a starred precision, then the value. The
 * wrappers differ in how they report the outcome: as the full length, as an HRESULT, or as the
 * units stored.
 */
#include "platform/core/format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"

namespace qx {
namespace {

bool IsLead(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrail(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <class Ch>
constexpr bool kWideOutput = std::is_same_v<Ch, WCHAR>;

// The bounded output: stores what fits before the terminator, counts all.
// It remembers the first unit that did not fit, so that a wide output that
// ends on the first half of a surrogate pair can drop that half.
template <class Ch>
class Sink {
 public:
  // One unit is set aside for the terminator, so size 10 gives room for 9. With size 0 the buffer
  // is never touched and may be null, which makes the call a pure measurement.
  Sink(Ch* buffer, size_t size) : buffer_(buffer), size_(size), room_(size ? size - 1 : 0) {}

  void Put(Ch c) {
    if (length_ < room_) buffer_[length_] = c;
    else if (length_ == room_) firstDropped_ = c;
    ++length_;
  }

  void Put(const Ch* s, size_t n) {
    if (length_ < room_) {
      std::memcpy(buffer_ + length_, s, std::min(n, room_ - length_) * sizeof(Ch));
    }
    // True for the block that crosses the limit, also when the room was already exactly full. With
    // room 4, length 3 and n 3, s[0] is stored and s[1] is remembered.
    if (length_ <= room_ && room_ < length_ + n) firstDropped_ = s[room_ - length_];
    length_ += n;
  }

  void Repeat(Ch c, size_t n) {
    if (length_ < room_) std::fill_n(buffer_ + length_, std::min(n, room_ - length_), c);
    if (length_ <= room_ && room_ < length_ + n) firstDropped_ = c;
    length_ += n;
  }

  // ASCII text produced by the formatter itself (digits, "(null)").
  void PutAscii(const char* s, size_t n) {
    if constexpr (kWideOutput<Ch>) {
      for (size_t i = 0; i < n; ++i) Put(static_cast<Ch>(s[i]));
    } else {
      Put(s, n);
    }
  }

  size_t Length() const { return length_; }

  // Terminates; answers the number of units kept before the terminator.
  size_t Finish() {
    if (size_ == 0) return 0;
    size_t end = std::min(length_, room_);
    if constexpr (kWideOutput<Ch>) {
      // With size 3, an 'a' followed by a surrogate pair leaves the lead half in buffer_[1] and
      // the trail half in firstDropped_, so the end moves from 2 to 1.
      if (length_ > room_ && end > 0 && IsLead(buffer_[end - 1]) && IsTrail(firstDropped_)) --end;
    }
    buffer_[end] = 0;
    return end;
  }

 private:
  Ch* buffer_;
  size_t size_;
  size_t room_;
  size_t length_ = 0;
  Ch firstDropped_ = 0;
};

enum class Size { kNone, kChar, kShort, kLong, kInt32, kInt64, kPointer, kWide, kLongDouble };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  Size size = Size::kNone;
};

// The two differ when the text is cut: 12 digits written to a buffer of size 8 give result 12 and
// stored 7.
struct Outcome {
  int result;     // full length, or -1
  size_t stored;  // units kept before the terminator
};

// Digits beyond this many after the point are zeros for every binary
// floating type (the longest exact expansion of a long double is shorter),
// so they are written as zeros instead of asking for them.
constexpr size_t kMaxFloatDigits = 17000;

template <class Ch>
class Formatter {
 public:
  // Works on a copy of the list, which the destructor ends, so the caller's va_list is not
  // advanced and remains the caller's to end.
  Formatter(Ch* buffer, size_t size, va_list args) : out_(buffer, size) { va_copy(args_, args); }
  ~Formatter() { va_end(args_); }

  // Finish runs even after a failed walk, so the buffer then holds the text that preceded the bad
  // specification, terminated, while the result is -1. A length an int cannot hold fails too.
  Outcome Run(const Ch* format) {
    bool ok = Walk(format);
    size_t stored = out_.Finish();
    if (!ok || out_.Length() > INT_MAX) return {-1, stored};
    return {static_cast<int>(out_.Length()), stored};
  }

 private:
  bool Walk(const Ch* p) {
    while (*p) {
      if (*p != '%') {
        const Ch* run = p;
        while (*p && *p != '%') ++p;
        out_.Put(run, p - run);
        continue;
      }
      ++p;
      Spec spec;
      if (!ParseSpec(p, spec)) return false;
      // If the format ends inside a specification, as in "50%", Convert receives the terminator
      // and fails. By then p is past the end, so the walk must stop here.
      if (!Convert(*p++, spec)) return false;
    }
    return true;
  }

  // No digits at all is valid and gives 0, which makes "%.f" a precision of 0. Checking after each
  // digit keeps value at INT_MAX or less before the next multiplication, so it cannot overflow.
  static bool ParseNumber(const Ch*& p, size_t& value) {
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + (*p - '0');
      if (value > INT_MAX) return false;
    }
    return true;
  }

  // Flags, width, precision and size; leaves `p` on the conversion letter.
  bool ParseSpec(const Ch*& p, Spec& spec) {
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '#') spec.alt = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    if (*p == '*') {
      ++p;
      int width = va_arg(args_, int);
      if (width < 0) spec.left = true;
      // Negating in unsigned arithmetic keeps the most negative int well defined: its width
      // becomes 2147483648, aligned left.
      spec.width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
    } else if (!ParseNumber(p, spec.width)) {
      return false;
    }
    if (*p == '.') {
      ++p;
      spec.hasPrecision = true;
      if (*p == '*') {
        ++p;
        int precision = va_arg(args_, int);
        spec.hasPrecision = precision >= 0;
        spec.precision = precision >= 0 ? precision : 0;
      } else if (!ParseNumber(p, spec.precision)) {
        return false;
      }
    }
    switch (*p) {
      case 'h':
        ++p;
        spec.size = Size::kShort;
        if (*p == 'h') {
          ++p;
          spec.size = Size::kChar;
        }
        break;
      case 'l':
        ++p;
        spec.size = Size::kLong;
        if (*p == 'l') {
          ++p;
          spec.size = Size::kInt64;
        }
        break;
      case 'L':
        ++p;
        spec.size = Size::kLongDouble;
        break;
      case 'j':
        ++p;
        spec.size = Size::kInt64;
        break;
      case 'w':
        ++p;
        spec.size = Size::kWide;
        break;
      case 'z':
      case 't':
        ++p;
        spec.size = Size::kPointer;
        break;
      case 'I':
        ++p;
        spec.size = Size::kPointer;
        // p[1] is read just when p[0] matched a digit, so the lookahead stays inside the format. A
        // bare %Id keeps the pointer size.
        if (p[0] == '6' && p[1] == '4') {
          p += 2;
          spec.size = Size::kInt64;
        } else if (p[0] == '3' && p[1] == '2') {
          p += 2;
          spec.size = Size::kInt32;
        }
        break;
      default:
        break;
    }
    return true;
  }

  // Reads the argument and writes it. False ends the whole format: after an unknown letter there
  // is no telling where in the list the next argument starts.
  bool Convert(Ch conversion, const Spec& spec) {
    switch (conversion) {
      case '%':
        out_.Put('%');
        return true;
      case 'd':
      case 'i': {
        int64_t value = ReadSigned(spec.size);
        // Subtracting in unsigned arithmetic also covers the lowest value, whose magnitude of
        // 9223372036854775808 does not fit in int64_t.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
        Integer(spec, magnitude, value < 0, true, 10, false);
        return true;
      }
      case 'u':
        Integer(spec, ReadUnsigned(spec.size), false, false, 10, false);
        return true;
      case 'o':
        Integer(spec, ReadUnsigned(spec.size), false, false, 8, false);
        return true;
      case 'x':
      case 'X':
        Integer(spec, ReadUnsigned(spec.size), false, false, 16, conversion == 'X');
        return true;
      case 'c':
      case 'C':
        Character(spec, IsWideArgument(conversion == 'C', spec.size));
        return true;
      case 's':
      case 'S':
        String(spec, IsWideArgument(conversion == 'S', spec.size));
        return true;
      case 'p':
        Pointer(spec);
        return true;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (spec.size == Size::kLongDouble) {
          Float(spec, static_cast<char>(conversion), va_arg(args_, long double));
        } else {
          Float(spec, static_cast<char>(conversion), va_arg(args_, double));
        }
        return true;
      default:  // %n, an unknown letter, or the end of the format
        return false;
    }
  }

  // The device's rule: h is narrow, l and w are wide, and otherwise the
  // lower-case letter follows the format's own width and the capital the
  // other one.
  static bool IsWideArgument(bool capital, Size size) {
    if (size == Size::kShort || size == Size::kChar) return false;
    if (size == Size::kLong || size == Size::kWide) return true;
    // For %S in a wide format this compares true with true, so the argument is narrow; in a narrow
    // format, true with false, so it is wide.
    return capital != kWideOutput<Ch>;
  }

  int64_t ReadSigned(Size size) {
    switch (size) {
      case Size::kChar:
        // Types smaller than int arrive promoted, so they are read as int and cut back: %hhd with
        // 300 prints 44.
        return static_cast<signed char>(va_arg(args_, int));
      case Size::kShort:
        return static_cast<short>(va_arg(args_, int));
      case Size::kInt64:
      case Size::kLongDouble:
        return va_arg(args_, long long);
      case Size::kPointer:
        return va_arg(args_, intptr_t);
      default:  // l is the device's 32-bit long
        return va_arg(args_, int);
    }
  }

  // Zero-extends where ReadSigned sign-extends, so %hx with -1 gives ffff and %x gives ffffffff.
  uint64_t ReadUnsigned(Size size) {
    switch (size) {
      case Size::kChar:
        return static_cast<unsigned char>(va_arg(args_, unsigned));
      case Size::kShort:
        return static_cast<unsigned short>(va_arg(args_, unsigned));
      case Size::kInt64:
      case Size::kLongDouble:
        return va_arg(args_, unsigned long long);
      case Size::kPointer:
        return va_arg(args_, uintptr_t);
      default:
        return va_arg(args_, unsigned);
    }
  }

  // Writes `body` units of text produced by `emit`, padded to the width.
  template <class Emit>
  void Pad(const Spec& spec, size_t body, Ch fill, Emit emit) {
    size_t padding = spec.width > body ? spec.width - body : 0;
    if (!spec.left) out_.Repeat(fill, padding);
    emit();
    if (spec.left) out_.Repeat(' ', padding);
  }

  // Sign or prefix, zeros, digits: the layout shared by numbers. `zeros`
  // is the precision's padding; the 0 flag adds more up to the width.
  void Number(const Spec& spec, const char* lead, size_t leadLength, size_t zeros,
              const char* digits, size_t digitCount, bool zeroFill, const char* tail = "",
              size_t tailLength = 0, size_t tailZeros = 0) {
    size_t body = leadLength + zeros + digitCount + tailZeros + tailLength;
    // Zero fill belongs between the sign and the digits, so it is added to zeros and leaves Pad
    // nothing to do. %06d with -42 has a body of 3, gains 3 zeros and gives -00042.
    if (zeroFill && !spec.left && spec.width > body) {
      zeros += spec.width - body;
      body = spec.width;
    }
    Pad(spec, body, ' ', [&] {
      out_.PutAscii(lead, leadLength);
      out_.Repeat('0', zeros);
      out_.PutAscii(digits, digitCount);
      // These go before the tail because the tail is the exponent of a floating-point value.
      out_.Repeat('0', tailZeros);
      out_.PutAscii(tail, tailLength);
    });
  }

  static size_t SignOf(const Spec& spec, bool negative, char* lead) {
    char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
    if (sign) lead[0] = sign;
    return sign ? 1 : 0;
  }

  void Integer(const Spec& spec, uint64_t magnitude, bool negative, bool isSigned, int base,
               bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    size_t count = 0;
    // The value 0 with an explicit precision of 0 prints no digits, and count stays 0.
    if (!(spec.hasPrecision && spec.precision == 0 && magnitude == 0)) {
      char reversed[24];
      // Testing count first forces one pass, so 0 still yields a digit. Digits come out lowest
      // first, hence the reversal.
      for (uint64_t m = magnitude; count == 0 || m; m /= base) reversed[count++] = set[m % base];
      std::reverse_copy(reversed, reversed + count, digits);
    }
    char lead[3];
    size_t leadLength = isSigned ? SignOf(spec, negative, lead) : 0;
    if (base == 16 && spec.alt && magnitude != 0) {
      lead[leadLength++] = '0';
      lead[leadLength++] = upper ? 'X' : 'x';
    }
    size_t zeros = spec.hasPrecision && spec.precision > count ? spec.precision - count : 0;
    // With # an octal number must start with 0, added just where nothing else supplies it: 8 gives
    // 010, 0 stays 0, and %#.0o with 0 gives 0. count is tested first because digits is unset when
    // it is 0.
    if (base == 8 && spec.alt && zeros == 0 && (count == 0 || digits[0] != '0')) zeros = 1;
    // A precision cancels the 0 flag: %05.3d with 7 gives two spaces and 007.
    Number(spec, lead, leadLength, zeros, digits, count, spec.zero && !spec.hasPrecision);
  }

  void Pointer(const Spec& spec) {
    uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
    char digits[2 * sizeof(void*)];
    // Filled from the last digit backwards for the full array, so leading zeros are kept: 16
    // digits for an 8-byte pointer, with no 0x prefix.
    for (size_t i = sizeof digits; i-- > 0; value >>= 4) digits[i] = "0123456789ABCDEF"[value & 15];
    Pad(spec, sizeof digits, ' ', [&] { out_.PutAscii(digits, sizeof digits); });
  }

  // The 0 flag pads text with zeros too, as the device does.
  Ch TextFill(const Spec& spec) const { return spec.zero && !spec.left ? '0' : ' '; }

  void Character(const Spec& spec, bool wideArgument) {
    int value = va_arg(args_, int);
    Ch unit;
    if (wideArgument == kWideOutput<Ch>) {
      unit = static_cast<Ch>(value);
    } else if constexpr (kWideOutput<Ch>) {
      unit = Cp1252ToWide(static_cast<unsigned char>(value));
    } else {
      char byte = '?';
      // The call leaves byte alone for a character that 1252 lacks, so the question mark set above
      // stays.
      WideToCp1252(static_cast<WCHAR>(value), &byte);
      unit = byte;
    }
    Pad(spec, 1, TextFill(spec), [&] { out_.Put(unit); });
  }

  void String(const Spec& spec, bool wideArgument) {
    const void* text = va_arg(args_, const void*);
    // Null takes the narrow path whatever width was asked for, and width and precision still
    // apply: %.3s gives "(nu".
    if (!text) NarrowText(spec, "(null)");
    else if (wideArgument) WideText(spec, static_cast<const WCHAR*>(text));
    else NarrowText(spec, static_cast<const char*>(text));
  }

  void NarrowText(const Spec& spec, const char* s) {
    // strnlen reads no further than the precision, so a text given with one need not be
    // terminated.
    size_t n = spec.hasPrecision ? strnlen(s, spec.precision) : strlen(s);
    Pad(spec, n, TextFill(spec), [&] {
      if constexpr (kWideOutput<Ch>) {
        for (size_t i = 0; i < n; ++i) out_.Put(Cp1252ToWide(static_cast<unsigned char>(s[i])));
      } else {
        out_.Put(s, n);
      }
    });
  }

  void WideText(const Spec& spec, const WCHAR* s) {
    if constexpr (kWideOutput<Ch>) {
      // The precision counts units but never ends inside a surrogate pair.
      size_t n = spec.hasPrecision
                     ? WideCutPoint(s, wcsnlen(s, spec.precision + 1), spec.precision)
                     : wcslen(s);
      Pad(spec, n, TextFill(spec), [&] { out_.Put(s, n); });
    } else {
      // One byte per character: a surrogate pair is one character that
      // 1252 cannot show.
      size_t limit = spec.hasPrecision ? spec.precision : SIZE_MAX;
      size_t units = 0;
      size_t bytes = 0;
      for (; s[units] && bytes < limit; ++bytes) {
        // The precision limits bytes written, not units read: at a limit of 2, a surrogate pair
        // followed by "ab" uses three units and gives "?a". Looking one unit ahead is fine because
        // s[units] is not the terminator.
        units += IsLead(s[units]) && IsTrail(s[units + 1]) ? 2 : 1;
      }
      Pad(spec, bytes, TextFill(spec), [&] {
        for (size_t i = 0; i < units; ++i) {
          char byte = '?';
          // Pairs must be recognised exactly as in the counting loop, or the bytes written would
          // not match the body that Pad was given.
          if (IsLead(s[i]) && IsTrail(s[i + 1])) ++i;
          else WideToCp1252(s[i], &byte);
          out_.Put(byte);
        }
      });
    }
  }

  // Digits of floating-point values come from std::to_chars, which is
  // printf's own digit generation without the locale.
  template <class T>
  static bool ToChars(std::string& text, T value, std::chars_format style, int precision,
                      bool shortest = false) {
    // Common values fit the first size. The second covers the longest case: 17000 decimals after
    // the 4933 integer digits that the largest long double can have.
    for (size_t capacity : {size_t{128}, size_t{kMaxFloatDigits + 5100}}) {
      text.resize(capacity);
      auto done = shortest ? std::to_chars(text.data(), text.data() + capacity, value, style)
                           : std::to_chars(text.data(), text.data() + capacity, value, style,
                                           precision);
      if (done.ec == std::errc()) {
        text.resize(done.ptr - text.data());
        return true;
      }
    }
    text.clear();
    return false;
  }

  static int ExponentOf(const std::string& scientific) {
    size_t e = scientific.find('e');
    return e == std::string::npos ? 0 : atoi(scientific.c_str() + e + 1);
  }

  template <class T>
  void Float(const Spec& spec, char conversion, T value) {
    bool upper = conversion >= 'A' && conversion <= 'Z';
    char style = static_cast<char>(upper ? conversion + 32 : conversion);
    char lead[4];
    // signbit, unlike a comparison with 0, also sees the minus of -0.0. The digits are then made
    // from the magnitude.
    size_t leadLength = SignOf(spec, std::signbit(value), lead);
    T magnitude = std::fabs(value);
    std::string text;
    size_t tailZeros = 0;
    if (!std::isfinite(magnitude)) {
      text = std::isnan(magnitude) ? "nan" : "inf";
    } else {
      size_t precision = spec.hasPrecision ? spec.precision : 6;
      // %.17010f generates 17000 decimals and leaves the other 10 to tailZeros, which also bounds
      // the buffer that ToChars needs.
      if (precision > kMaxFloatDigits) {
        tailZeros = precision - kMaxFloatDigits;
        precision = kMaxFloatDigits;
      }
      int digits = static_cast<int>(precision);
      switch (style) {
        case 'f':
          ToChars(text, magnitude, std::chars_format::fixed, digits);
          break;
        case 'e':
          ToChars(text, magnitude, std::chars_format::scientific, digits);
          break;
        case 'a':
          // to_chars writes no 0x, so the prefix joins the sign in lead and zero fill lands behind
          // it: %010a with 1.0 gives 0x00001p+0.
          lead[leadLength++] = '0';
          lead[leadLength++] = 'x';
          ToChars(text, magnitude, std::chars_format::hex, digits, !spec.hasPrecision);
          break;
        default:  // g
          if (!spec.alt) {
            tailZeros = 0;  // trailing zeros are dropped anyway
            ToChars(text, magnitude, std::chars_format::general, digits);
            break;
          }
          // With # the zeros stay, so choose the style the way %g does.
          digits = std::max(digits, 1);
          ToChars(text, magnitude, std::chars_format::scientific, digits - 1);
          // The exponent is read from the rounded text because rounding can raise it. %#.3g with
          // 9.999 first gives 1.00e+01, so the exponent is 1 and the fixed form gets 3 - 1 - 1 = 1
          // decimal: 10.0.
          if (int exponent = ExponentOf(text); exponent < digits && exponent >= -4) {
            ToChars(text, magnitude, std::chars_format::fixed, digits - 1 - exponent);
          }
          break;
      }
    }
    // The exponent (and the zeros before it) follow the mantissa.
    size_t split = std::min(text.find(style == 'a' ? 'p' : 'e'), text.size());
    // # asks for a point even with no digits after it. Advancing split keeps the point with the
    // mantissa: %#.0e turns 3e+00 into 3.e+00.
    if (spec.alt && std::isfinite(magnitude) && text.find('.') == std::string::npos) {
      text.insert(split++, 1, '.');
    }
    // Must follow the search for the exponent above, which looks for the lower-case letter.
    if (upper) {
      for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      for (size_t i = 0; i < leadLength; ++i) lead[i] = lead[i] == 'x' ? 'X' : lead[i];
    }
    // Infinities and NaNs are padded with spaces even under the 0 flag; zeros would make no sense
    // before letters.
    Number(spec, lead, leadLength, 0, text.data(), split, spec.zero && std::isfinite(magnitude),
           text.data() + split, text.size() - split, tailZeros);
  }

  Sink<Ch> out_;
  va_list args_;
};

// A null buffer is accepted with size 0, to measure. A null format fails, but still leaves an
// empty string when there is room for one.
template <class Ch>
Outcome Format(Ch* buffer, size_t size, const Ch* format, va_list args) {
  if (!buffer && size > 0) return {-1, 0};
  if (!format) {
    if (size > 0) buffer[0] = 0;
    return {-1, 0};
  }
  Formatter<Ch> formatter(buffer, size, args);
  return formatter.Run(format);
}

template <class Ch>
HRESULT SafePrintf(Ch* buffer, size_t size, const Ch* format, va_list args) {
  if (!buffer || size == 0 || size > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  int result = Format(buffer, size, format, args).result;
  if (result < 0) return STRSAFE_E_INVALID_PARAMETER;
  // The result leaves out the terminator, so a length equal to size is already too long: 10 units
  // need a size of 11. The cut text stays in the buffer, terminated.
  return static_cast<size_t>(result) >= size ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

// Includes the terminator, so at most 1023 units of text are kept. The caller passes no size, so
// its buffer must hold 1024 units or the whole text and its terminator.
constexpr size_t kWsprintfLimit = 1024;

}  // namespace
}  // namespace qx

int qx_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  return qx::Format(buffer, size, format, args).result;
}

int qx_snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = qx_vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

int qx_vsnwprintf(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
  return qx::Format(buffer, size, format, args).result;
}

int qx_snwprintf(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int result = qx_vsnwprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

HRESULT StringCchVPrintfA(char* buffer, size_t size, const char* format, va_list args) {
  return qx::SafePrintf(buffer, size, format, args);
}

HRESULT StringCchVPrintfW(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
  return qx::SafePrintf(buffer, size, format, args);
}

HRESULT StringCchPrintfA(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  HRESULT result = StringCchVPrintfA(buffer, size, format, args);
  va_end(args);
  return result;
}

HRESULT StringCchPrintfW(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  HRESULT result = StringCchVPrintfW(buffer, size, format, args);
  va_end(args);
  return result;
}

// Answers the units kept rather than the full length: 2000 letters return 1023, where
// qx_vsnwprintf with size 1024 returns 2000. A null buffer or a bad format gives -1.
int wvsprintfW(WCHAR* buffer, const WCHAR* format, va_list args) {
  qx::Outcome outcome = qx::Format(buffer, buffer ? qx::kWsprintfLimit : 0, format, args);
  if (!buffer || outcome.result < 0) return -1;
  return static_cast<int>(outcome.stored);
}

int wsprintfW(WCHAR* buffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int result = wvsprintfW(buffer, format, args);
  va_end(args);
  return result;
}
