// The three screen panes in the designer's frame, as a person reaches
// them: the captured and modified panes scrolled by their own scroll bars
// when the pane is too small for their cells, the wheel handed on to the
// pane under the pointer whichever pane has the focus, and each pane
// printed.
#include <string>
#include <vector>

#include "desktop/reformatdesign/details_view.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/modified_view.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/mfc/print.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"
#include "shared/screenview/screen_view.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;
using qx::screenview::CScreenView;
using ::gridmorph::kListLayout;
using ::gridmorph::kListTests;

enum Pane { kInitial, kModified, kDetails };

class PanesTest : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    // The modified pane's size label lives 5 seconds: the same in every
    // picture of a test.
    qx::time::UseManualClock(1'800'000'000'000, 100'000);
    qx::mfc::ResetPrintingForTest();
    qx::mfc::InstallRecordingPrinter(true);  // the panes print on it
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    frame_ = nullptr;
    app_.m_pMainWnd = nullptr;
    ui::TakeTrackedMenus();
    qx::mfc::ResetPrintingForTest();
    qx::time::UseRealClock();
    GridmorphTest::TearDown();
  }
  // A 25 x 80 captured screen whose rows say their numbers, a 10 x 40
  // layout with a text, and `tests` text tests (a long details page).
  void Open(int tests = 0) {
    std::vector<std::u16string> rows;
    for (int row = 0; row < 25; ++row) {
      std::u16string text = u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + row));
      rows.push_back(text + std::u16string(80 - text.size(), u'.'));
    }
    CapturedScreen captured = Screen_of(rows, "Orders\\Entry");
    for (DisplayAttribute& attribute : captured.attributes) attribute = 0x0002;  // green on black
    captured.cursorRow = 3, captured.cursorColumn = 5;
    screen_ = Add(captured);
    CScreenModifications* layout = screen_->Layout(10, 40, 0);
    Add_text_item(layout, 2, 3, false, "Hello", 7, 0);
    for (int i = 0; i < tests; ++i) Append_text_matches(screen_->Tests(), i % 25, 0, 6, *screen_->m_pCaptured);
    doc_.m_pCurrentScreen = screen_;
    doc_.m_dwDefaultRows = 10;
    doc_.m_dwDefaultColumns = 40;
    doc_.m_nChangeCounter = 1;
    frame_ = Open_main_frame(app_, doc_);
    ASSERT_NE(frame_, nullptr);
    initial_ = dynamic_cast<CInitialScreenView*>(frame_->m_wndMiddle.GetPane(1, 0));
    for (POSITION at = doc_.GetFirstViewPosition(); at;) {
      CView* view = doc_.GetNextView(at);
      if (auto* modified = dynamic_cast<CModifiedScreenView*>(view)) modified_ = modified;
      if (auto* details = dynamic_cast<CGridmorphView*>(view)) details_ = details;
    }
    ASSERT_TRUE(initial_ && modified_ && details_);
    PaintAll();
    ASSERT_NE(initial_->Renderer(), nullptr);
    ASSERT_NE(modified_->ModifiedRenderer(), nullptr);
  }
  CView* ViewOf(Pane pane) const {
    return pane == kInitial ? static_cast<CView*>(initial_)
           : pane == kModified ? static_cast<CView*>(modified_)
                               : static_cast<CView*>(details_);
  }
  CScreenView* RendererOf(Pane pane) const {
    return pane == kInitial ? initial_->Renderer() : modified_->ModifiedRenderer();
  }
  void PaintAll() {
    for (Pane pane : {kInitial, kModified, kDetails}) {
      ViewOf(pane)->Invalidate(FALSE);
      ViewOf(pane)->UpdateWindow();
    }
    qx::window::PumpUntilIdle();
  }
  // A splitter bar moved as a person drags it until the pane's client area
  // is `extent` pixels high, or wide with `across`: the bar between the
  // upper row and the captured pane; across, the tree's bar for the
  // captured pane and the one between the modified and details panes.
  // The extent it reached.
  int Fit(Pane pane, bool across, int extent) {
    CSplitterWnd& splitter = !across ? frame_->m_wndMiddle : pane == kInitial ? frame_->m_wndOuter : frame_->m_wndInner;
    // A larger first row or column leaves less to the captured pane.
    const int sign = pane == kInitial ? 1 : -1;
    auto now = [&] {
      RECT client{};
      ::GetClientRect(ViewOf(pane)->m_hWnd, &client);
      return across ? client.right : client.bottom;
    };
    for (int attempt = 0; attempt < 4 && now() != extent; ++attempt) {
      int first = 0, least = 0;
      const int wanted = sign * (now() - extent);
      if (across) {
        splitter.GetColumnInfo(0, first, least);
        splitter.SetColumnInfo(0, first + wanted, 0);
      } else {
        splitter.GetRowInfo(0, first, least);
        splitter.SetRowInfo(0, first + wanted, 0);
      }
      splitter.RecalcLayout();
      PaintAll();
    }
    return now();
  }
  // The parts of a pane's own scroll bar on the screen.
  qx::window::ScrollBarParts Bar(Pane pane, bool vertical) const {
    HWND window = ViewOf(pane)->m_hWnd;
    qx::window::FrameParts parts;
    EXPECT_TRUE(qx::window::GetFrameParts(window, parts));
    RECT bar = vertical ? parts.vertical : parts.horizontal;
    RECT place{};
    ::GetWindowRect(window, &place);
    ::OffsetRect(&bar, place.left, place.top);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(window, vertical ? SB_VERT : SB_HORZ, &info);
    return qx::window::LayOutScrollBar(bar, vertical, info);
  }
  static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  POINT MiddleOf(Pane pane) const {
    RECT place{};
    ::GetWindowRect(ViewOf(pane)->m_hWnd, &place);
    return Middle(place);
  }
  static void Click(POINT screen) {
    ui::ClickAt(screen);
    qx::window::PumpUntilIdle();
  }
  // The wheel turned toward the person, the pointer over `pointer`, the
  // keyboard focus in `focus`.
  void Wheel(Pane focus, Pane pointer, int notches = -1) {
    ::SetFocus(ViewOf(focus)->m_hWnd);
    qx::window::PumpUntilIdle();
    ui::WheelAt(MiddleOf(pointer), notches);
    qx::window::PumpUntilIdle();
  }
  int ScrollPosition(Pane pane, int bar) const { return ::GetScrollPos(ViewOf(pane)->m_hWnd, bar); }

  CGridmorphApp app_;
  CMainFrame* frame_ = nullptr;
  CScreenGroup* screen_ = nullptr;
  CInitialScreenView* initial_ = nullptr;
  CModifiedScreenView* modified_ = nullptr;
  CGridmorphView* details_ = nullptr;
};

