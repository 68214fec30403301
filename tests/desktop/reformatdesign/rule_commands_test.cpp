// The document's rule commands driven as a person drives them: each opens
// its dialog, which a handler fills and confirms through automation; the
// model, the selection, the snapshots and the boxes are then looked at.
#include <functional>

#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/panes.h"
#include "platform/mfc/automation.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "platform/mfc/help.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

// The fixture holds four screens, and Run puts one document command through its dialog: it
// registers a handler first, calls the command through a member pointer, and fails the test when
// the dialog did not come up. Tests then read the model, the selection, the change counter and the
// boxes gathered. Layout(), Tests() and GlobalRules() create what they return when it is missing,
// so a check that nothing was added reads the m_p members instead. Commands act on the current
// screen or the selected item, which therefore has to be set beforehand.
class RuleCommands : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    // The collection is the part of the name before the last backslash: the first two screens
    // share A, the third is in A\B, and the fourth is in none. This first image is 3 rows of 6
    // columns, which the size dialog reports later.
    a1_ = Add(Screen_of({u"Orders", u"Line 2", u"Line 3"}, "A\\1"));
    a2_ = Add(Screen_of({u"Orders"}, "A\\2"));
    ab3_ = Add(Screen_of({u"Orders"}, "A\\B\\3"));
    other_ = Add(Screen_of({u"Other"}, "4"));
    doc_.m_pCurrentScreen = a1_;
    // The snapshot comes after the screens and the current screen are set, so undoing a test's
    // first command returns to four screens without rules.
    doc_.PushUndoState(true);
  }
  // Runs `command` with `drive` answering the dialog of `templateId`.
  void Run(void (CGridmorphDoc::*command)(), int templateId, std::function<void(HWND)> drive) {
    // The handler may refer to these locals because the dialog opens and closes inside the command
    // call below, before Run returns.
    bool shown = false;
    ui::OnDialog(ui::ByTemplate(templateId), [&](HWND window) {
      shown = true;
      drive(window);
    });
    (doc_.*command)();
    EXPECT_TRUE(shown) << "dialog " << templateId << " was not shown";
  }
  static void Cancel(HWND window) { ui::ClickButton(window, IDCANCEL); }
  // The type is checked before the cast. A null item or one of another type gives "-", so the
  // comparison fails instead of the test crashing.
  static std::string Text(const CReformatActionBase* item) {
    return item && item->GetType() == kActionText ? static_cast<const CReformatActionText*>(item)->GetText() : "-";
  }
  // Walks `index` items on from the head and gives -1 when the list is shorter. The screen must
  // already have a layout, as m_pModifications is used unchecked.
  static int Row(const CScreenGroup* screen, int index = 0) {
    const CReformatActionBase* item = screen->m_pModifications->m_items.m_pHead;
    for (; item && index > 0; --index) item = item->m_pNext;
    return item ? item->GetRegion().top : -1;
  }

  // These pointers are for use before an undo; after Undo or Redo the tests fetch the screens
  // again through doc_.ScreenAt().
  CScreenGroup* a1_ = nullptr;
  CScreenGroup* a2_ = nullptr;
  CScreenGroup* ab3_ = nullptr;
  CScreenGroup* other_ = nullptr;
  CGridmorphApp app_;  // help and settings go through it
};

TEST_F(RuleCommands, ScreenSizeCancelledLeavesNoLayoutAndAcceptsUpTo132Columns) {
  // Opening the dialog must not create the layout in advance: after Cancel there is neither a
  // layout nor a counted change.
  Run(&CGridmorphDoc::OnScreenSize, IDD_SCREEN_SIZE, Cancel);
  EXPECT_EQ(a1_->m_pModifications, nullptr);
  EXPECT_EQ(doc_.m_nChangeCounter, 0);

  Run(&CGridmorphDoc::OnScreenSize, IDD_SCREEN_SIZE, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_ROWS), u"15") << "the document's default layout";
    EXPECT_EQ(ui::ControlText(window, IDC_SIZE_TEXT),
              u"Specify the modified screen size.\nThe device area is 3 Rows and 6 Columns.");
    // 133 is one over the limit. The refusal leaves the dialog open, so the same handler can go on
    // and enter 132.
    ui::SetControlText(window, IDC_COLUMNS, u"133");
    ui::ClickButton(window, IDOK);
    ui::SetControlText(window, IDC_ROWS, u"28");
    ui::SetControlText(window, IDC_COLUMNS, u"132");
    ui::ClickButton(window, IDOK);
  });
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"Please enter a whole number from 1 to 132.");
  ASSERT_NE(a1_->m_pModifications, nullptr);
  EXPECT_EQ(a1_->m_pModifications->m_wRows, 28);
  EXPECT_EQ(a1_->m_pModifications->m_wColumns, 132);
  // Entry 0 is the snapshot made in SetUp, so this command's own is entry 1.
  EXPECT_EQ(doc_.m_apUndo[1]->m_nPosition, -1) << "a full snapshot";

  // Read before the dialog opens, so that confirming the size already set can be seen to leave the
  // counter alone.
  const int counter = doc_.m_nChangeCounter;
  Run(&CGridmorphDoc::OnScreenSize, IDD_SCREEN_SIZE, [](HWND window) { ui::ClickButton(window, IDOK); });
  EXPECT_EQ(doc_.m_nChangeCounter, counter) << "the same size is no change";
}

