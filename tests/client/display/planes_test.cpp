// The view's planes and cells, the reformatted plane bracket, buttons, the
// property holders and the display resources object.
#include <gtest/gtest.h>

#include "client/display/display_properties.h"
#include "client/display/screen_button.h"
#include "client/display/session_graphic_info.h"
#include "shared/reformat/screen_modifications.h"
#include "tests/client/display/view_fixture.h"

namespace {

using qx::test::ScreenViewTest;

TEST_F(ScreenViewTest, PlanesHaveARowTerminatorAfterEveryRow) {
  MakeView();
  // A row takes one word more than its columns, so 80 columns give a stride of 81 and row 23
  // starts at word 23 * 81 = 1863. Word 80 of a row is the terminator and holds 0 even after the
  // screen is cleared to spaces.
  ASSERT_EQ(view_->ResizePlanes(24, 80), 1);
  view_->ClearScreen();
  const WORD* first = view_->GetCharCell(0, 0);
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(view_->GetCharCell(row, 0), first + row * 81);
    EXPECT_EQ(first[row * 81 + 80], 0) << row;
    EXPECT_EQ(first[row * 81 + 79], u' ') << row;
  }
  EXPECT_EQ(*view_->GetAttributeCell(23, 79), 0x000Fu);
}

// The capacity counts the terminators too: 27 rows of 132 columns need 27 * 133 = 3591 cells, and
// going back to 24 rows of 80 (1944 cells) keeps that block and its address while the geometry
// follows the new size.
TEST_F(ScreenViewTest, PlanesGrowButNeverShrink) {
  MakeView();
  view_->ResizePlanes(24, 80);
  const DWORD small = view_->GetPlaneCapacity();
  EXPECT_GE(small, 24u * 81);
  ASSERT_EQ(view_->ResizePlanes(27, 132), 1);
  EXPECT_EQ(view_->GetPlaneCapacity(), 27u * 133);
  WORD* wide = view_->GetCharCell(0, 0);
  ASSERT_EQ(view_->ResizePlanes(24, 80), 1);
  EXPECT_EQ(view_->GetPlaneCapacity(), 27u * 133);
  EXPECT_EQ(view_->GetCharCell(0, 0), wide);  // the same heap
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetColumns(), 80);
}

// The start draws the version screen at 25 rows, then the first session at
// 24: a bitmap that holds the new screen is kept rather than made again.
TEST_F(ScreenViewTest, TheOffscreenBitmapIsKeptForAScreenItHoldsAndMadeAnewForALargerOne) {
  MakeView();
  ASSERT_EQ(view_->ResizePlanes(25, 80), 1);
  view_->ClearScreen();
  const HBITMAP first = view_->GetOffscreenBitmap();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(view_->ResizePlanes(24, 80), 1);
  // ClearScreen follows every resize here before the bitmap is looked at. 24 rows fit in the
  // bitmap drawn for 25, so the handle must stay the same.
  view_->ClearScreen();
  EXPECT_EQ(view_->GetOffscreenBitmap(), first);
  ASSERT_EQ(view_->ResizePlanes(27, 132), 1);
  view_->ClearScreen();
  BITMAP larger{};
  ASSERT_NE(GetObject(view_->GetOffscreenBitmap(), sizeof larger, &larger), 0);
  EXPECT_GE(larger.bmWidth, 132 * view_->GetCellWidth());
  EXPECT_GE(larger.bmHeight, 27 * view_->GetCellHeight());
}

TEST_F(ScreenViewTest, ColumnsBeyondTheRunBuffersAreRefused) {
  MakeView();
  // The call still succeeds: the width is cut to kMaxScreenColumns instead of the resize failing.
  ASSERT_EQ(view_->ResizePlanes(24, 200), 1);
  EXPECT_EQ(view_->GetColumns(), kMaxScreenColumns);
}

