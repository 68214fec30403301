// The header control, alone and as the report list view's column titles.
#include "platform/ui/header.h"
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::HostWindow;

class HeaderTest : public qx::test::HostedControlsTest {
 protected:
  // The items lie edge to edge from x = 0: Name 0 to 100, Value 100 to 180, Note 180 to 240. The
  // last 60 pixels of the 300 wide window stay empty. The coordinates in the tests below rest on
  // these numbers.
  HWND MakeHeader(DWORD style = HDS_BUTTONS) {
    HWND header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 20, host_->window(),
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(5)), nullptr, nullptr);
    EXPECT_NE(header, nullptr);
    for (const auto& [title, width] : {std::pair{u"Name", 100}, std::pair{u"Value", 80}, std::pair{u"Note", 60}}) {
      HDITEMW item{};
      item.mask = HDI_TEXT | HDI_WIDTH;
      item.pszText = const_cast<LPWSTR>(title);
      item.cxy = width;
      // Index 100 is past the end, so each item is appended and the titles keep the order of the
      // list above.
      SendMessageW(header, HDM_INSERTITEMW, 100, reinterpret_cast<LPARAM>(&item));
    }
    return header;
  }
  // Sent rather than posted, so the header has handled the message, and its parent has been told,
  // when this returns. MAKELPARAM keeps the low 16 bits of each coordinate, which still carry a
  // negative x such as -50.
  static void Press(HWND window, UINT message, int x, int y) { SendMessageW(window, message, 0, MAKELPARAM(x, y)); }
  HWND MakeReport(DWORD style = 0) {
    HWND list = CreateWindowExW(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 300, 200,
                                host_->window(), reinterpret_cast<HMENU>(static_cast<intptr_t>(6)), nullptr, nullptr);
    for (const auto& [title, width] : {std::pair{u"Setting", 120}, std::pair{u"Value", 90}}) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = const_cast<LPWSTR>(title);
      column.cx = width;
      // Index 9 is past the end too, so Setting becomes column 0 (0 to 120) and Value column 1
      // (120 to 210).
      SendMessageW(list, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&column));
    }
    return list;
  }
};

TEST_F(HeaderTest, HitTestFlagsByPoint) {
  HWND header = MakeHeader();
  struct Case {
    POINT at;
    UINT flags;
    int item;
  };
  // A divider belongs to the item on its left and is hit from both sides: 99 and 103 both mean
  // item 0, whose edge is at 100. 250 is past the last item (240) but inside the window, so it is
  // nowhere; 320 is outside the window, so it is to the right.
  const Case cases[] = {
      {{10, 5}, HHT_ONHEADER, 0},  {{99, 5}, HHT_ONDIVIDER, 0}, {{103, 5}, HHT_ONDIVIDER, 0},
      {{140, 5}, HHT_ONHEADER, 1}, {{181, 5}, HHT_ONDIVIDER, 1}, {{250, 5}, HHT_NOWHERE, -1},
      {{10, -3}, HHT_ABOVE, -1},   {{10, 25}, HHT_BELOW, -1},   {{320, 5}, HHT_TORIGHT, -1},
  };
  for (const Case& c : cases) {
    // Folds the point into one number for the failure message: {99, 5} reads 99005 and {10, -3}
    // reads 9997.
    SCOPED_TRACE(c.at.x * 1000 + c.at.y);
    HDHITTESTINFO hit{c.at, 0, 0};
    EXPECT_EQ(SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item);
    EXPECT_EQ(hit.flags, c.flags);
    EXPECT_EQ(hit.iItem, c.item);
  }
}

TEST_F(HeaderTest, ItemsAreReadBackAndBadIndexesRefused) {
  HWND header = MakeHeader();
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
  WCHAR text[3] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT | HDI_WIDTH;
  item.pszText = text;
  item.cchTextMax = 3;  // a short buffer gets a cut, terminated copy
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(text), u"Va");
  EXPECT_EQ(item.cxy, 80);
  RECT rect{};
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect)));
  // The rectangle starts where the widths before it end: 100 + 80 = 180, and 180 + 60 = 240.
  EXPECT_EQ(rect.left, 180);
  EXPECT_EQ(rect.right, 240);
  // 3 equals the count, so it is the first index past the end. -1 travels in an unsigned WPARAM
  // and must still be refused.
  for (int bad : {-1, 3, 1000}) {
    EXPECT_FALSE(SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(bad), reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(header, HDM_DELETEITEM, static_cast<WPARAM>(bad), 0));
  }
  // Comes after the refused deletes: a count of 2 afterwards shows that none of them removed an
  // item.
  EXPECT_TRUE(SendMessageW(header, HDM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  // Layout: the header takes its height from the top of the area.
  RECT area{0, 0, 300, 200};
  WINDOWPOS place{};
  HDLAYOUT layout{&area, &place};
  ASSERT_TRUE(SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_EQ(place.cx, 300);
  EXPECT_GT(place.cy, 0);
  EXPECT_EQ(area.top, place.cy);
}

TEST_F(HeaderTest, DraggingADividerAsksTellsAndResizes) {
  HWND header = MakeHeader();
  // x = 100 is the divider of item 0. That item starts at 0, so its width while dragged equals the
  // mouse's x: 130, then 140.
  Press(header, WM_LBUTTONDOWN, 100, 5);
  Press(header, WM_MOUSEMOVE, 130, 5);
  Press(header, WM_MOUSEMOVE, 140, 5);
  Press(header, WM_LBUTTONUP, 140, 5);
  // Each of the two moves sends track, changing and changed; the start and the end add one each,
  // so 1 + 3 + 3 + 1 = 8.
  const std::vector<UINT> expected = {HDN_BEGINTRACKW, HDN_TRACKW,       HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW,
                                      HDN_TRACKW,      HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW,  HDN_ENDTRACKW};
  EXPECT_EQ(host_->notifications, expected);
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.cxy, 140);
  // A parent that refuses the start keeps the width; a drag left of the
  // item's start gives it no width rather than a negative one.
  host_->notifications.clear();
  // A nonzero answer to HDN_BEGINTRACKW refuses the drag; other notifications get 0. The divider
  // is now at 140.
  host_->onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == HDN_BEGINTRACKW; };
  Press(header, WM_LBUTTONDOWN, 140, 5);
  Press(header, WM_MOUSEMOVE, 60, 5);
  Press(header, WM_LBUTTONUP, 60, 5);
  EXPECT_EQ(host_->notifications, std::vector<UINT>{HDN_BEGINTRACKW});
  // Without this the next drag would be refused as well and the width would stay 140.
  host_->onNotify = nullptr;
  Press(header, WM_LBUTTONDOWN, 140, 5);
  Press(header, WM_MOUSEMOVE, -50, 5);
  Press(header, WM_LBUTTONUP, -50, 5);
  SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.cxy, 0);
}

