// The document's model: names, the comparison of captured screens, item
// list moves, the undo ring, selection stepping and the context menus.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/screen_names.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

using ::gridmorph::Equals;
using ::gridmorph::Split_screen_path;

// Each row gives a full path and the collection and name it must split into. For "A\S\" the final
// backslash has no character after it, so the split falls on the earlier one and gives "A" and
// "S\". For "\S" the split leaves an empty collection, just as a path with no usable backslash
// does.
TEST(ScreenPath, SplitsAtTheLastBackslashThatACharacterFollows) {
  struct Case {
    std::string path, collection, name;
  };
  const Case cases[] = {
      {"A\\B\\S", "A\\B", "S"},
      {"Screen 1", "", "Screen 1"},
      {"S\\", "", "S\\"},            // a trailing backslash is part of the name
      {"A\\S\\", "A", "S\\"},
      {"X:", "", "X:"},              // no drives
      {"C:\\Folder\\Name", "C:\\Folder", "Name"},
      {"\\S", "", "S"},
      {"", "", ""},
  };
  // The path is streamed into both expectations so that a failure names the row it came from.
  for (const Case& c : cases) {
    const ::gridmorph::ScreenPath path = Split_screen_path(c.path);
    EXPECT_EQ(path.collection, c.collection) << c.path;
    EXPECT_EQ(path.name, c.name) << c.path;
  }
}

TEST(ScreenPath, NamesAreCutAt260UnitsOnACharacterBoundary) {
  CapturedScreen screen;
  screen.name = "Coll\\Old";
  ::gridmorph::Set_screen_name(screen, std::string(300, 'n'));
  // The 260 units cover the whole path, not just the new name: "Coll\" takes 5, so 255 of the 300
  // letters remain. Only the part after the collection is replaced.
  EXPECT_EQ(screen.name.size(), 260u);
  EXPECT_EQ(screen.name.substr(0, 5), "Coll\\");
  // U+1F600 takes two units: 129 of them fill 258, the 130th still fits,
  // a 131st would not.
  std::string faces;
  for (int i = 0; i < 131; ++i) faces += "\xF0\x9F\x98\x80";
  // Each face is 4 bytes in UTF-8 but two units, so the 131 faces need 262 units and one must go.
  // The result is counted in bytes: 130 * 4 = 520.
  EXPECT_EQ(::gridmorph::Cut_to_units(faces, 260).size(), 130u * 4);
  // The accented letter is two bytes but one unit, so the text is 4 bytes long and still fits a
  // limit of 3. With a limit of 2 the letter has to go whole; a cut by bytes would split it.
  EXPECT_EQ(::gridmorph::Cut_to_units("ab\xC3\xA9", 3), "ab\xC3\xA9");
  EXPECT_EQ(::gridmorph::Cut_to_units("ab\xC3\xA9", 2), "ab");
}

TEST(CapturedScreenEquals, ThePartialComparisonLooksOnlyAtTheScreenItself) {
  CapturedScreen a = Screen_of({u"Sign On", u"User"}, "One");
  CapturedScreen b = a;
  b.name = "Two";
  b.session = 3;
  b.time[0] = 2027;
  b.hostProfile = "OTHER";
  // Name, session, time and host profile all differ at this point, and the partial comparison
  // ignores the four of them. The same pair fails the full comparison.
  EXPECT_TRUE(Equals(a, b, false));
  EXPECT_FALSE(Equals(a, b, true));
  // Starting again from a copy of a leaves the comment as the one difference, so the next result
  // depends on it alone.
  b = a;
  b.comment = "noted";
  EXPECT_TRUE(Equals(a, b, true)) << "a comment counts only when both have one";
  b.characters[3] = u'X';
  EXPECT_FALSE(Equals(a, b, false));
  b = a;
  // The extra field changes no character, so the field list must be compared in its own right. The
  // cursor column below is isolated the same way.
  b.fields.push_back(CapturedField{1, 0, 4, {}, 1});
  EXPECT_FALSE(Equals(a, b, false));
  b = a;
  b.cursorColumn = 1;
  EXPECT_FALSE(Equals(a, b, false));
}

