// The message lines over the screen: the status line they begin with, the
// box text for the session's character set, when a new screen may clear
// them, the box's width and place over the visible window, and the hold
// time of a script's message.
#include <gtest/gtest.h>

#include <string>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/emulation/codepage.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/shell/app.h"
#include "client/shell/message_line_state.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using qx::test::HostViewTest;

class MessageLinesTest : public HostViewTest {
 protected:
  std::u16string Box() {
    const WCHAR* text = view_->GetMessageText();
    return text ? std::u16string(text) : std::u16string();
  }
  static std::u16string Padded(const char* line) {
    std::u16string wide(line, line + strlen(line));
    wide.resize(20, u' ');
    return wide;
  }
};

TEST_F(MessageLinesTest, LinesAreCutToTwentyAndLedByTheWaitLineWhileInputIsInhibited) {
  // A 5250 session's input waits for a pending response (a VT session's
  // never does); the host has unlocked its keyboard.
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  Get_5250_screen(0)->keyboard_state = kKeyboardUnlocked;
  EXPECT_EQ(Show_message_lines("Printer ready", "A line that is longer than twenty", nullptr, nullptr,
                               nullptr, nullptr, 1),
            1);
  EXPECT_EQ(Box(), Padded("Printer ready") + Padded("A line that is longe"));
  EXPECT_EQ(g_MessageLines.shown, 1);
  Get_session_record(0)->response_pending = 1;
  EXPECT_EQ(Show_message_lines("Wait", nullptr, nullptr, nullptr, nullptr, nullptr, 1), 1);
  EXPECT_EQ(Box(), Padded("       X-WAIT       ") + Padded("Wait"));
  EXPECT_EQ(Show_message_lines("Wait", nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(Box(), Padded("Wait")) << "without the status line";
}

TEST_F(MessageLinesTest, NoLinesClearShownLinesButLeaveAnotherBoxAlone) {
  view_->SetMessageText(u"Not message lines");
  EXPECT_EQ(Show_message_lines(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Box(), u"Not message lines");
  Show_message_lines("Shown", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  g_bDisplayUpdateRequested = 0;
  EXPECT_EQ(Show_message_lines(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(view_->GetMessageText(), nullptr);
  EXPECT_EQ(g_MessageLines.shown, 0);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1) << "the screen under the box is drawn again";
}

TEST_F(MessageLinesTest, WideLinesAreShownAsTheEmulatorDisplaysThem) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  g_awVthpDisplayTable['#'] = 0x00A3;
  EXPECT_EQ(Show_message_lines_wide(u"#1\x01x", u"\x4E2D"), 1);
  std::u16string second = u"\x4E2D";
  second.resize(20, u' ');
  // Character 1 is kept for the box, which shows it as a blank.
  EXPECT_EQ(Box(), (u"\x00A3" u"1 x" + std::u16string(16, u' ')) + second);
  EXPECT_EQ(Show_message_lines_wide(nullptr), 0);
  EXPECT_EQ(view_->GetMessageText(), nullptr);
  Reset_display_tables();
}

TEST_F(MessageLinesTest, The3270BoxJoinsDoubleBytePairsAcrossLines) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  Session_select_code_page_pair(0, 932, 41932, qx::test::kTerminalType3270);
  CodePageState* page = Get_session_code_page_state(0);
  if (!page->serverConverter) GTEST_FAIL() << "no converter for code page 939 (ICU's data: Debian libicu-dev)";
  const WCHAR kanji = Server_pair_to_unicode(page, 0x45, 0xA2);
  ASSERT_GE(kanji, 0x3000);
  // A pair whose lead byte falls on the line's 20th cell goes on with the
  // first byte of the next line.
  char first[21] = "ABCDEFGHIJKLMNOPQR\x0E\x45";
  char second[21] = "\xA2\x0F" "Z";
  g_MessageLines.count = 2;
  strcpy(g_MessageLines.lines[0], first);
  strcpy(g_MessageLines.lines[1], second);
  Draw_message_box(1);
  const std::u16string box = Box();
  ASSERT_EQ(box.size(), 40u);
  EXPECT_EQ(box[18], u' ') << "shift-out is a blank";
  EXPECT_EQ(box[19], u' ') << "the held lead's cell";
  EXPECT_EQ(box[20], kanji);
  EXPECT_EQ(box[21], u' ') << "the filler cell of a wide character shows as a blank";
  EXPECT_EQ(box[22], u' ') << "shift-in";
  EXPECT_EQ(box[23], Session_ibm_display_char(0, 'Z'));
  EXPECT_EQ(g_MessageLines.drawnByDisplayUpdate, 1);
}

TEST_F(MessageLinesTest, WhatANewScreenMayClear) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  Unlock_3270_keyboard(0, 1);  // as the host's first data does
  struct Case {
    int kind;
    bool stayWithNewScreen;
    bool stayWithout;
  } cases[] = {{0, false, false},  {1, false, true},  {2, false, true}, {26, false, true},
               {29, false, true},  {30, false, true}, {31, false, true}, {13, false, true},
               {41, true, true},   {42, true, true},  {43, true, true}, {44, true, true},
               {49, true, true},   {46, false, true}, {48, false, true}, {7, false, false}};
  for (const Case& c : cases) {
    g_MessageLines.statusKind = c.kind;
    g_bNewScreen = 1;
    EXPECT_EQ(Message_lines_must_stay(), c.stayWithNewScreen ? 1 : 0) << c.kind << " new screen";
    g_bNewScreen = 0;
    EXPECT_EQ(Message_lines_must_stay(), c.stayWithout ? 1 : 0) << c.kind;
  }
  g_MessageLines.statusKind = 0;
  Get_session_record(0)->response_pending = 1;
  EXPECT_EQ(Message_lines_must_stay(), 1) << "the keyboard is locked and no screen came";
  g_bNewScreen = 1;
  EXPECT_EQ(Message_lines_must_stay(), 0);
  Get_session_record(0)->response_pending = 0;
  Display_kov_message("Held", nullptr, nullptr, nullptr, 2);
  EXPECT_EQ(Message_lines_must_stay(), 1) << "a hold level above 0";
}

// While new lines are drawn, the lines a display update drew go without
// their follow-up: the host's message line would start a message inside
// the message (the recursion screen and its three-second wait).
TEST_F(MessageLinesTest, ReplacingLinesADisplayUpdateDrewStartsNoMessageInside) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  Get_session_record(0)->response_pending = 1;
  config_->SilentMode = 1;
  Show_message_lines("First", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  g_MessageLines.drawnByDisplayUpdate = 1;
  Display_kov_message("Second", nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Box().substr(20, 20), Padded("Second"));
  EXPECT_EQ(Log().find("--RECURSION--"), std::string::npos);
  // Cleared on its own, the follow-up runs: the host's message line.
  g_MessageLines.drawnByDisplayUpdate = 1;
  Clear_message_lines();
  EXPECT_EQ(g_MessageLines.drawnByDisplayUpdate, 0);
}

TEST_F(MessageLinesTest, TheBoxWidthFollowsTheVisibleColumns) {
  const std::u16string text(200, u'x');
  for (int width : {1100, 700, 560, 400, 250, 168, 140}) {
    MakeView(width, 200);
    g_pActiveView = view_.get();
    view_->ResizePlanes(24, 132);
    view_->SetCursorPosition(0, 0);
    view_->SetMessageText(text.c_str());
    Paint();
    const int visible = view_->GetVisibleColumns();
    const int expected = visible >= 80 ? visible : visible >= 60 ? 60 : visible >= 40 ? 40 : visible > 20 ? 20 : visible;
    const RECT& box = view_->GetMessageBoxRect();
    EXPECT_EQ(box.right - box.left, expected * view_->GetCellWidth() + 1) << visible << " visible columns";
    const int lines = (200 + expected - 1) / expected;
    EXPECT_EQ(box.bottom - box.top, lines * view_->GetCellHeight() + 1) << visible;
  }
}

TEST_F(MessageLinesTest, TheBoxGoesToTheBottomUnlessItWouldCoverTheCursor) {
  MakeView(240, 320);
  g_pActiveView = view_.get();
  view_->ResizePlanes(24, 80);
  const int visibleRows = view_->GetVisibleRows();
  view_->SetMessageText(u"One line");
  view_->SetCursorPosition(0, 0);
  Paint();
  EXPECT_EQ(view_->GetMessageBoxRect().top,
            view_->GetTopOffset() + (visibleRows - 1) * view_->GetCellHeight());
  view_->SetCursorPosition(visibleRows - 1, 3);
  Paint();
  EXPECT_EQ(view_->GetMessageBoxRect().top, view_->GetTopOffset()) << "to the first visible row";
  // The lock line stands at the right edge when the box is 20 wide.
  view_->SetMessageText(u"-- Session Locked --");
  Paint();
  EXPECT_EQ(view_->GetMessageBoxRect().left,
            view_->GetLeftOffset() + (view_->GetVisibleColumns() - 20) * view_->GetCellWidth());
}

TEST_F(MessageLinesTest, AScriptsMessageStaysForItsHoldTime) {
  view_->SetMessageText(u"Script message");
  g_MessageLines.holdTime = GetTickCount() + 5000;
  view_->SetMessageText(u"Other");
  view_->SetMessageText(nullptr);
  EXPECT_EQ(Box(), u"Script message");
  g_MessageLines.holdTime = 0;
  view_->SetMessageText(nullptr);
  EXPECT_EQ(view_->GetMessageText(), nullptr);
}

}  // namespace
