// The cursor, origin and cell-to-pixel conversions the drawing relies on,
// local character output and the message box geometry.
#include <gtest/gtest.h>

#include "tests/client/display/view_fixture.h"

namespace {

using qx::test::ScreenViewTest;

class CursorTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    MakeView(240, 320);  // 30 x 17 cells of 8 x 18
    view_->ResizePlanes(24, 80);
    view_->ClearScreen();
  }
  // The view in a terminal window inside a main window, the window a
  // dialog disables.
  HWND MakeViewInAMainWindow() {
    HWND main = CreateWindowExW(0, u"ViewTestTerminal", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
    MakeView(240, 320, main);
    view_->ResizePlanes(24, 80);
    view_->ClearScreen();
    return main;
  }
};

TEST_F(CursorTest, NewLineMovesToTheNextRowAndScrollsOnTheLast) {
  view_->SetCursorPosition(5, 17);
  view_->NewLine();
  EXPECT_EQ(view_->GetCursorRow(), 6);
  EXPECT_EQ(view_->GetCursorColumn(), 0);
  // At column 0 of the last row a line has just wrapped there.
  *view_->GetCharCell(23, 0) = u'L';
  view_->SetCursorPosition(23, 0);
  view_->NewLine();
  EXPECT_EQ(view_->GetCursorRow(), 23);
  EXPECT_EQ(*view_->GetCharCell(23, 0), u'L');
  // Elsewhere on the last row the screen scrolls and the cursor stays on it.
  *view_->GetCharCell(1, 0) = u'1';
  view_->SetCursorPosition(23, 7);
  view_->NewLine();
  EXPECT_EQ(view_->GetCursorRow(), 23);
  EXPECT_EQ(view_->GetCursorColumn(), 0);
  EXPECT_EQ(*view_->GetCharCell(0, 0), u'1');
  EXPECT_EQ(*view_->GetCharCell(22, 0), u'L');
  EXPECT_EQ(*view_->GetCharCell(23, 0), u' ');
  // The next character lands on the screen.
  view_->PutChar(u'n', 0x0002);
  EXPECT_EQ(*view_->GetCharCell(23, 0), u'n');
}

TEST_F(CursorTest, PutCharWritesAdvancesAndScrollsAtTheEnd) {
  view_->SetCursorPosition(0, 78);
  view_->PutChar(u'a', 0x0002);
  view_->PutChar(u'b', 0x0002);
  EXPECT_EQ(*view_->GetCharCell(0, 79), u'b');
  EXPECT_EQ(view_->GetCursorRow(), 1);
  EXPECT_EQ(view_->GetCursorColumn(), 0);
  *view_->GetCharCell(2, 0) = u'2';
  *view_->GetCharCell(23, 0) = u'L';
  view_->SetCursorPosition(23, 79);
  view_->PutChar(u'z', 0x0002);
  // Every row moves up by one, as a terminal scrolls; nothing is lost.
  EXPECT_EQ(*view_->GetCharCell(1, 0), u'2');
  EXPECT_EQ(*view_->GetCharCell(22, 0), u'L');
  EXPECT_EQ(*view_->GetCharCell(22, 79), u'z');
  EXPECT_EQ(*view_->GetCharCell(23, 0), u' ');
  EXPECT_EQ(view_->GetCursorRow(), 23);
  EXPECT_EQ(view_->GetCursorColumn(), 0);
  view_->PutChar(u'y', 0x0002);
  EXPECT_EQ(*view_->GetCharCell(23, 0), u'y');
  EXPECT_EQ(*view_->GetCharCell(22, 0), u'L') << "the next line does not overwrite the last one";
}

TEST_F(CursorTest, TheOriginMovesWithinTheScreen) {
  view_->SetOrigin(2, 0);
  EXPECT_EQ(view_->MoveOriginRows(-3), 1);
  EXPECT_EQ(view_->GetOriginRow(), 0);
  EXPECT_EQ(view_->MoveOriginRows(0), 0);
  EXPECT_EQ(view_->MoveOriginRows(100), 1);
  EXPECT_EQ(view_->GetOriginRow(), 24 - view_->GetVisibleRows());
  EXPECT_EQ(view_->MoveOriginColumns(100), 1);
  EXPECT_EQ(view_->GetOriginColumn(), 80 - view_->GetVisibleColumns());
}

