// The display driver: the visible window kept inside the host screen and
// panned to the cursor, cursor moves for scripts and the monitor, the idle
// check of a reformatted layout's cursor, the version screen and the end of
// the display; and the cursor's shapes and indicator states.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/terminal_display.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/net/host_send.h"
#include "client/net/tcp_session.h"
#include "client/shell/app.h"
#include "client/runtime/global_folders.h"
#include "client/shell/idle.h"
#include "client/runtime/key_queue.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_window.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using qx::test::HostViewTest;

class DisplayDriverTest : public HostViewTest {
 protected:
  // A window of 30 x 17 cells over the host screen.
  void SmallWindow() {
    MakeView(240, 320);
    // The driver's functions take no view argument, so the active view must be the one just made.
    g_pActiveView = view_.get();
  }
};

TEST_F(DisplayDriverTest, TheOriginStaysInsideTheHostScreen) {
  SmallWindow();
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Update_terminal_display(0, 0, 0);
  ASSERT_EQ(view_->GetRows(), 24);
  const int visibleRows = view_->GetVisibleRows();
  const int visibleColumns = view_->GetVisibleColumns();
  // The origin is only held back when the screen is larger than the window, so the test means
  // nothing unless both of these hold.
  ASSERT_LT(visibleRows, 24);
  ASSERT_LT(visibleColumns, 80);
  // The column comes before the row here. With 30 x 17 cells visible the furthest origin is column
  // 80 - 30 = 50 and row 24 - 17 = 7, so a request for column 70, row 10 is pulled back to those.
  Update_terminal_display(70, 10, 0);
  EXPECT_EQ(view_->GetOriginRow(), 24 - visibleRows);
  EXPECT_EQ(view_->GetOriginColumn(), 80 - visibleColumns);
  EXPECT_EQ(g_bWindowOriginRow, 24 - visibleRows);
  // Column 3 and row 2 lie within those limits and are taken as they are.
  Update_terminal_display(3, 2, 0);
  EXPECT_EQ(view_->GetOriginRow(), 2);
  EXPECT_EQ(view_->GetOriginColumn(), 3);
}

TEST_F(DisplayDriverTest, TheDisplayUpdatePansToAHostCursorOutsideTheWindow) {
  SmallWindow();
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // Positions in the escape sequence count from 1, so 21;76 is row 20, column 75. Writing the X
  // moves the cursor on to column 76.
  Host("\x1b[21;76HX", false);
  Display();
  EXPECT_EQ(view_->GetCursorRow(), 20);
  EXPECT_EQ(view_->GetCursorColumn(), 76);
  EXPECT_EQ(Cursor_in_visible_window(), 1);
  EXPECT_TRUE(view_->IsCellVisible(20, 75)) << "the character written there";
  // The way back matters too: the window now lies at the lower right, and the cursor at home is
  // outside it.
  Host("\x1b[1;1H", false);
  Display();
  EXPECT_EQ(view_->GetOriginRow(), 0);
  EXPECT_EQ(view_->GetOriginColumn(), 0);
}

TEST_F(DisplayDriverTest, TheViewTakesTheSessionsScreenSize) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // Planes of the wrong size are set on purpose; the update has to bring them back to the
  // session's 24 x 80.
  view_->ResizePlanes(10, 20);
  Update_terminal_display(0, 0, 0);
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetColumns(), 80);
}

TEST_F(DisplayDriverTest, MovingTheCursorWhereItIsDoesNothing) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  Screen5250* screen = Get_5250_screen(0);
  // The view and the 5250 record disagree on purpose. The comparison is made with the view's
  // position, and the record still at 1,1 afterwards shows that nothing was moved. The result is 1
  // when the cursor was already there and 0 when it moved.
  view_->SetCursorPosition(5, 10);
  screen->cursor_row = 1;
  screen->cursor_column = 1;
  EXPECT_EQ(Move_cursor_if_changed(5, 10), 1);
  EXPECT_EQ(screen->cursor_row, 1);
  EXPECT_EQ(Move_cursor_if_changed(6, 3), 0);
  EXPECT_EQ(screen->cursor_row, 6);
  EXPECT_EQ(screen->cursor_column, 3);
  EXPECT_EQ(view_->GetCursorRow(), 6);
  EXPECT_EQ(view_->GetCursorColumn(), 3);
}

