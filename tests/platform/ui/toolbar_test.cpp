/*
 * Tests the toolbar control through its messages and through the helpers that click buttons and
 * read tooltips. A host window is the parent: it gathers the commands it gets, and a test can give
 * it a handler for notifications. Most tests build the bar with Make; others create their own, to
 * supply particular bitmaps, strings or a toolbar resource. Drawing is checked by capturing the
 * window and counting pixels of a colour within a button's rectangle. The tooltip tests run on a
 * manual clock, so delays pass only when a test advances it.
 */
#include "platform/time/time.h"
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::HostWindow;

// These serve as command ids, and most messages address a button by them; a few take an index
// instead, and mixing the two up would reach another button.
constexpr int kNew = 100, kOpen = 101, kSave = 102, kBold = 103, kLeft = 104, kRight = 105;
constexpr uint32_t kRed = 0xFF0000, kGrey = 0xC0C0C0;

// For a separator the `image` argument is its width in pixels, with 0 standing for the default of
// 8.
TBBUTTON Button(int image, int command, BYTE style = TBSTYLE_BUTTON, BYTE state = TBSTATE_ENABLED) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = command;
  b.fsState = state;
  b.fsStyle = style;
  return b;
}

class ToolbarTest : public qx::test::UiTest {
 protected:
  // Three plain buttons, a separator, a check button and a group of two, so the separator is at
  // index 3 and counts among the seven. Button sizes are passed as 0, which leaves them to follow
  // from the 16x16 pictures.
  void Make(DWORD style = TBSTYLE_FLAT | TBSTYLE_TOOLTIPS) {
    host_ = std::make_unique<HostWindow>();
    const TBBUTTON buttons[] = {Button(STD_FILENEW, kNew),
                                Button(STD_FILEOPEN, kOpen),
                                Button(STD_FILESAVE, kSave),
                                Button(0, 0, TBSTYLE_SEP, 0),
                                Button(STD_CUT, kBold, TBSTYLE_CHECK),
                                Button(STD_COPY, kLeft, TBSTYLE_CHECKGROUP),
                                Button(STD_PASTE, kRight, TBSTYLE_CHECKGROUP)};
    toolbar_ = CreateToolbarEx(host_->window(), WS_VISIBLE | style, 59392, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR,
                               buttons, 7, 0, 0, 16, 16, sizeof(TBBUTTON));
    ASSERT_NE(toolbar_, nullptr);
  }
  // The host goes before the base class's TearDown. The toolbar is a child of the host's window
  // and is not destroyed separately.
  void TearDown() override {
    host_.reset();
    UiTest::TearDown();
  }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(toolbar_, message, wParam, lParam); }
  // Looks the button up by command, and the rectangle is in the toolbar's own coordinates. Those
  // suit mouse messages and captured pictures, but need ClientToScreen before they can place the
  // cursor.
  RECT Rect(int command) {
    RECT r{};
    Send(TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  LPARAM Centre(int command) {
    const RECT r = Rect(command);
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  std::unique_ptr<HostWindow> host_;
  HWND toolbar_ = nullptr;
};

TEST_F(ToolbarTest, ButtonsSitInARowAcrossTheParentsTop) {
  Make();
  EXPECT_EQ(Send(TB_BUTTONCOUNT), 7);
  // Each side is the picture's plus 7, so 16x16 pictures give 23x23 buttons.
  EXPECT_EQ(Send(TB_GETBUTTONSIZE), MAKELONG(23, 23));
  RECT window{};
  GetWindowRect(toolbar_, &window);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  EXPECT_EQ(window.right, 400);
  const RECT newButton = Rect(kNew), openButton = Rect(kOpen), bold = Rect(kBold);
  EXPECT_EQ(openButton.left, newButton.right);
  EXPECT_EQ(bold.left, Rect(kSave).right + 8);  // the separator's default width
  EXPECT_LE(newButton.bottom, window.bottom - window.top);
  // Hidden buttons leave no gap.
  Send(TB_HIDEBUTTON, kOpen, TRUE);
  EXPECT_EQ(Rect(kSave).left, newButton.right);
}

TEST_F(ToolbarTest, StatesReadBackAndDecideWhatAClickDoes) {
  Make();
  // The steps run in order on one button, and each starts from the state the one before it left:
  // "shown" expects plain enabled only because "enabled again" came earlier. A message of 0 sends
  // nothing and checks the starting state.
  struct Step {
    const char* name;
    UINT message;
    int command;
    BOOL on;
    int state;          // TB_GETSTATE afterwards
    bool clickWorks;    // the automation's click goes through
  } steps[] = {
      {"enabled", 0, kNew, 0, TBSTATE_ENABLED, true},
      {"disabled", TB_ENABLEBUTTON, kNew, FALSE, 0, false},
      {"enabled again", TB_ENABLEBUTTON, kNew, TRUE, TBSTATE_ENABLED, true},
      {"hidden", TB_HIDEBUTTON, kNew, TRUE, TBSTATE_ENABLED | TBSTATE_HIDDEN, false},
      {"shown", TB_HIDEBUTTON, kNew, FALSE, TBSTATE_ENABLED, true},
      {"checked by the program", TB_CHECKBUTTON, kNew, TRUE, TBSTATE_ENABLED | TBSTATE_CHECKED, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.message) {
      EXPECT_TRUE(Send(s.message, static_cast<WPARAM>(s.command), MAKELONG(s.on, 0)));
    }
    // The state is read by message and by helper, and both must agree with the table.
    EXPECT_EQ(Send(TB_GETSTATE, static_cast<WPARAM>(s.command)), s.state);
    EXPECT_EQ(qx::ui::ToolbarButtonState(toolbar_, s.command), s.state);
    // The host's commands pile up, so each step starts from an empty list and can expect exactly
    // one or none.
    host_->commands.clear();
    EXPECT_EQ(qx::ui::ClickToolbarButton(toolbar_, s.command), s.clickWorks);
    // An assertion rather than an expectation, because the lines below index the first element.
    ASSERT_EQ(host_->commands.size(), s.clickWorks ? 1u : 0u);
    if (s.clickWorks) {
      EXPECT_EQ(host_->commands[0].id, s.command);
      EXPECT_EQ(host_->commands[0].code, BN_CLICKED);
      EXPECT_EQ(host_->commands[0].from, toolbar_);
    }
  }
  // A command no button has gives -1 for its state, which cannot be mistaken for the 0 of a
  // disabled button.
  EXPECT_EQ(Send(TB_GETSTATE, 999), -1);
  EXPECT_FALSE(Send(TB_ENABLEBUTTON, 999, TRUE));
  EXPECT_FALSE(qx::ui::ClickToolbarButton(toolbar_, 999));
}

TEST_F(ToolbarTest, CheckButtonsToggleAndGroupsKeepOneChecked) {
  Make();
  // The three flags are what should be checked after the click, and the clicks build on each
  // other: kBold goes on and off again by itself, while kRight takes the check from kLeft and
  // keeps it when clicked once more.
  struct Click {
    int command;
    bool bold, left, right;
  } clicks[] = {
      {kBold, true, false, false}, {kBold, false, false, false}, {kLeft, false, true, false},
      {kRight, false, false, true}, {kRight, false, false, true},  // a checked group button stays checked
  };
  for (const Click& c : clicks) {
    EXPECT_TRUE(qx::ui::ClickToolbarButton(toolbar_, c.command));
    EXPECT_EQ(Send(TB_ISBUTTONCHECKED, kBold) != 0, c.bold);
    EXPECT_EQ(Send(TB_ISBUTTONCHECKED, kLeft) != 0, c.left);
    EXPECT_EQ(Send(TB_ISBUTTONCHECKED, kRight) != 0, c.right);
  }
  // kRight is still checked from the last click, so this shows that checking by message clears the
  // rest of the group just as a click does.
  Send(TB_CHECKBUTTON, kLeft, TRUE);
  EXPECT_FALSE(Send(TB_ISBUTTONCHECKED, kRight));
}

TEST_F(ToolbarTest, APressLeftOffTheButtonSendsNothing) {
  Make();
  const RECT open = Rect(kOpen);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Centre(kNew));
  EXPECT_TRUE(Send(TB_ISBUTTONPRESSED, kNew));
  // Three pixels inside the neighbouring button, with the mouse button still held. The release
  // there must not count for the neighbour either, since the press did not begin on it.
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(open.left + 3, open.top + 3));
  EXPECT_FALSE(Send(TB_ISBUTTONPRESSED, kNew));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(open.left + 3, open.top + 3));
  EXPECT_TRUE(host_->commands.empty());
  // Exactly the enabled bit: no pressed bit may be left behind by the abandoned press.
  EXPECT_EQ(Send(TB_GETSTATE, kNew), TBSTATE_ENABLED);
}

