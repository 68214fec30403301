#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/text/text.h"

namespace {

struct FitCase {
  const char* text;
  int limit;
  int expected;
};

TEST(Utf8FitLength, CutsNeverSplitASequence) {
  const FitCase cases[] = {
      {"abc", 5, 3},                 // fits whole
      {"abcdef", 4, 4},              // plain cut
      {"ab\xC3\xA9", 3, 2},          // e-acute would be split
      {"ab\xC3\xA9", 4, 4},          // ends exactly after it
      {"a\xE2\x82\xAC" "b", 2, 1},   // euro sign, cut after its first byte
      {"a\xE2\x82\xAC" "b", 3, 1},   // and after its second
      {"a\xE2\x82\xAC" "b", 4, 4},
      {"\xF0\x9F\x98\x80xy", 3, 0},  // a four-byte character at the start
      {"ab\x80\x80\x80\x80z", 4, 4}, // stray continuation bytes are cut as bytes
      {"abc", 0, 0},
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(Utf8_fit_length(c.text, -1, c.limit), c.expected) << c.text << " " << c.limit;
  EXPECT_EQ(Utf8_fit_length("ab\xC3\xA9zz", 4, 3), 2);  // an explicit length
  EXPECT_EQ(Utf8_fit_length(nullptr, -1, 9), 0);
}

TEST(CompareNoCase, FoldsAsciiLettersOnly) {
  EXPECT_EQ(Compare_no_case("Logon", "LOGON"), 0);
  EXPECT_LT(Compare_no_case("abc", "ABD"), 0);
  EXPECT_GT(Compare_no_case("abcd", "ABC"), 0);
  EXPECT_NE(Compare_no_case("\xC3\xA9", "\xC3\x89"), 0);  // é and É differ
  EXPECT_GT(Compare_no_case("a_", "Ab"), 0);  // letters fold to upper case: '_' follows 'B'
}

}  // namespace
