/*
 * Checks the conversions between byte code pages and UTF-16, both through the Win32 calls and
 * through the qx helpers built for whole strings. ToWide and ToNarrow carry most table rows: they
 * ask for the size, convert, and turn a failure into the text "<failed>". Other tests call the
 * Win32 functions directly to see short buffers and refused arguments. The last part lists the
 * installed pages and compares the lead bytes of the double-byte ones with Python's codecs, which
 * needs python3 on the path.
 */
#include "platform/core/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whole conversions through the Win32 calls, sized by a first call that
// asks for the size. Failures come back as the last error in `error`.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0,
                      DWORD* error = nullptr) {
  // A successful call need not reset the last error, so an old one could otherwise be taken for
  // this call's.
  SetLastError(0);
  int needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
  if (error) *error = GetLastError();
  // Zero means failure. Empty input ends here as well, because a source count of 0 is an invalid
  // argument.
  if (needed <= 0) return u"<failed>";
  // The filler makes a unit that the second call leaves unwritten show up in the comparison.
  std::u16string text(needed, u'#');
  int written = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                    text.data(), needed);
  EXPECT_EQ(written, needed);
  return text;
}

// The reverse of ToWide. Both calls get `usedDefault`, so the caller sees the value from the real
// conversion. For CP_UTF8 it and `defaultChar` must stay null, or the call is refused.
std::string ToNarrow(UINT codePage, const std::u16string& text, DWORD flags = 0,
                     const char* defaultChar = nullptr, BOOL* usedDefault = nullptr,
                     DWORD* error = nullptr) {
  SetLastError(0);
  int needed = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, defaultChar, usedDefault);
  if (error) *error = GetLastError();
  if (needed <= 0) return "<failed>";
  std::string bytes(needed, '#');
  int written = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                    bytes.data(), needed, defaultChar, usedDefault);
  EXPECT_EQ(written, needed);
  return bytes;
}

TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::u16string wide = ToWide(1252, all, MB_ERR_INVALID_CHARS);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(ToNarrow(1252, wide), all);
  // CP_ACP and the thread's page both stand for 1252 here, so they must give the same text as the
  // number.
  EXPECT_EQ(ToWide(CP_ACP, all), wide);
  EXPECT_EQ(ToWide(CP_THREAD_ACP, all), wide);
}

TEST(Cp1252, The80To9FBlock) {
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no printable character and appear as the
  // control of the same value.
  const std::u16string expected =
      u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
      u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
      u"\u0153\u009D\u017E\u0178";
  std::string block;
  for (int b = 0x80; b < 0xA0; ++b) block += static_cast<char>(b);
  EXPECT_EQ(ToWide(1252, block), expected);
  // Starts as the opposite of what is expected, so the check fails if the call does not write it.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(ToNarrow(1252, expected, 0, nullptr, &usedDefault), block);
  EXPECT_FALSE(usedDefault);
  // The undefined byte 0x81 is its own C1 control both ways, even strictly.
  EXPECT_EQ(ToWide(1252, "\x81", MB_ERR_INVALID_CHARS), u"\u0081");
  EXPECT_EQ(ToNarrow(1252, u"\u0081"), "\x81");
  // C1 controls that 1252 uses for printable characters are not in it.
  EXPECT_EQ(ToNarrow(1252, u"\u0080\u009F"), "??");
}

TEST(Cp1252, UnmappableCharactersUseTheDefault) {
  BOOL usedDefault = FALSE;
  EXPECT_EQ(ToNarrow(1252, u"a\u0100b", 0, nullptr, &usedDefault), "a?b");
  EXPECT_TRUE(usedDefault);
  // The surrogate pair is one character and takes one default: three UTF-16 units between a and b
  // become two marks.
  EXPECT_EQ(ToNarrow(1252, u"a\u4E2D\U0001F600b", 0, "#", &usedDefault), "a##b");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToNarrow(1252, u"plain \u00E9", 0, "#", &usedDefault), "plain \xE9");
  // The flag was TRUE from the call before, so this also shows that a clean conversion resets it.
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(ToNarrow(1252, u"\xD800x"), "?x");  // a lone half is one character
}

