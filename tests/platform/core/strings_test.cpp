/*
 * Pins down the wide, narrow and size-bounded string functions, largely through tables whose rows
 * pair an input with its exact result. Wide text is UTF-16, so lengths, sizes and offsets count
 * 16-bit units, and a character above U+FFFF takes two. The table-driven bounded copies run in
 * buffers filled with '#', where a write past the allowed size shows as a changed unit. Truncation
 * is expected to leave terminated text and whole surrogate pairs.
 */
#include "platform/core/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The comparison functions promise a sign, not a size, so the tables hold only -1, 0 and 1: a
// result of 35 becomes 1 - 0 = 1, and -3 becomes 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(WideStrings, LengthsTolerateNullAndEmpty) {
  EXPECT_EQ(wcslen(u"abc"), 3u);
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(static_cast<const WCHAR*>(nullptr)), 0u);
  // The scan stops at the limit of 4 although the text has 6 units; in the next line the
  // terminator comes first.
  EXPECT_EQ(wcsnlen(u"abcdef", 4), 4u);
  EXPECT_EQ(wcsnlen(u"ab", 4), 2u);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The emoji is one character stored as two surrogates, hence 2.
  EXPECT_EQ(lstrlen(u"\U0001F600"), 2);
}

TEST(WideStrings, ComparisonsOrdinalAndCaseless) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int exact;     // wcscmp / lstrcmpW
    int caseless;  // _wcsicmp / lstrcmpiW
  };
  // The last rows give null a place in the order: below the empty string, and equal to another
  // null.
  const Case cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"abc", u"abd", -1, -1},
      {u"abc", u"ab", 1, 1},
      {u"", u"a", -1, -1},
      {u"Hello", u"hELLO", -1, 0},
      {u"a", u"B", 1, -1},  // ordinal 'a' > 'B', folded 'a' < 'b'
      {u"\u00C4\u00D6\u00DC", u"\u00E4\u00F6\u00FC", -1, 0},                      // ÄÖÜ / äöü
      {u"\u041F\u0420\u0418\u0412\u0415\u0422", u"\u043F\u0440\u0438\u0432\u0435\u0442", -1, 0},
      {u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2", -1, 0},  // final sigma folds to sigma
      {u"\u00C5", u"\u212B", -1, 0},                          // Å and the angstrom sign
      {u"\u00DF", u"ss", 1, 1},                               // no full folding: ß stays one
      {nullptr, u"", -1, -1},
      {u"", nullptr, 1, 1},
      {nullptr, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
    EXPECT_EQ(Sign(wcscmp(c.a, c.b)), c.exact);
    EXPECT_EQ(Sign(lstrcmpW(c.a, c.b)), c.exact);
    EXPECT_EQ(Sign(_wcsicmp(c.a, c.b)), c.caseless);
    EXPECT_EQ(Sign(lstrcmpi(c.a, c.b)), c.caseless);
    // Null rows stay out because CompareStringW answers a null string with 0, its failure value.
    if (c.a && c.b) {  // the one sort order of names agrees with both
      // Success is 1, 2 or 3 for less, equal and greater, so taking 2 away gives the table's -1, 0
      // or 1. A failure would give -2 and match no row.
      EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.a, -1, c.b, -1) - 2, c.caseless);
      EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, c.a, -1, c.b, -1) - 2, c.exact);
    }
  }
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  // The limit decides: three units agree, and the fourth sets X against Y.
  EXPECT_LT(wcsncmp(u"abcX", u"abcY", 4), 0);
  EXPECT_EQ(_wcsnicmp(u"HELLOx", u"helloy", 5), 0);
  EXPECT_NE(_wcsnicmp(u"HELLOx", u"helloy", 6), 0);
  // A limit beyond both terminators changes nothing, as the comparison ends where the strings do.
  EXPECT_EQ(_wcsnicmp(u"ab", u"AB", 10), 0);
}

