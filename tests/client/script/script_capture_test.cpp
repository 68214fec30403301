// Script capture driven as a person drives it, on a session's real screen:
// the keys and taps recorded, the screen check (dialog 234) with its items
// and its toggling taps, the field settings (dialog 285), the capture
// buttons and Stop with the script sheet, through the automation layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/display/screen_button.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_session.h"
#include "client/script/connect_scripts.h"
#include "client/script/script_capture.h"
#include "client/script/script_editor.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/shell/app.h"
#include "client/shell/key_input.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "shared/script/action_table.h"
#include "shared/script/script_text.h"
#include "shared/text/text.h"
#include "shared/script/scripts_file.h"
#include "shared/terminal/key_names.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/script/resource_module.h"

namespace {

using namespace qx::test;

constexpr const char16_t* kScripts = u"\\Program Files\\Sablirox\\Config\\SCRIPTS.BIN";
constexpr WORD kEnterKey = 0x000A;             // Enter/Send of a 5250 session
// The top byte is free: a recorded key carries the terminal type there, as the first test checks.
constexpr DWORD kEnterSendName = 0x00010018;  // its name id

// Gives an action as the editor's lists show it, in UTF-8, so that a test can compare whole
// scripts as plain strings.
std::string Line(const QX_Macro_Action* action) {
  WCHAR text[2048] = {};
  Format_action_inline(action, text, 2048, false);
  std::string utf8;
  // Converts one UTF-16 unit at a time, so texts in these tests should keep to characters of a
  // single unit.
  for (const WCHAR* unit = text; *unit; ++unit) {
    char bytes[8];
    const int length = Utf16_to_utf8(bytes, sizeof bytes, unit, 1);
    utf8.append(bytes, static_cast<size_t>(length > 0 ? length : 0));
  }
  // The editor's lists pad the parentheses; the tests read them tight.
  for (const char* pad : {"( ", " )"}) {
    // The blank to remove is the second character of "( " but the first of " )". The search starts
    // over after each removal, so several blanks in a row all go, also those inside a quoted text.
    for (size_t at; (at = utf8.find(pad)) != std::string::npos;) utf8.erase(pad[0] == '(' ? at + 1 : at, 1);
  }
  return utf8;
}

// A null script gives an empty list. Only the chain of next pointers is followed; actions nested
// in values show up inside the line of the action that holds them.
std::vector<std::string> Lines(const QX_Macro* script) {
  std::vector<std::string> lines;
  for (const QX_Macro_Action* action = script ? script->actions : nullptr; action; action = action->next)
    lines.push_back(Line(action));
  return lines;
}

// Takes the boxes away as it reads them, so a second call reports only those shown since the
// first.
std::vector<std::u16string> Box_texts() {
  std::vector<std::u16string> texts;
  for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
  return texts;
}

class ScriptCaptureTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 5000);
    // The dialogs and their texts come from this module, so it must be loaded before a capture can
    // show the screen check or the field settings.
    module_ = Load_built_resource_module(
        [this](const char16_t* path, const std::string& bytes) { WriteDeviceFile(path, bytes); });
    ASSERT_NE(module_, nullptr);
    qx::ui::ResetMessageBoxes();
    StringCchCopyW(g_szScriptsFileName, MAX_PATH, kScripts);
  }
  void TearDown() override {
    // Stopping a capture can ask whether to discard the script. The answer has to be queued before
    // the loop, and the loop has to run while the module with the dialogs is still loaded.
    qx::ui::QueueMessageBoxAnswer(IDYES);  // discard a capture left running
    for (int session = 0; session < kMaxSessions; ++session) {
      if (Script_capture_active(session)) Stop_script_capture(session);
      Set_session_connected(session, 0);
    }
    Free_all_scripts();
    g_szScriptsFileName[0] = 0;
    if (module_) FreeLibrary(module_);
    // The global would otherwise keep pointing at the module just freed, and a later test could
    // load resources through it.
    g_hResInstance = nullptr;
    HostViewTest::TearDown();
  }
  // A connected 5250 session showing the recorded sign-on screen.
  void Sign_on_screen() {
    StartSession(EMULATION_5250, kTerminalType5250);
    // A capture starts only on a connected session.
    Set_session_connected(0, 1);
    ReplayFlow("tn5250/login.yml", true, 4);
    Display();
  }
  // Starts a capture without a screen check.
  void Start_plain() {
    // No skips the screen check, so the script begins with just the start message and an empty
    // line. The question's own box is dropped at the end, so tests count only the boxes that
    // follow.
    qx::ui::QueueMessageBoxAnswer(IDNO);
    Start_script_capture(0);
    ASSERT_TRUE(Script_capture_active(0));
    qx::ui::TakeMessageBoxes();
  }
  const QX_Macro* Script() { return Captured_script(0); }
  // Skips the two lines each plain capture starts with. The bound by the list's size keeps a
  // shorter script from moving the start past the end; it gives an empty tail instead.
  std::vector<std::string> Tail(size_t skip = 2) {
    std::vector<std::string> lines = Lines(Script());
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(skip, lines.size())), lines.end());
  }

  HMODULE module_ = nullptr;
};