// Invalid input becomes U+FFFD in lenient mode and an error in strict mode. A truncated but valid
// beginning such as E2 82 gives one replacement. A byte that cannot continue what stands before it
// starts anew: after E0 the next byte must be A0 to BF, so E0 80 80 gives three.
TEST(Utf8, Decoding) {
  struct Case {
    std::string bytes;
    std::u16string text;
    bool valid;
  };
  // Literals such as "\xE2\x82" "A" are split because a hex escape swallows every hex digit that
  // follows it.
  const Case cases[] = {
      {"A", u"A", true},
      {"\xC3\xA9", u"\u00E9", true},
      {"\xDF\xBF", u"\u07FF", true},
      {"\xE2\x82\xAC", u"\u20AC", true},
      {"\xEF\xBF\xBF", u"\uFFFF", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"\xC0\x80", u"\uFFFD\uFFFD", false},  // overlong NUL
      {"\xC1\xBF", u"\uFFFD\uFFFD", false},
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},  // overlong
      {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD", false},
      {"\xFF", u"\uFFFD", false},
      {"\x80", u"\uFFFD", false},
      {"\xE2\x82", u"\uFFFD", false},  // truncated: one replacement for the lot
      {"\xE2\x82" "A", u"\uFFFDA", false},
      {"\xF0\x9F\x98", u"\uFFFD", false},
      {"\xF0\x9F\x98" "\xC3\xA9", u"\uFFFD\u00E9", false},
      {"a\xC3", u"a\uFFFD", false},
  };
  for (const Case& c : cases) {
    // The distance from the start of the table is the row number, counted from 0.
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.text);
    DWORD error = 0;
    std::u16string strict = ToWide(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS, &error);
    if (c.valid) {
      EXPECT_EQ(strict, c.text);
    } else {
      // The size query already fails in strict mode, so no buffer is ever filled.
      EXPECT_EQ(strict, u"<failed>");
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // The helper has no strict mode and must agree with the lenient call on invalid rows too.
    EXPECT_EQ(qx::WidenUtf8(c.bytes), c.text);
  }
}

