// The main dialog driven as a person drives it: the tree built from the
// group block, the enabling of the commands by selection, groups added,
// renamed and moved, scripts moved, copied and deleted, and Done or Cancel
// with the group list and chosen position they leave.
#include "desktop/scriptedit/main_dialog.h"
#include "desktop/scriptedit/quillet.h"
#include "shared/dialogs/input_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <map>
#include <string>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "desktop/scriptedit/quillet_ids.h"
#include "platform/ui/automation.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "platform/windows.h"
#include "tests/desktop/scriptedit/scripts_bin.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"
#include "tests/support/pump_until.h"
#include "tests/support/sheet_clicks.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

// Quillet's dialogs are tried on the desktop's screen, which desktop_main
// gives the tool, rather than on a device's.
[[maybe_unused]] const bool kDesktopScreen = setenv("QX_SCREEN", "1024x768", 1) == 0;

// The main dialog is modal, so Open runs it on a thread of its own while the test's thread plays
// the person. A posted command returns at once, which lets the test drive a dialog the command
// opens; a sent message returns only once the dialog's thread has handled it. store_ is shared
// without a lock, so tests read it only after Close has joined the thread or after a sent message
// has come back.
class MainDialogTest : public DesktopTest {
 protected:
  // A worker still joinable here means the test left early, before Close. It has to be joined,
  // since destroying a joinable std::thread ends the whole process.
  void TearDown() override {
    if (worker_.joinable()) {
      // Done rather than Cancel: after a change Cancel puts a question, and nobody would be left
      // to answer it.
      if (dialog_) PostMessageW(dialog_, WM_COMMAND, IDC_QL_DONE, 0);
      worker_.join();
    }
    // Freed only after the join, because the dialog works on store_ by reference for as long as
    // its thread runs.
    Free_store_contents(store_);
    DesktopTest::TearDown();
  }

  // Opens the dialog over the bytes of a SCRIPTS.BIN.
  void Open(const std::string& bytes, const std::u16string& commandLine = u"") {
    // The store is filled completely before the thread starts, so the dialog sees all of it
    // without any locking.
    Load_scripts_from_bytes(store_, bytes);
    store_.scriptsPath = u"SCRIPTS.BIN";
    store_.commandLineCopy = Command_line_copy(commandLine.c_str());
    // result_ is written by this thread and may be read only after the join in Close.
    worker_ = std::thread([this] { result_ = Run_main_dialog(store_, GetModuleHandleW(nullptr)); });
    dialog_ = ui::WaitForDialog(ui::ByTemplate(IDD_QUILLET_MAIN));
    // A fatal assertion returns without a value, which is why Open and Select are void.
    ASSERT_NE(dialog_, nullptr);
    tree_ = GetDlgItem(dialog_, IDC_QL_TREE);
  }

  // Ends the dialog by Done or Cancel and returns what Run_main_dialog returned. After it the
  // store holds the final lists, and Paths, Names and chosenPosition can be checked.
  INT_PTR Close(int button) {
    if (button == IDC_QL_DONE) EXPECT_TRUE(ui::ClickButton(dialog_, IDC_QL_DONE));
    else PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
    // This waits for as long as the dialog stays open. A test that cancels after a change must
    // therefore have set up the answer to "Discard Changes?" before it calls Close.
    worker_.join();
    dialog_ = nullptr;
    return result_;
  }

  // A command whose dialog opens: posted, so that the test can drive the
  // dialog while the command waits for it.
  HWND Press(int id, const ui::DialogQuery& query) {
    // A posted WM_COMMAND reaches the dialog procedure even when its button is greyed, so the
    // enabled state has to be checked separately.
    EXPECT_TRUE(ui::ControlEnabled(dialog_, id)) << id;
    PostMessageW(dialog_, WM_COMMAND, static_cast<WPARAM>(id), 0);
    return ui::WaitForDialog(query);
  }

  // Null when the path is not in the tree, so the tests use it to prove absence as well as
  // presence. The path parts are separated by backslashes.
  HTREEITEM Item(const std::u16string& path) { return ui::TreeItemByPath(tree_, path); }
  // Clicks an item as a person would: with no keys the click replaces the selection, with
  // MK_CONTROL it adds to it. On return the dialog has taken over the new selection and the
  // commands are enabled to match.
  void Select(const std::u16string& path, UINT keys = 0) {
    HTREEITEM item = Item(path);
    ASSERT_NE(item, nullptr) << NarrowUtf8(path);
    ASSERT_TRUE(ui::ClickTreeItem(dialog_, IDC_QL_TREE, item, keys)) << NarrowUtf8(path);
    // The dialog copies the selection when its posted message arrives.
    SendMessageW(dialog_, WM_QL_COPY_SELECTION, 0, 0);
  }

  // The group list of the store in its own order, one path per entry, with a star behind the
  // placement of a script: the script Logon in group Tools reads "Tools\Logon*". It shows the
  // dialog's work once Done has written the list, so it is called after Close.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const ScriptGroupEntry* e = store_.groups.first; e; e = e->next)
      paths.push_back(std::string(e->text) + (e->isScript ? "*" : ""));
    return paths;
  }

  // The scripts in the order of the store's own list, which is not the sorted order of the tree:
  // kTwoGroups gives Logon, Report, Log, while the tree shows Log before Logon and Report.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const QX_Macro* s = store_.scripts; s; s = s->next) names.emplace_back(s->name);
    return names;
  }

  // Declared first, so that it exists before the dialog's thread can start and is destroyed after
  // the other members.
  ui::HoldDialogs hold_;
  // Belongs to the dialog's thread between Open and Close; see the class for when a test may read
  // it.
  ScriptStore store_;
  std::thread worker_;
  // Set by Open and cleared by Close; TearDown posts Done only while it is set.
  HWND dialog_ = nullptr;
  HWND tree_ = nullptr;
  INT_PTR result_ = 0;
};

// Three script records followed by the group block, which places only Logon, in Tools. Report and
// Log have no placement, so the dialog shows them under Main, a group the block does not name. The
// closing zero byte is built as a string of length one, because appending the literal "\0" would
// add nothing.
const std::string kTwoGroups = Record("Logon") + Record("Report") + Record("Log") + "\x08" +
                               Group("Tools", false, true) + Group("Tools\\Logon", true, false) + std::string(1, '\0');

// Covers the round trip: scripts without a placement go under Main, the script named on the
// command line starts selected, and Done writes groups and placements in sorted order.
TEST_F(MainDialogTest, TheTreeComesFromTheGroupBlockAndDoneWritesItBack) {
  Open(kTwoGroups, u"\"Logon\" -ExitCode");
  EXPECT_NE(Item(u"Tools\\Logon"), nullptr);
  EXPECT_EQ(Item(u"Main\\Logon"), nullptr);
  EXPECT_NE(Item(u"Main\\Report"), nullptr);
  EXPECT_NE(Item(u"Main\\Log"), nullptr);
  EXPECT_EQ(TreeView_GetSelection(tree_), Item(u"Tools\\Logon"));  // Log is inside Logon: only Logon passes
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  EXPECT_EQ(store_.chosenPosition, 1);  // Log, Logon, Report
  // Main is written although the loaded block had no such entry, and Main\Log comes before
  // Main\Report although the file holds Report first.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Main", "Main\\Log*", "Main\\Report*", "Tools", "Tools\\Logon*"}));
}

