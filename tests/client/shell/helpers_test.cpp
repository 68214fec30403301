/*
 * Checks small text, time and registry helpers against literal results or against a second way of
 * computing the same value. The text tests need no device state and run as plain tests. The time
 * and registry tests run on fixtures derived from DeviceTest, because they set a manual clock,
 * registry values and a reported system version. The platform check also remembers its first
 * answer, so its tests must clear that memory before they change what it reads.
 */
#include "client/runtime/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/device_test.h"

namespace {

TEST(TextFunctions, CompareNoCaseFoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"abc", "ABD", -1}, {"abc", "ABC", 0}, {"a[", "A{", -1},  // '[' 0x5B against '{' 0x7B
      {"abcd", "abc", 1}, {"", "", 0},       {"\xE9", "\xC9", 1},  // no folding beyond ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(Compare_no_case(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(TextFunctions, SearchFunctions) {
  const char* text = "HOST IS READY";
  // The search ignores case: "Ready" matches "READY" at index 8. An empty and a null search text
  // both match at the start.
  EXPECT_EQ(Find_substring(text, "Ready"), text + 8);
  EXPECT_EQ(Find_substring(text, ""), text);
  EXPECT_EQ(Find_substring(text, nullptr), text);
  EXPECT_EQ(Find_substring(text, "READY!"), nullptr);
  const char* dotted = "a.b.c";
  EXPECT_EQ(Find_last_char(dotted, '.'), dotted + 3);
  // Unlike strrchr, a search for the zero character does not find the terminator.
  EXPECT_EQ(Find_last_char(dotted, 0), nullptr);
  const WCHAR* wide = u"Sign On Screen";
  EXPECT_EQ(Find_wide_substring(wide, u"on s"), wide + 5);
  EXPECT_EQ(Find_wide_substring(wide, u"off"), nullptr);
  // An array rather than a literal, because the function changes the text in place.
  char upper[] = "mixed Case 1";
  EXPECT_STREQ(Upper_case_ascii(upper), "MIXED CASE 1");
}

TEST(TextFunctions, WideCopies) {
  WCHAR* copy = Duplicate_to_wide("caf\xE9");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"caf\u00E9");
  // The copy belongs to the caller and is released with free, not delete.
  std::free(copy);
  char narrow[4];
  // The size includes the terminator but the result does not: 4 bytes hold "abc" and a zero,
  // giving 3.
  EXPECT_EQ(Wide_to_narrow(narrow, u"abcdef", sizeof(narrow)), 3);
  EXPECT_STREQ(narrow, "abc");
}

TEST(TextFunctions, HexDigits) {
  EXPECT_EQ(Hex_digit_value('7'), 7);
  EXPECT_EQ(Hex_digit_value('b'), 11);
  EXPECT_EQ(Hex_digit_value('F'), 15);
  // A character that is no hex digit gives 0, just as '0' does, so a caller that must tell them
  // apart has to check first.
  EXPECT_EQ(Hex_digit_value('g'), 0);
  EXPECT_EQ(Hex_digit_byte('c'), 12);
  EXPECT_EQ(Hex_digit_value16('0'), 0);
}

TEST(TextFunctions, EscapedHexRoundTrip) {
  const BYTE bytes[] = {'A', 0x0D, 'B'};
  char text[32];
  // The count includes the terminator: six characters and a zero make 7. Unescape_hex_text below
  // counts data bytes only, so the same text gives 3.
  EXPECT_EQ(Format_escaped_hex(text, sizeof(text), bytes, 3), 7);
  EXPECT_STREQ(text, "A<0D>B");
  for (const char* escaped : {"A<0D>B", "A(0D)B", "A<0d>B"}) {
    BYTE back[8] = {};
    EXPECT_EQ(Unescape_hex_text(back, escaped, sizeof(back)), 3) << escaped;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), std::string("A\rB")) << escaped;
  }
  BYTE plain[8] = {};
  // A '<' that starts no complete escape is dropped and the text after it is kept.
  EXPECT_EQ(Unescape_hex_text(plain, "a<b", sizeof(plain)), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 2), "ab");
  // The escape gives 'A', then 'B' and 'C' fill the three bytes. No room is left for a terminator,
  // so the result is read by length.
  EXPECT_EQ(Unescape_hex_text(plain, "<41>BCDEF", 3), 3);  // bounded by the size
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 3), "ABC");
}

TEST(TextFunctions, EscapedHexNeverOverrunsAndAlwaysTerminates) {
  const BYTE bytes[] = {'x', 0x01, 'y'};
  struct Case {
    // An escape is written whole or not at all. "x<01>" needs 1 + 4 + 1 = 6 bytes, so size 5 stops
    // after "x" although there is room for part of the escape.
    int size;
    const char* text;
  } cases[] = {{1, ""}, {2, "x"}, {5, "x"}, {6, "x<01>"}, {7, "x<01>y"}};
  for (const Case& c : cases) {
    char text[16];
    // The filler shows an overrun: the byte just past the given size must still be '#'.
    std::memset(text, '#', sizeof(text));
    int written = Format_escaped_hex(text, c.size, bytes, 3);
    EXPECT_STREQ(text, c.text) << c.size;
    EXPECT_EQ(written, static_cast<int>(std::strlen(c.text)) + 1) << c.size;
    EXPECT_EQ(text[c.size], '#') << c.size;
  }
  WCHAR wide[16];
  // The wide form takes its size in characters, not bytes, and its count includes the terminator
  // too.
  EXPECT_EQ(Escape_to_hex_text(wide, 16, bytes, 3), 7);
  EXPECT_EQ(std::u16string(wide), u"x<01>y");
}

