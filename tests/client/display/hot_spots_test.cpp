// Screen hot spots and the stylus on the view: the row texts the hot spots
// are read from, a tap, a double tap and the highlight on the manual clock
// over the recorded IBM i main menu, drags with their remainders, and taps
// outside the cells.
#include <gtest/gtest.h>

#include <string>

#include "client/display/hot_spots.h"
#include "client/emulation/screen5250.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

// The configuration of the test in force, session 0 a 5250 session.
class HotSpotParseTest : public qx::test::ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    saved_ = g_pSettings;
    g_pSettings = config_;
    ActiveSession(EMULATION_5250);
  }
  void TearDown() override {
    g_pSettings = saved_;
    ScreenViewTest::TearDown();
  }
  TerminalConfig* saved_ = nullptr;
};

struct FindCase {
  const char16_t* row;
  int tap;
  int type;  // 0: none
  int start;
  int length;
  const char16_t* text;
};

TEST_F(HotSpotParseTest, HotSpotsAreFoundAroundTheTap) {
  const FindCase cases[] = {
      {u"1. Inquiry  2. Update", 15, 1, 12, 9, u"2"},
      {u"1. Inquiry  2. Update", 10, 1, 0, 10, u"1"},  // the first of two spaces
      {u"1. Inquiry  2. Update", 11, 1, 12, 9, u"2"},  // the second
      {u"1. Inquiry  Help", 13, 0, 0, 0, u""},          // stops at the two spaces
      {u" F3=Exit", 3, 2, 1, 7, u"3"},                  // after a blank first cell
      {u"     90. Sign off    ", 10, 1, 5, 12, u"90"},
      {u"F3=Exit   F4=Prompt", 2, 2, 0, 7, u"3"},
      {u"F3=Exit   F4=Prompt", 12, 2, 10, 9, u"4"},
      {u"F13=Information Assistant", 20, 2, 0, 25, u"13"},
      {u"F123=X", 1, 0, 0, 0, u""},
      {u"F0=Nothing", 1, 0, 0, 0, u""},
      {u"F25=Nothing", 1, 0, 0, 0, u""},
      {u"x [ Page Down ] y", 5, 7, 2, 13, u"Page D"},
      {u"[ Page Up ]", 3, 6, 0, 11, u"Page U"},
      {u"[Enter] [F3 Exit]", 2, 5, 0, 7, u"Enter"},
      {u"[Enter] [F3 Exit]", 12, 4, 8, 9, u"3"},
      {u"[4.Quit]", 4, 3, 0, 8, u"4"},
      {u"[12. List]", 6, 3, 0, 10, u"12"},
      // Look-aheads that meet the row's end.
      {u"F3=", 1, 0, 0, 0, u""},
      {u"F3", 1, 0, 0, 0, u""},
      {u"12.", 1, 0, 0, 0, u""},
      {u"12. ", 1, 0, 0, 0, u""},
      {u"[Enter", 2, 0, 0, 0, u""},
      {u"[ Page X]", 3, 0, 0, 0, u""},
      {u"[", 0, 0, 0, 0, u""},
      {u"ab", 5, 0, 0, 0, u""},  // a tap past the row
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::u16string(c.row).size());
    HotSpotState state;
    HotSpotRange range{-1, -1};
    const int found = Find_hot_spot(&state, &range, c.row, c.tap);
    EXPECT_EQ(found, c.type ? 1 : 0) << static_cast<int>(c.row[0]) << " tap " << c.tap;
    if (!found) continue;
    EXPECT_EQ(state.type, c.type);
    EXPECT_EQ(range.start, c.start);
    EXPECT_EQ(range.length, c.length);
    EXPECT_EQ(std::u16string(state.text), c.text);
  }
}

TEST_F(HotSpotParseTest, SettingsAndSessionsDecide) {
  HotSpotState state;
  HotSpotRange range{};
  EXPECT_EQ(Hot_spot_function_key(3), 0x3D00);
  EXPECT_EQ(Hot_spot_function_key(11), 0x5400);
  EXPECT_EQ(Hot_spot_function_key(21), 0x5E00);
  EXPECT_EQ(Hot_spot_function_key(24), 0x6100);

  config_->HotSpotsEnabled = 0;  // brackets off
  EXPECT_EQ(Find_hot_spot(&state, &range, u"[ Page Down ]", 4), 0);
  EXPECT_EQ(Find_hot_spot(&state, &range, u"F3=Exit", 1), 1);
  config_->HotSpotFunctionKeys = 0;
  EXPECT_EQ(Find_hot_spot(&state, &range, u"F3=Exit", 1), 0);
  EXPECT_EQ(Find_hot_spot(&state, &range, u"1. Go", 1), 1);
  config_->HotSpotMenuOptions = 0;
  EXPECT_EQ(Hot_spots_enabled(), 0);
  EXPECT_EQ(Find_hot_spot(&state, &range, u"1. Go", 1), 0);
  config_->HotSpotMenuOptions = config_->HotSpotFunctionKeys = config_->HotSpotsEnabled = 1;

  // A VT/HP session: no F21 and up; none at all when switched off there.
  ActiveSession(EMULATION_VTHP);
  EXPECT_EQ(Hot_spot_function_key(21), 0);
  EXPECT_EQ(Find_hot_spot(&state, &range, u"F21=More", 1), 0);
  EXPECT_EQ(Find_hot_spot(&state, &range, u"F3=Exit", 1), 1);
  config_->VtHotSpotSetting = 1;
  EXPECT_EQ(Find_hot_spot(&state, &range, u"F3=Exit", 1), 0);
  EXPECT_EQ(Hot_spot_type_enabled(5), 1);
  EXPECT_EQ(Hot_spot_type_enabled(8), 0);
}

