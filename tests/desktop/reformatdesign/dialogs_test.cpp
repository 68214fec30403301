// The collection, import and comment dialogs driven as a person drives
// them, through automation.
#include <algorithm>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/mfc/help.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

// Each test registers a callback for a dialog template before it calls DoModal, because DoModal
// returns only once the dialog has closed. The callback checks and works the controls while the
// dialog is up and finishes with the button or key that closes it. What the dialog hands back is
// then read from its members after DoModal returns. Select does the registering and running for
// the collection dialog, and Labels flattens its tree so that a whole hierarchy can be compared
// with one list.
class Dialogs : public GridmorphTreeTest {
 protected:
  // The labels of a dialog's tree in pre-order, each indented by depth.
  static std::vector<std::u16string> Labels(HWND tree) {
    std::vector<std::u16string> out;
    // A std::function rather than auto, since the lambda calls itself by name through the
    // reference capture.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
      // The loop goes along the siblings and the recursion goes down to the children. A null
      // handle ends both, so a tree without items gives an empty list.
      for (; item; item = reinterpret_cast<HTREEITEM>(
                       SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        // Room for 127 characters and the terminator; a longer label would be compared in its cut
        // form.
        WCHAR text[128] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        // Two spaces a level: B inside A inside Main is at depth 2 and becomes four spaces and
        // "B".
        out.push_back(std::u16string(static_cast<size_t>(depth) * 2, u' ') + text);
        walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
             depth + 1);
      }
    };
    // TVGN_ROOT gives just the first top-level item; the sibling loop reaches the others.
    walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
    return out;
  }
  // Runs the collection dialog with `drive` on its own thread's turn.
  INT_PTR Select(CSelectScreenCollection& dialog, std::function<void(HWND)> drive) {
    // Must come before DoModal, which blocks this call until `drive` has closed the dialog.
    ui::OnDialog(ui::ByTemplate(IDD_SELECT_COLLECTION), std::move(drive));
    return dialog.DoModal();
  }

};

TEST_F(Dialogs, AddCollectionTakesAtMost75CharactersAndItsTopLevelBox) {
  CAddCollection dialog;
  dialog.m_bOfferTopLevel = true;
  // The member works both ways: 1 shows the box checked, and the click below clears it, so 0 comes
  // back after OK.
  dialog.m_nTopLevel = 1;
  ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), [](HWND window) {
    EXPECT_TRUE(ui::ControlVisible(window, IDC_TOP_LEVEL));
    EXPECT_EQ(ui::ButtonCheck(window, IDC_TOP_LEVEL), static_cast<UINT>(BST_CHECKED));
    // One character more than fits, so the size check shows that exactly the 76th is dropped.
    ui::TypeText(window, IDC_COLLECTION_NAME, std::u16string(76, u'c'));
    EXPECT_EQ(ui::ControlText(window, IDC_COLLECTION_NAME).size(), 75u);
    ui::ClickButton(window, IDC_TOP_LEVEL);
    ui::ClickButton(window, IDC_HELP_ADD_COLLECTION);
    ui::ClickButton(window, IDOK);
  });
  // Empties the record of help requests, so that the single one expected below can come only from
  // the dialog's Help button.
  qx::mfc::TakeHelpRequests();
  ASSERT_EQ(dialog.DoModal(), IDOK);
  const std::vector<qx::mfc::HelpRequest> help = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].data, 0x200E5u);
  EXPECT_EQ(dialog.m_name.GetLength(), 75);
  EXPECT_EQ(dialog.m_nTopLevel, 0);

  CAddCollection plain;
  // Set although the box is not offered: the box must stay hidden whatever this value is.
  plain.m_nTopLevel = 1;
  ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), [](HWND window) {
    EXPECT_FALSE(ui::ControlVisible(window, IDC_TOP_LEVEL));
    ui::ClickButton(window, IDCANCEL);
  });
  EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