TEST(WideStrings, CompareStringTakesLengthsAndRefusesBadInput) {
  // The lengths cut the strings to ABC and abc, so the x and y after them do not count.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"ABCx", 3, u"abcy", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"ab", 2, u"ABC", -1), CSTR_LESS_THAN);
  // With explicit lengths a zero unit is plain data: the comparison goes on past it and finds b
  // against a.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"a\0b", 3, u"a\0a", 3), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"", 0, u"", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A length of -1 means up to the terminator; -2 has no such meaning and fails.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"a", -2, u"a", -1), 0);
}

// Names sort by folded code units on every machine: digits first, then
// "_" (0x5F), then the letters, which fold to lower case (0x61 on).
TEST(WideStrings, OneSortOrderOfNames) {
  std::vector<std::u16string> names = {u"login", u"Zeta", u"_init", u"LOGOUT", u"alpha", u"10x", u"Alpha2"};
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    // std::sort needs a strict order, so the predicate must be false for equal names; accepting
    // CSTR_EQUAL as well would break its precondition.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  // After folding, alpha is a prefix of Alpha2 and goes first, and login precedes LOGOUT at the
  // fourth letter, i before o.
  const std::vector<std::u16string> expected = {u"10x", u"_init", u"alpha", u"Alpha2", u"login", u"LOGOUT", u"Zeta"};
  EXPECT_EQ(names, expected);
}

TEST(WideStrings, CaseMappingOfSingleUnits) {
  struct Case {
    WCHAR lower;
    WCHAR upper;
  };
  // Every pair is checked in both directions, so only letters that map back to each other belong
  // here. U+00FF pairs with U+0178, which shows that a fixed distance of 0x20 between the cases is
  // not enough.
  const Case pairs[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {u'\u00E4', u'\u00C4'}, {u'\u00FF', u'\u0178'},
      {u'\u0101', u'\u0100'}, {u'\u03C3', u'\u03A3'}, {u'\u0436', u'\u0416'},
      {u'\uFF41', u'\uFF21'},  // fullwidth a / A
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(towupper(c.lower), c.upper) << static_cast<int>(c.lower);
    EXPECT_EQ(towlower(c.upper), c.lower) << static_cast<int>(c.upper);
  }
  // Units without a simple single-unit mapping stay as they are.
  for (WCHAR same : {u'1', u'\u00DF', u'\xD83D', u'\xDE00', u'\u4E2D', u'-'}) {
    EXPECT_EQ(towupper(same), same);
    EXPECT_EQ(towlower(same), same);
  }
  // This mapping goes one way, as the capital of i is the plain I, so it cannot stand in the table
  // of pairs.
  EXPECT_EQ(towlower(u'\u0130'), u'i');  // dotted capital I
}

TEST(WideStrings, InPlaceCaseConversions) {
  // The sharp s and the surrogate pair have no single-unit counterpart and must come through
  // unchanged, so the text keeps its length and can be converted in place.
  WCHAR text[] = u"Gr\u00FC\u00DFe \u0434\u0440\u0443\u0433 \U0001F600!";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"GR\u00DC\u00DFE \u0414\u0420\u0423\u0413 \U0001F600!");
  EXPECT_EQ(CharLower(text), text);
  EXPECT_EQ(std::u16string(text), u"gr\u00FC\u00DFe \u0434\u0440\u0443\u0433 \U0001F600!");
  EXPECT_EQ(std::u16string(_wcsupr(text)), u"GR\u00DC\u00DFE \u0414\u0420\u0423\u0413 \U0001F600!");
  EXPECT_EQ(std::u16string(_wcslwr(text)), u"gr\u00FC\u00DFe \u0434\u0440\u0443\u0433 \U0001F600!");
  EXPECT_EQ(_wcsupr(nullptr), nullptr);

  // The single-character form: the character travels in the pointer.
  auto single = [](WCHAR c) { return reinterpret_cast<WCHAR*>(static_cast<uintptr_t>(c)); };
  // A value that fits in 16 bits is taken as a character, not an address: 0x00E9 comes back as
  // 0x00C9 and no memory is read through it.
  EXPECT_EQ(CharUpperW(single(u'\u00E9')), single(u'\u00C9'));
  EXPECT_EQ(CharLowerW(single(u'Q')), single(u'q'));
  EXPECT_EQ(CharUpperW(nullptr), nullptr);
}