TEST(ItemLists, MovesRemovalAndCopy) {
  VerificationList list;
  CVerifyScreenTestBase* a = Append_cursor_test(&list, 0, 0, 0, 0);
  CVerifyScreenTestBase* b = Append_cursor_test(&list, 1, 1, 1, 1);
  CVerifyScreenTestBase* c = Append_cursor_test(&list, 2, 2, 2, 2);
  // Writes the list as its letters from head to tail, then "|" and the tail's letter. A move that
  // relinks the nodes but forgets m_pTail therefore shows up as a wrong last letter.
  auto order = [&] {
    std::string text;
    for (CVerifyScreenTestBase* t = list.m_pHead; t; t = t->m_pNext) text += t == a ? 'a' : t == b ? 'b' : 'c';
    return text + (list.m_pTail == c ? "|c" : list.m_pTail == a ? "|a" : "|b");
  };
  // Moving the head earlier changes nothing yet still returns 1, as does moving the tail later.
  // The result says that the item was found in the list, not that the order changed.
  EXPECT_EQ(::gridmorph::Move_earlier(&list, a), 1);
  EXPECT_EQ(order(), "abc|c");
  EXPECT_EQ(::gridmorph::Move_later(&list, c), 1);
  EXPECT_EQ(::gridmorph::Move_later(&list, a), 1);
  EXPECT_EQ(order(), "bac|c");
  EXPECT_EQ(::gridmorph::Move_last(&list, b), 1);
  EXPECT_EQ(order(), "acb|b");
  EXPECT_EQ(::gridmorph::Move_first(&list, c), 1);
  EXPECT_EQ(order(), "cab|b");
  VerificationList* copy = nullptr;
  ASSERT_TRUE(::gridmorph::Copy_list(&list, &copy));
  EXPECT_EQ(copy->Count(), 3);
  // The copy has nodes of its own: its head equals c by value, and its owner is the copy rather
  // than the source list.
  EXPECT_TRUE(copy->m_pHead->IsEqual(c));
  EXPECT_EQ(copy->m_pHead->m_pOwner, copy);
  EXPECT_EQ(::gridmorph::Remove(&list, b), 1);
  // The removed item was the tail, so m_pTail has to step back to a.
  EXPECT_EQ(order(), "ca|a");
  // The copy's head equals c, which is still in the list, but it is a different node. Membership
  // goes by the node itself, so both calls return 0 and leave the list alone.
  EXPECT_EQ(::gridmorph::Remove(&list, copy->m_pHead), 0) << "not in this list";
  EXPECT_EQ(::gridmorph::Move_first(&list, copy->m_pHead), 0);
  ::gridmorph::Destroy(copy);
  ::gridmorph::Clear(&list);
}

TEST(Layout, FirstFreeRowSkipsRowsThatItemsCoverButNotFieldValues) {
  CScreenModifications layout;
  ASSERT_TRUE(layout.SetSize(6, 20, 0));
  EXPECT_EQ(First_free_row(&layout, 1, 0), 0);
  Add_text_item(&layout, 0, 0, false, "Title", 15, kSizeNormal);
  Add_copy_region(&layout, 4, 0, 2, 0, 2, 10, 0, 0, kSizeNormal);
  Add_field_value_item(&layout, 1, 0, 5, "abc");
  // The title covers row 0. Row 1 holds only a field value, which does not count, so it is the
  // first free single row.
  EXPECT_EQ(First_free_row(&layout, 1, 0), 1);
  // The second argument is the number of adjacent rows wanted. The copied region covers rows 2 and
  // 3, so row 1 is too short a gap for two rows and the first fit is rows 4 and 5. No gap holds
  // three rows, hence -1 below.
  EXPECT_EQ(First_free_row(&layout, 2, -1), 4);
  EXPECT_EQ(First_free_row(&layout, 3, -1), -1);
  CScreenModifications* copy = Copy_screen_modifications(&layout);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Screen_modifications_equal(copy, &layout));
  delete copy;
}

TEST(Layout, FieldValuesAreWrittenOverTheScreenImage) {
  CScreenModifications layout;
  ASSERT_TRUE(layout.SetSize(2, 10, 0));
  Add_field_value_item(&layout, 1, 2, 5, "ab");
  CapturedScreen image = Screen_of({u"0123456789", u"0123456789"});
  // Filling every attribute with 7 makes the cells that the field value resets to 0 stand out from
  // those it leaves alone.
  image.attributes.assign(image.attributes.size(), 7);
  Apply_field_values(&layout, image);
  // Row 1 starts at index 10. The value is written at column 2 and padded with blanks to its width
  // of 5, so it replaces columns 2 to 6 and "789" survives. Index 12 is its first cell and 17 the
  // first one after it.
  EXPECT_EQ(std::u16string(image.characters.begin() + 10, image.characters.end()), u"01ab   789");
  EXPECT_EQ(image.attributes[12], 0u);
  EXPECT_EQ(image.attributes[17], 7u);
}