TEST_F(ScreenViewTest, AFailedAllocationLeavesNoPlanesAndALaterResizeRetries) {
  MakeView();
  // Two allocations go through before one fails, so the resize stops half way. It must then report
  // 0 rows rather than a screen with some of its planes.
  Fail_plane_allocations_after(2);  // the attribute plane fails
  EXPECT_EQ(view_->ResizePlanes(27, 132), 0);
  EXPECT_EQ(view_->GetRows(), 0);
  // With 0 rows every cell is outside the screen, yet the pointer returned can still be written
  // to. Callers rely on that, as they store through it without a check.
  WORD* scratch = view_->GetCharCell(0, 0);
  *scratch = u'X';  // lands nowhere
  EXPECT_EQ(view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 1), 0);
  // -1 ends the forced failures, so the same resize now gets its planes and cell (0, 0) is a real
  // one.
  Fail_plane_allocations_after(-1);
  ASSERT_EQ(view_->ResizePlanes(27, 132), 1);
  EXPECT_NE(view_->GetCharCell(0, 0), scratch);
}

TEST_F(ScreenViewTest, CellsOutsideTheScreenNeverReachThePlanes) {
  MakeView();
  view_->ResizePlanes(24, 80);
  view_->ClearScreen();
  // The near misses matter most. With a stride of 81, an unchecked (0, 80) would overwrite the
  // terminator of row 0, and (24, 0) would be word 1944, just past the last row.
  const struct {
    int row, column;
  } outside[] = {{-1, 0}, {0, -1}, {24, 0}, {0, 80}, {1000, 1000}};
  for (const auto& cell : outside) {
    WORD* character = view_->GetCharCell(cell.row, cell.column);
    *character = u'Z';
    *view_->GetAttributeCell(cell.row, cell.column) = 0xFFFFFFFF;
    view_->GetScriptingCharCell(cell.row, cell.column)->first = 7;
  }
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column <= 80; ++column) {
      // Indexed from the start of the plane because column 80, the terminator, is itself outside
      // the screen and GetCharCell would not return its place in the plane.
      const WORD* plane = view_->GetCharCell(0, 0);
      EXPECT_NE(plane[row * 81 + column], u'Z');
    }
  EXPECT_EQ(view_->IsValidCell(23, 79), 1);
  EXPECT_EQ(view_->IsValidCell(24, 79), 0);
}

TEST_F(ScreenViewTest, DefaultAttributeComesFromTheColourSettings) {
  MakeView();
  EXPECT_EQ(view_->GetDefaultAttribute(), 0x000Fu);
  // A setting above 0 is a palette index plus one: 3 gives 2 in the low byte (text) and 5 gives 4
  // in the next byte (background), together 0x0402. A setting of 0 leaves the default, 15 for the
  // text and 0 for the background.
  config_->DefaultColourSetting44 = 3;  // green
  config_->DefaultColourSetting45 = 5;  // blue
  EXPECT_EQ(view_->GetDefaultAttribute(), 0x0402u);
  config_->DefaultColourSetting44 = 200;  // never outside the palette
  EXPECT_LT(view_->GetDefaultAttribute() & 0xFF, 16u);

  config_->DefaultColourSetting44 = 0;
  config_->DefaultColourSetting45 = 0;
  // With both settings back at 0 the layout supplies the background, coded the same way: 5 becomes
  // 4, and the text stays 15.
  auto layout = Layout(10, 20);
  layout->m_bBackground = 5;
  view_->SetReformattedLayout(layout.get());
  EXPECT_EQ(view_->GetDefaultAttribute(), 0x040Fu);
  // The view is given a plain pointer, and the layout ends with this test body while the view is
  // still there, so it is taken off first.
  view_->SetReformattedLayout(nullptr);
}

TEST_F(ScreenViewTest, TheBracketShowsTheLayoutsPlanesAndGeometry) {
  MakeView();
  view_->ResizePlanes(24, 80);
  view_->SetCursorPosition(7, 9);
  // A layout without items is not shown.
  CScreenModifications empty;
  empty.SetSize(12, 30, 0);
  view_->SetReformattedLayout(&empty);
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  // The host cursor (7, 9) shows at (3, 4) through a copy region.
  auto layout = Layout(12, 30);
  auto* region = new CReformatActionCopyRegion;
  // The region covers host row 7, columns 5 to 14, and shows them from row 3, column 0. Host
  // column 9 is 4 columns into it, which gives (3, 4).
  region->m_nSourceRow = 7;
  region->m_nSourceColumn = 5;
  region->m_nTargetRow = 3;
  region->m_nHeight = 1;
  region->m_nWidth = 10;
  layout->AddItem(region);
  view_->SetReformattedLayout(layout.get());
  ASSERT_EQ(view_->GetReformattedLayout(), layout.get());
  // Setting a layout and redrawing leave the host's geometry in force; the layout's is seen only
  // between SelectReformattedPlanes and RestoreHostPlanes.
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->GetCursorRow(), 7);
  // Brackets nest: the first call swaps the planes, the second only counts, and the host's planes
  // return when the count is back at 0.
  view_->SelectReformattedPlanes();
  view_->SelectReformattedPlanes();
  EXPECT_EQ(view_->GetNestingCount(), 2);
  EXPECT_EQ(view_->GetRows(), 12);
  EXPECT_EQ(view_->GetColumns(), 30);
  EXPECT_EQ(view_->GetCursorRow(), 3);
  EXPECT_EQ(view_->GetCursorColumn(), 4);
  view_->RestoreHostPlanes();
  EXPECT_EQ(view_->GetRows(), 12);  // still inside the outer bracket
  view_->RestoreHostPlanes();
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetCursorRow(), 7);
  view_->RestoreHostPlanes();  // one too many changes nothing
  EXPECT_EQ(view_->GetNestingCount(), 0);
  view_->SetReformattedLayout(nullptr);
}

