/*
 * Checks text conversion between UTF-8, UTF-16 and the display and server code pages, then
 * character width, Thai cells and the reordering of bidirectional lines. Small helpers wrap most
 * conversion calls and turn the written part of the buffer into a string; where a capacity can be
 * chosen, a guard cell behind the buffer shows an overrun. Tests that depend on a page run on a
 * fixture: Use() sets the display page and, where given, the server page in record_, so it has to
 * come before the conversions that read them. Calls that take a session number use the pages
 * selected for that session instead.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "client/runtime/session.h"
#include "tests/client/emulation/codepage_fixture.h"

namespace {

using qx::test::CodePageFixture;

// Converts with room for exactly `capacity` units, terminator included. The buffer is one unit
// longer and filled with 0xAAAA: the last unit is the guard, and the nonzero fill means a 0 at
// out[count] was really written. The capacity must be at least 1, since with 0 the terminator and
// the guard would be the same unit.
std::u16string Utf8ToUtf16(const std::string& bytes, int capacity = 64) {
  std::vector<WCHAR> out(static_cast<size_t>(capacity) + 1, 0xAAAA);
  int count = Utf8_to_utf16(out.data(), capacity, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(0, out[static_cast<size_t>(count)]);
  EXPECT_EQ(0xAAAA, out[static_cast<size_t>(capacity)]);  // nothing past the capacity
  return std::u16string(out.data(), static_cast<size_t>(count));
}

// The same scheme in the other direction, with 0x55 as the fill. The input length is passed
// explicitly, so a 0 unit inside the text reaches the converter instead of being lost here.
std::string Utf16ToUtf8(const std::u16string& units, int capacity = 64) {
  std::vector<char> out(static_cast<size_t>(capacity) + 1, '\x55');
  int count = Utf16_to_utf8(out.data(), capacity, units.data(), static_cast<int>(units.size()));
  EXPECT_EQ(0, out[static_cast<size_t>(count)]);
  EXPECT_EQ('\x55', out[static_cast<size_t>(capacity)]);
  return std::string(out.data(), static_cast<size_t>(count));
}

// ---------------------------------------------------------------- UTF-8 / UTF-16

TEST(Utf8ToUtf16, Sequences) {
  // Bad input costs one "?" per byte, not one per sequence: in E0 80 80 the lead byte is refused,
  // and the two bytes after it then count as strays, which makes three. A byte that does not
  // continue a sequence is not swallowed: C3 followed by "A" gives "?A". That literal is in two
  // pieces because "A" is a hex digit and would join the escape.
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\x80", u"??"},              // overlong NUL
      {"\xC1\xBF", u"??"},
      {"\xE0\x80\x80", u"???"},         // overlong: no U+0000 inside a string
      {"\xE0\x9F\xBF", u"???"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\xA0\x80", u"???"},         // a lone surrogate
      {"\xED\xBF\xBF", u"???"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xF0\x8F\xBF\xBF", u"????"},    // overlong four-byte form
      {"\xF4\x90\x80\x80", u"????"},    // past U+10FFFF
      {"\xF5\x80\x80\x80", u"????"},
      {"\x80x", u"?x"},                 // stray continuation
      {"a\xE2", u"a?"},                 // cut by the end of the input
      {"\xE2\x82", u"??"},
      {"\xC3" "A", u"?A"},
      {std::string("ab\0cd", 5), u"ab"},  // a 0 byte ends the input
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, Utf8ToUtf16(c.in)) << c.in;
  }
}

// The string built from `out` has no length given, so the comparison also depends on the
// terminator after the third unit.
TEST(Utf8ToUtf16, NegativeLengthReadsToTheTerminator) {
  WCHAR out[8];
  EXPECT_EQ(3, Utf8_to_utf16(out, 8, "a\xC3\xA9z", -1));
  EXPECT_EQ(std::u16string(u"a\u00E9z"), std::u16string(out));
}

TEST(Utf8ToUtf16, ShortOutputsReturnWhatWasWritten) {
  // Three units hold two characters and the terminator, so "cd" is dropped and the count is 2, not
  // the length the whole text would need.
  EXPECT_EQ(u"ab", Utf8ToUtf16("abcd", 3));
  // The 0x55 shows that the 0 found afterwards was written by the call: with one unit there is
  // room for the terminator alone. A null output, a zero capacity and a null input each return 0
  // as well.
  WCHAR one[1] = {0x55};
  EXPECT_EQ(0, Utf8_to_utf16(one, 1, "abc", 3));
  EXPECT_EQ(0, one[0]);
  EXPECT_EQ(0, Utf8_to_utf16(nullptr, 5, "abc", 3));
  EXPECT_EQ(0, Utf8_to_utf16(one, 0, "abc", 3));
  EXPECT_EQ(0, Utf8_to_utf16(one, 1, nullptr, 3));
}

// Every capacity: a prefix of the whole result, never half a pair, always
// terminated, nothing written past the capacity.
TEST(Utf8ToUtf16, TruncationAtEveryLength) {
  // The result is 7 units, because U+1F600 takes two and the final lone C0 becomes "?". Capacity 5
  // is the telling case: four units are free, "a", U+00E9 and U+20AC take three, and the fourth
  // must stay unused as it could hold just the first half of the pair.
  const std::string in = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC0";
  const std::u16string whole = Utf8ToUtf16(in);
  ASSERT_EQ(u"a\u00E9\u20AC\U0001F600z?", whole);
  for (int capacity = 1; capacity <= static_cast<int>(whole.size()) + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    std::u16string part = Utf8ToUtf16(in, capacity);
    EXPECT_LE(static_cast<int>(part.size()), capacity - 1);
    EXPECT_EQ(whole.substr(0, part.size()), part);
    if (!part.empty()) {
      EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF);
    }
    // The prefix check alone would accept an empty result at any capacity. From capacity 8 on, 7
    // units and the terminator fit, so nothing may be missing.
    if (capacity - 1 >= static_cast<int>(whole.size())) {
      EXPECT_EQ(whole, part);
    }
  }
}

TEST(Utf16ToUtf8, Sequences) {
  // Surrogates without a partner become one "?" and the unit after them is kept: D83D followed by
  // "x" gives "?x". U+07FF is the last character with a two-byte form, and a 0 unit ends the input
  // as a 0 byte does in the other direction.
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"abc", "abc"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, 0xDC00), "?"},
      {std::u16string(1, 0xD83D) + u"x", "?x"},
      {std::u16string(u"a\0b", 3), "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Utf16ToUtf8(c.in));
}

TEST(Utf16ToUtf8, TruncationAtEveryLengthKeepsWholeSequences) {
  // The whole text is 1 + 2 + 3 + 4 + 1 = 11 bytes, with one character of each UTF-8 length before
  // the "z", so some capacity falls inside each longer sequence.
  const std::u16string in = u"a\u00E9\u20AC\U0001F600z";
  const std::string whole = Utf16ToUtf8(in);
  for (int capacity = 1; capacity <= static_cast<int>(whole.size()) + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    std::string part = Utf16ToUtf8(in, capacity);
    EXPECT_LE(static_cast<int>(part.size()), capacity - 1);
    EXPECT_EQ(whole.substr(0, part.size()), part);
    // Decoding the cut bytes must give a prefix of the input. Half a sequence would decode to "?",
    // which the input does not contain. At capacity 5 four bytes are free, "a" and U+00E9 use
    // three, and the three bytes of U+20AC have to stay out.
    EXPECT_EQ(std::u16string(in.substr(0, Utf8ToUtf16(part).size())), Utf8ToUtf16(part));
  }
}

TEST(Utf16ToUtf8, RoundTrip) {
  // Mixes characters of one, two, three and four UTF-8 bytes. Both directions get a capacity of
  // 128, well above the length of the text, so a difference cannot come from truncation.
  std::u16string text = u"Grüße \u20AC \u3042\U0001F600 \u05D0";
  EXPECT_EQ(text, Utf8ToUtf16(Utf16ToUtf8(text, 128), 128));
}

// ---------------------------------------------------------------- code pages

class UnicodeTextTest : public CodePageFixture {
 protected:
  // Converts with the pages last set by Use(). The string is built from the returned count, so a 0
  // unit in the result would show up in a comparison.
  std::u16string ServerToUnicode(const std::string& bytes) {
    WCHAR out[128];
    int n = Server_to_unicode(&record_, out, 128, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<int>(bytes.size()));
    return std::u16string(out, static_cast<size_t>(n));
  }
  // A small `capacity` tests truncation, with the byte behind it as the guard. `useBase` is handed
  // on unchanged; at 1 the conversion goes through the base tables that
  // BaseTablePathForPagesWithoutConverters fills.
  std::string UnicodeToServer(const std::u16string& text, int useBase = 0, int capacity = 128) {
    std::vector<BYTE> out(static_cast<size_t>(capacity) + 1, 0x55);
    int n = Unicode_to_server(&record_, out.data(), capacity, text.data(),
                              static_cast<int>(text.size()), useBase);
    EXPECT_EQ(0x55, out[static_cast<size_t>(capacity)]);
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
  }
  std::u16string DisplayToUnicode(const std::string& bytes) {
    WCHAR out[128];
    int n = Display_to_unicode(&record_, out, 128, reinterpret_cast<const BYTE*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    return std::u16string(out, static_cast<size_t>(n));
  }
  std::string UnicodeToDisplay(const std::u16string& text, int capacity = 128) {
    std::vector<BYTE> out(static_cast<size_t>(capacity) + 1, 0x55);
    int n = Unicode_to_display(&record_, out.data(), capacity, text.data(),
                               static_cast<int>(text.size()));
    EXPECT_EQ(0x55, out[static_cast<size_t>(capacity)]);
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
  }
  // Gets expected bytes straight from ICU, so that double-byte EBCDIC values need not be written
  // by hand. A name ICU cannot open gives an empty string: the error code is still set when
  // ucnv_fromUChars is called, which then returns 0, and ucnv_close accepts null.
  std::string IcuEncode(const char* name, const std::u16string& text) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &error);
    char out[128];
    int32_t n = ucnv_fromUChars(converter, out, 128, text.data(), static_cast<int32_t>(text.size()),
                                &error);
    ucnv_close(converter);
    return std::string(out, static_cast<size_t>(n));
  }
};

TEST_F(UnicodeTextTest, EbcdicServerPages) {
  Use(1252, 37);
  EXPECT_EQ(u"AB!", ServerToUnicode("\xC1\xC2\x5A"));
  EXPECT_EQ("\xC1\xC2\x5A", UnicodeToServer(u"AB!"));
  // Page 1140 is page 37 with the euro sign at 9F. A real "?" is 6F there, while a character the
  // page lacks becomes 3F, so the two can be told apart in the output.
  Use(1252, 1140);
  EXPECT_EQ(u"\u20AC", ServerToUnicode("\x9F"));
  EXPECT_EQ("\x9F", UnicodeToServer(u"\u20AC"));
  EXPECT_EQ("\x6F", UnicodeToServer(u"?"));
  EXPECT_EQ("\x3F", UnicodeToServer(u"\u4E00"));  // the page's substitute
}

TEST_F(UnicodeTextTest, BuiltInTablesWithoutConverterData) {
  // The order matters: the missing data has to be simulated before the record is released and set
  // up again, or it could keep converters opened earlier. The assertion on serverConverter
  // confirms that the built-in tables are what gets tested.
  Icu_simulate_missing_data(true);
  Release_code_page_state(&record_);
  Init_code_page_state(&record_);
  Use(1252, 1148);
  ASSERT_EQ(nullptr, record_.serverConverter);
  EXPECT_EQ(u"A\u20AC", ServerToUnicode("\xC1\x9F"));
  // Without a converter the fallbacks differ from those in EbcdicServerPages: the fullwidth U+FF01
  // becomes the plain "!" of the page, and U+4E00 becomes 6F, the "?", instead of 3F.
  EXPECT_EQ("\xC1\x9F\x4F\x6F", UnicodeToServer(u"A\u20AC\uFF01\u4E00"));  // 500's "!"
  EXPECT_EQ("\xC1\xC2", UnicodeToServer(u"ABCD", 0, 3));
}

TEST_F(UnicodeTextTest, DoubleByteEbcdicRunsShareTheirShifts) {
  Use(932, 40932);  // CCSID 930
  // Two characters in one run are 6 bytes: shift-out 0E, two pairs, shift-in 0F. Encoded alone
  // each is 4, so simply joining the two would put needless shifts between them.
  std::string expected = IcuEncode("ibm-930", u"\u3042\u3044");
  ASSERT_EQ('\x0E', expected.front());
  EXPECT_EQ(std::string("\xC1") + expected, UnicodeToServer(u"A\u3042\u3044"));
  std::string a = IcuEncode("ibm-930", u"\u3042");
  std::string i = IcuEncode("ibm-930", u"\u3044");
  // A single-byte character in between ends the run, so here each double-byte character does carry
  // its own pair of shifts, and the way back has to follow both changes of state.
  EXPECT_EQ(a + "\xC1" + i, UnicodeToServer(u"\u3042A\u3044"));
  EXPECT_EQ(u"\u3042A\u3044", ServerToUnicode(a + "\xC1" + i));
  // A double-byte run that does not fit is left out whole.
  EXPECT_EQ("\xC1", UnicodeToServer(u"A\u3042\u3044", 0, 4));
  // a[0] is the shift-out, so the pair itself is at 1 and 2. Server_pair_to_unicode takes the two
  // bytes without any shifts.
  BYTE pair[2] = {static_cast<BYTE>(a[1]), static_cast<BYTE>(a[2])};
  EXPECT_EQ(0x3042, Server_pair_to_unicode(&record_, pair[0], pair[1]));
}

TEST_F(UnicodeTextTest, AsciiServerPages) {
  // Byte 82 is a whole character in page 850 but the first half of a pair in page 932, where 82 A0
  // is U+3042. The same byte therefore has to be read by the page now set.
  Use(1252, 850);
  EXPECT_EQ(u"\u00E9", ServerToUnicode("\x82"));
  EXPECT_EQ("\x82", UnicodeToServer(u"\u00E9"));
  Use(932, 932);  // same page: the display conversion serves
  EXPECT_EQ(u"\u3042", ServerToUnicode("\x82\xA0"));
  EXPECT_EQ("\x82\xA0", UnicodeToServer(u"\u3042"));
}

TEST_F(UnicodeTextTest, BaseTablePathForPagesWithoutConverters) {
  Use(1252, 1252);
  for (int i = 0; i < 256; ++i) {
    // Flipping the top bit gives tables that undo each other and resemble no real page, so a
    // result shows which path was taken: "A" is 41 and becomes C1 through the table, but stays 41
    // when useBase is 0. The "?" that stands for U+4E00 is looked up too, 3F giving BF. Both
    // tables are global, not part of record_.
    g_abBaseE2A[i] = static_cast<BYTE>(i ^ 0x80);
    g_abBaseA2E[i] = static_cast<BYTE>(i ^ 0x80);
  }
  EXPECT_EQ("\xC1\xC2", UnicodeToServer(u"AB", 1));
  EXPECT_EQ("AB", UnicodeToServer(u"AB", 0));
  EXPECT_EQ("\xBF", UnicodeToServer(u"\u4E00", 1));  // A2E of "?"
  Reset_session_runtime();
}

TEST_F(UnicodeTextTest, DisplayPages) {
  Use(1252);
  EXPECT_EQ(u"caf\u00E9\u20AC", DisplayToUnicode("caf\xE9\x80"));
  EXPECT_EQ("caf\xE9\x80", UnicodeToDisplay(u"caf\u00E9\u20AC"));
  EXPECT_EQ("?", UnicodeToDisplay(u"\u4E00"));
  // One of the three bytes goes to the terminator, which leaves "ca".
  EXPECT_EQ("ca", UnicodeToDisplay(u"cafe", 3));
  Use(932);
  EXPECT_EQ("\x82\xA0", UnicodeToDisplay(u"\u3042x", 3));  // "x" does not fit
  // One byte is free beside the terminator and U+3042 needs two, so the result is empty. A lead
  // byte left alone would take the next byte written after it as its partner.
  EXPECT_EQ("", UnicodeToDisplay(u"\u3042", 2));           // never half a character
  EXPECT_EQ(0x3042, Display_pair_to_unicode(&record_, 0x82, 0xA0));
}

TEST_F(UnicodeTextTest, DisplayPagesWithAConverterOfTheirOwn) {
  Use(1200);  // the platform leaves UTF-16 to a converter
  ASSERT_NE(nullptr, record_.displayConverter);
  // The bytes are little-endian: 42 30 is U+3042. "A" has a 0 as its second byte, so the strings
  // need an explicit length, and a 0 byte must not end the input on this page.
  EXPECT_EQ(u"A\u3042", DisplayToUnicode(std::string("A\0\x42\x30", 4)));
  EXPECT_EQ(std::string("A\0\x42\x30", 4), UnicodeToDisplay(u"A\u3042"));
}

TEST_F(UnicodeTextTest, SessionConversionsThroughUtf16AndUtf8) {
  Session_select_code_page_pair(0, 1252, 0, 0);  // 5250: 37
  BYTE out[16];
  const BYTE display[] = {'A', 'b', 0xE9};
  EXPECT_EQ(3, Session_display_to_server(0, out, 16, display, 3, 0));
  // C1, 82 and 51 are "A", "b" and U+00E9 in page 37. Session 9 below converts nothing and returns
  // 0.
  EXPECT_EQ(0, memcmp(out, "\xC1\x82\x51", 3));
  EXPECT_EQ(0, Session_display_to_server(9, out, 16, display, 3, 0));

  char utf8[16];
  EXPECT_EQ(4, Display_to_utf8(0, utf8, 16, display, 3));
  EXPECT_STREQ("Ab\xC3\xA9", utf8);
  BYTE back[16];
  // The length of -1 makes this call rely on the terminator Display_to_utf8 wrote. The two bytes
  // of U+00E9 become one again, so 4 bytes turn into 3.
  EXPECT_EQ(3, Utf8_to_display(0, back, 16, utf8, -1));
  EXPECT_EQ(0, memcmp(back, display, 3));

  // Long texts take a work buffer of their own.
  std::string longText(2000, 'x');
  std::vector<char> longUtf8(2100);
  EXPECT_EQ(2000, Display_to_utf8(0, longUtf8.data(), 2100,
                                  reinterpret_cast<const BYTE*>(longText.data()), 2000));
}

TEST_F(UnicodeTextTest, LeadBytes) {
  Use(932, 932);
  EXPECT_EQ(1, Is_display_lead_byte(&record_, 0x82));
  EXPECT_EQ(0, Is_display_lead_byte(&record_, 0x41));
  EXPECT_EQ(1, Server_lead_bytes_known(&record_));
  EXPECT_EQ(1, Is_server_lead_byte(&record_, 0x82));
  // Display and server page differ here, so the answer for B0 has to come from the server page,
  // 949, and not from 932.
  Use(932, 949);
  EXPECT_EQ(1, Is_server_lead_byte(&record_, 0xB0));
  EXPECT_EQ(0, Is_server_lead_byte(&record_, 0x41));
  Use(1252, 1252);
  EXPECT_EQ(0, Is_display_lead_byte(&record_, 0x82));
  // In page 37 the byte 82 is the letter "b". Taking it for a lead byte would join it to the
  // character after it.
  Use(1252, 37);
  EXPECT_EQ(0, Is_server_lead_byte(&record_, 0x82));
}

TEST_F(UnicodeTextTest, Utf8HostModeTurnsHostTextIntoDisplayBytes) {
  Use(1252, kCodePageUtf8);
  int length = 0;
  BYTE data[] = {'c', 'a', 'f', 0xC3, 0xA9};
  // This compares pointers: the result is shorter than the input, so it is written over the input
  // and the same buffer comes back. U+00E9 shrinks from two bytes to one, 5 bytes to 4.
  EXPECT_EQ(data, Utf8_host_data_to_local(&record_, data, 5, &length, 1));
  EXPECT_EQ(4, length);
  EXPECT_EQ(0, memcmp(data, "caf\xE9", 4));
  BYTE sign[] = {0xE2, 0x82, 0xAC, '!'};
  // For an unknown session the buffer and the length stay as they were. The next call depends on
  // that, since it converts the same bytes: three for the euro sign become 80, and with the "!"
  // that makes 2.
  EXPECT_EQ(sign, Session_utf8_host_data_to_local(7, sign, 4, &length, 1));  // no such session
  EXPECT_EQ(4, length);
  Utf8_host_data_to_local(&record_, sign, 4, &length, 1);
  EXPECT_EQ(2, length);
  EXPECT_EQ(0, memcmp(sign, "\x80!", 2));
  std::string big(5000, 'q');
  Utf8_host_data_to_local(&record_, reinterpret_cast<BYTE*>(big.data()), 5000, &length, 1);
  EXPECT_EQ(5000, length);
  // The host's C1 controls become ESC pairs where the session takes C1
  // controls, and pass as characters where it does not.
  BYTE nel[] = {0xC2, 0x85};
  BYTE* out = Utf8_host_data_to_local(&record_, nel, 2, &length, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), "\x1b" "E");
  // With a host page other than UTF-8 the same call changes nothing: C3 A9 stays two bytes,
  // although it would be valid UTF-8.
  Use(1252, 1252);
  BYTE plain[] = {0xC3, 0xA9};
  Utf8_host_data_to_local(&record_, plain, 2, &length, 1);
  EXPECT_EQ(2, length);
  EXPECT_EQ(0xC3, plain[0]);
}

// A wide character the display page lacks keeps the two columns the host
// counts for it, so that what follows stands where the host put it; one
// the page has is itself.
TEST_F(UnicodeTextTest, Utf8HostModeKeepsTheColumnsOfAWideCharacterThePageLacks) {
  struct Case {
    DWORD display;
    std::string host;
    std::string shown;
  } cases[] = {
      {1252, "\xE6\xBC\xA2\xE5\xAD\x97 ok", "???? ok"},
      {1252, "\xE6\xBC\xA2", "??"},
      {1252, "\xE2\x82\xAC\xCE\xB1", "\x80?"},  // narrow: one column each
      {932, "\xE6\xBC\xA2\xE5\xAD\x97 ok", "\x8A\xBF\x8E\x9A ok"},
  };
  for (const Case& c : cases) {
    Use(c.display, kCodePageUtf8);
    // The conversion writes into the buffer it is given, so it works on a copy and c.host stays
    // intact for the failure message.
    std::string data = c.host;
    int length = 0;
    BYTE* out = Utf8_host_data_to_local(&record_, reinterpret_cast<BYTE*>(data.data()), static_cast<int>(data.size()),
                                        &length, 1);
    EXPECT_EQ(c.shown, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length))) << c.host;
  }
}

// For a VT session the host's columns go with the bytes: the parser's mark
// before the "??" of each character the host counts two columns for and
// the page lacks, none for a combining mark, a past-the-plane character as
// "?" in each of its columns, and the host's own byte of the mark dropped;
// a double-byte page's own pair is as it is.
TEST_F(UnicodeTextTest, Utf8HostModeMarksWhatTakesTwoColumns) {
  struct Case {
    DWORD display;
    std::string host;
    std::string shown;
  } cases[] = {
      {1252, "a\xE6\xBC\xA2" "b", "a\x1f?" "?b"},
      {1252, "e\xCC\x81x", "ex"},
      {1252, "\xF0\x9F\x98\x80!", "\x1f?" "?!"},
      {1252, "\xF0\x90\x80\x80!", "?!"},  // U+10000: one column
      {1252, "x\x1fy", "xy"},
      {1252, "\x1f", ""},
      {932, "\xE6\xBC\xA2 ok", "\x8A\xBF ok"},
      {932, "\xF0\x9F\x98\x80!", "\x1f?" "?!"},
  };
  for (const Case& c : cases) {
    Use(c.display, kCodePageUtf8);
    std::string data = c.host;
    int length = 0;
    BYTE* out = Utf8_host_data_to_local(&record_, reinterpret_cast<BYTE*>(data.data()), static_cast<int>(data.size()),
                                        &length, 1, 1);
    EXPECT_EQ(c.shown, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length))) << c.host;
  }
}

// A double-byte display page can take more bytes than the UTF-8 it came
// from once a cut character is completed: the result is whole, in the
// record's work area.
TEST_F(UnicodeTextTest, Utf8HostModeCutCharacterInADoubleBytePage) {
  Use(932, kCodePageUtf8);
  int length = 0;
  // The two bytes of the unfinished character are held in record_ until the next call, so both
  // calls must use the same record, in this order, with no Use() between them.
  BYTE first[] = {'a', 0xE3, 0x81};  // U+3042 cut after two bytes
  BYTE* out = Utf8_host_data_to_local(&record_, first, 3, &length, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), "a");
  BYTE rest[] = {0x82};
  // One byte goes in and two come out, which `rest` cannot hold. The result has to be read through
  // the returned pointer, not from the input buffer.
  out = Utf8_host_data_to_local(&record_, rest, 1, &length, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), "\x82\xA0");
}

// ---------------------------------------------------------------- width and Thai

TEST_F(UnicodeTextTest, CharacterWidth) {
  // Some characters have a width that depends on the page: U+00B1 is wide in 932 and narrow in
  // 1252. Others, such as U+3042, are wide in both. In page 936 the quotes U+2018 and U+2019 are
  // wide but their neighbour U+201A is not.
  struct Case {
    DWORD page;
    WCHAR unit;
    int wide;
  } cases[] = {
      {932, 0x00B1, 1},  {1252, 0x00B1, 0}, {932, 0x3042, 1},  {1252, 0x3042, 1},
      {932, 0x303F, 0},  {1252, 0x303F, 0}, {1252, 0x1100, 1}, {1252, 0x1160, 0},
      {1252, 0x2329, 1}, {1252, 0xAC00, 1}, {1252, 0xD7FF, 1}, {1252, 0xFF01, 1},
      {1252, 0xFF61, 0}, {1252, 0xFFE6, 1}, {932, 0x0300, 1},  {1252, 0x0300, 0},
      {932, 0xE000, 1},  {932, 0xFFFD, 1},  {932, 0xFE0F, 1},  {932, 0x0041, 0},
      {936, 0x2018, 1},  {936, 0x2019, 1},  {936, 0x201A, 0},
  };
  for (const Case& c : cases) {
    Use(c.page);
    EXPECT_EQ(c.wide, Is_wide_character(&record_, c.unit))
        << c.page << " " << std::hex << static_cast<int>(c.unit);
  }
  // With no record there is no page to ask, and U+00B1 counts as narrow.
  EXPECT_EQ(0, Is_wide_character(nullptr, 0x00B1));
}

// The columns kept by block are the character data's for every character
// of the code space and past it, each block first met at its last
// character (the walk goes down) or wherever another test met it.
TEST(HostColumns, KeptForEveryCharacterAsTheCharacterDataGivesThem) {
  // The decrement happens in the condition, so the body sees 1100FF first and 0 last, and the
  // unsigned counter does not wrap inside it. That includes 256 values past 10FFFF. The assertion
  // stops at the first difference, as more than a million failures could follow.
  for (uint32_t code = 0x110100; code-- > 0;) {
    ASSERT_EQ(Kept_host_columns(code), Icu_host_columns(code)) << std::hex << code;
  }
  // The walk above proves just that two sources agree; these lines pin actual values.
  EXPECT_EQ(Host_character_columns(0x3400), 2) << "an ideograph of Extension A";
  EXPECT_EQ(Host_character_columns(0x0301), 0) << "a combining mark";
  EXPECT_EQ(Host_character_columns(0x1F600), 2) << "an emoji";
  // As the host's wcwidth counts them: a flag, a pair, is two columns.
  EXPECT_EQ(Host_character_columns(0x1F1E6), 1) << "the first regional indicator";
  EXPECT_EQ(Host_character_columns(0x1F1FF), 1) << "the last regional indicator";
  EXPECT_EQ(Host_character_columns(0x1F200), 2) << "the square hiragana after them";
}

TEST(ThaiCells, CharacterClasses) {
  // The classes are bits: comparing with the cases in Sequences, 1 goes with consonants, 2 with
  // vowels below, 4 with tone marks and 8 with vowels above. E7 has two bits, 16 + 8. C4 and C6
  // get 0 although they lie between consonants.
  struct Case {
    BYTE byte;
    int charClass;
  } cases[] = {{0xA1, 1}, {0xC3, 1}, {0xC4, 0}, {0xC5, 1}, {0xC6, 0}, {0xCE, 1},
               {0xD1, 8}, {0xD4, 8}, {0xD8, 2}, {0xDA, 2}, {0xE7, 24}, {0xE8, 4},
               {0xEC, 4}, {0xED, 8}, {0x41, 0}, {0xFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.charClass, Get_thai_char_class(c.byte)) << int(c.byte);
}

TEST(ThaiCells, Sequences) {
  // A cell needs a consonant first and at least one mark after it, so U+0E01 alone gives 0. A
  // second tone mark or a second consonant also breaks the cell.
  struct Case {
    std::u16string units;
    int cell;
  } cases[] = {
      {u"\u0E01\u0E31\u0E48", 1},  // consonant, above vowel, tone mark
      {u"\u0E01\u0E38", 1},        // consonant, below vowel
      {u"\u0E01\u0E47", 1},        // consonant, special
      {u"\u0E31\u0E48", 0},        // vowel with tone mark, no consonant
      {u"\u0E01", 0},
      {u"\u0E01\u0E31\u0E48\u0E48", 0},
      {u"\u0E01\u0E02", 0},
      {u"A\u0E48", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cell, Is_thai_cell_sequence(c.units.data(), static_cast<int>(c.units.size())));
  }
  EXPECT_EQ(1, Is_thai_consonant(0x0E01));
  EXPECT_EQ(0, Is_thai_consonant(0x0E31));
  EXPECT_EQ(0, Is_thai_consonant(u'A'));
  EXPECT_EQ(0, Is_thai_cell_sequence(nullptr, 2));
}

TEST_F(UnicodeTextTest, ThaiByteFormsNeedAThaiSession) {
  Session_select_code_page_pair(0, 874, 0, 20);
  Session_select_code_page_pair(1, 1252, 0, 20);
  // In page 874 these bytes are U+0E01, U+0E31 and U+0E48, the first case in Sequences. Session 1
  // gets the same bytes but has page 1252, where they are not Thai, so the answer must depend on
  // the session.
  const BYTE cell[] = {0xA1, 0xD1, 0xE8};
  EXPECT_EQ(1, Session_is_thai_cell_sequence(0, cell, 3));
  EXPECT_EQ(0, Session_is_thai_cell_sequence(1, cell, 3));
  EXPECT_EQ(1, Session_is_thai_consonant(0, 0xA1));
  EXPECT_EQ(0, Session_is_thai_consonant(1, 0xA1));
}

// ---------------------------------------------------------------- bidi

std::u16string Reorder(const std::u16string& line, int rightToLeft, int capacity = 64) {
  // Reorder_bidi_line returns a success flag, not a count, and is expected to return 1 even when
  // it has to cut. The string therefore ends at the terminator, and the unit behind the capacity
  // is the guard.
  std::vector<WCHAR> out(static_cast<size_t>(capacity) + 1, 0x5555);
  EXPECT_EQ(1, Reorder_bidi_line(out.data(), capacity, line.data(), static_cast<int>(line.size()),
                                 rightToLeft));
  EXPECT_EQ(0x5555, out[static_cast<size_t>(capacity)]);
  return std::u16string(out.data());
}

TEST(BidiReorder, MixedLines) {
  const std::u16string hebrew = u"\u05D0\u05D1\u05D2";
  const std::u16string reversed = u"\u05D2\u05D1\u05D0";
  // The first two cases store their words in opposite order and look the same on screen: in a
  // right-to-left line the Hebrew that comes first belongs at the right end. In the third the
  // digits move to the right end but keep their own order, "12" and not "21".
  EXPECT_EQ(u"abc " + reversed, Reorder(u"abc " + hebrew, 0));
  EXPECT_EQ(u"abc " + reversed, Reorder(hebrew + u" abc", 1));
  EXPECT_EQ(reversed + u" 12", Reorder(u"12 " + hebrew, 1));
  EXPECT_EQ(u"plain", Reorder(u"plain", 1));
  EXPECT_EQ(u"(x)", Reorder(u"(x)", 0));  // no mirroring
  EXPECT_EQ(u"a", Reorder(u"a", 1));
}

TEST(BidiReorder, ShortOutputsAreCut) {
  const std::u16string line = u"\u05D0\u05D1\u05D2 abc";
  // The line is 7 units without surrogate pairs, so a cut can fall anywhere and each part is
  // exactly capacity - 1 units long. The cut is made in screen order: the first units kept are
  // those of "abc".
  const std::u16string whole = Reorder(line, 1);
  for (int capacity = 1; capacity <= static_cast<int>(line.size()) + 1; ++capacity) {
    SCOPED_TRACE(capacity);
    std::u16string part = Reorder(line, 1, capacity);
    EXPECT_EQ(whole.substr(0, static_cast<size_t>(capacity - 1)), part);
  }
  EXPECT_EQ(0, Reorder_bidi_line(nullptr, 4, line.data(), 4, 0));
}

TEST(BidiReorder, SurrogatePairsStayInOrder) {
  // Reversing unit by unit would put the low surrogate before the high one. The pair has to move
  // as one character while the letters on either side change places.
  const std::u16string line = u"\u05D0\U0001F600\u05D1";
  std::u16string out = Reorder(line, 1);
  EXPECT_EQ(u"\u05D1\U0001F600\u05D0", out);
  EXPECT_EQ(u"\u05D1", Reorder(line, 1, 3));  // the pair does not fit: left out whole
}

}  // namespace