// One script record with three placements: two in existing groups for Logon, and one for a script
// that is not in the file.
TEST_F(MainDialogTest, TwoPlacementsOfAScriptShowTwoItemsAndDoneWritesBoth) {
  Open(Record("Logon") + "\x08" + Group("Tools", false, true) + Group("Tools\\Logon", true, false) +
       Group("Work", false, false) + Group("Work\\Logon", true, false) + Group("Work\\Gone", true, false) +
       std::string(1, '\0'));
  EXPECT_NE(Item(u"Tools\\Logon"), nullptr);
  EXPECT_NE(Item(u"Work\\Logon"), nullptr);
  // A script placed in some group is not put under Main as well.
  EXPECT_EQ(Item(u"Main\\Logon"), nullptr);
  EXPECT_EQ(Item(u"Work\\Gone"), nullptr);  // no such script: the placement is dropped
  // LoadImageW returns null when the module has no such resource, so this proves the 16 by 16 icon
  // is linked into the program under test.
  EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  // The placement of Gone is not written back, while Main is written even though it holds nothing.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Main", "Tools", "Tools\\Logon*", "Work", "Work\\Logon*"}));
}

// Selects single scripts, several scripts, groups and a mix of both, and checks the commands after
// each selection. Main as the first top-level item can be renamed but neither deleted nor moved.
TEST_F(MainDialogTest, CommandsAreEnabledByWhatIsSelected) {
  Open(Record("A") + Record("B") + "\x08" + Group("Main", false, true) + Group("Main\\Sub", false, true) +
       Group("Main\\A", true, false) + Group("Main\\B", true, false) + Group("Other", false, true) + std::string(1, '\0'));
  // Only the commands listed in a case are checked; one that is in neither list is left open by
  // that case.
  struct Case {
    std::vector<std::u16string> selection;  // the first clicked, the others with Ctrl
    std::vector<int> enabled, disabled;
  };
  const std::vector<Case> cases = {
      {{u"Main\\A"},
       {IDC_QL_EDIT, IDC_QL_EDIT_AS_TEXT, IDC_QL_ADD, IDC_QL_ADD_GROUP, IDC_QL_COPY_SCRIPTS, IDC_QL_DELETE},
       {IDC_QL_RENAME_GROUP, IDC_QL_MOVE_GROUP}},
      {{u"Main\\A", u"Main\\B"},
       {IDC_QL_SAVE_AS_TEXT, IDC_QL_MOVE_SCRIPTS, IDC_QL_DELETE, IDC_QL_EXPORT},
       {IDC_QL_EDIT, IDC_QL_ADD, IDC_QL_IMPORT, IDC_QL_RENAME_GROUP}},
      {{u"Other"}, {IDC_QL_RENAME_GROUP, IDC_QL_MOVE_GROUP, IDC_QL_ADD_GROUP, IDC_QL_DELETE}, {IDC_QL_EDIT}},
      {{u"Main"}, {IDC_QL_RENAME_GROUP}, {IDC_QL_DELETE, IDC_QL_MOVE_GROUP}},  // the first top-level item
      {{u"Main\\Sub"}, {IDC_QL_MOVE_GROUP, IDC_QL_DELETE}, {IDC_QL_EDIT}},
      {{u"Other", u"Main\\A"}, {IDC_QL_DONE, IDC_QL_COPY_SCRIPTS}, {IDC_QL_RENAME_GROUP, IDC_QL_ADD, IDC_QL_EDIT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowUtf8(c.selection[0]) + " and " + std::to_string(c.selection.size() - 1) + " more");
    // The first click comes without Ctrl and so drops the selection of the previous case, which
    // keeps the cases independent of each other.
    for (size_t i = 0; i < c.selection.size(); ++i) Select(c.selection[i], i ? MK_CONTROL : 0);
    for (int id : c.enabled) EXPECT_TRUE(ui::ControlEnabled(dialog_, id)) << id;
    for (int id : c.disabled) EXPECT_FALSE(ui::ControlEnabled(dialog_, id)) << id;
  }
}

// The name alone decides: a group called Main inside Tools blocks Delete as the top-level one
// does. Selecting its parent Tools leaves Delete enabled, since only the selected items are looked
// at.
TEST_F(MainDialogTest, DeleteIsOffWhileAnyGroupNamedMainIsSelected) {
  Open(Record("A") + "\x08" + Group("Tools", false, true) + Group("Tools\\Main", false, true) + std::string(1, '\0'));
  Select(u"Tools\\Main");
  EXPECT_FALSE(ui::ControlEnabled(dialog_, IDC_QL_DELETE));
  Select(u"Tools");
  EXPECT_TRUE(ui::ControlEnabled(dialog_, IDC_QL_DELETE));
}

// Add and Rename use the same dialog template and the same rules. The limit is tried on both
// sides: a name of 51 characters is refused with its length in the message, one of 50 is accepted.
TEST_F(MainDialogTest, GroupNamesAreCheckedWhenAddedAndRenamed) {
  Open(Record("A") + "\x08" + Group("Tools", false, true) + Group("Work", false, true) + std::string(1, '\0'));
  Select(u"Tools");
  struct Case {
    // True adds a group inside Tools, false renames Tools.
    bool add;
    std::u16string name;
    std::string refusal;  // empty: accepted
  };
  // The cases run in order on one open dialog and build on each other: the group of 50 letters is
  // added inside Tools, and the last case renames Tools to Tools2. A case added after that one
  // would no longer find Tools.
  const std::vector<Case> cases = {
      {true, std::u16string(51, u'g'), "The group name is too long (51). The maximum length is 50 characters."},
      {true, u"", "The group name cannot be empty."},
      {true, u"a\\b", "The group name cannot contain the '\\' character."},
      {true, std::u16string(50, u'g'), ""},
      {false, u"", "The group name cannot be empty."},
      {false, u"Work", "A group named \"Work\" already exists here."},
      {false, u"Tools2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowUtf8(c.name));
    Select(c.add ? u"Tools" : u"Main");
    if (!c.add) Select(Item(u"Tools") ? u"Tools" : u"Tools2");
    HWND group = Press(c.add ? IDC_QL_ADD_GROUP : IDC_QL_RENAME_GROUP, ui::ByTemplate(IDD_ADD_GROUP));
    ASSERT_NE(group, nullptr);
    // The box starts unchecked, so the new group goes inside the selected one. Rename hides the
    // box, since it does not change where a group stands.
    if (c.add) EXPECT_EQ(ui::ButtonCheck(group, IDC_QL_TOP_LEVEL), static_cast<UINT>(BST_UNCHECKED));
    else EXPECT_FALSE(ui::ControlVisible(group, IDC_QL_TOP_LEVEL));
    ui::SetControlText(group, IDC_QL_GROUP_NAME, c.name);
    if (!c.refusal.empty() && c.add) {
      // The answer is set up before the click, because the refusal's message box opens while the
      // click is still being handled.
      ui::OnDialog(ui::AnyMessageBox(), [](HWND box) { ui::ClickButton(box, IDOK); });
      ui::ClickButton(group, IDOK);
      bool told = false;
      for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
        if (ended.messageBox && NarrowUtf8(ended.text) == c.refusal && ended.caption == u"Add Group") told = true;
      EXPECT_TRUE(told);
      // A refused name leaves the Add dialog open, so it has to be cancelled before the next case.
      ui::ClickButton(group, IDCANCEL);
    } else if (!c.refusal.empty()) {
      ui::OnDialog(ui::AnyMessageBox(), [](HWND box) { ui::ClickButton(box, IDOK); });
      ui::ClickButton(group, IDOK);
      bool told = false;
      // The refusal of a rename may be recorded only some time after the click, so the records are
      // read again for up to 100 passes, and the loop ends as soon as the text is found.
      for (int i = 0; i < 100 && !told; ++i) {
        for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
          if (ended.messageBox && NarrowUtf8(ended.text) == c.refusal) told = true;
        // No dialog has this caption; the wait just lets a little time pass between two looks.
        if (!told) ui::WaitForDialog(ui::ByCaption(u"never"), 20);
      }
      EXPECT_TRUE(told);
      // The name dialog is cancelled only if the refusal left it open.
      if (ui::FindDialog(ui::ByTemplate(IDD_ADD_GROUP))) ui::ClickButton(group, IDCANCEL);
    } else {
      ui::ClickButton(group, IDOK);
    }
    // The next case looks for a dialog of the same template and would find this one again if it
    // were still closing.
    ui::WaitForDialogEnd(group);
  }
  // The name dialog ends before the command that opened it has used the name. A sent message is
  // taken once the dialog's thread is back at its message loop, so after this line the last rename
  // is in the tree.
  SendMessageW(dialog_, WM_QL_COPY_SELECTION, 0, 0);
  // The group added under the old name Tools is found under Tools2: a rename takes the group's
  // contents along.
  EXPECT_NE(Item(u"Tools2\\" + std::u16string(50, u'g')), nullptr);
  // The refused rename to Work has left the group of that name in place.
  EXPECT_NE(Item(u"Work"), nullptr);
}

// Editing in the tree obeys the same sibling rule as the Rename command, while the label of a
// script cannot be changed there at all.
TEST_F(MainDialogTest, ALabelEditOnAGroupIsCheckedAndOnAScriptRefused) {
  Open(Record("A") + "\x08" + Group("Tools", false, true) + Group("Work", false, true) + std::string(1, '\0'));
  ui::OnDialog(ui::AnyMessageBox(), [](HWND box) { ui::ClickButton(box, IDOK); });
  ui::EditTreeLabel(tree_, Item(u"Tools"), u"Work");
  // The refusal is told in a box before the edit ends.
  bool told = false;
  // Polls every 10 ms, so it gives up after about 10 seconds at a scale of 1. Wait_scale stretches
  // the limit without slowing a run in which the box has already been told.
  for (int i = 0; i < 1000 * Wait_scale() && !told; ++i) {
    for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
      told = told || (ended.messageBox && ended.text == u"A group named \"Work\" already exists here.");
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(told);
  EXPECT_NE(Item(u"Tools"), nullptr);  // a sibling's name is refused
  EXPECT_TRUE(ui::EditTreeLabel(tree_, Item(u"Tools"), u"Kit"));
  // The renamed group's siblings are sorted when a posted message arrives;
  // a walk of them while they move can miss it, so the walk waits for the
  // sorted order (Kit, Main, Work).
  const auto sorted = [&] {
    HTREEITEM kit = Item(u"Kit");
    // Until the sort, Kit still stands where Tools stood, behind Main, and the root is Main. Kit
    // as the first top-level item therefore shows that the sort has been done.
    return kit && TreeView_GetRoot(tree_) == kit;
  };
  for (int i = 0; i < 1000 * Wait_scale() && !sorted(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sorted());
  // The edit reports failure for a script, and the item keeps its label.
  EXPECT_FALSE(ui::EditTreeLabel(tree_, Item(u"Main\\A"), u"B"));
  EXPECT_NE(Item(u"Main\\A"), nullptr);
}

// The target list also offers the group the script is already in. Choosing it must neither drop
// the placement nor reorder the scripts nor bring up a message.
TEST_F(MainDialogTest, MovingAScriptIntoItsOwnGroupChangesNothing) {
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  HWND move = Press(IDC_QL_MOVE_SCRIPTS, ui::ByTemplate(IDD_MOVE_GROUP));
  ASSERT_NE(move, nullptr);
  // Entry 0 is Main and entry 1 is Tools; the check makes sure that the index chosen next is the
  // script's own group.
  EXPECT_EQ(ui::ItemText(move, IDC_QL_TARGET_LIST, 1), u"Tools");
  ui::ChooseItem(move, IDC_QL_TARGET_LIST, 1);
  ui::ClickButton(move, IDOK);
  ui::WaitForDialogEnd(move);
  EXPECT_NE(Item(u"Tools\\Logon"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  // This is the order of loading, so the script was not taken out of the list and put back
  // elsewhere.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Logon", "Report", "Log"}));
  for (const ui::EndedDialog& ended : ui::TakeEndedDialogs()) EXPECT_FALSE(ended.messageBox) << NarrowUtf8(ended.text);
}

// The opposite of a move into the same group: the placement in Main goes away and one in Tools
// takes its place.
TEST_F(MainDialogTest, AScriptMovedToAnotherGroupLeavesItsOldOne) {
  Open(kTwoGroups);
  Select(u"Main\\Report");
  HWND move = Press(IDC_QL_MOVE_SCRIPTS, ui::ByTemplate(IDD_MOVE_GROUP));
  ASSERT_NE(move, nullptr);
  ui::ChooseItemByText(move, IDC_QL_TARGET_LIST, u"Tools");
  ui::ClickButton(move, IDOK);
  ui::WaitForDialogEnd(move);
  EXPECT_EQ(Item(u"Main\\Report"), nullptr);
  EXPECT_NE(Item(u"Tools\\Report"), nullptr);
}

// The target list opens with its first group selected: Return moves there
// at once (nothing was selected, and Return cancelled the move).
TEST_F(MainDialogTest, ReturnInTheMoveDialogMovesToTheSelectedFirstGroup) {
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  HWND move = Press(IDC_QL_MOVE_SCRIPTS, ui::ByTemplate(IDD_MOVE_GROUP));
  ASSERT_NE(move, nullptr);
  // Nothing is chosen by the test here; Return acts on the entry the dialog itself has selected.
  EXPECT_EQ(ui::SelectedItem(move, IDC_QL_TARGET_LIST), 0);
  EXPECT_EQ(ui::ItemText(move, IDC_QL_TARGET_LIST, 0), u"Main");
  ui::PressKey(move, VK_RETURN);
  ui::WaitForDialogEnd(move);
  EXPECT_EQ(Item(u"Tools\\Logon"), nullptr);
  EXPECT_NE(Item(u"Main\\Logon"), nullptr);
}

// Moves two groups one after the other in the same dialog, so that anything left over from the
// first move would show in the second. One holds a script and Two is empty.
TEST_F(MainDialogTest, TwoGroupMovesEachMoveOnlyTheirGroup) {
  Open(Record("A") + "\x08" + Group("One", false, true) + Group("Two", false, true) + Group("Dest", false, true) +
       Group("One\\A", true, false) + std::string(1, '\0'));
  for (const char16_t* group : {u"One", u"Two"}) {
    Select(group);
    HWND move = Press(IDC_QL_MOVE_GROUP, ui::ByTemplate(IDD_MOVE_GROUP));
    ASSERT_NE(move, nullptr);
    ui::ChooseItemByText(move, IDC_QL_TARGET_LIST, u"Dest");
    ui::ClickButton(move, IDOK);
    ui::WaitForDialogEnd(move);
  }
  // The group moves with everything in it, so its script is found one level deeper.
  EXPECT_NE(Item(u"Dest\\One\\A"), nullptr);
  EXPECT_NE(Item(u"Dest\\Two"), nullptr);
  EXPECT_EQ(Item(u"One"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  // The groups were loaded as One, Two, Dest and are written sorted, each followed by its
  // contents: Dest comes first with One and Two inside it, and the empty Main last.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Dest", "Dest\\One", "Dest\\One\\A*", "Dest\\Two", "Main"}));
}

// Two places are checked, because they differ: in the tree the copy joins the group of the
// selected script, in the store it goes to the front of the script list.
TEST_F(MainDialogTest, CopyPutsANamedCopyFirstInTheCurrentGroup) {
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  HWND copy = Press(IDC_QL_COPY_SCRIPTS, ui::ByTemplate(IDD_COPY_SCRIPT));
  ASSERT_NE(copy, nullptr);
  // No name is proposed; the person has to type one.
  EXPECT_EQ(ui::ControlText(copy, IDC_QL_COPY_NAME), u"");
  ui::SetControlText(copy, IDC_QL_COPY_NAME, u"Logon 2");
  ui::ClickButton(copy, IDOK);
  ui::WaitForDialogEnd(copy);
  EXPECT_NE(Item(u"Tools\\Logon 2"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  EXPECT_EQ(Names().front(), "Logon 2");
}

// Covers one selected script, with a plain Yes or No, and several, where each script is asked
// about in turn until Cancel or Yes to All ends the asking.
TEST_F(MainDialogTest, DeleteAsksPerScriptAndYesToAllTakesTheRest) {
  Open(Record("A") + Record("B") + Record("C") + Record("D"));
  struct Step {
    std::vector<std::u16string> selection;
    std::vector<int> answers;
    std::vector<std::string> left;
  };
  // The steps run in order on one dialog, and each starts from what the one before left. In the
  // third, No keeps B and Cancel at C ends the command, so D is never asked about. In the last,
  // Yes deletes B, and Yes to All at C takes D with it: two answers for three scripts.
  const std::vector<Step> steps = {
      {{u"Main\\A"}, {IDNO}, {"A", "B", "C", "D"}},
      {{u"Main\\A"}, {IDYES}, {"B", "C", "D"}},
      {{u"Main\\B", u"Main\\C", u"Main\\D"}, {IDNO, IDCANCEL}, {"B", "C", "D"}},
      {{u"Main\\B", u"Main\\C", u"Main\\D"}, {IDYES, IDC_QL_YES_TO_ALL}, {}},
  };
  for (const Step& step : steps) {
    for (size_t i = 0; i < step.selection.size(); ++i) Select(step.selection[i], i ? MK_CONTROL : 0);
    // One script and several have templates of their own; only the second is answered with Yes to
    // All here.
    const int templateId = step.selection.size() > 1 ? IDD_CONFIRM_DELETE_MANY : IDD_CONFIRM_DELETE;
    // Posted, because the command stays inside its questions until this thread has answered them.
    PostMessageW(dialog_, WM_COMMAND, IDC_QL_DELETE, 0);
    for (int answer : step.answers) {
      HWND ask = ui::WaitForDialog(ui::ByTemplate(templateId));
      ASSERT_NE(ask, nullptr);
      // Searching backwards from position 0 can match only at the very start, so this is a test
      // for the beginning of the text; what follows the blank line is not checked.
      EXPECT_EQ(ui::ControlText(ask, IDC_QL_DELETE_TEXT).rfind(u"Are you sure you want to delete the script?\r\n\r\n", 0),
                0u);
      ui::ClickButton(ask, answer);
      // The next question uses the same template, and the wait for it must not find the one just
      // answered.
      ui::WaitForDialogEnd(ask);
    }
    SendMessageW(dialog_, WM_QL_COPY_SELECTION, 0, 0);  // the command has finished
    EXPECT_EQ(Names(), step.left);
  }
}

// Empty and its subgroup hold no script and go without a question. Tools holds one only through
// its subgroup Inner, which is enough for the question.
TEST_F(MainDialogTest, DeletingAGroupWithScriptsAsksOnceAndMovesThemToMain) {
  Open(Record("A") + "\x08" + Group("Tools", false, true) + Group("Tools\\Inner", false, true) +
       Group("Tools\\Inner\\A", true, false) + Group("Empty", false, false) + Group("Empty\\Sub", false, false) +
       std::string(1, '\0'));
  Select(u"Empty");
  ui::ClickButton(dialog_, IDC_QL_DELETE);  // holds no script: nothing asked
  EXPECT_EQ(Item(u"Empty"), nullptr);
  Select(u"Tools");
  // Set up before the click, which returns only after the message box it opens has been answered.
  ui::OnDialog(ui::AnyMessageBox(), [](HWND box) { ui::ClickButton(box, IDOK); });
  ui::ClickButton(dialog_, IDC_QL_DELETE);
  EXPECT_EQ(Item(u"Tools"), nullptr);
  // The scripts do not land loose in Main: the subgroup Inner moves there whole, with A still
  // inside it.
  EXPECT_NE(Item(u"Main\\Inner\\A"), nullptr);
  bool asked = false;
  for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
    asked = asked || (ended.messageBox && ended.text == u"Scripts will be moved to the Main group." &&
                      ended.caption == u"Delete Group");
  EXPECT_TRUE(asked);
}

// The copy is made only to have a change that can be lost. The question is then answered three
// times: No by its button, No by Return on the focused default, and Yes, which alone ends the
// dialog.
TEST_F(MainDialogTest, CancelAfterAChangeAsksAndNoKeepsTheDialog) {
  Open(kTwoGroups);
  Select(u"Main\\Report");
  HWND copy = Press(IDC_QL_COPY_SCRIPTS, ui::ByTemplate(IDD_COPY_SCRIPT));
  ASSERT_NE(copy, nullptr);
  ui::SetControlText(copy, IDC_QL_COPY_NAME, u"Again");
  ui::ClickButton(copy, IDOK);
  ui::WaitForDialogEnd(copy);
  PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
  HWND box = ui::WaitForDialog(ui::ByCaption(u"Discard Changes?"));
  ASSERT_NE(box, nullptr);
  ui::ClickButton(box, IDNO);
  ui::WaitForDialogEnd(box);
  EXPECT_NE(ui::FindDialog(ui::ByTemplate(IDD_QUILLET_MAIN)), nullptr);
  // Escape then Return, one key too many, keeps the edits: No is the default.
  PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
  box = ui::WaitForDialog(ui::ByCaption(u"Discard Changes?"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ui::FocusedControl(box), IDNO);
  ui::PressKey(box, VK_RETURN);
  INT_PTR answer = 0;
  ui::WaitForDialogEnd(box, &answer);
  // The dialog could also stay open for other reasons, so the answer itself is checked: Return has
  // pressed No.
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(ui::FindDialog(ui::ByTemplate(IDD_QUILLET_MAIN)), nullptr);
  // Set up before Close, which waits for the dialog's thread and could not answer the question
  // itself.
  ui::OnDialog(ui::ByCaption(u"Discard Changes?"), [](HWND b) { ui::ClickButton(b, IDYES); });
  EXPECT_EQ(Close(IDCANCEL), IDCANCEL);
}

// The sheet confirmed without a change leaves nothing to discard: Cancel
// then ends the dialog without asking (an ask is answered, so that the test
// ends either way).
TEST_F(MainDialogTest, AnEditConfirmedWithoutAChangeLeavesNothingToDiscard) {
  // A script with an action and a menu setting, so that the sheet has real content to read in and
  // write back when it is confirmed.
  ScriptBuilder menu("Menu");
  menu->runFromMenu = 1;
  menu.Action(4);
  Open(Script_bytes(menu.get()) + Record("Other"));
  Select(u"Main\\Menu");
  // Set in the dialog handler and polled by the test. It is atomic because the two can run on
  // different threads.
  std::atomic<HWND> sheet{nullptr};
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND shown) {
    sheet = shown;
    EXPECT_TRUE(ui::ClickButton(shown, IDOK));
  });
  PostMessageW(dialog_, WM_COMMAND, IDC_QL_EDIT, 0);
  ASSERT_TRUE(Pump_until([&] { return sheet.load() != nullptr; }));
  // Cancel must reach the main dialog only after the sheet has closed and its result has been
  // taken in.
  ASSERT_TRUE(ui::WaitForDialogEnd(sheet));
  ui::OnDialog(ui::ByCaption(u"Discard Changes?"), [](HWND box) { ui::ClickButton(box, IDYES); });
  EXPECT_EQ(Close(IDCANCEL), IDCANCEL);
  // This is the real check: the result of Close is the same whether or not a question came up, but
  // a message box would have left a record here.
  for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
    EXPECT_FALSE(ended.messageBox) << NarrowUtf8(ended.caption) << ": " << NarrowUtf8(ended.text);
}

// Quillet runs on the desktop's screen (desktop_main's 1024x768): there the
// script sheet, made from the device's page templates, opens as large as
// the main dialog Add opens it from and wide enough for all its tabs in one
// row, centred over the main dialog and inside the work area.
TEST_F(MainDialogTest, TheScriptSheetOpensAsLargeAsTheMainDialogWithItsTabsInOneRow) {
  ScriptEditorServices services;  // the sheet as Quillet runs it
  services.resources = GetModuleHandleW(nullptr);
  services.resizableSheet = true;
  // The services are kept outside the fixture, so the test puts empty ones back at its end;
  // otherwise the next test would run with these.
  Set_script_editor_services(services);
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  struct Seen {
    // Filled in while the sheet is open and compared after it has closed, when its windows can no
    // longer be measured.
    RECT sheet{}, lastTab{}, tabs{};
    int tabCount = 0;
  };
  std::atomic<HWND> shown{nullptr};
  Seen seen;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    GetWindowRect(sheet, &seen.sheet);
    HWND tabs = PropSheet_GetTabControl(sheet);
    GetClientRect(tabs, &seen.tabs);
    seen.tabCount = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    // Items count from 0, so with 8 tabs the last is item 7. Its right edge tells whether the
    // whole row fits, since the others lie before it.
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(seen.tabCount - 1), reinterpret_cast<LPARAM>(&seen.lastTab));
    // Stored only after seen is complete: the test reads seen once it finds this handle set, so
    // the order of the two must stay.
    shown = sheet;
    ui::ClickButton(sheet, IDCANCEL);
  });
  PostMessageW(dialog_, WM_COMMAND, IDC_QL_ADD, 0);
  ASSERT_TRUE(Pump_until([&] { return shown.load() != nullptr; }));
  ASSERT_TRUE(ui::WaitForDialogEnd(shown));
  RECT main{}, area{};
  GetWindowRect(dialog_, &main);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // The size and position checks below hold for this screen, so a run on another one stops here
  // with a clear reason.
  ASSERT_EQ(area.right - area.left, 1024) << "the desktop's screen";
  EXPECT_GE(seen.sheet.right - seen.sheet.left, main.right - main.left);
  EXPECT_GE(seen.sheet.bottom - seen.sheet.top, main.bottom - main.top);
  EXPECT_EQ(seen.tabCount, 8);
  EXPECT_GT(seen.lastTab.right, seen.lastTab.left) << "the last tab is shown";
  EXPECT_LE(seen.lastTab.right, seen.tabs.right);
  // With more than one row, the last tab or those before it would be pushed out of the first, so
  // the top edge is checked along with the right one.
  EXPECT_EQ(seen.lastTab.top, 0) << "in the first row";
  RECT inside{};
  // The part of the sheet inside the work area equals the whole sheet only if nothing of it sticks
  // out.
  EXPECT_TRUE(IntersectRect(&inside, &seen.sheet, &area) && EqualRect(&inside, &seen.sheet));
  // Left plus right is twice the centre, so a difference of 2 allows the centres to lie one pixel
  // apart: centres at 512 and 513 give sums of 1024 and 1026. This leaves room for the rounding of
  // odd sizes.
  EXPECT_LE(std::abs((seen.sheet.left + seen.sheet.right) - (main.left + main.right)), 2);
  EXPECT_LE(std::abs((seen.sheet.top + seen.sheet.bottom) - (main.top + main.bottom)), 2);
  EXPECT_EQ(Close(IDCANCEL), IDCANCEL);
  Set_script_editor_services({});
}

// The sheet grows its tab control with itself; every control of every page
// still takes a person's click, the Activation check boxes at the top of
// their page too.
TEST_F(MainDialogTest, EveryControlOfEveryPageOfTheScriptSheetTakesItsClick) {
  ScriptEditorServices services;  // the sheet as Quillet runs it
  services.resources = GetModuleHandleW(nullptr);
  services.resizableSheet = true;
  Set_script_editor_services(services);
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  // The control id of the Run from menu check box, by which the loop below recognises the
  // Activation page.
  constexpr int kRunFromMenu = 1215;
  std::vector<std::string> missed;
  std::vector<std::u16string> titles;
  std::vector<LRESULT> ticks;
  std::atomic<HWND> shown{nullptr};
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    // Layout work still waiting in the queue is done first, so that the clicks are aimed at the
    // final positions.
    Handle_pending_messages(sheet);
    titles = ui::PageTitles(sheet);
    missed = Controls_missing_their_click(sheet);
    for (int index = 0; index < static_cast<int>(titles.size()); ++index) {
      SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
      HWND page = ui::CurrentPage(sheet);
      // GetDlgItem gives null on the pages without this check box, and they are passed over.
      if (!GetDlgItem(page, kRunFromMenu)) continue;
      Handle_pending_messages(sheet);
      for (int click = 0; click < 2; ++click) {  // ticked, then back as it was
        ui::ClickAt(ui::CentreOf(page, kRunFromMenu));
        Handle_pending_messages(sheet);
        ticks.push_back(SendDlgItemMessageW(page, kRunFromMenu, BM_GETCHECK, 0, 0));
      }
    }
    // Set last, because the test reads titles, missed and ticks as soon as it sees this handle.
    shown = sheet;
    ui::ClickButton(sheet, IDCANCEL);
  });
  PostMessageW(dialog_, WM_COMMAND, IDC_QL_EDIT, 0);
  ASSERT_TRUE(Pump_until([&] { return shown.load() != nullptr; }));
  ASSERT_TRUE(ui::WaitForDialogEnd(shown));
  EXPECT_EQ(titles.size(), 8u);
  EXPECT_EQ(missed, std::vector<std::string>{});
  // Exactly two entries also mean that only one page has the check box and that it started clear:
  // each further page with it would add two more.
  EXPECT_EQ(ticks, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED})) << "a click ticks Run from menu, another clears it";
  EXPECT_EQ(Close(IDCANCEL), IDCANCEL);
  Set_script_editor_services({});
}

// Import Text builds each chosen file: a clean script under a new name is
// added to the current group; one with errors or a name in use is offered
// to the text editor (answered No here) and nothing is added.
TEST_F(MainDialogTest, ImportTextAddsWhatBuildsAndAsksAboutTheRest) {
  // The selected script decides where imports go: the group of Tools\Logon becomes the current
  // group, and Fresh is expected there.
  Open(kTwoGroups);
  Select(u"Tools\\Logon");
  WriteHostFile(CurrentFolder() + "/Fresh.qxt", "Script( Fresh )\r\n\r\n    Return\r\n");
  WriteHostFile(CurrentFolder() + "/Broken.qxt", "Script( Broken )\r\n\r\n    Frobnicate\r\n    Return\r\n");
  // The name differs from the loaded Logon only in case, which counts as a name in use.
  WriteHostFile(CurrentFolder() + "/Again.qxt", "Script( logon )\r\n\r\n    Return\r\n");
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  // Records left from before are cleared, so that the counts below speak only of this import.
  ui::TakeFileDialogs();
  ui::ResetMessageBoxes();
  ui::QueueMessageBoxAnswer(IDNO);
  ui::QueueMessageBoxAnswer(IDNO);
  // All answers are queued beforehand, one No for each of the two files that cannot be added. The
  // good file stands between them, which shows that a refused file does not stop the ones after
  // it.
  ui::QueueFileDialogAnswers(current, {u"Broken.qxt", u"Fresh.qxt", u"Again.qxt"});
  // Sent rather than posted: with every dialog already answered the command runs through, and when
  // this returns the import is finished.
  SendMessageW(dialog_, WM_COMMAND, IDC_QL_IMPORT_TEXT, 0);
  const auto dialogs = ui::TakeFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, u"Select the Script Text File");
  EXPECT_EQ(dialogs[0].filter, u"Script Text Files (*.qxt;*.txt)|*.qxt;*.txt");
  EXPECT_TRUE(dialogs[0].flags & OFN_ALLOWMULTISELECT);
  const auto boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Script Text Error");
  EXPECT_EQ(boxes[0].text, u"The script text contains errors that must be fixed in order to import the script.\r\n"
                           u"Edit the script text?\r\n\r\nBroken.qxt");
  EXPECT_EQ(boxes[1].caption, u"Script Text Warning");
  EXPECT_EQ(boxes[1].text, u"The script name must be changed in order to import the script.\r\n"
                           u"Edit the script text?\r\n\r\nAgain.qxt");
  // The imported script goes to the front of the list, and neither refused file has left anything
  // behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Fresh", "Logon", "Report", "Log"}));
  EXPECT_NE(Item(u"Tools\\Fresh"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
}

// The input dialog of the real program, answered by the test.
int Input_from_resources(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength) {
  // The caller's buffer is passed on as it is, and the typed text is returned in it. The import
  // tests hand this function to the editor as the service that asks for new names.
  InputDialogData data{owner, prompt, title, value, 1, maximumLength, 0, 0, 0x7FFFFFFF, IDC_INPUT_EDIT};
  return Run_input_dialog(GetModuleHandleW(nullptr), data);
}

// Waits for the next input dialog and answers it with `answer` (none:
// Cancel); its title and the value it offered.
std::u16string Answer_input(const std::u16string& answer) {
  HWND input = ui::WaitForDialog(ui::ByTemplate(IDD_INPUT_DIALOG));
  // A text no dialog could produce, so that a failed comparison shows at which point the expected
  // question did not come.
  if (!input) return u"(no input dialog)";
  WCHAR title[100] = {};
  GetWindowTextW(input, title, 100);
  // Title and offered value in one string, such as "Script Name Conflict: Log", so that one
  // comparison checks both which conflict was asked about and what was proposed.
  const std::u16string seen = std::u16string(title) + u": " + ui::ControlText(input, IDC_INPUT_EDIT);
  if (answer.empty()) {
    PostMessageW(input, WM_COMMAND, IDCANCEL, 0);  // Escape: the dialog has no Cancel button
  } else {
    ui::SetControlText(input, IDC_INPUT_EDIT, answer);
    ui::ClickButton(input, IDOK);
  }
  // The next call looks for the same template and must not find this dialog while it is still
  // closing.
  Pump_until([input] { return !IsWindow(input); });
  return seen;
}

// A .qxs file of the desktop editor with its group block: an identical
// script is not imported again, and that is told (it was dropped without a
// word, so the import seemed to do nothing), a conflicting one renamed,
// and the groups merged with a conflicting top-level group renamed; a Call
// of a missing script is warned about; a declined newer file is told.
// Paths read as they are typed on this machine.
TEST_F(MainDialogTest, QxsImportMergesScriptsAndGroupsAndSettlesConflicts) {
  ScriptEditorServices services;
  services.inputDialog = Input_from_resources;
  Set_script_editor_services(services);
  Open(kTwoGroups);
  ScriptBuilder log("Log");
  log.Action(4);
  log.Action(4);  // another content than the loaded Log
  ScriptBuilder fresh("Fresh");
  // The script calls one that exists neither in the file nor in the list, which brings the warning
  // checked at the end.
  Set_text(fresh.Action(ACTION_CALL)->values[0], "Nowhere");
  fresh.Action(4);
  // The text has 15 characters, so a length of 16 takes in its closing zero byte as well. The file
  // then holds an identical Report, a Log with other content, the new Fresh, and groups of which
  // Tools clashes with a loaded one.
  const std::string file = std::string("QX_Macro Export", 16) + Record("Report") + Script_bytes(log.get()) +
                           Script_bytes(fresh.get()) + "\x08" + Group("Tools", false, true) +
                           Group("Tools\\Log", true, false) + Group("Tools\\Fresh", true, false) +
                           Group("Extra", false, false) + Group("Extra\\Report", true, false) +
                           Group("Main\\Fresh", true, false) + std::string(1, '\0');
  WriteHostFile(CurrentFolder() + "/in.qxs", file);
  // An ordinary record with its first byte replaced by 9, which the import takes for a newer
  // format.
  WriteHostFile(CurrentFolder() + "/newer.qxs", std::string("QX_Macro Export", 16) + "\x09" + Record("X").substr(1));
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  ui::ResetMessageBoxes();
  ui::QueueMessageBoxAnswer(IDNO);  // the newer format is declined
  ui::QueueMessageBoxAnswer(IDOK);
  ui::QueueMessageBoxAnswer(IDOK);
  ui::QueueMessageBoxAnswer(IDOK);
  // The newer file comes first: declining it must not keep the second file from being imported.
  ui::QueueFileDialogAnswers(current, {u"newer.qxs", u"in.qxs"});
  // Posted, because the name dialogs have to be answered from this thread while the import waits.
  PostMessageW(dialog_, WM_COMMAND, IDC_QL_IMPORT, 0);
  std::vector<std::u16string> offered;
  offered.push_back(Answer_input(u"Log 2"));
  offered.push_back(Answer_input(u"Extra"));  // used by the import itself: asked again
  offered.push_back(Answer_input(u"Tools 2"));
  SendMessageW(dialog_, WM_NULL, 0, 0);  // the import has ended
  // The third question offers "Extra", the name just refused, and not the original "Tools": the
  // dialog comes back with what was typed. Extra is not in the loaded list, but it is a top-level
  // group of the same file.
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"Script Name Conflict: Log", u"Group Name Conflict: Tools",
                                                   u"Group Name Conflict: Extra"}));
  const auto boxes = ui::TakeMessageBoxes();
  std::u16string typed(current);
  // The messages show paths with forward slashes, so the expected text is turned the same way.
  std::replace(typed.begin(), typed.end(), u'\\', u'/');
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, u"Import Warning");
  EXPECT_EQ(boxes[1].caption, u"Import Error");
  EXPECT_EQ(boxes[1].text, u"The script contains features not supported by this version of Telnet.  You need to "
                           u"upgrade to a newer version of Telnet that supports these features.\r\n\r\n" +
                               typed + u"/newer.qxs");
  EXPECT_EQ(boxes[2].caption, u"Import");
  EXPECT_EQ(boxes[2].text, u"The script list already holds these scripts as the file has them; they were not imported "
                           u"again:\r\n    Report\r\n\r\n" +
                               typed + u"/in.qxs");
  EXPECT_EQ(boxes[3].caption, u"Warning");
  EXPECT_EQ(boxes[3].text, u"Action 1:\n\nCall to non-existing script \"Nowhere\".");
  // Both new scripts stand before the loaded ones, and the later one in the file comes first: Log
  // 2 goes to the front, then Fresh goes before it. Report appears once, as it was not imported
  // again.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Fresh", "Log 2", "Logon", "Report", "Log"}));
  EXPECT_NE(Item(u"Tools\\Logon"), nullptr);
  EXPECT_NE(Item(u"Tools 2\\Log 2"), nullptr);
  EXPECT_NE(Item(u"Tools 2\\Fresh"), nullptr);
  // Main is in both lists, yet it is merged without a question. Fresh therefore ends up with two
  // placements, here and in Tools 2.
  EXPECT_NE(Item(u"Main\\Fresh"), nullptr);
  EXPECT_NE(Item(u"Extra\\Report"), nullptr) << "the loaded Report takes the imported placement";
  // The loaded Tools has taken in nothing from the group of the same name in the file.
  EXPECT_EQ(Item(u"Tools\\Fresh"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  const std::vector<std::string> paths = Paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "Tools 2\\Log 2*"), paths.end());
  Set_script_editor_services({});
}

