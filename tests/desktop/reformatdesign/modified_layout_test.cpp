// The modified screen pane's arithmetic and its moves across the
// collection: edges under the pointer, resizing with the label, dragged
// items kept on the screen, the items under a cell, and the questions that
// move the same text on the other screens.
#include <string>
#include <vector>

#include "desktop/reformatdesign/modified_layout.h"
#include "desktop/reformatdesign/screen_names.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

using ::gridmorph::PaneCursor;
using ::gridmorph::PaneGrid;

// 10 rows of 40 cells of 8 x 16 pixels from (4, 6): right edge 324,
// bottom 166.
constexpr PaneGrid kGrid{4, 6, 8, 16, 10, 40};

// The grabbing zones differ by case. The corner runs from 322,164 to 329,171, so it reaches two
// pixels inside the grid, while the single edges start further out: 321,164 shares the corner's y
// but still gives the arrow. The ends matter too: 325,7 is the right edge and 325,6, level with
// the grid's top, is not.
TEST(ModifiedLayout, EdgesAndCornerUnderThePointer) {
  struct Case {
    int x, y;
    PaneCursor cursor;
  };
  const Case cases[] = {
      {322, 164, PaneCursor::kCorner},     {329, 171, PaneCursor::kCorner},
      {330, 171, PaneCursor::kArrow},      {321, 164, PaneCursor::kArrow},  // inside the last cell
      {325, 7, PaneCursor::kRightEdge},    {325, 6, PaneCursor::kArrow},    {329, 100, PaneCursor::kRightEdge},
      {100, 167, PaneCursor::kBottomEdge}, {5, 171, PaneCursor::kBottomEdge}, {4, 170, PaneCursor::kArrow},
      {100, 172, PaneCursor::kArrow},      {100, 100, PaneCursor::kArrow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(::gridmorph::Edge_at(kGrid, c.x, c.y), c.cursor) << c.x << "," << c.y;
}

TEST(ModifiedLayout, CellsRoundToTheNearestHalvesAwayFromZero) {
  // Each row is pixels, cell size, expected cells. 23 / 16 is 1.44 and gives 1, while 24 / 16 is
  // 1.5 and gives 2, with negatives mirrored. A cell size of 0 must give 0 rather than divide.
  const int cases[][3] = {{0, 16, 0}, {7, 16, 0}, {8, 16, 1}, {23, 16, 1}, {24, 16, 2},
                          {-7, 16, 0}, {-8, 16, -1}, {-24, 16, -2}, {5, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(::gridmorph::Cells_of(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST(ModifiedLayout, ResizingAndItsLabel) {
  // The bottom edge 1.5 cells down: two rows on release, one more on the
  // label while dragging.
  EXPECT_EQ(::gridmorph::Resized(kGrid, 0, 24, true, false).cy, 12);
  // 24 pixels hold one whole 16-pixel row, so the label reads 10 + 1, while the release rounds 1.5
  // up to 2 and gives 12.
  EXPECT_EQ(::gridmorph::Label_size(kGrid, 0, 24, true, false).cy, 11);
  // Only the dragged dimension changes.
  EXPECT_EQ(::gridmorph::Resized(kGrid, 80, 24, true, false).cx, 40);
  // The two flags pick the bottom edge and the right edge in that order, so the 24 pixels down are
  // ignored here although they would add rows.
  EXPECT_EQ(::gridmorph::Resized(kGrid, 80, 24, false, true).cy, 10);
  // The corner far away: 28 x 132; above the top: 1 row; far left: 1 column.
  const SIZE far = ::gridmorph::Resized(kGrid, 5000, 5000, true, true);
  // Unlimited, 5000 pixels would give 10 + 313 rows and 40 + 625 columns, so both results come
  // from the upper limits.
  EXPECT_EQ(far.cy, 28);
  EXPECT_EQ(far.cx, 132);
  EXPECT_EQ(::gridmorph::Label_size(kGrid, 5000, 5000, true, true).cx, 132);
  // -400 / 16 is -25, which would leave -15 rows. The label has to stop at the same limit as the
  // release.
  EXPECT_EQ(::gridmorph::Resized(kGrid, 0, -400, true, false).cy, 1);
  EXPECT_EQ(::gridmorph::Label_size(kGrid, 0, -400, true, false).cy, 1);
  EXPECT_EQ(::gridmorph::Resized(kGrid, -1000, 0, false, true).cx, 1);
}

TEST(ModifiedLayout, DraggedItemsKeepTheirFirstCellOnTheScreen) {
  // Right and bottom are inclusive, unlike the usual RECT convention, so the item is 5 cells wide
  // and 2 high. The frame sizes below depend on that.
  const RECT item{10, 3, 14, 4};  // columns 10..14, rows 3..4
  struct Case {
    int dx, dy;
    LONG column, row;
  };
  // The shift is rounded to cells first and the result is then limited. At 1000,1000 the item
  // would land on column 10 + 125 and row 3 + 63, and is held at 39 and 9.
  const Case cases[] = {
      {0, 0, 10, 3},       {3, 7, 10, 3},       {4, 8, 11, 4},  // half a cell rounds away from zero
      {-4, -8, 9, 2},      {-3, -7, 10, 3},
      {-1000, -1000, 0, 0},  // far left and up: first column and row 0, never negative
      {1000, 1000, 39, 9},   // far right and down: only the first cell stays on the screen
  };
  for (const Case& c : cases) {
    const POINT at = ::gridmorph::Dropped_at(kGrid, item, c.dx, c.dy);
    EXPECT_EQ(at.x, c.column) << c.dx;
    EXPECT_EQ(at.y, c.row) << c.dy;
  }
  // Unlike the drop, the frame is not snapped to cells: 13 pixels down would round to a whole row,
  // but here they are added as they are. Only the left side meets a limit, as 84 - 1000 is pulled
  // back to the grid's left edge at 4.
  const RECT frame = ::gridmorph::Moving_frame(kGrid, item, -1000, 13);
  EXPECT_EQ(frame.left, 4);
  EXPECT_EQ(frame.top, 6 + 3 * 16 + 13);  // pixels follow the pointer
  EXPECT_EQ(frame.right - frame.left, 5 * 8);
  EXPECT_EQ(frame.bottom - frame.top, 2 * 16);
  // The left side stops at 4 + 39 * 8 = 316, so a frame 40 pixels wide runs past the grid's right
  // edge at 324.
  EXPECT_EQ(::gridmorph::Moving_frame(kGrid, item, 1000, 1000).left, kGrid.XOfColumn(39));
}

// Builds small collections for the tests that move items between screens. The part of a screen
// name before the backslash decides which screens belong together.
class ModifiedMoves : public GridmorphTest {
 protected:
  // A screen of the collection with a layout; its text items as given.
  CScreenGroup* Screen(const std::string& name, const std::vector<std::u16string>& rows = {u"Total: 42   "}) {
    CScreenGroup* screen = Add(Screen_of(rows, name));
    screen->Layout(10, 40, 0);
    return screen;
  }
  CReformatActionText* Text(CScreenGroup* screen, int row, int column, const char* text, bool typed = true,
                            DisplayAttribute attribute = 7) {
    CReformatActionText* item = Add_text_item(screen->m_pModifications, row, column, false, text, attribute, 0);
    // The flag is set after the item is added, because the helper that adds it takes no such
    // argument. Tests pass false for text that stands for a copy from the original screen.
    item->m_bTyped = typed ? 1 : 0;
    return item;
  }
  // Row comes first, in the same order as the target arguments of the propagate calls, whereas the
  // POINT from a drop holds the column in x.
  static std::string At(const CReformatActionText* item) {
    return std::to_string(item->m_nRow) + "," + std::to_string(item->m_nColumn);
  }
};

TEST_F(ModifiedMoves, ATypedTextMovesOnEveryScreenOfTheCollectionWhenAnsweredYes) {
  CScreenGroup* one = Screen("Sales\\One");
  CScreenGroup* two = Screen("Sales\\Two");
  CScreenGroup* three = Screen("Sales\\Three");
  CScreenGroup* elsewhere = Screen("Stock\\Four");
  CReformatActionText* moved = Text(one, 0, 0, "Orders");
  // It starts at 5,7 while the moved item is at 0,0, so the match must rest on the text and not on
  // the position.
  CReformatActionText* second = Text(two, 5, 7, "Orders");
  CReformatActionText* third = Text(three, 2, 1, "Orders");
  // Only the high byte differs from the default 7, so comparing just the low byte would wrongly
  // move this item.
  CReformatActionText* otherAttribute = Text(three, 3, 1, "Orders", true, 0x0107);
  CReformatActionText* copied = Text(two, 6, 0, "Orders", false);
  CReformatActionText* outside = Text(elsewhere, 1, 1, "Orders");
  // The call gets only the document and the item, so the current screen must be set beforehand.
  doc_.m_pCurrentScreen = one;
  // The answer has to be queued first, since the question is asked inside the call.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(::gridmorph::Propagate_text_move(doc_, *moved, 8, 9, nullptr));
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  // Two screens match, yet one question covers both. The assertion also stops the test before an
  // empty list is indexed.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"\"Orders\"");
  EXPECT_EQ(boxes[0].text,
            u"This exact text occurs on more than one screen in this collection.\r\n\r\nDo you want to move the "
            u"text to the same location on all of those screens?");
  EXPECT_EQ(At(second), "8,9");
  EXPECT_EQ(At(third), "8,9");
  EXPECT_EQ(At(otherAttribute), "3,1");
  EXPECT_EQ(At(copied), "6,0");
  EXPECT_EQ(At(outside), "1,1");
  EXPECT_EQ(At(moved), "0,0");  // the pane moves the item itself afterwards

  qx::ui::QueueMessageBoxAnswer(IDNO);
  // After No the result is false and the item keeps the 8,9 it got from the earlier Yes.
  EXPECT_FALSE(::gridmorph::Propagate_text_move(doc_, *moved, 1, 1, nullptr));
  EXPECT_EQ(At(second), "8,9");
}

TEST_F(ModifiedMoves, CopyRegionsAsWideAsTheTextAreNamed) {
  CScreenGroup* one = Screen("Sales\\One");
  CScreenGroup* two = Screen("Sales\\Two");
  CScreenGroup* three = Screen("Sales\\Three");
  CReformatActionText* moved = Text(one, 0, 0, "Orders");
  Add_copy_region(two->m_pModifications, 0, 0, 4, 0, 1, 6, 0, 7, 0);
  // This region is 5 columns wide and "Orders" has 6 characters, so Three must be missing from the
  // first message.
  Add_copy_region(three->m_pModifications, 0, 0, 4, 0, 1, 5, 0, 7, 0);
  doc_.m_pCurrentScreen = one;
  // No screen holds a matching typed text, so nothing is moved and the result is false, but the
  // notice still appears.
  EXPECT_FALSE(::gridmorph::Propagate_text_move(doc_, *moved, 2, 2, nullptr));
  std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            u"This text may be in a copy-region on another screen.\nIf so, please move the copy-region manually in "
            u"in the screen:\n\n    Two");
  // A second region, now 6 wide, makes Three qualify, which also switches the message to its
  // plural wording.
  Add_copy_region(three->m_pModifications, 0, 0, 6, 0, 1, 6, 0, 7, 0);
  ::gridmorph::Propagate_text_move(doc_, *moved, 2, 2, nullptr);
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(boxes[0].find(u"manually in ")),
            u"manually in one of the screens:\n\n    Two\n    Three");
}

TEST_F(ModifiedMoves, TextsCopiedFromTheRegionsRowsMoveWithIt) {
  const std::vector<std::u16string> rows = {u"Name: Ann1", u"City: Oslo"};
  CScreenGroup* one = Screen("Sales\\One", rows);
  CScreenGroup* two = Screen("Sales\\Two", rows);
  CScreenGroup* three = Screen("Sales\\Three", rows);
  // The region takes two rows of 10 columns from the top left, exactly the two texts in rows.
  CReformatActionCopyRegion* region = Add_copy_region(one->m_pModifications, 0, 0, 2, 0, 2, 10, 0, 7, 0);
  // Two holds both rows one below the other; Three only the first.
  CReformatActionText* name = Text(two, 4, 3, "Name: Ann1", false);
  CReformatActionText* city = Text(two, 5, 3, "City: Oslo", false);
  // One matching row out of two is not enough, so this item stays at 4,3 even after Yes.
  CReformatActionText* lone = Text(three, 4, 3, "Name: Ann1", false);
  doc_.m_pCurrentScreen = one;
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(::gridmorph::Propagate_copy_region_move(doc_, *region, 7, 1, nullptr));
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"\"Name: Ann1\"...");
  EXPECT_EQ(At(name), "7,1");
  // The second row keeps its offset of one below the first, so a target of 7,1 puts it at 8,1.
  EXPECT_EQ(At(city), "8,1");
  EXPECT_EQ(At(lone), "4,3");
}

TEST_F(ModifiedMoves, TheItemUnderACellIsTheLastUnlessTheFirstIsAsked) {
  CScreenGroup* one = Screen("One");
  CReformatActionText* under = Text(one, 2, 2, "Hello");
  CReformatActionText* over = Text(one, 2, 4, "World");
  Add_field_value_item(one->m_pModifications, 2, 5, 3, "x");
  // Hello covers columns 2 to 6 and World 4 to 8, so both hold column 5. The field value added
  // last also starts there, yet the lookup passes over it.
  EXPECT_EQ(::gridmorph::Item_at_cell(one->m_pModifications, 2, 5, false), over);
  EXPECT_EQ(::gridmorph::Item_at_cell(one->m_pModifications, 2, 5, true), under);
  EXPECT_EQ(::gridmorph::Item_at_cell(one->m_pModifications, 2, 1, false), nullptr);
  // A row above the screen gives null rather than an item.
  EXPECT_EQ(::gridmorph::Item_at_cell(one->m_pModifications, -1, 2, false), nullptr);
}

}  // namespace
}  // namespace qx::test::gridmorph