TEST_F(RuleCommands, ScreenSizeForAllScreensSizesEveryLayoutAndTheDefaults) {
  // The second screen and the global rules get layouts of another size beforehand. The current
  // screen has none, but receives one because the command works on it.
  a2_->Layout(5, 5, 0);
  doc_.GlobalRules()->Layout(5, 5, 0);
  Run(&CGridmorphDoc::OnScreenSize, IDD_SCREEN_SIZE, [](HWND window) {
    ui::SetControlText(window, IDC_ROWS, u"16");
    ui::SetControlText(window, IDC_COLUMNS, u"40");
    ui::ClickButton(window, IDC_APPLY_ALL);
    ui::ClickButton(window, IDOK);
  });
  for (CScreenGroup* screen : {a1_, a2_, doc_.m_pGlobalRules}) {
    EXPECT_EQ(screen->m_pModifications->m_wRows, 16);
    EXPECT_EQ(screen->m_pModifications->m_wColumns, 40);
  }
  EXPECT_EQ(ab3_->m_pModifications, nullptr) << "screens without a layout get none";
  EXPECT_EQ(doc_.m_dwDefaultRows, 16u);
  EXPECT_EQ(doc_.m_dwDefaultColumns, 40u);
}

TEST_F(RuleCommands, BackgroundColorReachesTheCollectionExactlyOrEveryLayout) {
  struct Case {
    int box;  // IDC_APPLY_COLLECTION_BACKGROUND or IDC_APPLY_ALL
    std::vector<int> expected;  // a1, a2, ab3, other, global
  };
  // The expected values show that a collection is matched exactly: A\B\3 is not part of A and
  // stays at 0. With the box for all, every layout gets the colour, the global rules' included.
  for (const Case& c : {Case{IDC_APPLY_COLLECTION_BACKGROUND, {5, 5, 0, 0, 0}}, Case{IDC_APPLY_ALL, {5, 5, 5, 5, 5}}}) {
    for (CScreenGroup* screen : {a1_, a2_, ab3_, other_, doc_.GlobalRules()}) {
      // Each case starts from new layouts, or the colours of the first would still be there in the
      // second. The pointer is cleared after the delete so that Layout() builds a new one.
      delete screen->m_pModifications;
      screen->m_pModifications = nullptr;
      Add_text_item(screen->Layout(10, 20, 0), 0, 0, false, "t", 0x0007, 0);
    }
    Run(&CGridmorphDoc::OnBackgroundColor, IDD_BACKGROUND_COLOR, [&](HWND window) {
      EXPECT_FALSE(ui::ControlEnabled(window, IDC_BACKGROUND)) << "the default colour";
      ui::ClickButton(window, IDC_CHOSEN_BACKGROUND);
      ui::ChooseItemByText(window, IDC_BACKGROUND, u"Blue");
      ui::ClickButton(window, c.box);
      if (c.box == IDC_APPLY_ALL) {
        // The wider choice includes the narrower, so the collection box is shown ticked and can no
        // longer be changed.
        EXPECT_EQ(ui::ButtonCheck(window, IDC_APPLY_COLLECTION_BACKGROUND), static_cast<UINT>(BST_CHECKED));
        EXPECT_FALSE(ui::ControlEnabled(window, IDC_APPLY_COLLECTION_BACKGROUND));
      }
      ui::ClickButton(window, IDOK);
    });
    std::vector<int> got;
    for (CScreenGroup* screen : {a1_, a2_, ab3_, other_, doc_.m_pGlobalRules}) {
      got.push_back(screen->m_pModifications->m_bBackground);
      const auto* text = static_cast<const CReformatActionText*>(screen->m_pModifications->m_items.m_pHead);
      // The colour also goes into the text items of a layout that gets it: 0x0007 becomes 0x0407.
      // Where the background stays 0, the text keeps 0x0007.
      EXPECT_EQ(text->GetAttribute(), screen->m_pModifications->m_bBackground ? 0x0407u : 0x0007u);
    }
    EXPECT_EQ(got, c.expected) << c.box;
    // The default text attribute goes from 0x000F to 0x040F in both cases, whichever box was
    // ticked.
    EXPECT_EQ(doc_.m_dwDefaultAttribute, 0x040Fu) << "the default text gets the background";
  }
}

