/*
 * Compares qx_vsnprintf, its wide twin and the functions of the same family with tables of
 * expected text, and checks MulDiv beside them. F and W serve the table tests: they format into a
 * large buffer and fold a failure or a wrong length into the returned text, so one string
 * comparison catches both. The later tests call the functions directly, because they look at short
 * buffers, at what is kept after an error and at the units behind the end. The families differ in
 * what they return when text is cut, so each has its own test.
 */
#include "platform/core/format.h"
#include "platform/core/muldiv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Formats into a roomy buffer; a result that disagrees with the text
// (or -1) shows up in the text so that table rows catch it.
std::string F(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int result = qx_vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (result < 0) return "<failed>";
  std::string text(buffer);
  // The result must equal the distance to the first zero. "abc" with a result of 4 would come back
  // as "abc<length 4>" and fail its row.
  if (static_cast<size_t>(result) != text.size()) text += "<length " + std::to_string(result) + ">";
  return text;
}

std::u16string W(const char16_t* format, ...) {
  char16_t buffer[512];
  va_list args;
  va_start(args, format);
  // The size is in UTF-16 units, not bytes.
  int result = qx_vsnwprintf(buffer, 512, format, args);
  va_end(args);
  if (result < 0) return u"<failed>";
  std::u16string text(buffer);
  if (static_cast<size_t>(result) != text.size()) text += u"<length mismatch>";
  return text;
}

// Both texts are stored by value, so the formatting is done by the time the table exists.
template <class Text>
struct Row {
  Text got;
  Text want;
};

template <class Text>
void ExpectRows(const std::vector<Row<Text>>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(rows[i].got, rows[i].want);
  }
}

// The pointer as the device shows it: upper-case hex, as wide as a pointer.
std::string PointerText(uintptr_t value) {
  std::string text(2 * sizeof(void*), '0');
  // Fills from the right with the lowest four bits first. With 8-byte pointers 0x1234 becomes
  // 0000000000001234.
  for (size_t i = text.size(); i-- > 0; value >>= 4) text[i] = "0123456789ABCDEF"[value & 15];
  return text;
}