TEST_F(ScriptCaptureTest, TypedTextAndEnterBecomeOneStringAndANamedKey) {
  Sign_on_screen();
  Start_plain();
  EXPECT_EQ(Lines(Script()), (std::vector<std::string>{"Message(\"Starting Script\", 3)", ""}));
  // Each key comes in on its own; the capture must join neighbouring characters into one string
  // action.
  for (char c : std::string("ABC")) PutKey(static_cast<WORD>(c), kKeySourceUser);
  PutKey(kEnterKey, kKeySourceUser);
  ASSERT_EQ(Tail().size(), 2u);
  EXPECT_EQ(Tail()[0], "Keypress_String(\"ABC\")");
  // Three steps along the list lead past the message, the empty line and the string to the fourth
  // action, the key.
  const QX_Macro_Action* key = Script()->actions->next->next->next;
  EXPECT_EQ(key->code, static_cast<uint32_t>(ACTION_KEYPRESS_KEY));
  // The shift binds tighter than the or, so the terminal type lands in the top byte over the name
  // id.
  EXPECT_EQ(static_cast<DWORD>(key->values[0].payload.number), kEnterSendName | kTerminalType5250 << 24);
  // A key from a script or the special key is not the user's.
  PutKey('Z', kKeySourceScript);
  // Goes straight to the capture, without the key source that PutKey passes, so the value alone
  // must make it be ignored. The two actions from before stay the only ones.
  Capture_key_input(0, 0xCC86);
  EXPECT_EQ(Tail().size(), 2u);
}

// A character of the display code page is recorded as itself, so that the
// replay types it again (never as the text "\E9").
TEST_F(ScriptCaptureTest, ACharacterAbove127IsRecordedAsItself) {
  Sign_on_screen();
  Start_plain();
  // 0xE9 must come out as the two UTF-8 bytes C3 A9, in the same string as the x typed after it.
  Capture_key_input(0, 0xE9);
  Capture_key_input(0, 'x');
  ASSERT_EQ(Tail().size(), 1u);
  const QX_Macro_Action* typed = Script()->actions->next->next;
  EXPECT_STREQ(typed->values[0].payload.text, "\xC3\xA9x");
}

TEST_F(ScriptCaptureTest, ACellTappedTwiceIsOneCursorMove) {
  Sign_on_screen();
  Start_plain();
  Move_cursor_if_changed(5, 52);
  Move_cursor_if_changed(5, 52);
  // Asking for the position again without a move adds nothing either. Cells count from 0 here and
  // from 1 in the script, so (5, 52) is recorded as (6, 53).
  Capture_current_cursor_position(0);
  EXPECT_EQ(Tail(), std::vector<std::string>{"Set_Cursor_Position(6, 53)"});
  Move_cursor_if_changed(6, 52);
  EXPECT_EQ(Tail().back(), "Set_Cursor_Position(7, 53)");
}