TEST_F(RuleCommands, AddTextForACollectionLandsAtEachScreensOwnFreeRowAndUndoesAsOne) {
  // Row 0 of the second screen is taken, so the new text has to find a different row there than on
  // the first screen.
  Add_text_item(a2_->Layout(10, 20, 0), 0, 0, false, "taken", 15, 0);
  Run(&CGridmorphDoc::OnAddText, IDD_TEXT_EDIT, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_APPLY_COLLECTION), u"&Add this text to all screens in collection");
    ui::SetControlText(window, IDC_TEXT, u"Menu");
    ui::ClickButton(window, IDC_UNDERLINED);
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(Row(a1_), 0);
  // Index 1 is the second item in the list, and its row is 1 as well, the first free one.
  EXPECT_EQ(Row(a2_, 1), 1) << "below the text that was there";
  EXPECT_EQ(ab3_->m_pModifications, nullptr) << "another collection";
  EXPECT_EQ(Text(doc_.m_pSelectedLayoutItem), "Menu");
  // The shift binds tighter than the or: the flag lands above the low 16 bits, and the attribute
  // 15 stays below them.
  EXPECT_EQ(doc_.m_dwDefaultAttribute, 15u | kFlagUnderlined << 16);
  doc_.Undo();
  // The layout itself is gone, not just its text, since the command had created it.
  EXPECT_EQ(doc_.ScreenAt(0)->m_pModifications, nullptr);
  doc_.Redo();
  ASSERT_NE(doc_.ScreenAt(1)->m_pModifications, nullptr);
  EXPECT_EQ(Text(doc_.ScreenAt(1)->m_pModifications->m_items.m_pTail), "Menu") << "redo brings the other screens back";
}

// A text wider than the modified screen (a title on a 15x20 screen) is
// said to be cut, when added and when edited; one that fits and a
// variable, whose width the client decides, say nothing.
TEST_F(RuleCommands, AddedOrEditedTextWiderThanTheScreenIsSaidToBeCut) {
  a1_->Layout(15, 20, 0);
  // The first text is 26 columns wide and the screen 20. The second is exactly 20, the widest that
  // fits without a message, and the variable's name is 31 characters long but brings none.
  struct Case {
    const char16_t* typed;
    bool variable;
    const char16_t* box;  // empty: none
  } cases[] = {
      {u"Orders of the current week", false,
       u"The text takes 26 columns from column 1, but the modified screen has 20 columns: only its first 20 show on "
       u"the device.\n\nShorten the text, choose a smaller size, or widen the screen with Screen Size."},
      {u"Twenty columns wide!", false, u""},
      {u"A_VARIABLE_NAME_OF_MANY_COLUMNS", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowUtf8(c.typed));
    // Empties the box list, so the comparison below sees only what this case brings up.
    Boxes();
    Run(&CGridmorphDoc::OnAddText, IDD_TEXT_EDIT, [&](HWND window) {
      if (c.variable) ui::ClickButton(window, IDC_VARIABLE_RADIO);
      ui::SetControlText(window, c.variable ? IDC_VARIABLE : IDC_TEXT, c.typed);
      ui::ClickButton(window, IDOK);
    });
    const std::vector<std::u16string> boxes = Boxes();
    // An empty string begins with its terminating zero, so `*c.box` is false for the cases that
    // expect no box.
    EXPECT_EQ(boxes, *c.box ? std::vector<std::u16string>{c.box} : std::vector<std::u16string>{});
  }
  // Edited from a short text to a long one.
  doc_.m_pSelectedLayoutItem = Add_text_item(a1_->m_pModifications, 9, 10, false, "Short", 15, 0);
  Run(&CGridmorphDoc::OnEditText, IDD_TEXT_EDIT, [](HWND window) {
    ui::SetControlText(window, IDC_TEXT, u"A title of thirty columns wide");
    ui::ClickButton(window, IDOK);
  });
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The 30-column title is checked by the beginning of its message; the whole wording is compared
  // in the first case above.
  EXPECT_EQ(boxes[0].rfind(u"The text takes 30 columns from column 1, but the modified screen has 20 columns", 0), 0u)
      << NarrowUtf8(boxes[0]);
}

TEST_F(RuleCommands, EditTextThatIsEmptiedRemovesTheItemAndOtherwiseChangesTheSameLinesInTheCollection) {
  // The two matching texts stand at different positions, so "exact line" means text and attribute,
  // not place. The third has the attribute 14 instead of 15 and must be left alone.
  auto* mine = Add_text_item(a1_->Layout(10, 20, 0), 2, 3, false, "Old", 15, 0);
  auto* same = Add_text_item(a2_->Layout(10, 20, 0), 4, 0, false, "Old", 15, 0);
  auto* different = Add_text_item(a2_->m_pModifications, 5, 0, false, "Old", 14, 0);
  doc_.m_pSelectedLayoutItem = mine;
  Run(&CGridmorphDoc::OnEditText, IDD_TEXT_EDIT, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_TEXT), u"Old");
    EXPECT_EQ(ui::ControlText(window, IDC_APPLY_COLLECTION), u"Change this exact line of text everywhere in the collection");
    ui::SetControlText(window, IDC_TEXT, u"New");
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(Text(mine), "New");
  EXPECT_EQ(Text(same), "New");
  EXPECT_EQ(Text(different), "Old") << "another attribute is another line";

  Run(&CGridmorphDoc::OnEditText, IDD_TEXT_EDIT, [](HWND window) {
    ui::SetControlText(window, IDC_TEXT, u"");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(a1_->m_pModifications->m_items.m_pHead, nullptr);
  // The selection must be cleared along with the item, or it would point at something no longer in
  // the layout.
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, nullptr);
}

