/*
 * Tests the tab control inside a real dialog, so that its notifications take their normal way to a
 * parent. The fixture builds the dialog from a template in memory and hands the dialog procedure a
 * pointer to its notes, where notification codes are gathered in order and a flag decides whether
 * a change of tab is refused. Tests call Make first, then fill the control, drive it by messages,
 * and compare the selection and tab rectangles with what was noted. Changes made by the program
 * are expected to leave the notes empty, unlike taps and arrow keys.
 */
#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

// The control's id in the dialog template, by which Make finds its window again.
constexpr int kTabs = 30;

// The tab notifications the dialog got, and whether to refuse changes.
struct TabNotes {
  std::vector<UINT> codes;
  bool refuse = false;
};

// The notes pointer arrives with WM_INITDIALOG and is kept in DWL_USER; messages that come earlier
// find null there and are passed over. A dialog procedure cannot return a notification's result
// directly: it goes into DWL_MSGRESULT and TRUE says it was handled. A nonzero result for
// TCN_SELCHANGING refuses the change, and other codes get zero.
INT_PTR TabNoteProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lParam);
    return FALSE;
  }
  auto* notes = reinterpret_cast<TabNotes*>(GetWindowLongPtrW(dialog, DWL_USER));
  if (!notes || message != WM_NOTIFY) return FALSE;
  const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
  notes->codes.push_back(code);
  SetWindowLongPtrW(dialog, DWL_MSGRESULT, code == TCN_SELCHANGING && notes->refuse);
  return TRUE;
}

class TabControlTest : public qx::test::UiTest {
 protected:
  // The dialog keeps the address of notes_, so it must not outlive the fixture; TearDown destroys
  // it. Extra style bits such as TCS_MULTILINE go to the control at its creation.
  void Make(int width, DWORD style = 0) {
    Template t(200, 120);
    t.Caption(u"Tabs").Control(kTabs, WC_TABCONTROL, u"", WS_TABSTOP | style, 0, 0, width, 60);
    bytes_ = t.Bytes();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                         TabNoteProc, reinterpret_cast<LPARAM>(&notes_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    tabs_ = GetDlgItem(dialog_, kTabs);
    ASSERT_NE(tabs_, nullptr);
  }
  void TearDown() override {
    // The handle is null when a test stopped before the dialog was made.
    if (dialog_) DestroyWindow(dialog_);
    UiTest::TearDown();
  }
  // Appends by inserting at the current count and returns the new index. The text is copied
  // because pszText points to writable characters.
  int Insert(const std::u16string& text, LPARAM param = 0) {
    std::u16string copy = text;
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = copy.data();
    item.lParam = param;
    return TabCtrl_InsertItem(tabs_, TabCtrl_GetItemCount(tabs_), &item);
  }
  // Gives "?" when the item cannot be read, so a missing tab is told apart from one with empty
  // text.
  std::u16string Text(int index) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    return TabCtrl_GetItem(tabs_, index, &item) ? std::u16string(text) : u"?";
  }
  // A stylus tap in the middle of tab `index`.
  void Tap(int index) {
    RECT rect{};
    // A tab scrolled out of the row reports an empty rectangle, whose middle would hit something
    // else, so the tap insists on a visible one. The point is in the control's own coordinates, as
    // mouse messages expect.
    ASSERT_TRUE(TabCtrl_GetItemRect(tabs_, index, &rect));
    ASSERT_GT(rect.right, rect.left) << "tab " << index << " is not shown";
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(tabs_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs_, WM_LBUTTONUP, 0, at);
  }

  std::vector<BYTE> bytes_;
  HWND dialog_ = nullptr;
  HWND tabs_ = nullptr;
  TabNotes notes_;
};

TEST_F(TabControlTest, ItemsAreInsertedReadAndDeletedInPlace) {
  Make(200);
  EXPECT_EQ(Insert(u"One", 11), 0);
  EXPECT_EQ(Insert(u"Three", 33), 1);
  std::u16string two = u"Two";
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = two.data();
  // Going in at 1 pushes "Three" from 1 to 2; its parameter 33 is then read at the new index.
  EXPECT_EQ(TabCtrl_InsertItem(tabs_, 1, &item), 1);
  EXPECT_EQ(TabCtrl_GetItemCount(tabs_), 3);
  EXPECT_EQ(Text(0) + Text(1) + Text(2), u"OneTwoThree");
  TCITEMW read{};
  read.mask = TCIF_PARAM;
  ASSERT_TRUE(TabCtrl_GetItem(tabs_, 2, &read));
  EXPECT_EQ(read.lParam, 33);
  // A short buffer takes what fits, terminated.
  WCHAR small[3] = {u'x', u'x', u'x'};
  read.mask = TCIF_TEXT;
  read.pszText = small;
  read.cchTextMax = 3;
  ASSERT_TRUE(TabCtrl_GetItem(tabs_, 2, &read));
  EXPECT_EQ(std::u16string(small), u"Th");
  EXPECT_FALSE(TabCtrl_GetItem(tabs_, 3, &read));

  // The return value is the former selection: -1, as inserting tabs has selected none.
  EXPECT_EQ(TabCtrl_SetCurSel(tabs_, 2), -1);
  // Deleting tab 0 moves the selected "Three" from 2 to 1, and the selection's index follows.
  // Deleting that tab itself then leaves nothing selected instead of passing the selection to a
  // neighbour.
  EXPECT_TRUE(TabCtrl_DeleteItem(tabs_, 0));
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 1) << "the selection stays on its tab";
  EXPECT_TRUE(TabCtrl_DeleteItem(tabs_, 1));
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), -1);
  EXPECT_TRUE(TabCtrl_DeleteAllItems(tabs_));
  EXPECT_EQ(TabCtrl_GetItemCount(tabs_), 0);
  EXPECT_TRUE(notes_.codes.empty()) << "the program's changes notify nobody";
}