TEST_F(ScriptCaptureTest, TheCaptureButtonsSitOnTheBottomLine) {
  Sign_on_screen();
  Start_plain();
  std::vector<std::u16string> captions;
  for (const CScreenButton* button = view_->FirstButton(); button; button = button->m_pNext) {
    captions.push_back(button->m_szCaption);
    EXPECT_EQ(button->m_nRow, 999);
  }
  // The count and the search by name together allow exactly these four captions, in whatever order
  // the view links its buttons.
  EXPECT_EQ(captions.size(), 4u);
  for (const char16_t* caption : {u"Screen", u"Cursor", u"ID", u"Stop"})
    EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end());
}

// ---- the screen check

struct CutCase {
  // One screen row and the list entries expected from it. An entry is the row and column counted
  // from 1, a tab and the text.
  std::u16string row;
  std::vector<std::u16string> items;
};

TEST_F(ScriptCaptureTest, RowsAreCutIntoItems) {
  // Two blanks, or a colon followed by a blank, part the items, while a single blank or a point
  // within a text does not. Leader dots and rules give no item: in the second row "User" fills
  // columns 1 to 4, the dots and the colon end at 17, and QSECOFR starts at 20.
  const CutCase cases[] = {
      {u"Sign On", {u"1,1\tSign On"}},
      {u"User  . . . . . :  QSECOFR", {u"1,1\tUser", u"1,20\tQSECOFR"}},
      {u"Date: 12/12/26", {u"1,1\tDate:", u"1,7\t12/12/26"}},
      {u"Total 1.5 kg", {u"1,1\tTotal 1.5 kg"}},
      {u"Ver 2. Next", {u"1,1\tVer 2. Next"}},
      {u"   ---   ==  ", {}},
      {u" Name .", {u"1,2\tName"}},
      {u"Caf\u00e9  Men\u00fc", {u"1,1\tCaf\u00e9", u"1,7\tMen\u00fc"}},
  };
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  Set_session_connected(0, 1);
  for (const CutCase& c : cases) {
    // Narrowing the characters is good enough for a label in the failure message; the comparison
    // uses the wide text.
    SCOPED_TRACE(std::string(c.row.begin(), c.row.end()));
    view_->ClearScreen();
    Write(0, 0, c.row, 7);
    Write(23, 0, u"Bottom", 7);  // every screen needs a text
    std::vector<std::u16string> items;
    // The handler runs inside Start_script_capture, so the list is filled by the time that call
    // returns.
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_SCREEN_CHECK), [&](HWND dialog) {
      // The last entry is "Bottom" from row 23 and is left out, so a row of nothing but rules
      // gives an empty list.
      for (int i = 0; i < qx::ui::ItemCount(dialog, IDC_CAPTURE_SCREEN_TEXTS) - 1; ++i)
        items.push_back(qx::ui::ItemText(dialog, IDC_CAPTURE_SCREEN_TEXTS, i));
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    // Yes opens the screen check. Its Cancel then gives up the whole capture, which is why a
    // second box follows.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    Start_script_capture(0);
    EXPECT_EQ(items, c.items);
    EXPECT_FALSE(Script_capture_active(0));
    EXPECT_EQ(Box_texts(), (std::vector<std::u16string>{u"Do you want the script to verify the current screen text?",
                                                        u"Script capturing has been cancelled."}));
  }
}

