// Brantome's document: its commands through the command routing, their
// update states, the two dialogs driven through automation, the built-in
// files read back by the client's reader, and saving with its compile.
#include <gtest/gtest.h>

#include "desktop/kbdesign/kb_builtin.h"
#include "desktop/kbdesign/kb_dialogs.h"
#include "desktop/kbdesign/kb_document.h"
#include "desktop/kbdesign/kb_keynames.h"
#include "desktop/kbdesign/kb_ids.h"
#include "platform/core/codepage.h"
#include "platform/mfc/ids.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "shared/keyboard/kbb_file.h"
#include "tests/support/device_test.h"

namespace ui = qx::ui;

namespace {

class KbDocument : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ui::ResetMessageBoxes();
    // An MFC document deletes itself on closing unless told otherwise, and this one is a member of
    // the fixture.
    doc.m_bAutoDelete = FALSE;
  }
  // Keyboards named as given, each with `keys` default keys.
  void Fill(std::vector<std::string> names, int keys = 0) {
    // Adds to the keyboards already there, so a test that starts over must clear them first.
    // Afterwards keyboard 0 is current, however many calls were made.
    for (const std::string& name : names) {
      CKeyboardInfo board;
      board.name = name;
      board.width = 160;
      board.height = 59;
      board.keys.resize(static_cast<size_t>(keys));
      doc.text.keyboards.push_back(board);
    }
    doc.currentKeyboard = 0;
  }
  // A key of type 1 switches to another keyboard, and its value is that keyboard's position in the
  // list. Whatever moves or removes keyboards must therefore renumber these values.
  CKeyInfo Leading(int target) {
    CKeyInfo key;
    key.type = 1;
    key.value = static_cast<WORD>(target);
    return key;
  }
  // OnCmdMsg returns false when no handler takes the command. The assertion leaves only this
  // helper, so the calling test carries on after a failure.
  void Run(UINT id) { ASSERT_TRUE(doc.OnCmdMsg(id, 0)) << id; }
  // Enabled and checked of a command's update handler.
  std::pair<bool, int> State(UINT id) {
    // Passing a CCmdUI makes the routing call the update handler instead of carrying out the
    // command.
    CCmdUI state;
    state.m_nID = id;
    EXPECT_TRUE(doc.OnCmdMsg(id, 0, &state)) << id;
    return {state.m_bEnabled != FALSE, state.m_nCheck};
  }
  // Keys that switch to no keyboard appear as -1, so a list shows both where keys lead and which
  // keys have been emptied.
  std::vector<int> Targets(int keyboard) {
    std::vector<int> out;
    for (const CKeyInfo& key : doc.text.keyboards[static_cast<size_t>(keyboard)].keys)
      out.push_back(key.type == 1 ? key.value : -1);
    return out;
  }
  // Taking the records also empties them, so each call returns only the boxes shown since the one
  // before.
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (const ui::MessageBoxRecord& box : ui::TakeMessageBoxes()) out.push_back(box.text);
    return out;
  }
  CBrantomeDoc doc;
};

TEST_F(KbDocument, UpdateStatesFollowTheCurrentKeyboardKeyAndClipboard) {
  const UINT needKey[] = {ID_EDIT_COPY, ID_EDIT_CUT, ID_KB_REMOVE_KEY};
  const UINT needKeyboard[] = {ID_KB_ADD_KEY,         ID_KB_NEXT_KEY,     ID_KB_PREVIOUS_KEY, ID_KB_DELETE_KEYBOARD,
                               ID_KB_RENAME_KEYBOARD, ID_KB_REORDER_KEYS, ID_KB_DEFAULT_ALPHA, ID_KB_DEFAULT_NUMERIC};
  // -1 stands for no current keyboard, as it does for no current key further down.
  doc.currentKeyboard = -1;
  for (UINT id : needKeyboard) EXPECT_FALSE(State(id).first) << id;
  for (UINT id : needKey) EXPECT_FALSE(State(id).first) << id;
  EXPECT_TRUE(State(ID_KB_NEW_KEYBOARD).first);
  EXPECT_FALSE(State(ID_EDIT_PASTE).first);

  // Fill makes a keyboard current but no key, so the commands that work on a key stay disabled
  // even though the keyboard has two.
  Fill({"A", "B"}, 2);
  for (UINT id : needKeyboard) EXPECT_TRUE(State(id).first) << id;
  for (UINT id : needKey) EXPECT_FALSE(State(id).first) << id;
  // The alphabetic default is the keyboard at position 0 and the numeric one that at position 1,
  // so the check mark follows from the position alone.
  EXPECT_EQ(State(ID_KB_DEFAULT_ALPHA).second, 1);
  EXPECT_EQ(State(ID_KB_DEFAULT_NUMERIC).second, 0);
  // From no key, the next one is the first.
  Run(ID_KB_NEXT_KEY);
  EXPECT_EQ(doc.currentKey, 0);
  for (UINT id : needKey) EXPECT_TRUE(State(id).first) << id;
  EXPECT_FALSE(State(ID_EDIT_PASTE).first);
  Run(ID_EDIT_COPY);
  EXPECT_TRUE(State(ID_EDIT_PASTE).first);
  // Cutting leaves one key and none current.
  Run(ID_EDIT_CUT);
  EXPECT_EQ(doc.text.keyboards[0].keys.size(), 1u);
  EXPECT_EQ(doc.currentKey, -1);
  EXPECT_TRUE(doc.IsModified());
  // Stepping back passes through the state of no key: with one key left it goes from -1 to 0, the
  // last key, and then to -1 again.
  Run(ID_KB_PREVIOUS_KEY);
  EXPECT_EQ(doc.currentKey, 0);
  Run(ID_KB_PREVIOUS_KEY);
  EXPECT_EQ(doc.currentKey, -1);
}