TEST_F(RuleCommands, CopyAttributesAndFieldValueChangeOnlyWhatChanged) {
  CScreenModifications* layout = a1_->Layout(10, 20, 0);
  auto* copy = Add_copy_region(layout, 0, 0, 1, 0, 1, 6, 0, 15, 0);
  auto* value = Add_field_value_item(layout, 2, 0, 10, "old");
  doc_.m_pSelectedLayoutItem = copy;
  Run(&CGridmorphDoc::OnEditCopyAttributes, IDD_COPY_ATTRIBUTES, [](HWND window) {
    EXPECT_FALSE(ui::ControlVisible(window, IDC_APPLY_COLLECTION));
    // The colour list opens only once custom attributes are chosen, so the handler clicks that
    // button before it picks a colour.
    EXPECT_FALSE(ui::ControlEnabled(window, IDC_FOREGROUND));
    ui::ClickButton(window, IDC_CUSTOM_ATTRIBUTES);
    ui::ClickButton(window, IDC_CURSOR_ONLY);
    ui::ChooseItemByText(window, IDC_FOREGROUND, u"Yellow");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(copy->m_dwRestyleMode, 3u);
  EXPECT_EQ(copy->m_dwRestyleAttribute, 3u);

  doc_.m_pSelectedLayoutItem = value;
  // Confirming without an edit must not count as a change, so the counter is kept from before the
  // dialog.
  const int counter = doc_.m_nChangeCounter;
  Run(&CGridmorphDoc::OnEditFieldValue, IDD_FIELD_VALUE, [](HWND window) { ui::ClickButton(window, IDOK); });
  EXPECT_EQ(doc_.m_nChangeCounter, counter);
  Run(&CGridmorphDoc::OnEditFieldValue, IDD_FIELD_VALUE, [](HWND window) {
    ui::SetControlText(window, IDC_FIELD_VALUE, u"");
    // The text is typed and not set, because an edit control's length limit applies to typing but
    // not to text a program sets. The 101st character is refused.
    ui::TypeText(window, IDC_FIELD_VALUE, std::u16string(101, u'\u20AC'));
    EXPECT_EQ(ui::ControlText(window, IDC_FIELD_VALUE).size(), 100u) << "100 characters at most";
    ui::ClickButton(window, IDOK);
  });
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  // Each euro sign takes three bytes, so the 100 characters become 300 bytes. The limit counts
  // characters, and nothing is cut when the text is stored.
  EXPECT_EQ(std::string(value->GetValue()), euros) << "300 bytes of UTF-8, all kept";
}

// The limit counts bytes, but a character that does not fit whole is left out. "ab" and the euro
// sign need 2 + 3 bytes: at 5 all of it stays, at 4 only "ab".
TEST(TextCuts, UTF8AndAnsiAreCutOnlyBetweenCharacters) {
  struct Case {
    std::u16string text;
    int limit;
    std::string utf8;
  };
  const Case cases[] = {
      {u"ab\u20AC", 4, "ab"},                      // the euro sign takes 3 bytes
      {u"ab\u20AC", 5, "ab\xE2\x82\xAC"},
      {u"a\U0001F600", 4, "a"},                    // no half surrogate pair
      {u"a\U0001F600", 5, "a\xF0\x9F\x98\x80"},
      {u"\u00E9\u00E9", 3, "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8_cut(CString(c.text.c_str()), c.limit), c.utf8) << c.limit;
  EXPECT_EQ(Ansi_cut(CString(u"abc\u00E9"), 3), "abc");
  // The limit of 1 falls right before a character made of two UTF-16 units; neither half may turn
  // up in the result.
  EXPECT_EQ(Ansi_cut(CString(u"a\U0001F600b"), 1), "a") << "never half a pair";
}

TEST(ItemListQuestions, FieldsSpeechAndMembership) {
  CScreenModifications layout;
  layout.SetSize(10, 20, 0);
  Add_field_value_item(&layout, 5, 52, 10, "v");
  VerificationList tests;
  CapturedField user{5, 52, 10, {}, 0};
  // Differs from `user` only in its row, which is enough for both questions to be answered with
  // no.
  CapturedField other{6, 52, 10, {}, 0};
  Append_field_test(&tests, &user);
  struct Case {
    const CapturedField* field;
    bool value;
    bool test;
  };
  for (const Case& c : {Case{&user, true, true}, Case{&other, false, false}}) {
    EXPECT_EQ(Has_field_value_item(&layout, *c.field), c.value) << int(c.field->row);
    EXPECT_EQ(Has_field_test(&tests, *c.field), c.test) << int(c.field->row);
  }
  // A screen may have no layout yet, so a null pointer is a valid argument and means that no such
  // item exists.
  EXPECT_FALSE(Has_field_value_item(nullptr, user));

  SupportActionList support;
  auto* first = Append_tts_text_action(&support, u"hello", "", "");
  // The text-to-speech action already in the list must not be mistaken for the speech-to-text one
  // added next.
  EXPECT_FALSE(Has_speech_to_text_action(&support));
  ::gridmorph::Append_new<CSupportActionSpeechToText>(&support);
  EXPECT_TRUE(Has_speech_to_text_action(&support));
  auto* script = Append_script_action(&support, "Greet", "", "1", 1, 0, 1);
  EXPECT_EQ(Find_previous_item(support, static_cast<const CSupportActionBase*>(first)), nullptr);
  // The list is now speech, speech-to-text, script. The item before the script is therefore the
  // one after the first, and the head has none before it.
  EXPECT_EQ(Find_previous_item(support, static_cast<const CSupportActionBase*>(script)), first->m_pNext);
  EXPECT_TRUE(List_contains_item(&support, static_cast<const CSupportActionBase*>(script)));
  SupportActionList elsewhere;
  auto* copy = Append_tts_copy_action(&elsewhere, 1, 2, 3, "a", "b");
  // The item is in another list, so it does not belong to this one.
  EXPECT_FALSE(List_contains_item(&support, static_cast<const CSupportActionBase*>(copy)));
  EXPECT_EQ(script->m_bWaitForScript, 1);
  ::gridmorph::Clear(&support);
  ::gridmorph::Clear(&elsewhere);
  ::gridmorph::Clear(&tests);
}

TEST_F(RuleCommands, DeleteSelectedItemIsDisabledWithOnlyAClosingActionSelectedButRemovesItWithOthers) {
  Append_closing_tts_text_action(a1_->ClosingActions(), u"bye", "", "");
  doc_.m_pSelectedClosing = a1_->m_pClosing->m_pHead;
  // A selected closing action alone does not enable the command. Once a test is selected too, the
  // command is enabled and removes both.
  EXPECT_FALSE(doc_.RuleCommandEnabled(ID_DELETE_SELECTED));
  Append_no_new_data_test(a1_->Tests());
  Append_host_profile_test(a1_->m_pTests, "H");
  doc_.m_pSelectedTest = a1_->m_pTests->m_pHead;
  ASSERT_TRUE(doc_.RuleCommandEnabled(ID_DELETE_SELECTED));
  // Removes the closing action and the first test in one go. The selection must then move on to
  // the test that followed and not stay on the removed one.
  doc_.OnDeleteSelected();
  EXPECT_EQ(a1_->m_pClosing->m_pHead, nullptr);
  ASSERT_NE(doc_.m_pSelectedTest, nullptr);
  EXPECT_EQ(doc_.m_pSelectedTest->GetType(), kTestHostProfile) << "the next test is selected";
}

TEST_F(RuleCommands, MovesThatCannotHappenAreDisabledAndRunNoChangeStep) {
  Append_no_new_data_test(a1_->Tests());
  Append_host_profile_test(a1_->m_pTests, "H");
  doc_.m_pSelectedTest = a1_->m_pTests->m_pHead;
  struct Case {
    UINT id;
    bool enabled;
  };
  // The selected test is the head, so it cannot go further up. Make Last is off although Make Next
  // is on: in a list of two the next place is already the last.
  for (const Case& c : {Case{ID_MAKE_PREVIOUS_ITEM, false}, Case{ID_MAKE_FIRST_ITEM, false}, Case{ID_MAKE_NEXT_ITEM, true},
                        Case{ID_MAKE_LAST_ITEM, false}})
    EXPECT_EQ(doc_.RuleCommandEnabled(c.id), c.enabled) << c.id;
  const int counter = doc_.m_nChangeCounter;
  // The handler is called directly, past the disabled menu state, and must itself find that there
  // is nothing to move.
  doc_.OnMakePreviousItem();
  EXPECT_EQ(doc_.m_nChangeCounter, counter);
  doc_.OnMakeNextItem();
  EXPECT_EQ(doc_.m_nChangeCounter, counter + 1);
  // The selection follows the moved test to its new place at the tail.
  EXPECT_EQ(a1_->m_pTests->m_pTail, doc_.m_pSelectedTest);
}

TEST_F(RuleCommands, HostProfileTestsNeedTheListAndReachTheCollection) {
  // Called without Run, because no dialog is expected: with no profile list written yet, the
  // command stops at its message.
  doc_.OnAddVerifyHostProfile();
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"ERROR:\nUnable to access the list of available host profiles."});
  Write_profiles(folder_, {"Main", "Backup"});
  // The profile recorded with the screen is the one the dialog proposes, even though Main comes
  // first in the list.
  a1_->m_pCaptured->hostProfile = "Backup";
  // The second screen already has a profile test, so applying to the collection has to change that
  // one; the check below reads the head of its list.
  Append_host_profile_test(a2_->Tests(), "Main");
  Run(&CGridmorphDoc::OnAddVerifyHostProfile, IDD_HOST_PROFILE, [](HWND window) {
    EXPECT_EQ(ui::ItemText(window, IDC_HOST_PROFILE, ui::SelectedItem(window, IDC_HOST_PROFILE)), u"Backup");
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    ui::ClickButton(window, IDOK);
  });
  // Takes the head of the list to be a host profile test without checking its type, which holds
  // for the screens it is used on here.
  auto name = [](const CScreenGroup* screen) {
    return std::string(static_cast<const CVerifyScreenTestHostProfile*>(screen->m_pTests->m_pHead)->GetName());
  };
  EXPECT_EQ(name(a1_), "Backup");
  EXPECT_EQ(name(a2_), "Backup") << "its profile test was renamed";
  EXPECT_EQ(ab3_->m_pTests, nullptr);
  EXPECT_EQ(doc_.m_pSelectedTest, nullptr) << "Add Verify leaves the selection";

  doc_.m_pSelectedTest = a1_->m_pTests->m_pHead;
  Run(&CGridmorphDoc::OnEditVerifyHostProfile, IDD_HOST_PROFILE, [](HWND window) {
    // The box is already ticked when the test is edited. The handler leaves it so, and the new
    // name reaches the second screen as well.
    EXPECT_EQ(ui::ButtonCheck(window, IDC_APPLY_COLLECTION), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(ui::ControlText(window, IDC_APPLY_COLLECTION), u"&Use this verification in all screens in the collection");
    // A name that is not in the list of profiles is accepted when typed.
    ui::SetControlText(window, IDC_HOST_PROFILE, u"Typed");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(name(a1_), "Typed");
  EXPECT_EQ(name(a2_), "Typed");
}

TEST_F(RuleCommands, TextTestsShowOneBasedPositionsAndKeepZeroBasedOnes) {
  CapturedScreen& image = *a1_->m_pCaptured;
  // The three tests stand at rows 0, 1 and 2, which the dialogs show as 1, 2 and 3. Confirming
  // without a change must not move a test by one.
  auto* matches = Append_text_matches(a1_->Tests(), 0, 0, 6, image);
  auto* different = Append_text_different(a1_->m_pTests, 1, 0, 6, image);
  auto* unchanged = Append_text_no_change(a1_->m_pTests, 2, 0, 6);
  doc_.m_pSelectedTest = matches;
  Run(&CGridmorphDoc::OnEditVerifyTextMatches, IDD_VERIFY_TEXT_MATCHES, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_TEST_ROW), u"1");
    EXPECT_EQ(ui::ControlText(window, IDC_TEST_COLUMN), u"1");
    EXPECT_EQ(ui::ControlText(window, IDC_MATCH_TEXT), u"Orders");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(matches->m_nRow, 0);
  EXPECT_EQ(matches->m_nColumn, 0);
  Run(&CGridmorphDoc::OnEditVerifyTextMatches, IDD_VERIFY_TEXT_MATCHES, [](HWND window) {
    EXPECT_EQ(ui::Spin(GetDlgItem(window, IDC_TEST_ROW_SPIN), -3), 1) << "the spin stops at 1";
    // The column goes from 1 to 3 in the dialog and is stored as 2.
    EXPECT_EQ(ui::Spin(GetDlgItem(window, IDC_TEST_COLUMN_SPIN), 2), 3);
    ui::SetControlText(window, IDC_MATCH_TEXT, u"Ord");
    ui::ClickButton(window, IDC_HELP_TEXT_TEST);
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(matches->m_nColumn, 2);
  EXPECT_EQ(matches->m_nLength, 3) << "the length follows the text";
  // Pressing the help button leaves a request that can be read here, so the test can check the
  // topic after the dialog has closed.
  const std::vector<qx::mfc::HelpRequest> help = qx::mfc::TakeHelpRequests();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back().data, 0x200E2u);

  doc_.m_pSelectedTest = different;
  Run(&CGridmorphDoc::OnEditVerifyTextDifferent, IDD_VERIFY_TEXT_DIFFERENT, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_TEST_ROW), u"2");
    ui::SetControlText(window, IDC_DIFFERENT_TEXT, u"Gone  ");
    ui::ClickButton(window, IDOK);
  });
  // Blanks at the end of the typed text are dropped.
  EXPECT_EQ(std::u16string(different->GetText()), u"Gone");

  doc_.m_pSelectedTest = unchanged;
  Run(&CGridmorphDoc::OnEditVerifyNoChange, IDD_VERIFY_TEXT_NO_CHANGE, [](HWND window) {
    ui::SetControlText(window, IDC_TEST_ROW, u"10000");
    ui::ClickButton(window, IDOK);
  });
  // The highest position that can be entered, 10000, is stored one lower.
  EXPECT_EQ(unchanged->m_nRow, 9999);
  EXPECT_EQ(unchanged->m_nLength, 6) << "only the position changes";
}

TEST_F(RuleCommands, SpeechAndScriptActionsAreAppendedSelectedEditedAndRemoved) {
  // The scripts have to be loaded before a dialog can offer them by name.
  Load_scripts();
  Run(&CGridmorphDoc::OnAddTtsText, IDD_TEXT_TO_SPEECH, [](HWND window) { ui::ClickButton(window, IDOK); });
  // Even the list is not created when the dialog is confirmed with no text.
  EXPECT_EQ(a1_->m_pSupport, nullptr) << "nothing to speak adds nothing";
  Run(&CGridmorphDoc::OnAddClosingTts, IDD_TEXT_TO_SPEECH, [](HWND window) {
    WCHAR caption[64] = {};
    GetWindowTextW(window, caption, 64);
    // Ordinary and closing speech share one dialog template, so only the caption tells which of
    // the two was opened.
    EXPECT_EQ(std::u16string(caption), u"Closing Text-to-Speech");
    ui::SetControlText(window, IDC_TEXT, u"Goodbye");
    ui::ClickButton(window, IDOK);
  });
  ASSERT_NE(a1_->m_pClosing->m_pHead, nullptr);
  EXPECT_EQ(doc_.m_pSelectedClosing, a1_->m_pClosing->m_pHead);
  Run(&CGridmorphDoc::OnAddScript, IDD_SCRIPTING_SUPPORT, [](HWND window) {
    ui::ChooseItemByText(window, IDC_SCRIPT, u"Greet");
    EXPECT_EQ(ui::ControlText(window, IDC_PARAMETER_HINT), u"count (Number), code (Number), loud (Boolean)");
    // The hint asks for two numbers and a Boolean; a decimal number, a hexadecimal one and a bare
    // y pass the check. They are kept as typed, not converted.
    ui::SetControlText(window, IDC_PARAMETERS, u"12, 0x1F, y");
    ui::ClickButton(window, IDC_STOP_ON_CHANGE);
    ui::ClickButton(window, IDOK);
  });
  auto* script = static_cast<CSupportActionScript*>(a1_->m_pSupport->m_pHead);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script->GetName()), "Greet");
  EXPECT_EQ(std::string(script->GetParameters()), "12, 0x1F, y");
  EXPECT_EQ(script->m_bStopOnChange, 1);
  EXPECT_EQ(doc_.m_pSelectedSupport, script);
  // The closing action was selected until now. Adding a script selects the new item and clears the
  // other selection.
  EXPECT_EQ(doc_.m_pSelectedClosing, nullptr) << "the only selection";

  Run(&CGridmorphDoc::OnEditScript, IDD_SCRIPTING_SUPPORT, [](HWND window) {
    ui::SetControlText(window, IDC_PARAMETERS, u"12 x");
    ui::ClickButton(window, IDOK);
    // The refused parameters leave the dialog open, so Cancel is needed to end it; the script then
    // keeps its earlier parameters.
    ui::ClickButton(window, IDCANCEL);
  });
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Parameter 1 for the script \"Greet\" has an invalid value format."});
  EXPECT_EQ(std::string(script->GetParameters()), "12, 0x1F, y");
}

