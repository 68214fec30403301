// The Keymap Editor, the key test and the key picker, driven as a person
// drives them (automation for the controls, the device's keyboard for the
// keys), with what they show, what the key tables then give and what the
// saved key map holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "client/display/key_picker.h"
#include "client/display/key_test.h"
#include "client/display/keymap_editor.h"
#include "client/display/keymap_editor_keys.h"
#include "client/display/terminal_display.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/startup.h"
#include "tests/client/shell/key_app_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The expected texts are ordinary string literals, so what the controls show is turned into UTF-8
// before it is compared.
std::string Narrow(const std::u16string& text) { return qx::NarrowUtf8(text); }

// Each test runs the real program on the test device, with the shipped key map loaded. The helpers
// look at a mapping in three places: the text the dialog shows, the live tables that translate
// keys, and the saved file. The editor keeps its changes in working tables, and OK carries them
// over to the other two.
class KeyDialogsTest : public qx::test::KeyAppTest {
 protected:
  void SetUp() override {
    KeyAppTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so this one has to stop
    // by itself before it uses an app that may not be there.
    if (HasFatalFailure()) return;
    // The files have to be on the device before the load that follows.
    InstallShippedFiles();
    Load_keymap_files();
  }
  void BeforeAppTeardown() override {
    // Some tests end with the editor or the key test still open, the Undo test among them, so both
    // are dealt with here and not in each test.
    Save_device_keymap(FALSE);
    Close_key_test();
  }

  HWND Editor() { return Keymap_editor_dialog(); }
  // The editor and the key test share this control number, so the same helper reads the text of
  // either dialog.
  std::string Text(HWND dialog) { return Narrow(qx::ui::ControlText(dialog, IDC_KEYMAP_TEXT)); }
  // Gives the file as it stands on the device, line ends included. The test that answers No
  // expects an empty string here, as nothing has been saved.
  std::string Saved() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\KeyMap.asc"); }

  // Map Key on the editor, with the emulation and the value chosen.
  void Map(const char16_t* emulation, const char16_t* value) {
    // The emulation comes first because the value list depends on it: Field Exit, for instance, is
    // among the values for 5250. After the click the editor waits, and the next key the test
    // presses is the one that gets mapped.
    HWND editor = Editor();
    ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_EMULATION, emulation));
    ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_KEY_LIST, value));
    ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_MAP_KEY));
    Pump();
  }
  // Reads the tables that translate the session's keys, not the editor's working copy. The two
  // differ from the first mapping until OK.
  DWORD Live(KeyTableScope scope, int array, BYTE key) { return g_KeyTables[scope].keys[array][key]; }
};

// ---------------------------------------------------------------------------
// The editor

TEST_F(KeyDialogsTest, ShiftF1MappedToFieldExitForAllChangesEveryTableAndSavesOneSection) {
  Open_keymap_editor(-1, 0);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Keymap_editor_window(), Editor());
  Map(u"All", u"Enter");
  EXPECT_EQ(Text(Editor()), "Press the key combination desired....");
  // An ampersand makes the letter after it the control's access key. The label has none while the
  // editor waits for a key, and gets it back once the key has arrived.
  EXPECT_EQ(Narrow(qx::ui::ControlText(Editor(), IDC_KEYMAP_KEY_LABEL)), "Key to Map:");
  Press_with(VK_SHIFT, VK_F1);
  // The editor names the key it caught and then lists the keys that now give the value. Return had
  // it already and Shift+F1 has joined it.
  EXPECT_THAT(Text(Editor()), StartsWith("Key Detected:  Shift + F1 (Key 0x70)\r\n\r\nAll - RETURN (Key 0x0D)\r\n"));
  EXPECT_THAT(Text(Editor()), HasSubstr("All - Shift + F1 (Key 0x70)\r\n"));
  EXPECT_EQ(Narrow(qx::ui::ControlText(Editor(), IDC_KEYMAP_KEY_LABEL)), "&Key to Map:");
  EXPECT_TRUE(qx::ui::ControlEnabled(Editor(), IDC_KEYMAP_UNDO));
  // Nothing reached the session, and the live tables wait for OK.
  EXPECT_THAT(Taken(), IsEmpty());
  // 0x5400 is what Shift+F1 gives by default, so the new mapping still exists in the working
  // tables only.
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysShift, VK_F1), 0x5400u);
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  Pump();
  EXPECT_EQ(Editor(), nullptr);
  for (int scope = 0; scope < kKeyScopeCount; ++scope) EXPECT_EQ(Live(KeyTableScope(scope), kKeysShift, VK_F1), 0x0Du);
  EXPECT_THAT(Saved(), HasSubstr("\r\n[SHIFT]\r\n0x70 = 0x000D // Shift + F1 -> Enter\r\n"));
  // A brace would open the section of a single emulation, as "{5250}" does in the next test.
  // Without one, the change to all the tables is stored once, as a common mapping.
  EXPECT_THAT(Saved(), Not(HasSubstr("{")));
  EXPECT_THAT(Boxes(), IsEmpty());
  // The key now gives Enter.
  Press_with(VK_SHIFT, VK_F1);
  // The same key press that the editor kept for itself now goes through the changed table and
  // reaches the session as 0x0D.
  EXPECT_THAT(Taken(), ElementsAre(WORD{0x0D}));
}

