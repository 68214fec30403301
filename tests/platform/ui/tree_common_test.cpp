// The tree view as the desktop tools use it: pictures, sorted inserts,
// the parent's consent to expanding and selecting, hit-testing, keys,
// label editing, drags and scrolling; driven through the automation.
#include <cstring>

#include "platform/time/time.h"
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::HostWindow;

// Holds one tree inside a host window. A test calls Make first, usually fills the tree through
// Resources or Add, then acts on it by message, macro or automation call. The host records the
// notification codes the parent receives in notifications and lets a test answer them through
// onNotify, so both what the tree shows and what it asks can be checked.
class TreeTest : public qx::test::UiTest {
 protected:
  // May run more than once in a test, as the drag test does. The handles that Resources stored
  // belong to the earlier tree and must be filled again after each call.
  void Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_EDITLABELS,
            int height = 200) {
    host_ = std::make_unique<HostWindow>(300, 300);
    // The tree does not own a normal image list, so the fixture frees it. The old host is replaced
    // first, so that its tree is gone before the pictures it draws from.
    if (images_) ImageList_Destroy(images_);
    tree_ = CreateWindowExW(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, height, host_->window(),
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
    images_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
    // Four 16-pixel squares side by side, each a flat colour of its own: x / 16 gives 0 to 3, so
    // the colours are 0x000080, 0x000100, 0x000180 and 0x000200. A test can tell from a pixel
    // which picture was drawn.
    HBITMAP strip = qx::test::MakeBitmap(64, 16, [](int x, int) { return 0x000080u * static_cast<uint32_t>(1 + x / 16); });
    ImageList_AddMasked(images_, strip, CLR_NONE);
    // The list keeps its own copy of the pixels, so the strip can go at once.
    DeleteObject(strip);
    (void)TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
  }
  void TearDown() override {
    // The window goes before the pictures its tree still refers to, and the base class is torn
    // down last.
    host_.reset();
    if (images_) ImageList_Destroy(images_);
    UiTest::TearDown();
  }
  // Uses the same picture for the plain and the selected state, so selecting an item does not
  // change its icon. The position can be TVI_FIRST, TVI_LAST, TVI_SORT or the handle of a sibling
  // to follow.
  HTREEITEM Add(HTREEITEM parent, const char16_t* text, HTREEITEM after = TVI_LAST, int image = 0, LPARAM data = 0) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = data;
    return TreeView_InsertItem(tree_, &insert);
  }
  // Gives "?" when the item cannot be read, so a failed call shows up in a comparison as something
  // other than an empty label. Texts are cut at 63 characters.
  std::u16string Text(HTREEITEM item) {
    WCHAR text[64] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT | TVIF_HANDLE;
    get.hItem = item;
    get.pszText = text;
    get.cchTextMax = 64;
    return TreeView_GetItem(tree_, &get) ? std::u16string(text) : u"?";
  }
  // Reads direct children only, in sibling order, and works on collapsed items too. A null parent
  // stands for the top level, which has no item to ask for a first child.
  std::vector<std::u16string> Children(HTREEITEM parent) {
    std::vector<std::u16string> out;
    for (HTREEITEM c = parent ? TreeView_GetChild(tree_, parent) : TreeView_GetRoot(tree_); c; c = TreeView_GetNextSibling(tree_, c))
      out.push_back(Text(c));
    return out;
  }
  // Tells whether the item itself is marked open. It may still be hidden under a collapsed
  // ancestor, as Bitmaps is at the end of the expanding test.
  bool Expanded(HTREEITEM item) {
    TVITEMW get{};
    get.mask = TVIF_STATE | TVIF_HANDLE;
    get.hItem = item;
    get.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(tree_, &get);
    return (get.state & TVIS_EXPANDED) != 0;
  }
  // The rectangle of the text alone, without icon or indent. The item must not be hidden under a
  // collapsed parent, or the message fails and the expectation with it; callers therefore expand
  // first.
  RECT Label(HTREEITEM item) {
    RECT rect{};
    // TVM_GETITEMRECT reads the item handle from the start of the same RECT it then fills. Copying
    // the bytes avoids writing through a pointer of another type.
    std::memcpy(&rect, &item, sizeof item);
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    return rect;
  }
  // Notifications other than the ones every paint or focus change sends.
  std::vector<UINT> Codes() {
    std::vector<UINT> out;
    for (UINT code : host_->notifications)
      if (code != TVN_GETDISPINFOW && code != NM_SETFOCUS && code != NM_KILLFOCUS && code != TVN_KEYDOWN) out.push_back(code);
    // Emptying the list makes each call report only what came since the previous one. A caller
    // with several questions must keep the returned vector.
    host_->notifications.clear();
    return out;
  }
  // Resources > Bitmaps > LOGO, SPLASH; Resources > Sounds > BEEP
  void Resources() {
    resources_ = Add(TVI_ROOT, u"Resources");
    bitmaps_ = Add(resources_, u"Bitmaps", TVI_LAST, 0);
    logo_ = Add(bitmaps_, u"LOGO", TVI_SORT, 2);
    splash_ = Add(bitmaps_, u"SPLASH", TVI_SORT, 2);
    sounds_ = Add(resources_, u"Sounds", TVI_LAST, 0);
    beep_ = Add(sounds_, u"BEEP", TVI_SORT, 3);
  }

  std::unique_ptr<HostWindow> host_;
  // A child of the host window, so it is destroyed along with it.
  HWND tree_ = nullptr;
  HIMAGELIST images_ = nullptr;
  // Set by Resources alone. A handle goes stale once its item or an ancestor is deleted, or Make
  // builds a new tree.
  HTREEITEM resources_ = nullptr, bitmaps_ = nullptr, logo_ = nullptr, splash_ = nullptr, sounds_ = nullptr, beep_ = nullptr;
};

