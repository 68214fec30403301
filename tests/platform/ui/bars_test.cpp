// Status bars, up-down controls and trackbars.
#include "platform/time/time.h"
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::HostWindow;

// Adds a way to make child controls in the fixture's host window. The host stands at the screen's
// origin, 400 x 300 and without a frame, so screen and host coordinates agree and GetWindowRect
// results can be compared with plain numbers.
class BarsTest : public qx::test::HostedControlsTest {
 protected:
  HWND Child(const char16_t* cls, DWORD style, int x, int y, int w, int h, int id, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_->window(),
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
};

TEST_F(BarsTest, StatusBarPartsTextsAndSimpleMode) {
  HWND status = CreateStatusWindowW(WS_VISIBLE | SBARS_SIZEGRIP, u"Ready", host_->window(), 59393);
  ASSERT_NE(status, nullptr);
  RECT bar{};
  GetWindowRect(status, &bar);
  EXPECT_EQ(bar.bottom, 300);  // along the parent's bottom
  EXPECT_EQ(bar.right - bar.left, 400);
  EXPECT_EQ(qx::ui::StatusPaneText(status, 0), u"Ready");
  // Right edges of the parts, counted from the bar's left; -1 runs to its right end, so part 3
  // reaches from 320 to 400.
  const int edges[] = {200, 260, 320, -1};
  ASSERT_TRUE(SendMessageW(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges)));
  int read[4] = {};
  EXPECT_EQ(SendMessageW(status, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(read)), 4);
  EXPECT_EQ(read[3], -1);
  // With four parts set, index 4 is past the last and refused, while 255 names the text of simple
  // mode and is taken though the mode is off. The leading tabs, which centre or right-align a
  // text, are read back with it.
  struct Case {
    int part;
    const char16_t* text;
    bool accepted;
  } cases[] = {{1, u"CAP", true}, {2, u"\tNUM", true}, {3, u"\t\tSCRL", true}, {4, u"none", false}, {255, u"Opens a file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(SendMessageW(status, SB_SETTEXTW, static_cast<WPARAM>(c.part), reinterpret_cast<LPARAM>(c.text)) != 0, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(qx::ui::StatusPaneText(status, c.part), c.text);
    }
  }
  RECT part{};
  ASSERT_TRUE(SendMessageW(status, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part)));
  EXPECT_EQ(part.left, 320);
  EXPECT_EQ(part.right, 400);
  // Simple mode shows its own text across the bar and keeps the parts'.
  SendMessageW(status, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
  ASSERT_TRUE(SendMessageW(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part)));
  EXPECT_EQ(part.right - part.left, 400);
  SendMessageW(status, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(qx::ui::StatusPaneText(status, 1), u"CAP");
  // The parent's new size: the bar follows its bottom.
  SetWindowPos(host_->window(), nullptr, 0, 0, 500, 200, SWP_NOMOVE | SWP_NOZORDER);
  // The host does not pass its WM_SIZE on, so the test tells the bar itself. The zero arguments
  // show that the bar reads the new size from its parent.
  SendMessageW(status, WM_SIZE, 0, 0);
  GetWindowRect(status, &bar);
  EXPECT_EQ(bar.bottom, 200);
  EXPECT_EQ(bar.right - bar.left, 500);
}

class SpinTest : public BarsTest {
 protected:
  // The edit must be made first: UDS_AUTOBUDDY takes the window just before the spin in z-order as
  // its buddy. The spin's own place of 0, 0 does not last, since UDS_ALIGNRIGHT moves it to the
  // buddy's right end.
  void Make(DWORD style) {
    edit_ = Child(u"Edit", WS_BORDER, 10, 10, 80, 20, 1);
    spin_ = Child(UPDOWN_CLASSW, style | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 20, 2);
    ASSERT_NE(spin_, nullptr);
  }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(spin_, message, wParam, lParam); }
  std::u16string Buddy() { return qx::ui::ControlText(host_->window(), 1); }
  HWND edit_ = nullptr;
  HWND spin_ = nullptr;
};