// Failure is reported as -1, which is also a possible quotient. The product is formed in 64 bits:
// 100000 * 100000 is 10,000,000,000, too large for an int, yet divided by 100000 it fits again.
TEST(MulDiv, RoundsHalfAwayFromZeroThroughSixtyFourBits) {
  struct Case {
    int number, numerator, denominator, expected;
  } cases[] = {
      {10, 3, 4, 8},            // 7.5 rounds up
      {-10, 3, 4, -8},          // and away from zero when negative
      {10, -3, -4, 8},
      {7, 1, 3, 2},             // 2.33
      {12, 96, 72, 16},         // points to pixels
      {100000, 100000, 100000, 100000},  // the product needs 64 bits
      {1, 1, 0, -1},            // no denominator
      {INT_MAX, 2, 1, -1},      // does not fit
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " " << c.numerator << " " << c.denominator;
}

// Flags interact here: a minus sign beats the 0 flag, and zero with precision 0 prints nothing. A
// width of -4 given through a star means left-aligned in 4, while a precision of -1 counts as none
// given.
TEST(FormatNarrow, IntegersFlagsWidthsAndPrecisions) {
  ExpectRows<std::string>({
      {F("%d", 42), "42"},
      {F("%i", -7), "-7"},
      {F("%5d|%-5d|", 42, 42), "   42|42   |"},
      {F("%05d", -42), "-0042"},
      {F("%+d % d %+ d", 5, 5, 5), "+5  5 +5"},
      {F("%.3d", 7), "007"},
      {F("[%.0d]", 0), "[]"},
      {F("%8.3d", -7), "    -007"},
      {F("%08.3d", 7), "     007"},  // a precision turns the 0 flag off
      {F("%-08d|", 7), "7       |"},
      {F("%u", 3000000000u), "3000000000"},
      {F("%x %X", 255, 255), "ff FF"},
      {F("%#x %#X %#x", 255, 255, 0), "0xff 0XFF 0"},
      {F("%#08x|%-#8x|", 255, 255), "0x0000ff|0xff    |"},
      {F("%o %#o %#o %#.3o", 8, 8, 0, 8), "10 010 0 010"},
      {F("%*d|%-*d|%*d|", 5, 42, 4, 1, -4, 2), "   42|1   |2   |"},
      {F("%.*d %.*d", 3, 7, -1, 7), "007 7"},
      {F("100%% %5%"), "100% %"},
  });
}

TEST(FormatNarrow, IntegerSizesFollowTheDevice) {
  // The short sizes keep the low bits: 70000 - 65536 = 4464 for %hd, and 200 - 256 = -56 for %hhd.
  ExpectRows<std::string>({
      // l is the device's 32-bit long; the next argument must still line up.
      {F("%ld %d", static_cast<LONG>(-5), 7), "-5 7"},
      {F("%ld", static_cast<LONG>(INT32_MIN)), "-2147483648"},
      {F("%lu %lx", static_cast<DWORD>(0xFFFFFFFF), static_cast<DWORD>(0xBEEF)),
       "4294967295 beef"},
      {F("%I64d %d", INT64_MIN, 1), "-9223372036854775808 1"},
      {F("%lld %I64u", INT64_MAX, UINT64_MAX), "9223372036854775807 18446744073709551615"},
      {F("%I64X %llx", 0x123456789ABCDEF0ull, 0xFull), "123456789ABCDEF0 f"},
      {F("%jd", static_cast<long long>(-3)), "-3"},
      {F("%I32d %I32u", -1, 4000000000u), "-1 4000000000"},
      {F("%hd %hu", 70000, -1), "4464 65535"},
      {F("%hhd %hhu", 200, -1), "-56 255"},
      {F("%zu %Iu", SIZE_MAX, static_cast<size_t>(12)), std::to_string(SIZE_MAX) + " 12"},
      {F("%td %Id", static_cast<ptrdiff_t>(-5), static_cast<intptr_t>(INT64_MIN)),
       "-5 -9223372036854775808"},
  });
}

// Wide text in a narrow format goes through code page 1252, so the euro sign is the byte 0x80 and
// a character outside the page is a question mark. Precision and width count the converted bytes.
TEST(FormatNarrow, CharactersAndStrings) {
  // Three units but two characters: the pair becomes one question mark, so %4S pads "?x" with two
  // blanks.
  const char16_t smiley[] = u"\U0001F600x";
  ExpectRows<std::string>({
      {F("%c%3c|%-3c|", 'A', 'B', 'C'), "A  B|C  |"},
      {F("%hc %wc %lc", 'x', u'y', u'\u20AC'), "x y \x80"},
      {F("%C %C %C", u'\u00E9', u'\u20AC', u'\u0100'), "\xE9 \x80 ?"},
      {F("%s|%5s|%-5s|", "abc", "abc", "abc"), "abc|  abc|abc  |"},
      {F("%.2s|%5.1s|%.0s|", "abc", "abc", "abc"), "ab|    a||"},
      {F("%05s %03c", "ab", 'x'), "000ab 00x"},
      {F("%hs %ls %ws", "narrow", u"wide", u"wide"), "narrow wide wide"},
      {F("%S", u"h\u20ACllo\u0100"), "h\x80llo?"},
      {F("%S|%.2S|%4S|", smiley, smiley, smiley), "?x|?x|  ?x|"},
      {F("%S", u"\xDC00\xD800"), "??"},  // lone halves are characters of their own
      {F("%-6S|%6S", u"ab", u"ab"), "ab    |    ab"},
      {F("%s %S %.3s", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr),
         static_cast<const char*>(nullptr)),
       "(null) (null) (nu"},
      {F("%.*s|%.*s|%*.*s|", 2, "abc", -1, "abc", 6, 2, "abc"), "ab|abc|    ab|"},
  });
}

// Pointers have no 0x prefix. With 8-byte pointers a width of 20 puts 4 blanks before the 16
// digits.
TEST(FormatNarrow, PointersAreUpperCaseAndFullWidth) {
  int variable = 0;
  uintptr_t address = reinterpret_cast<uintptr_t>(&variable);
  ExpectRows<std::string>({
      {F("%p", reinterpret_cast<void*>(0x1234)), PointerText(0x1234)},
      {F("%p", nullptr), PointerText(0)},
      {F("%p", &variable), PointerText(address)},
      {F("[%20p]", reinterpret_cast<void*>(0xAB)), "[" + std::string(20 - 2 * sizeof(void*), ' ') + PointerText(0xAB) + "]"},
  });
}

