// The modified screen pane in the designer's frame, with the pointer: its
// edges and corner resized with the size label on the manual clock, items
// dragged and clicked, and its context menus.
#include <string>
#include <vector>

#include "desktop/reformatdesign/modified_view.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"
#include "shared/screenview/screen_view.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

using ::gridmorph::PaneGrid;

class ModifiedViewTest : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    qx::time::UseManualClock(1'800'000'000'000, 100'000);
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    frame_ = nullptr;
    app_.m_pMainWnd = nullptr;
    qx::ui::TakeTrackedMenus();
    qx::time::UseRealClock();
    GridmorphTest::TearDown();
  }
  // A screen with a 10 x 40 layout holding a text, a copy region and a
  // field value, in the frame.
  void Open() {
    screen_ = Add(Screen_of({u"Name: Ann  Total: 42", u"City: Oslo"}, "Sales\\One"));
    CScreenModifications* layout = screen_->Layout(10, 40, 0);
    text_ = Add_text_item(layout, 1, 2, false, "Hello", 7, 0);
    copy_ = Add_copy_region(layout, 0, 0, 4, 10, 2, 9, 0, 7, 0);
    Add_field_value_item(layout, 0, 6, 3, "Bob");
    doc_.m_pCurrentScreen = screen_;
    doc_.m_dwDefaultRows = 10;
    doc_.m_dwDefaultColumns = 40;
    doc_.m_nChangeCounter = 1;
    frame_ = Open_main_frame(app_, doc_);
    ASSERT_NE(frame_, nullptr);
    for (POSITION at = doc_.GetFirstViewPosition(); at;)
      if (auto* view = dynamic_cast<CModifiedScreenView*>(doc_.GetNextView(at))) view_ = view;
    ASSERT_NE(view_, nullptr);
    Paint();
    ASSERT_NE(view_->ModifiedRenderer(), nullptr);
  }
  void Paint() {
    view_->Invalidate(FALSE);
    view_->UpdateWindow();
    qx::window::PumpUntilIdle();
  }
  void Send(UINT message, POINT at, WPARAM keys = 0) {
    view_->SendMessage(message, keys, MAKELPARAM(at.x, at.y));
    qx::window::PumpUntilIdle();
  }
  // A press, moves and a release at client points, as the pointer gives
  // them.
  void Drag(POINT from, POINT to) {
    Send(WM_MOUSEMOVE, from);
    Send(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Send(WM_MOUSEMOVE, to, MK_LBUTTON);
    Send(WM_LBUTTONUP, to);
    Paint();
  }
  PaneGrid Grid() const { return view_->Grid(); }

  CGridmorphApp app_;
  CMainFrame* frame_ = nullptr;
  CModifiedScreenView* view_ = nullptr;
  CScreenGroup* screen_ = nullptr;
  CReformatActionText* text_ = nullptr;
  CReformatActionCopyRegion* copy_ = nullptr;
};

TEST_F(ModifiedViewTest, TheLayoutIsRenderedFromTheCapturedScreen) {
  Open();
  qx::screenview::CScreenView& view = *view_->ModifiedRenderer();
  ASSERT_EQ(view.GetRows(), 10);
  ASSERT_EQ(view.GetColumns(), 40);
  auto row = [&](int r, int c, int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += static_cast<char16_t>(*view.GetCharCell(r, c + i));
    return text;
  };
  EXPECT_EQ(row(1, 2, 5), u"Hello");
  EXPECT_EQ(row(4, 10, 9), u"Name: Bob");  // the field's value over the captured text
  EXPECT_EQ(row(5, 10, 9), u"City: Osl");
}

TEST_F(ModifiedViewTest, TheBottomEdgeMovedOneAndAHalfCellsAddsTwoRows) {
  Open();
  const PaneGrid grid = Grid();
  const POINT from{grid.XOfColumn(5), grid.YOfRow(10) + 2};
  const POINT to{from.x, from.y + grid.cellHeight * 3 / 2};
  Send(WM_LBUTTONDOWN, from, MK_LBUTTON);
  ASSERT_TRUE(view_->Resizing());
  Send(WM_MOUSEMOVE, to, MK_LBUTTON);
  EXPECT_EQ(view_->SizeLabel(), u" 11x40 ");  // cut toward zero while dragging
  const int undo = doc_.m_nUndoPosition;
  Send(WM_LBUTTONUP, to);
  Paint();
  EXPECT_EQ(screen_->m_pModifications->m_wRows, 12);
  EXPECT_EQ(doc_.m_dwDefaultRows, 12u);
  EXPECT_EQ(view_->ModifiedRenderer()->GetRows(), 12);
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(doc_.m_nUndoPosition, undo + 1);
  EXPECT_EQ(view_->SizeLabel(), u" 12x40 ");
  qx::time::AdvanceManualClock(5000);
  EXPECT_EQ(view_->SizeLabel(), u"");
}