TEST_F(KbDocument, ResetIsEnabledOnlyForTheBuiltInFiles) {
  // The title decides, in either case of letters, and the extension counts: the compiled EMVT.KBB
  // is not a file that can be reset.
  const struct {
    const char16_t* title;
    bool enabled;
  } cases[] = {{u"MYKB.KB", false}, {u"emvt.kb", true}, {u"EMNUM.KB", true}, {u"EMVT.KBB", false}};
  for (const auto& c : cases) {
    doc.SetTitle(c.title);
    // Eight characters are copied for the message. The shorter titles have seven, so the eighth is
    // their terminator and the copy stays inside the literal.
    EXPECT_EQ(State(ID_KB_RESET_FILE).first, c.enabled) << std::string(c.title, c.title + 8);
  }
}

TEST_F(KbDocument, DefaultAlphaAndNumericKeepEveryKeyboardKeysTarget) {
  Fill({"K0", "K1", "K2", "K3"});
  doc.text.keyboards[1].keys = {Leading(0), Leading(3)};
  doc.text.keyboards[2].keys = {Leading(3), Leading(0)};
  doc.clipboardKey = Leading(3);
  doc.currentKeyboard = 3;
  // Swaps the current keyboard with the one at position 0. Here 0 and 3 change places, so in each
  // key, and in the copied one, a value of 0 becomes 3 and 3 becomes 0.
  Run(ID_KB_DEFAULT_ALPHA);
  EXPECT_EQ(doc.text.keyboards[0].name, "K3");
  EXPECT_EQ(doc.text.keyboards[3].name, "K0");
  EXPECT_EQ(doc.currentKeyboard, 0);
  EXPECT_EQ(Targets(1), (std::vector<int>{3, 0}));
  EXPECT_EQ(Targets(2), (std::vector<int>{0, 3}));
  EXPECT_EQ(doc.clipboardKey->value, 0);
  EXPECT_EQ(State(ID_KB_DEFAULT_ALPHA).second, 1);

  doc.currentKeyboard = 2;
  // Swaps with position 1 instead. No key leads to 1 or 2, so the values stay as they are and only
  // travel along with their keyboards.
  Run(ID_KB_DEFAULT_NUMERIC);
  EXPECT_EQ(doc.text.keyboards[1].name, "K2");
  EXPECT_EQ(doc.currentKeyboard, 1);
  EXPECT_EQ(doc.text.keyboards[2].name, "K1");
  EXPECT_EQ(Targets(2), (std::vector<int>{3, 0}));  // K1's keys still lead to K0 (at 3) and K3 (at 0)
  EXPECT_EQ(Targets(1), (std::vector<int>{0, 3}));
}