TEST_F(TreeTest, SortedInsertsFoldCaseAndSortChildrenFollows) {
  Make();
  HTREEITEM folder = Add(TVI_ROOT, u"Folder");
  // The two spellings of "beta" are equal once folded, so the later one, "Beta", lands behind the
  // earlier one.
  for (const char16_t* text : {u"beta", u"Alpha", u"gamma", u"alpha2", u"Beta", u"_x"}) Add(folder, text, TVI_SORT);
  // Case folded to small letters, then by code unit: "_" comes before them.
  EXPECT_EQ(Children(folder), (std::vector<std::u16string>{u"_x", u"Alpha", u"alpha2", u"beta", u"Beta", u"gamma"}));
  // The next three inserts name their place outright, so the list is no longer sorted; that gives
  // the sort below something to do.
  HTREEITEM first = Add(folder, u"zz first", TVI_FIRST);
  Add(folder, u"aa last", TVI_LAST);
  Add(folder, u"after first", first);
  EXPECT_EQ(Children(folder).front(), u"zz first");
  EXPECT_EQ(Children(folder)[1], u"after first");
  EXPECT_EQ(Children(folder).back(), u"aa last");
  // The inner pair is added out of order on purpose: "b", "A" stays as it is under a sort of one
  // level and turns into "A", "b" only when the sort goes down into subfolders.
  HTREEITEM inner = Add(folder, u"m");
  Add(inner, u"b");
  Add(inner, u"A");
  EXPECT_TRUE(TreeView_SortChildren(tree_, folder, FALSE));
  EXPECT_EQ(Children(folder), (std::vector<std::u16string>{u"_x", u"aa last", u"after first", u"Alpha", u"alpha2", u"beta",
                                                           u"Beta", u"gamma", u"m", u"zz first"}));
  EXPECT_EQ(Children(inner), (std::vector<std::u16string>{u"b", u"A"}));
  EXPECT_TRUE(TreeView_SortChildren(tree_, folder, TRUE));
  EXPECT_EQ(Children(inner), (std::vector<std::u16string>{u"A", u"b"}));
}