TEST_F(ScreenViewTest, AFailedLayoutAllocationNeverLoadsAnUnsavedHostSet) {
  MakeView();
  view_->ResizePlanes(24, 80);
  auto layout = Layout(12, 30);
  Fail_plane_allocations_after(0);
  view_->SetReformattedLayout(layout.get());
  // The layout has no planes, so this must neither swap nor count. Otherwise the restore below
  // would load a host set that was never saved and lose the 24 rows.
  view_->SelectReformattedPlanes();
  EXPECT_EQ(view_->GetRows(), 24);  // nothing swapped
  view_->RestoreHostPlanes();
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetNestingCount(), 0);
  Fail_plane_allocations_after(-1);
  view_->SetReformattedLayout(nullptr);
}

TEST_F(ScreenViewTest, RemovingTheLayoutInsideABracketRestoresTheHostPlanes) {
  MakeView();
  view_->ResizePlanes(24, 80);
  auto layout = Layout(12, 30);
  view_->SetReformattedLayout(layout.get());
  view_->SelectReformattedPlanes();
  // Taking the layout off ends the bracket whatever its depth, with no RestoreHostPlanes call to
  // match.
  view_->SetReformattedLayout(nullptr);
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetNestingCount(), 0);
}

TEST_F(ScreenViewTest, ButtonIdsFollowTheHighestInUse) {
  MakeView();
  EXPECT_EQ(view_->NextButtonId(), 43000);
  CScreenButton* first = view_->AddButton(0, 0, 2, 2, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_nId, 43000);
  CScreenButton* second = view_->AddButton(1, 0, 2, 2, 0);
  // The next id is the highest in use plus one, not the first gap: 43001 to 43004 are free here,
  // but 43006 comes next.
  second->m_nId = 43005;
  EXPECT_EQ(view_->NextButtonId(), 43006);
  second->SetCaptionWide(u"Go");
  // Captions match without regard to case, but the position must match too.
  EXPECT_EQ(view_->FindButtonByCaption(u"gO", 1, 0), second);
  EXPECT_EQ(view_->FindButtonByCaption(u"Go", 0, 0), nullptr);
  EXPECT_EQ(view_->FindButton(43000), first);
  // -1 counts buttons of both kinds; 1 counts those added with 1 as the last argument, here just
  // the first button.
  EXPECT_EQ(view_->CountButtons(-1), 2);
  EXPECT_EQ(view_->CountButtons(1), 1);
  view_->RemoveButtons(-1, 1);
  EXPECT_EQ(view_->FindButton(43000), nullptr);
  EXPECT_EQ(view_->RemoveButton(second), 1);
  EXPECT_EQ(view_->RemoveButton(second), 0);
  EXPECT_EQ(view_->CountButtons(-1), 0);
}