// Cancel on a group conflict drops the imported group; its scripts go to
// Main.
TEST_F(MainDialogTest, AGroupConflictCancelledLeavesItsScriptsInMain) {
  ScriptEditorServices services;
  services.inputDialog = Input_from_resources;
  Set_script_editor_services(services);
  Open(kTwoGroups);
  // The script itself has no conflict; only its group clashes with the loaded Tools.
  const std::string file = std::string("QX_Macro Export", 16) + Record("Other") + "\x08" +
                           Group("Tools", false, false) + Group("Tools\\Other", true, false) + std::string(1, '\0');
  WriteHostFile(CurrentFolder() + "/other.qxs", file);
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  ui::QueueFileDialogAnswer(std::u16string(current) + u"\\other.qxs");
  PostMessageW(dialog_, WM_COMMAND, IDC_QL_IMPORT, 0);
  // The empty answer cancels the question, which gives up the group but not the import of the
  // script.
  EXPECT_EQ(Answer_input(u""), u"Group Name Conflict: Tools");
  SendMessageW(dialog_, WM_NULL, 0, 0);
  EXPECT_NE(Item(u"Main\\Other"), nullptr);
  EXPECT_EQ(Item(u"Tools\\Other"), nullptr);
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
  Set_script_editor_services({});
}