TEST_F(HeaderTest, AClickOnATitleIsAnItemClickOnlyWhereItWasPressed) {
  HWND header = MakeHeader();
  // 130 is well inside Value (100 to 180), clear of its dividers, and the release at 135 is still
  // on the same title.
  Press(header, WM_LBUTTONDOWN, 130, 5);
  Press(header, WM_LBUTTONUP, 135, 5);
  ASSERT_EQ(host_->notifications, std::vector<UINT>{HDN_ITEMCLICKW});
  host_->notifications.clear();
  Press(header, WM_LBUTTONDOWN, 130, 5);
  Press(header, WM_LBUTTONUP, 20, 5);  // released over another title
  EXPECT_TRUE(host_->notifications.empty());
}

TEST_F(HeaderTest, TheReportViewsTitlesAreItsHeader) {
  HWND list = MakeReport();
  auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(GetParent(header), list);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  // Widths set by the program reach the header; a person's drag reaches
  // the columns.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, 70);
  RECT rect{};
  SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.right - rect.left, 70);
  // Presses the divider of column 0, which starts at 0, so releasing at 150 makes the column 150
  // wide.
  Press(header, WM_LBUTTONDOWN, 120, 3);
  Press(header, WM_MOUSEMOVE, 150, 3);
  Press(header, WM_LBUTTONUP, 150, 3);
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
  // A click on a title is the list's column click.
  Press(header, WM_LBUTTONDOWN, 170, 3);
  // After the drag the second title runs from 150 to 220, so 170 is inside it and away from the
  // divider at 150.
  Press(header, WM_LBUTTONUP, 170, 3);
  ASSERT_FALSE(host_->notifications.empty());
  // The list was not cleared after the drag, so only the newest notification is compared.
  EXPECT_EQ(host_->notifications.back(), LVN_COLUMNCLICK);
  // The header sits on the row the first item is below.
  RECT place{}, first{};
  GetClientRect(header, &place);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"Port");
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  // The item's top is in the list's coordinates and the header's bottom in its own. They can be
  // compared because the header starts at the list's top.
  EXPECT_EQ(first.top, place.bottom);
  EXPECT_EQ(place.right, 300);
  // Its titles are painted: the button face, and text in it.
  UpdateWindow(list);
  UpdateWindow(header);
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::CaptureWindow(header, image));
  const uint32_t face = GetSysColor(COLOR_BTNFACE);
  // GetSysColor gives 0x00BBGGRR while the image holds 0x00RRGGBB, so red and blue change places:
  // 0x563412 becomes 0x123456.
  const uint32_t facePixel = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  size_t ink = 0;
  // Counts pixels that differ from the face inside the first title, leaving out two rows at the
  // top and bottom so that the edges there don't count as text.
  for (int x = 2; x < 100; ++x)
    for (int y = 2; y < image.height - 2; ++y) ink += image.At(x, y) != facePixel;
  EXPECT_GT(ink, 10u) << "the title \"Setting\" is drawn";
  // Both titles end at 220, so 250 is in the empty rest of the header.
  EXPECT_EQ(image.At(250, image.height / 2), facePixel);
}

TEST_F(HeaderTest, NoHeaderWithoutColumnTitles) {
  // With no header there is no row to leave free, so the first item starts at 0 rather than below
  // the titles.
  HWND list = MakeReport(LVS_NOCOLUMNHEADER);
  EXPECT_EQ(SendMessageW(list, LVM_GETHEADER, 0, 0), 0);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"Port");
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  RECT first{};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  EXPECT_EQ(first.top, 0);
}

}  // namespace