// Fitted to its pane, a screen scrolls only when the pane has fewer pixels
// than the screen has cells: then its bar shows, and the arrows, the page
// areas and the thumb move the first visible column as the bar says.
TEST_F(PanesTest, ThePaneTooNarrowForItsColumnsScrollsByItsOwnBar) {
  Open();
  struct Case {
    Pane pane;
    int columns;
    int width;
  } cases[] = {{kInitial, 80, 70}, {kModified, 120, 100}};
  ASSERT_TRUE(screen_->m_pModifications->SetSize(10, 120, 0));
  doc_.m_dwDefaultColumns = 120;
  ++doc_.m_nChangeCounter;
  PaintAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pane);
    ASSERT_EQ(Fit(c.pane, true, c.width), c.width);
    CScreenView* view = RendererOf(c.pane);
    ASSERT_EQ(view->GetColumns(), c.columns);
    HWND window = ViewOf(c.pane)->m_hWnd;
    const int visible = view->GetVisibleColumns();
    ASSERT_LT(visible, c.columns);
    EXPECT_TRUE(::GetWindowLongW(window, GWL_STYLE) & WS_HSCROLL) << "the bar shows";
    EXPECT_FALSE(::GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) << "every row fits";
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(window, SB_HORZ, &info);
    EXPECT_EQ(info.nMax, c.columns - 1);
    EXPECT_EQ(static_cast<int>(info.nPage), visible);
    ASSERT_TRUE(Bar(c.pane, false).active);
    const int last = c.columns - visible;
    const int left = view->XOfColumn(0);

    Click(Middle(Bar(c.pane, false).lineDown));
    EXPECT_EQ(view->GetOriginColumn(), 1);
    Click(Middle(Bar(c.pane, false).pageDown));
    EXPECT_EQ(view->GetOriginColumn(), std::min(visible, last)) << "a page is the visible columns less one";
    Click(Middle(Bar(c.pane, false).lineUp));
    EXPECT_EQ(view->GetOriginColumn(), std::min(visible, last) - 1);
    EXPECT_EQ(ScrollPosition(c.pane, SB_HORZ), view->GetOriginColumn()) << "the bar follows";
    // The thumb dragged past the end of its track: the last columns.
    const qx::window::ScrollBarParts parts = Bar(c.pane, false);
    ui::DragFrom(Middle(parts.thumb), POINT{parts.lineDown.right + 40, Middle(parts.thumb).y});
    qx::window::PumpUntilIdle();
    EXPECT_EQ(view->GetOriginColumn(), last);
    EXPECT_EQ(ScrollPosition(c.pane, SB_HORZ), last);
    // The first visible column stands where column 0 stood.
    EXPECT_EQ(view->XOfColumn(last), left);
    EXPECT_EQ(view->ColumnAtX(left), last);
    // Left and right ends, as the keyboard's scroll bar gives them.
    ::SendMessageW(window, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(view->GetOriginColumn(), 0);
    ::SendMessageW(window, WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(view->GetOriginColumn(), last);
    ::SendMessageW(window, WM_HSCROLL, SB_LEFT, 0);
    // Room again: everything fits and the bar goes.
    EXPECT_GE(Fit(c.pane, true, 300), c.columns);
    EXPECT_EQ(view->GetVisibleColumns(), c.columns);
    EXPECT_FALSE(::GetWindowLongW(window, GWL_STYLE) & WS_HSCROLL);
  }
}

