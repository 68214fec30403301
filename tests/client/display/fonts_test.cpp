// Fonts and cell geometry of the screen view, on the built-in fixed font
// (character height h: cell h + h/6, width (h + 1) / 2).
#include <gtest/gtest.h>

#include "shared/reformat/screen_modifications.h"
#include "tests/client/display/view_fixture.h"

namespace {

using qx::test::ScreenViewTest;

// The negative lfHeight asks GDI for a character height, not a cell height. The division
// truncates: 8 points give 8 x 96 / 72 = 10.67, so 10, and the cell is 10 + 10 / 6 = 11 high and
// 11 / 2 = 5 wide. Rounding would give 11 and a cell of 12 x 6.
TEST_F(ScreenViewTest, APointSizeBecomesACharacterHeightAt96PixelsPerInch) {
  struct Case {
    int points;
    LONG height;
    WORD cellHeight, cellWidth;
  } cases[] = {
      {10, -13, 15, 7},  // 10 x 96 / 72 = 13.33, truncated
      {12, -16, 18, 8},
      {8, -10, 11, 5},
  };
  MakeView();
  for (const Case& c : cases) {
    view_->SetFontSize(c.points);
    EXPECT_EQ(view_->GetLogFont().lfHeight, c.height) << c.points;
    EXPECT_EQ(view_->GetCellHeight(), c.cellHeight) << c.points;
    EXPECT_EQ(view_->GetCellWidth(), c.cellWidth) << c.points;
    EXPECT_EQ(view_->GetFontSize(), c.points);
  }
}

TEST_F(ScreenViewTest, AFixedPitchFontGivesEqualCellAndWideWidths) {
  MakeView();
  view_->SetFontSize(10);  // average width 7
  EXPECT_EQ(view_->GetCellWidth(), 7);
  EXPECT_EQ(view_->GetWideCellWidth(), 7);
  EXPECT_FALSE(view_->IsVariablePitch());
}

// 240 pixels over 80 columns leave 3 for each cell. With both margins at 1 the font is asked for 3
// + 1 + 1 = 5 while the cell stays 3, so the 80 columns still fill the window exactly.
TEST_F(ScreenViewTest, FitColumnsStretchesTheFontToTheWindowWidth) {
  config_->view_fit_columns = 1;
  MakeView(240, 320);
  view_->ResizePlanes(24, 80);
  EXPECT_EQ(view_->GetCellWidth(), 3);
  EXPECT_EQ(view_->GetLogFont().lfWidth, 3);
  EXPECT_EQ(std::u16string(view_->GetLogFont().lfFaceName), u"Courier New");
  config_->ViewMargin205 = 1;
  config_->ViewMargin207 = 1;
  Apply();
  EXPECT_EQ(view_->GetLogFont().lfWidth, 5);
  EXPECT_EQ(view_->GetCellWidth(), 3);
  EXPECT_EQ(view_->GetVisibleColumns(), 80);
}

// 300 pixels over 25 rows give 12. The height is positive here: GDI then takes it as the height of
// the whole cell, where a point size gives a negative character height.
TEST_F(ScreenViewTest, FitRowsStretchesTheFontToTheWindowHeight) {
  config_->view_fit_rows = 1;
  MakeView(240, 300);
  view_->ResizePlanes(25, 80);
  EXPECT_EQ(view_->GetCellHeight(), 12);
  EXPECT_EQ(view_->GetLogFont().lfHeight, 12);
  EXPECT_EQ(view_->GetVisibleRows(), 25);
}

// The window is 365 pixels high: 20 rows of 18 and 5 pixels over. The last origin that still fills
// it is 24 - 20 = 4, so the requested 10 comes back to 4.
TEST_F(ScreenViewTest, TheOriginIsPulledBackWhenTheWindowShowsMoreRows) {
  MakeView(660, 20 * 18 + 5);  // 20 rows of 18 pixels
  view_->ResizePlanes(24, 80);
  view_->SetScrollingAllowed(TRUE);
  view_->SetOrigin(10, 0);
  view_->SetFontSize(12);
  EXPECT_EQ(view_->GetVisibleRows(), 20);
  EXPECT_EQ(view_->GetOriginRow(), 4);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(window_, SB_VERT, &info));
  // nMax is the last row's index, not the row count. The furthest position a bar can reach is nMax
  // - nPage + 1 = 23 - 20 + 1 = 4, which agrees with the origin.
  EXPECT_EQ(info.nMax, 23);
  EXPECT_EQ(info.nPage, 20u);
  EXPECT_EQ(info.nPos, 4);
  // Without the scrolling allowance the bar goes.
  view_->SetScrollingAllowed(FALSE);
  view_->SetFontSize(12);
  // info still holds the 23 read before, so the 0 expected below has to come from this call.
  GetScrollInfo(window_, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 0);
}