class TimeFunctions : public qx::test::DeviceTest {};

TEST_F(TimeFunctions, UnixSeconds) {
  qx::time::UseManualClock(86400000);  // 1970-01-02 00:00:00 UTC
  int64_t out = 0;
  EXPECT_EQ(Get_unix_time(&out), 86400);
  EXPECT_EQ(out, 86400);
  // The fields are year, month, day of week, day, hour, minute, second and millisecond: Sunday
  // 2001-09-09 01:46:40. Despite its name, Filetime_to_unix is given a SYSTEMTIME here.
  SYSTEMTIME time = {2001, 9, 0, 9, 1, 46, 40, 0};
  Filetime_to_unix(&time, &out);
  EXPECT_EQ(out, 1000000000);
}

// The clock's seconds are those of its calendar time, whole seconds toward
// 1970, at the ends of what the calendar holds and on either side of 1970.
TEST_F(TimeFunctions, UnixSecondsAreThoseOfTheCalendarTime) {
  const int64_t first = -11644473600000;  // 1601-01-01 00:00:00.000
  const int64_t last = 910670515200000 - 1;  // 30827-12-31 23:59:59.999
  // The values sit on both sides of second boundaries. Among them are 2147483648 s, one more than
  // a signed 32-bit count holds, and the last millisecond of the year 9999.
  for (const int64_t ms : {first, first + 999, first + 1000, int64_t{-1500}, int64_t{-1000}, int64_t{-1},
                           int64_t{0}, int64_t{999}, int64_t{1000}, int64_t{86400000}, int64_t{1000000000999},
                           int64_t{2147483648000}, int64_t{253402300799999}, last - 999, last}) {
    qx::time::UseManualClock(ms);
    SYSTEMTIME calendar;
    GetSystemTime(&calendar);
    int64_t expected = 0;
    // The expected value comes from the calendar time of the same clock, so this checks that the
    // two paths agree, rounding included.
    Filetime_to_unix(&calendar, &expected);
    int64_t out = 0;
    EXPECT_EQ(Get_unix_time(&out), expected) << ms;
    EXPECT_EQ(out, expected) << ms;
  }
}

class RegistryFunctions : public qx::test::DeviceTest {
 protected:
  // The reported version and the remembered platform answer outlive a test, so both are cleared
  // here or the next test would start with them.
  void TearDown() override {
    qx::sysinfo::ResetReported();
    Reset_aku5_platform_cache();
    DeviceTest::TearDown();
  }
  // A failed ASSERT_EQ leaves only this helper; the calling test goes on.
  void SetAku(const char16_t* value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\Versions", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry takes the size in bytes with the terminator: "5.1" is (3 + 1) * 2 = 8.
    RegSetValueExW(key, u"Aku", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((std::u16string(value).size() + 1) * 2));
    RegCloseKey(key);
  }
};

TEST_F(RegistryFunctions, ProductKeyStrings) {
  WCHAR* value = nullptr;
  EXPECT_EQ(Read_registry_string(nullptr, u"InstallDir", &value), 0);
  HKEY key;
  // Opening for reading does not create the key, while opening for writing does, so the order of
  // these two calls matters.
  ASSERT_EQ(Open_product_registry_key(u"", &key, KEY_READ), 0);  // does not exist yet
  ASSERT_EQ(Open_product_registry_key(u"", &key, KEY_WRITE), 1);
  const char16_t folder[] = u"\\Program Files\\Sablirox";
  RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
  RegCloseKey(key);
  EXPECT_EQ(Read_registry_string(u"", u"InstallDir", &value), 1);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string(value), folder);
  // The variable is both input and output: a failed read releases the string it held and leaves
  // null. It must therefore start as null or hold an earlier result.
  EXPECT_EQ(Read_registry_string(u"", u"Missing", &value), 0);
  EXPECT_EQ(value, nullptr);  // the old string was freed
}

TEST_F(RegistryFunctions, Aku5Platform) {
  struct Case {
    DWORD major, minor;
    const char16_t* aku;
    bool answer;
  } cases[] = {
      {5, 2, u".5.0.1", true}, {5, 2, u"5.1", true}, {5, 2, u"4.9", false},
      {5, 1, u"5.0", false},   {6, 0, u"5.0", false}, {5, 3, nullptr, false},
  };
  for (const Case& c : cases) {
    Reset_aku5_platform_cache();
    qx::registry::Reload();
    // The previous case left a value behind; without the deletion, the row with no level would
    // still find one.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Versions");
    if (c.aku) SetAku(c.aku);
    qx::sysinfo::SetReportedVersion(c.major, c.minor, 0);
    EXPECT_EQ(Is_aku5_platform(), c.answer) << c.major << "." << c.minor;
    // Asked once: later changes do not alter the answer.
    SetAku(c.answer ? u"4" : u"5");
    // For the 5.2 rows the new level would reverse the answer if it were read again; the other
    // rows are false either way.
    EXPECT_EQ(Is_aku5_platform(), c.answer);
  }
}

}  // namespace