TEST_F(TabControlTest, StylusAndArrowsAskTheParentThenTellIt) {
  Make(200);
  for (auto text : {u"A", u"B", u"C"}) Insert(text);
  TabCtrl_SetCurSel(tabs_, 0);
  Tap(2);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 2);
  EXPECT_EQ(notes_.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(GetFocus(), tabs_) << "a tap takes the focus";

  notes_.codes.clear();
  notes_.refuse = true;
  Tap(1);
  SendMessageW(tabs_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 2) << "a refused change keeps the tab";
  // The refused tap leaves one code and the refused key two, since the key press is reported
  // before the question. No TCN_SELCHANGE follows either.
  EXPECT_EQ(notes_.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_KEYDOWN, TCN_SELCHANGING}));

  notes_.codes.clear();
  notes_.refuse = false;
  SendMessageW(tabs_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 1);
  SendMessageW(tabs_, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(tabs_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 2) << "the last tab stays the last";
  // Left from 2 to 1 and right from 1 to 2 give three codes each. The second right, already on the
  // last tab, gives only its key press: the parent is not asked about a change that cannot happen.
  EXPECT_EQ(notes_.codes, (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE, TCN_KEYDOWN,
                                             TCN_SELCHANGING, TCN_SELCHANGE, TCN_KEYDOWN}));
  // Tapping the selected tab changes nothing.
  notes_.codes.clear();
  Tap(2);
  EXPECT_TRUE(notes_.codes.empty());
}

TEST_F(TabControlTest, ARowTooNarrowScrollsTheSelectedTabIntoView) {
  Make(60);
  for (int i = 0; i < 8; ++i) Insert(u"Page " + std::u16string(1, char16_t(u'1' + i)));
  RECT last{};
  // A hidden tab is recognised by its zero width, not by a failed call.
  TabCtrl_GetItemRect(tabs_, 7, &last);
  EXPECT_EQ(last.right, last.left) << "tabs past the row's end are not shown";
  EXPECT_EQ(TabCtrl_GetRowCount(tabs_), 1);

  TabCtrl_SetCurSel(tabs_, 7);
  TabCtrl_GetItemRect(tabs_, 7, &last);
  EXPECT_GT(last.right, last.left);
  RECT client;
  GetClientRect(tabs_, &client);
  // The selected tab must fit entirely, not just show its left edge. Bringing it in has pushed the
  // first tab out, as the next check shows.
  EXPECT_LE(last.right, client.right);
  RECT first{};
  TabCtrl_GetItemRect(tabs_, 0, &first);
  EXPECT_EQ(first.right, first.left);

  // The left arrow at the row's end brings the first tabs back.
  for (int i = 0; i < 8; ++i)
    SendMessageW(tabs_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 24, 4));
  // The presses above number eight for eight tabs, enough to return to tab 0 even at one tab per
  // press.
  TabCtrl_GetItemRect(tabs_, 0, &first);
  EXPECT_GT(first.right, first.left);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs_), 7) << "scrolling does not select";
  // The flags start at zero and are filled in by the hit test, which returns the tab's index.
  TCHITTESTINFO hit{{(first.left + first.right) / 2, 4}, 0};
  EXPECT_EQ(TabCtrl_HitTest(tabs_, &hit), 0);
  EXPECT_EQ(hit.flags, UINT(TCHT_ONITEMLABEL));
}

TEST_F(TabControlTest, WrappedRowsAndTheDisplayAreaUnderThem) {
  Make(60, TCS_MULTILINE);
  for (int i = 0; i < 8; ++i) Insert(u"Page " + std::u16string(1, char16_t(u'1' + i)));
  EXPECT_GT(TabCtrl_GetRowCount(tabs_), 1);
  for (int i = 0; i < 8; ++i) {
    RECT rect{};
    TabCtrl_GetItemRect(tabs_, i, &rect);
    EXPECT_GT(rect.right, rect.left) << "every tab is shown when they wrap";
  }
  // With FALSE a window rectangle shrinks to the display area, so its top drops from 0 to below
  // the rows of tabs. TRUE does the reverse, and applied to that result it must bring the top back
  // to 0.
  RECT area{0, 0, 100, 200};
  TabCtrl_AdjustRect(tabs_, FALSE, &area);
  EXPECT_GT(area.top, 0);
  RECT back = area;
  TabCtrl_AdjustRect(tabs_, TRUE, &back);
  EXPECT_EQ(back.top, 0);
}

}  // namespace