// --- The undo ring ---------------------------------------------------------------------------------

class UndoRing : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    for (const char* name : {"A", "B", "C"}) Add(Screen_of({u"x"}, name));
    // The current screen is set before the snapshot because undo restores it too: going back to
    // position 0 must make A current again.
    doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
    doc_.PushUndoState(true);  // the loaded state
  }
  // A change to a screen's comment with its snapshot kind.
  void Change(int index, const std::string& comment, bool full) {
    // ChangeStep is given no index, so the changed screen must be made current before the call.
    doc_.m_pCurrentScreen = doc_.ScreenAt(index);
    doc_.m_pCurrentScreen->m_pCaptured->comment = comment;
    doc_.ChangeStep(full);
  }
  // One word per screen in list order, with "-" for an empty comment, so a single string shows the
  // state of the whole model.
  std::string Comments() const {
    std::string text;
    for (const CScreenGroup* s = doc_.m_pFirstScreen; s; s = s->m_pNext)
      text += (s->m_pCaptured->comment.empty() ? "-" : s->m_pCaptured->comment) + " ";
    return text;
  }
};

TEST_F(UndoRing, UndoAndRedoWalkSingleAndFullSnapshots) {
  doc_.Undo();
  EXPECT_EQ(doc_.m_nUndoPosition, 0) << "nothing before the loaded state";
  Change(0, "a1", false);  // 1: single
  Change(1, "b2", true);   // 2: full
  Change(2, "c3", false);  // 3: single
  // A changes for the second time. Undoing this must bring back "a1", although the snapshot just
  // before it was taken for a change to C.
  Change(0, "a4", false);  // 4: single
  doc_.Redo();
  EXPECT_EQ(doc_.m_nUndoPosition, 4) << "nothing after the last change";
  const char* expected[] = {"- - - ", "a1 - - ", "a1 b2 - ", "a1 b2 c3 ", "a4 b2 c3 "};
  const char* current[] = {"A", "A", "B", "C", "A"};
  // The model is already in state 4, so the first undo must land on state 3.
  for (int step = 3; step >= 0; --step) {
    doc_.Undo();
    EXPECT_EQ(Comments(), expected[step]) << "undo to " << step;
    EXPECT_EQ(doc_.m_pCurrentScreen->m_pCaptured->name, current[step]) << step;
  }
  for (int step = 1; step <= 4; ++step) {
    doc_.Redo();
    EXPECT_EQ(Comments(), expected[step]) << "redo to " << step;
  }
}

TEST_F(UndoRing, ASingleScreenSnapshotRestoresTheModelAsAfterItsChange) {
  // Two single changes to different screens: undoing the second must bring
  // back the first screen's change, not lose it.
  Change(0, "a1", false);
  Change(1, "b2", false);
  doc_.Undo();
  EXPECT_EQ(Comments(), "a1 - - ");
  doc_.Undo();
  EXPECT_EQ(Comments(), "- - - ");
  doc_.Redo();
  doc_.Redo();
  EXPECT_EQ(Comments(), "a1 b2 - ");
}

TEST_F(UndoRing, UndoingPastAFullChangeBringsBackTheScreensItDeleted) {
  Change(2, "c1", false);
  // A later full change deletes screens; undoing past it rebuilds from the
  // full snapshot before, so position 2 exists again.
  doc_.RemoveScreen(doc_.ScreenAt(2));
  // The screens go from the back, so index 1 still means B after C is removed.
  doc_.RemoveScreen(doc_.ScreenAt(1));
  doc_.ChangeStep(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
  doc_.Undo();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Comments(), "- - c1 ");
}