TEST_F(KeyDialogsTest, ShiftF1MappedToFieldExitFor5250ChangesThe5250TableOnly) {
  Open_keymap_editor(-1, 0);
  Map(u"5250", u"Field Exit");
  Press_with(VK_SHIFT, VK_F1);
  EXPECT_THAT(Text(Editor()), HasSubstr("5250 - Shift + F1 (Key 0x70)\r\n"));
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  Pump();
  // The value is the same 0x0D that the All list calls Enter. Only the table of the chosen
  // emulation takes it, and the other two keep 0x5400.
  EXPECT_EQ(Live(kKeyScope5250, kKeysShift, VK_F1), 0x0Du);
  EXPECT_EQ(Live(kKeyScope3270, kKeysShift, VK_F1), 0x5400u);
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysShift, VK_F1), 0x5400u);
  // The emulation's heading comes before the modifier's, and the remark at the end of the line
  // uses the emulation's own name for the value.
  EXPECT_THAT(Saved(), HasSubstr("\r\n{5250}\r\n[SHIFT]\r\n0x70 = 0x000D // Shift + F1 -> Field Exit\r\n"));
}

TEST_F(KeyDialogsTest, UndoAfterTwoMappingsTakesBackTheSecondOnly) {
  Open_keymap_editor(-1, 0);
  Map(u"3270", u"PA1");
  Press(VK_F2);
  Map(u"3270", u"PA2");
  Press(VK_F3);
  // The pointer leads to the editor's own tables, so the checks after Undo see its effect without
  // asking again. It is of use only while the editor is open.
  const KeyTable* working = Keymap_editor_working_tables(nullptr);
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working[kKeyScope3270].keys[kKeysPlain][VK_F3], kKeyPa2);
  // Undo goes back one step. F3 returns to 0x3D00, F2 keeps PA1, and the button goes grey because
  // there is no second step to take.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDC_KEYMAP_UNDO));
  EXPECT_EQ(working[kKeyScope3270].keys[kKeysPlain][VK_F2], kKeyPa1);
  EXPECT_EQ(working[kKeyScope3270].keys[kKeysPlain][VK_F3], 0x3D00u);
  EXPECT_FALSE(qx::ui::ControlEnabled(Editor(), IDC_KEYMAP_UNDO));
  // The first mapping is still there, so the editor continues to count as changed.
  EXPECT_TRUE(Keymap_edit_changed());
}