TEST_F(ScriptCaptureTest, ATapChoosesOrUnchoosesOneItem) {
  Sign_on_screen();
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_SCREEN_CHECK), [&](HWND dialog) {
    const int list = IDC_CAPTURE_SCREEN_TEXTS;
    // OK waits for a text to be marked, and the dialog says so.
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDOK));
    EXPECT_EQ(qx::ui::ControlText(dialog, 0xFFFF),
              u"Mark the texts that identify this screen (tap them, or Down), then OK:");
    qx::ui::ChooseItem(dialog, list, 0);
    // Choosing the second text must not clear the first, since a screen may need several texts to
    // be recognised.
    qx::ui::ChooseItem(dialog, list, 1);
    EXPECT_GT(SendDlgItemMessageW(dialog, list, LB_GETSEL, 0, 0), 0) << "the first stays chosen";
    EXPECT_GT(SendDlgItemMessageW(dialog, list, LB_GETSEL, 1, 0), 0);
    qx::ui::ChooseItem(dialog, list, 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, list, LB_GETSEL, 0, 0), 0) << "a second tap unchooses";
    EXPECT_GT(SendDlgItemMessageW(dialog, list, LB_GETSEL, 1, 0), 0);
    EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDOK));
    qx::ui::ChooseItem(dialog, list, 1);
    EXPECT_EQ(SendDlgItemMessageW(dialog, list, LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDOK));
    // One text is left marked at the end, so the script below holds a single comparison.
    qx::ui::ChooseItem(dialog, list, 0);
    // The item data packs the row in the low word and the column in the high word, both from 1.
    // With the seven characters of "Sign On" they become Get_Screen_Text_Length(1, 36, 7).
    EXPECT_EQ(SendDlgItemMessageW(dialog, list, LB_GETITEMDATA, 0, 0), MAKELONG(1, 36));
    qx::ui::ClickButton(dialog, IDOK);
  });
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Start_script_capture(0);
  ASSERT_TRUE(Script_capture_active(0));
  // With a check at its head the script can run at each screen update: on a screen that does not
  // match, the Return comes before anything is done.
  EXPECT_TRUE(Script()->runOnScreenUpdate);
  EXPECT_EQ(Lines(Script()), (std::vector<std::string>{
                                 "Comment: Verify that this is the desired screen.",
                                 "If_Not(String_Equal(Get_Screen_Text_Length(1, 36, 7), \"Sign On\", 0, FALSE))",
                                 "Return",
                                 "End_If",
                                 "Set_Cursor_Position(6, 53)",
                                 "",
                                 "Message(\"Starting Script\", 3)",
                                 "",
                             }));
}

TEST_F(ScriptCaptureTest, SevenTextsFoldIntoBooleanAnds) {
  Sign_on_screen();
  Start_plain();
  // With a key already recorded the check no longer stands at the start of the script, so it
  // becomes a loop that waits for the screen instead of a test that returns.
  Capture_key_input(0, 'a');
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_SCREEN_CHECK), [&](HWND dialog) {
    ASSERT_GE(qx::ui::ItemCount(dialog, IDC_CAPTURE_SCREEN_TEXTS), 7);
    for (int i = 0; i < 7; ++i) qx::ui::ChooseItem(dialog, IDC_CAPTURE_SCREEN_TEXTS, i);
    qx::ui::ClickButton(dialog, IDOK);
  });
  Capture_screen_verification(0);
  // Skips the message, the empty line and the string "a". The line at index 2 is the loop's long
  // condition, which is checked piece by piece further down.
  const std::vector<std::string> tail = Tail(3);
  ASSERT_EQ(tail.size(), 6u) << ::testing::PrintToString(Lines(Script()));
  EXPECT_EQ(tail[0], "");
  EXPECT_EQ(tail[1], "Comment: Wait for the desired screen.");
  EXPECT_EQ(tail[3], "Wait_For_Screen_Update");
  EXPECT_EQ(tail[4], "End_While");
  EXPECT_EQ(tail[5], "");
  const QX_Macro_Action* loop = Script()->actions;
  while (loop->code != ACTION_WHILE_NOT) loop = loop->next;
  // The condition is itself an action held in the loop's first value, and its operands are nested
  // in the same way.
  const QX_Macro_Action* outer = loop->values[0].payload.action;
  ASSERT_EQ(outer->code, static_cast<uint32_t>(ACTION_BOOLEAN_AND));
  const QX_Macro_Action* first = outer->values[0].payload.action;
  const QX_Macro_Action* second = outer->values[1].payload.action;
  // An And has five operands, so seven texts need two of them, with five and two comparisons,
  // under an outer And that joins both.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(first->values[i].valueKind, static_cast<uint32_t>(VALUE_BOOLEAN_ACTION)) << i;
    EXPECT_EQ(first->values[i].payload.action->code, 44u);
  }
  EXPECT_EQ(second->values[1].payload.action->code, 44u);
  // Operands without a comparison are the constant TRUE, which leaves the result of an And
  // unchanged. The second And and the outer one each use two operands, so 2 to 4 are filled in
  // both.
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(second->values[i].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_BOOLEAN));
    EXPECT_EQ(second->values[i].payload.boolean, 1);
    EXPECT_EQ(outer->values[i].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_BOOLEAN));
  }
}

