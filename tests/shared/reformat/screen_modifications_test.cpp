// The layout grid, its copy into the screen view's reformatted planes, and
// the layouts their items build from a host screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/reformat/screen_modifications.h"
#include "tests/shared/reformat/host_screen.h"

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
  // Zero rows count as success: the call returns true, but the grid is gone, so the pointers must
  // not be read afterwards.
  ASSERT_TRUE(layout.SetSize(0, 4, 0));
  EXPECT_EQ(layout.m_pChars, nullptr);
  EXPECT_EQ(layout.m_dwCellCapacity, 0u);
}

// The layout is 2 by 3 with rows "abc" and "def", the target 3 by 2, so each side has cells that
// the other lacks.
TEST(ScreenModificationsTest, TheCopyFillsTheCallersPlanesAndCopiesTheOverlap) {
  CScreenModifications layout;
  layout.SetSize(2, 3, 0);
  for (int i = 0; i < 6; ++i) {
    layout.m_pChars[i] = static_cast<WORD>(u'a' + i);
    layout.m_pAttributes[i] = 0x20 + i;
  }
  // The caller's planes: 3 rows of 2 columns (stride 3).
  std::vector<WORD> chars(9, u'#');
  // The planes start with values that the copy must replace, so a cell left untouched shows up in
  // the checks.
  std::vector<ScriptingChars> scripting(9, ScriptingChars{1, 1});
  std::vector<DisplayAttribute> attributes(9, 0);
  // The last two arguments are rows and columns. The planes have one cell more per row than the
  // columns, hence nine cells for 3 rows of 2.
  Copy_reformatted_screen(&layout, chars.data(), scripting.data(), attributes.data(), 3, 2);
  // Read in rows of three: "ab" and "de" with a blank in the extra cell, then a blank row. The
  // layout's third column, "c" and "f", has no place and is dropped.
  const std::u16string expected = u"ab de    ";
  for (int i = 0; i < 9; ++i) EXPECT_EQ(chars[i], expected[i]) << i;
  // Index 4 is row 1, column 1 with a stride of 3. The layout's own stride is also 3, so the value
  // is 0x20 + 4.
  EXPECT_EQ(attributes[4], 0x24u);
  EXPECT_EQ(attributes[8], 7u);
  EXPECT_EQ(scripting[0].first, 0);
  // The build clears the grid with the blank attribute (no items yet).
  EXPECT_EQ(Build_reformatted_screen(&layout, chars.data(), scripting.data(), attributes.data(), 0,
                                     0, 3, 2, 0x0F),
            1);
  // The letters put in by hand are gone: a build starts from a blank grid, so only items can leave
  // something in it.
  EXPECT_EQ(layout.m_pChars[0], u' ');
  EXPECT_EQ(layout.m_pAttributes[5], 0x0Fu);
  // Without a layout the build returns 0, which lets a caller tell it from the 1 of a finished
  // build.
  EXPECT_EQ(Build_reformatted_screen(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), 0);
}

}  // namespace

// --- Layouts built from their items ---------------------------------------------------

namespace {

using qx::test::reformat::HostScreen;
using qx::test::reformat::TestServices;

// Every test starts with a 24 by 80 host screen and a smaller 16 by 40 layout. Tests add items,
// call Build and then read the grid through Row and AttributeAt. The host texts carry different
// attribute bits above the low byte, so a test can see which of them survive a restyle.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() : host_(24, 80), layout_(&services_.services) {
    layout_.SetSize(16, 40, 0);
    host_.Put(0, 35, u"Sign On");
    host_.Put(5, 10, u"User  . . .", 0x00010007);
    host_.Put(6, 10, u"Password", 0x08000007);
  }
  // The item joins the layout before its position and text are set, and the tests never delete it.
  // The returned pointer is for later checks. The attribute is 0x0F, which differs from the blank
  // 0x07 that Build uses.
  CReformatActionText* AddText(int row, int column, const std::string& text, int sizeMode = 0) {
    auto* item = new CReformatActionText;
    layout_.AddItem(item);
    item->SetPosition(row, column);
    item->SetText(text.c_str(), 0x0F, sizeMode);
    return item;
  }
  // The source position counts in host cells, the target position in layout cells. No style is set
  // here, so tests that need one call SetStyle on the returned item before Build.
  CReformatActionCopyRegion* AddRegion(int sourceRow, int sourceColumn, int targetRow, int targetColumn,
                                       int height, int width) {
    auto* item = new CReformatActionCopyRegion;
    item->m_nSourceRow = sourceRow;
    item->m_nSourceColumn = sourceColumn;
    item->SetPosition(targetRow, targetColumn);
    item->m_nHeight = height;
    item->m_nWidth = width;
    layout_.AddItem(item);
    return item;
  }
  // Can be called again after the host, the cursor or the services have changed. A failed
  // assertion leaves only this helper, and the calling test goes on.
  void Build() {
    ASSERT_EQ(Build_reformatted_screen(&layout_, host_.Chars(), host_.ScriptingPlane(), host_.Attributes(),
                                       host_.CursorRow(), host_.CursorColumn(), host_.Rows(), host_.Columns(),
                                       0x0007),
              1);
  }
  // A row of the grid, markers as digits.
  std::u16string Row(int row, int from = 0, int count = -1) {
    // A negative count means up to the right edge of the layout.
    if (count < 0) count = layout_.m_wColumns - from;
    std::u16string text;
    for (int column = from; column < from + count; ++column) {
      const WORD c = layout_.m_pChars[layout_.CellIndex(row, column)];
      // Cell values 0 to 4 would not be readable in a failure message. A real digit character
      // gives the same result as a marker, so texts meant to show markers should not contain
      // digits.
      text += c < 5 ? static_cast<char16_t>(u'0' + c) : static_cast<char16_t>(c);
    }
    return text;
  }
  DisplayAttribute AttributeAt(int row, int column) { return layout_.m_pAttributes[layout_.CellIndex(row, column)]; }

  // The order of these members matters: the layout is constructed with a pointer into the
  // services, so they must be declared first, to be built before it and destroyed after it.
  TestServices services_;
  HostScreen host_;
  CScreenModifications layout_;
};

