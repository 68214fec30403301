// The layout grid and its copy into the screen view's reformatted planes.
#include <gtest/gtest.h>

#include <vector>

#include "shared/reformat/screen_modifications.h"

namespace {

TEST(ScreenModificationsTest, ANewSizeGivesABlankGridInAttributeSeven) {
  CScreenModifications layout;
  ASSERT_TRUE(layout.SetSize(3, 4, 9));
  EXPECT_EQ(layout.m_dwCellCapacity, 12u);
  EXPECT_EQ(layout.m_wFontSize, 9);
  for (DWORD i = 0; i < 12; ++i) {
    EXPECT_EQ(layout.m_pChars[i], u' ');
    EXPECT_EQ(layout.m_pAttributes[i], 7u);
  }
  ASSERT_TRUE(layout.SetSize(0, 4, 0));
  EXPECT_EQ(layout.m_pChars, nullptr);
  EXPECT_EQ(layout.m_dwCellCapacity, 0u);
}

TEST(ScreenModificationsTest, TheCopyFillsTheCallersPlanesAndCopiesTheOverlap) {
  CScreenModifications layout;
  layout.SetSize(2, 3, 0);
  for (int i = 0; i < 6; ++i) {
    layout.m_pChars[i] = static_cast<WORD>(u'a' + i);
    layout.m_pAttributes[i] = 0x20 + i;
  }
  // The caller's planes: 3 rows of 2 columns (stride 3).
  std::vector<WORD> chars(9, u'#');
  std::vector<ScriptingChars> scripting(9, ScriptingChars{1, 1});
  std::vector<DisplayAttribute> attributes(9, 0);
  Copy_reformatted_screen(&layout, chars.data(), scripting.data(), attributes.data(), 3, 2);
  const std::u16string expected = u"ab de    ";
  for (int i = 0; i < 9; ++i) EXPECT_EQ(chars[i], expected[i]) << i;
  EXPECT_EQ(attributes[4], 0x24u);
  EXPECT_EQ(attributes[8], 7u);
  EXPECT_EQ(scripting[0].first, 0);
  // The build clears the grid with the blank attribute (no items yet).
  EXPECT_EQ(Build_reformatted_screen(&layout, chars.data(), scripting.data(), attributes.data(), 0,
                                     0, 3, 2, 0x0F),
            1);
  EXPECT_EQ(layout.m_pChars[0], u' ');
  EXPECT_EQ(layout.m_pAttributes[5], 0x0Fu);
  EXPECT_EQ(Build_reformatted_screen(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), 0);
}

}  // namespace