TEST_F(KeyDialogsTest, StickyDetectionCountsTheModifierBeforeEnter) {
  struct Case {
    const char* what;
    // The two flags say what happens to Shift before Enter arrives. Only a press without its
    // release makes Shift sticky.
    bool press, release;
    const char* text;
    DWORD flags;
  } cases[] = {
      {"Shift pressed and not released", true, false, "Device sticky key detected.\r\n\r\nShift is a device sticky key.\r\n",
       kDeviceStickyShift},
      {"pressed and released", true, true, "Normal key detected.\r\n\r\nShift is not a device sticky key.\r\n", 0},
      {"not pressed", false, false,
       "No modifier keypress detected.\r\nNormal key assumed.\r\n\r\nShift is not a device sticky key.\r\n", 0},
  };
  Open_keymap_editor(-1, 0);
  // The cases share one editor and build on each other: the first sets the flag and the second has
  // to clear it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map(u"All", u"* Shift");
    EXPECT_EQ(Text(Editor()), "Press and release the Shift key, followed by the Enter key.");
    if (c.press) Down(VK_SHIFT);
    // The repeated press must count neither as a release nor as a second key, so the answer is the
    // same as for a single press.
    if (c.press) Down(VK_SHIFT);  // a held key repeats its press
    if (c.release) Up(VK_SHIFT);
    Press(VK_RETURN);
    // The answer was settled by Enter. This release only frees the key, which would otherwise
    // still be down in the next case.
    if (c.press && !c.release) Up(VK_SHIFT);
    EXPECT_EQ(Text(Editor()), c.text);
    // The call fills in the editor's working flags. The global flags are checked further down,
    // after OK.
    DWORD sticky = 0;
    Keymap_editor_working_tables(&sticky);
    EXPECT_EQ(sticky, c.flags);
  }
  // Neither Shift nor Enter went on to the session, as both belonged to the detection.
  EXPECT_THAT(Taken(), IsEmpty());
  // Sticky back on, then saved.
  Map(u"All", u"* Shift");
  Down(VK_SHIFT);
  Press(VK_RETURN);
  Up(VK_SHIFT);
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  Pump();
  // OK copies the sticky flags from the editor to the global, and the file gets a line for each of
  // the three modifiers, not just for the one that changed.
  EXPECT_EQ(g_dwDeviceStickyKeys, kDeviceStickyShift);
  EXPECT_THAT(Saved(), HasSubstr("[STICKY]\r\nCONTROL = FALSE\r\nALT = FALSE\r\nSHIFT = TRUE\r\n"));
}

TEST_F(KeyDialogsTest, CancelAsksWhatToDoWithChangesAndOkDuringAWaitOnlyCancelsIt) {
  Open_keymap_editor(-1, 0);
  Map(u"All", u"F5");
  // While the editor waits for a key, OK ends the wait and leaves the dialog open. It saves and
  // closes only when no wait is going on.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  EXPECT_THAT(Text(Editor()), StartsWith("Key detection cancelled!\r\n\r\nAll - F5 (Key 0x74)\r\n"));
  ASSERT_NE(Editor(), nullptr);
  // The cancelled wait mapped nothing, so a real change is made here. Without it Cancel would have
  // nothing to ask about.
  Map(u"All", u"F5");
  Press(VK_F6);
  // Cancel: the question, answered Cancel, keeps the editor.
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  // The answer is queued before the click because the question appears, and is answered, while the
  // click is still being handled.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDCANCEL));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_THAT(Boxes(), ElementsAre("Keymap Editor: Do you want to save your changes?"));
  // No: closed, nothing kept.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDCANCEL));
  EXPECT_EQ(Editor(), nullptr);
  // F6 has its default 0x4000 again, and the empty file text shows that the dropped change was not
  // saved either.
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysPlain, VK_F6), 0x4000u);
  EXPECT_EQ(Saved(), "");
  Boxes();
}

TEST_F(KeyDialogsTest, AFailedSaveKeepsTheEditorOpenWithItsChanges) {
  Open_keymap_editor(-1, 0);
  Map(u"All", u"F5");
  Press(VK_F6);
  // A limit of 0 makes the writing fail, and -1 lifts it again. It is lifted before the second OK,
  // which has to succeed.
  qx::fs::SetWriteLimit(0);
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  qx::fs::SetWriteLimit(-1);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_THAT(Boxes(), ElementsAre("Keymap Editor: An error occurred while saving the updated keymap file."));
  // The live tables follow only a save that worked. If they changed first, the program would use a
  // mapping that is gone after the next start.
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysPlain, VK_F6), 0x4000u);
  EXPECT_TRUE(Keymap_edit_changed());
  // The change is still in the working tables, so OK alone is enough the second time, and F6 then
  // gives 0x3F00, the value of F5.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysPlain, VK_F6), 0x3F00u);
}