// Exact ties go to the even digit: 2.5 gives 2 and 3.5 gives 4. The 0 flag puts its zeros after
// the sign or the 0x, but infinity is padded with blanks.
TEST(FormatNarrow, FloatingPointLayout) {
  ExpectRows<std::string>({
      {F("%f", 3.14159), "3.141590"},
      {F("%.3f %.0f %.0f", 1.0 / 3, 2.5, 3.5), "0.333 2 4"},
      {F("%e %E", 12345.678, 12345.678), "1.234568e+04 1.234568E+04"},
      {F("%g %g %g %g", 0.0001, 0.00001, 123456789.0, 100000.0), "0.0001 1e-05 1.23457e+08 100000"},
      {F("%G", 1e-10), "1E-10"},
      {F("%#g %#.3g %#.0f %#.0e", 1.0, 0.0001, 3.0, 3.0), "1.00000 0.000100 3. 3.e+00"},
      {F("%+.1f|% f|%08.2f|%-8.2f|", 2.0, 1.0, -3.5, 3.5), "+2.0| 1.000000|-0003.50|3.50    |"},
      {F("%010.3e", 12.5), "01.250e+01"},
      {F("%f %f", -0.0, 1e20), "-0.000000 100000000000000000000.000000"},
      {F("%f %F %5f|%08f", INFINITY, INFINITY, NAN, -INFINITY), "inf INF   nan|    -inf"},
      {F("%a %A %.2a %010a", 1.0, 3.0, 1.0, 1.0), "0x1p+0 0X1.8P+1 0x1.00p+0 0x00001p+0"},
      {F("%Lf %lf", 1.5L, 2.5), "1.500000 2.500000"},
      {F("%.20f", 0.1), "0.10000000000000000555"},
  });
}

// The digits of the floating-point conversions must be C's own; the host's
// printf is the reference for every style, flag and precision mix here.
TEST(FormatNarrow, FloatingPointDigitsMatchC) {
  // The values include zero, both ends of the exponent range and numbers close to a rounding step;
  // 5e-324 is the smallest positive double.
  const double values[] = {0.0,    1.0,     -1.5,  0.1,     2.5,         1e-300,   123456.789,
                           1e300,  9.99999, 0.5e-5, 5e-324, 1234567.0,   0.00012345, -987.654};
  const char* formats[] = {"%f",   "%.0f", "%.10f", "%e",  "%.0e", "%.12e", "%g",   "%.0g",
                           "%.1g", "%.10g", "%#g",  "%#.2g", "%G", "%E",   "%a",   "%.3a",
                           "%+12.4f", "%-12.3e|", "% 014.5g", "%#.0f", "%#.0e", "%#a"};
  for (const char* format : formats) {
    for (double value : values) {
      // 1e300 has 301 digits before the point, so the longest text here, with %.10f, takes 312
      // characters. The buffer in F must have room for it too.
      char expected[512];
      snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(F(format, value), expected) << format << " with " << value;
    }
  }
}

TEST(FormatNarrow, HugePrecisionsStillCountEveryCharacter) {
  std::string text(20000, '\0');
  int result = qx_snprintf(text.data(), 4, "%.18000f", 0.5);
  // "0." and 18000 decimals make 18002. The full length is returned although just 3 characters
  // fit.
  EXPECT_EQ(result, 18002);
  EXPECT_STREQ(text.c_str(), "0.5");
  result = qx_snprintf(text.data(), text.size(), "%.18000e", 1.0);
  // "1.", 18000 decimals and "e+00" make 18006. An ASSERT, because the next line counts back from
  // this result.
  ASSERT_EQ(result, 18006);
  EXPECT_EQ(text.substr(result - 6, 6), "00e+00");
}