TEST(WideStrings, Searches) {
  const WCHAR* text = u"one two one";
  EXPECT_EQ(wcschr(text, u'o'), text);
  EXPECT_EQ(wcsrchr(text, u'o'), text + 8);
  EXPECT_EQ(wcschr(text, u'x'), nullptr);
  // The terminator belongs to the searched range, so looking for 0 yields its address, 11 units
  // in.
  EXPECT_EQ(wcschr(text, 0), text + 11);
  EXPECT_EQ(wcsrchr(text, 0), text + 11);
  EXPECT_EQ(wcsstr(text, u"one"), text);
  // Starting one unit later misses the match at 0 and finds the next one at 8.
  EXPECT_EQ(wcsstr(text + 1, u"one"), text + 8);
  EXPECT_EQ(wcsstr(text, u"two one"), text + 4);
  EXPECT_EQ(wcsstr(text, u"onex"), nullptr);
  EXPECT_EQ(wcsstr(text, u""), text);
  EXPECT_EQ(wcsstr(u"", u"a"), nullptr);
  EXPECT_EQ(wcschr(static_cast<const WCHAR*>(nullptr), u'a'), nullptr);
  EXPECT_EQ(wcsstr(static_cast<const WCHAR*>(nullptr), u"a"), nullptr);

  WCHAR writable[] = u"a=b";
  // A writable string must yield a writable pointer, or this line would not compile.
  WCHAR* equals = wcschr(writable, u'=');
  ASSERT_NE(equals, nullptr);
  *equals = 0;
  EXPECT_EQ(std::u16string(writable), u"a");
}

TEST(WideStrings, CopiesAndDuplicates) {
  WCHAR buffer[16];
  EXPECT_EQ(wcscpy(buffer, u"ab"), buffer);
  EXPECT_EQ(std::u16string(wcscat(buffer, u"cd")), u"abcd");
  // Each call returns its destination, which lets lstrcat append to what lstrcpy has just written.
  EXPECT_EQ(std::u16string(lstrcat(lstrcpy(buffer, u"x"), u"y")), u"xy");

  WCHAR padded[5] = {u'#', u'#', u'#', u'#', u'#'};
  wcsncpy(padded, u"ab", 4);
  // Two letters and two zeros of padding use up the limit of 4, and the fifth unit stays '#'. The
  // explicit length of 5 keeps the comparison from stopping at the first zero.
  EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"ab\0\0#", 5));
  wcsncpy(padded, u"abcdef", 3);  // C: no terminator when the source is longer
  // The zero in the fourth place is left over from the padding above; this call wrote only a, b
  // and c.
  EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"abc\0#", 5));

  WCHAR* copy = _wcsdup(u"dup\u00E9");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"dup\u00E9");
  // The duplicate belongs to the caller and is released with free.
  free(copy);
  EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(WideStrings, LstrcpynIsBoundedAndTerminates) {
  struct Case {
    const char16_t* source;
    int size;
    std::u16string expected;
  };
  // The size includes the terminator: hello fits in 6, while 5 leaves room for hell. For the
  // emoji, size 4 has room for three units, which would take only the first surrogate, so the copy
  // ends after ab.
  const Case cases[] = {
      {u"hello", 10, u"hello"},
      {u"hello", 6, u"hello"},
      {u"hello", 5, u"hell"},
      {u"hello", 1, u""},
      {u"ab\U0001F600", 4, u"ab"},  // never half a pair
      {u"ab\U0001F600", 5, u"ab\U0001F600"},
      {nullptr, 4, u""},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> buffer(12, u'#');
    EXPECT_EQ(lstrcpynW(buffer.data(), c.source, c.size), buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), c.expected) << c.size;
    // The first unit past the given size must still be filler; the 12 units of buffer leave room
    // to look there even for size 10.
    EXPECT_EQ(buffer[c.size], u'#') << c.size;
  }
  WCHAR untouched = u'#';
  // Size 0 has no room even for a terminator, so nothing at all is written.
  lstrcpyn(&untouched, u"abc", 0);
  EXPECT_EQ(untouched, u'#');
  EXPECT_EQ(lstrcpynW(nullptr, u"abc", 4), nullptr);
}