// ---- field settings

TEST_F(ScriptCaptureTest, FieldSettingsWithNothingChosenGiveTheDefaults) {
  Sign_on_screen();
  Start_plain();
  Move_cursor_if_changed(5, 52);  // the user field
  Capture_key_input(0, 'Q');
  // Start_plain recorded no screen check, so the capture asks before it shows the dialog.
  qx::ui::QueueMessageBoxAnswer(IDYES);  // go on without a screen check
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_FIELD_SETTINGS), [&](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_CAPTURE_SYMBOLOGY_CHOICE), u"ANY");
    qx::ui::ClickButton(dialog, IDOK);
  });
  Capture_field_settings(0);
  EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The script does not verify the current screen contents, \r\n"
                                                     u"which it should do before setting field data IDs. \r\n"
                                                     u"Continue anyway?"});
  // Untouched settings still write all five actions, with empty texts and FALSE. The first
  // argument is the field's index: 0 for the user field the cursor is on.
  EXPECT_EQ(Tail(), (std::vector<std::string>{
                        "",  // the cursor move, dropped
                        "Keypress_String(\"Q\")",
                        "",
                        "Comment: Set the Field Data ID.",
                        "return_ok = Set_Field_Prefix_Scan_Data(0, \"\")",
                        "return_ok = Set_Field_Com_Data_Field(0, FALSE)",
                        "return_ok = Set_Field_Append_Scan_Data(0, FALSE)",
                        "return_ok = Set_Field_Data_ID(0, \"\")",
                        "return_ok = Set_Field_Symbology_ID(0, \"ANY\", FALSE)",
                    }));
  // The five actions assign to return_ok, so the script must also hold a boolean variable of that
  // name.
  ASSERT_NE(Script()->booleans, nullptr);
  EXPECT_STREQ(Script()->booleans->name, "return_ok");
}