TEST_F(ScreenViewTest, AScreenThatFitsIsCentredUnlessAlignedAndLosesItsScrollBars) {
  MakeView(660, 460);
  view_->SetScrollingAllowed(TRUE);
  view_->ResizePlanes(24, 80);
  view_->SetFontSize(12);  // 640 x 432
  // Half of what is left over on each axis: (660 - 640) / 2 = 10 and (460 - 432) / 2 = 14.
  EXPECT_EQ(view_->GetLeftOffset(), 10);
  EXPECT_EQ(view_->GetTopOffset(), 14);
  EXPECT_EQ(view_->GetVisibleRows(), 24);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(window_, SB_HORZ, &info);
  EXPECT_EQ(info.nMax, 0);
  // The text area is two columns wider than the screen's 80. It is checked before Apply() brings
  // in the other alignment.
  const RECT& area = view_->GetTextArea();
  EXPECT_EQ(area.right - area.left, 82 * 8);
  EXPECT_EQ(area.left, 2);  // (660 - 656) / 2
  EXPECT_EQ(area.top, 0);   // 26 rows of 18 do not fit 460: not above the window
  config_->view_alignment = 3;
  Apply();
  EXPECT_EQ(view_->GetLeftOffset(), 0);
  EXPECT_EQ(view_->GetTopOffset(), 0);
}

TEST_F(ScreenViewTest, ALayoutsFontSizeWinsWhileTheRequestedOneIsKept) {
  MakeView();
  view_->SetFontSize(10);
  // The layout's size 8 gives the height -10, while GetFontSize() goes on answering 10. That kept
  // value is what brings -13 back once the layout is removed.
  auto layout = Layout(10, 20, 8);
  view_->SetReformattedLayout(layout.get());
  EXPECT_EQ(view_->GetLogFont().lfHeight, -10);
  EXPECT_EQ(view_->GetFontSize(), 10);
  EXPECT_NE(Log().find("Reformatter using font size 8 instead of font size 10"), std::string::npos);
  view_->SetReformattedLayout(nullptr);
  EXPECT_EQ(view_->GetLogFont().lfHeight, -13);
}

// The view keeps two names apart: GetFontFaceName() answers the face asked for, GetLogFont() the
// one really used.
TEST_F(ScreenViewTest, AnUnknownFaceFallsBackToTheFixedFontWithALogLine) {
  strcpy(config_->FontFace, "No Such Face");
  MakeView();
  EXPECT_EQ(std::u16string(view_->GetFontFaceName()), u"No Such Face");
  EXPECT_EQ(std::u16string(view_->GetLogFont().lfFaceName), u"Courier New");
  EXPECT_FALSE(view_->IsVariablePitch());
  EXPECT_NE(Log().find("Font No Such Face is not available; using Courier New"), std::string::npos);
}

TEST_F(ScreenViewTest, AVariablePitchFaceMeasuresItsCharacters) {
  strcpy(config_->FontFace, "Tahoma");
  MakeView();
  EXPECT_TRUE(view_->IsVariablePitch());
  // The widest of M, O and W; narrow letters keep their own width.
  EXPECT_EQ(view_->GetCellWidth(), 12);
  // Twice the widest letter, 2 x 12, whereas a fixed pitch face has the same width for both kinds
  // of cell.
  EXPECT_EQ(view_->GetWideCellWidth(), 24);
  EXPECT_EQ(view_->GetCharacterWidths()[u'i'], 4);
  EXPECT_EQ(view_->GetCharacterWidths()[u'a'], 8);
  EXPECT_EQ(view_->GetCharacterWidths()[u'W'], 12);
}

TEST_F(ScreenViewTest, FaceNamesAreKeptAtFiftyCharacters) {
  MakeView();
  std::string longFace(70, 'F');
  const WCHAR* stored = view_->SetFontFaceNameA(longFace.c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::u16string(stored).size(), 50u);
  // An empty name clears the stored one, so GetFontFaceName() answers null and a caller must be
  // ready for that.
  EXPECT_EQ(view_->SetFontFaceNameA(""), nullptr);
  EXPECT_EQ(view_->GetFontFaceName(), nullptr);
  const WCHAR* wide = view_->SetFontFaceName(u"Courier New");
  // The pointers are compared, not the texts: setting an equal name must leave the stored string
  // where it is.
  EXPECT_EQ(view_->SetFontFaceName(u"Courier New"), wide);  // equal: kept
}

TEST_F(ScreenViewTest, WithoutAWindowTheFontIsLeftAlone) {
  CScreenView view(&instance_, nullptr);
  EXPECT_EQ(view.SetFontSize(10), 1);
  EXPECT_EQ(view.GetFont(), nullptr);
  EXPECT_NE(Log().find("SetFontSize: Window does not exist."), std::string::npos);
}

// Adding the divisor less one rounds the division up. There are 80 - 30 = 50 hidden columns for 30
// pixels, and a step of 1 would cover just 30 of them; 24 - 17 = 7 hidden rows fit into 40 pixels
// with a step of 1.
TEST_F(ScreenViewTest, StylusStepsCoverTheHiddenCells) {
  MakeView(240, 320);  // 30 x 17 cells of 8 x 18 visible
  view_->ResizePlanes(24, 80);
  view_->SetFontSize(12);
  // c = 240 x 3 / 24 = 30 pixels: (80 - 30 + 29) / 30 = 2 columns per step.
  EXPECT_EQ(view_->GetStylusState().columnStep, 2);
  // 320 x 3 / 24 = 40: (24 - 17 + 39) / 40 = 1.
  EXPECT_EQ(view_->GetStylusState().rowStep, 1);
}

}  // namespace