TEST_F(PanesTest, TheWheelScrollsThePaneUnderThePointerWhicheverPaneHasTheFocus) {
  Open(80);
  struct Case {
    Pane squeezed;  // the captured pane, or the upper row
    Pane focus;
    Pane pointer;
  } cases[] = {
      {kInitial, kInitial, kInitial},   {kInitial, kDetails, kInitial}, {kInitial, kModified, kInitial},
      {kInitial, kInitial, kDetails},   {kModified, kInitial, kModified}, {kModified, kDetails, kModified},
      {kModified, kModified, kModified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.focus << " -> " << c.pointer);
    ASSERT_EQ(Fit(c.squeezed, false, c.squeezed == kInitial ? 20 : 6), c.squeezed == kInitial ? 20 : 6);
    details_->ScrollToPosition(POINT{0, 0});
    for (Pane pane : {kInitial, kModified}) ::SendMessageW(ViewOf(pane)->m_hWnd, WM_VSCROLL, SB_TOP, 0);
    Wheel(c.focus, c.pointer);
    for (Pane pane : {kInitial, kModified}) {
      const int expected = pane == c.pointer ? 1 : 0;
      EXPECT_EQ(RendererOf(pane)->GetOriginRow(), expected) << pane;
    }
    if (c.pointer == kDetails) {
      EXPECT_GT(details_->GetScrollPosition().y, 0);
      const int down = details_->GetScrollPosition().y;
      Wheel(c.focus, c.pointer, 1);
      EXPECT_LT(details_->GetScrollPosition().y, down) << "and back up";
    } else {
      EXPECT_EQ(details_->GetScrollPosition().y, 0);
      // Away from the person: back to the top.
      Wheel(c.focus, c.pointer, 1);
      EXPECT_EQ(RendererOf(c.pointer)->GetOriginRow(), 0);
    }
  }
}