TEST_F(KbDocument, DeleteKeyboardWithEachAnswer) {
  struct Case {
    int answerYesNo;
    int radio;  // -1: Cancel in dialog 142
    std::vector<int> expectedTargets;  // of the first remaining keyboard's keys
    // What the copied key should be afterwards. It starts out leading to the deleted keyboard, so
    // it has to follow the same answer as the keys on the keyboards.
    int clipboardType, clipboardValue;
    size_t keyboardsLeft;
  };
  // K1, at position 1, is deleted. Its removal moves K2 from 2 to 1 and leaves K0 at 0, so the
  // last two targets go from 2, 0 to 1, 0 in each case that deletes. No and Cancel change nothing.
  const Case cases[] = {
      {IDNO, 0, {1, 1, 1, 2, 0}, 1, 1, 4},
      {IDYES, -1, {1, 1, 1, 2, 0}, 1, 1, 4},
      {IDYES, 0, {1, 0}, 0, 0, 3},               // the three keys go; the clipboard's is emptied
      {IDYES, 1, {-1, -1, -1, 1, 0}, 0, 0, 3},   // empty values
      {IDYES, 2, {2, 2, 2, 1, 0}, 1, 2, 3},      // to the third of the others (K3, now 2)
  };
  for (const Case& c : cases) {
    // The cases share one document and Fill only appends, so the keyboards of the case before have
    // to go.
    doc.text.keyboards.clear();
    Fill({"K0", "K1", "K2", "K3"});
    doc.text.keyboards[0].keys = {Leading(1), Leading(1), Leading(1), Leading(2), Leading(0)};
    doc.clipboardKey = Leading(1);
    doc.currentKeyboard = 1;
    ui::QueueMessageBoxAnswer(c.answerYesNo);
    std::vector<std::u16string> listed;
    // Both start at the opposite of what the decisive cases expect, so a dialog that never opened
    // would fail the checks.
    bool enabledBefore = true, enabledAfter = false;
    // After No the second dialog is not expected, so no handler is set up for it.
    if (c.answerYesNo == IDYES) {
      ui::OnDialog(ui::ByTemplate(IDD_KB_DELETE), [&](HWND dialog) {
        for (int i = 0; i < ui::ItemCount(dialog, IDC_KB_TARGET); ++i)
          listed.push_back(ui::ItemText(dialog, IDC_KB_TARGET, i));
        // The list of targets can be used only while the third choice is selected. It is read here
        // before any choice is made, and again after the click.
        enabledBefore = ui::ControlEnabled(dialog, IDC_KB_TARGET);
        if (c.radio < 0) {
          ui::ClickButton(dialog, IDCANCEL);
          return;
        }
        // Relies on the three radio buttons having consecutive ids.
        ui::ClickButton(dialog, IDC_KB_DELETE_KEYS + c.radio);
        enabledAfter = ui::ControlEnabled(dialog, IDC_KB_TARGET);
        // Item 2 of the list is K3, because K1 is left out of it. K3 was at position 3 and is at 2
        // once K1 is gone, which is the value expected in the keys.
        if (c.radio == 2) ui::ChooseItem(dialog, IDC_KB_TARGET, 2);
        ui::ClickButton(dialog, IDOK);
      });
    }
    Run(ID_KB_DELETE_KEYBOARD);
    const std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Only keys on keyboards are counted: the copied key leads to K1 as well, but the number is 3.
    EXPECT_EQ(boxes[0], u"Are you sure that you want to delete the K1 keyboard?\nThere are 3 key(s) pointing to this keyboard.");
    if (c.answerYesNo == IDYES) {
      EXPECT_EQ(listed, (std::vector<std::u16string>{u"K0", u"K2", u"K3"}));
      EXPECT_FALSE(enabledBefore);
      if (c.radio >= 0) {
        EXPECT_EQ(enabledAfter, c.radio == 2);
      }
    }
    EXPECT_EQ(doc.text.keyboards.size(), c.keyboardsLeft);
    EXPECT_EQ(Targets(0), c.expectedTargets) << c.radio;
    EXPECT_EQ(doc.clipboardKey->type, c.clipboardType);
    EXPECT_EQ(doc.clipboardKey->value, c.clipboardValue);
    if (c.keyboardsLeft == 3) {
      EXPECT_EQ(doc.currentKeyboard, 0);
    }
  }
}

TEST_F(KbDocument, NewAndRenameAskForANameAndRefuseOneInUse) {
  Fill({"Alpha", "NUM"});
  // The typed text is captured by value because the handler runs later, when the command opens the
  // dialog and this call has long returned.
  const auto answer = [](const std::u16string& typed) {
    ui::OnDialog(ui::ByTemplate(IDD_KB_NAME), [typed](HWND dialog) {
      ui::SetControlText(dialog, IDC_KB_NAME, typed);
      ui::ClickButton(dialog, IDOK);
    });
  };
  // Starts from NUM so that the refusal can be seen to move: the keyboard that already has the
  // name, Alpha at 0, becomes the current one.
  doc.currentKeyboard = 1;
  answer(u"ALPHA");  // names are compared without case
  ui::QueueMessageBoxAnswer(IDOK);
  Run(ID_KB_NEW_KEYBOARD);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"Sorry, that name is all ready being used by another keyboard."}));
  EXPECT_EQ(doc.currentKeyboard, 0);
  EXPECT_EQ(doc.text.keyboards.size(), 2u);

  // A keyboard does not clash with itself, so changing only the case of its name brings up no
  // message.
  doc.currentKeyboard = 0;
  answer(u"ALPHA");  // its own name
  Run(ID_KB_RENAME_KEYBOARD);
  EXPECT_TRUE(Boxes().empty());

  answer(u"FUNC");
  Run(ID_KB_NEW_KEYBOARD);
  ASSERT_EQ(doc.text.keyboards.size(), 3u);
  const CKeyboardInfo& added = doc.text.keyboards[2];
  EXPECT_EQ(added.name, "FUNC");
  // A new keyboard gets a fixed place and size, spanning 160 units in width at row 225.
  EXPECT_EQ(std::vector<int>({added.x, added.y, added.width, added.height}), std::vector<int>({0, 225, 160, 15}));
  EXPECT_EQ(doc.currentKeyboard, 2);
  EXPECT_EQ(doc.currentKey, -1);

  answer(u"NUM");
  ui::QueueMessageBoxAnswer(IDOK);
  // FUNC at 2 asks for the name of the keyboard at 1. It keeps its own name, and the selection
  // goes to the one that holds the name.
  Run(ID_KB_RENAME_KEYBOARD);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(doc.currentKeyboard, 1);
  EXPECT_EQ(doc.text.keyboards[2].name, "FUNC");
}