TEST_F(CursorTest, CellsAndPixelsConvertBothWays) {
  EXPECT_EQ(view_->ColumnToPixel(998, TRUE), 224);  // two cells from the right edge
  EXPECT_EQ(view_->ColumnToPixel(3, TRUE), 24);
  EXPECT_EQ(view_->RowToPixel(999, TRUE), 320 - 18);
  view_->SetOrigin(1, 2);
  EXPECT_EQ(view_->ColumnToPixel(5, FALSE), view_->GetLeftOffset() + 24);
  EXPECT_EQ(view_->PixelToColumn(view_->GetLeftOffset() + 25), 5);
  EXPECT_EQ(view_->PixelToRow(view_->GetTopOffset() + 19), 2);
  RECT cell;
  view_->GetCellRect(&cell, 3, 4, 2);
  EXPECT_EQ(cell.left, view_->GetLeftOffset() + 16);
  EXPECT_EQ(cell.right - cell.left, 16);
  EXPECT_EQ(cell.top, view_->GetTopOffset() + 36);
  EXPECT_EQ(cell.bottom - cell.top, 18);
}

TEST_F(CursorTest, ShowingTheCursorPostsItsMessageOnceAndDrawsIt) {
  HWND main = MakeViewInAMainWindow();
  view_->SetCursorPosition(1, 1);
  view_->HideCursor();
  EXPECT_FALSE(view_->CursorDrawn());
  MSG drained;
  while (PeekMessageW(&drained, main, kMsgViewCursorShown, kMsgViewCursorShown, PM_REMOVE)) {
  }
  view_->ShowCursor();
  EXPECT_TRUE(view_->CursorDrawn());
  view_->ShowCursor();  // already drawn: nothing more
  int posted = 0;
  while (PeekMessageW(&drained, main, kMsgViewCursorShown, kMsgViewCursorShown, PM_REMOVE)) ++posted;
  EXPECT_EQ(posted, 1);
  // Drawn, the cell is inverted on the window; hidden, it is restored.
  RECT cell;
  view_->GetCellRect(&cell, 1, 1, 1);
  EXPECT_EQ(Window().At(cell.left + 2, cell.top + 2), 0xFFFFFFu);
  view_->HideCursor();
  EXPECT_EQ(Window().At(cell.left + 2, cell.top + 2), 0x000000u);
  DestroyView();
  DestroyWindow(main);
}

// While a dialog waits (it disables the main window) the screen takes no
// key: the cursor drawn when it opened is taken away, the blink draws none
// (on sdl a block stood at the edge of a dialog centred over the screen),
// and once the dialog is answered the cursor blinks again.
TEST_F(CursorTest, NoCursorIsDrawnWhileADialogWaits) {
  HWND main = MakeViewInAMainWindow();
  view_->SetCursorPosition(5, 0);
  view_->ShowCursor();
  RECT cell;
  view_->GetCellRect(&cell, 5, 0, 1);
  ASSERT_EQ(Window().At(cell.left + 2, cell.top + 2), 0xFFFFFFu);
  EnableWindow(main, FALSE);
  view_->OnDialogWaitChanged();
  UpdateWindow(window_);
  EXPECT_EQ(Window().At(cell.left + 2, cell.top + 2), 0x000000u) << "the cursor stays beside the dialog";
  for (int blink = 0; blink < 4; ++blink) {
    view_->OnBlinkTimer();
    EXPECT_EQ(Window().At(cell.left + 2, cell.top + 2), 0x000000u) << "blink " << blink;
  }
  EnableWindow(main, TRUE);
  view_->OnDialogWaitChanged();
  UpdateWindow(window_);
  bool back = false;
  for (int blink = 0; blink < 2; ++blink) {
    view_->OnBlinkTimer();
    back = back || Window().At(cell.left + 2, cell.top + 2) == 0xFFFFFFu;
  }
  EXPECT_TRUE(back) << "the cursor does not blink once the dialog is answered";
  DestroyView();
  DestroyWindow(main);
}

