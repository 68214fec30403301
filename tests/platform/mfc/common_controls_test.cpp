// The wrappers of the common controls send their controls' messages: what
// a wrapper sets, the control reads back, and the other way round.
#include "platform/mfc/afx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "tests/support/device_test.h"

namespace {

// Gives each test a visible parent window and a CWnd attached to it, because the wrappers' Create
// methods want a CWnd as parent while Child works with the raw handle.
class CommonControlsWrapperTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitCommonControls();
    parent_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    ASSERT_TRUE(host_.Attach(parent_));
  }
  void TearDown() override {
    // The wrapper lets go of the handle before the window is destroyed through the raw call, so
    // host_ never holds a dead window.
    host_.Detach();
    DestroyWindow(parent_);
    DeviceTest::TearDown();
  }
  HWND Child(const char16_t* cls, DWORD style, int x, int y, int w, int h) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_, nullptr, nullptr, nullptr);
  }
  HWND parent_ = nullptr;
  CWnd host_;
};

TEST_F(CommonControlsWrapperTest, TreeAndImageList) {
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2));
  // A strip of 32 by 16 pixels, all in the mask colour (0xC0 is 192). Cut into images 16 wide it
  // yields two, and Add answers the index of the first, 0.
  std::vector<uint32_t> pixels(32 * 16, 0xC0C0C0);
  HBITMAP strip = CreateBitmap(32, 16, 1, 32, pixels.data());
  EXPECT_EQ(images.Add(strip, RGB(192, 192, 192)), 0);
  EXPECT_EQ(images.GetImageCount(), 2);
  // The image list holds its own copy of the pixels, so the strip can go at once.
  DeleteObject(strip);

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Attach(Child(WC_TREEVIEW, TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 200, 150)));
  tree.SetImageList(images, TVSIL_NORMAL);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), images.GetSafeHandle());
  HTREEITEM root = tree.InsertItem(u"Resources", 0, 1);
  // With TVI_SORT the order of insertion does not matter: "Alpha" comes second but lands before
  // "beta", which makes it the first child.
  HTREEITEM b = tree.InsertItem(u"beta", root, TVI_SORT);
  HTREEITEM a = tree.InsertItem(u"Alpha", root, TVI_SORT);
  EXPECT_EQ(tree.GetChildItem(root), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetParentItem(b), root);
  EXPECT_TRUE(tree.ItemHasChildren(root));
  EXPECT_TRUE(tree.SetItemData(b, 42));
  EXPECT_EQ(tree.GetItemData(b), 42u);
  EXPECT_TRUE(tree.SetItemText(b, u"Bravo"));
  EXPECT_EQ(tree.GetItemText(b), CString(u"Bravo"));
  EXPECT_TRUE(tree.SetItemImage(b, 1, 0));
  int image = -1, selected = -1;
  EXPECT_TRUE(tree.GetItemImage(b, image, selected));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(selected, 0);
  EXPECT_TRUE(tree.SetItemState(root, TVIS_BOLD, TVIS_BOLD));
  EXPECT_EQ(tree.GetItemState(root, TVIS_BOLD), static_cast<UINT>(TVIS_BOLD));
  EXPECT_TRUE(tree.SelectItem(b));  // opens Resources to show it
  EXPECT_EQ(tree.GetSelectedItem(), b);
  EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
  RECT label{};
  // TVM_GETITEMRECT reads the item's handle from the start of the rectangle it then fills. TRUE
  // asks for the text's rectangle only, so a point two pixels inside it must hit the label and not
  // the icon or the button.
  std::memcpy(&label, &b, sizeof b);
  ASSERT_TRUE(tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(POINT{label.left + 2, label.top + 2}, &flags), b);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
  EXPECT_TRUE(tree.DeleteItem(a));
  // Three items were inserted and one was deleted, which leaves the root and b.
  EXPECT_EQ(tree.GetCount(), 2u);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetCount(), 0u);
  // The window itself stays a child of parent_ and is destroyed with it in TearDown.
  tree.Detach();
}

