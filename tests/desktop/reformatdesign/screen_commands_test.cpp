// The screen list commands, run through the document's command map as the
// menus and accelerators run them, with the screen tree's marks where a
// command acts on the screens marked there.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/screen_commands.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/mfc/help.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

// Screens comes first in a test, then Tree_marking where marks are needed, because the tree items
// hold pointers to the screens made there. Commands act on the marked screens, or on the current
// one when nothing is marked.
class ScreenCommands : public GridmorphTreeTest {
 protected:
  // Screens of those names, the first current, the loaded state recorded.
  void Screens(const std::vector<std::string>& names) {
    // Widening the name character by character is right for ASCII names only. The first three
    // cells read "SCR" on each of these screens, which is the text Give_test verifies.
    for (const std::string& name : names) Add(Screen_of({u"SCREEN " + std::u16string(name.begin(), name.end())}, name));
    doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
    // This puts the undo position at 0, so a test expects 1 after a single recorded change and 0
    // when nothing was recorded.
    doc_.PushUndoState(true);
  }
  // Counts from 0 in the present list order. After a move, copy or deletion the same index may
  // name another screen, so a test that follows one screen keeps its pointer.
  CScreenGroup* At(int index) { return doc_.ScreenAt(index); }
  // Gives a screen a test, so that it has rules (and a save finding).
  static void Give_test(CScreenGroup* screen) {
    // The screen gets a test but nothing to do, which is what raises the finding on leaving or
    // saving it and the question on deleting it.
    Append_text_matches(screen->Tests(), 0, 0, 3, *screen->m_pCaptured);
  }
  // The frame's tree with one item per screen, those of `marked` marked.
  void Tree_marking(const std::vector<int>& marked) {
    // Marks go by position in the list at the time of the call, counted from 0. Items are added to
    // the tree and not replaced, so this is called once in a test.
    int index = 0;
    for (CScreenGroup* screen = doc_.m_pFirstScreen; screen; screen = screen->m_pNext, ++index) {
      HTREEITEM item = Insert(TVI_ROOT, u"screen", reinterpret_cast<LPARAM>(screen));
      pane_.Mark(item, std::find(marked.begin(), marked.end(), index) != marked.end());
    }
  }
};

TEST_F(ScreenCommands, NextScreenWithAFindingStaysOnNoAndMovesOnYes) {
  Screens({"A\\1", "A\\2"});
  Give_test(At(0));  // tests and nothing to do: a finding
  const int counter = doc_.m_nChangeCounter;
  // No keeps the user on the screen with the finding; the Yes queued further down lets the same
  // command pass.
  ui::QueueMessageBoxAnswer(IDNO);
  Run(ID_NEXT_SCREEN);
  EXPECT_EQ(doc_.m_pCurrentScreen, At(0));
  EXPECT_EQ(doc_.m_nChangeCounter, counter + 1) << "the views are updated in every case";
  ui::QueueMessageBoxAnswer(IDYES);
  Run(ID_NEXT_SCREEN);
  EXPECT_EQ(doc_.m_pCurrentScreen, At(1));
  // One question for each of the two attempts. Reading the boxes also empties the record, which
  // the later check for no question depends on.
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_FALSE(doc_.IsModified()) << "navigation is no change";
  EXPECT_EQ(doc_.m_nUndoPosition, 0);
  Run(ID_FIRST_SCREEN);  // no finding on screen 2: no question
  EXPECT_EQ(doc_.m_pCurrentScreen, At(0));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ScreenCommands, NavigationAndMovesAreEnabledOnlyWhereTheyCanGo) {
  Screens({"A\\1", "A\\2", "A\\3"});
  struct Case {
    int current;
    bool previous, next;
  };
  // Going back and moving back share one condition, a screen before the current one; the forward
  // commands need a screen after it. In a list of three, position 0 has only a next, 1 has both
  // and 2 has only a previous.
  for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
    doc_.m_pCurrentScreen = At(c.current);
    for (UINT id : {ID_PREVIOUS_SCREEN, ID_FIRST_SCREEN, ID_MAKE_PREVIOUS_SCREEN, ID_MAKE_FIRST_SCREEN})
      EXPECT_EQ(Enabled(id), c.previous) << id << " at " << c.current;
    for (UINT id : {ID_NEXT_SCREEN, ID_LAST_SCREEN, ID_MAKE_NEXT_SCREEN, ID_MAKE_LAST_SCREEN})
      EXPECT_EQ(Enabled(id), c.next) << id << " at " << c.current;
    for (UINT id : {ID_MOVE_SCREEN, ID_DUPLICATE_SCREEN, ID_DELETE_SCREENS, ID_RENAME_SCREEN}) EXPECT_TRUE(Enabled(id));
  }
  // Without a current screen there is nothing to act on, so even the commands that do not depend
  // on the position are off.
  doc_.m_pCurrentScreen = nullptr;
  for (UINT id : {ID_MOVE_SCREEN, ID_DUPLICATE_SCREEN, ID_DELETE_SCREENS, ID_RENAME_SCREEN, ID_NEXT_SCREEN})
    EXPECT_FALSE(Enabled(id)) << id;
}

