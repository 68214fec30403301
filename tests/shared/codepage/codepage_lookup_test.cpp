// The code-page list and its lookups from shared/ alone, as a desktop
// tool's code-page choice uses them.
#include <gtest/gtest.h>

#include <string>

#include "shared/codepage/codepage_list.h"

namespace {

// 12345 is not in the list, yet the lookups still answer it with the "other" script and zeros, so
// a caller can ask about a number without finding its entry first.
TEST(SharedCodePages, LookupsOfTheList) {
  struct Case {
    DWORD codePage;
    DWORD script;
    DWORD rightToLeft;
    DWORD doubleByte;
    bool listed;
  } cases[] = {
      {437, CPSCRIPT_OTHER, 0, 0, true},
      {932, CPSCRIPT_JAPANESE, 0, 1, true},
      {950, CPSCRIPT_TRADITIONAL_CHINESE, 0, 1, true},
      {1256, CPSCRIPT_OTHER, 1, 0, true},
      {65001, CPSCRIPT_UNICODE, 0, 0, true},
      {12345, CPSCRIPT_OTHER, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The checks share their lines for all rows, so a failure needs the code page printed with it.
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(Get_code_page_script(c.codePage), c.script);
    EXPECT_EQ(Is_right_to_left_code_page(c.codePage), c.rightToLeft);
    EXPECT_EQ(Is_double_byte_code_page(c.codePage), c.doubleByte);
    EXPECT_EQ(Find_code_page_entry(c.codePage) != nullptr, c.listed);
  }
  EXPECT_EQ(Find_code_page_entry(0), nullptr);
  const WCHAR* name = Get_code_page_display_name(437);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"United States (OEM) - CP437");
  // Name and number lead back to each other. A null name gives 0, which is free to mean "none"
  // because no entry has the number 0, as checked above.
  EXPECT_EQ(Find_code_page_by_name(name), 437u);
  EXPECT_EQ(Find_code_page_by_name(nullptr), 0u);
  EXPECT_EQ(Find_code_page_font_charset(12345), 1u);  // the default character set
}

TEST(SharedCodePages, EbcdicPagesCarryTheirHostIds) {
  EXPECT_EQ(Is_builtin_ebcdic_code_page(37), 1u);
  EXPECT_EQ(Is_ebcdic_code_page(37), 1u);
  EXPECT_EQ(Is_ebcdic_code_page(437), 0u);
  // Preset to 99, so the 37 below can only have been written by the call.
  DWORD cpgid = 99, gcsgid = 99;
  ASSERT_EQ(Get_code_page_host_ids(37, &cpgid, &gcsgid), 1);
  EXPECT_EQ(cpgid, 37u);
  EXPECT_NE(gcsgid, 0u);
  // cpgid still holds 37 from the call before, so finding 0 shows that a failed lookup clears it.
  EXPECT_EQ(Get_code_page_host_ids(437, &cpgid, &gcsgid), 0);
  EXPECT_EQ(cpgid, 0u);
  EXPECT_EQ(Find_family_code_page(CPSCRIPT_JAPANESE, CPKIND_5555), 40932u);
  EXPECT_EQ(Find_family_code_page(CPSCRIPT_OTHER, CPKIND_3270), 37u);
  // A kind that does not exist gives 0 as well.
  EXPECT_EQ(Find_family_code_page(CPSCRIPT_OTHER, 99), 0u);
}

}  // namespace