// A surrogate without its partner cannot be encoded. It becomes EF BF BD, the UTF-8 form of
// U+FFFD, or an error under WC_ERR_INVALID_CHARS.
TEST(Utf8, Encoding) {
  struct Case {
    std::u16string text;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {u"A\u00E9\u0800\u20AC\uFFFF", "A\xC3\xA9\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", true},
      {u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
      {u"\xD800" u"a", "\xEF\xBF\xBD" "a", false},
      {u"a\xDC00", "a\xEF\xBF\xBD", false},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},  // halves in the wrong order
      {u"\xD83D", "\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
    EXPECT_EQ(ToNarrow(CP_UTF8, c.text), c.bytes);
    EXPECT_EQ(qx::NarrowUtf8(c.text), c.bytes);
    DWORD error = 0;
    std::string strict = ToNarrow(CP_UTF8, c.text, WC_ERR_INVALID_CHARS, nullptr, nullptr, &error);
    if (c.valid) {
      EXPECT_EQ(strict, c.bytes);
      // Invalid rows are not decoded back, since the replacement no longer says which half it
      // stood for.
      EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.text);
    } else {
      EXPECT_EQ(strict, "<failed>");
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

TEST(CodePageCalls, SizeQueriesTerminatorsAndShortBuffers) {
  // -1 counts the terminator and converts it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  WCHAR wide[8];
  std::fill(wide, wide + 8, u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
  // An explicit count does not.
  std::fill(wide, wide + 8, u'#');
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 8), 3);
  // The buffer had room for a terminator, so the untouched filler proves that none was added.
  EXPECT_EQ(wide[3], u'#');

  SetLastError(0);
  // Three letters and the terminator need 4 units, one more than the buffer offers.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[3], u'#');  // nothing past the given size

  // The euro sign takes 3 bytes in UTF-8, and the terminator is the fourth.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  char narrow[8];
  std::fill(narrow, narrow + 8, '#');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xE2\x82\xAC");
  SetLastError(0);
  // The character itself would fit in 3 bytes; the terminator is what makes the call fail.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::fill(narrow, narrow + 8, '#');
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow[2], '#');
}

TEST(CodePageCalls, BadArgumentsAndUnknownPages) {
  WCHAR wide[4];
  char narrow[4];
  BOOL used = FALSE;
  // For calls that must fail: the lambda checks the error code, and the caller checks that the
  // result is 0. Clearing the error first keeps one call's failure from passing for the next
  // one's.
  auto mb = [&](UINT page, const char* src, int count, WCHAR* dst, int size) {
    SetLastError(0);
    int result = MultiByteToWideChar(page, 0, src, count, dst, size);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return result;
  };
  auto wc = [&](UINT page, const WCHAR* src, int count, char* dst, int size, const char* def,
                BOOL* usedDefault) {
    SetLastError(0);
    int result = WideCharToMultiByte(page, 0, src, count, dst, size, def, usedDefault);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return result;
  };
  EXPECT_EQ(mb(12345, "a", 1, wide, 4), 0);
  EXPECT_EQ(mb(1200, "a", 1, wide, 4), 0);  // UTF-16 is not a code page here
  EXPECT_EQ(mb(1252, nullptr, 1, wide, 4), 0);
  EXPECT_EQ(mb(1252, "a", 0, wide, 4), 0);
  // -1 is the one negative count with a meaning; -2 is not read as "up to the terminator".
  EXPECT_EQ(mb(1252, "a", -2, wide, 4), 0);
  EXPECT_EQ(mb(1252, "a", 1, nullptr, 4), 0);
  // A size of 0 asks for the length, but a negative size is an error.
  EXPECT_EQ(mb(1252, "a", 1, wide, -1), 0);
  EXPECT_EQ(wc(12345, u"a", 1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(wc(1252, nullptr, 1, narrow, 4, nullptr, nullptr), 0);
  // UTF-8 can encode every character, so a default character, or a flag that reports its use, is
  // refused.
  EXPECT_EQ(wc(CP_UTF8, u"a", 1, narrow, 4, "?", nullptr), 0);
  EXPECT_EQ(wc(CP_UTF8, u"a", 1, narrow, 4, nullptr, &used), 0);
}

TEST(CodePageCalls, SystemCodePages) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  for (UINT page : {1252u, 65001u, 437u, 850u, 932u, 936u, 949u, 950u, 1250u, 1258u, 28591u,
                    28599u, 20127u, 866u, 874u}) {
    EXPECT_TRUE(IsValidCodePage(page)) << page;
  }
  // 1200 and 1201 are UTF-16 in its two byte orders, and 0 is the CP_ACP alias, not a page number.
  for (UINT page : {12345u, 1200u, 1201u, 0u}) EXPECT_FALSE(IsValidCodePage(page)) << page;
  // CP_OEMCP stands for 437, where these two bytes mean something else than in 1252.
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82\xDB"), u"\u00E9\u2588");
}

// Pages that go through ICU, both ways, with the bytes the device uses.
TEST(IcuPages, RoundTrips) {
  struct Case {
    UINT page;
    std::string bytes;
    std::u16string text;
  };
  // The first row mixes widths: two double-byte characters, a single-byte half-width one and an
  // ASCII letter, so 6 bytes become 4 characters.
  const Case cases[] = {
      {932, "\x93\xFA\x96\x7B\xB1" "A", u"\u65E5\u672C\uFF71A"},
      {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {949, "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},
      {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
      {437, "\x82\xDB", u"\u00E9\u2588"},
      {850, "\x82\x9D", u"\u00E9\u00D8"},
      {852, "\xAC\xFC", u"\u010C\u0158"},
      {866, "\x86\xA6", u"\u0416\u0436"},
      {874, "\xA1\xA2", u"\u0E01\u0E02"},
      {1250, "\x8A\xE8", u"\u0160\u010D"},
      {1251, "\xC6\xE6", u"\u0416\u0436"},
      {1253, "\xD9\xF9", u"\u03A9\u03C9"},
      {1255, "\xE0", u"\u05D0"},
      {1256, "\xDA", u"\u0639"},
      {28591, "\xE9\x80", u"\u00E9\u0080"},
      {20127, "plain", u"plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.page);
    EXPECT_EQ(ToWide(c.page, c.bytes, MB_ERR_INVALID_CHARS), c.text);
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToNarrow(c.page, c.text, 0, nullptr, &usedDefault), c.bytes);
    EXPECT_FALSE(usedDefault);
    // The helpers take the text up to its terminator, so no row may hold an embedded zero.
    EXPECT_EQ(qx::Widen(c.bytes.c_str(), c.page), c.text);
    EXPECT_EQ(qx::Narrow(c.text.c_str(), c.page), c.bytes);
  }
}

TEST(IcuPages, DoubleByteErrorsAndDefaults) {
  // A lead byte with nothing after it.
  DWORD error = 0;
  EXPECT_EQ(ToWide(932, "a\x93", MB_ERR_INVALID_CHARS, &error), u"<failed>");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ToWide(932, "a\x93"), u"a\uFFFD");
  // A size query counts characters, not bytes: the two bytes form one.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x93\xFA", 2, nullptr, 0), 1);

  BOOL usedDefault = FALSE;
  // Page 932 has no e with acute accent, so that character becomes the question mark and sets the
  // flag.
  EXPECT_EQ(ToNarrow(932, u"\u65E5\u00E9", 0, nullptr, &usedDefault), "\x93\xFA?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToNarrow(932, u"\u00E9", 0, "*", &usedDefault), "*");
  // The default may itself be a double-byte character, and the surrogate pair takes it once.
  EXPECT_EQ(ToNarrow(932, u"\U0001F600", 0, "\x81\x45", &usedDefault), "\x81\x45");
  EXPECT_EQ(ToNarrow(1251, u"\u00E9\xD800", 0, nullptr, &usedDefault), "??");
  // Two double-byte characters need 4 bytes, and an explicit count adds no terminator.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C", 2, nullptr, 0, nullptr, nullptr), 4);
}

TEST(CodePageHelpers, WholeStringsNeverFail) {
  EXPECT_EQ(qx::Widen("caf\xE9"), u"caf\u00E9");
  // Without a page number the helpers use 1252, which lacks U+0100.
  EXPECT_EQ(qx::Narrow(u"caf\u00E9 \u0100"), "caf\xE9 ?");
  EXPECT_EQ(qx::Widen(nullptr), u"");
  EXPECT_EQ(qx::Narrow(nullptr), "");
  // An unknown page gives an empty string, so a caller cannot tell it from empty input.
  EXPECT_EQ(qx::Widen("x", 12345), u"");
  EXPECT_EQ(qx::Widen("\xE2\x82\xAC", CP_UTF8), u"\u20AC");
  EXPECT_EQ(qx::Narrow(u"\u20AC", CP_UTF8), "\xE2\x82\xAC");
  // Unlike the pointer versions, this one takes a string with its length and keeps embedded zeros.
  EXPECT_EQ(qx::NarrowUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(qx::WidenUtf8(""), u"");
  // Long enough that the first size guess is too short for ICU pages.
  std::u16string longText(3000, u'\u65E5');
  // 3000 characters become 6000 bytes and must come back unchanged.
  EXPECT_EQ(qx::Widen(qx::Narrow(longText.c_str(), 932).c_str(), 932), longText);
}

TEST(CodePageHelpers, SingleCharactersOf1252) {
  EXPECT_EQ(qx::Cp1252ToWide(0x80), u'\u20AC');
  EXPECT_EQ(qx::Cp1252ToWide('A'), u'A');
  char byte = 0;
  EXPECT_TRUE(qx::WideToCp1252(u'\u0178', &byte));
  EXPECT_EQ(byte, '\x9F');
  // Zero converts to zero successfully, so callers must go by the return value and not by the
  // byte.
  EXPECT_TRUE(qx::WideToCp1252(0, &byte));
  EXPECT_EQ(byte, 0);
  byte = 'k';
  EXPECT_FALSE(qx::WideToCp1252(u'\u0100', &byte));
  EXPECT_FALSE(qx::WideToCp1252(u'\xD800', &byte));
  // A refused character leaves the caller's byte alone.
  EXPECT_EQ(byte, 'k');
}

// ICU converters carry state; many threads on the same pages at once must
// still each get their own, correct result.
TEST(IcuPages, ConcurrentUseOfOnePage) {
  const std::u16string text = u"\u65E5\u672C\uFF71 mixed text \u00E9";
  // Worked out before any thread starts, so each thread compares with a result made without
  // competition.
  const std::string expected = qx::Narrow(text.c_str(), 932);
  const std::u16string cyrillic = u"\u041F\u0440\u0438\u0432\u0435\u0442";
  std::vector<std::thread> threads;
  // One slot per thread, so counting needs no lock; the slots are read after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value, because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (qx::Narrow(text.c_str(), 932) != expected) ++failures[t];
        // The accented letter was already lost on the way to 932, so the question mark is what
        // comes back.
        if (qx::Widen(expected.c_str(), 932) != u"\u65E5\u672C\uFF71 mixed text ?") ++failures[t];
        // A second page in the same loop makes the threads switch converters between calls.
        if (qx::Widen(qx::Narrow(cyrillic.c_str(), 866).c_str(), 866) != cyrillic) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

namespace {

// The callback gets no context pointer, so it collects here. Collect appends, so each run that
// uses it must clear the list first.
std::vector<UINT> g_enumerated;
// Page numbers arrive as decimal text: "932" is read as 9, 93, 932. Returning TRUE asks for the
// next one.
BOOL Collect(LPWSTR text) {
  UINT number = 0;
  for (; *text; ++text) number = number * 10 + UINT(*text - u'0');
  g_enumerated.push_back(number);
  return TRUE;
}
BOOL StopAtTheFirst(LPWSTR) { return FALSE; }

TEST(InstalledCodePages, AreThoseThePlatformConverts) {
  g_enumerated.clear();
  ASSERT_TRUE(EnumSystemCodePagesW(Collect, CP_INSTALLED));
  // Copied, because the later runs clear and refill the global list.
  const std::vector<UINT> installed = g_enumerated;
  for (UINT page : {37u, 437u, 850u, 932u, 936u, 949u, 950u, 1140u, 1250u, 1252u, 65001u})
    EXPECT_NE(std::find(installed.begin(), installed.end(), page), installed.end()) << page;
  EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
  // The list and IsValidCodePage must agree: a page that is offered but not valid would mislead a
  // caller.
  for (UINT page : installed) EXPECT_TRUE(IsValidCodePage(page)) << page;
  EXPECT_EQ(std::find(installed.begin(), installed.end(), 1200u), installed.end()) << "UTF-16 is no code page";
  g_enumerated.clear();
  ASSERT_TRUE(EnumSystemCodePagesW(Collect, CP_SUPPORTED));
  EXPECT_EQ(g_enumerated, installed);
  g_enumerated.clear();
  // A callback that stops early is no failure, so the enumeration still returns TRUE.
  ASSERT_TRUE(EnumSystemCodePagesW(StopAtTheFirst, CP_INSTALLED));
  SetLastError(0);
  EXPECT_FALSE(EnumSystemCodePagesW(nullptr, CP_INSTALLED));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // 4 is neither CP_INSTALLED nor CP_SUPPORTED.
  EXPECT_FALSE(EnumSystemCodePagesW(Collect, 4));
}

// Python's codecs call a lone lead byte an "incomplete multibyte
// sequence". The lead bytes they find, per codec a 256-character line of 0
// and 1, from one run given on the command line: a script file of a fixed
// name would be rewritten under it by a copy of this test running beside it.
std::vector<std::string> Python_lead_bytes(const std::vector<const char*>& codecs) {
  std::string command =
      "python3 -c '\n"
      "import sys\n"
      "for codec in sys.argv[1:]:\n"
      "  out = \"\"\n"
      "  for b in range(256):\n"
      "    try:\n"
      "      bytes([b]).decode(codec); out += \"0\"\n"
      "    except UnicodeDecodeError as e:\n"
      "      out += \"1\" if \"incomplete\" in e.reason else \"0\"\n"
      "  print(out)\n"
      "'";
  // The names go into the shell line without quotes, so they must be plain words. They reach the
  // script as sys.argv[1:], in the order of the output lines.
  for (const char* codec : codecs) command += std::string(" ") + codec;
  std::string output;
  // Error output is merged in, so a Python failure shows up as odd lines. If the pipe cannot be
  // opened, the result is empty and the caller's count check reports it.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  std::vector<std::string> lines;
  // Text after the last newline is dropped; print ends each codec's line with one.
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(output.substr(at, end - at));
  return lines;
}

TEST(LeadBytes, AgreeWithPythonsCodecs) {
  // 1252 must stay last, as the check on the final line below expects a single-byte page there.
  const std::vector<std::pair<UINT, const char*>> pages = {
      {932, "cp932"}, {936, "cp936"}, {949, "cp949"}, {950, "cp950"}, {1252, "cp1252"}};
  std::vector<const char*> codecs;
  for (const auto& [page, codec] : pages) codecs.push_back(codec);
  const std::vector<std::string> lines = Python_lead_bytes(codecs);
  // Must hold before the loop, which uses the same index for both lists.
  ASSERT_EQ(lines.size(), pages.size()) << "python3 (scripts/packages.txt) gave no line per codec";
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto& [page, codec] = pages[i];
    std::string ours, python = lines[i];
    // Guards the writes to positions 0x80 and 0xFF below, and shows an error message that came in
    // place of the digits.
    ASSERT_EQ(python.size(), 256u) << codec << ": " << python;
    for (int b = 0; b < 256; ++b) ours += IsDBCSLeadByteEx(page, BYTE(b)) ? '1' : '0';
    // Python's GBK, UHC and Big5 decoders ask for a second byte before
    // they look at the first, so they also call 0x80 and 0xFF incomplete;
    // no row of those code pages begins with either.
    if (page != 932 && page != 1252) python[0x80] = python[0xFF] = '0';
    EXPECT_EQ(ours, python) << codec;
  }
  EXPECT_EQ(lines.back(), std::string(256, '0'));
  // 0xE3 begins a three-byte UTF-8 sequence, but lead bytes in this sense belong to double-byte
  // pages.
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0xE3));
  EXPECT_FALSE(IsDBCSLeadByteEx(9999, 0x81));
}

}  // namespace