// What the device's command bar is asked for: pictures from a bitmap,
// buttons inserted, changed, read and deleted.
TEST_F(ToolbarTest, CommandBarButtonsInsertedChangedAndDeleted) {
  host_ = std::make_unique<HostWindow>();
  // 48 pixels across hold three 16-pixel pictures, the first red and the other two grey.
  HMODULE module = Module({}, {qx::test::BitmapResource(248, 48, 16, [](int x, int) { return x < 16 ? kRed : kGrey; })});
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER, 0, 0,
                             200, 30, host_->window(), nullptr, nullptr, nullptr);
  ASSERT_NE(toolbar_, nullptr);
  // The result is the index of the first picture added, so 0 for an empty list. The missing bitmap
  // gives -1 and adds nothing, as the count of 3 confirms.
  EXPECT_EQ(CommandBar_AddBitmap(toolbar_, module, 248, 3, 16, 16), 0);
  EXPECT_EQ(CommandBar_AddBitmap(toolbar_, module, 999, 3, 16, 16), -1);
  EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(Send(TB_GETIMAGELIST))), 3);

  TBBUTTON signal = Button(0, 40992), battery = Button(2, 40993);
  // Both go in at index 0, so the second pushes the first to index 1. An index of -1 appends,
  // which makes the order 40993, 40992, 40994.
  EXPECT_TRUE(CommandBar_InsertButton(toolbar_, 0, &signal));
  EXPECT_TRUE(CommandBar_InsertButton(toolbar_, 0, &battery));
  TBBUTTON end = Button(1, 40994);
  EXPECT_TRUE(Send(TB_INSERTBUTTON, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&end)));
  ASSERT_EQ(Send(TB_BUTTONCOUNT), 3);
  const int order[] = {40993, 40992, 40994};
  for (int i = 0; i < 3; ++i) {
    TBBUTTON read{};
    EXPECT_TRUE(Send(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.idCommand, order[i]);
  }
  TBBUTTON none{};
  // Valid indexes end at 2, so 3 is refused.
  EXPECT_FALSE(Send(TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&none)));

  // A new picture and state for one button, by command, then by index.
  TBBUTTONINFOW info{sizeof(TBBUTTONINFOW), TBIF_IMAGE | TBIF_STATE, 0, 1, 0, 0, 0, 0, nullptr, 0};
  // Only fields named in the mask are applied: picture 1 and state 0, which also disables the
  // button. The command field is 0 here but not in the mask, so the button keeps 40992.
  EXPECT_TRUE(Send(TB_SETBUTTONINFO, 40992, reinterpret_cast<LPARAM>(&info)));
  TBBUTTONINFOW read{sizeof(TBBUTTONINFOW), TBIF_IMAGE | TBIF_STATE | TBIF_COMMAND, 0, 0, 0, 0, 0, 0, nullptr, 0};
  // A successful read returns the button's index, 1 for 40992, rather than a plain true.
  EXPECT_EQ(Send(TB_GETBUTTONINFO, 40992, reinterpret_cast<LPARAM>(&read)), 1);
  EXPECT_EQ(read.iImage, 1);
  EXPECT_EQ(read.fsState, 0);
  WCHAR text[] = u"Battery";
  TBBUTTONINFOW byIndex{sizeof(TBBUTTONINFOW), TBIF_BYINDEX | TBIF_TEXT | TBIF_COMMAND, 41000, 0, 0, 0, 0, 0, text, 0};
  // With TBIF_BYINDEX the 0 is a position, not a command. It reaches the button that was 40993 and
  // renames it to 41000, so the lookup below must find 41000 at index 0.
  EXPECT_TRUE(Send(TB_SETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&byIndex)));
  EXPECT_EQ(Send(TB_COMMANDTOINDEX, 41000), 0);
  // A structure size 4 bytes short is refused before the picture could change.
  TBBUTTONINFOW small{sizeof(TBBUTTONINFOW) - 4, TBIF_IMAGE, 0, 0, 0, 0, 0, 0, nullptr, 0};
  EXPECT_FALSE(Send(TB_SETBUTTONINFO, 40992, reinterpret_cast<LPARAM>(&small)));

  // Deleting takes an index: 1 is the button 40992, which leaves 41000 and 40994. Index 5 is past
  // the end and changes nothing.
  EXPECT_TRUE(Send(TB_DELETEBUTTON, 1));
  EXPECT_FALSE(Send(TB_DELETEBUTTON, 5));
  EXPECT_EQ(Send(TB_BUTTONCOUNT), 2);
  EXPECT_EQ(Send(TB_COMMANDTOINDEX, 40992), -1);
  EXPECT_TRUE(qx::ui::ClickToolbarButton(toolbar_, 40994));
  ASSERT_EQ(host_->commands.size(), 1u);
  EXPECT_EQ(host_->commands[0].id, 40994);
}

