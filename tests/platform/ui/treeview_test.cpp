/*
 * Runs a tree view inside a modeless dialog and checks how its items are linked, expanded,
 * deleted, selected and found by point. The fixture encodes a dialog template, creates the dialog
 * from it and adds items straight to the control. NoteProc, the dialog's procedure, writes
 * selection changes into the fixture's Seen through g_seen. The selection test also puts InFront
 * before the tree's own procedure, so presses land in the same Seen before the tree handles them.
 * Both procedures use g_seen unchecked, so it has to be set before the dialog is created and stay
 * set until it is destroyed.
 */
#include <cstring>

#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

constexpr int kTree = 30;

struct Seen {
  std::vector<std::string> notes;
  std::vector<WPARAM> presses;  // the keys each press carried, seen in front of the tree
};
// Plain window procedures get no fixture pointer, so they reach the running test's seen_ through
// this.
Seen* g_seen = nullptr;
// The tree's own procedure, kept so that InFront can pass every message on and the test can put it
// back.
WNDPROC g_treeProc = nullptr;

INT_PTR NoteProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY) return FALSE;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->code == TVN_SELCHANGED) {
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    // The item's lParam is the number given to Add, so selecting the item added with 2 notes
    // "changed:2".
    g_seen->notes.push_back("changed:" + std::to_string(nm->itemNew.lParam));
  }
  return FALSE;
}

LRESULT InFront(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The mask drops bits such as MK_LBUTTON, so a press without held keys is noted as 0.
  if (message == WM_LBUTTONDOWN) g_seen->presses.push_back(wParam & (MK_CONTROL | MK_SHIFT));
  return CallWindowProcW(g_treeProc, window, message, wParam, lParam);
}

class TreeViewTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture calls InitCommonControls, which registers the tree view class; the dialog
    // could not create its control without it.
    UiTest::SetUp();
    g_seen = &seen_;
    Template t(160, 120);
    t.Caption(u"Tree").Control(kTree, WC_TREEVIEW, u"", WS_TABSTOP | TVS_HASBUTTONS, 0, 0, 160, 120);
    bytes_ = t.Bytes();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                         NoteProc, 0);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    tree_ = GetDlgItem(dialog_, kTree);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    g_seen = nullptr;
    UiTest::TearDown();
  }
  // Appends the item after its siblings, so insertion order is sibling order.
  HTREEITEM Add(HTREEITEM parent, const char16_t* text, LPARAM data) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.lParam = data;
    return TreeView_InsertItem(tree_, &insert);
  }
  UINT State(HTREEITEM item) {
    TVITEMW get{};
    get.mask = TVIF_STATE | TVIF_HANDLE;
    get.hItem = item;
    // Both bits come back together, so callers mask the result for the one they mean.
    get.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    EXPECT_TRUE(TreeView_GetItem(tree_, &get));
    return get.state;
  }
  std::u16string Text(HTREEITEM item) {
    WCHAR text[8] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT | TVIF_HANDLE;
    get.hItem = item;
    get.pszText = text;
    // The room counts the terminator: of "B long name" seven characters come back, "B long ".
    get.cchTextMax = 8;
    TreeView_GetItem(tree_, &get);
    return text;
  }

  Seen seen_;
  std::vector<BYTE> bytes_;
  HWND dialog_ = nullptr;
  HWND tree_ = nullptr;
};