TEST_F(HotSpotParseTest, CopiedTextIsBounded) {
  WCHAR out[4];
  Copy_hot_spot_text({2, 10}, out, u"abcdefgh", 4);
  EXPECT_EQ(std::u16string(out), u"cde");
  Copy_hot_spot_text({6, 10}, out, u"abcdefgh", 4);
  EXPECT_EQ(std::u16string(out), u"gh");
}

// The recorded main menu in the view, the stylus on it.
class StylusOnMenuTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseManualClock(1700000000000LL, 100000);
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    ReplayFlow("tn5250/login.yml", true, 7);
    Display();
    Reset_key_queue();
    Cancel_hot_spot(&g_HotSpotState);
  }
  void TearDown() override {
    Cancel_hot_spot(&g_HotSpotState);
    HostViewTest::TearDown();
  }

  // The window position of a cell's middle.
  LPARAM At(int row, int column) {
    RECT cell;
    view_->GetCellRect(&cell, row, column, 1);
    return MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  }
  // Where a text stands on the view: row and column, or -1.
  std::pair<int, int> Find(const std::string& text) {
    for (int row = 0; row < view_->GetRows(); ++row) {
      const size_t column = Row(row).find(text);
      if (column != std::string::npos) return {row, static_cast<int>(column)};
    }
    return {-1, -1};
  }
  void Tap(LPARAM at) {
    view_->OnStylusDown(MK_LBUTTON, at);
    view_->OnStylusUp(0, at);
  }
  void DoubleTap(LPARAM at) {
    Tap(at);
    view_->OnStylusDoubleTap(MK_LBUTTON, at);
    view_->OnStylusUp(0, at);
  }
  std::pair<int, int> HostCursor() {
    const Screen5250* screen = Get_5250_screen(0);
    return screen ? std::make_pair(static_cast<int>(screen->cursor_row), static_cast<int>(screen->cursor_column))
                  : std::make_pair(-1, -1);
  }
};

TEST_F(StylusOnMenuTest, ADoubleTapOnAnOptionTypesItsNumber) {
  const auto [row, column] = Find("90. Sign off");
  ASSERT_GE(row, 0) << qx::test::View_rows(*view_);
  const auto cursor = HostCursor();
  DoubleTap(At(row, column + 6));
  EXPECT_EQ(HostCursor(), cursor);  // the cursor stays
  EXPECT_EQ(g_HotSpotState.state, kHotSpotIdle);
  ASSERT_EQ(Get_queued_key_kind(), kKeyKindText);
  BYTE typed[8] = {};
  EXPECT_EQ(Take_queued_key_bytes(typed, sizeof typed), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(typed), 2), "90");
}

TEST_F(StylusOnMenuTest, ADoubleTapOnAFunctionKeyPutsItsKey) {
  struct Case {
    const char* text;
    WORD key;
  } cases[] = {{"F3=Exit", 0x3D00}, {"F13=Information Assistant", 0x5600}, {"F12=Cancel", 0x5500}};
  for (const Case& c : cases) {
    const auto [row, column] = Find(c.text);
    ASSERT_GE(row, 0) << c.text;
    DoubleTap(At(row, column + 2));
    ASSERT_EQ(Get_queued_key_kind(), kKeyKindKey) << c.text;  // not empty: the take does not wait
    EXPECT_EQ(Take_queued_key(), c.key) << c.text;
  }
}

TEST_F(StylusOnMenuTest, ASingleTapHighlightsUntilTheDoubleTapTimeThenMovesTheCursor) {
  const auto [row, column] = Find("90. Sign off");
  ASSERT_GE(row, 0);
  const auto cursor = HostCursor();
  Tap(At(row, column + 6));
  EXPECT_EQ(g_HotSpotState.state, kHotSpotHighlighted);
  EXPECT_EQ(g_HotSpotState.duration, 500u);
  EXPECT_FALSE(view_->CursorShown());
  EXPECT_EQ(HostCursor(), cursor);  // not yet
  // The emulator's idle step (its 50 ms timer) ends the highlight.
  qx::time::AdvanceManualClock(400);
  Hot_spot_idle(&g_HotSpotState);
  EXPECT_EQ(g_HotSpotState.state, kHotSpotHighlighted);
  qx::time::AdvanceManualClock(200);
  Hot_spot_idle(&g_HotSpotState);
  EXPECT_EQ(g_HotSpotState.state, kHotSpotIdle);
  EXPECT_TRUE(view_->CursorShown());
  EXPECT_EQ(HostCursor(), std::make_pair(row, column + 6));
  // A double tap after the highlight ended runs nothing.
  view_->OnStylusDoubleTap(MK_LBUTTON, At(row, column + 6));
  EXPECT_FALSE(Key_queue_not_empty());
}