// The details page's thumb follows the pointer from wherever the page
// stands, down and back up.
TEST_F(PanesTest, TheDetailsThumbFollowsThePointerFromAScrolledPlace) {
  Open(80);
  details_->ScrollToPosition(POINT{0, 100});
  PaintAll();
  ASSERT_EQ(details_->GetScrollPosition().y, 100);
  qx::window::ScrollBarParts parts = Bar(kDetails, true);
  ASSERT_TRUE(parts.active);
  ui::DragFrom(Middle(parts.thumb), POINT{Middle(parts.thumb).x, Middle(parts.thumb).y + 30});
  qx::window::PumpUntilIdle();
  const int down = details_->GetScrollPosition().y;
  EXPECT_GT(down, 100);
  EXPECT_EQ(ScrollPosition(kDetails, SB_VERT), down);
  parts = Bar(kDetails, true);
  ui::DragFrom(Middle(parts.thumb), POINT{Middle(parts.thumb).x, Middle(parts.thumb).y - 15});
  qx::window::PumpUntilIdle();
  EXPECT_LT(details_->GetScrollPosition().y, down);
  EXPECT_GT(details_->GetScrollPosition().y, 0);
}

TEST_F(PanesTest, AWheelWithAKeyHeldOrOverNoPaneScrollsNothing) {
  Open();
  ASSERT_EQ(Fit(kInitial, false, 20), 20);
  // Control held: the pane leaves the wheel to default processing.
  ::SetFocus(initial_->m_hWnd);
  keybd_event(VK_CONTROL, 0, 0, 0);
  ui::WheelAt(MiddleOf(kInitial), -1);
  qx::window::PumpUntilIdle();
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(initial_->Renderer()->GetOriginRow(), 0);
  // Over the frame's toolbar, outside every pane.
  RECT toolbar{};
  ::GetWindowRect(frame_->m_wndToolBar.m_hWnd, &toolbar);
  ui::WheelAt(POINT{toolbar.right - 5, (toolbar.top + toolbar.bottom) / 2}, -1);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(initial_->Renderer()->GetOriginRow(), 0);
  // And the pane itself still scrolls without the key.
  ui::WheelAt(MiddleOf(kInitial), -2);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(initial_->Renderer()->GetOriginRow(), 2) << "one row a notch";
}

// The pane erases nothing: beside and above its cells it paints its
// background itself, after a narrow pane as much as at first.
TEST_F(PanesTest, BesideItsCellsAScreenPaneShowsItsBackground) {
  Open();
  for (Pane pane : {kInitial, kModified}) {
    SCOPED_TRACE(pane);
    for (int width : {0, 60, 300}) {
      if (width) Fit(pane, true, width);
      PaintAll();
      CScreenView* view = RendererOf(pane);
      qx::gdi::Image shown;
      ASSERT_TRUE(qx::gdi::CaptureWindow(ViewOf(pane)->m_hWnd, shown));
      const RECT cells{view->GetLeftOffset(), view->GetTopOffset(),
                       view->GetLeftOffset() + view->GetVisibleColumns() * view->GetCellWidth(),
                       view->GetTopOffset() + view->GetVisibleRows() * view->GetCellHeight()};
      // The modified pane's size label stands at its top-left corner.
      const RECT label{0, 0, pane == kModified ? 80 : 0, pane == kModified ? 20 : 0};
      size_t other = 0;
      for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
          const POINT at{x, y};
          if (::PtInRect(&cells, at) || ::PtInRect(&label, at)) continue;
          other += shown.At(x, y) != 0x000000u;
        }
      EXPECT_EQ(other, 0u) << width;
    }
  }
}