TEST_F(KbDocument, ATwentySixthKeyboardAndATwoHundredFiftySixthKeyAreRefused) {
  // Twenty-five is the most a file holds, so this list is full but still valid.
  for (int i = 0; i < 25; ++i) Fill({"K" + std::to_string(i)});
  ui::OnDialog(ui::ByTemplate(IDD_KB_NAME), [](HWND dialog) {
    ui::SetControlText(dialog, IDC_KB_NAME, u"EXTRA");
    ui::ClickButton(dialog, IDOK);
  });
  ui::QueueMessageBoxAnswer(IDOK);
  Run(ID_KB_NEW_KEYBOARD);
  EXPECT_EQ(doc.text.keyboards.size(), 25u);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"A keyboard file holds at most 25 keyboards."}));

  // 255 keys is the largest count allowed, so one more key must be refused, whether added or
  // pasted.
  doc.text.keyboards[0].keys.resize(255);
  // Pasting needs a copied key, or the limit on keys would not be what stops it.
  doc.clipboardKey = CKeyInfo{};
  for (UINT id : {ID_KB_ADD_KEY, ID_EDIT_PASTE}) {
    ui::QueueMessageBoxAnswer(IDOK);
    Run(id);
    EXPECT_EQ(doc.text.keyboards[0].keys.size(), 255u);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"A keyboard holds at most 255 keys."}));
  }
}

TEST_F(KbDocument, AddKeyPlacesKeysToTheRightAndWraps) {
  Fill({"A"});
  const struct {
    int row, col, width, height;
    int newRow, newCol;
  } cases[] = {{0, 0, 14, 14, 0, 14}, {0, 146, 14, 14, 14, 0}, {44, 146, 14, 14, 0, 0}, {10, 100, 20, 12, 10, 120}};
  // The new key takes the size of the current one and goes to its right if it fits within the
  // board of 160 by 59. After column 146 and width 14 it would start at 160, so it moves to the
  // next row, 0 + 14, at column 0. From row 44 the next row would be 58, and 58 + 14 is beyond 59,
  // so it starts over at 0, 0.
  for (const auto& c : cases) {
    CKeyInfo key;
    key.row = static_cast<WORD>(c.row);
    key.col = static_cast<WORD>(c.col);
    key.width = static_cast<WORD>(c.width);
    key.height = static_cast<WORD>(c.height);
    doc.text.keyboards[0].keys = {key};
    doc.currentKey = 0;
    Run(ID_KB_ADD_KEY);
    ASSERT_EQ(doc.currentKey, 1);
    const CKeyInfo& added = doc.text.keyboards[0].keys[1];
    EXPECT_EQ(added.row, c.newRow) << c.col;
    EXPECT_EQ(added.col, c.newCol) << c.col;
    EXPECT_EQ(added.width, c.width);
    EXPECT_EQ(added.height, c.height);
  }
  // With no key to copy a size from, a default size is used, held to one less than the keyboard's
  // height: 9 for a height of 10.
  doc.text.keyboards[0].keys.clear();
  doc.text.keyboards[0].height = 10;
  doc.currentKey = -1;
  Run(ID_KB_ADD_KEY);
  EXPECT_EQ(doc.text.keyboards[0].keys[0].height, 9);
}