TEST_F(ModifiedViewTest, TheCornerFarAwayGivesTheLargestScreenAndAboveTheTopOneRow) {
  Open();
  PaneGrid grid = Grid();
  Drag(POINT{grid.XOfColumn(40) + 1, grid.YOfRow(10) + 1}, POINT{grid.XOfColumn(40) + 5000, grid.YOfRow(10) + 5000});
  EXPECT_EQ(screen_->m_pModifications->m_wRows, 28);
  EXPECT_EQ(screen_->m_pModifications->m_wColumns, 132);
  grid = Grid();
  Drag(POINT{grid.XOfColumn(3), grid.YOfRow(28) + 3}, POINT{grid.XOfColumn(3), grid.YOfRow(0) - 50});
  EXPECT_EQ(screen_->m_pModifications->m_wRows, 1);
  EXPECT_EQ(screen_->m_pModifications->m_wColumns, 132);
}

TEST_F(ModifiedViewTest, AClickWithoutAMoveSelectsAndCountsAChangeButRecordsNoStep) {
  Open();
  doc_.SetModifiedFlag(FALSE);
  const PaneGrid grid = Grid();
  const int counter = doc_.m_nChangeCounter;
  const int undo = doc_.m_nUndoPosition;
  const POINT on{grid.XOfColumn(3) + 1, grid.YOfRow(1) + 1};
  Drag(on, on);
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, text_);
  EXPECT_EQ(doc_.m_nChangeCounter, counter + 1);
  EXPECT_EQ(doc_.m_nUndoPosition, undo);
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(text_->m_nRow, 1);
  EXPECT_EQ(text_->m_nColumn, 2);
}

TEST_F(ModifiedViewTest, DraggedItemsRoundToCellsAndStopAtRowAndColumnZero) {
  Open();
  const PaneGrid grid = Grid();
  const POINT on{grid.XOfColumn(3) + 1, grid.YOfRow(1) + 1};
  Drag(on, POINT{on.x + grid.cellWidth * 5 / 2, on.y + grid.cellHeight * 2});
  EXPECT_EQ(text_->m_nColumn, 5);  // two and a half cells: three
  EXPECT_EQ(text_->m_nRow, 3);
  EXPECT_TRUE(doc_.IsModified());
  // Far left and up: the first cell at row and column 0, never beyond.
  const POINT now{grid.XOfColumn(6) + 1, grid.YOfRow(3) + 1};
  Drag(now, POINT{now.x - 5000, now.y - 5000});
  EXPECT_EQ(text_->m_nColumn, 0);
  EXPECT_EQ(text_->m_nRow, 0);
  // The copy region keeps its source and moves its target.
  const POINT region{grid.XOfColumn(11) + 1, grid.YOfRow(5) + 1};
  Drag(region, POINT{region.x + grid.cellWidth * 20, region.y});
  EXPECT_EQ(copy_->m_nTargetColumn, 30);
  EXPECT_EQ(copy_->m_nSourceColumn, 0);
}