// The screen panes print what they show: one page whose top-left corner
// holds the pane's cells as the pane shows them, the overlays with them
// (the blinking cursor, drawn on the window only, aside), and nothing
// below them.
TEST_F(PanesTest, AScreenPanePrintsItsCellsOnOnePage) {
  Open();
  doc_.m_pSelectedLayoutItem = screen_->m_pModifications->m_items.m_pHead;
  PaintAll();
  for (Pane pane : {kInitial, kModified}) {
    SCOPED_TRACE(pane);
    CScreenView* view = RendererOf(pane);
    qx::gdi::Image shown;
    ASSERT_TRUE(qx::gdi::CaptureWindow(ViewOf(pane)->m_hWnd, shown));
    const RECT cells{view->XOfColumn(0), view->YOfRow(0), view->XOfColumn(view->GetColumns()),
                     view->YOfRow(view->GetRows())};
    RECT cursor{};
    if (view->CursorShown())
      cursor = RECT{view->XOfColumn(view->GetCursorColumn()), view->YOfRow(view->GetCursorRow()),
                    view->XOfColumn(view->GetCursorColumn() + 1), view->YOfRow(view->GetCursorRow() + 1)};
    frame_->SetActiveView(ViewOf(pane));
    qx::mfc::QueuePrintDialogAnswer({});
    frame_->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    qx::window::PumpUntilIdle();
    EXPECT_EQ(qx::mfc::TakePrintDialogCount(), 1);
    const std::vector<qx::mfc::PrintedPage> pages = qx::mfc::TakePrintedPages();
    ASSERT_EQ(pages.size(), 1u);
    const qx::gdi::Image& page = pages[0].image;
    ASSERT_GE(page.width, shown.width);
    ASSERT_GE(page.height, shown.height);
    size_t different = 0, inked = 0;
    for (int y = cells.top; y < cells.bottom; ++y)
      for (int x = cells.left; x < cells.right; ++x) {
        if (::PtInRect(&cursor, POINT{x, y})) continue;
        different += page.At(x, y) != shown.At(x, y);
        inked += shown.At(x, y) != 0;
      }
    EXPECT_EQ(different, 0u);
    EXPECT_GT(inked, 0u) << "the cells hold text";
    size_t below = 0;
    for (int y = shown.height + 1; y < page.height; y += 7)
      for (int x = 0; x < page.width; x += 7) below += page.At(x, y) != 0xFFFFFFu;
    EXPECT_EQ(below, 0u) << "nothing below the picture";
  }
  // Print preview takes the default printer without asking.
  frame_->SetActiveView(initial_);
  frame_->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(qx::mfc::TakePrintDialogCount(), 0);
  const std::vector<qx::mfc::PrintedPage> preview = qx::mfc::TakePrintedPages();
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_TRUE(preview[0].preview);
}

// The details page printed at the printer's own resolution; the pane's
// rectangles, page size, scroll position and title stay as the screen
// drew them.
TEST_F(PanesTest, TheDetailsPanePrintsItsTextAndKeepsItsOwnState) {
  Open(3);
  doc_.m_pSelectedTest = screen_->m_pTests->m_pHead;
  PaintAll();
  details_->ScrollToPosition(POINT{0, 20});
  PaintAll();
  const SIZE page = details_->PageSize();
  const RECT first = details_->ItemRect(kListTests, 0);
  const RECT text = details_->ItemRect(kListLayout, 0);
  frame_->SetActiveView(details_);
  qx::mfc::QueuePrintDialogAnswer({});
  frame_->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  qx::window::PumpUntilIdle();
  const std::vector<qx::mfc::PrintedPage> pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(pages.size(), 1u);
  const qx::gdi::Image& printed = pages[0].image;
  // Ink of the title from (10, 10), of a heading from x 10 and of the body
  // lines from x 30; none left of them.
  int left = printed.width, top = printed.height, bottom = 0;
  for (int y = 0; y < printed.height; ++y)
    for (int x = 0; x < printed.width; ++x)
      if (printed.At(x, y) != 0xFFFFFFu) {
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(left, 10);
  EXPECT_LT(left, 14);
  EXPECT_GE(top, 10);
  EXPECT_LT(top, 20);
  // Taller than on the screen: 100 dots an inch against 96 pixels.
  EXPECT_GT(bottom, page.cy - 15 - 20) << "the whole text is on the page";
  bool body = false;
  for (int y = top; y < bottom && !body; ++y)
    for (int x = 30; x < 33 && !body; ++x) body = printed.At(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(body);
  EXPECT_EQ(details_->PageSize().cx, page.cx);
  EXPECT_EQ(details_->PageSize().cy, page.cy);
  EXPECT_TRUE(::EqualRect(&details_->ItemRect(kListTests, 0), &first));
  EXPECT_TRUE(::EqualRect(&details_->ItemRect(kListLayout, 0), &text));
  EXPECT_EQ(details_->GetScrollPosition().y, 20);
}

}  // namespace
}  // namespace qx::test::gridmorph