TEST_F(RuleCommands, ClosingScriptWaitsAreKeptInMilliseconds) {
  Load_scripts();
  Run(&CGridmorphDoc::OnAddClosingScript, IDD_CLOSING_SCRIPT, [](HWND window) {
    EXPECT_EQ(ui::ButtonCheck(window, IDC_WAIT_FOR_SCRIPT), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(ui::ControlText(window, IDC_WAIT_SECONDS), u"0.500");
    ui::ChooseItemByText(window, IDC_SCRIPT, u"Logoff");
    // 1.2344 seconds are 1234.4 milliseconds, stored as 1234 and shown again as 1.234.
    ui::SetControlText(window, IDC_WAIT_SECONDS, u"1.2344");
    ui::ClickButton(window, IDOK);
  });
  auto* action = static_cast<CClosingActionScript*>(a1_->m_pClosing->m_pHead);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->m_dwWaitMilliseconds, 1234u);
  Run(&CGridmorphDoc::OnEditClosingScript, IDD_CLOSING_SCRIPT, [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_WAIT_SECONDS), u"1.234");
    ui::SetControlText(window, IDC_WAIT_SECONDS, u"soon");
    ui::ClickButton(window, IDOK);
    // Without waiting, the seconds are no longer checked: "soon" was refused a moment before, but
    // OK now succeeds and stores 0.
    ui::ClickButton(window, IDC_WAIT_FOR_SCRIPT);
    EXPECT_FALSE(ui::ControlEnabled(window, IDC_WAIT_SECONDS));
    ui::ClickButton(window, IDOK);
  });
  // A 32-bit count of milliseconds ends at 4,294,967,295, so 4294967 is the highest whole number
  // of seconds that fits.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Please enter a number of seconds from 0 to 4294967."});
  EXPECT_EQ(action->m_dwWaitMilliseconds, 0u) << "no wait";
}