TEST_F(CommonControlsWrapperTest, BarsTipsSpinAndSlider) {
  // The tooltip's delay runs on this clock, so the test can let it pass without waiting.
  qx::time::UseManualClock(0, 1000);
  CToolBarCtrl toolbar;
  ASSERT_TRUE(toolbar.Create(WS_VISIBLE | TBSTYLE_FLAT, RECT{0, 0, 300, 30}, &host_, 59392));
  TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  EXPECT_EQ(toolbar.SendMessage(TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&standard)), 0);
  // The separator counts as a button, which puts command 57603 at index 2. That button has the
  // check style, so CheckButton adds TBSTATE_CHECKED to its enabled state.
  const TBBUTTON buttons[] = {{STD_FILENEW, 57600, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                              {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                              {STD_FILESAVE, 57603, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0}};
  EXPECT_TRUE(toolbar.AddButtons(3, buttons));
  EXPECT_EQ(toolbar.GetButtonCount(), 3);
  EXPECT_EQ(toolbar.CommandToIndex(57603), 2);
  EXPECT_TRUE(toolbar.EnableButton(57600, FALSE));
  EXPECT_FALSE(toolbar.IsButtonEnabled(57600));
  EXPECT_TRUE(toolbar.CheckButton(57603));
  EXPECT_TRUE(toolbar.IsButtonChecked(57603));
  EXPECT_EQ(toolbar.GetState(57603), TBSTATE_ENABLED | TBSTATE_CHECKED);

  CStatusBarCtrl status;
  ASSERT_TRUE(status.Create(WS_VISIBLE, RECT{0, 0, 0, 0}, &host_, 59393));
  // The numbers are right edges, not widths; -1 lets the last pane reach the bar's end.
  const int edges[] = {150, -1};
  EXPECT_TRUE(status.SetParts(2, edges));
  EXPECT_TRUE(status.SetText(u"Ready", 0, 0));
  EXPECT_TRUE(status.SetText(u"NUM", 1, SBT_NOBORDERS));
  EXPECT_EQ(status.GetText(0), CString(u"Ready"));
  EXPECT_EQ(qx::ui::StatusPaneText(status, 1), u"NUM");

  HWND edit = Child(u"Edit", 0, 10, 60, 60, 20);
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Attach(Child(UPDOWN_CLASSW, UDS_SETBUDDYINT, 70, 60, 16, 20)));
  spin.SetBuddy(edit);
  spin.SetRange32(0, 10);
  // 30 lies outside 0 to 10, so the position is held at the upper end, 10.
  spin.SetPos32(30);
  EXPECT_EQ(spin.GetPos32(), 10);
  int lower = -1, upper = -1;
  spin.GetRange32(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 10);

  CSliderCtrl slider;
  ASSERT_TRUE(slider.Attach(Child(TRACKBAR_CLASSW, 0, 10, 100, 200, 30)));
  slider.SetRange(5, 15);
  // The slider holds positions to its range in the same way: 2 is below 5 and becomes 5.
  slider.SetPos(2);
  EXPECT_EQ(slider.GetPos(), 5);
  EXPECT_EQ(slider.GetRangeMax(), 15);

  // A tip for the slider, listening to it by itself.
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&host_));
  EXPECT_TRUE(tips.AddTool(slider.m_hWnd, u"Zoom", TTF_SUBCLASS));
  EXPECT_EQ(tips.GetToolCount(), 1);
  // The move starts the tip's delay, the clock is advanced by just that delay, and the message
  // loop then delivers what has fallen due. Without the loop no tip would be shown.
  SendMessageW(slider, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  qx::time::AdvanceManualClock(qx::ui::kTooltipInitialDelay);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"Zoom");
  tips.Pop();
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");
  // The tooltip goes first because it listens to the slider's window. Each wrapper is detached
  // before its window is destroyed; the edit has no wrapper and goes with the parent.
  for (CWnd* wrapper : std::initializer_list<CWnd*>{&tips, &slider, &spin, &status, &toolbar}) {
    HWND window = wrapper->Detach();
    DestroyWindow(window);
  }
}

}  // namespace

namespace {

TEST_F(CommonControlsWrapperTest, RichEditFormatsAndSelection) {
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(WS_VISIBLE | ES_MULTILINE | ES_READONLY, RECT{0, 0, 280, 180}, &host_, 7));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
  // The size of the literal includes its terminator, so the face name is copied complete with its
  // end.
  std::memcpy(format.szFaceName, u"Tahoma", sizeof(u"Tahoma"));
  format.yHeight = 240;
  EXPECT_TRUE(rich.SetDefaultCharFormat(format));
  // Only the bold bit is in the mask now, so face and size keep their defaults. That is why the
  // height read back later is still 240, which is 12 points in twips.
  format.dwMask = CFM_BOLD;
  format.dwEffects = CFE_BOLD;
  EXPECT_TRUE(rich.SetSelectionCharFormat(format));
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = 600;
  EXPECT_TRUE(rich.SetParaFormat(para));
  // The program may insert text although the control is read-only for the user. The break is
  // stored as one character, so the second line starts at 7 + 1 = 8, while the text length counts
  // it as two: 7 + 2 + 4 = 13.
  rich.ReplaceSel(u"Heading\r\nline");
  rich.SetSel(0, 7);
  EXPECT_EQ(rich.GetSelText(), CString(u"Heading"));
  CHARFORMAT2W read{};
  // The answer is the mask of the attributes that hold for the whole selection, so the bold bit
  // must be in it before dwEffects says anything about bold.
  EXPECT_TRUE(rich.GetSelectionCharFormat(read) & CFM_BOLD);
  EXPECT_TRUE(read.dwEffects & CFE_BOLD);
  EXPECT_EQ(read.yHeight, 240);
  PARAFORMAT2 readPara{};
  EXPECT_TRUE(rich.GetParaFormat(readPara) & PFM_STARTINDENT);
  EXPECT_EQ(readPara.dxStartIndent, 600);
  EXPECT_EQ(rich.GetLineCount(), 2);
  EXPECT_EQ(rich.LineIndex(1), 8);
  EXPECT_EQ(rich.GetTextLength(), 13);
  // The call answers the colour that was set before, here still the system's window colour.
  EXPECT_EQ(rich.SetBackgroundColor(FALSE, RGB(255, 255, 224)), GetSysColor(COLOR_WINDOW));
  const auto runs = qx::ui::RichEditRuns(rich.m_hWnd);
  // One run for each paragraph; the first keeps its closing carriage return. The indent was set
  // before the text came, and the second paragraph has it too.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, u"Heading\r");
  EXPECT_EQ(runs[1].startIndent, 600);
}

}  // namespace