// The proposed text file name is the script's with the characters a file
// name cannot hold turned into "-"; a write that fails is told.
TEST_F(MainDialogTest, SaveAsTextNamesTheFileAfterTheScript) {
  // The name has two characters that a file name cannot hold. In the tree path the slash is part
  // of the name, since only a backslash separates the parts.
  Open(Record("A/B:C") + Record("Plain"));
  Select(u"Main\\A/B:C");
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::u16string folder = std::u16string(current) + u"\\";
  ui::TakeFileDialogs();
  ui::QueueFileDialogAnswer(folder + u"A-B-C.qxt");
  // Sent, so the command is over when this returns; the file dialog takes its answer from the
  // queue and does not wait for a person.
  SendMessageW(dialog_, WM_COMMAND, IDC_QL_SAVE_AS_TEXT, 0);
  auto dialogs = ui::TakeFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].initialFile, u"A-B-C.qxt");
  EXPECT_EQ(dialogs[0].title, u"Create the Script File");
  EXPECT_EQ(dialogs[0].filter, u"Script Text Files (*.qxt)|*.qxt");
  EXPECT_EQ(dialogs[0].defaultExtension, u"qxt");
  // FF FE is the byte order mark of little-endian UTF-16, the encoding the text is saved in.
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/A-B-C.qxt").substr(0, 2), "\xFF\xFE");

  ui::ResetMessageBoxes();
  ui::QueueMessageBoxAnswer(IDOK);
  // The folder "missing" is never created, so the file cannot be opened and the write fails.
  ui::QueueFileDialogAnswer(folder + u"missing\\A-B-C.qxt");
  SendMessageW(dialog_, WM_COMMAND, IDC_QL_SAVE_AS_TEXT, 0);
  const auto boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"An error occurred while saving the script as text.");
  EXPECT_EQ(boxes[0].caption, u"Export Error");
  EXPECT_EQ(Close(IDC_QL_DONE), IDOK);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Runs Quillet as a whole through Run_quillet, with the files in the test's current folder, where