TEST_F(RuleCommands, PersistentVariableTestsCheckTheirValues) {
  // The lengths are given because the data contains zero bytes. The literals are split before the
  // names because F and C are hexadecimal digits and would otherwise be taken into the escape in
  // front of them.
  Write(Path(u"PersistentVars.bin"), std::string("\x01", 1) + std::string("\x03\x04" "Flag\x01\x01", 8) +
                                         std::string("\x02\x05" "Count\x04\x00\x00\x00\x00", 12) + std::string(1, '\0'));
  // Loaded only after the file is written, since the dialog takes its variables from what was
  // read.
  Load_client_scripts();
  Run(&CGridmorphDoc::OnAddVerifyVariable, IDD_PERSISTENT_VARIABLE, [](HWND window) {
    EXPECT_EQ(ui::ItemText(window, IDC_VARIABLE_NAME, 0), u"Count") << "numbers before booleans";
    EXPECT_EQ(ui::ControlText(window, IDC_VARIABLE_NAME), u"Count");
    // The first entry is a number with no value typed yet, which brings up the first of the two
    // messages; the dialog stays open for the next try.
    ui::ClickButton(window, IDOK);  // the first entry is chosen
    ui::ChooseItemByText(window, IDC_VARIABLE_NAME, u"Flag");
    EXPECT_EQ(ui::ItemCount(window, IDC_VARIABLE_VALUE), 2);
    EXPECT_EQ(ui::ControlText(window, IDC_VARIABLE_VALUE), u"FALSE");
    // Lower case is refused: the value must be spelled TRUE or FALSE exactly, hence the second
    // message.
    ui::SetControlText(window, IDC_VARIABLE_VALUE, u"true");
    ui::ClickButton(window, IDOK);
    ui::ChooseItemByText(window, IDC_VARIABLE_NAME, u"Count");
    ui::SetControlText(window, IDC_VARIABLE_VALUE, u"0xAB12CD");
    ui::ClickButton(window, IDOK);
  });
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            u"The value is not a valid number.  You must specify an integer, or a hexadecimal number.  Hexadecimal "
            u"numbers start with 0x, such as 0xAB12CD.");
  EXPECT_EQ(boxes[1], u"The persistent variable value must be TRUE or FALSE.");
  auto* test = static_cast<CVerifyScreenTestPersistentVariable*>(a1_->m_pTests->m_pHead);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(std::string(test->GetName()), "Count");
  // The number is kept as the text typed and not turned into decimal.
  EXPECT_EQ(std::string(test->GetValue()), "0xAB12CD");
}