// No shipped key map sends the paste command; a person gives it a key in
// the editor, among all keys, and the key then sends it.
TEST_F(KeyDialogsTest, CtrlVMappedToTheClipboardPasteSendsItsCommand) {
  Open_keymap_editor(-1, 0);
  // The paste command is not among the values first offered, so Show All Keys has to be on before
  // Map looks for it.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDC_KEYMAP_SHOW_ALL));
  Map(u"All", u"Scanner Clipboard Paste");
  Press_with(VK_CONTROL, 'V');
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  Pump();
  EXPECT_EQ(Live(kKeyScopeCommon, kKeysCtrl, 'V'), 0xB291u);
  EXPECT_THAT(Saved(), HasSubstr("\r\n[CONTROL]\r\n0x56 = 0xB291 // Ctrl + V -> Scanner Clipboard Paste\r\n"));
  Press_with(VK_CONTROL, 'V');
  // The built-in default for Ctrl+V is 0x16, as V is the 22nd letter. The session now gets the
  // command in its place, not both.
  EXPECT_THAT(Taken(), ElementsAre(WORD{0xB291}));
}

TEST_F(KeyDialogsTest, TheValueListFollowsTheEmulationAndShowAllKeys) {
  Open_keymap_editor(-1, 0);
  HWND editor = Editor();
  // The list is read anew at each call, because both Show All Keys and the emulation change what
  // it holds.
  auto items = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < qx::ui::ItemCount(editor, IDC_KEYMAP_KEY_LIST); ++i)
      texts.push_back(Narrow(qx::ui::ItemText(editor, IDC_KEYMAP_KEY_LIST, i)));
    return texts;
  };
  auto has = [&](const char* name) {
    const auto texts = items();
    return std::find(texts.begin(), texts.end(), name) != texts.end();
  };
  EXPECT_EQ(items().front(), "* Ctrl");
  EXPECT_FALSE(has("Lower-Case A"));
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_SHOW_ALL));
  EXPECT_TRUE(has("Lower-Case A"));
  // F12 is chosen on purpose: it is missing from the short 5250 list, so the change of emulation
  // below cannot keep it.
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_KEY_LIST, u"F12"));
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_SHOW_ALL));
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_EMULATION, u"5250"));
  // The family's own keys; the common ones only with Show All Keys, and the
  // chosen text stays chosen where it is offered.
  EXPECT_TRUE(has("Field Exit"));
  EXPECT_FALSE(has("F12"));
  EXPECT_FALSE(has("Lower-Case A"));
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_SHOW_ALL));
  EXPECT_TRUE(has("F12"));
  EXPECT_TRUE(has("Lower-Case A"));
  // When F12 dropped out, the choice moved to Attention. Show All Keys then brought F12 back into
  // the list, but the choice stays on Attention, which is offered both before and after.
  EXPECT_EQ(Narrow(qx::ui::ControlText(editor, IDC_KEYMAP_KEY_LIST)), "Attention");
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_EMULATION, u"VT"));
  EXPECT_TRUE(has("Find"));
}

TEST_F(KeyDialogsTest, TheMappingListSaysWhereAValueIsAndWhereEmulationsDiffer) {
  // Two departures are set up. In the 5250 table F5 no longer has its usual value, and in the HP
  // table Ctrl+F5 has that value as well.
  g_KeyTables[kKeyScope5250].keys[kKeysPlain][VK_F5] = 0x000D;
  g_KeyTables[kKeyScopeHp].keys[kKeysCtrl][VK_F5] = 0x3F00;
  Open_keymap_editor(-1, 0);
  // Plain F5 gives 0x3F00 everywhere except in 5250, so it is listed under All with the exception
  // indented below it. Ctrl+F5 gives it only in HP and gets a line of its own.
  EXPECT_EQ(Narrow(List_key_mappings(0x3F00)),
            "All - F5 (Key 0x74)\r\n"
            "    (5250 is Value 0x000D)\r\n"
            "HP - Ctrl + F5 (Key 0x74)\r\n");
  EXPECT_EQ(Narrow(List_key_mappings(0xB0B0)), "No Key Mappings\r\n");
  // A modifier's pseudo value is not looked up among the keys. Its text says whether the modifier
  // is sticky.
  EXPECT_EQ(Narrow(List_key_mappings(kKeyPseudoAlt)), "Alt is not a device sticky key.\r\n");
  // A key without a name is shown by its number. In a value, the top bit marks a Unicode
  // character, so 0x800000E4 is shown as 0x00E4.
  EXPECT_EQ(Narrow(Key_name(0xC1)), "Key 0xC1");
  EXPECT_EQ(Narrow(Key_value_name(0x800000E4)), "Unicode Value 0x00E4");
}