TEST_F(ScriptCaptureTest, FieldSettingsAsChosen) {
  Sign_on_screen();
  Start_plain();
  Move_cursor_if_changed(6, 52);  // the password field
  qx::ui::QueueMessageBoxAnswer(IDYES);
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_FIELD_SETTINGS), [&](HWND dialog) {
    qx::ui::ClickButton(dialog, IDC_CAPTURE_PREFIX_ON);
    qx::ui::SetControlText(dialog, IDC_CAPTURE_PREFIX_TEXT, u"PX");
    qx::ui::ClickButton(dialog, IDC_CAPTURE_APPEND_SCAN);
    // The second A is already in the list and is not added again, which leaves A and B.
    for (const char16_t* id : {u"A", u"B", u"A"}) {
      qx::ui::SetControlText(dialog, IDC_CAPTURE_DATA_ID_TEXT, id);
      qx::ui::ClickButton(dialog, IDC_CAPTURE_DATA_ID_ADD);
    }
    EXPECT_EQ(qx::ui::ItemCount(dialog, IDC_CAPTURE_DATA_ID_LIST), 2) << "each data ID once";
    // Index 1 is B. Its removal leaves A, the one ID expected in the script.
    qx::ui::ChooseItem(dialog, IDC_CAPTURE_DATA_ID_LIST, 1);
    qx::ui::ClickButton(dialog, IDC_CAPTURE_DATA_ID_REMOVE);
    EXPECT_EQ(qx::ui::SelectedItem(dialog, IDC_CAPTURE_DATA_ID_LIST), 0) << "the one before is chosen";
    qx::ui::ChooseItemByText(dialog, IDC_CAPTURE_SYMBOLOGY_CHOICE, u"ANY");
    qx::ui::ClickButton(dialog, IDC_CAPTURE_SYMBOLOGY_ADD);
    // Shows up as the TRUE at the end of the symbology line; with nothing chosen that value is
    // FALSE.
    qx::ui::ClickButton(dialog, IDC_CAPTURE_AND_DATA_ID);
    qx::ui::ClickButton(dialog, IDOK);
  });
  Capture_field_settings(0);
  const std::vector<std::string> tail = Tail();
  ASSERT_GE(tail.size(), 5u);
  // Only the last five lines are compared, as the cursor move and the comment before them are
  // covered by the test with the defaults. The password field gives index 1.
  EXPECT_EQ(std::vector<std::string>(tail.end() - 5, tail.end()),
            (std::vector<std::string>{
                "return_ok = Set_Field_Prefix_Scan_Data(1, \"PX\")",
                "return_ok = Set_Field_Com_Data_Field(1, FALSE)",
                "return_ok = Set_Field_Append_Scan_Data(1, TRUE)",
                "return_ok = Set_Field_Data_ID(1, \"A\")",
                "return_ok = Set_Field_Symbology_ID(1, \"ANY\", TRUE)",
            }));
}

TEST_F(ScriptCaptureTest, FieldSettingsNeedTheCursorOnAField) {
  Sign_on_screen();
  Start_plain();
  // The top left cell belongs to no field. It is cell (0, 0) here and row 1, column 1 in the
  // message.
  Move_cursor_if_changed(0, 0);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Capture_field_settings(0);
  // The last box is the one to look at, because the question about the missing screen check comes
  // before it.
  EXPECT_EQ(Box_texts().back(),
            u"Cursor is not on a field at row 1, column 1.\r\nPlace the cursor on a field and try again.");
}

// ---- stop

struct StopCase {
  const char* name;
  bool withGoto;
  std::vector<std::string> ending;
};

TEST_F(ScriptCaptureTest, StopNamesTheScriptAndSavesItFirst) {
  const StopCase cases[] = {
      {"no Goto", false, {"Keypress_String(\"a\")", "", "Message(\"Script Done\", 3)", "Return"}},
      {"a Goto", true, {"Goto: Done", "", "Label: Done", "Message(\"Script Done\", 3)", "Return"}},
  };
  Sign_on_screen();
  // Starts from an empty scripts file, so what is read back later was saved by this test.
  WriteDeviceFile(kScripts, "");
  int number = 0;
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start_plain();
    // The jump is put into the running capture's script by hand. Once linked at the end of the
    // list it belongs to that script, so the test does not free it.
    if (c.withGoto) {
      QX_Macro_Action* jump = New_script_action();
      jump->code = ACTION_GOTO;
      Set_script_text_value(&jump->values[0], "Done");
      QX_Macro_Action* last = const_cast<QX_Macro*>(Script())->actions;
      while (last->next) last = last->next;
      last->next = jump;
    } else {
      Capture_key_input(0, 'a');
    }
    // Each case gets its own name, Captured1 and Captured2, as the first script stays loaded while
    // the second is saved.
    const std::u16string name = u"Captured" + std::u16string(1, static_cast<char16_t>(u'1' + number++));
    // Must be set up before Stop, which shows the sheet and returns only after it has been closed.
    qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
      qx::ui::SelectPage(sheet, 0);
      qx::ui::SetControlText(qx::ui::CurrentPage(sheet), 1208, name);
      qx::ui::ClickButton(sheet, IDOK);
    });
    Stop_script_capture(0);
    EXPECT_FALSE(Script_capture_active(0));
    ASSERT_NE(g_pLoadedScripts, nullptr);
    // The newest script heads the loaded list. Its name is plain ASCII, so widening it character
    // by character is enough for the comparison.
    EXPECT_EQ(std::u16string(g_pLoadedScripts->name, g_pLoadedScripts->name + std::strlen(g_pLoadedScripts->name)),
              name);
    const std::vector<std::string> lines = Lines(g_pLoadedScripts);
    // Counts back from the end, so the start message and anything else before the closing lines do
    // not matter.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.ending.size()), lines.end()), c.ending);
    const std::string bytes = ReadDeviceFile(kScripts);
    ScriptReader in(bytes);
    // Reads just the first record of the file. In the second case that must be Captured2, although
    // Captured1 was saved earlier.
    QX_Macro* first = Read_script(in);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, g_pLoadedScripts->name) << "the new script heads SCRIPTS.BIN";
    // The record read back is the test's own copy, apart from the loaded list, and so has to be
    // released here.
    Clear_script_record(first, true);
  }
}