TEST_F(RuleCommands, ShowGridTogglesWithoutModifying) {
  doc_.OnShowGrid();
  EXPECT_EQ(doc_.m_bShowGrid, 1);
  EXPECT_EQ(doc_.m_bModified, 0);
  // Still at the snapshot from SetUp: showing the grid is no step that could be undone.
  EXPECT_EQ(doc_.m_nUndoPosition, 0);
}

// The commands reach the document from the frame's menus as a person
// chooses them; the Edit menu offers only what applies.
TEST_F(RuleCommands, TheFramesMenusReachTheCommands) {
  // Created with new because an MFC frame window deletes itself when its window is destroyed, as
  // happens at the end of the test.
  auto* frame = new CMainFrame;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CGridmorphView);
  // Hands the existing document to the frame, so the view created by LoadFrame shows doc_ and the
  // menu commands reach it.
  context.m_pCurrentDoc = &doc_;
  app_.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, &context));
  frame->InitialUpdateFrame(&doc_, TRUE);
  const HWND window = frame->m_hWnd;
  EXPECT_TRUE(qx::mfc::MenuItem(window, {u"&Edit", u"&Screen Size"}).enabled);
  // Entries that do not apply are left out of the menu altogether, so the test asks whether the
  // entry is found and not whether it is grey.
  EXPECT_FALSE(qx::mfc::MenuItem(window, {u"&Edit", u"&Edit Text"}).found) << "pruned without a text selected";
  doc_.m_pSelectedLayoutItem = Add_text_item(a1_->Layout(10, 20, 0), 0, 0, false, "t", 15, 0);
  // The entry comes back as soon as a text is selected, with no other call in between.
  EXPECT_TRUE(qx::mfc::MenuItem(window, {u"&Edit", u"&Edit Text"}).enabled);

  bool shown = false;
  ui::OnDialog(ui::ByTemplate(IDD_FONT_SIZE), [&](HWND dialog) {
    shown = true;
    ui::ClickButton(dialog, IDCANCEL);
  });
  // The choice is posted; the frame's queue delivers it.
  auto deliver = [] {
    // Runs until the queue is empty. The dialog opens and closes inside DispatchMessageW, so
    // `shown` is set by the time this returns.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  EXPECT_TRUE(ui::ChooseMenu(window, {u"&Edit", u"&Font Size"}));
  deliver();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui::ChooseMenu(window, {u"&View", u"Show &Grid"}));
  deliver();
  EXPECT_EQ(doc_.m_bShowGrid, 1);
  // The tick in the menu follows the document's setting.
  EXPECT_TRUE(qx::mfc::MenuItem(window, {u"&View", u"Show &Grid"}).checked);
  frame->DestroyWindow();
  // The frame object is gone after DestroyWindow while app_ lives on, so its pointer must not be
  // left behind.
  app_.m_pMainWnd = nullptr;
}

}  // namespace
}  // namespace qx::test::gridmorph