TEST_F(KeyDialogsTest, AKeyBeyondTheTablesEndsTheWaitWithAMessage) {
  Open_keymap_editor(-1, 0);
  Map(u"All", u"F5");
  // 300 does not fit in a byte, the range of virtual keys. The result 1 says that the editor has
  // taken the key, even though it maps nothing.
  EXPECT_EQ(Keymap_editor_key(300, 0, 0), 1);
  EXPECT_THAT(Boxes(), ElementsAre("Keymap Error: The key value 300 is too large.  Try again with a different key."));
  // The wait is over: keys go on as usual.
  EXPECT_EQ(Keymap_editor_key(VK_F6, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// The key test

class KeyTestDialogTest : public KeyDialogsTest {
 protected:
  // Null while no key test is open, so tests also use it to see whether the dialog has closed.
  HWND Test() { return Key_test_dialog(); }
  void Choose(const char16_t* item) { ASSERT_TRUE(qx::ui::ChooseItemByText(Test(), IDC_KEYMAP_KEY_LIST, item)); }
  std::string Selected() { return Narrow(qx::ui::ControlText(Test(), IDC_KEYMAP_KEY_LIST)); }
  // Choosing another item restarts a running test on it; Test Key starts
  // one.
  void Start(const char16_t* item) {
    Choose(item);
    // The button is clicked only when no test is running, because during a test the same button
    // cancels it.
    if (!Key_test_running()) {
      ASSERT_TRUE(qx::ui::ClickButton(Test(), IDC_KEY_TEST_TEST));
    }
    Pump();
    ASSERT_TRUE(Key_test_running());
  }
};

TEST_F(KeyTestDialogTest, TheListHoldsEveryOfferedKeyOnce) {
  Open_key_test();
  ASSERT_NE(Test(), nullptr);
  EXPECT_EQ(Keymap_editor_window(), Test());
  std::vector<std::string> items;
  for (int i = 0; i < qx::ui::ItemCount(Test(), IDC_KEYMAP_KEY_LIST); ++i)
    items.push_back(Narrow(qx::ui::ItemText(Test(), IDC_KEYMAP_KEY_LIST, i)));
  // The last entry is an end mark and not a key. Reaching it finishes the test.
  EXPECT_EQ(items.front(), "All - Program Information");
  EXPECT_EQ(items.back(), "<End Of List>");
  // Counts whole texts, prefix included, so "5250 - Enter/Send" and "3270 - Enter/Send" are two
  // different items.
  auto count = [&](const char* item) { return std::count(items.begin(), items.end(), item); };
  for (const char* offered : {"All - Lower-Case A", "All - Euro Sign (U+20AC)", "5250 - Field Exit", "3270 - PA1",
                              "VT220 - Find", "VT220 - Line Feed", "VT220 - Ctrl-A", "HP - Clear Display",
                              "WEB - Browser Back", "5250 - Enter/Send", "3270 - Enter/Send"})
    EXPECT_EQ(count(offered), 1) << offered;
  // Hidden keys, family keys the common lists name already, and VT100, HP
  // and WEB keys of the VT220 list.
  for (const char* left : {"All - * Shift", "All - Ignore", "All - Message Recall", "5250 - Backspace",
                           "VT100 - F1", "VT100 - Line Feed", "HP - Ctrl-A", "VT220 - Ctrl-^",
                           "All - Bracket (U+00AC)", "VT100 - Enter", "WEB - Ctrl-0"})
    EXPECT_EQ(count(left), 0) << left;
}

TEST_F(KeyTestDialogTest, ATestPassesForTheRightKeyAndMovesOn) {
  Open_key_test();
  Start(u"All - Lower-Case A");
  EXPECT_THAT(Text(Test()), StartsWith("Waiting for key combination....\r\n(Escape twice cancels the test.)\r\n\r\nA (Key 0x41)\r\n"));
  EXPECT_THAT(Narrow(qx::ui::ControlText(Test(), IDC_KEY_TEST_TEST)), StartsWith("Cancel"));
  Press('A');
  // A right key selects the next item and the test goes on with it, without another click on Test
  // Key.
  EXPECT_EQ(Selected(), "All - Lower-Case B");
  EXPECT_THAT(Text(Test()), StartsWith("Test Succeeded!\r\nWaiting for key combination....\r\n"));
  // A wrong key fails and the item stays.
  Press('C');
  // The key test compares translated values, not keys: C gives 0x63 where the item for B wants
  // 0x62.
  EXPECT_THAT(Text(Test()),
              StartsWith("Key detection failure!\r\nReceived Lower-Case C (0x0063) instead of 0x0062\r\n\r\n"));
  EXPECT_EQ(Selected(), "All - Lower-Case B");
  Press('B');
  EXPECT_EQ(Selected(), "All - Lower-Case C");
  // Shift+F1 gives F11's code, Ctrl+F5 its own.
  Start(u"All - F11");
  // By default Shift+F1 and F11 both give 0x5400, so either key passes the item.
  Press_with(VK_SHIFT, VK_F1);
  EXPECT_EQ(Selected(), "All - F12");
  Press_with(VK_CONTROL, VK_F5);
  // Ctrl+F1 is 0x5E00, so Ctrl+F5, four keys on, is 0x6200. F12 wants 0x5500.
  EXPECT_THAT(Text(Test()), StartsWith("Key detection failure!\r\nReceived 0x6200 instead of 0x5500\r\n"));
  // The session got none of it.
  EXPECT_THAT(Taken(), IsEmpty());
  // During a test this button reads Cancel. The click ends the test, and the button has its first
  // text again.
  ASSERT_TRUE(qx::ui::ClickButton(Test(), IDC_KEY_TEST_TEST));
  EXPECT_THAT(Text(Test()), StartsWith("Test cancelled.\r\n"));
  EXPECT_FALSE(Key_test_running());
  EXPECT_EQ(Narrow(qx::ui::ControlText(Test(), IDC_KEY_TEST_TEST)), "&Test Key");
}

// A keyboard's way out of a running test: Escape failing twice in a row
// cancels it, while Escape is still tested as a key and once is a failure.
TEST_F(KeyTestDialogTest, EscapeFailingTwiceInARowCancelsTheTest) {
  Open_key_test();
  Start(u"All - Lower-Case A");
  Press(VK_ESCAPE);
  EXPECT_THAT(Text(Test()), StartsWith("Key detection failure!\r\nReceived Escape (0x001B) instead of 0x0061\r\n\r\n"
                                       "(Escape twice cancels the test.)\r\n"));
  EXPECT_TRUE(Key_test_running());
  // Another key between the two: the count starts again.
  Press('C');
  // This is the second Escape in all but the first since C, so the test goes on. Only the next one
  // makes two in a row.
  Press(VK_ESCAPE);
  EXPECT_TRUE(Key_test_running());
  Press(VK_ESCAPE);
  EXPECT_FALSE(Key_test_running());
  EXPECT_THAT(Text(Test()), StartsWith("Test cancelled.\r\n"));
  // Failures and the cancelling leave the selected item alone, so the test can be started again at
  // the same place.
  EXPECT_EQ(Selected(), "All - Lower-Case A");
  EXPECT_THAT(Taken(), IsEmpty());
  // Escape as the tested key passes at once.
  Start(u"All - Escape");
  Press(VK_ESCAPE);
  // Escape matched the value that was wanted, so it counts as a pass and does not begin the count
  // of failures.
  EXPECT_NE(Selected(), "All - Escape");
  EXPECT_TRUE(Key_test_running());
}

TEST_F(KeyTestDialogTest, EmulationItemsUseTheirEmulationsTable) {
  Open_key_test();
  Start(u"5250 - Field Exit");
  // Return gives 0x0D, which the 5250 list calls Field Exit, so the item passes and the test moves
  // on.
  Press(VK_RETURN);
  EXPECT_EQ(Selected(), "5250 - Field Minus");
  Start(u"3270 - Enter/Send");
  Press(VK_RETURN);
  EXPECT_NE(Selected(), "3270 - Enter/Send");
  Start(u"5250 - Enter/Send");
  Press(VK_RETURN);
  // Enter/Send is a different value in each emulation. Return passes for 3270, but 5250 wants 0x0A
  // here, and Return gives 0x0D.
  EXPECT_THAT(Text(Test()), StartsWith("Key detection failure!\r\nReceived Field Exit (0x000D) instead of 0x000A"));
}

TEST_F(KeyTestDialogTest, CharacterItemsPassWithTheirCharacter) {
  Open_key_test();
  Start(u"All - Euro Sign (U+20AC)");
  // The character arrives as such and not as a virtual key. The item for the euro sign accepts it
  // directly.
  qx::window::InjectCharacter(0x20AC);
  Pump();
  EXPECT_EQ(Selected(), "All - Pound Sign (U+00A3)");
  qx::window::InjectCharacter(0x00E4);
  Pump();
  // A received character is shown as U with its code, while the wanted side shows the item's key
  // value, here 0xCE3A for the pound sign.
  EXPECT_THAT(Text(Test()), StartsWith("Key detection failure!\r\nReceived U0x00E4 instead of 0xCE3A\r\n"));
}

TEST_F(KeyTestDialogTest, SkipGoesToTheNextGroupAndTheEndOfTheListEndsTheTest) {
  Open_key_test();
  Start(u"All - Program Information");
  ASSERT_TRUE(qx::ui::ClickButton(Test(), IDC_KEY_TEST_SKIP));
  // Skip leaves out the rest of the current group and not just one item, and the test keeps
  // running on the new one.
  EXPECT_EQ(Selected(), "All - Backspace");
  EXPECT_TRUE(Key_test_running());
  const int count = qx::ui::ItemCount(Test(), IDC_KEYMAP_KEY_LIST);
  // The end mark is at count - 1, so count - 2 is the last real key. Choosing it restarts the
  // running test there.
  ASSERT_TRUE(qx::ui::ChooseItem(Test(), IDC_KEYMAP_KEY_LIST, count - 2));
  EXPECT_EQ(Selected(), "WEB - Browser Stop");
  // Ctrl+S means Browser Stop in the WEB table only. The pass on the last key leads to the end
  // mark and ends the test.
  Press_with(VK_CONTROL, 'S');
  EXPECT_EQ(Selected(), "<End Of List>");
  EXPECT_EQ(Text(Test()), "Keymap Testing Complete\t\n");
  EXPECT_FALSE(Key_test_running());
  // The end mark has no key to test and no group after it, so both buttons are off.
  EXPECT_FALSE(qx::ui::ControlEnabled(Test(), IDC_KEY_TEST_TEST));
  EXPECT_FALSE(qx::ui::ControlEnabled(Test(), IDC_KEY_TEST_SKIP));
}

TEST_F(KeyTestDialogTest, MapKeyGoesToTheEditorAndBackToTheItem) {
  Open_key_test();
  Choose(u"5250 - Field Exit");
  ASSERT_TRUE(qx::ui::ClickButton(Test(), IDC_KEYMAP_MAP_KEY));
  // The key test closes as the editor opens, and the editor starts with the item's emulation and
  // value already chosen.
  EXPECT_EQ(Test(), nullptr);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Narrow(qx::ui::ControlText(Editor(), IDC_KEYMAP_EMULATION)), "5250");
  EXPECT_EQ(Narrow(qx::ui::ControlText(Editor(), IDC_KEYMAP_KEY_LIST)), "Field Exit");
  EXPECT_EQ(qx::ui::ButtonCheck(Editor(), IDC_KEYMAP_SHOW_ALL), static_cast<UINT>(BST_CHECKED));
  // The value is already selected, so the button is clicked directly. Calling Map would choose
  // both again and hide a wrong selection.
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDC_KEYMAP_MAP_KEY));
  Press(VK_F9);
  ASSERT_TRUE(qx::ui::ClickButton(Editor(), IDOK));
  ASSERT_NE(Test(), nullptr);
  EXPECT_EQ(Selected(), "5250 - Field Exit");
  // The key test is back on the same item and lists F9 among its keys, so it already uses the
  // tables that OK has just saved.
  EXPECT_THAT(Text(Test()), HasSubstr("F9 (Key 0x78)\r\n"));
}