// Each reordering: the screen lands in its new place and takes the
// collection of the neighbour the command names.
TEST_F(ScreenCommands, ReorderingTakesTheReferenceNeighboursCollection) {
  struct Case {
    UINT command;
    int current;
    std::vector<std::string> expected;
  };
  // Positions count from 0 in A\1, A\2, B\3, C\4. Make Next at 1 takes A\2 past B\3, and it
  // becomes B\2; Make Previous at 2 puts B\3 behind A\1, and it becomes A\3.
  const Case cases[] = {
      {ID_MAKE_PREVIOUS_SCREEN, 2, {"A\\1", "A\\3", "A\\2", "C\\4"}},  // the screen now before it
      {ID_MAKE_PREVIOUS_SCREEN, 1, {"A\\2", "A\\1", "B\\3", "C\\4"}},  // became first: the one passed
      {ID_MAKE_NEXT_SCREEN, 1, {"A\\1", "B\\3", "B\\2", "C\\4"}},      // the one passed
      {ID_MAKE_FIRST_SCREEN, 3, {"A\\4", "A\\1", "A\\2", "B\\3"}},     // the former first
      {ID_MAKE_LAST_SCREEN, 0, {"A\\2", "B\\3", "C\\4", "C\\1"}},      // the former last
  };
  for (const Case& c : cases) {
    doc_.DeleteAllScreens();
    Screens({"A\\1", "A\\2", "B\\3", "C\\4"});
    // The pointer is kept because At(c.current) names a different screen once the command has run.
    CScreenGroup* moved = At(c.current);
    doc_.m_pCurrentScreen = moved;
    Run(c.command);
    EXPECT_EQ(Names(), c.expected) << c.command << " at " << c.current;
    EXPECT_EQ(doc_.m_pCurrentScreen, moved) << "the moved screen stays current";
    // Moves at either end of the list must also keep the last pointer and the closing null link
    // right, since appending works from them.
    EXPECT_EQ(doc_.m_pLastScreen, At(3));
    EXPECT_EQ(doc_.m_pLastScreen->m_pNext, nullptr);
    EXPECT_TRUE(doc_.IsModified());
    // Fatal, because the next line reads slot 1.
    ASSERT_EQ(doc_.m_nUndoPosition, 1);
    // A negative m_nPosition marks a snapshot of all screens; zero or more marks a snapshot of a
    // single screen, as after a rename.
    EXPECT_LT(doc_.m_apUndo[1]->m_nPosition, 0) << "a full snapshot";
    doc_.SetModifiedFlag(FALSE);
    // Empties the undo history for the next case. Deleting an empty slot is harmless, and -1 makes
    // the next snapshot land in slot 0 again.
    for (int slot = 0; slot < kUndoSlots; ++slot) {
      delete doc_.m_apUndo[slot];
      doc_.m_apUndo[slot] = nullptr;
    }
    doc_.m_nUndoPosition = -1;
  }
}