TEST_F(UndoRing, TheRingKeepsNineteenEarlierStatesAndSlotZeroStaysFull) {
  // The changes rotate over the screens: change 1 goes to B, 2 to C, 3 to A. With the loaded state
  // that makes 26 states, of which the last 20 remain, those after changes 6 to 25.
  for (int change = 1; change <= 25; ++change) Change(change % 3, std::to_string(change), false);
  EXPECT_EQ(doc_.m_nUndoPosition, kUndoSlots - 1);
  ASSERT_NE(doc_.m_apUndo[0], nullptr);
  // Every change here asked for a single snapshot, so slot 0 has to become a full one as older
  // states drop out. Without it, the later single snapshots would have no complete model to build
  // on.
  EXPECT_EQ(doc_.m_apUndo[0]->m_nPosition, -1) << "slot 0 is a full snapshot";
  int undos = 0;
  for (; doc_.CanUndo(); ++undos) doc_.Undo();
  EXPECT_EQ(undos, 19);
  // Slot 0 holds the model as after change 6: 6 on A (index 0), 4 on B, 5 on C.
  EXPECT_EQ(Comments(), "6 4 5 ");
  for (int i = 0; i < 19; ++i) doc_.Redo();
  // The last change to each screen wins: 24 on A, 25 on B and 23 on C.
  EXPECT_EQ(Comments(), "24 25 23 ");
}

TEST_F(UndoRing, UndoingPastASaveMarksTheDocumentModified) {
  Change(0, "a1", false);
  // Clearing the flag and marking the undo states together stand for a save at position 1. Undo to
  // that position clears the modified flag, and one step further sets it again.
  doc_.SetModifiedFlag(FALSE);
  doc_.MarkUndoStatesSaved();
  Change(0, "a2", false);
  doc_.Undo();
  EXPECT_FALSE(doc_.IsModified()) << "back at the saved state";
  doc_.Undo();
  EXPECT_TRUE(doc_.IsModified());
}

// --- Selection and menus ----------------------------------------------------------------------------

class Selection : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    screen_ = Add(Screen_of({u"Sign On"}, "S"));
    doc_.m_pCurrentScreen = screen_;
  }
  void Tests(int count) {
    for (int i = 0; i < count; ++i) Append_cursor_test(screen_->Tests(), i, 0, i, 0);
  }
  void Layout(int count) {
    CScreenModifications* layout = screen_->Layout(10, 20, 0);
    for (int i = 0; i < count; ++i) Add_text_item(layout, i, 0, false, "t", 15, 0);
  }
  void Support(int count) {
    for (int i = 0; i < count; ++i) {
      auto* action = new CSupportActionTextToSpeech_Text;
      // The action is created directly, so its owner is filled in here before it joins the list.
      action->m_pOwner = screen_->SupportActions();
      screen_->m_pSupport->Append(action);
    }
  }
  void Closing(int count) {
    for (int i = 0; i < count; ++i) {
      auto* action = new CClosingActionTextToSpeech_Text;
      action->m_pOwner = screen_->ClosingActions();
      screen_->m_pClosing->Append(action);
    }
  }
  // "T1" (second test), "L0", "S0", "C0" or "-".
  std::string Selected() const {
    // Counts the nodes before the item. An item that is not in the list gives the list's length,
    // so a stray selection in a list of two would read as 2.
    auto index = [](auto* list, auto* item) {
      int i = 0;
      for (auto* at = list->m_pHead; at && at != item; at = at->m_pNext) ++i;
      return std::to_string(i);
    };
    // The first selection found is the one reported, in the order tests, layout, support, closing.
    if (doc_.m_pSelectedTest) return "T" + index(screen_->m_pTests, doc_.m_pSelectedTest);
    if (doc_.m_pSelectedLayoutItem) return "L" + index(&screen_->m_pModifications->m_items, doc_.m_pSelectedLayoutItem);
    if (doc_.m_pSelectedSupport) return "S" + index(screen_->m_pSupport, doc_.m_pSelectedSupport);
    if (doc_.m_pSelectedClosing) return "C" + index(screen_->m_pClosing, doc_.m_pSelectedClosing);
    return "-";
  }
  std::string Steps(bool forward, int count) {
    std::string path;
    for (int i = 0; i < count; ++i) {
      if (forward) doc_.SelectNextItem();
      else doc_.SelectPreviousItem();
      path += Selected() + " ";
    }
    return path;
  }
  CScreenGroup* screen_ = nullptr;
};

