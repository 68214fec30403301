// A recognised screen in front of a person: the client's application object
// with its windows, REFORMAT.BIN read by the start-up version screen, the
// recorded 5250 sign-on screen shown in its reformatted layout, taps given
// as the display gives them (pointer input at a screen position) moving the
// host cursor, and the Screen Verify Criteria command naming the screen.
#include <gtest/gtest.h>

#include <string>

#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/emulation/codepage.h"
#include "client/emulation/screen5250.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_actions.h"
#include "client/shell/app.h"
#include "client/shell/connect_notices.h"
#include "client/shell/idle.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "platform/ui/automation.h"
#include "tests/client/shell/app_test_support.h"
#include "tests/shared/reformat/reformat_fixture.h"
#include "tests/tools/qxreplay/trace.h"

class CSabliroxTestAccess {
 public:
  static int CreateEmulators(CSablirox& app) { return app.CreateEmulators(); }
};

namespace {

using namespace qx::test::reformat;

std::string Fixture_file(const char* name) {
  std::string bytes;
  EXPECT_TRUE(qx::replay::Read_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + name, &bytes));
  return bytes;
}

class ReformatAppTest : public qx::test::AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CSabliroxTestAccess::CreateEmulators(*app_), kRunNormal);
    Reset_reformat_runtime();
  }
  void BeforeAppTeardown() override { Reset_reformat_runtime(); }

  // The host's first `steps` records of a recorded 5250 session.
  void Replay_5250(int steps) {
    TelnetSession* telnet = Get_telnet_session(0);
    telnet->terminal_type_index = 0;
    telnet->connect_state = kTelnetConnected;
    Session_select_code_page_pair(0, 0, 0, 0);
    ASSERT_TRUE(Start_session_emulation(0, EMULATION_5250));
    std::vector<qx::replay::TraceStep> trace;
    std::string error;
    ASSERT_TRUE(qx::replay::Read_flow(Fixture_file("tn5250/login.yml"), &trace, &error)) << error;
    qx::replay::TelnetUnwrapper unwrapper(true);
    int served = 0;
    for (const qx::replay::TraceStep& step : trace) {
      if (!step.fromServer || served++ >= steps) continue;
      for (qx::replay::HostBlock& block : unwrapper.Push(step.bytes.data(), step.bytes.size())) {
        Process_host_data(0, block.bytes.data(), static_cast<int>(block.bytes.size()), block.endOfRecord, 0);
        Mark_session_new_connection(0);
      }
    }
  }
  void Pump() {
    MSG message;
    for (int guard = 0; guard < 2000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++guard) {
      if (message.message == WM_QUIT) break;
      app_->TranslateAndDispatch(&message, app_->ModifierKeys());
    }
  }
  // A tap on a cell of the shown layout, where the display would give it.
  void Tap(int row, int column) {
    CScreenView* view = app_->View();
    view->SelectReformattedPlanes();
    RECT cell{};
    view->GetCellRect(&cell, row, column, 1);
    view->RestoreHostPlanes();
    POINT at{cell.left + 1, cell.top + 1};
    ClientToScreen(app_->TerminalWindow(), &at);
    qx::window::InjectPointer(WM_LBUTTONDOWN, at);
    qx::window::InjectPointer(WM_LBUTTONUP, at);
    Pump();
  }
};

TEST_F(ReformatAppTest, TheSignOnScreenShowsItsLayoutAndTapsMoveTheHostCursor) {
  PutProgramFile("REFORMAT.BIN",
                 Join({Screen(), Header("Sign On", "The host's sign-on screen"),
                       Modifications(8, 24, {Text(0, 0, "SIGN ON", 0x0E, 1), Copy_region(5, 16, 2, 0, 2, 10),
                                             Copy_region(5, 52, 2, 12, 2, 10)}),
                       Verification({Text_matches(0, 35, u"Sign On"), Field(5, 52, 10)}), End()}));
  Show_version_screen();
  Replay_5250(4);
  Display_screen(0);
  Pump();
  CScreenView* view = app_->View();
  ASSERT_TRUE(Reformatted_screen_active());
  ASSERT_NE(view->GetReformattedLayout(), nullptr);
  view->SelectReformattedPlanes();
  EXPECT_EQ(view->GetRows(), 8);
  EXPECT_EQ(*view->GetCharCell(0, 0), u'S');
  EXPECT_EQ(*view->GetCharCell(0, 1), kCellDoubleWidthSecond);
  EXPECT_EQ(*view->GetCharCell(2, 0), u'U');
  view->RestoreHostPlanes();

  // The password field's second cell on the layout: the host cursor goes
  // there.
  Tap(3, 13);
  const Screen5250* screen = Get_5250_screen(0);
  EXPECT_EQ(screen->cursor_row, 6);
  EXPECT_EQ(screen->cursor_column, 53);

  // The menu's Screen Verify Criteria names the screen and its tests, in a
  // box a person closes with OK.
  qx::ui::OnDialog(qx::ui::AnyMessageBox(), [](HWND box) { qx::ui::ClickButton(box, IDOK); });
  SendMessageW(app_->MainWindow(), WM_COMMAND, kCmdScreenVerify, 0);
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].messageBox);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_EQ(ended[0].result, IDOK);
  EXPECT_EQ(ended[0].caption, u"Screen Verify Criteria");
  EXPECT_EQ(ended[0].text,
            u"Screen Name:  Sign On\r\nScreen Comment:  The host's sign-on screen\r\n\r\n"
            u"Row 1, Column 36:  Text is \"Sign On\" (Length 7)\r\n"
            u"Field at Row 6, Column 53, Length 10\r\n");
}

// The boxes of a screen's actions are the client's message boxes over the
// terminal window, answered by a person: a script the screen names that is
// not there, and a speech-to-text action on a device without an engine
// (told once).
TEST_F(ReformatAppTest, TheActionsBoxesAreAnsweredByAPerson) {
  SpeechToText listen;
  listen.grammar = "yesno";
  PutProgramFile("REFORMAT.BIN",
                 Join({Screen(), Header("Sign On", ""), Modifications(8, 24, {Text(0, 0, "SIGN ON", 0x0E)}),
                       Verification({Text_matches(0, 35, u"Sign On")}),
                       Support({Script("Missing", 0, 0), Speech_to_text(listen)}), End()}));
  Show_version_screen();
  // Each box stands over the reshaped screen it concerns.
  int overLayout = 0;
  for (int box = 0; box < 2; ++box)
    qx::ui::OnDialog(qx::ui::AnyMessageBox(), [&](HWND shown) {
      overLayout += app_->View()->GetReformattedLayout() != nullptr;
      qx::ui::ClickButton(shown, IDOK);
    });
  Replay_5250(4);
  Display_screen(0);
  Pump();
  ASSERT_TRUE(Reformatted_screen_active());
  for (int step = 0; step < 3; ++step) Continue_screen_actions();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].caption, u"Scripting Error");
  EXPECT_EQ(ended[0].text, u"The script \"Missing\" is not available.");
  EXPECT_EQ(ended[1].caption, u"Speech-to-Text Error");
  EXPECT_EQ(ended[1].text, u"Speech-to-Text is not available.");
  EXPECT_EQ(overLayout, 2);
  for (const auto& box : ended) {
    EXPECT_TRUE(box.messageBox);
    EXPECT_FALSE(box.dismissed) << "a person answered it";
    EXPECT_EQ(box.result, IDOK);
  }
}

}  // namespace