// A bitmap with fewer pictures than buttons: the buttons past its end are
// drawn without a picture.
TEST_F(ToolbarTest, ButtonsPastTheBitmapsEndAreBlank) {
  host_ = std::make_unique<HostWindow>();
  // Two pictures in 32 pixels, each with a red square of 8x8 = 64 pixels on grey. The threshold of
  // 40 used below leaves some room and still tells a drawn picture from a missing one.
  HMODULE module = Module({}, {qx::test::BitmapResource(131, 32, 16, [](int x, int y) {
                                 return (x % 16) >= 4 && (x % 16) < 12 && y >= 4 && y < 12 ? kRed : kGrey;
                               })});
  // Pictures 0 and 1 exist. Picture 2 is just past the bitmap's end though within the count of 4
  // passed below, and 7 is past both.
  const TBBUTTON buttons[] = {Button(0, kNew), Button(1, kOpen), Button(2, kSave), Button(7, kBold)};
  toolbar_ = CreateToolbarEx(host_->window(), WS_VISIBLE, 1, 4, module, 131, buttons, 4, 0, 0, 16, 16, sizeof(TBBUTTON));
  ASSERT_NE(toolbar_, nullptr);
  // UpdateWindow paints whatever is invalid at once, so the capture shows the buttons as they now
  // stand. The same is done again after the button is disabled.
  UpdateWindow(toolbar_);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureWindow(toolbar_, picture));
  EXPECT_GT(qx::test::CountColour(picture, Rect(kNew), kRed), 40);
  EXPECT_GT(qx::test::CountColour(picture, Rect(kOpen), kRed), 40);
  EXPECT_EQ(qx::test::CountColour(picture, Rect(kSave), kRed), 0);
  EXPECT_EQ(qx::test::CountColour(picture, Rect(kBold), kRed), 0);
  // The see-through grey shows the face, and a disabled picture is greyed.
  Send(TB_ENABLEBUTTON, kOpen, FALSE);
  UpdateWindow(toolbar_);
  ASSERT_TRUE(qx::gdi::CaptureWindow(toolbar_, picture));
  EXPECT_EQ(qx::test::CountColour(picture, Rect(kOpen), kRed), 0);
  EXPECT_GT(qx::test::CountColour(picture, Rect(kOpen), qx::test::Rgb(GetSysColor(COLOR_BTNSHADOW))), 20);
}