// The view's cursor moves for every emulation but none; the 5250 and 3270
// records take the position as their own cursor.
TEST_F(DisplayDriverTest, AMoveReachesTheSessionsOwnCursor) {
  struct Case {
    DWORD emulation;
    int terminalType;
    bool viewMoves;
  } cases[] = {
      {EMULATION_NONE, 0, false},
      {EMULATION_5250, qx::test::kTerminalType5250, true},
      {EMULATION_3270, qx::test::kTerminalType3270, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    // The first case runs without a session, so the move finds no emulation and must leave the
    // view's cursor at 1,1.
    if (c.emulation != EMULATION_NONE) StartSession(c.emulation, c.terminalType);
    view_->SetCursorPosition(1, 1);
    Move_session_cursor(7, 12);
    EXPECT_EQ(view_->GetCursorRow(), c.viewMoves ? 7 : 1);
    EXPECT_EQ(view_->GetCursorColumn(), c.viewMoves ? 12 : 1);
    if (c.emulation == EMULATION_5250) {
      EXPECT_EQ(Get_5250_screen(0)->cursor_row, 7);
      EXPECT_EQ(Get_5250_screen(0)->cursor_column, 12);
    } else if (c.emulation == EMULATION_3270) {
      // The 3270 cursor is one number counted along the rows: 7 * 80 + 12 = 572.
      EXPECT_EQ(Get_3270_session(0)->cursor_address, 7 * 80 + 12);
    }
    // Every case uses session 0, so it is closed before the next emulation starts in it.
    if (c.emulation != EMULATION_NONE) Close_session_emulation(0);
  }
}

// Message lines go with the move; while the host inhibits input the lock
// line takes their place.
TEST_F(DisplayDriverTest, AMoveClearsMessageLinesOrShowsTheLockLine) {
  struct Case {
    BYTE inhibited;
    const char16_t* box;  // null: no box
  } cases[] = {
      {0, nullptr},
      {1, u"       X-WAIT       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.inhibited));
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    // The keyboard is unlocked in both cases, so the pending response alone decides whether input
    // is inhibited.
    Get_5250_screen(0)->keyboard_state = kKeyboardUnlocked;
    Get_session_record(0)->response_pending = c.inhibited;
    Show_message_lines("Printer ready", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    // Without a message showing beforehand, a null text after the move would prove nothing.
    ASSERT_NE(view_->GetMessageText(), nullptr);
    Move_session_cursor(2, 3);
    const WCHAR* text = view_->GetMessageText();
    if (c.box) {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(text), c.box);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    // The pending response is taken back before the lines are cleared and the session closed, so
    // that the next case starts without it.
    Get_session_record(0)->response_pending = 0;
    Clear_message_lines();
    Close_session_emulation(0);
  }
}

// One entry for each call of the sink, so the size tells how many separate sends there were.
std::vector<std::string> g_sent;

// The length is used instead of a terminating zero, because host data may contain zero bytes.
void Record_sent(void*, int, int, const BYTE* data, int length) {
  g_sent.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

TEST_F(DisplayDriverTest, AVtSessionWithTheVendorCursorReportAnswersTheHostInstead) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // The sink is global; the previous one is kept and put back at the end of the test.
  const HostDataSink previous = Set_host_data_sink(Record_sent, nullptr);
  g_bNonHostMode = 0;  // replies reach the sink
  g_sent.clear();
  view_->SetCursorPosition(0, 0);
  config_->VtHotSpotSetting = 1;
  Move_session_cursor(4, 9);
  EXPECT_EQ(view_->GetCursorRow(), 0) << "the view's cursor stays";
  ASSERT_EQ(g_sent.size(), 1u) << "the report went to the host";
  // The report counts from 1: row 4 and column 9 go out as 5 and 10.
  EXPECT_EQ(g_sent[0], "\x1b%5;10R");
  // With the setting off the same move goes to the view's cursor and the host hears nothing.
  config_->VtHotSpotSetting = 0;
  g_sent.clear();
  Move_session_cursor(4, 9);
  EXPECT_EQ(view_->GetCursorRow(), 4);
  EXPECT_EQ(view_->GetCursorColumn(), 9);
  EXPECT_TRUE(g_sent.empty());
  Set_host_data_sink(previous, nullptr);
  g_bNonHostMode = 1;
}

// A 5250 field runs on at column 0 of the next row; a cursor inside it that
// the shown layout has no cell for makes the host move on with Tab.
TEST_F(DisplayDriverTest, TheIdleCheckTabsOutOfAFieldTheLayoutDoesNotShow) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  Screen5250* screen = Get_5250_screen(0);
  screen->field_count = 1;
  // The field starts at row 3, column 75 and is 10 long: columns 75 to 79 of row 3, then 0 to 4 of
  // row 4. The cases below take the cells just inside and just outside both ends, and both sides
  // of the row break.
  screen->fields[0] = {3, 75, 10, 0, 0, 0};
  auto layout = Layout(24, 80);
  view_->SetReformattedLayout(layout.get());
  struct Case {
    WORD row;
    WORD column;
    bool inField;
  } cases[] = {{3, 74, false}, {3, 75, true}, {3, 79, true}, {4, 0, true}, {4, 4, true}, {4, 5, false}};
  for (const Case& c : cases) {
    screen->cursor_row = c.row;
    screen->cursor_column = c.column;
    Idle_reformat_cursor_check();
    // Key 9 is Tab. The queue is looked at before it is emptied, and emptied so that a Tab from
    // one case is not taken for the next one's.
    const bool tabbed = Peek_queued_key() == 9;
    Discard_queued_keys();
    EXPECT_EQ(tabbed, c.inField) << c.row << "," << c.column;
  }
  // Row 4, column 0 gave a Tab above, so only this flag can hold it back now.
  g_MessageLines.waitingForHostResponse = 1;
  screen->cursor_row = 4;
  screen->cursor_column = 0;
  // The earlier cases have logged their Tabs already, so the search starts where the log ends now.
  const size_t before = Log().size();
  Idle_reformat_cursor_check();
  EXPECT_EQ(Log().find("Key 0x0009", before), std::string::npos) << "not while the host is busy";
  // The view holds a plain pointer to a layout that this test owns, so it must let go before the
  // layout is destroyed.
  view_->SetReformattedLayout(nullptr);
}

TEST_F(DisplayDriverTest, TheVersionScreenAndTheEndOfTheDisplay) {
  WCHAR version[] = u"7.3.12";
  WCHAR* saved = g_pszVersion;
  g_pszVersion = version;
  Show_message_lines("Old", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  Show_version_screen();
  // The global points at a local array, so the old pointer is put back as soon as the screen is
  // drawn.
  g_pszVersion = saved;
  EXPECT_EQ(view_->GetMessageText(), nullptr) << "the screen was cleared";
  EXPECT_EQ(Row(0).substr(0, 20), " Quorvane Sablirox  ");
  EXPECT_EQ(Row(1).substr(0, 20), "VERSION:      7.3.12");
  // Creating an event under a name already in use opens the existing one and sets
  // ERROR_ALREADY_EXISTS, which shows that the display made it first. The error must be read
  // before any other call can change it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"QXTelnetWakeEvent");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the display made the wake event";
  // The time-outs read the very event the display made: a wake-up is noticed.
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Wake_event_signalled(), 0);
  SetEvent(event);
  EXPECT_EQ(Wake_event_signalled(), 1);
  EXPECT_EQ(Wake_event_signalled(), 0) << "taking the wake-up resets the event";
  CloseHandle(event);
  auto layout = Layout(24, 80);
  // Gives the end of the display something to undo: afterwards the layout must be detached and the
  // screen blank.
  view_->SetReformattedLayout(layout.get());
  EXPECT_EQ(End_terminal_display(), 0);
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  EXPECT_EQ(Row(0).substr(0, 20), std::string(20, ' '));
}

// Checks what each cursor type does to the two indicators, under every mix of the settings that
// show them. An indicator is only checked while its settings show it, so with the option off and
// case setting 2 the keyboard-mode one is passed over.
TEST_F(DisplayDriverTest, CursorTypesSetTheIndicatorStates) {
  struct Case {
    int type;
    int modifier;  // -2: unchanged
    int keyboardMode;
  } cases[] = {{0, 0, -1}, {1, -2, 0}, {2, -2, 1}, {3, 4, 2},  {4, -2, -1},  {5, 1, 4},
               {6, 2, -1}, {7, 3, 6},  {8, 0, 7},  {9, 1, 0},  {10, -2, -1}, {11, -2, 3}};
  CStatusIcons& icons = view_->StatusIcons();
  // Both indicators shown: the case one by its setting, the keyboard-mode
  // one by the option or, with the option off, by the case setting 1.
  for (BYTE option : {1, 0}) {
    config_->view_keyboard_mode_indicator = option;
    for (BYTE caseSetting : {2, 1}) {
      config_->status_case_indicator = caseSetting;
      icons.Update(config_, 0);
      const bool caseShown = caseSetting == 2;
      for (const Case& c : cases) {
        // Another type is set first, so that setting the wanted one is a real change. For type 2
        // that is type 0, which leaves the modifier at 0; as type 2 does not touch it, 0 is also
        // the value expected afterwards.
        view_->SetCursorType(c.type == 0 ? 1 : 0, FALSE);
        const int before = icons.GetIndicatorState(CStatusIcons::kModifierIndicator);
        view_->SetCursorType(c.type, FALSE);
        EXPECT_EQ(view_->GetCursorType(), c.type);
        if (caseShown) {
          EXPECT_EQ(icons.GetIndicatorState(CStatusIcons::kModifierIndicator), c.modifier == -2 ? before : c.modifier)
              << c.type;
        }
        if (option || caseSetting == 1) {
          // With the option off the keyboard-mode indicator has to stay at -1, whatever the cursor
          // type.
          EXPECT_EQ(icons.GetIndicatorState(CStatusIcons::kKeyboardModeIndicator), option ? c.keyboardMode : -1)
              << c.type << " option " << int(option);
        }
      }
    }
  }
}

TEST_F(DisplayDriverTest, TheUnderlineCursorCoversTheBottomQuarterOfItsCell) {
  view_->ResizePlanes(24, 80);
  view_->ClearScreen();
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  Paint();
  view_->HideCursor();
  view_->SetCursorPosition(2, 3);
  // Taken with the cursor hidden but already at its cell, so that the two images differ by the
  // cursor alone.
  const qx::gdi::Image before = Window();
  config_->view_underline_cursor = 1;
  view_->SetCursorType(0, FALSE);
  view_->ShowCursor();
  ASSERT_TRUE(view_->CursorDrawn());
  const qx::gdi::Image after = Window();
  RECT cell;
  view_->GetCellRect(&cell, 2, 3, 1);
  // A quarter of the height rounded up: a cell 16 pixels high gives 19 / 4 = 4 rows, one of 18
  // gives 21 / 4 = 5.
  const int covered = (view_->GetCellHeight() + 3) / 4;
  // The limits start beyond the opposite ends of the image, so the first changed pixel sets both,
  // and a cursor that changed nothing fails the checks below.
  int changedTop = after.height;
  int changedBottom = -1;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (after.pixels[y * after.width + x] == before.pixels[y * before.width + x]) continue;
      EXPECT_GE(x, cell.left);
      EXPECT_LT(x, cell.right);
      changedTop = std::min(changedTop, y);
      changedBottom = std::max(changedBottom, y);
    }
  }
  // The bottom of a rectangle lies one past its last row, so the cursor runs from bottom - covered
  // to bottom - 1.
  EXPECT_EQ(changedTop, cell.bottom - covered);
  EXPECT_EQ(changedBottom, cell.bottom - 1);
  // Hiding erases it.
  view_->HideCursor();
  EXPECT_FALSE(view_->CursorDrawn());
  EXPECT_EQ(Window().pixels, before.pixels);
}

}  // namespace