// ---------------------------------------------------------------------------
// The key picker

TEST(KeyAssignment, TheTextNamesTheKeyAndItsModifier) {
  struct Case {
    int key;
    // The numbers are the virtual keys of the modifiers: 16 is Shift, 17 Ctrl and 18 Alt. With 0
    // there is no modifier, and the key's name stands without angle brackets.
    BYTE modifier;
    const char16_t* text;
  } cases[] = {{VK_F5, 17, u"<Ctrl><F5>"}, {'A', 16, u"<Shift><A>"}, {VK_RETURN, 18, u"<Alt><RETURN>"},
               {VK_F5, 0, u"F5"},         {0xC1, 0, u"0xC1"},      {-1, 17, u"Unassigned"}};
  for (const Case& c : cases) {
    // The caller owns the returned text and has to free it. A key of -1 gives "Unassigned" even
    // when a modifier is passed with it.
    WCHAR* text = Format_key_assignment(c.key, c.modifier);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), c.text);
    std::free(text);
  }
}

class KeyPickerTest : public KeyDialogsTest {
 protected:
  // The picker driven by the device's keyboard from its own loop; what it
  // showed first and after each key.
  std::vector<std::string> Pick(const std::vector<std::pair<BYTE, bool>>& keys, int* key, BYTE* modifier) {
    std::vector<std::string> shown;
    // The handler is set up before the picker opens, because Pick_key_assignment returns only when
    // the dialog has ended. The keys have to be pressed from inside that call.
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_KEY_PICKER), [&](HWND dialog) {
      shown.push_back(Narrow(qx::ui::ControlText(dialog, IDC_KEY_PICKER_FIELD)));
      for (const auto& [virtualKey, up] : keys) {
        keybd_event(virtualKey, 0, up ? KEYEVENTF_KEYUP : 0, 0);
        // Lets the dialog handle one key before its field is read, so the list holds one text per
        // key event after the first.
        qx::window::PumpUntilIdle();
        shown.push_back(Narrow(qx::ui::ControlText(dialog, IDC_KEY_PICKER_FIELD)));
      }
      // The click ends the picker's loop. The call is still expected to return 1, with the key and
      // modifier that were picked written back.
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(Pick_key_assignment(app_->MainWindow(), Get_resource_module(), u"Hot Key", key, modifier), 1);
    // The dialog is gone by now, so its caption is checked in the record of ended dialogs.
    const auto ended = qx::ui::TakeEndedDialogs();
    EXPECT_FALSE(ended.empty());
    if (!ended.empty()) {
      EXPECT_EQ(ended.back().caption, u"Hot Key");
    }
    return shown;
  }
};