TEST_F(LayoutTest, TextsLayOutWideThaiAndDoubleSizedCharacters) {
  struct Case {
    const char* what;
    // The wide case splits its literal before the "b", because a hexadecimal escape would take the
    // "b" as one more digit.
    std::string utf8;
    int sizeMode;
    // A wide character is followed by a cell of 1 and a double-width one by 2. With double height
    // the upper row uses 3 and the lower row 4. The Thai consonant takes one cell in all, so "x"
    // comes right after it.
    std::u16string cells;
    std::u16string lower;  // the row below, for double height
  } cases[] = {
      {"plain", "Hi!", 0, u"Hi!", u""},
      {"wide", "a\xE4\xB8\x80" "b", 0, u"a\u4E001b", u""},
      {"Thai consonant with a vowel and a tone", "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB9\x88x", 0, u"\u0E01x", u""},
      {"double width", "AB", 1, u"A2B2", u""},
      {"double width and height", "AB", 2, u"A3B3", u"A4B4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layout_.SetSize(16, 40, 0);
    CReformatActionText* text = AddText(3, 0, c.utf8, c.sizeMode);
    Build();
    EXPECT_EQ(Row(3, 0, static_cast<int>(c.cells.size())), c.cells);
    // For double height this is the width of one row: "AB" counts 4 cells and not 8.
    EXPECT_EQ(text->GetCellCount(), static_cast<int>(c.cells.size()));
    if (!c.lower.empty()) {
      EXPECT_EQ(Row(4, 0, static_cast<int>(c.lower.size())), c.lower);
    }
  }
  // The Thai cell carries its vowel and tone as combining characters.
  layout_.SetSize(16, 40, 0);
  AddText(3, 0, "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB9\x88");
  Build();
  // The pair holds the marks in text order: the vowel U+0E34 first, then the tone U+0E48.
  EXPECT_EQ(layout_.m_pScriptingChars[layout_.CellIndex(3, 0)], (ScriptingChars{0x0E34, 0x0E48}));
}

TEST_F(LayoutTest, TextsAreCutToTheirCellsAndToTheGrid) {
  layout_.SetSize(24, 80, 0);
  // The limit of 132 cells applies to the item itself, before any build and apart from the 80
  // columns of the grid.
  CReformatActionText* longText = AddText(0, 0, std::string(140, 'x'));
  EXPECT_EQ(longText->GetCellCount(), 132) << "140 characters keep their first 132 cells";
  CReformatActionText* edge = AddText(2, 75, "0123456789");
  Build();
  EXPECT_EQ(Row(2, 70), u"     01234") << "column 75 of 80 shows the first 5 cells";
  // Cutting at the edge of the grid only affects what is drawn; the item keeps its full ten cells.
  EXPECT_EQ(edge->GetCellCount(), 10);
  EXPECT_EQ(AttributeAt(2, 75), 0x0Fu);
  // The cell left of the text still has the blank attribute from Build, so the item colours
  // nothing before its own column.
  EXPECT_EQ(AttributeAt(2, 74), 0x07u);
}

TEST_F(LayoutTest, AVariableShowsItsNameInStarsUntilItExistsThenItsValue) {
  CReformatActionText* item = new CReformatActionText;
  layout_.AddItem(item);
  item->SetPosition(1, 0);
  item->SetVariable("Total", 0x0F, 0);
  Build();
  EXPECT_EQ(Row(1, 0, 8), u"*Total* ");
  // The name is found although its case differs from "Total", and the value is read at build time,
  // so the item needs no change.
  services_.numbers = {{"TOTAL", 42}};
  Build();
  EXPECT_EQ(Row(1, 0, 8), u"42      ");
  // The number is still there, so this also shows that a string wins over a number of the same
  // name.
  services_.strings = {{"total", "Ready"}};
  Build();
  EXPECT_EQ(Row(1, 0, 8), u"Ready   ");
  const ReformatRect region = item->GetRegion();
  // The right edge is inclusive: column 0 plus 20 cells ends at 19, though the value shown is much
  // shorter.
  EXPECT_EQ(region.right, 19) << "a variable is at least 20 cells wide";
}

TEST_F(LayoutTest, CopyRegionsCopyPlainOrRestyleWhileTheCursorIsInside) {
  CReformatActionCopyRegion* region = AddRegion(5, 10, 2, 0, 2, 11);
  // Style 2 restyles only while the host cursor is in the source area, here rows 5 to 6 and
  // columns 10 to 20.
  region->SetStyle(2, 0x00000070, kSizeNormal);
  host_.Cursor(0, 0);
  Build();
  EXPECT_EQ(Row(2, 0, 11), u"User  . . .");
  EXPECT_EQ(AttributeAt(2, 0), 0x00010007u) << "plain: the host's attribute";
  EXPECT_EQ(layout_.m_nCursorRow, 0);
  host_.Cursor(6, 12);
  Build();
  EXPECT_EQ(Row(3, 0, 8), u"Password");
  // The host's 0x00010007 has no bit inside the mask 0xFE600000, so only the new 0x70 is left.
  EXPECT_EQ(AttributeAt(2, 0), 0x00000070u) << "restyled: the flags outside 0xFE600000 go";
  // Of the host's 0x08000007 the mask keeps 0x08000000, and 0x70 replaces the rest.
  EXPECT_EQ(AttributeAt(3, 0), 0x08000070u) << "restyled: the column separators stay";
  // The cursor moves with the copied cells: row 6 - 5 + 2 = 3 and column 12 - 10 + 0 = 2.
  EXPECT_EQ(layout_.m_nCursorRow, 3);
  EXPECT_EQ(layout_.m_nCursorColumn, 2);
}

TEST_F(LayoutTest, DoubleWidthRestylingDoublesEveryCell) {
  host_.Put(10, 0, u"ABCDEFGH");
  CReformatActionCopyRegion* region = AddRegion(10, 0, 0, 0, 1, 8);
  region->SetStyle(kRestyleAlways, 0x1F, kSizeDoubleWidth);
  Build();
  EXPECT_EQ(Row(0, 0, 17), u"A2B2C2D2E2F2G2H2 ") << "8 cells become 16";
  const ReformatRect target = region->GetRegion();
  // The target region reports the doubled width, columns 0 to 15, not the 8 columns of the source.
  EXPECT_EQ(target.right, 15);
  // Restyling a double-width source keeps one cell per character.
  layout_.SetSize(16, 40, 0);
  // The host cells with the value 2 are the right halves of "X" and "Y". At normal size they drop
  // out, the letters move together and the two freed cells turn blank.
  host_.Put(11, 0, u"X\u0002Y\u0002");
  region = AddRegion(11, 0, 0, 0, 1, 4);
  region->SetStyle(kRestyleAlways, 0x1F, kSizeNormal);
  Build();
  EXPECT_EQ(Row(0, 0, 4), u"XY  ");
  // A target far larger than the grid is restyled as far as the grid goes.
  layout_.SetSize(16, 40, 0);
  // The target starts above and left of the grid and ends far beyond it, and the source is larger
  // than the host screen too. The last cell of the grid must still be reached, without a write
  // outside it.
  region = AddRegion(0, 0, -5, -5, 30000, 30000);
  region->SetStyle(kRestyleAlways, 0x1F, kSizeDoubleWidthHeight);
  Build();
  EXPECT_EQ(AttributeAt(15, 39), 0x1Fu);
}

TEST_F(LayoutTest, TheWholeHostScreenCopiedShowsItUnchanged) {
  layout_.SetSize(24, 80, 0);
  AddRegion(0, 0, 0, 0, 24, 80);
  host_.Cursor(5, 16);
  Build();
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The host planes have 81 cells per row for 80 columns, so row 5, column 10 is cell 415. The
      // layout has its own indexing and is read through CellIndex.
      const size_t host = static_cast<size_t>(row) * 81 + column;
      ASSERT_EQ(layout_.m_pChars[layout_.CellIndex(row, column)], host_.Chars()[host]);
      ASSERT_EQ(AttributeAt(row, column), host_.Attributes()[host]);
    }
  }
  EXPECT_EQ(layout_.m_nCursorRow, 5);
  EXPECT_EQ(layout_.m_nCursorColumn, 16);
}