TEST_F(KbDocument, ReorderKeysSortsByRowThenColumn) {
  Fill({"A"});
  // Added out of order, with two keys in each of two rows, so that sorting by the column alone
  // would give a different result.
  for (auto [row, col] : {std::pair{14, 0}, {0, 30}, {0, 0}, {14, 20}}) {
    CKeyInfo key;
    key.row = static_cast<WORD>(row);
    key.col = static_cast<WORD>(col);
    doc.text.keyboards[0].keys.push_back(key);
  }
  Run(ID_KB_REORDER_KEYS);
  std::vector<std::pair<int, int>> order;
  for (const CKeyInfo& key : doc.text.keyboards[0].keys) order.push_back({key.row, key.col});
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {0, 30}, {14, 0}, {14, 20}}));
}

TEST_F(KbDocument, APastedKeyboardKeyWhoseTargetIsMissingLeadsToKeyboardZero) {
  Fill({"A", "B"});
  doc.clipboardKey = Leading(7);  // copied in a file with more keyboards
  // There are two keyboards, so 7 is outside the list. The target is corrected on pasting, since a
  // key may not lead to a position that does not exist.
  Run(ID_EDIT_PASTE);
  ASSERT_EQ(doc.text.keyboards[0].keys.size(), 1u);
  EXPECT_EQ(doc.text.keyboards[0].keys[0].value, 0);
  EXPECT_EQ(doc.currentKey, 0);
}

TEST_F(KbDocument, TheNameDialogRefusesBadNames) {
  // Refused are an empty name, a digit in front, and a space, comma or tab inside. A twelfth
  // letter is no error: the edit control cuts the text to 11 before it is checked.
  const struct {
    std::u16string typed;
    bool accepted;
    std::string kept;
  } cases[] = {{u"ABCDEFGHIJK", true, "ABCDEFGHIJK"}, {u"ABCDEFGHIJKL", true, "ABCDEFGHIJK"},  // the edit holds 11
               {u"", false, ""},     {u"1ABC", false, ""}, {u"AB C", false, ""},
               {u"AB,C", false, ""}, {u"AB\tC", false, ""}, {u"Z9", true, "Z9"}};
  for (const auto& c : cases) {
    ui::ResetMessageBoxes();
    std::u16string stillOpen;
    ui::OnDialog(ui::ByTemplate(IDD_KB_NAME), [&](HWND dialog) {
      ui::SetControlText(dialog, IDC_KB_NAME, c.typed);
      ui::ClickButton(dialog, IDOK);
      // OK on a bad name must leave the dialog open for another try. The handler then has to
      // cancel it, or Ask_keyboard_name would not return.
      stillOpen = ui::FindDialog(ui::ByTemplate(IDD_KB_NAME)) ? u"open" : u"";
      if (!stillOpen.empty()) ui::ClickButton(dialog, IDCANCEL);
    });
    std::string name;
    // Returns true only when a name was accepted, so the cancelled dialogs count as refusals.
    EXPECT_EQ(Ask_keyboard_name("", &name), c.accepted) << std::string(c.typed.begin(), c.typed.end());
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
    if (c.accepted) {
      EXPECT_EQ(name, c.kept);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(stillOpen, u"open");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, u"Invalid keyboard name");
      EXPECT_EQ(boxes[0].caption, u"Error");
    }
  }
}

TEST_F(KbDocument, TheBuiltInKeysSendOnlyCodesListedForTheirEmulation) {
  for (const KbBuiltinFile& builtin : Builtin_keyboard_files()) {
    for (const CKeyboardInfo& board : ReadKeyboardText(builtin.text).keyboards) {
      for (const CKeyInfo& key : board.keys) {
        // Only keys that send a code of 0x100 or more are looked up. Those that switch keyboards
        // or act otherwise, and values below 0x100, are passed over.
        if (key.type != 0 || key.value < 0x100) continue;
        EXPECT_NE(Kb_find_listed_key_name(builtin.emulation, key.value), nullptr)
            << std::string(builtin.file, builtin.file + 6) << " " << board.name << " " << key.label << " "
            << std::hex << key.value;
      }
    }
  }
}