TEST_F(ScreenCommands, AMoveThatCannotHappenRunsNoChangeStep) {
  Screens({"A\\1", "B\\2"});
  const int counter = doc_.m_nChangeCounter;
  // The first screen cannot go further forward, nor the last one further back. Each of the four
  // commands has to leave names, counter and undo history alone.
  doc_.m_pCurrentScreen = At(0);
  Run(ID_MAKE_PREVIOUS_SCREEN);
  Run(ID_MAKE_FIRST_SCREEN);
  doc_.m_pCurrentScreen = At(1);
  Run(ID_MAKE_NEXT_SCREEN);
  Run(ID_MAKE_LAST_SCREEN);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "B\\2"}));
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(doc_.m_nChangeCounter, counter);
  EXPECT_EQ(doc_.m_nUndoPosition, 0) << "no snapshot of a change that did not happen";
}

TEST_F(ScreenCommands, MovingTheLastScreenKeepsTheListSoALaterImportAppendsAfterTheRealLast) {
  Screens({"A\\1", "B\\2", "C\\3"});
  // C\3 leaves the end of the list, lands after A\1 and is renamed A\3. B\2 becomes the new last
  // screen.
  EXPECT_TRUE(doc_.MoveScreensInto({At(2)}, "A"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\3", "B\\2"}));
  EXPECT_EQ(doc_.m_pLastScreen, At(2));
  EXPECT_EQ(doc_.ScreenCount(), 3);
  Write(Path(u"more.qxtsc"), Capture_file({Screen_of({u"NEW"}, "D\\4")}));
  // Both answers are registered before the import, because its dialogs are modal and ImportFile
  // returns only when they are closed.
  ui::OnDialog(ui::ByTemplate(IDD_IMPORT_CONFIRM), [](HWND window) { ui::ClickButton(window, IDC_IMPORT_MERGE); });
  ui::OnDialog(ui::ByTemplate(IDD_SELECT_COLLECTION), [](HWND window) {
    HWND tree = GetDlgItem(window, IDC_COLLECTION_TREE);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ui::ClickButton(window, IDOK);  // "Use Default Collections"
  });
  ASSERT_TRUE(doc_.ImportFile(Path(u"more.qxtsc").c_str()));
  // Had the last pointer stayed on the moved screen, D\4 would have been linked behind A\3 and B\2
  // would have dropped out of the list.
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\3", "B\\2", "D\\4"}));
  EXPECT_EQ(doc_.m_pLastScreen, At(3));
}

// Where Move Screen puts a screen moved into A\B: after the first run of
// the screens that match A\B best (A when none is in A\B).
TEST_F(ScreenCommands, MoveScreenPlacesAfterTheFirstRunOfTheBestMatch) {
  struct Case {
    std::vector<std::string> names;  // the one ending in 9 is moved
    std::string into;
    std::vector<std::string> expected;
  };
  // In the first case A\2 matches only A, while A\B\3 and A\B\4 match fully, so the screen goes
  // after A\B\4. In the third the first run is A\B\1 alone, so it lands there and not after A\B\3.
  const Case cases[] = {
      {{"X\\1", "A\\2", "A\\B\\3", "A\\B\\4", "C\\5", "Z\\9"}, "A\\B",
       {"X\\1", "A\\2", "A\\B\\3", "A\\B\\4", "A\\B\\9", "C\\5"}},
      {{"X\\1", "A\\2", "A\\3", "C\\4", "Z\\9"}, "A\\B", {"X\\1", "A\\2", "A\\3", "A\\B\\9", "C\\4"}},
      {{"A\\B\\1", "X\\2", "A\\B\\3", "Z\\9"}, "A\\B", {"A\\B\\1", "A\\B\\9", "X\\2", "A\\B\\3"}},
      {{"X\\1", "Y\\2", "Z\\9"}, "A\\B", {"X\\1", "Y\\2", "A\\B\\9"}},  // no match: after the last
      {{"Z\\9"}, "A\\B", {"A\\B\\9"}},                                    // alone
      {{"A\\B\\1", "A\\B\\9", "C\\2"}, "A\\B", {"A\\B\\1", "A\\B\\9", "C\\2"}},  // already there
  };
  for (const Case& c : cases) {
    doc_.DeleteAllScreens();
    Screens(c.names);
    // The search below has no end check, so each case needs a screen whose name ends in 9.
    CScreenGroup* moved = doc_.m_pFirstScreen;
    while (moved->m_pCaptured->name.back() != '9') moved = moved->m_pNext;
    // Read before the move, because moving changes the name.
    const bool already = moved->m_pCaptured->name == "A\\B\\9";
    // The return value tells whether anything changed. A lone Z\9 counts as changed, since its
    // collection does, although its place stays the same.
    EXPECT_EQ(doc_.MoveScreensInto({moved}, c.into), !already);
    EXPECT_EQ(Names(), c.expected) << c.names.size();
    // Walks the links to find the true end, independently of the pointer being checked.
    const CScreenGroup* last = doc_.m_pFirstScreen;
    while (last->m_pNext) last = last->m_pNext;
    EXPECT_EQ(doc_.m_pLastScreen, last);
  }
}

TEST_F(ScreenCommands, MoveScreenAsksForTheCollectionAndMovesTheMarkedScreens) {
  Screens({"A\\1", "B\\2", "C\\3", "B\\4"});
  Tree_marking({1, 3});
  ui::OnDialog(ui::ByTemplate(IDD_SELECT_COLLECTION), [](HWND window) {
    HWND tree = GetDlgItem(window, IDC_COLLECTION_TREE);
    // Only "New Collection" besides the tree's labels: choose it.
    auto last = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // Steps through the top-level items until there is no next one, which leaves `last` on the
    // final entry.
    for (HTREEITEM next = last; next;
         next = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(next))))
      last = next;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(last));
    // Registered before OK is pressed, since that click opens the second dialog inside the first.
    ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), [](HWND add) {
      ui::TypeText(add, IDC_COLLECTION_NAME, u"A");
      ui::ClickButton(add, IDOK);
    });
    ui::ClickButton(window, IDOK);
  });
  Run(ID_MOVE_SCREEN);
  // Both marked screens follow A\1 in their former order, and the single undo step covers them
  // together.
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\2", "A\\4", "C\\3"}));
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(doc_.m_nUndoPosition, 1);

  ui::OnDialog(ui::ByTemplate(IDD_SELECT_COLLECTION), [](HWND window) { ui::ClickButton(window, IDCANCEL); });
  Run(ID_MOVE_SCREEN);
  EXPECT_EQ(doc_.m_nUndoPosition, 1) << "cancelled: nothing";
}