TEST_F(ScriptCaptureTest, CancellingTheSheetAsksBeforeTheScriptIsDiscarded) {
  Sign_on_screen();
  Start_plain();
  int sheets = 0;
  // Each handler serves one showing of the sheet, so two are needed: No to the question brings the
  // sheet back, and Yes after the second Cancel ends it.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    ++sheets;
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    ++sheets;
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Stop_script_capture(0);
  EXPECT_EQ(sheets, 2) << "No went back to the sheet";
  EXPECT_EQ(Box_texts(), (std::vector<std::u16string>{u"Are you sure you want to discard the captured script?",
                                                      u"Are you sure you want to discard the captured script?"}));
  EXPECT_EQ(g_pLoadedScripts, nullptr);
  // The flag must be down again even though nothing was saved, as a raised one keeps later
  // captures from starting.
  EXPECT_EQ(g_bScriptEditorBusy, 0);
}

TEST_F(ScriptCaptureTest, ACaptureStartsOnlyWhenTheSessionIsFree) {
  Sign_on_screen();
  Set_session_connected(0, 0);
  Start_script_capture(0);
  EXPECT_FALSE(Script_capture_active(0)) << "not connected";
  Set_session_connected(0, 1);
  g_bScriptEditorBusy = 1;
  Start_script_capture(0);
  EXPECT_FALSE(Script_capture_active(0)) << "the editor runs";
  g_bScriptEditorBusy = 0;
  // Only session 0 is connected in this test. None of the three refused starts shows a box.
  Start_script_capture(4);
  EXPECT_TRUE(Box_texts().empty());
  Start_plain();
  // The capture already running stays as it is, and the question about the screen text is not
  // asked again.
  Start_script_capture(0);
  EXPECT_TRUE(Box_texts().empty()) << "a second capture does not start";
}

TEST_F(ScriptCaptureTest, ADisconnectEndsTheCaptureAfterSayingSo) {
  Sign_on_screen();
  Start_plain();
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) { qx::ui::ClickButton(sheet, IDCANCEL); });
  // Answers are used in the order they are queued: OK for the notice of the disconnect, then Yes
  // to discard the script after the sheet is cancelled.
  qx::ui::QueueMessageBoxAnswer(IDOK);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Abort_script_capture(0);
  EXPECT_FALSE(Script_capture_active(0));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The script capturing has been aborted.");
  EXPECT_EQ(boxes[0].caption, u"Session Disconnected");
}