TEST_F(TreeTest, ExpandingAndSelectingAskTheParentFirst) {
  Make();
  Resources();
  host_->notifications.clear();
  // The steps run in order on one tree, and each starts from the state the last one left. Moving
  // or dropping one changes what the later ones should see.
  struct Step {
    const char* name;
    std::function<void()> act;
    bool refuse;  // the parent refuses TVN_ITEMEXPANDING and TVN_SELCHANGING
    // The exact sequence expected, after Codes has left out the routine notifications. An empty
    // list means the parent must not be asked at all.
    std::vector<UINT> codes;
  } steps[] = {
      {"expand", [&] { EXPECT_TRUE(TreeView_Expand(tree_, resources_, TVE_EXPAND)); }, false,
       {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}},
      {"expanding again changes nothing", [&] { EXPECT_FALSE(TreeView_Expand(tree_, resources_, TVE_EXPAND)); }, false, {}},
      {"a leaf has nothing to expand", [&] { EXPECT_FALSE(TreeView_Expand(tree_, beep_, TVE_EXPAND)); }, false, {}},
      {"refused", [&] { EXPECT_FALSE(TreeView_Expand(tree_, bitmaps_, TVE_EXPAND)); }, true, {TVN_ITEMEXPANDINGW}},
      {"select", [&] { EXPECT_TRUE(TreeView_SelectItem(tree_, sounds_)); }, false, {TVN_SELCHANGINGW, TVN_SELCHANGEDW}},
      {"selection refused", [&] { EXPECT_FALSE(TreeView_SelectItem(tree_, bitmaps_)); }, true, {TVN_SELCHANGINGW}},
      {"a hidden item selected opens its parents",
       [&] { EXPECT_TRUE(TreeView_SelectItem(tree_, logo_)); }, false,
       {TVN_SELCHANGINGW, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW, TVN_SELCHANGEDW}},
      {"collapsing over the caret moves it up",
       [&] { EXPECT_TRUE(TreeView_Expand(tree_, resources_, TVE_COLLAPSE)); }, false,
       {TVN_ITEMEXPANDINGW, TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDEDW}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // A nonzero answer to the two "about to" notifications refuses the action; the notifications
    // sent afterwards get 0.
    host_->onNotify = [&](NMHDR* h) -> LRESULT {
      return s.refuse && (h->code == TVN_ITEMEXPANDINGW || h->code == TVN_SELCHANGINGW);
    };
    s.act();
    EXPECT_EQ(Codes(), s.codes);
  }
  // The collapse moved the caret from LOGO up to Resources. Bitmaps keeps its own open state
  // although it is now hidden, so opening Resources again would show it expanded.
  EXPECT_EQ(TreeView_GetSelection(tree_), resources_);
  EXPECT_FALSE(Expanded(resources_));
  EXPECT_TRUE(Expanded(bitmaps_));
}

TEST_F(TreeTest, HitTestFlagsByPoint) {
  Make();
  Resources();
  TreeView_Expand(tree_, resources_, TVE_EXPAND);
  const int indent = static_cast<int>(SendMessageW(tree_, TVM_GETINDENT, 0, 0));
  const RECT bitmaps = Label(bitmaps_), sounds = Label(sounds_);
  const int middle = (bitmaps.top + bitmaps.bottom) / 2;
  // The x where the icon begins. The button slot is the one indent just left of it, so its middle
  // is icon - indent / 2.
  const int icon = bitmaps.left - 18;  // the 16-pixel picture and its gap
  struct Case {
    const char* name;
    POINT at;
    HTREEITEM item;
    // Compared for equality, not by mask, so a point must report this one flag and nothing
    // besides.
    UINT flags;
  } cases[] = {
      {"indent", {2, middle}, bitmaps_, TVHT_ONITEMINDENT},
      {"button", {icon - indent / 2, middle}, bitmaps_, TVHT_ONITEMBUTTON},
      {"icon", {icon + 8, middle}, bitmaps_, TVHT_ONITEMICON},
      {"label", {bitmaps.left + 3, middle}, bitmaps_, TVHT_ONITEMLABEL},
      {"right of the label", {bitmaps.right + 5, middle}, bitmaps_, TVHT_ONITEMRIGHT},
      {"past the last row", {icon - indent / 2, (sounds.top + sounds.bottom) / 2 + 30}, nullptr, TVHT_NOWHERE},
      {"below the rows", {bitmaps.left + 3, 190}, nullptr, TVHT_NOWHERE},
      {"above the window", {bitmaps.left + 3, -4}, nullptr, TVHT_ABOVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVHITTESTINFO hit{c.at, 0, nullptr};
    EXPECT_EQ(TreeView_HitTest(tree_, &hit), c.item);
    EXPECT_EQ(hit.flags, c.flags);
  }
  // A leaf's button slot: it has no button, so it is indent.
  HTREEITEM leafParent = Add(TVI_ROOT, u"Leaf");
  const RECT leaf = Label(leafParent);
  TVHITTESTINFO hit{{leaf.left - 18 - indent / 2, (leaf.top + leaf.bottom) / 2}, 0, nullptr};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), leafParent);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMINDENT));
}