TEST_F(ScreenCommands, DeletingThreeWithNoOnTheSecondDeletesTheFirstAndOneUndoBringsItBack) {
  Screens({"A\\1", "A\\2", "A\\3", "A\\4"});
  Give_test(At(1));
  // ChangeStep follows each edit: once after the test given to the second screen, once after the
  // comment set below.
  doc_.ChangeStep(true);
  // An earlier edit that the undo of the deletion must keep.
  doc_.m_pCurrentScreen = At(3);
  ::gridmorph::Set_screen_comment(*At(3)->m_pCaptured, "kept");
  doc_.ChangeStep(false);
  // The first screen has no rules and goes without a question. The second has a test, so it is
  // asked about, and No also ends the run before the third.
  Tree_marking({0, 1, 2});
  doc_.m_pCurrentScreen = At(0);
  ui::QueueMessageBoxAnswer(IDNO);
  Run(ID_DELETE_SCREENS);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\2", "A\\3", "A\\4"}));
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 3) << "its tree entry goes with it";
  const std::vector<qx::ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"If you delete this screen, you will also delete the modifications and/or verifications associated with "
            u"this screen.\n\nAre you sure you want to delete this screen?");
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_EQ(doc_.m_pCurrentScreen, At(0)) << "the successor of the deleted current screen";
  EXPECT_TRUE(doc_.IsModified());
  // Screens left the position at 0; the two ChangeStep calls and the deletion bring it to 3.
  ASSERT_EQ(doc_.m_nUndoPosition, 3) << "the deletion has its own snapshot";
  doc_.Undo();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\2", "A\\3", "A\\4"}));
  EXPECT_EQ(At(3)->m_pCaptured->comment, "kept") << "the earlier edit survives";

  // No on the first: nothing deleted, nothing recorded.
  doc_.m_pCurrentScreen = At(1);
  // With no marks the command falls back to the current screen, A\2, which has a test and
  // therefore asks. No as the first answer must leave the undo position as it was.
  const int position = doc_.m_nUndoPosition;
  pane_.UnmarkAll();
  ui::QueueMessageBoxAnswer(IDNO);
  Run(ID_DELETE_SCREENS);
  EXPECT_EQ(doc_.ScreenCount(), 4);
  EXPECT_EQ(doc_.m_nUndoPosition, position);
}