TEST_F(SpinTest, TheBuddyShowsThePositionBesideTheArrows) {
  Make(0);
  EXPECT_EQ(reinterpret_cast<HWND>(Send(UDM_GETBUDDY)), edit_);
  RECT edit{}, spin{};
  GetWindowRect(edit_, &edit);
  GetWindowRect(spin_, &spin);
  EXPECT_EQ(spin.left, edit.right);  // the arrows took the edit's right end
  EXPECT_EQ(spin.right, 90);
  Send(UDM_SETRANGE32, 0, 5000);
  Send(UDM_SETPOS32, 0, 1234);
  EXPECT_EQ(Buddy(), u"1,234");
  // The position is read from the buddy's text, so a typed 77 becomes the position. A text that is
  // no number leaves the last good position, 77, and sets the flag.
  SetWindowTextW(edit_, u"77");
  BOOL failed = TRUE;
  EXPECT_EQ(Send(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 77);
  EXPECT_FALSE(failed);
  SetWindowTextW(edit_, u"seven");
  EXPECT_EQ(Send(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 77);
  EXPECT_TRUE(failed);
}

TEST_F(SpinTest, PositionsOutsideTheRangeAreClamped) {
  Make(UDS_NOTHOUSANDS);
  // A lower bound above the upper one, as in 100 to 0, still spans 0 to 100, so 150 is kept as
  // 100. Negative bounds pass through WPARAM with their sign.
  struct Case {
    int lower, upper, asked, kept;
  } cases[] = {{0, 100, 150, 100}, {0, 100, -5, 0}, {10, 20, 15, 15}, {100, 0, 150, 100}, {-50, -10, 0, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Send(UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
    Send(UDM_SETPOS32, 0, c.asked);
    EXPECT_EQ(Send(UDM_GETPOS32), c.kept);
  }
  // A range set later clamps the position too.
  Send(UDM_SETRANGE32, 0, 1000);
  Send(UDM_SETPOS32, 0, 900);
  Send(UDM_SETRANGE32, 0, 500);
  EXPECT_EQ(Send(UDM_GETPOS32), 500);
}

// The steps share one control, so each starts where the last ended: 5, 6, 6 (refused), 5, then
// nine steps up that reach 10 after five and stay there.
TEST_F(SpinTest, TheParentMayRefuseAStep) {
  Make(UDS_NOTHOUSANDS);
  Send(UDM_SETRANGE32, 0, 10);
  Send(UDM_SETPOS32, 0, 5);
  struct Step {
    const char* name;
    int steps;
    bool refuse;
    int delta;  // what UDN_DELTAPOS offered
    int position;
  } steps[] = {
      {"up accepted", 1, false, 1, 6}, {"up refused", 1, true, 1, 6}, {"down accepted", -1, false, -1, 5},
      {"at the top it stays", 9, false, 1, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    std::vector<int> deltas;
    // The handler holds references to this round's locals and must not be called after they are
    // gone; the next round replaces it, and it is cleared before the arrow key is sent. A nonzero
    // answer to UDN_DELTAPOS refuses the step.
    host_->onNotify = [&](NMHDR* h) -> LRESULT {
      if (h->code != UDN_DELTAPOS) return 0;
      deltas.push_back(reinterpret_cast<NMUPDOWN*>(h)->iDelta);
      return s.refuse;
    };
    host_->scrolls.clear();
    EXPECT_EQ(qx::ui::Spin(spin_, s.steps), s.position);
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.back(), s.delta);
    EXPECT_EQ(Buddy(), std::u16string(u"") + (s.position == 10 ? u"10" : std::u16string(1, static_cast<char16_t>(u'0' + s.position))));
    // Accepted steps are told by WM_VSCROLL, and the release ends them.
    const bool anyMove = !s.refuse;
    ASSERT_FALSE(host_->scrolls.empty());
    EXPECT_EQ(LOWORD(host_->scrolls.back().second), SB_ENDSCROLL);
    if (anyMove) {
      EXPECT_EQ(LOWORD(host_->scrolls.front().second), SB_THUMBPOSITION);
    }
  }
  // The buddy's arrow keys step as well.
  host_->onNotify = nullptr;
  SendMessageW(edit_, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Send(UDM_GETPOS32), 9);
}

TEST_F(SpinTest, AHeldArrowRepeatsOnThePlatformClock) {
  // Time stands still until the test moves it, and a due repeat arrives when Pump dispatches the
  // messages; both are needed for a held arrow to step.
  qx::time::UseManualClock(0, 1000);
  Make(UDS_NOTHOUSANDS);
  Send(UDM_SETRANGE32, 0, 100);
  RECT client{};
  GetClientRect(spin_, &client);
  // A point one pixel from the top lies on the up arrow. The press itself steps once, 0 to 1,
  // before a repeat is due.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right / 2, 1));
  EXPECT_EQ(Send(UDM_GETPOS32), 1);
  // One short of the first delay nothing has moved; the one added below completes it and gives 2.
  // Three more repeats then bring 5.
  qx::time::AdvanceManualClock(qx::ui::kSpinFirstRepeat - 1);
  qx::test::Pump();
  EXPECT_EQ(Send(UDM_GETPOS32), 1);
  qx::time::AdvanceManualClock(1);
  qx::test::Pump();
  EXPECT_EQ(Send(UDM_GETPOS32), 2);
  for (int i = 0; i < 3; ++i) {
    qx::time::AdvanceManualClock(qx::ui::kSpinRepeat);
    qx::test::Pump();
  }
  EXPECT_EQ(Send(UDM_GETPOS32), 5);
  Send(WM_LBUTTONUP, 0, MAKELPARAM(client.right / 2, 1));
  qx::time::AdvanceManualClock(1000);
  qx::test::Pump();
  EXPECT_EQ(Send(UDM_GETPOS32), 5);
}

TEST_F(BarsTest, TrackbarKeysAndDraggingTellTheParent) {
  HWND slider = Child(TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 220, 30, 3);
  ASSERT_NE(slider, nullptr);
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELONG(0, 20));
  SendMessageW(slider, TBM_SETPAGESIZE, 0, 5);
  SendMessageW(slider, TBM_SETPOS, TRUE, 50);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 20);  // clamped
  SendMessageW(slider, TBM_SETPOS, TRUE, 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETNUMTICS, 0, 0), 21);
  // Each key starts from the position the one before left: 10, 11, 10, 15, 10, 20, 20, 0. Right at
  // the end moves nothing but is still told.
  struct Key {
    UINT key;
    int code;
    int position;
  } keys[] = {{VK_RIGHT, TB_LINEDOWN, 11}, {VK_LEFT, TB_LINEUP, 10}, {VK_NEXT, TB_PAGEDOWN, 15}, {VK_PRIOR, TB_PAGEUP, 10},
              {VK_END, TB_BOTTOM, 20},    {VK_RIGHT, TB_LINEDOWN, 20}, {VK_HOME, TB_TOP, 0}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    host_->scrolls.clear();
    SendMessageW(slider, WM_KEYDOWN, k.key, 0);
    SendMessageW(slider, WM_KEYUP, k.key, 0);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), k.position);
    ASSERT_EQ(host_->scrolls.size(), 2u);
    EXPECT_EQ(host_->scrolls[0].first, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(LOWORD(host_->scrolls[0].second), k.code);
    EXPECT_EQ(LOWORD(host_->scrolls[1].second), TB_ENDTRACK);
  }
  host_->scrolls.clear();
  EXPECT_EQ(qx::ui::Slide(slider, 14), 14);
  ASSERT_GE(host_->scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(host_->scrolls.front().second), TB_THUMBTRACK);
  // The drag's last two messages are the final position, with 14 in the high word, and the end of
  // tracking; how many TB_THUMBTRACK messages come first is left open.
  EXPECT_EQ(LOWORD(host_->scrolls[host_->scrolls.size() - 2].second), TB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(host_->scrolls[host_->scrolls.size() - 2].second), 14);
  EXPECT_EQ(LOWORD(host_->scrolls.back().second), TB_ENDTRACK);
  // A press beside the thumb moves a page toward it.
  RECT thumb{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The drag left the thumb at 14 and a page is 5, so a press 20 pixels to its right gives 19.
  SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(thumb.right + 20, (thumb.top + thumb.bottom) / 2));
  SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(thumb.right + 20, (thumb.top + thumb.bottom) / 2));
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 19);
  // Dragged past the end, it stops at the end.
  EXPECT_EQ(qx::ui::Slide(slider, 40), 20);
}

}  // namespace