// Around a display update the cursor stays on the window: shown again at
// its cell with its look, it is taken as drawn; moved, changed in look,
// painted over or hidden, it is erased as HideCursor would have. Each
// case ends on the window as the same steps with HideCursor do.
TEST_F(CursorTest, ACursorLeftForAnUpdateEndsAsAHiddenOneWould) {
  struct Case {
    const char* name;
    int row, column;     // the cursor's cell after the update
    bool changeCell;     // the update writes the cursor's old cell
    bool paintBetween;   // the window paints before the cursor shows
    bool underline;      // the cursor's look changes
    bool show;           // shown again, or hidden for good
    bool kept;           // left on the window until the end
  };
  const Case cases[] = {
      {"the same cell", 3, 5, false, false, false, true, true},
      {"the same cell, written", 3, 5, true, false, false, true, true},
      {"another cell", 7, 2, false, false, false, true, false},
      {"a paint before it shows", 3, 5, false, true, false, true, false},
      {"another look", 3, 5, false, false, true, true, false},
      {"hidden for good", 3, 5, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT old;
    view_->GetCellRect(&old, 3, 5, 1);
    qx::gdi::Image shown[2], painted[2];
    for (bool forUpdate : {false, true}) {
      config_->view_underline_cursor = 0;
      view_->HideCursor();
      view_->ClearScreen();
      Write(3, 0, u"text under the cursor", 0x0002);
      view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
      view_->SetCursorPosition(3, 5);
      view_->ShowCursor();
      Paint();
      ASSERT_TRUE(view_->CursorDrawn());
      const uint32_t cursorPixel = Window().At(old.left + 1, old.top + 1);
      if (forUpdate) {
        view_->HideCursorForUpdate();
        EXPECT_EQ(Window().At(old.left + 1, old.top + 1), cursorPixel) << "left on the window";
      } else {
        view_->HideCursor();
      }
      EXPECT_FALSE(view_->CursorDrawn());
      if (c.changeCell) Write(3, 5, u"X", 0x0004);
      if (c.underline) config_->view_underline_cursor = 1;
      view_->SetCursorPosition(c.row, c.column);
      if (c.paintBetween) {
        view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
        Paint();
      }
      if (c.show) {
        view_->ShowCursor();
      } else {
        view_->HideCursor();
      }
      if (forUpdate && c.kept) {
        EXPECT_EQ(Window().At(old.left + 1, old.top + 1), cursorPixel) << "kept, not drawn again";
      }
      shown[forUpdate] = Window();
      view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
      Paint();
      painted[forUpdate] = Window();
      EXPECT_EQ(view_->CursorDrawn(), c.show ? TRUE : FALSE);
    }
    EXPECT_EQ(painted[true].pixels, painted[false].pixels);
    if (!c.changeCell) {
      EXPECT_EQ(shown[true].pixels, shown[false].pixels) << "the same before the paint";
    }
  }
  config_->view_underline_cursor = 0;
}

TEST_F(CursorTest, TheCursorIsNotDrawnUnderTheMessageBox) {
  view_->SetCursorPosition(16, 0);  // the last visible row
  view_->HideCursor();
  view_->SetMessageText(u"Message");
  Paint();
  const RECT& box = view_->GetMessageBoxRect();
  // The cursor is on the last row, so the box goes to the first one.
  EXPECT_EQ(box.top, view_->GetTopOffset());
  view_->SetCursorPosition(0, 0);
  view_->ShowCursor();
  EXPECT_FALSE(view_->CursorDrawn());
  view_->SetMessageText(nullptr);
  view_->HideCursor();
  view_->ShowCursor();
  EXPECT_TRUE(view_->CursorDrawn());
}

TEST_F(CursorTest, AMessageBoxWrapsItsTextIntoLinesOfTheBoxWidth) {
  view_->SetCursorPosition(0, 0);
  view_->SetMessageText(u"A 25-character long text.");
  Paint();
  const RECT& box = view_->GetMessageBoxRect();
  EXPECT_EQ(box.right - box.left, 20 * 8 + 1);  // 30 visible columns: width 20
  EXPECT_EQ(box.bottom - box.top, 2 * 18 + 1);
  // X-WAIT sits at the right edge of the visible window.
  view_->SetMessageText(u"       X-WAIT       ");
  Paint();
  EXPECT_EQ(view_->GetMessageBoxRect().left, view_->GetLeftOffset() + 10 * 8);
  // Character 1 shows as a blank.
  view_->SetMessageText(u"a\x01" u"b");
  EXPECT_EQ(std::u16string(view_->GetMessageText()), u"a b");
  view_->ClearScreen();
  EXPECT_EQ(view_->GetMessageText(), nullptr);
}

}  // namespace