// The built-in files written into an empty folder, read by the client.
TEST_F(KbDocument, TheBuiltInFilesLoadInTheClientsReader) {
  // The string of marks runs parallel to the names and is read with the same index, so both must
  // have the same length: EMNUM.KB has one keyboard and one mark.
  const struct {
    const char16_t* file;
    std::vector<std::string> names;
    std::string temporary;  // T per temporary keyboard
  } cases[] = {
      {u"EM3270.KB", {"CAPSLOCK", "NUM", "UNSHIFTED", "SHIFTALPHA", "SHIFTNUM", "FUNC1", "FUNC2", "ALT", "PUNCTUATION"}, "...TTTTTT"},
      {u"EM5250.KB", {"CAPSLOCK", "NUM", "UNSHIFTED", "SHIFTALPHA", "SHIFTNUM", "FUNC1", "FUNC2", "ALT", "PUNCTUATION"}, "...TTTTTT"},
      {u"EMHP.KB", {"CAPSLOCK", "NUM", "UNSHIFTED", "SHIFTALPHA", "CTRL", "SHIFTNUM", "SHIFTFUNC", "CTRLFUNC", "ALTFUNC", "PUNCTUATION", "CFG", "FULLFUNC", "HP", "HP2"}, "...TTTTTTTT.TT"},
      {u"EMNONE.KB", {"CAPSLOCK"}, "."},
      {u"EMNUM.KB", {"NUM"}, "."},
      {u"EMVT.KB", {"CAPSLOCK", "NUM", "UNSHIFTED", "SHIFTALPHA", "CTRL", "SHIFTNUM", "FUNC", "SHIFTFUNC", "CTRLFUNC", "ALTFUNC", "ALT", "PUNCTUATION", "CFG", "FULLFUNC"}, "...TTTTTTTTTT."},
      {u"EMWEB.KB", {"CAPSLOCK", "NUM", "UNSHIFTED", "SHIFTALPHA", "CTRL", "SHIFTNUM", "FUNC", "ALT", "PUNCTUATION", "CFG"}, "...TTTTTT."},
  };
  // The unrelated file only makes the folder exist, leaving it without keyboard files.
  WriteDeviceFile(u"\\kb\\other.txt", "");
  Write_missing_builtin_keyboard_files(u"\\kb");
  for (const auto& c : cases) {
    // Adding a B to the path of the text gives the compiled file: EMVT.KB becomes EMVT.KBB.
    const std::u16string text = std::u16string(u"\\kb\\") + c.file;
    const std::string label(text.begin(), text.end());
    const KbBuiltinFile* builtin = Find_builtin_keyboard_file(c.file);
    ASSERT_NE(builtin, nullptr) << label;
    EXPECT_EQ(ReadDeviceFile(text.c_str()), std::string(builtin->text)) << label;
    // The source text is parsed as well, so that the key counts can be compared between what was
    // written and what the client sees.
    const KbText read = ReadKeyboardText(builtin->text);
    KbbFile file;
    SIZE hint{};
    const char* status = "";
    // A result of 1 means the file was read. The status text goes into the failure message.
    ASSERT_EQ(Read_kbb_file((text + u"B").c_str(), &file, &hint, &status), 1) << label << status;
    // Stops the test on a mismatch, as the loop below takes its bounds from the expected names and
    // indexes the compiled keyboards with them.
    ASSERT_EQ(file.keyboards.size(), c.names.size()) << label;
    bool hasOff = false;
    for (size_t k = 0; k < c.names.size(); ++k) {
      EXPECT_EQ(file.keyboards[k].name, c.names[k]) << label;
      EXPECT_EQ(file.keyboards[k].oneShot, c.temporary[k] == 'T') << label << " " << c.names[k];
      EXPECT_EQ(read.keyboards[k].emulation, builtin->emulation) << label;
      EXPECT_EQ(read.keyboards[k].keys.size(), file.keyboards[k].keyCount);
      EXPECT_GE(file.keyboards[k].keyCount, 10);
      EXPECT_LE(file.keyboards[k].keyCount, 50);
      for (int i = 0; i < file.keyboards[k].keyCount; ++i) {
        KbbKey key{};
        ASSERT_TRUE(Kbb_key(file, static_cast<int>(k), i, &key));
        // A switching key holds a position, so it must be below the number of keyboards: in
        // EMNUM.KB only 0 would do.
        if (key.action == kKbbSwitch) {
          EXPECT_LT(key.value, c.names.size()) << label;
        }
        // One closing key labelled Off on any of a file's keyboards is enough, which is why the
        // flag is gathered over all of them and checked after the loop.
        hasOff = hasOff || (key.action == kKbbClose && std::string(key.label) == "Off");
      }
    }
    EXPECT_TRUE(hasOff) << label;
  }
  // A file already there is left alone.
  WriteDeviceFile(u"\\kb\\EMNUM.KB", "mine");
  Write_missing_builtin_keyboard_files(u"\\kb");
  // Existing contents are not judged, so even a text that defines no keyboard stays.
  EXPECT_EQ(ReadDeviceFile(u"\\kb\\EMNUM.KB"), "mine");
}