TEST_F(ToolbarTest, StandardPicturesAreDrawnByTheLibrary) {
  Make();
  HIMAGELIST list = reinterpret_cast<HIMAGELIST>(Send(TB_GETIMAGELIST));
  EXPECT_EQ(ImageList_GetImageCount(list), 15);
  TBADDBITMAP again{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  // The pictures are appended, so the result is 15, the index after the 15 that Make loaded. An id
  // the library does not know gives -1.
  EXPECT_EQ(Send(TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&again)), 15);
  TBADDBITMAP unknown{HINST_COMMCTRL, 9};
  EXPECT_EQ(Send(TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&unknown)), -1);
  UpdateWindow(toolbar_);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureWindow(toolbar_, picture));
  // Every picture draws something besides the face, each its own.
  std::vector<std::vector<uint32_t>> seen;
  for (int command : {kNew, kOpen, kSave, kBold, kLeft, kRight}) {
    const RECT r = Rect(command);
    const int area = (r.right - r.left) * (r.bottom - r.top);
    // The face colour must fall short of the area by more than 20 pixels: of the 23 x 23 = 529 in
    // a button, at least 21 have to be something else.
    EXPECT_LT(qx::test::CountColour(picture, r, qx::test::Rgb(GetSysColor(COLOR_BTNFACE))), area - 20) << command;
    std::vector<uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels.push_back(picture.At(x, y));
    // Whole buttons are compared pixel by pixel with those before them. All have the same size, so
    // two vectors can differ only by what is drawn.
    for (const auto& other : seen) EXPECT_NE(pixels, other) << command;
    seen.push_back(pixels);
  }
}