// MainDialogTest fills the store itself. Each test starts it on its own thread and joins that
// before it reads the exit code or the files.
class QuilletRunTest : public DesktopTest {
 protected:
  ui::HoldDialogs hold_;
};

// Saving that fails is told with the file and the reason, and the editor
// comes back with nothing lost; SCRIPTS.BIN keeps what it held.
TEST_F(QuilletRunTest, AFailedSaveIsToldAndTheEditorComesBack) {
  WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", Termcfg());
  const std::string old = Record("Kept") + Record("Other");
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", old);
  // A read-only file can be loaded but not replaced, so loading works and only the save at Done
  // fails.
  ASSERT_TRUE(SetFileAttributesW(u"SCRIPTS.BIN", FILE_ATTRIBUTE_READONLY));
  int code = 0;
  std::thread run([&] { code = Run_quillet(GetModuleHandleW(nullptr), u"\"Other\" -ExitCode"); });
  HWND main = ui::WaitForDialog(ui::ByTemplate(IDD_QUILLET_MAIN));
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_COMMAND, IDC_QL_DONE, 0);
  HWND box = ui::WaitForDialog(ui::ByCaption(u"Save Error"));
  ASSERT_NE(box, nullptr);
  ui::ClickButton(box, IDOK);
  ui::WaitForDialogEnd(box);
  std::string told;
  for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
    if (ended.messageBox) told = NarrowUtf8(ended.text);
  // The file name has to stand directly before the blank line and the system's reason, so one
  // search checks both and their order.
  EXPECT_NE(told.find("SCRIPTS.BIN\r\n\r\nAccess is denied"), std::string::npos) << told;
  // This is a second dialog, opened after the first one ended with Done, and so its handle has to
  // be looked up again.
  HWND again = ui::WaitForDialog(ui::ByTemplate(IDD_QUILLET_MAIN));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(ui::TreeItemByPath(GetDlgItem(again, IDC_QL_TREE), u"Main\\Kept"), nullptr);
  // What the failed save left unwritten is still asked about.
  PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
  HWND ask = ui::WaitForDialog(ui::ByCaption(u"Discard Changes?"));
  EXPECT_NE(ask, nullptr);
  if (ask) ui::ClickButton(ask, IDYES);
  run.join();
  // The position is returned although the dialog ended by Cancel: it counts from 0 in the sorted
  // list, where Other is second.
  EXPECT_EQ(code, 1);  // Kept, Other: Other was pre-selected
  // Compared byte for byte, so even a partly written file would be noticed.
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN"), old);
}