TEST_F(TreeTest, AutomationFindsPathsAndClicksParts) {
  Make();
  Resources();
  // Finding by path needs nothing expanded; the whole tree is still collapsed here.
  EXPECT_EQ(qx::ui::TreeItemByPath(tree_, u"Resources\\Bitmaps\\LOGO"), logo_);
  EXPECT_EQ(qx::ui::TreeItemByPath(tree_, u"Resources\\Bitmaps\\NONE"), nullptr);
  EXPECT_EQ(qx::ui::TreeItemByPath(tree_, u"resources"), nullptr);  // texts as written
  // Hidden below a collapsed folder, an item cannot be clicked.
  EXPECT_FALSE(qx::ui::ClickTreePart(tree_, logo_, qx::ui::TreePart::Label));
  // Selecting a hidden item opens the folders above it, which makes SPLASH and its parents
  // clickable for the steps that follow.
  ASSERT_TRUE(qx::ui::SelectTreePath(tree_, u"Resources\\Bitmaps\\SPLASH"));
  EXPECT_EQ(TreeView_GetSelection(tree_), splash_);
  EXPECT_TRUE(Expanded(resources_));
  EXPECT_TRUE(Expanded(bitmaps_));
  // The button toggles; the indent and the icon do not.
  ASSERT_TRUE(qx::ui::ClickTreePart(tree_, bitmaps_, qx::ui::TreePart::Button));
  EXPECT_FALSE(Expanded(bitmaps_));
  EXPECT_EQ(TreeView_GetSelection(tree_), bitmaps_);  // the caret came up from the folded item
  // Sounds is still collapsed and Bitmaps still selected afterwards: a click on the indent neither
  // toggles nor moves the caret.
  ASSERT_TRUE(qx::ui::ClickTreePart(tree_, sounds_, qx::ui::TreePart::Indent));
  EXPECT_FALSE(Expanded(sounds_));
  EXPECT_EQ(TreeView_GetSelection(tree_), bitmaps_);
  ASSERT_TRUE(qx::ui::ClickTreePart(tree_, sounds_, qx::ui::TreePart::Icon));
  EXPECT_EQ(TreeView_GetSelection(tree_), sounds_);
  // A double click toggles and tells the parent; a right click asks for the menu.
  host_->notifications.clear();
  ASSERT_TRUE(qx::ui::ClickTreePart(tree_, sounds_, qx::ui::TreePart::Label, true));
  EXPECT_TRUE(Expanded(sounds_));
  // BEEP is visible now that Sounds is open, so the refusal comes from the missing button and not
  // from a hidden row.
  EXPECT_FALSE(qx::ui::ClickTreePart(tree_, beep_, qx::ui::TreePart::Button));  // a leaf has none
  // Taken once and searched twice, because Codes empties the list. That also lets the right click
  // below be compared with an exact list.
  std::vector<UINT> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), NM_CLICK), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), NM_DBLCLK), codes.end());
  ASSERT_TRUE(qx::ui::ClickTreePart(tree_, beep_, qx::ui::TreePart::Label, false, true));
  EXPECT_EQ(Codes(), (std::vector<UINT>{NM_RCLICK}));
}