TEST_F(StylusOnMenuTest, ATapOffAHotSpotMovesTheCursorAtOnceUnlessTapsKeepIt) {
  const auto [row, column] = Find("Select one of the following");
  ASSERT_GE(row, 0) << qx::test::View_rows(*view_);
  Tap(At(row, column + 3));
  EXPECT_EQ(g_HotSpotState.state, kHotSpotIdle);
  EXPECT_EQ(HostCursor(), std::make_pair(row, column + 3));

  g_pSettings->HotSpotSetting238 = 1;  // taps keep the cursor
  Tap(At(row, column + 8));
  EXPECT_EQ(HostCursor(), std::make_pair(row, column + 3));
  g_pSettings->HotSpotSetting238 = 0;

  // The configured tap key goes with a tap outside the input fields.
  g_pSettings->DoubleTapAction = 1;
  g_pSettings->DoubleTapKey = 0x3B00;
  Tap(At(row, column + 3));
  ASSERT_TRUE(Key_queue_not_empty());
  EXPECT_EQ(Take_queued_key(), 0x3B00);
  g_pSettings->DoubleTapAction = 2;
  view_->OnStylusDoubleTap(MK_LBUTTON, At(row, column + 3));
  ASSERT_TRUE(Key_queue_not_empty());
  EXPECT_EQ(Take_queued_key(), 0x3B00);
  g_pSettings->DoubleTapAction = 0;
}

TEST_F(StylusOnMenuTest, ATapOutsideTheCellsDoesNothing) {
  for (LPARAM at : {MAKELPARAM(10, 30000), MAKELPARAM(30000, 10)}) {
    view_->OnStylusDown(MK_LBUTTON, at);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(view_->GetStylusState().down, 0);
    EXPECT_EQ(g_HotSpotState.state, kHotSpotIdle);
    view_->OnStylusUp(0, at);
  }
  EXPECT_FALSE(Key_queue_not_empty());
}

// Drags over a screen wider and taller than its window.
class StylusDragTest : public HotSpotParseTest {
 protected:
  void SetUp() override {
    HotSpotParseTest::SetUp();
    MakeView(200, 120);
    ASSERT_TRUE(view_->ResizePlanes(27, 132));
    view_->SetScrollingAllowed(TRUE);
    Apply();
  }
};

TEST_F(StylusDragTest, DragsScrollBySixPixelStepsAndKeepTheRest) {
  ASSERT_LT(view_->GetVisibleColumns(), 132);
  const int step = view_->GetStylusState().columnStep;
  view_->OnStylusDown(MK_LBUTTON, MAKELPARAM(100, 60));
  ASSERT_EQ(view_->GetStylusState().down, 1);
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(113, 60));  // 13 pixels right
  EXPECT_EQ(view_->GetOriginColumn(), 2 * step);
  EXPECT_EQ(view_->GetStylusState().horizontalRemainder, 1);
  EXPECT_EQ(view_->GetStylusState().horizontalDirection, 1);
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(110, 60));  // back 3: the rest is dropped
  EXPECT_EQ(view_->GetStylusState().horizontalRemainder, 3);
  EXPECT_EQ(view_->GetStylusState().horizontalDirection, 0);
  EXPECT_EQ(view_->GetOriginColumn(), 2 * step);
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(107, 60));  // 3 + 3: one step left
  EXPECT_EQ(view_->GetOriginColumn(), step);
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(107, 72));  // 12 down: two rows
  EXPECT_EQ(view_->GetOriginRow(), 2 * view_->GetStylusState().rowStep);
  EXPECT_EQ(view_->GetStylusState().dragged, 1);
  // A drag is no tap: the cursor stays.
  const int cursorColumn = view_->GetCursorColumn();
  view_->OnStylusUp(0, MAKELPARAM(107, 72));
  EXPECT_EQ(view_->GetCursorColumn(), cursorColumn);
  EXPECT_EQ(view_->GetStylusState().down, 0);

  // Reversed, a drag to the right scrolls back.
  config_->view_reverse_drag = 1;
  view_->OnStylusDown(MK_LBUTTON, MAKELPARAM(100, 60));
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(106, 60));
  EXPECT_EQ(view_->GetOriginColumn(), 0);
  view_->OnStylusUp(0, MAKELPARAM(106, 60));

  // Without drag scrolling the record follows, the origin stays.
  config_->view_drag_scrolling = 0;
  view_->OnStylusDown(MK_LBUTTON, MAKELPARAM(100, 60));
  view_->OnStylusMove(MK_LBUTTON, MAKELPARAM(130, 60));
  EXPECT_EQ(view_->GetOriginColumn(), 0);
  EXPECT_EQ(view_->GetStylusState().lastX, 130);
  EXPECT_EQ(view_->GetStylusState().dragged, 0);
}

}  // namespace
