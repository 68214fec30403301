// The view's cells as the text display gets them.
#include "client/display/terminal_cells.h"
#include "tests/client/display/view_fixture.h"

namespace qx::test {
namespace {

using qx::display::TextCell;

class TerminalCellsTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    MakeView();
    ASSERT_EQ(view_->ResizePlanes(4, 10), 1);
    view_->ClearScreen();
  }
  qx::display::TextScreen Cells() {
    qx::display::TextScreen screen;
    EXPECT_TRUE(Terminal_cells_of(*view_, screen));
    return screen;
  }
  static uint32_t Colour(int index) { return qx::gdi::PixelOf(g_aDefaultPalette[index]); }
};

TEST_F(TerminalCellsTest, CharactersColoursAndFlags) {
  Write(0, 0, u"Hi", Make_display_attribute(2, 4, kAttrBold | kAttrUnderline));
  Write(1, 0, u"R", Make_display_attribute(1, 0, kAttrReverse));
  Write(1, 1, u"pw", Make_display_attribute(7, 0, kAttrMasked));
  Write(1, 3, u"no", Make_display_attribute(7, 0, kAttrNonDisplay));
  Write(1, 5, u"b", Make_display_attribute(7, 0, kAttrBlink | kAttrItalic));
  Write(2, 0, u"\u4e2d\x01", Make_display_attribute(7, 0));
  qx::display::TextScreen screen = Cells();
  ASSERT_EQ(screen.rows, 4);
  ASSERT_EQ(screen.columns, 10);
  EXPECT_EQ(screen.At(0, 0), (TextCell{U'H', Colour(2), Colour(4), qx::display::kCellBold | qx::display::kCellUnderline}));
  EXPECT_EQ(screen.At(1, 0), (TextCell{U'R', Colour(0), Colour(1), 0}));
  EXPECT_EQ(screen.At(1, 1).character, U'*');
  EXPECT_EQ(screen.At(1, 2).character, U'*');
  EXPECT_EQ(screen.At(1, 3).character, U' ');
  EXPECT_EQ(screen.At(1, 5).flags, qx::display::kCellBlink | qx::display::kCellItalic);
  EXPECT_EQ(screen.At(2, 0).character, U'\u4e2d');
  EXPECT_EQ(screen.At(2, 1).flags, qx::display::kCellContinuation);
  EXPECT_EQ(screen.At(3, 9).character, U' ');  // empty cells are blank
}

TEST_F(TerminalCellsTest, TheCursorAndTheMessage) {
  view_->SetCursorPosition(2, 7);
  view_->EnableCursor();
  view_->ShowCursor();
  view_->SetMessageText(u"No host");
  qx::display::TextScreen screen = Cells();
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 7);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.message, u"No host");
  view_->HideCursor();
  view_->SetMessageText(nullptr);
  screen = Cells();
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_TRUE(screen.message.empty());
}

// The message box's lines, each padded to the box's width, on the
// terminal's one status line: one text, its words not spread apart by the
// padding (a keyboard error read "0019 Dup not valid" and "here" a dozen
// columns apart).
TEST_F(TerminalCellsTest, TheMessageBoxReadsAsOneText) {
  struct Case {
    std::u16string box;
    std::u16string shown;
  } cases[] = {
      {u"0019 Dup not valid  "
       u"       here         ",
       u"0019 Dup not valid here"},
      {u"       X-WAIT       "
       u"0016 Field Minus    "
       u"   not valid here   ",
       u"X-WAIT 0016 Field Minus not valid here"},
      // A line the text filled goes on in the next one.
      {u"Connecting to host-n"
       u"ame.example         ",
       u"Connecting to host-name.example"},
      {u"                    "
       u"   last             ",
       u"last"},
  };
  for (const Case& c : cases) {
    view_->SetMessageText(c.box.c_str());
    EXPECT_EQ(Cells().message, c.shown);
  }
}

}  // namespace
}  // namespace qx::test