TEST_F(KbDocument, SavingWritesTheTextAndCompilesIt) {
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.text.firstLine, ";  **Created by Brantome**");
  Fill({"ALPHA"}, 1);
  WriteDeviceFile(u"\\s\\other.txt", "");
  // One save produces two files: the text under the given name and the compiled keyboards beside
  // it.
  ASSERT_TRUE(doc.OnSaveDocument(u"\\s\\MY.KB"));
  EXPECT_EQ(ReadDeviceFile(u"\\s\\MY.KB"), WriteKeyboardText(doc.text));
  KbbFile file;
  SIZE hint{};
  const char* status = "";
  ASSERT_EQ(Read_kbb_file(u"\\s\\MY.KBB", &file, &hint, &status), 1);
  EXPECT_STREQ(file.keyboards.at(0).name, "ALPHA");

  // A text the compiler refuses: the message names the .KBB, which stays.
  const std::string old = ReadDeviceFile(u"\\s\\MY.KBB");
  // One key over the limit, set directly in the data because the commands would refuse it.
  doc.text.keyboards[0].keys.resize(256);
  ui::QueueMessageBoxAnswer(IDOK);
  // The save still succeeds, since the text itself was written. Only the compiling failed, and
  // that is told in a message.
  EXPECT_TRUE(doc.OnSaveDocument(u"\\s\\MY.KB"));
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"MY.KBB"), std::u16string::npos);
  EXPECT_EQ(ReadDeviceFile(u"\\s\\MY.KBB"), old);

  // Opened again: the first keyboard is current.
  CBrantomeDoc other;
  other.m_bAutoDelete = FALSE;
  ASSERT_TRUE(other.OnOpenDocument(u"\\s\\MY.KB"));
  EXPECT_EQ(other.currentKeyboard, 0);
  // The text written by the save above is read back with all its 256 keys, though the compiler
  // would not take them.
  EXPECT_EQ(other.text.keyboards.at(0).keys.size(), 256u);
}