TEST(WideStrings, WcstolAndWcstoul) {
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    // Offset of the first unit not used by the number; 0 when no number was found, even if spaces
    // or a sign were read.
    size_t end;
    bool range;
  };
  // Base 0 takes the base from the prefix: the tab, the sign, 0x and 1A make 6 units and -(16 +
  // 10) = -26, while 019 is octal and stops at the 9 with value 1. Results clamp to 32 bits
  // whatever the width of the host's long, yet the digits are still consumed to the end. Bases 1
  // and 37 lie outside 2 to 36 and read nothing.
  const Case signedCases[] = {
      {u"  123abc", 10, 123, 5, false},
      {u"\t-0x1A", 0, -26, 6, false},
      {u"0x1A", 16, 26, 4, false},
      {u"1A", 16, 26, 2, false},
      {u"0x", 16, 0, 1, false},  // the 0 is the number, the x is not
      {u"0xg", 0, 0, 1, false},
      {u"017", 0, 15, 3, false},
      {u"019", 0, 1, 2, false},
      {u"777", 8, 511, 3, false},
      {u"+z", 36, 35, 2, false},
      {u"101", 2, 5, 3, false},
      {u"", 10, 0, 0, false},
      {u"  -", 10, 0, 0, false},
      {u"2147483647", 10, INT32_MAX, 10, false},
      {u"2147483648", 10, INT32_MAX, 10, true},
      {u"-2147483648", 10, INT32_MIN, 11, false},
      {u"-2147483649", 10, INT32_MIN, 11, true},
      {u"99999999999999999999999x", 10, INT32_MAX, 23, true},
      {u"12", 1, 0, 0, false},
      {u"12", 37, 0, 0, false},
  };
  for (const Case& c : signedCases) {
    WCHAR* end = nullptr;
    // A successful conversion does not clear errno, so an ERANGE from the row before would be
    // taken for this row's.
    errno = 0;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << c.base;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end);
    EXPECT_EQ(errno == ERANGE, c.range);
  }

  struct UnsignedCase {
    const char16_t* text;
    int base;
    ULONG value;
    bool range;
  };
  // A minus sign negates within 32 bits, so -1 becomes 0xFFFFFFFF without a range error. In
  // -4294967296 the digits alone exceed the range, which clamps the value and sets ERANGE.
  const UnsignedCase unsignedCases[] = {
      {u"4294967295", 10, 0xFFFFFFFFu, false},
      {u"4294967296", 10, 0xFFFFFFFFu, true},
      {u"-1", 10, 0xFFFFFFFFu, false},
      {u"-4294967296", 10, 0xFFFFFFFFu, true},
      {u"0xFFFFFFFF", 0, 0xFFFFFFFFu, false},
      {u"ffffffff", 16, 0xFFFFFFFFu, false},
      {u"1ffffffff", 16, 0xFFFFFFFFu, true},
      {u"0777", 0, 0777u, false},
  };
  for (const UnsignedCase& c : unsignedCases) {
    errno = 0;
    EXPECT_EQ(wcstoul(c.text, nullptr, c.base), c.value) << static_cast<const void*>(c.text);
    EXPECT_EQ(errno == ERANGE, c.range);
  }

  EXPECT_EQ(_wtoi(u" 42x"), 42);
  EXPECT_EQ(_wtoi(u"-7"), -7);
  // The base is always 10 here, so reading stops at the x and leaves 0.
  EXPECT_EQ(_wtoi(u"0x10"), 0);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(WideStrings, CharacterClasses) {
  for (WCHAR c : {u' ', u'\t', u'\n', u'\r', u'\u3000', u'\u00A0'}) EXPECT_TRUE(iswspace(c)) << static_cast<int>(c);
  for (WCHAR c : {u'a', u'0', u'\u00E9'}) EXPECT_FALSE(iswspace(c)) << static_cast<int>(c);
  EXPECT_TRUE(iswdigit(u'7'));
  EXPECT_FALSE(iswdigit(u'a'));
  EXPECT_TRUE(iswalpha(u'\u00E9'));
  EXPECT_TRUE(iswalpha(u'\u0416'));
  EXPECT_FALSE(iswalpha(u'1'));
  EXPECT_TRUE(iswalnum(u'1'));
  EXPECT_TRUE(iswalnum(u'x'));
  EXPECT_FALSE(iswalnum(u'-'));
  for (WCHAR c : {u'0', u'9', u'a', u'F'}) EXPECT_TRUE(iswxdigit(c)) << static_cast<int>(c);
  for (WCHAR c : {u'g', u'G', u' '}) EXPECT_FALSE(iswxdigit(c)) << static_cast<int>(c);
}