TEST_F(TreeViewTest, ItemsAreWalkedChildBeforeSibling) {
  HTREEITEM group = Add(TVI_ROOT, u"Group", 0);
  HTREEITEM a = Add(group, u"A", 1);
  HTREEITEM b = Add(group, u"B long name", 2);
  HTREEITEM c = Add(TVI_ROOT, u"C", 3);
  EXPECT_EQ(TreeView_GetCount(tree_), 4u);
  EXPECT_EQ(TreeView_GetRoot(tree_), group);
  EXPECT_EQ(TreeView_GetChild(tree_, group), a);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, a), b);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, b), nullptr);
  EXPECT_EQ(TreeView_GetParent(tree_, b), group);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, group), c);
  EXPECT_EQ(Text(b), u"B long ") << "the text is cut to the caller's room";
  // Collapsed, the children are not visible rows.
  EXPECT_EQ(TreeView_GetNextVisible(tree_, group), c);
  // Once the group is open its first child takes the place C had as the next visible row.
  TreeView_Expand(tree_, group, TVE_EXPAND);
  EXPECT_EQ(TreeView_GetNextVisible(tree_, group), a);
  EXPECT_EQ(State(group) & TVIS_EXPANDED, static_cast<UINT>(TVIS_EXPANDED));
  TVITEMW stale{};
  stale.mask = TVIF_HANDLE | TVIF_PARAM;
  stale.hItem = a;
  // Deleting the group takes A and B with it, so of four items C alone remains, and the handle in
  // `stale` names nothing.
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(group)));
  EXPECT_FALSE(TreeView_GetItem(tree_, &stale)) << "a deleted item's handle is refused";
  EXPECT_EQ(TreeView_GetCount(tree_), 1u);
}

TEST_F(TreeViewTest, SelectedStatesTheCaretAndPresses) {
  HTREEITEM a = Add(TVI_ROOT, u"A", 1);
  HTREEITEM b = Add(TVI_ROOT, u"B", 2);
  HTREEITEM c = Add(TVI_ROOT, u"C", 3);
  g_treeProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InFront)));
  ASSERT_TRUE(qx::ui::ClickTreeItem(dialog_, kTree, b));
  EXPECT_EQ(TreeView_GetSelection(tree_), b);
  EXPECT_EQ(State(b) & TVIS_SELECTED, static_cast<UINT>(TVIS_SELECTED));
  // A program marks more items selected; the caret stays.
  TVITEMW mark{};
  mark.mask = TVIF_STATE | TVIF_HANDLE;
  mark.hItem = c;
  mark.state = mark.stateMask = TVIS_SELECTED;
  // Setting the state bit by hand moves no caret, so this step adds no entry to the notes compared
  // below.
  ASSERT_TRUE(TreeView_SetItem(tree_, &mark));
  EXPECT_EQ(State(c) & TVIS_SELECTED, static_cast<UINT>(TVIS_SELECTED));
  EXPECT_EQ(TreeView_GetSelection(tree_), b);
  // The caret moves with a press and with the arrows, taking its mark along.
  ASSERT_TRUE(qx::ui::ClickTreeItem(dialog_, kTree, a, MK_CONTROL));
  ASSERT_TRUE(qx::ui::ClickTreeItem(dialog_, kTree, c, MK_SHIFT));
  EXPECT_EQ(seen_.presses, (std::vector<WPARAM>{0, MK_CONTROL, MK_SHIFT}));
  EXPECT_EQ(TreeView_GetSelection(tree_), c);
  // B lost its mark when the caret went on to A, although the press on A carried MK_CONTROL.
  EXPECT_EQ(State(b) & TVIS_SELECTED, 0u);
  SendMessageW(tree_, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(TreeView_GetSelection(tree_), b);
  // The entries are the clicks on B, A and C, then the arrow up from C to B.
  EXPECT_EQ(seen_.notes, (std::vector<std::string>{"changed:2", "changed:1", "changed:3", "changed:2"}));
  // Hit test by point.
  RECT rect{};
  // TVM_GETITEMRECT reads the item's handle from the start of the RECT it will fill, so the handle
  // is copied in first. TRUE asks for the label's rectangle alone, which is why one pixel inside
  // its corner must hit the label.
  std::memcpy(&rect, &c, sizeof c);
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
  TVHITTESTINFO hit{{rect.left + 1, rect.top + 1}, 0, nullptr};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), c);
  EXPECT_TRUE(hit.flags & TVHT_ONITEMLABEL);
  // C is the last item, so 200 pixels below its row there is no item to hit.
  hit = {{rect.left + 1, rect.bottom + 200}, 0, nullptr};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), nullptr);
  // Put back before TearDown, so the messages of destruction no longer pass through InFront.
  SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_treeProc));
}

}  // namespace