TEST_F(TreeTest, KeysMoveExpandAndFind) {
  Make();
  Resources();
  TreeView_SelectItem(tree_, resources_);
  SetFocus(tree_);
  // Each key acts on the caret and the open folders left by the keys before it. Right opens a
  // closed folder first and steps into it on the second press; Left on the leaf BEEP goes to its
  // parent. VK_MULTIPLY opens the whole subtree, which is why End then reaches BEEP. The search
  // for 's' starts after BEEP, wraps round and meets SPLASH before Sounds.
  struct Step {
    UINT key;  // a WM_KEYDOWN, or a character
    bool character;
    HTREEITEM* caret;
    HTREEITEM* open;  // expanded afterwards (null: nothing asked)
  } steps[] = {
      {VK_RIGHT, false, &resources_, &resources_}, {VK_RIGHT, false, &bitmaps_, nullptr},
      {VK_DOWN, false, &sounds_, nullptr},         {VK_ADD, false, &sounds_, &sounds_},
      {VK_DOWN, false, &beep_, nullptr},           {VK_LEFT, false, &sounds_, nullptr},
      {VK_SUBTRACT, false, &sounds_, nullptr},     {VK_HOME, false, &resources_, nullptr},
      {VK_MULTIPLY, false, &resources_, &bitmaps_}, {VK_END, false, &beep_, nullptr},
      {u's', true, &splash_, nullptr},             {u'b', true, &beep_, nullptr},
      {VK_BACK, false, &sounds_, nullptr},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    if (steps[i].character) {
      // The two letters are steps 10 and 11, so the clock reads 110000 and then 120000. Without
      // that gap the second letter could be joined to the first, and the search would be for "sb",
      // which no item begins with.
      qx::time::UseManualClock(0, static_cast<uint32_t>(10000 * (i + 1)));  // each letter a new search
      SendMessageW(tree_, WM_CHAR, steps[i].key, 0);
    } else {
      SendMessageW(tree_, WM_KEYDOWN, steps[i].key, 0);
    }
    EXPECT_EQ(TreeView_GetSelection(tree_), *steps[i].caret);
    if (steps[i].open) {
      EXPECT_TRUE(Expanded(*steps[i].open));
    }
  }
  // Reads the raw list, since Codes drops TVN_KEYDOWN.
  EXPECT_NE(std::find(host_->notifications.begin(), host_->notifications.end(), TVN_KEYDOWN), host_->notifications.end());
}