TEST_F(ScreenCommands, DuplicateInsertsTheCopyAfterTheCurrentScreenAndSaysSo) {
  Screens({"A\\1", "A\\2"});
  Give_test(At(0));
  Run(ID_DUPLICATE_SCREEN);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\1 (2)", "A\\2"})) << "the copy has a name of its own";
  EXPECT_EQ(doc_.m_pCurrentScreen, At(1));
  EXPECT_TRUE(At(1)->HasTests());
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{
                         u"The current screen is the duplicate screen.\nThe original screen is the previous screen."}));
  // Back on the original: the new copy is put directly after it, ahead of the older copy, and
  // takes 3 because 2 is in use.
  doc_.m_pCurrentScreen = At(0);
  Run(ID_DUPLICATE_SCREEN);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\1", "A\\1 (3)", "A\\1 (2)", "A\\2"}))
      << "the next number no screen has";
  Boxes();
  // A\2 is the end of the list at this point, so its copy has to take over the last pointer.
  doc_.m_pCurrentScreen = At(3);
  Run(ID_DUPLICATE_SCREEN);
  EXPECT_EQ(doc_.m_pLastScreen, At(4)) << "a copy of the last screen is the new last";
  EXPECT_EQ(Names().back(), "A\\2 (2)");
  // Three duplicates, each recorded once.
  EXPECT_EQ(doc_.m_nUndoPosition, 3);
}

TEST_F(ScreenCommands, RenameShowsTheNameInTheTitleAndIgnoresTheSameName) {
  Screens({"Orders\\Entry"});
  ui::OnDialog(ui::ByTemplate(IDD_RENAME_SCREEN), [](HWND window) {
    // The dialog shows only the part after the collection: "Entry" out of Orders\Entry.
    WCHAR title[128] = {};
    GetWindowTextW(window, title, 128);
    EXPECT_EQ(std::u16string(title), u"Rename Screen - \"Entry\"");
    EXPECT_EQ(ui::ControlText(window, IDC_RENAME_SCREEN_NAME), u"Entry");
    ui::ClickButton(window, IDOK);  // the same name
  });
  Run(ID_RENAME_SCREEN);
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(doc_.m_nUndoPosition, 0) << "no snapshot";

  ui::OnDialog(ui::ByTemplate(IDD_RENAME_SCREEN), [](HWND window) {
    // The box is cleared first so that the typed text replaces the name. The 101 characters are
    // typed and not set, because an edit control's limit applies to typing; one of them is
    // refused.
    ui::SetControlText(window, IDC_RENAME_SCREEN_NAME, u"");
    ui::TypeText(window, IDC_RENAME_SCREEN_NAME, std::u16string(101, u'n'));
    EXPECT_EQ(ui::ControlText(window, IDC_RENAME_SCREEN_NAME).size(), 100u);
    ui::ClickButton(window, IDC_RENAME_SCREEN_HELP);
    ui::ClickButton(window, IDOK);
  });
  // Drops earlier requests, so the count of one below belongs to this dialog's Help button.
  qx::mfc::TakeHelpRequests();
  Run(ID_RENAME_SCREEN);
  const std::vector<qx::mfc::HelpRequest> help = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].data, 0x200DEu);
  // The collection survives the rename; only the screen's own part is replaced.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Orders\\" + std::string(100, 'n')}));
  ASSERT_EQ(doc_.m_nUndoPosition, 1);
  EXPECT_GE(doc_.m_apUndo[1]->m_nPosition, 0) << "a single-screen snapshot";

  ui::OnDialog(ui::ByTemplate(IDD_RENAME_SCREEN), [](HWND window) {
    ui::SetControlText(window, IDC_RENAME_SCREEN_NAME, u"");
    ui::ClickButton(window, IDOK);
  });
  Run(ID_RENAME_SCREEN);
  EXPECT_EQ(doc_.m_nUndoPosition, 1) << "an empty name changes nothing";
}

}  // namespace
}  // namespace qx::test::gridmorph