TEST_F(LayoutTest, PositionsMapThroughTheFirstCopyRegionThatHoldsThem) {
  AddText(0, 0, "Title");
  AddRegion(5, 10, 2, 0, 2, 11);
  AddRegion(5, 10, 8, 0, 1, 30);
  // The position is changed in place, and the result tells whether a region held it. On 0 the row
  // and column must come back as they were.
  struct Case {
    int row, column;
    int mapped;
    int toRow, toColumn;
  } taps[] = {
      {2, 3, 1, 5, 13},   // inside the first region
      {3, 10, 1, 6, 20},
      {8, 20, 1, 5, 30},  // only the second holds it
      {0, 2, 0, 0, 2},    // the title: no host cell
      {2, 11, 0, 2, 11},
  };
  // For the first tap the offset in the target, row 0 and column 3, is added to the source at row
  // 5, column 10. The last tap is one column past the 11 of the first region, so nothing holds it.
  for (const Case& tap : taps) {
    int row = tap.row, column = tap.column;
    EXPECT_EQ(Map_reformatted_to_host_position(&layout_, &row, &column), tap.mapped);
    EXPECT_EQ(row, tap.toRow);
    EXPECT_EQ(column, tap.toColumn);
  }
  // The way back: host row 6, column 15 lies one row and five columns into the first region, whose
  // target starts at row 2, column 0.
  int row = 6, column = 15;
  EXPECT_EQ(Map_host_to_reformatted_position(&layout_, &row, &column), 1);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 5);
  // No region copies host row 20, so there is no place for it in the layout.
  row = 20;
  column = 0;
  EXPECT_EQ(Map_host_to_reformatted_position(&layout_, &row, &column), 0);
}