TEST_F(Selection, SteppingForwardWalksTestsLayoutAndSupportThenStartsAgain) {
  Tests(2);
  Layout(1);
  Support(2);
  Closing(1);
  // Stepping starts with nothing selected and enters at the first test. After S1 it returns to T0
  // and passes over the closing action.
  EXPECT_EQ(Steps(true, 7), "T0 T1 L0 S0 S1 T0 T1 ");
  doc_.ClearSelection();
  // The selection pointers are separate members, so the old one is cleared before this one is set
  // by hand.
  doc_.m_pSelectedClosing = screen_->m_pClosing->m_pHead;
  EXPECT_EQ(Steps(true, 1), "T0 ") << "after the last closing action";
}

TEST_F(Selection, ClosingActionsAreReachedForwardOnlyWhenTheOtherListsAreEmpty) {
  Closing(2);
  EXPECT_EQ(Steps(true, 3), "C0 C1 C0 ");
}

TEST_F(Selection, SteppingBackwardGoesThroughEveryListInReverse) {
  Tests(1);
  Layout(1);
  Support(1);
  Closing(1);
  // With nothing selected, stepping back enters at the end of the last list. From the first test
  // it wraps round to the closing action.
  EXPECT_EQ(Steps(false, 5), "C0 S0 L0 T0 C0 ");
}

TEST_F(Selection, TheContextMenuGraysWhatCannotApply) {
  Tests(3);
  HMENU menu = CreatePopupMenu();
  const UINT ids[] = {ID_MAKE_PREVIOUS_ITEM, ID_MAKE_FIRST_ITEM, ID_MAKE_NEXT_ITEM, ID_MAKE_LAST_ITEM,
                      ID_ADD_SPEECH_TO_TEXT, ID_ADD_VERIFY_NO_UPDATES, ID_PREVIOUS_SCREEN, ID_NEXT_SCREEN,
                      ID_ADD_TEXT, ID_DELETE_ITEM};
  for (UINT id : ids) AppendMenuW(menu, MF_STRING, id, u"x");
  auto grayed = [&] {
    // Enables every command first, so that graying left by an earlier call cannot leak into this
    // result.
    for (UINT id : ids) EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
    doc_.PrepareItemMenu(menu);
    std::vector<UINT> out;
    for (UINT id : ids)
      if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) out.push_back(id);
    return out;
  };
  doc_.m_pSelectedTest = screen_->m_pTests->m_pHead->m_pNext;  // the second of three
  // With one test on either side, a single step already reaches either end, so Make First and Make
  // Last are grayed while Make Previous and Make Next stay enabled. S is the only screen, so
  // neither screen command applies.
  EXPECT_EQ(grayed(), (std::vector<UINT>{ID_MAKE_FIRST_ITEM, ID_MAKE_LAST_ITEM, ID_PREVIOUS_SCREEN, ID_NEXT_SCREEN}));
  Append_no_new_data_test(screen_->m_pTests);
  doc_.m_pSelectedTest = screen_->m_pTests->m_pHead;
  // Now the first of four tests is selected, so only the moves towards the front are grayed. The
  // list already has a no-new-data test, so adding another is grayed as well.
  EXPECT_EQ(grayed(), (std::vector<UINT>{ID_MAKE_PREVIOUS_ITEM, ID_MAKE_FIRST_ITEM, ID_ADD_VERIFY_NO_UPDATES,
                                         ID_PREVIOUS_SCREEN, ID_NEXT_SCREEN}));
  doc_.m_pCurrentScreen = nullptr;
  doc_.ClearSelection();
  const std::vector<UINT> none = grayed();
  EXPECT_EQ(none.size(), 9u) << "all but Delete Item, which has no rule here";
  DestroyMenu(menu);
}

TEST_F(Selection, PruningDropsDisabledCommandsAndLoneSeparators) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_NEXT_SCREEN, u"&Next Screen");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, ID_DUPLICATE_SCREEN, u"D&uplicate Screen");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 57600, u"Not the document's");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  doc_.RemoveDisabledMenuItems(menu);
  std::vector<UINT> left;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) left.push_back(GetMenuItemID(menu, i));
  // The separators at both ends go and the adjacent pair shrinks to one, which reads as id 0. The
  // grayed Next Screen is removed, but 57600 stays although it is grayed, because it is not one of
  // the document's commands.
  EXPECT_EQ(left, (std::vector<UINT>{ID_DUPLICATE_SCREEN, 0, 57600}));
  // A menu that is not attached to a window is not freed by the system with one, so the test
  // destroys it.
  DestroyMenu(menu);
}

}  // namespace
}  // namespace qx::test::gridmorph