TEST_F(ToolbarTest, AChildControlSitsOnAWideSeparator) {
  host_ = std::make_unique<HostWindow>();
  // The separator's 120 is its width, and its command 300 is also the id given to the combo box
  // placed on it.
  const TBBUTTON buttons[] = {Button(STD_FILENEW, kNew), Button(120, 300, TBSTYLE_SEP, 0), Button(STD_HELP, kSave)};
  toolbar_ = CreateToolbarEx(host_->window(), WS_VISIBLE | TBSTYLE_FLAT, 1, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR,
                             buttons, 3, 0, 0, 16, 16, sizeof(TBBUTTON));
  RECT slot{};
  // Asked for by index, not by command as in Rect: the separator is item 1.
  ASSERT_TRUE(Send(TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&slot)));
  EXPECT_EQ(slot.right - slot.left, 120);
  EXPECT_EQ(Rect(kSave).left, slot.right);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, slot.left, slot.top,
                               120, 100, toolbar_, reinterpret_cast<HMENU>(static_cast<intptr_t>(300)), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"1X"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"2X"));
  // Its notifications reach the toolbar's owner.
  SendMessageW(toolbar_, WM_COMMAND, MAKEWPARAM(300, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  // The notification was sent to the toolbar by hand in the combo box's place, so a single command
  // at the host means the toolbar passed it on.
  ASSERT_EQ(host_->commands.size(), 1u);
  EXPECT_EQ(host_->commands[0].id, 300);
  EXPECT_EQ(host_->commands[0].code, CBN_SELCHANGE);
  // A click on the separator presses nothing.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(slot.left + 2, slot.top + 2));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(slot.left + 2, slot.top + 2));
  // Still the one command from the combo box, so the click added none.
  EXPECT_EQ(host_->commands.size(), 1u);
}

class ToolbarTipTest : public ToolbarTest {
 protected:
  // The clock is taken over after the base set-up and before a test creates its toolbar, so the
  // tooltip delays are measured on manual time from the start.
  void SetUp() override {
    ToolbarTest::SetUp();
    qx::time::UseManualClock(0, 1000);
  }
  // The pointer moved onto a button, then the clock moved on.
  void Rest(int command, DWORD ms) {
    // This only sends the message and leaves the real cursor where it is. A test that depends on
    // where the cursor really is has to call SetCursorPos as well.
    const LPARAM at = Centre(command);
    Send(WM_MOUSEMOVE, 0, at);
    Advance(ms);
  }
  void Advance(DWORD ms) {
    // Advancing the clock alone runs nothing; the pump afterwards lets timers that have come due
    // be handled.
    qx::time::AdvanceManualClock(ms);
    qx::test::Pump();
  }
};

TEST_F(ToolbarTipTest, TipsComeFromTheParentTheButtonOrTheStringTable) {
  // The string ids equal the button commands. In a text with a line break the tip is the part
  // after it, "Open" here; without one the whole text is used, as for "Save".
  HMODULE module = Module({}, qx::test::StringResources({{kOpen, u"Open an existing document\nOpen"}, {kSave, u"Save"}}));
  host_ = std::make_unique<HostWindow>();
  TBBUTTON buttons[] = {Button(STD_FILENEW, kNew), Button(STD_FILEOPEN, kOpen), Button(STD_FILESAVE, kSave),
                        Button(STD_HELP, kBold)};
  std::u16string helpText = u"Help me";
  // The button carries its text as a pointer, and helpText lives to the end of the test, past the
  // last tip that reads it.
  buttons[3].iString = reinterpret_cast<INT_PTR>(helpText.c_str());
  // The module is passed as the window's instance, which is how the toolbar comes to know the
  // string table.
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, 300, 30,
                             host_->window(), nullptr, module, nullptr);
  TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  Send(TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&standard));
  Send(TB_ADDBUTTONS, 4, reinterpret_cast<LPARAM>(buttons));
  // The host answers for kNew alone. The other buttons get no text from it, which makes the
  // toolbar turn to the button's own string or the string table.
  host_->onNotify = [](NMHDR* header) -> LRESULT {
    if (header->code == TTN_GETDISPINFOW && header->idFrom == kNew) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
      info->lpszText = const_cast<LPWSTR>(u"Create a new file");
    }
    return 0;
  };
  struct Case {
    int command;
    const char16_t* tip;
  } cases[] = {{kNew, u"Create a new file"}, {kOpen, u"Open"}, {kSave, u"Save"}, {kBold, u"Help me"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Rest(c.command, qx::ui::kTooltipInitialDelay);
    EXPECT_EQ(qx::ui::ShownTooltip(), c.tip);
    // The four buttons end well before 290 in a toolbar 300 wide, and the tip must go at once,
    // without the clock moving.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(290, 10));  // off every button
    EXPECT_EQ(qx::ui::ShownTooltip(), u"");
    Advance(1000);
  }
}