TEST_F(TreeTest, LabelEditingAsksBeforeAndAfter) {
  Make();
  Resources();
  TreeView_Expand(tree_, resources_, TVE_EXPAND);
  struct Case {
    const char* name;
    bool refuseBegin;
    // The parent's answer to TVN_ENDLABELEDIT: TRUE lets the tree take the new text, FALSE leaves
    // the old one.
    LRESULT endAnswer;
    bool keep;  // Enter, else Escape
    const char16_t* text;
  } cases[] = {
      {"kept", false, TRUE, true, u"Pictures"},
      {"the parent refuses the new text", false, FALSE, true, u"Bitmaps"},
      {"given up", false, TRUE, false, u"Bitmaps"},
      {"the parent refuses to begin", true, TRUE, true, u"Bitmaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case really renames the item, so the text is put back before each case; otherwise
    // the next edit would be offered "Pictures".
    TVITEMW reset{};
    reset.mask = TVIF_TEXT | TVIF_HANDLE;
    reset.hItem = bitmaps_;
    reset.pszText = const_cast<LPWSTR>(u"Bitmaps");
    TreeView_SetItem(tree_, &reset);
    std::u16string offered;
    bool ended = false, endedWithText = false;
    host_->onNotify = [&](NMHDR* h) -> LRESULT {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(h);
      if (h->code == TVN_BEGINLABELEDITW) {
        // Recorded before answering, so the old label is seen even in the case where the parent
        // refuses to begin.
        offered = info->item.pszText;
        return c.refuseBegin;
      }
      if (h->code == TVN_ENDLABELEDITW) {
        ended = true;
        // An edit given up with Escape is reported with a null text. That is how the parent tells
        // it from one that was kept, even if the kept text is unchanged.
        endedWithText = info->item.pszText != nullptr;
        return c.endAnswer;
      }
      return 0;
    };
    const bool began = qx::ui::EditTreeLabel(tree_, bitmaps_, u"Pictures", c.keep);
    EXPECT_EQ(began, !c.refuseBegin);
    EXPECT_EQ(offered, u"Bitmaps");
    // A refused beginning brings no end notification either. With the refusal, endedWithText stays
    // false although that case asks to keep the text.
    EXPECT_EQ(ended, !c.refuseBegin);
    EXPECT_EQ(endedWithText, !c.refuseBegin && c.keep);
    EXPECT_EQ(TreeView_GetEditControl(tree_), nullptr);
    EXPECT_EQ(Text(bitmaps_), c.text);
  }
}

TEST_F(TreeTest, DeletingTheItemBeingEditedEndsTheEdit) {
  Make();
  Resources();
  TreeView_Expand(tree_, resources_, TVE_EXPAND);
  // One entry for each end notification, true if it carried a text. Comparing the whole vector
  // also shows that the edit ended exactly once.
  std::vector<bool> endTexts;
  host_->onNotify = [&](NMHDR* h) -> LRESULT {
    if (h->code != TVN_ENDLABELEDITW) return 0;
    endTexts.push_back(reinterpret_cast<NMTVDISPINFOW*>(h)->item.pszText != nullptr);
    return TRUE;
  };
  HWND edit = TreeView_EditLabel(tree_, sounds_);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TreeView_GetEditControl(tree_), edit);
  // Deletes the item while its edit window is still open. The handler answers TRUE, but there is
  // no text to accept.
  EXPECT_TRUE(TreeView_DeleteItem(tree_, sounds_));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(TreeView_GetEditControl(tree_), nullptr);
  EXPECT_EQ(endTexts, std::vector<bool>{false});  // given up, not kept
  // Nothing is being edited any more, so there is nothing to end.
  EXPECT_FALSE(TreeView_EndEditLabelNow(tree_, FALSE));
  // Six items less Sounds and its child BEEP, which is deleted with it.
  EXPECT_EQ(TreeView_GetCount(tree_), 4u);
}

TEST_F(TreeTest, APressDraggedStartsADragUnlessTheStyleForbids) {
  // The same gestures run on two fresh trees that differ in TVS_DISABLEDRAGDROP only, so that flag
  // alone accounts for a different result.
  for (DWORD style : {static_cast<DWORD>(TVS_HASBUTTONS), static_cast<DWORD>(TVS_HASBUTTONS | TVS_DISABLEDRAGDROP)}) {
    SCOPED_TRACE(style);
    Make(style);
    Resources();
    TreeView_Expand(tree_, resources_, TVE_EXPAND);
    HTREEITEM dragged = nullptr;
    host_->onNotify = [&](NMHDR* h) -> LRESULT {
      // The item being dragged comes in itemNew.
      if (h->code == TVN_BEGINDRAGW) dragged = reinterpret_cast<NMTREEVIEWW*>(h)->itemNew.hItem;
      return 0;
    };
    const RECT label = Label(sounds_);
    const int y = (label.top + label.bottom) / 2;
    SendMessageW(tree_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.left + 2, y));
    // Two pixels from the press is still a click. The next move is 12 pixels down from it, which
    // is far enough to count as a drag.
    SendMessageW(tree_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(label.left + 4, y));  // not far enough yet
    EXPECT_EQ(dragged, nullptr);
    SendMessageW(tree_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(label.left + 2, y + 12));
    SendMessageW(tree_, WM_LBUTTONUP, 0, MAKELPARAM(label.left + 2, y + 12));
    EXPECT_EQ(dragged, (style & TVS_DISABLEDRAGDROP) ? nullptr : sounds_);
    // The handler refers to this round's dragged, so the host that holds it must go before that
    // variable does.
    host_.reset();
  }
}