// Started from a fresh folder, Quillet names the file that stops it or that
// is damaged, where it was looked for and what to do; a damaged SCRIPTS.BIN
// stops it before Done could replace the file with the part it could read.
TEST_F(QuilletRunTest, AMissingOrDamagedFileIsNamedWithWhereItWasLookedFor) {
  WCHAR buffer[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, buffer);
  const std::u16string here = buffer;
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u16string program = buffer;
  // Cuts the file name off and keeps the folder; either kind of slash may come last in the path.
  program.erase(program.find_last_of(u"\\/"));
  const std::u16string notLoaded = u"The file SCRIPTS.BIN could not be loaded.\n\n";
  const std::u16string leftAlone = u"\n\nQuillet ends and leaves the file as it is, since saving would replace it with "
                                   u"what could be read. Put a good copy in its place, or move it aside to start with "
                                   u"no scripts.";
  // A good record, a damaged one, then another good one. The letter g ends the escape before it,
  // being no hexadecimal digit. The message counts only the script before the damage, so Lost is
  // not searched for behind it.
  const std::string damagedScripts = Record("First") + "\x08\x63garbage" + Record("Lost");
  struct Case {
    const char* name;
    const char* termcfg;  // none when null
    std::string scripts;
    std::u16string caption, text;
    bool opens;
  };
  // The byte named in the second case is the length of the first record, since the damage begins
  // right behind it. When the damage is at the very start, the message says "its first record" in
  // place of a position and a count. A damaged TERMCFG.BIN only brings a warning, and Quillet
  // opens all the same.
  const std::vector<Case> cases = {
      {"no TERMCFG.BIN here or beside the program", nullptr, "", u"File Error",
       u"Quillet found no terminal configuration TERMCFG.BIN, neither as " + here +
           u"\\TERMCFG.BIN (the folder Quillet was started in) nor as " + program +
           u"\\TERMCFG.BIN (the program's folder). SCRIPTS.BIN is kept beside it, so the file SCRIPTS.BIN could not "
           u"be loaded.\n\nStart Quillet in the folder that holds TERMCFG.BIN, or make one there first: Drovel saves it.",
       false},
      {"a damaged SCRIPTS.BIN", "", damagedScripts, u"File Error",
       notLoaded + here + u"\\SCRIPTS.BIN is damaged: its record at byte " +
           WidenUtf8(std::to_string(Record("First").size())) +
           u", after 1 script read whole, is no script." + leftAlone,
       false},
      {"a SCRIPTS.BIN that starts with no script", "", "\x08\x63garbage", u"File Error",
       notLoaded + here + u"\\SCRIPTS.BIN is damaged: its first record is no script." + leftAlone,
       false},
      {"a damaged TERMCFG.BIN", "x", Record("Kept"), u"File Warning",
       u"The terminal configuration " + here + u"\\TERMCFG.BIN is damaged: it is no terminal configuration file. "
           u"Quillet edits SCRIPTS.BIN of this folder all the same, but the terminal will not take the settings of "
           u"this TERMCFG.BIN: put a good copy in its place, or save a new configuration there as TERMCFG.BIN with "
           u"Drovel.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the previous case would otherwise still be there in a case that needs it absent.
    std::filesystem::remove(CurrentFolder() + "/TERMCFG.BIN");
    if (c.termcfg) WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", c.termcfg);
    WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", c.scripts);
    int code = -1;
    std::thread run([&] { code = Run_quillet(GetModuleHandleW(nullptr), u""); });
    HWND box = ui::WaitForDialog(ui::ByCaption(c.caption));
    // Not a fatal check, so that the thread is still joined below when the box does not come.
    EXPECT_NE(box, nullptr);
    if (box) {
      ui::ClickButton(box, IDOK);
      ui::WaitForDialogEnd(box);
    }
    std::vector<std::u16string> told;
    for (const ui::EndedDialog& ended : ui::TakeEndedDialogs())
      if (ended.messageBox) told.push_back(ended.text);
    // The paths read as they are typed on this machine.
    std::u16string typed = c.text;
    std::replace(typed.begin(), typed.end(), u'\\', u'/');
    EXPECT_EQ(told, std::vector<std::u16string>{typed});
    // Where no dialog should open, a look without waiting is enough, because the message box has
    // already been answered; only the opening case has to wait.
    HWND main = c.opens ? ui::WaitForDialog(ui::ByTemplate(IDD_QUILLET_MAIN)) : ui::FindDialog(ui::ByTemplate(IDD_QUILLET_MAIN));
    EXPECT_EQ(main != nullptr, c.opens);
    if (main) PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
    run.join();
    EXPECT_EQ(code, c.opens ? 0 : kQuilletCouldNotStart);
    // Holds for each case, whether Quillet refused to start or was opened and cancelled.
    EXPECT_EQ(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN"), c.scripts);
  }
}

// Drags the frame twice: once to see that only the height follows, and once far beyond the lower
// limit of the height.
TEST_F(QuilletRunTest, TheDialogSizesInHeightOnlyWithTheButtonsAtTheBottom) {
  WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", Termcfg());
  std::thread run([&] { Run_quillet(GetModuleHandleW(nullptr), u""); });
  HWND main = ui::WaitForDialog(ui::ByTemplate(IDD_QUILLET_MAIN));
  ASSERT_NE(main, nullptr);
  const auto rect_of = [&](HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  };
  // The injected pointer reaches the dialog's thread in its own time: wait
  // (at most 10 s) until its height is the wanted one.
  const auto wait_height = [&](LONG height) {
    // Polls every 10 ms and gives up quietly; the comparison after the call then reports the
    // height that was reached.
    for (int i = 0; i < 1000 * Wait_scale() && rect_of(main).bottom - rect_of(main).top != height; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // Taken before the first drag, as all later comparisons refer to these. The rectangles are in
  // screen coordinates.
  const RECT before = rect_of(main), done = rect_of(GetDlgItem(main, IDC_QL_DONE)),
             tree = rect_of(GetDlgItem(main, IDC_QL_TREE));
  // A person drags the bottom right corner of the frame.
  ui::DragFrom(POINT{before.right - 1, before.bottom - 1}, POINT{before.right + 199, before.bottom - 61});
  // The pointer went 200 to the right and 60 up: from right - 1 to right + 199 and from bottom - 1
  // to bottom - 61. Only the 60 may show in the size.
  wait_height(before.bottom - before.top - 60);
  const RECT after = rect_of(main);
  EXPECT_EQ(after.right - after.left, before.right - before.left);  // the width stays
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top - 60);
  const RECT doneAfter = rect_of(GetDlgItem(main, IDC_QL_DONE)), treeAfter = rect_of(GetDlgItem(main, IDC_QL_TREE));
  EXPECT_EQ(doneAfter.top - done.top, -60);
  // Measured from the frame's left edge, so the check would hold even if the dialog had moved.
  EXPECT_EQ(doneAfter.left - after.left, done.left - before.left);
  // The tree alone takes up the change in height, while the button keeps its distance from the
  // bottom.
  EXPECT_EQ((treeAfter.bottom - treeAfter.top) - (tree.bottom - tree.top), -60);
  ui::DragFrom(POINT{after.right - 1, after.bottom - 1}, POINT{after.right - 1, after.top + 10});
  // The drag asks for a height of about 11, but the dialog stops at half the height it opened
  // with, not half the present one: opened at 500 and now 440, it would stop at 250.
  wait_height((before.bottom - before.top) / 2);
  EXPECT_EQ(rect_of(main).bottom - rect_of(main).top, (before.bottom - before.top) / 2);
  PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
  run.join();
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// The input dialog that asks new script and group names comes from
// Quillet's own resources, with the client's procedure.
TEST_F(QuilletRunTest, TheInputDialogAsksANameFromQuilletsResources) {
  WCHAR value[100] = u"Old";
  // The limit of 99 characters leaves room for the closing zero in the buffer of 100. The dialog
  // writes its result into value, so both must outlive the thread that runs it.
  InputDialogData data{nullptr, u"Enter a new group name:", u"Group Name Conflict", value, 1, 99, 0, 0, 0, 0};
  int accepted = 0;
  std::thread run([&] { accepted = Run_input_dialog(GetModuleHandleW(nullptr), data); });
  HWND input = ui::WaitForDialog(ui::ByTemplate(IDD_INPUT_DIALOG));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(ui::ControlText(input, IDC_INPUT_PROMPT), u"Enter a new group name:");
  EXPECT_EQ(ui::ControlText(input, IDC_INPUT_EDIT), u"Old");
  ui::SetControlText(input, IDC_INPUT_EDIT, u"");
  // OK follows the text as it changes, so an empty name cannot be confirmed.
  EXPECT_FALSE(ui::ControlEnabled(input, IDOK));
  ui::SetControlText(input, IDC_INPUT_EDIT, u"Tools 2");
  ui::ClickButton(input, IDOK);
  // Only after this may accepted and value be read, since the other thread writes them.
  run.join();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(std::u16string(value), u"Tools 2");
}

}  // namespace
}  // namespace qx::test