TEST_F(ToolbarTipTest, TheTipWaitsForTheInitialDelayAndGoesOnAPress) {
  Make();
  host_->onNotify = [](NMHDR* header) -> LRESULT {
    if (header->code == TTN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
      const std::u16string text = header->idFrom == kNew ? u"New" : u"Open";
      std::copy(text.begin(), text.end() + 1, info->szText);
    }
    return 0;
  };
  // One millisecond short of the delay shows nothing, and the single millisecond after it brings
  // the tip, which pins the delay to its exact value.
  Rest(kNew, qx::ui::kTooltipInitialDelay - 1);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");
  Advance(1);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"New");
  HWND tips = reinterpret_cast<HWND>(Send(TB_GETTOOLTIPS));
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(GetWindowLongW(tips, GWL_STYLE) & WS_CHILD, 0);  // a window of its own, over the others
  // Moving on to the next button shows its tip after the short delay.
  Rest(kOpen, qx::ui::kTooltipReshowDelay);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"Open");
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Centre(kOpen));
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");
  EXPECT_FALSE(IsWindowVisible(tips));
  Send(WM_LBUTTONUP, 0, Centre(kOpen));
  // The pointer is still on kOpen after the click, and even two seconds of rest do not bring its
  // tip back.
  Advance(2000);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");  // not again until the pointer moves to another button
  // The auto-pop delay takes a tip away.
  Rest(kNew, qx::ui::kTooltipInitialDelay);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"New");
  // The pointer has not moved since the tip appeared, so it is the passing of time alone that
  // removes it.
  Advance(qx::ui::kTooltipAutoPopDelay);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");
}