TEST(NarrowStrings, AsciiFoldingOnly) {
  EXPECT_EQ(_stricmp("HeLLo", "hello"), 0);
  // Folding decides the order: a is 0x61 and b is 0x62, though the unfolded B, 0x42, would sort
  // first.
  EXPECT_LT(_stricmp("a", "B"), 0);
  EXPECT_GT(_stricmp("abc", "AB"), 0);
  EXPECT_NE(_stricmp("\xC4", "\xE4"), 0);  // Ä and ä in 1252 are not folded
  EXPECT_EQ(_strnicmp("/TR:5", "/tr", 3), 0);
  EXPECT_NE(_strnicmp("/TX", "/tr", 3), 0);
  EXPECT_LT(_stricmp(nullptr, ""), 0);
  EXPECT_EQ(_stricmp(nullptr, nullptr), 0);

  char text[] = "MiXeD \xE4\xC4 1";
  // The bytes 0xE4 and 0xC4 are outside ASCII and pass through both conversions untouched.
  EXPECT_STREQ(_strupr(text), "MIXED \xE4\xC4 1");
  EXPECT_STREQ(_strlwr(text), "mixed \xE4\xC4 1");
  char* copy = _strdup("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "copy");
  free(copy);
  EXPECT_EQ(_strdup(nullptr), nullptr);
}

TEST(SafeStrings, CopyIsBoundedAndTerminated) {
  struct Case {
    size_t size;
    const char16_t* source;
    size_t count;  // StringCchCopyN's limit
    HRESULT result;
    std::u16string text;
  };
  // A copy that does not fit still leaves the longest prefix with its terminator, and a null
  // source leaves an empty string. In the row with size 3 and count 3, the count would allow hel,
  // but the terminator needs one of the three units, so he remains and the call reports the short
  // buffer.
  const Case cases[] = {
      {8, u"hello", SIZE_MAX, S_OK, u"hello"},
      {6, u"hello", SIZE_MAX, S_OK, u"hello"},
      {5, u"hello", SIZE_MAX, STRSAFE_E_INSUFFICIENT_BUFFER, u"hell"},
      {1, u"hello", SIZE_MAX, STRSAFE_E_INSUFFICIENT_BUFFER, u""},
      {4, u"ab\U0001F600", SIZE_MAX, STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},
      {5, u"ab\U0001F600", SIZE_MAX, S_OK, u"ab\U0001F600"},
      {8, u"hello", 3, S_OK, u"hel"},
      {3, u"hello", 3, STRSAFE_E_INSUFFICIENT_BUFFER, u"he"},
      {8, u"hi", 5, S_OK, u"hi"},
      {8, nullptr, SIZE_MAX, STRSAFE_E_INVALID_PARAMETER, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " count " << c.count);
    std::vector<WCHAR> buffer(10, u'#');
    // SIZE_MAX marks the rows without a limit, which go to the plain copy.
    HRESULT result = c.count == SIZE_MAX ? StringCchCopyW(buffer.data(), c.size, c.source)
                                         : StringCchCopyNW(buffer.data(), c.size, c.source, c.count);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.size], u'#');
  }
  WCHAR untouched = u'#';
  // With size 0 not even the terminator may be written, so the call fails and leaves the unit
  // alone.
  EXPECT_EQ(StringCchCopy(&untouched, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(untouched, u'#');
  EXPECT_EQ(StringCchCopyW(nullptr, 4, u"x"), STRSAFE_E_INVALID_PARAMETER);

  char narrow[4];
  EXPECT_EQ(StringCchCopyA(narrow, sizeof narrow, "abc"), S_OK);
  EXPECT_EQ(StringCchCopyA(narrow, sizeof narrow, "abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(StringCchCopyNA(narrow, sizeof narrow, "abcd", 2), S_OK);
  EXPECT_STREQ(narrow, "ab");
}

TEST(SafeStrings, CatAppendsWithinTheSize) {
  WCHAR buffer[8] = u"ab";
  EXPECT_EQ(StringCchCatW(buffer, 8, u"cd"), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  // Joining the two needs 8 letters and a terminator, 9 units in all; e, f and g still go in
  // before the error is returned.
  EXPECT_EQ(StringCchCat(buffer, 8, u"efgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");
  EXPECT_EQ(StringCchCatW(buffer, 8, u"x"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");

  WCHAR pair[6] = u"abc";
  // Beside the terminator there is room for five units, so d fits and one is left. That is too
  // little for the pair, which is dropped whole.
  EXPECT_EQ(StringCchCatW(pair, 6, u"d\U0001F600"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(pair), u"abcd");

  WCHAR limited[8] = u"ab";
  // The count limits what is appended, not the total: two units join the two already there.
  EXPECT_EQ(StringCchCatNW(limited, 8, u"cdef", 2), S_OK);
  EXPECT_EQ(std::u16string(limited), u"abcd");

  // A destination without a terminator inside its size is refused untouched.
  WCHAR unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(StringCchCatW(unterminated, 3, u"a"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(std::u16string(unterminated, 3), u"xyz");
  EXPECT_EQ(StringCchCatW(buffer, 8, nullptr), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchCatW(buffer, 0, u"a"), STRSAFE_E_INVALID_PARAMETER);

  char narrow[6] = "ab";
  EXPECT_EQ(StringCchCatA(narrow, sizeof narrow, "cdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(narrow, "abcde");
  char narrowLimited[6] = "a";
  EXPECT_EQ(StringCchCatNA(narrowLimited, sizeof narrowLimited, "bcdef", 2), S_OK);
  EXPECT_STREQ(narrowLimited, "abc");
}

TEST(SafeStrings, Length) {
  size_t length = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 10, &length), S_OK);
  EXPECT_EQ(length, 3u);
  // The size has to cover the terminator, so abc passes with 4 and fails with 3.
  EXPECT_EQ(StringCchLengthW(u"abc", 4, &length), S_OK);
  EXPECT_EQ(StringCchLength(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
  // Failure resets the length to 0 instead of leaving the 3 from the earlier call.
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 10, &length), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchLengthW(u"", 0, &length), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(StringCchLengthA("abcd", 10, &length), S_OK);
  EXPECT_EQ(length, 4u);
  // The length pointer is optional; the call then only checks that the text ends within the size.
  EXPECT_EQ(StringCchLengthA("abcd", 10, nullptr), S_OK);
}

TEST(WideCutPoint, NeverSplitsAPair) {
  const WCHAR text[] = u"ab\U0001F600c";  // a b lead trail c
  struct Case {
    size_t length;
    size_t room;
    size_t cut;
  };
  // Room 3 would end between lead and trail, so the cut falls back to 2, while room 4 ends just
  // after the pair. With a length no greater than the room, the whole length is kept.
  const Case cases[] = {{5, 10, 5}, {5, 5, 5}, {5, 4, 4}, {5, 3, 2}, {5, 2, 2}, {5, 0, 0},
                        {3, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(qx::WideCutPoint(text, c.length, c.room), c.cut) << c.length << "/" << c.room;
  }
  const WCHAR lone[] = u"a\xD800x";
  // The unit after the lead is x, not a trail, so a cut between them splits nothing and the full
  // room of 2 is used.
  EXPECT_EQ(qx::WideCutPoint(lone, 3, 2), 2u);  // a lone lead is a character of its own
}

}  // namespace