// During a drag the program marks the drop target; the tree may be sorted
// and the dragged or marked items deleted without harm.
TEST_F(TreeTest, DropTargetSurvivesSortingAndDeletion) {
  Make();
  Resources();
  TreeView_Expand(tree_, resources_, TVE_EXPAND);
  TreeView_Expand(tree_, bitmaps_, TVE_EXPAND);
  // The caller owns the returned list, which holds its own picture of the item. It is therefore
  // still valid after LOGO is deleted below, and has to be destroyed at the end.
  HIMAGELIST image = TreeView_CreateDragImage(tree_, logo_);
  ASSERT_NE(image, nullptr);
  int width = 0, height = 0;
  ImageList_GetIconSize(image, &width, &height);
  const RECT label = Label(logo_);
  // The drag picture is the icon with its gap, 16 + 2 pixels, followed by the label.
  EXPECT_EQ(width, 18 + (label.right - label.left));
  ASSERT_TRUE(ImageList_BeginDrag(image, 0, 0, 0));
  ASSERT_TRUE(ImageList_DragEnter(tree_, 20, 20));
  EXPECT_TRUE(TreeView_SelectDropTarget(tree_, sounds_));
  EXPECT_EQ(TreeView_GetDropHilight(tree_), sounds_);
  // Sorting moves items among their siblings but keeps their handles, so the mark must stay on the
  // same item and not on the same row.
  EXPECT_TRUE(TreeView_SortChildren(tree_, resources_, TRUE));
  EXPECT_EQ(TreeView_GetDropHilight(tree_), sounds_);
  EXPECT_TRUE(ImageList_DragMove(40, 60));
  EXPECT_TRUE(TreeView_DeleteItem(tree_, sounds_));
  // Deleting the marked item must clear the mark, or the tree would go on pointing at an item that
  // no longer exists.
  EXPECT_EQ(TreeView_GetDropHilight(tree_), nullptr);
  EXPECT_FALSE(TreeView_SelectDropTarget(tree_, sounds_));  // a deleted item is refused
  EXPECT_TRUE(TreeView_DeleteItem(tree_, logo_));           // the dragged one
  EXPECT_TRUE(ImageList_DragLeave(tree_));
  // The drag ends before its image list is destroyed.
  ImageList_EndDrag();
  ImageList_Destroy(image);
  EXPECT_EQ(Children(bitmaps_), std::vector<std::u16string>{u"SPLASH"});
}