TEST_F(Dialogs, SelectCollectionCopiesTheFramesCollectionsAndReturnsAPath) {
  HTREEITEM main = Insert(TVI_ROOT, u"Main");
  HTREEITEM a = Insert(main, u"A");
  Insert(a, u"B");
  Insert(main, u"Screen 1", 1);  // a screen: not copied
  Insert(TVI_ROOT, u"Other");
  CSelectScreenCollection dialog(true);
  dialog.m_pDocument = &doc_;
  // A bare label, not the path Main\A, even though A is a nested collection.
  dialog.m_preselected = u"A";
  ASSERT_EQ(Select(dialog,
                   [](HWND window) {
                     HWND tree = GetDlgItem(window, IDC_COLLECTION_TREE);
                     // The quotation marks belong to the labels of the two fixed entries, which
                     // enclose the copied collections.
                     EXPECT_EQ(Labels(tree), (std::vector<std::u16string>{u"\"Use Default Collections\"", u"Main",
                                                                          u"  A", u"    B", u"Other",
                                                                          u"\"New Collection\""}));
                     EXPECT_EQ(ui::FocusedControl(window), IDC_COLLECTION_TREE);
                     ui::SelectTreePath(tree, u"Main\\A\\B");
                     ui::ClickButton(window, IDOK);
                   }),
            IDOK);
  // The result is the full path from the top level, joined by backslashes, not just the label B.
  EXPECT_EQ(dialog.m_chosen, CString(u"Main\\A\\B"));
  EXPECT_FALSE(dialog.m_bUseDefault);
}

TEST_F(Dialogs, TheDefaultEntrySetsUseDefaultAndNoSelectionGivesNothing) {
  CSelectScreenCollection dialog(true);
  dialog.m_pDocument = &doc_;
  ASSERT_EQ(Select(dialog,
                   [](HWND window) {
                     ui::SelectTreePath(GetDlgItem(window, IDC_COLLECTION_TREE), u"\"Use Default Collections\"");
                     ui::ClickButton(window, IDOK);
                   }),
            IDOK);
  EXPECT_TRUE(dialog.m_bUseDefault);

  // With false the default entry is missing, and the document has no collections, so one entry
  // remains. OK without a selection still closes the dialog with IDOK, and the caller has to check
  // for an empty m_chosen.
  CSelectScreenCollection move(false);
  move.m_pDocument = &doc_;
  ASSERT_EQ(Select(move,
                   [](HWND window) {
                     EXPECT_EQ(Labels(GetDlgItem(window, IDC_COLLECTION_TREE)),
                               (std::vector<std::u16string>{u"\"New Collection\""}));
                     ui::ClickButton(window, IDOK);
                   }),
            IDOK);
  EXPECT_TRUE(move.m_chosen.IsEmpty());

  // m_pDocument is left unset here; then even the fixed entries are missing.
  CSelectScreenCollection without(true);
  ASSERT_EQ(Select(without,
                   [](HWND window) {
                     EXPECT_TRUE(Labels(GetDlgItem(window, IDC_COLLECTION_TREE)).empty()) << "no document";
                     ui::ClickButton(window, IDCANCEL);
                   }),
            IDCANCEL);
}

