// Dialogs, sounds, waits and the script log: boxes answered from the
// queue, the input dialog driven as a person would, the Beep limits, the
// timed wait on the manual clock and Logging_On appending without a BOM.
#include <gtest/gtest.h>

#include <string>

#include "client/script/script_requests.h"
#include "client/runtime/sounds.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/action_fixture.h"
#include "tests/client/sound_recorder.h"

namespace {

using namespace qx::test;

// The enum is unscoped over uint32_t, so a table can store a code as a plain uint32_t and pass it
// straight to Make, Run or script.Action.
enum Code : uint32_t {
  kAskOk = 18, kBeep = 25, kWaitForUpdate = 26, kDelay = 27, kLoggingOn = 28, kLoggingOff = 29,
  kAskOkCancel = 54, kAskYesNo = 55, kAskString = 82, kAskPassword = 83, kAskUpper = 84,
  kAskYesNoCancel = 95, kAskNumber = 109, kWaitWithTimeout = 158,
};

class DialogActionsTest : public ActionTest {
 protected:
  // Executes the action until it stops waiting for its box or dialog.
  int Until_answered(QX_Macro_Action* action) {
    // Starting from SCRIPT_WAIT makes the loop execute the action at least once. After 2000 rounds
    // without an answer the method returns SCRIPT_WAIT, so the caller's comparison with
    // SCRIPT_NEXT fails and the test does not hang.
    int result = SCRIPT_WAIT;
    for (int round = 0; round < 2000 && result == SCRIPT_WAIT; ++round) {
      result = Execute(action);
      if (result == SCRIPT_WAIT) {
        // The pause gives the box or dialog of session 0 time to finish before the action is
        // executed again. An action opens either a message box or an input dialog, so each pointer
        // is checked for null before its request is asked whether it is done.
        Script_pause([] {
          return (g_apScriptMessageBoxes[0] && Script_request_done(g_apScriptMessageBoxes[0])) ||
                 (g_apScriptInputs[0] && Script_request_done(g_apScriptInputs[0]));
        });
      }
    }
    return result;
  }
};

// The style and the result belong together: with Yes, No and Cancel the result is a number, 2, 1
// or 0, while the two-button boxes give a boolean. The box with OK alone leaves type 0, no result
// at all.
TEST_F(DialogActionsTest, AskBoxesGiveTheButtonPressed) {
  struct Case {
    uint32_t code;
    bool otherDefault;
    int pressed;
    UINT style;
    uint32_t type;
    int result;
  } cases[] = {
      {kAskOk, false, IDOK, MB_OK, 0, 0},
      {kAskOkCancel, false, IDOK, MB_OKCANCEL, kEvaluatedBoolean, 1},
      {kAskOkCancel, true, IDCANCEL, MB_OKCANCEL | MB_DEFBUTTON2, kEvaluatedBoolean, 0},
      {kAskYesNo, false, IDYES, MB_YESNO, kEvaluatedBoolean, 1},
      {kAskYesNo, true, IDNO, MB_YESNO | MB_DEFBUTTON2, kEvaluatedBoolean, 0},
      {kAskYesNoCancel, false, IDYES, MB_YESNOCANCEL, kEvaluatedNumber, 2},
      {kAskYesNoCancel, true, IDNO, MB_YESNOCANCEL | MB_DEFBUTTON2, kEvaluatedNumber, 1},
      {kAskYesNoCancel, false, IDCANCEL, MB_YESNOCANCEL, kEvaluatedNumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    qx::ui::ResetMessageBoxes();
    // The answer has to be queued before the first Execute, because that call already asks for the
    // box.
    qx::ui::QueueMessageBoxAnswer(c.pressed);
    // Ask OK has no default button to choose, so it is made with two values where the others take
    // a third.
    QX_Macro_Action* action = c.code == kAskOk
                                  ? Make(c.code, {S("Go \xC3\xA9"), S("Title")})
                                  : Make(c.code, {S("Go \xC3\xA9"), S("Title"), B(c.otherDefault)});
    // Even with an answer queued, the first call only opens the box and reports a wait; a later
    // call collects the button and gives the result.
    EXPECT_EQ(Execute(action), SCRIPT_WAIT);
    EXPECT_EQ(Until_answered(action), SCRIPT_NEXT);
    EXPECT_EQ(g_apScriptMessageBoxes[0], nullptr);
    EXPECT_EQ(result().type, c.type);
    // Only the field that fits the type is compared. For type 0 neither is, since there is no
    // value to look at.
    if (c.type == kEvaluatedBoolean) { EXPECT_EQ(result().boolean, c.result); }
    if (c.type == kEvaluatedNumber) { EXPECT_EQ(result().number, c.result); }
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The two UTF-8 bytes C3 A9 of the script's text must reach the box as the single UTF-16 unit
    // 00E9.
    EXPECT_EQ(boxes[0].text, u"Go \u00e9");
    EXPECT_EQ(boxes[0].caption, u"Title");
    // The mask keeps the button set and the default button, so an icon or other style bits do not
    // affect the comparison.
    EXPECT_EQ(boxes[0].style & (MB_TYPEMASK | MB_DEFMASK), c.style);
  }
}

// A typed answer goes through the dialog's own field and OK button, a null one through Escape. The
// row with minimum 5 and maximum 3 types ten characters and gets all ten back, which shows that
// the maximum of 3 is not applied.
TEST_F(DialogActionsTest, AskStringAndNumberTakeTheTypedAnswerOrTheDefault) {
  Load_resource_module();
  struct Case {
    uint32_t code;
    std::vector<ActionArg> args;
    const char16_t* typed;  // null: Cancel
    std::string text;
    int number;
  } cases[] = {
      {kAskString, {S("Name:"), S("Q"), N(0), N(20), S("def")}, u"abc", "abc", 0},
      {kAskString, {S("Name:"), S("Q"), N(0), N(20), S("def")}, nullptr, "def", 0},
      // A maximum below the minimum allows up to 4299 characters.
      {kAskString, {S("Name:"), S("Q"), N(5), N(3), S("")}, u"abcdefghij", "abcdefghij", 0},
      {kAskUpper, {S("Name:"), S("Q"), N(0), N(20), S("")}, u"abc", "ABC", 0},
      {kAskPassword, {S("Name:"), S("Q"), N(0), N(20), S("")}, u"s\u00e9cret", "s\xC3\xA9" "cret", 0},
      {kAskNumber, {S("Count:"), S("Q"), N(1), N(100), N(7)}, u"42", "", 42},
      // Cancelled: the default, even outside the range.
      {kAskNumber, {S("Count:"), S("Q"), N(1), N(100), N(500)}, nullptr, "", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::to_string(c.number));
    qx::ui::HoldDialogs hold;
    QX_Macro_Action* action = Make(c.code, c.args);
    ASSERT_EQ(Execute(action), SCRIPT_WAIT);
    // The caption "Q" is the second value of every row, so one search finds the dialog of
    // whichever action is under test.
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Q"));
    ASSERT_NE(dialog, nullptr);
    if (c.typed) {
      // The field is taken from the focus, which also checks that a person could start typing at
      // once without choosing a control.
      const int edit = qx::ui::FocusedControl(dialog);
      // Any text already in the field is removed first, so that the result consists of the typed
      // characters alone.
      qx::ui::SetControlText(dialog, edit, u"");
      EXPECT_TRUE(qx::ui::TypeText(dialog, edit, c.typed));
      EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
    } else {
      EXPECT_TRUE(qx::ui::PressKey(dialog, VK_ESCAPE));
    }
    ASSERT_EQ(Until_answered(action), SCRIPT_NEXT);
    EXPECT_EQ(g_apScriptInputs[0], nullptr);
    // Ask Number answers in the number field and the other actions in the text field; a row's
    // unused column stays 0 or empty.
    if (c.code == kAskNumber) {
      EXPECT_EQ(result().number, c.number);
    } else {
      EXPECT_EQ(std::string(result().text), c.text);
    }
  }
}

// Volume is scaled from 0-9 to 0-255 and rounded down: 4 gives 4 * 255 / 9 = 113 and 1 gives 28,
// while 20 is held at 255. A duration of 20000 is cut to 10000. Frequencies 10 and 19999 still
// play; 9 and 20000 do not, nor does a duration of 0 or a volume of -1.
TEST_F(DialogActionsTest, BeepPlaysOnlyWithinItsLimits) {
  struct Case {
    int frequency, duration, volume;
    bool plays;
    int playedDuration, playedVolume;
  } cases[] = {
      {440, 100, 9, true, 100, 255},       {440, 100, 20, true, 100, 255},
      {440, 100, 4, true, 100, 113},       {440, 20000, 0, true, 10000, 0},
      {10, 1, 0, true, 1, 0},              {19999, 5, 1, true, 5, 28},
      {20000, 100, 5, false, 0, 0},        {9, 100, 5, false, 0, 0},
      {440, 0, 5, false, 0, 0},            {440, 100, -1, false, 0, 0},
  };
  PlayedTone tones[4];
  // Tones left from earlier are taken out first, so the count in each round is that round's own.
  Take_played_tones(tones, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    // A refused tone is no error for the script: the action returns SCRIPT_NEXT whether or not it
    // plays.
    EXPECT_EQ(Run(kBeep, {N(c.frequency), N(c.duration), N(c.volume)}), SCRIPT_NEXT);
    const int count = Take_played_tones(tones, 4);
    ASSERT_EQ(count, c.plays ? 1 : 0);
    // Without a new tone the array would hold an earlier round's values, so there is nothing to
    // compare.
    if (!c.plays) continue;
    EXPECT_EQ(tones[0].frequency, c.frequency);
    EXPECT_EQ(tones[0].duration, c.playedDuration);
    EXPECT_EQ(tones[0].volume, c.playedVolume);
  }
}

// The timed wait ends TRUE on a screen update and FALSE at its time, on
// the manual clock; Delay holds the script that long.
TEST_F(DialogActionsTest, TimedWaitsOnTheManualClock) {
  for (const bool updated : {true, false}) {
    SCOPED_TRACE(updated);
    ScriptBuilder script("Waiter");
    QX_Macro_Variable* flag = script.Boolean("Flag");
    QX_Macro_Action* wait = script.Action(kWaitWithTimeout);
    // The wait lasts 1000 on the clock and the Delay 500. Both are tested one step short of their
    // end, at 999 and 499, and again after one more.
    Set_number(wait->values[0], 1000);
    wait->assigned = flag;
    Add_text_action(script, kComment, "after");
    QX_Macro_Action* delay = script.Action(kDelay);
    Set_number(delay->values[0], 500);
    Add_text_action(script, kComment, "delayed");
    script.Action(kReturn);
    ASSERT_EQ(Activate_script(Load(script), nullptr, 0, 0), 1);
    QX_Macro_Instance* instance = Slot(0, 0);
    // The log is attached before the first pass so that it holds the wait's result as well as the
    // comments.
    const std::u16string log = Log_to(instance, "wait.log");
    Pass();
    Pass();
    EXPECT_EQ(instance->timedWait, 1);
    if (updated) {
      // The screen update ends the wait without moving the clock, so the TRUE can only come from
      // the update.
      Start_screen_update_scripts(0);
    } else {
      qx::time::AdvanceManualClock(999);
      Pass();
      EXPECT_EQ(instance->timedWait, 1);
      qx::time::AdvanceManualClock(1);
    }
    Pass();  // the wait ends and the Delay starts
    qx::time::AdvanceManualClock(499);
    Pass();
    // At 499 the same instance must still be in the slot, held by the Delay; the pass after the
    // last step runs the comment and the Return, which empties the slot.
    ASSERT_EQ(Slot(0, 0), instance);
    qx::time::AdvanceManualClock(1);
    Pass();
    EXPECT_EQ(Slot(0, 0), nullptr);
    const std::string all = Log_text(log);
    EXPECT_NE(all.find(updated ? "Boolean Returned: TRUE" : "Boolean Returned: FALSE"), std::string::npos);
    EXPECT_NE(all.find("\"delayed\""), std::string::npos);
    Free_all_scripts();
  }
}

TEST_F(DialogActionsTest, LoggingOnAppendsWithoutANewByteOrderMark) {
  // The file already begins with its mark, so appending must leave these bytes as they are and add
  // the new lines behind them.
  WriteDeviceFile(u"\\old.log", "\xEF\xBB\xBFkept\r\n");
  EXPECT_EQ(Run(kLoggingOn, {S("\\old.log"), B(false)}), SCRIPT_NEXT);
  EXPECT_EQ(Run(kLoggingOff, {}), SCRIPT_NEXT);
  std::string bytes = ReadDeviceFile(u"\\old.log");
  // A search backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBFkept\r\nLogging Started for script \"Actions\" at ", 0), 0u) << bytes;
  // The search begins at offset 3, behind the file's own three-byte mark, and finds a second one
  // anywhere later.
  EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos);
  EXPECT_NE(bytes.find("Logging Terminated for script \"Actions\""), std::string::npos);
  // Overwriting starts a new file with its mark.
  EXPECT_EQ(Run(kLoggingOn, {S("\\old.log"), B(true)}), SCRIPT_NEXT);
  EXPECT_EQ(std::string(instance()->logPath), "\\old.log");
  EXPECT_EQ(Run(kLoggingOff, {}), SCRIPT_NEXT);
  bytes = ReadDeviceFile(u"\\old.log");
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBFLogging Started", 0), 0u);
  EXPECT_EQ(bytes.find("kept"), std::string::npos);
}

// The folder does not exist, so the open fails. The action then waits for its error box like an
// Ask action does, and goes on with no log file and an empty path.
TEST_F(DialogActionsTest, ALogThatCannotOpenIsReportedAndTheScriptGoesOn) {
  qx::ui::ResetMessageBoxes();
  QX_Macro_Action* action = Make(kLoggingOn, {S("\\no such folder\\x.log"), B(true)});
  EXPECT_EQ(Execute(action), SCRIPT_WAIT);
  EXPECT_EQ(Until_answered(action), SCRIPT_NEXT);
  EXPECT_EQ(instance()->logFile, nullptr);
  EXPECT_EQ(instance()->logPath[0], 0);
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Error opening the logging file \"\\no such folder\\x.log\"");
  EXPECT_EQ(boxes[0].caption, u"File Error");
}

}  // namespace