TEST_F(TreeTest, PicturesAndTextsMayComeFromTheParent) {
  Make();
  TVINSERTSTRUCTW insert{};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  // These placeholders store no text or picture. The tree asks the parent with TVN_GETDISPINFO
  // whenever it needs one, both for TreeView_GetItem and for painting.
  insert.item.pszText = LPSTR_TEXTCALLBACKW;
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  insert.item.lParam = 42;
  HTREEITEM item = TreeView_InsertItem(tree_, &insert);
  host_->onNotify = [](NMHDR* h) -> LRESULT {
    if (h->code != TVN_GETDISPINFOW) return 0;
    auto* info = reinterpret_cast<NMTVDISPINFOW*>(h);
    // The item's own data comes with the request, so the parent can tell which item is meant
    // without looking up the handle.
    if (info->item.lParam != 42) return 0;
    // The mask says which parts are wanted, and only those are filled in. Twelve bytes are the
    // five letters of "Asked" and the terminating zero, at two bytes each.
    if (info->item.mask & TVIF_TEXT) std::memcpy(info->item.pszText, u"Asked", 12);
    if (info->item.mask & TVIF_IMAGE) info->item.iImage = 3;
    if (info->item.mask & TVIF_SELECTEDIMAGE) info->item.iSelectedImage = 1;
    return 0;
  };
  TVITEMW get{};
  WCHAR text[16] = {};
  get.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = 16;
  ASSERT_TRUE(TreeView_GetItem(tree_, &get));
  EXPECT_EQ(std::u16string(text), u"Asked");
  EXPECT_EQ(get.iImage, 3);
  EXPECT_EQ(get.iSelectedImage, 1);
  // The picture asked for is drawn; one outside the list leaves the row blank.
  UpdateWindow(tree_);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureWindow(tree_, picture));
  const RECT label = Label(item);
  // The 16-pixel picture without its 2-pixel gap: from 18 to 2 pixels left of the label.
  const RECT icon{label.left - 18, label.top, label.left - 2, label.bottom};
  // Picture 3 is the square of colour 0x000200. The item is not selected, so its plain picture is
  // drawn and not picture 1, the one for the selected state.
  EXPECT_GT(qx::test::CountColour(picture, icon, 0x000200u), 100);
  // The list holds pictures 0 to 3, so 99 lies outside it.
  host_->onNotify = [](NMHDR* h) -> LRESULT {
    if (h->code == TVN_GETDISPINFOW) reinterpret_cast<NMTVDISPINFOW*>(h)->item.iImage = 99;
    return 0;
  };
  // Changing the handler changes nothing in the tree, so the row must be marked for repainting
  // before the tree asks again.
  InvalidateRect(tree_, nullptr, TRUE);
  UpdateWindow(tree_);
  ASSERT_TRUE(qx::gdi::CaptureWindow(tree_, picture));
  EXPECT_EQ(qx::test::CountColour(picture, icon, 0x000200u), 0);
}

TEST_F(TreeTest, ScrollingKeepsTheCaretInViewAndRedrawCanWait) {
  Make(TVS_HASBUTTONS, 60);
  std::vector<HTREEITEM> items;
  // The label is a temporary that lasts only until Add returns, which is enough because the tree
  // copies it.
  for (int i = 0; i < 30; ++i) items.push_back(Add(TVI_ROOT, (u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str()));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(tree_, SB_VERT, &info));
  // The scroll range counts rows, not pixels: 30 items have the indexes 0 to 29.
  EXPECT_EQ(info.nMax, 29);
  EXPECT_GT(info.nPage, 0u);
  TreeView_SelectItem(tree_, items[20]);
  // The tree scrolls just far enough to make item 20 the last full row. With a page of 3, for
  // example, the first row would be 21 - 3 = 18, showing 18, 19 and 20.
  EXPECT_EQ(GetScrollPos(tree_, SB_VERT), 21 - static_cast<int>(info.nPage));
  SendMessageW(tree_, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), items[0]);
  SendMessageW(tree_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), items[1]);
  // One wheel notch towards the user moves three rows, from item 1 to item 4.
  SendMessageW(tree_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), items[4]);
  TreeView_EnsureVisible(tree_, items[0]);
  EXPECT_EQ(TreeView_GetFirstVisible(tree_), items[0]);
  // With redrawing off, changes are not painted until it is on again.
  UpdateWindow(tree_);
  qx::gdi::Image before, during, after;
  ASSERT_TRUE(qx::gdi::CaptureWindow(tree_, before));
  SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
  TreeView_DeleteAllItems(tree_);
  // Asks for painting on purpose: even an explicit update must leave the old rows on the screen
  // while redrawing is off.
  UpdateWindow(tree_);
  ASSERT_TRUE(qx::gdi::CaptureWindow(tree_, during));
  EXPECT_EQ(qx::gdi::CompareImages(before, during, 0).differentPixels, 0u);
  SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
  // UpdateWindow paints only what is marked as out of date, so the emptied tree appears here only
  // if turning redrawing on has marked it.
  UpdateWindow(tree_);
  ASSERT_TRUE(qx::gdi::CaptureWindow(tree_, after));
  EXPECT_GT(qx::gdi::CompareImages(before, after, 0).differentPixels, 0u);
}

}  // namespace