TEST_F(KeyPickerTest, CtrlF5IsTakenAndAllThreeModifiersUnassign) {
  int key = VK_F2;
  BYTE modifier = 16;
  const auto shown = Pick({{VK_CONTROL, false}, {VK_F5, false}, {VK_F5, true}, {VK_CONTROL, true}}, &key, &modifier);
  // The first text is the assignment passed in. Ctrl replaces only the modifier, F5 replaces only
  // the key, and the two releases change nothing.
  EXPECT_THAT(shown, ElementsAre("<Shift><F2>", "<Ctrl><F2>", "<Ctrl><F5>", "<Ctrl><F5>", "<Ctrl><F5>"));
  EXPECT_EQ(key, VK_F5);
  EXPECT_EQ(modifier, 17);
  const auto cleared = Pick({{VK_SHIFT, false}, {VK_CONTROL, false}, {VK_MENU, false}, {VK_MENU, true},
                             {VK_CONTROL, true}, {VK_SHIFT, true}},
                            &key, &modifier);
  // Index 0 is the text before any key, so index 3 is the one after the third press, when Shift,
  // Ctrl and Alt are all down.
  EXPECT_EQ(cleared[3], "Unassigned");
  // Unassigned is written back as key -1 with modifier 0, and the releases that follow do not
  // bring the old Ctrl+F5 back.
  EXPECT_EQ(key, -1);
  EXPECT_EQ(modifier, 0);
}

}  // namespace