TEST(DisplayPropertyTest, HoldersPairAValueWithAHasValueFlag) {
  CProperty_INT value;
  EXPECT_FALSE(value.HasValue());
  value.Set(5, TRUE);
  EXPECT_EQ(value.Get(), 5);
  EXPECT_TRUE(value.HasValue());
  // The flag and the value are independent: clearing the flag leaves the 5 readable, so callers
  // must ask HasValue first.
  value.SetHasValue(FALSE);
  EXPECT_EQ(value.Get(), 5);
  EXPECT_FALSE(value.HasValue());

  CProperty_PTCHAR text;
  EXPECT_EQ(text.Get(), nullptr);
  EXPECT_TRUE(text.Set(u"Courier", TRUE));
  EXPECT_TRUE(text.HasValue());
  EXPECT_EQ(std::u16string(text.Get()), u"Courier");
  EXPECT_STREQ(text.Text().GetNarrow(), "Courier");
  text.Text().Free();
  EXPECT_EQ(text.Get(), nullptr);

  CProperty_DWORD weight;
  weight.Set(700, TRUE);
  EXPECT_EQ(weight.Get(), 700u);
}

// GetObjectType returns 0 for a deleted handle, which lets the tests see when a font was deleted.
bool Font_alive(HFONT font) { return GetObjectType(font) == OBJ_FONT; }

LOGFONTW Log_font(LONG height) {
  LOGFONTW log{};
  log.lfHeight = height;
  // Copies the 11 characters of the name; the terminator comes from the zeroed structure.
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Courier New", 11);
  return log;
}

TEST(SessionGraphicInfoTest, TheObjectOwnsEachFontItIsHandedOnce) {
  CSessionGraphicInfo info;
  LOGFONTW log = Log_font(-12);
  HFONT font = CreateFontIndirect(&log);
  info.SetFont(font);
  info.SetFont(font);  // the same font twice deletes nothing
  EXPECT_TRUE(Font_alive(font));
  HFONT next = CreateFontIndirect(&log);
  info.SetFont(next);
  EXPECT_FALSE(Font_alive(font));
  // A second font is made from the LOGFONTW, with width 0 and variable pitch whatever the source
  // says. Each call replaces it and deletes the one before, even for an equal LOGFONTW.
  info.SetLogFont(log);
  HFONT derived = info.GetDerivedFont();
  ASSERT_TRUE(Font_alive(derived));
  LOGFONTW made{};
  GetObject(derived, sizeof made, &made);
  EXPECT_EQ(made.lfWidth, 0);
  EXPECT_EQ(made.lfPitchAndFamily, VARIABLE_PITCH);
  info.SetLogFont(log);
  EXPECT_FALSE(Font_alive(derived));
  info.SetOffsets(3, 4);
  // The origin is column first, then row, unlike the row-first cell calls of the view.
  info.SetOrigin(5, 6);
  EXPECT_TRUE(info.m_leftOffset.HasValue());
  EXPECT_EQ(info.m_topOffset.Get(), 4);
  EXPECT_EQ(info.m_originColumn.Get(), 5);
  EXPECT_EQ(info.m_originRow.Get(), 6);
  // Detaching hands the font to the caller, so the test has to delete it itself.
  EXPECT_EQ(info.DetachFont(), next);
  EXPECT_EQ(info.GetFont(), nullptr);
  DeleteObject(next);
}

TEST_F(ScreenViewTest, TheViewHandsEachFontToTheActiveResourcesAndKeepsOneOwner) {
  MakeView();
  CSessionGraphicInfo first, second;
  view_->SetDisplayResources(&first);
  HFONT before = view_->GetFont();
  EXPECT_EQ(first.GetFont(), before);
  view_->SetFontSize(10);
  HFONT after = view_->GetFont();
  // After two font computations only the latest font exists.
  EXPECT_FALSE(Font_alive(before));
  EXPECT_TRUE(Font_alive(after));
  EXPECT_EQ(first.GetFont(), after);
  EXPECT_NE(first.GetDerivedFont(), nullptr);
  // 10 points at 96 dots per inch are 10 * 96 / 72 = 13.3 pixels; the minus sign asks for
  // character height rather than cell height.
  EXPECT_EQ(first.GetLogFont().lfHeight, -13);
  EXPECT_TRUE(first.m_verticalScrollBar.HasValue());
  // A session switch moves the font: exactly one object deletes it.
  view_->SetDisplayResources(&second);
  EXPECT_EQ(first.GetFont(), nullptr);
  EXPECT_EQ(second.GetFont(), after);
  // Without resources the font stays with the view alone, and DestroyView then deletes it.
  view_->SetDisplayResources(nullptr);
  EXPECT_EQ(second.GetFont(), nullptr);
  DestroyView();
  EXPECT_FALSE(Font_alive(after));
}

}  // namespace