// In a wide format the meanings swap: %s takes wide text and %S narrow text, while h, l and w fix
// the kind in both. Widths count UTF-16 units, so a pair in %3s gets one blank.
TEST(FormatWide, ConversionsInAWideFormat) {
  ExpectRows<std::u16string>({
      {W(u"%s|%S|%hs|%ls|%ws", u"wide", "narrow", "narrow", u"wide", u"wide"),
       u"wide|narrow|narrow|wide|wide"},
      {W(u"%S %hs", "\x80\x81", "\xE9"), u"\u20AC\u0081 \u00E9"},
      {W(u"%c%C%hc%lc%wc", u'\u20AC', '\x80', 'a', u'b', u'c'), u"\u20AC\u20ACabc"},
      {W(u"%5s|%-5S|%05s", u"ab", "ab", u"ab"), u"   ab|ab   |000ab"},
      {W(u"%.2s|%.1s|", u"abc", u"\U0001F600"), u"ab||"},  // never half a pair
      {W(u"%.2s|%3s", u"\U0001F600z", u"\U0001F600"), u"\U0001F600| \U0001F600"},
      {W(u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
       u"(null) (null)"},
      {W(u"%d %ld %I64d %u", -1, static_cast<LONG>(-2), INT64_MIN, 7u),
       u"-1 -2 -9223372036854775808 7"},
      {W(u"%#x %08X %#o", 255, 0xABCu, 8), u"0xff 00000ABC 010"},
      {W(u"%.2f %e %g", 1.5, 1.0, 0.5), u"1.50 1.000000e+00 0.5"},
      {W(u"%% %-*d|", 4, 1), u"% 1   |"},
      {W(u"\u00E9\U0001F600 %s", u"\u00FC"), u"\u00E9\U0001F600 \u00FC"},
  });
  std::string pointer = PointerText(0xBEEF);
  EXPECT_EQ(W(u"%p", reinterpret_cast<void*>(0xBEEF)),
            std::u16string(pointer.begin(), pointer.end()));
}

TEST(FormatErrors, MalformedFormatsGiveMinusOneAndKeepWhatWasWritten) {
  struct Case {
    const char* format;
    const char* kept;
  };
  const Case cases[] = {
      {"abc%", "abc"}, {"abc%-", "abc"}, {"ab%5", "ab"}, {"x%.", "x"},
      {"%y", ""},      {"a%n", "a"},     {"%I6d", ""},  {"%d%q", "1"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    int count = 0;
    // Output from before the bad conversion stays: "%d%q" prints the 1 and then fails. %n is
    // refused like an unknown letter, so `count` remains 0.
    EXPECT_EQ(qx_snprintf(buffer, sizeof buffer, c.format, 1, &count), -1) << c.format;
    EXPECT_STREQ(buffer, c.kept) << c.format;
    EXPECT_EQ(count, 0) << c.format;
  }
  char16_t wide[32];
  EXPECT_EQ(qx_snwprintf(wide, 32, u"ab%", 1), -1);
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_EQ(qx_snwprintf(wide, 32, u"ab%n", &wide), -1);
  EXPECT_EQ(std::u16string(wide), u"ab");
  char buffer[8] = "keep";
  EXPECT_EQ(qx_snprintf(buffer, sizeof buffer, nullptr), -1);
  // Without a format the buffer is still made an empty string, so old text is not mistaken for a
  // result.
  EXPECT_STREQ(buffer, "");
  // A null buffer is accepted with size 0, to ask for the length, but not with a size that
  // promises room.
  EXPECT_EQ(qx_snprintf(nullptr, 8, "x"), -1);
}

// Truncation: the result is the full length, the text is cut and always
// terminated, nothing is written past `size`.
TEST(FormatBounds, NarrowCutsExactlyAtTheBufferEnd) {
  struct Case {
    size_t size;
    const char* text;
  };
  const Case cases[] = {{7, "hello"}, {6, "hello"}, {5, "hell"}, {2, "h"}, {1, ""}};
  for (const Case& c : cases) {
    char buffer[8];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(qx_snprintf(buffer, c.size, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, c.text);
    // With size 5, "hell" and its terminator fill positions 0 to 4, and 5 to 7 must still hold the
    // filler.
    for (size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << c.size;
  }
  char untouched[2] = {'#', '#'};
  // The text would be "12-abc", 6 characters. With size 0 not even a terminator is written.
  EXPECT_EQ(qx_snprintf(untouched, 0, "%d-%s", 12, "abc"), 6);
  EXPECT_EQ(untouched[0], '#');
  EXPECT_EQ(qx_snprintf(nullptr, 0, "%5d", 1), 5);
  char padded[4];
  // Padding counts toward the full length, 10 + 1 = 11, and is cut like other text.
  EXPECT_EQ(qx_snprintf(padded, sizeof padded, "%-10d|", 1), 11);
  EXPECT_STREQ(padded, "1  ");
}

TEST(FormatBounds, WideNeverEndsOnHalfASurrogatePair) {
  // "a", the pair, "b": a cut after the lead unit drops the lead too.
  struct Case {
    size_t size;
    std::u16string text;
  };
  // The whole text is 4 units. Size 3 has room for "a" and the lead unit, but half a pair must not
  // stay, so "a" alone is left.
  const Case cases[] = {
      {6, u"a\U0001F600b"}, {5, u"a\U0001F600b"}, {4, u"a\U0001F600"},
      {3, u"a"},            {2, u"a"},            {1, u""},
  };
  for (const Case& c : cases) {
    // The same text comes from the format itself, from one argument, and from an argument between
    // literal letters, so the cut is tested on each path.
    for (const char16_t* format : {u"a\U0001F600b", u"%s", u"a%sb"}) {
      char16_t buffer[8];
      std::fill(buffer, buffer + 8, u'#');
      // The second unit is an s in "%s" alone, which needs the full text; "a%sb" needs the pair,
      // and the literal format ignores its argument.
      const char16_t* argument = format[1] == u's' ? u"a\U0001F600b" : u"\U0001F600";
      EXPECT_EQ(qx_snwprintf(buffer, c.size, format, argument), 4);
      EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
      for (size_t i = c.size; i < 8; ++i) EXPECT_EQ(buffer[i], u'#') << c.size;
    }
  }
  char16_t untouched = u'#';
  EXPECT_EQ(qx_snwprintf(&untouched, 0, u"%s", u"abc"), 3);
  EXPECT_EQ(untouched, u'#');
}

TEST(FormatSafeStrings, ResultsAndTermination) {
  char narrow[6];
  EXPECT_EQ(StringCchPrintfA(narrow, sizeof narrow, "%d", 12345), S_OK);
  EXPECT_STREQ(narrow, "12345");
  // Six digits need 7 characters with the terminator. The call reports the cut and leaves the
  // first five terminated.
  EXPECT_EQ(StringCchPrintfA(narrow, sizeof narrow, "%d", 123456), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(narrow, "12345");
  EXPECT_EQ(StringCchPrintfA(narrow, 0, "%d", 1), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchPrintfA(nullptr, 4, "%d", 1), STRSAFE_E_INVALID_PARAMETER);
  // A malformed format has a different code from a cut, and the text before the error is kept.
  EXPECT_EQ(StringCchPrintfA(narrow, sizeof narrow, "ab%"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_STREQ(narrow, "ab");

  char16_t wide[4];
  EXPECT_EQ(StringCchPrintfW(wide, 4, u"%s", u"abc"), S_OK);
  // Three units fit beside the terminator, but the third would be half of the pair, so it is
  // dropped.
  EXPECT_EQ(StringCchPrintfW(wide, 4, u"%s", u"ab\U0001F600"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(wide), u"ab");
  // The name without a suffix is the wide version, so %S takes narrow text.
  EXPECT_EQ(StringCchPrintf(wide, 4, u"%S", "xyz"), S_OK);
  EXPECT_EQ(std::u16string(wide), u"xyz");
}

TEST(FormatWsprintf, StopsAt1024UnitsAndAnswersWhatItStored) {
  // Larger than the 1024-unit limit, so that a write past the limit lands in the filler and is
  // seen.
  std::vector<char16_t> buffer(1100, u'#');
  EXPECT_EQ(wsprintfW(buffer.data(), u"%s=%d", u"x", 5), 3);
  EXPECT_EQ(std::u16string(buffer.data()), u"x=5");
  // wsprintf takes no size; the limit is fixed. 1023 units and a terminator are stored out of
  // 2000, and the stored count is returned, not the full length as qx_snwprintf does.
  EXPECT_EQ(wsprintf(buffer.data(), u"%-2000s", u"z"), 1023);
  EXPECT_EQ(buffer[0], u'z');
  EXPECT_EQ(buffer[1022], u' ');
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], u'#');
  EXPECT_EQ(wsprintfW(buffer.data(), u"%q"), -1);
  EXPECT_EQ(wsprintfW(nullptr, u"x"), -1);
}

}  // namespace