TEST_F(Dialogs, ANewCollectionIsAskedForUntilItsNameIsUsable) {
  Insert(TVI_ROOT, u"Main");
  CSelectScreenCollection dialog(false);
  dialog.m_pDocument = &doc_;
  dialog.m_preselected = u"Main";
  int asked = 0;
  // First the new entry's own text (asked again), then Cancel (back to the
  // tree with Main selected), then a real name.
  std::function<void(HWND)> name = [&](HWND window) {
    ++asked;
    if (asked == 1) {
      ui::SetControlText(window, IDC_COLLECTION_NAME, u"\"New Collection\"");
      // Registered before the click, because the refused name brings the name dialog up again. The
      // copy passed on refers to `name` and `asked` by reference, so both must outlive DoModal.
      ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), name);
      ui::ClickButton(window, IDOK);
    } else if (asked == 2) {
      ui::ClickButton(window, IDCANCEL);
    } else {
      ui::SetControlText(window, IDC_COLLECTION_NAME, u"Fresh");
      ui::ClickButton(window, IDOK);
    }
  };
  ASSERT_EQ(Select(dialog,
                   [&](HWND window) {
                     HWND tree = GetDlgItem(window, IDC_COLLECTION_TREE);
                     ui::SelectTreePath(tree, u"\"New Collection\"");
                     ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), name);
                     // This one click covers two name dialogs, the refused name and the Cancel,
                     // before the checks below run.
                     ui::ClickButton(window, IDOK);
                     EXPECT_TRUE(IsWindow(window)) << "Cancel keeps the selection dialog open";
                     HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
                     EXPECT_EQ(selected, ui::TreeItemByPath(tree, u"Main"));
                     // Cancel moved the selection to Main, so the new entry has to be selected
                     // again before OK asks for a name.
                     ui::SelectTreePath(tree, u"\"New Collection\"");
                     ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), name);
                     ui::ClickButton(window, IDOK);
                   }),
            IDOK);
  // Refused, cancelled, accepted.
  EXPECT_EQ(asked, 3);
  // The new name comes back alone, without Main in front, although Main was preselected.
  EXPECT_EQ(dialog.m_chosen, CString(u"Fresh"));
}

TEST_F(Dialogs, TheImportQuestionAnswersMergeNewOrCancel) {
  // The dialog's result is the identifier of the button itself, so the same value serves as click
  // and expectation.
  for (int button : {IDC_IMPORT_MERGE, IDC_IMPORT_NEW, IDCANCEL}) {
    CImportConfirm dialog;
    ui::OnDialog(ui::ByTemplate(IDD_IMPORT_CONFIRM), [button](HWND window) {
      EXPECT_EQ(ui::ControlText(window, IDC_IMPORT_TEXT),
                u"Do you want to delete the screen information you already have loaded?\n\nSelect New if you want to "
                u"delete the already-loaded screen information and use the new screen information.\n\nSelect Merge if "
                u"you want to merge the new screen information into an existing collection or into a new collection.");
      ui::ClickButton(window, button);
    });
    EXPECT_EQ(dialog.DoModal(), button);
  }
  CImportConfirm enter;
  ui::OnDialog(ui::ByTemplate(IDD_IMPORT_CONFIRM), [](HWND window) { ui::PressKey(window, VK_RETURN); });
  EXPECT_EQ(enter.DoModal(), IDC_IMPORT_MERGE) << "Merge is the default button";
}

TEST_F(Dialogs, ScreenCommentsTakeAtMost2047CharactersOnSeveralLines) {
  CEditScreenComments dialog;
  dialog.m_comment = u"first";
  ui::OnDialog(ui::ByTemplate(IDD_SCREEN_COMMENTS), [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_SCREEN_COMMENT), u"first");
    // 8 + 2 + 8 characters for the two lines and their break, plus 2020, make 2038, which leaves
    // room for 9 more.
    ui::SetControlText(window, IDC_SCREEN_COMMENT, u"line one\r\nline two" + std::u16string(2020, u'x'));
    ui::TypeText(window, IDC_SCREEN_COMMENT, std::u16string(20, u'y'));
    EXPECT_EQ(ui::ControlText(window, IDC_SCREEN_COMMENT).size(), 2047u);
    ui::ClickButton(window, IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // The line break counts towards the limit like other characters.
  EXPECT_EQ(dialog.m_comment.GetLength(), 2047);
  const std::u16string comment(dialog.m_comment.GetString());
  EXPECT_NE(comment.find(u"line one"), std::u16string::npos);
  // Searches from the line feed on, so it holds with or without a carriage return before it.
  EXPECT_NE(comment.find(u"\nline two"), std::u16string::npos);
  // 2047 - 2038 = 9 of the 20 typed characters fit.
  EXPECT_EQ(std::count(comment.begin(), comment.end(), u'y'), 9) << "typing stops at the limit";
}

}  // namespace
}  // namespace qx::test::gridmorph