// Moves over another window never reach the toolbar: the tip goes when
// the pointer is seen elsewhere.
TEST_F(ToolbarTipTest, TheTipGoesWhenThePointerLeavesForAnotherWindow) {
  Make();
  host_->onNotify = [](NMHDR* header) -> LRESULT {
    // Four characters are the three letters and the terminator.
    if (header->code == TTN_GETDISPINFOW) std::copy_n(u"New", 4, reinterpret_cast<NMTTDISPINFOW*>(header)->szText);
    return 0;
  };
  const RECT button = Rect(kNew);
  POINT over{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ClientToScreen(toolbar_, &over);
  // The real cursor is placed over the button as well, because the tip stays only while the
  // pointer is found there. The message sent by Rest would not be enough.
  SetCursorPos(over.x, over.y);
  Rest(kNew, qx::ui::kTooltipInitialDelay);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"New");
  Advance(200);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"New") << "still resting there";
  SetCursorPos(over.x, over.y + 150);  // over the host, below the toolbar
  // No mouse message is sent after the cursor moved, so the toolbar has to notice by itself,
  // within 100 ms of clock time.
  Advance(100);
  EXPECT_EQ(qx::ui::ShownTooltip(), u"");
}

// The button under the pointer is told to the parent as it comes, as the
// pointer moves on, and as it goes (for the parent's prompt in its status
// bar); a separator or a disabled button is none.
TEST_F(ToolbarTipTest, TheButtonUnderThePointerIsToldAsItComesAndGoes) {
  Make();
  // Command 0 stands for no button, on either side of a pair.
  std::vector<std::pair<int, int>> told;  // old and new command
  std::vector<DWORD> flags;
  host_->onNotify = [&](NMHDR* header) -> LRESULT {
    if (header->code == TBN_HOTITEMCHANGE) {
      const auto* change = reinterpret_cast<NMTBHOTITEM*>(header);
      told.emplace_back(change->idOld, change->idNew);
      flags.push_back(change->dwFlags);
    }
    return 0;
  };
  const RECT button = Rect(kNew);
  POINT over{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ClientToScreen(toolbar_, &over);
  SetCursorPos(over.x, over.y);
  Rest(kNew, 10);
  // The answer is an index, 0 for the first button, and -1 when no button is hot. The
  // notifications carry commands instead.
  EXPECT_EQ(Send(TB_GETHOTITEM), 0);
  Rest(kNew, 10);  // resting tells nothing more
  Rest(kOpen, 10);
  Send(TB_ENABLEBUTTON, kSave, FALSE);
  Rest(kSave, 10);
  EXPECT_EQ(Send(TB_GETHOTITEM), -1);
  Rest(kOpen, 10);
  SetCursorPos(over.x, over.y + 150);  // over the host, below the toolbar
  Advance(200);
  EXPECT_EQ(Send(TB_GETHOTITEM), -1);
  // In order: onto New, nothing for the second rest there, on to Open, off it at the disabled
  // Save, back onto Open, and off again when the cursor turns up over the host.
  const std::vector<std::pair<int, int>> expected{{0, kNew}, {kNew, kOpen}, {kOpen, 0}, {0, kOpen}, {kOpen, 0}};
  EXPECT_EQ(told, expected);
  ASSERT_EQ(flags.size(), expected.size());
  // The entering and leaving flags mark only a change from or to no button; the move from New to
  // Open at index 1 carries neither.
  EXPECT_TRUE(flags[0] & HICF_ENTERING);
  EXPECT_FALSE(flags[1] & (HICF_ENTERING | HICF_LEAVING));
  EXPECT_TRUE(flags[4] & HICF_LEAVING);
}

}  // namespace