// The size label stands in the status bar for its five seconds, then the
// status text it stood over comes back; the layout's first cells show the
// same whether it is there or not.
TEST_F(ModifiedViewTest, TheSizeLabelShowsInTheStatusBarAndHidesNoCell) {
  Open();
  HWND bar = frame_->m_wndStatusBar.m_hWnd;
  // The label the new pane shows goes first.
  qx::time::AdvanceManualClock(5000);
  Paint();
  const std::u16string before = qx::ui::StatusPaneText(bar, 0);
  EXPECT_EQ(before, u"Ready");
  PaneGrid grid = Grid();
  const POINT from{grid.XOfColumn(5), grid.YOfRow(10) + 2};
  Drag(from, POINT{from.x, from.y + grid.cellHeight * 3 / 2});
  ASSERT_EQ(view_->SizeLabel(), u" 12x40 ");
  EXPECT_EQ(qx::ui::StatusPaneText(bar, 0), u" 12x40 ");
  qx::gdi::Image labelled;
  ASSERT_TRUE(qx::gdi::CaptureWindow(view_->m_hWnd, labelled));
  qx::time::AdvanceManualClock(5000);
  Paint();
  Paint();
  ASSERT_EQ(view_->SizeLabel(), u"");
  EXPECT_EQ(qx::ui::StatusPaneText(bar, 0), before);
  qx::gdi::Image plain;
  ASSERT_TRUE(qx::gdi::CaptureWindow(view_->m_hWnd, plain));
  grid = Grid();
  int differing = 0;
  for (int y = 0; y < grid.YOfRow(2); ++y)
    for (int x = 0; x < grid.XOfColumn(10); ++x)
      if (labelled.At(x, y) != plain.At(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
}

// The size label and the resize outline are drawn in the margin around
// the cells, which the renderer does not paint and the pane does not erase:
// once they are gone, nothing of them stays there.
TEST_F(ModifiedViewTest, TheSizeLabelAndTheOutlineLeaveNothingInTheMargin) {
  Open();
  const PaneGrid grid = Grid();
  const POINT corner{grid.XOfColumn(40) + 1, grid.YOfRow(10) + 1};
  Send(WM_LBUTTONDOWN, corner, MK_LBUTTON);
  Send(WM_MOUSEMOVE, POINT{corner.x - 3 * grid.cellWidth, corner.y}, MK_LBUTTON);
  Paint();
  Send(WM_LBUTTONUP, POINT{corner.x - 3 * grid.cellWidth, corner.y});
  Paint();
  qx::time::AdvanceManualClock(5000);
  Paint();
  Paint();
  ASSERT_EQ(view_->SizeLabel(), u"");
  qx::gdi::Image shown;
  ASSERT_TRUE(qx::gdi::CaptureWindow(view_->m_hWnd, shown));
  const PaneGrid after = Grid();
  ASSERT_GT(after.XOfColumn(0), 0);
  int stale = 0;
  for (int y = 0; y < after.YOfRow(10); ++y)
    for (int x = 0; x < after.XOfColumn(37); ++x)
      if ((x < after.XOfColumn(0) || y < after.YOfRow(0)) && shown.At(x, y) != 0) ++stale;
  EXPECT_EQ(stale, 0);
}

// While the program is busy the pointer keeps the wait cursor over the
// pane, over an item and an edge alike; afterwards it shows what lies under it.
TEST_F(ModifiedViewTest, AMoveWhileTheProgramWaitsKeepsTheWaitCursor) {
  Open();
  const PaneGrid grid = Grid();
  struct Case {
    POINT at;
    const WCHAR* after;
  };
  const Case cases[] = {
      {POINT{grid.XOfColumn(3) + 1, grid.YOfRow(1) + 1}, IDC_HAND},
      {POINT{grid.XOfColumn(40) + 3, grid.YOfRow(5)}, IDC_SIZEWE},
  };
  for (const Case& c : cases) {
    {
      CWaitCursor wait;
      Send(WM_MOUSEMOVE, c.at);
      EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    }
    Send(WM_MOUSEMOVE, c.at);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.after));
  }
}

TEST_F(ModifiedViewTest, TheRightButtonShowsTheMenuOfWhatIsUnderIt) {
  Open();
  const PaneGrid grid = Grid();
  struct Case {
    POINT at;
    const void* selected;
    const char16_t* first;
  };
  const Case cases[] = {
      {POINT{grid.XOfColumn(3) + 1, grid.YOfRow(1) + 1}, text_, u"&Edit Text"},
      {POINT{grid.XOfColumn(12) + 1, grid.YOfRow(4) + 1}, copy_, u"&Edit Copy Attributes"},
      {POINT{grid.XOfColumn(30) + 1, grid.YOfRow(8) + 1}, nullptr, u"&Add Text"},
  };
  doc_.m_pSelectedTest = nullptr;
  for (const Case& c : cases) {
    qx::ui::QueueMenuChoice(0);
    Send(WM_RBUTTONDOWN, c.at, MK_RBUTTON);
    EXPECT_EQ(doc_.m_pSelectedLayoutItem, c.selected);
    const std::vector<qx::ui::TrackedMenu> menus = qx::ui::TakeTrackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items.front(), c.first);
  }
}


TEST_F(ModifiedViewTest, ATextMovedOnOtherScreensTooIsUndoneInOneStep) {
  Open();
  CScreenGroup* two = Add(Screen_of({u"Other"}, "Sales\\Two"));
  CReformatActionText* twin = Add_text_item(two->Layout(10, 40, 0), 1, 2, false, "Hello", 7, 0);
  doc_.PushUndoState(true);
  const PaneGrid grid = Grid();
  const POINT on{grid.XOfColumn(3) + 1, grid.YOfRow(1) + 1};
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Drag(on, POINT{on.x + 2 * grid.cellWidth, on.y});
  EXPECT_EQ(text_->m_nColumn, 4);
  EXPECT_EQ(twin->m_nColumn, 4);
  EXPECT_EQ(Boxes().size(), 1u);
  doc_.Undo();
  for (const CScreenGroup* screen = doc_.m_pFirstScreen; screen; screen = screen->m_pNext) {
    const auto* text = static_cast<const CReformatActionText*>(screen->m_pModifications->m_items.m_pHead);
    EXPECT_EQ(text->m_nColumn, 2) << screen->m_pCaptured->name;
  }
}

}  // namespace
}  // namespace qx::test::gridmorph