// The save replaces the text and the keyboards compiled from it: both are
// kept, and a text that holds no keyboard leaves the compiled file alone.
TEST_F(KbDocument, AFileNotReadWholeIsNamedAndReplacedOnlyOnYesKeepingABackupOfBothFiles) {
  struct Case {
    const char* text;
    const char16_t* told;  // in the message on opening
    bool compiles;         // what is shown holds a keyboard
  };
  const Case cases[] = {
      {"", u"defines no keyboard", false},
      {"; only a comment\r\n", u"defines no keyboard", false},
      {"define_kbd,ALPHA\r\nkey \"a\", 0, 0, 14, 14, 0, 'a', 0\r\n", u"line 1: keyboard \"ALPHA\"", true},
      {"define_kbd,A\r\nend_kbd,A\r\n;\r\ndefine_kbd,B\r\nkbd_size 160, 59\r\n", u"line 4: keyboard \"B\"", true},
  };
  const auto contains = [](const std::vector<std::u16string>& boxes, const std::u16string& text) {
    for (const std::u16string& box : boxes)
      if (box.find(text) != std::u16string::npos) return true;
    return false;
  };
  // Not a real compiled file, just bytes that are easy to recognise, so any rewrite of it shows.
  const std::string goodKbb = "the keyboards compiled before the damage";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteDeviceFile(u"\\d\\CUT.KB", c.text);
    WriteDeviceFile(u"\\d\\CUT.KBB", goodKbb);
    // A new document for each case, because the document remembers that its file was not read
    // whole until it has been replaced.
    CBrantomeDoc cut;
    cut.m_bAutoDelete = FALSE;
    ASSERT_TRUE(cut.OnOpenDocument(u"\\d\\CUT.KB"));
    // OnOpenDocument does not set the path in MFC; the framework does that afterwards. It is done
    // here by hand, and FALSE keeps the file out of the recent list.
    cut.SetPathName(u"\\d\\CUT.KB", FALSE);
    std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"\\d\\CUT.KB was not read whole"), std::u16string::npos) << qx::NarrowUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(c.told), std::u16string::npos) << qx::NarrowUtf8(boxes[0]);
    // No: nothing is written.
    ui::QueueMessageBoxAnswer(IDNO);
    // FALSE tells the framework that the document was not saved. Neither file may change, and no
    // backup may appear either.
    EXPECT_FALSE(cut.OnSaveDocument(u"\\d\\CUT.KB"));
    EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KB"), c.text);
    EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KBB"), goodKbb);
    EXPECT_FALSE(DeviceFileExists(u"\\d\\CUT.KB.bak"));
    EXPECT_FALSE(DeviceFileExists(u"\\d\\CUT.KBB.bak"));
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"Replace \\d\\CUT.KB, which was not read whole"), std::u16string::npos) << qx::NarrowUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(u"also replaces \\d\\CUT.KBB; the old one is kept as \\d\\CUT.KBB.bak"), std::u16string::npos)
        << qx::NarrowUtf8(boxes[0]);
    // Yes: replaced, the old bytes of both kept beside them; a later save
    // asks no more.
    ui::QueueMessageBoxAnswer(IDYES);
    // Both backups are made before it is known whether the new text compiles, so they are there
    // even for the texts without a keyboard.
    EXPECT_TRUE(cut.OnSaveDocument(u"\\d\\CUT.KB"));
    EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KB.bak"), c.text);
    EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KBB.bak"), goodKbb);
    EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KB"), WriteKeyboardText(cut.text));
    // Taken once, ahead of the two branches, since a second call would come back empty.
    boxes = Boxes();
    KbbFile file;
    SIZE hint{};
    const char* status = "";
    if (c.compiles) {
      EXPECT_EQ(Read_kbb_file(u"\\d\\CUT.KBB", &file, &hint, &status), 1) << status;
      EXPECT_FALSE(contains(boxes, u"defines no keyboard"));
    } else {
      // Nothing could be compiled, so the old compiled file stays in place besides its copy, and
      // the message names it.
      EXPECT_EQ(ReadDeviceFile(u"\\d\\CUT.KBB"), goodKbb);
      EXPECT_TRUE(contains(boxes, u"CUT.KBB: The keyboard text defines no keyboard")) << qx::NarrowUtf8(boxes.at(0));
    }
    // No answer is queued, as the file now holds what the document wrote. Only the question is
    // looked for, because a text without a keyboard may still bring up the compile message.
    EXPECT_TRUE(cut.OnSaveDocument(u"\\d\\CUT.KB"));
    EXPECT_FALSE(contains(Boxes(), u"which was not read whole"));
    // The next case expects no backups after answering No, so those of this one have to go.
    for (const char16_t* left : {u"\\d\\CUT.KB.bak", u"\\d\\CUT.KBB.bak", u"\\d\\CUT.KBB"}) DeleteFileW(left);
  }
  // A whole file says nothing.
  WriteDeviceFile(u"\\d\\WHOLE.KB", "define_kbd,A\r\nend_kbd,A\r\n");
  CBrantomeDoc whole;
  whole.m_bAutoDelete = FALSE;
  ASSERT_TRUE(whole.OnOpenDocument(u"\\d\\WHOLE.KB"));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(KbDocument, WhatACutShortSaveLeftIsRemovedAndNothingElse) {
  // A name goes only if .saving or .new, in either case of letters, follows the extension .kb or
  // .kbb. The last four are near misses: two finished files and two leftovers that belong to no
  // keyboard.
  for (const char16_t* name : {u"\\u\\EMVT.KB.saving", u"\\u\\my.kbb.NEW", u"\\u\\EMVT.KB", u"\\u\\EMVT.KBB",
                               u"\\u\\notes.saving", u"\\u\\SCRIPTS.BIN.new"})
    WriteDeviceFile(name, "x");
  // Returns how many files were removed.
  EXPECT_EQ(Remove_unfinished_saves(u"\\u"), 2);
  EXPECT_FALSE(DeviceFileExists(u"\\u\\EMVT.KB.saving"));
  EXPECT_FALSE(DeviceFileExists(u"\\u\\my.kbb.NEW"));
  for (const char16_t* kept : {u"\\u\\EMVT.KB", u"\\u\\EMVT.KBB", u"\\u\\notes.saving", u"\\u\\SCRIPTS.BIN.new"})
    EXPECT_TRUE(DeviceFileExists(kept)) << qx::NarrowUtf8(kept);
}

TEST_F(KbDocument, ResetWritesTheBuiltInTextAgainAndReopensIt) {
  // The name is that of a built-in file but the contents are the user's own, so a reset has
  // something to replace.
  WriteDeviceFile(u"\\r\\EMNUM.KB", "define_kbd,MINE\r\nend_kbd\r\n");
  ASSERT_TRUE(doc.OnOpenDocument(u"\\r\\EMNUM.KB"));
  // The path also sets the title, and the reset is offered according to the title.
  doc.SetPathName(u"\\r\\EMNUM.KB", FALSE);
  ASSERT_EQ(doc.text.keyboards.at(0).name, "MINE");
  // No comes first, while the user's text is still there. The checks after the loop then look at
  // the result of Yes.
  for (int answer : {IDNO, IDYES}) {
    ui::QueueMessageBoxAnswer(answer);
    Run(ID_KB_RESET_FILE);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Are you sure you want to reset the keyboard?");
    EXPECT_EQ(boxes[0].caption, u"Reset Verify");
  }
  EXPECT_EQ(doc.text.keyboards.at(0).name, "NUM");
  // The document was opened again from the file just written, so the reset leaves nothing to save.
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(ReadDeviceFile(u"\\r\\EMNUM.KB"), std::string(Find_builtin_keyboard_file(u"EMNUM.KB")->text));
}

}  // namespace