namespace {

// A toolbar resource and its bitmap of the same name: buttons in order,
// the n-th showing picture n, separators between.
TEST_F(ToolbarTest, ButtonsComeFromAToolbarResource) {
  host_ = std::make_unique<HostWindow>();
  qx::resource::ToolbarTemplate layout;
  layout.width = 16;
  layout.height = 15;
  // A command of 0 makes a separator and uses up no picture, so 57600, 57603 and 57664 show
  // pictures 0, 1 and 2 although they are buttons 0, 2 and 3.
  layout.commands = {57600, 0, 57603, 57664};
  qx::resource::ResourceItem item;
  item.type = qx::resource::ResourceName::Id(qx::resource::kToolbarResourceType);
  // The bitmap below has the same id, 128, which is how the layout finds its pictures.
  item.name = qx::resource::ResourceName::Id(128);
  item.language = 0x0409;
  std::string error;
  ASSERT_TRUE(qx::resource::EncodeToolbarTemplate(layout, item.data, error)) << error;
  // One colour for each picture, so a button showing the wrong one would fail its own count. Each
  // coloured patch is 8 x 7 = 56 pixels, against the 40 asked for.
  const uint32_t colours[] = {kRed, 0x00FF00, 0x0000FF};
  HMODULE module = Module({}, {item, qx::test::BitmapResource(128, 48, 15, [&](int x, int y) {
                                 return (x % 16) >= 4 && (x % 16) < 12 && y >= 4 && y < 11 ? colours[x / 16] : kGrey;
                               })});
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 300, 30,
                             host_->window(), nullptr, module, nullptr);
  ASSERT_TRUE(qx::ui::LoadToolbarResource(toolbar_, module, MAKEINTRESOURCEW(128)));
  ASSERT_EQ(Send(TB_BUTTONCOUNT), 4);
  TBBUTTON read{};
  Send(TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&read));
  EXPECT_EQ(read.fsStyle, TBSTYLE_SEP);
  EXPECT_EQ(Send(TB_GETBITMAP, 57603), 1);
  EXPECT_EQ(Send(TB_GETBITMAP, 57664), 2);
  // The 16x15 size in the resource gives 23x22, again 7 more each way; the height of 22 shows that
  // the layout's own size was used.
  EXPECT_EQ(Send(TB_GETBUTTONSIZE), MAKELONG(23, 22));
  UpdateWindow(toolbar_);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureWindow(toolbar_, picture));
  EXPECT_GT(qx::test::CountColour(picture, Rect(57600), kRed), 40);
  EXPECT_GT(qx::test::CountColour(picture, Rect(57603), 0x00FF00), 40);
  EXPECT_GT(qx::test::CountColour(picture, Rect(57664), 0x0000FF), 40);
  // A missing resource leaves the toolbar as it was.
  EXPECT_FALSE(qx::ui::LoadToolbarResource(toolbar_, module, MAKEINTRESOURCEW(129)));
  EXPECT_EQ(Send(TB_BUTTONCOUNT), 4);
}

}  // namespace