TEST_F(LayoutTest, ShrinkingMovesItemsOntoTheLastRowAndColumn) {
  layout_.SetSize(24, 80, 0);
  CReformatActionText* text = AddText(20, 3, "Bottom");
  CReformatActionCopyRegion* region = AddRegion(0, 0, 2, 70, 1, 5);
  // Only coordinates outside the new size change: row 20 becomes 15 and column 70 becomes 59,
  // while column 3 and row 2 stay.
  ASSERT_TRUE(Resize_screen_modifications(&layout_, 16, 60));
  EXPECT_EQ(text->m_nRow, 15);
  EXPECT_EQ(text->m_nColumn, 3);
  EXPECT_EQ(region->m_nTargetRow, 2);
  EXPECT_EQ(region->m_nTargetColumn, 59);
  EXPECT_EQ(layout_.m_wRows, 16);
  // The 1920 cells of the larger size stay allocated, so the capacity can exceed rows times
  // columns and must not be used as the grid's size.
  EXPECT_EQ(layout_.m_dwCellCapacity, 24u * 80u) << "the grids never shrink";
}

// Items store positions from 0, but the descriptions count from 1, so row 1, column 2 reads as
// "Row 2, Column 3".
TEST_F(LayoutTest, DescriptionsOfTheScreenItems) {
  CReformatActionText* text = AddText(1, 2, "Hello");
  CReformatActionCopyRegion* region = AddRegion(5, 10, 2, 0, 2, 11);
  auto* field = new CReformatActionFieldValue;
  layout_.AddItem(field);
  field->m_nRow = 5;
  field->m_nColumn = 52;
  field->m_nLength = 10;
  field->SetValue("QSECOFR");
  WCHAR line[5000];
  text->Describe(line, 5000);
  EXPECT_EQ(std::u16string(line), u"Row 2, Column 3:  \"Hello\" (Length 5)");
  region->Describe(line, 5000);
  EXPECT_EQ(std::u16string(line), u"Row 3, Column 1:  Copy Area at Row 6, Column 11, Height 2, Width 11");
  field->Describe(line, 5000);
  EXPECT_EQ(std::u16string(line), u"Field at Row 6, Column 53:  Initial value \"QSECOFR\"");
  // A field value has no cells in the layout, which its region tells with -1. Its place on the
  // host comes from GetSourceRegion, with an inclusive right edge: 52 + 10 - 1 = 61.
  EXPECT_EQ(field->GetRegion().left, -1);
  EXPECT_EQ(field->GetSourceRegion().right, 61);
  // Copies into another layout are equal.
  CScreenModifications other(&services_.services);
  for (const CReformatActionBase* item = layout_.m_items.m_pHead; item; item = item->m_pNext) {
    // The copy names the other layout as its owner but is not added to its items, so the test has
    // to free it itself.
    std::unique_ptr<CReformatActionBase> copy(item->Clone(&other));
    EXPECT_TRUE(copy->IsEqual(item));
    EXPECT_EQ(copy->GetOwner(), &other);
  }
}

}  // namespace