// The session closes again while the box saying so is up (its loop runs
// the idle passes): the capture ends once, with one box.
TEST_F(ScriptCaptureTest, ADisconnectWhileItsBoxIsUpEndsTheCaptureOnce) {
  Sign_on_screen();
  Start_plain();
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) { qx::ui::ClickButton(sheet, IDCANCEL); });
  // The presenter captures nothing, and a static can be reached from it without a capture. It
  // keeps its value between runs of the test, hence the reset.
  static int reentries;
  reentries = 0;
  qx::ui::SetMessageBoxPresenter([](HWND, LPCWSTR, LPCWSTR caption, UINT) {
    // The counter lets only the first notice call back into the abort. Without it, a capture that
    // showed a box for each call would nest without end.
    if (caption && std::u16string(caption) == u"Session Disconnected" && reentries++ == 0) Abort_script_capture(0);
    // Yes also answers the question about discarding the script, as the presenter stands in for
    // queued answers.
    return IDYES;
  });
  Abort_script_capture(0);
  // Taken off again so that the tests after this one get their queued answers.
  qx::ui::SetMessageBoxPresenter(nullptr);
  EXPECT_FALSE(Script_capture_active(0));
  int told = 0;
  // The comparison adds 1 for each box with that caption, so other boxes, such as the question
  // about discarding, do not count.
  for (const auto& box : qx::ui::TakeMessageBoxes()) told += box.caption == u"Session Disconnected";
  EXPECT_EQ(told, 1) << "one box for one disconnect";
}

TEST_F(ScriptCaptureTest, ShutdownDropsACaptureWithoutAWord) {
  Sign_on_screen();
  Start_plain();
  // Neither an answer nor a handler for the sheet is set up, as nothing may be shown on this path.
  Drop_script_captures();
  EXPECT_FALSE(Script_capture_active(0));
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  EXPECT_EQ(g_pLoadedScripts, nullptr);
}

TEST_F(ScriptCaptureTest, RemoteControlOfTheMonitorEndsACaptureAndItsButtons) {
  Sign_on_screen();
  Start_plain();
  // Makes sure there are buttons to begin with; the check for none at the end would prove nothing
  // otherwise.
  ASSERT_NE(view_->FirstButton(), nullptr);
  Set_monitor_control_mode(1);
  // Changing the mode alone is not what is tested: the capture has to be gone after this pass over
  // the session's scripts. The mode is set back at once, so that it does not reach other tests.
  Run_session_scripts(1);
  Set_monitor_control_mode(0);
  EXPECT_FALSE(Script_capture_active(0));
  EXPECT_EQ(view_->FirstButton(), nullptr) << "the capture buttons are gone";
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  EXPECT_EQ(g_pLoadedScripts, nullptr) << "nothing saved";
}

// A SCRIPTS.BIN that cannot be written is told, and the named script stays
// loaded; the file is left as it was.
TEST_F(ScriptCaptureTest, AFailedSaveKeepsTheScriptLoaded) {
  Sign_on_screen();
  // The folder does not exist, so the file cannot be created when the script is saved.
  StringCchCopyW(g_szScriptsFileName, MAX_PATH, u"\\No such folder\\SCRIPTS.BIN");
  // Does the steps of Start_plain by hand, because that helper throws away the box whose caption
  // is checked here.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Start_script_capture(0);
  const auto start = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].caption, u"Script Capturing Initialization");
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [](HWND sheet) {
    qx::ui::SelectPage(sheet, 0);
    qx::ui::SetControlText(qx::ui::CurrentPage(sheet), 1208, u"Unsaved");
    qx::ui::ClickButton(sheet, IDOK);
  });
  Stop_script_capture(0);
  // The list is filled before the save is known to have worked, so a failure does not cost the
  // user the captured script.
  ASSERT_NE(g_pLoadedScripts, nullptr);
  EXPECT_STREQ(g_pLoadedScripts->name, "Unsaved");
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  // (the sheet's own word first: a script without a trigger can only be called)
  EXPECT_EQ(boxes.back().caption, u"Edit Scripts Error");
  EXPECT_FALSE(DeviceFileExists(u"\\No such folder\\SCRIPTS.BIN"));
}

}  // namespace
