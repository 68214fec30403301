// What a person sees of menus and lists on a display that shows windows
// (as the sdl one does), read from the pixels the windows painted.
#include <atomic>
#include <thread>

#include "platform/display/memory_backend.h"
#include "platform/time/time.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::WaitFor;

class SeenDisplay : public qx::display::MemoryBackend {
 public:
  SeenDisplay() : MemoryBackend(SIZE{kWidth, kHeight}) {}
  const char* Name() const override { return "seen"; }
  bool ShowsWindows() const override { return true; }
  static constexpr int kWidth = 320, kHeight = 240;
};

// The screen as composed now, 0xRRGGBB by row.
struct Shot {
  qx::display::Surface frame;
  uint32_t At(int x, int y) const { return frame.pixels[static_cast<size_t>(y) * frame.width + x]; }
};

Shot TakeShot() {
  Shot shot;
  shot.frame.width = SeenDisplay::kWidth;
  shot.frame.height = SeenDisplay::kHeight;
  shot.frame.pixels.assign(static_cast<size_t>(shot.frame.width) * shot.frame.height, 0);
  dynamic_cast<qx::display::MemoryBackend&>(qx::display::Current()).Compose(shot.frame);
  return shot;
}

uint32_t Rgb(COLORREF colour) {
  return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

class SeenTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    qx::display::Use(std::make_unique<SeenDisplay>());
  }
  void TearDown() override {
    qx::display::Use(qx::display::MakeHeadless());
    UiTest::TearDown();
  }
  static void Press(BYTE key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  }
  // A window of its own that has the keyboard, as a program's has.
  static HWND Owner() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"SeenOwner";
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(0, u"SeenOwner", u"", WS_VISIBLE | WS_POPUP, 0, 0, 40, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(owner);
    SetFocus(owner);
    return owner;
  }
};

TEST_F(SeenTest, MenuItemsThatAreOffAreGreyAndTheirShortcutsStandInAColumn) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 100, u"&Undo\tCtrl+Z");
  AppendMenuW(menu, MF_STRING, 101, u"&Cut\tCtrl+Z");
  AppendMenuW(menu, MF_STRING, 102, u"Cut &everything there is\tCtrl+Z");
  UINT chosen = 99;
  std::thread worker([&] {
    HWND owner = Owner();
    chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    DestroyWindow(owner);
  });
  HWND popup = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (popup = FindWindowW(u"QxMenuPopup", nullptr)) && IsWindowVisible(popup); }));
  RECT place;
  GetWindowRect(popup, &place);
  const int lineHeight = (place.bottom - place.top - 4) / 3;
  const uint32_t grey = Rgb(GetSysColor(COLOR_GRAYTEXT)), text = Rgb(GetSysColor(COLOR_MENUTEXT));
  // Each line's inked columns (other than its background, which is the
  // highlight on the marked line), and which inks it has.
  struct Line {
    int left = -1, right = -1;
    bool grey = false, text = false;
  };
  auto lines = [&] {
    const Shot shot = TakeShot();
    std::vector<Line> found(3);
    for (int i = 0; i < 3; ++i) {
      const int top = place.top + 2 + i * lineHeight;
      const uint32_t background = shot.At(place.left + 3, top + lineHeight / 2);
      for (int y = top; y < top + lineHeight; ++y)
        for (int x = place.left + 3; x < place.right - 3; ++x) {
          const uint32_t at = shot.At(x, y);
          if (at == background) continue;
          Line& line = found[static_cast<size_t>(i)];
          if (line.left < 0 || x < line.left) line.left = x;
          line.right = std::max(line.right, x);
          line.grey |= at == grey;
          line.text |= at == text;
        }
    }
    return found;
  };
  std::vector<Line> seen;
  // The first choosable line is marked: look once the second is drawn.
  EXPECT_TRUE(WaitFor([&] { return (seen = lines())[2].right > 0; }));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].grey) << "the item that is off is grey";
  EXPECT_FALSE(seen[0].text);
  EXPECT_TRUE(seen[2].text) << "an item that is on is not";
  EXPECT_FALSE(seen[2].grey);
  // The same shortcut after labels of different widths ends where the
  // other does, at the column's right.
  EXPECT_EQ(seen[1].right, seen[2].right);
  EXPECT_EQ(seen[0].right, seen[2].right) << "and nothing follows the grey one's";
  Press(VK_ESCAPE);
  worker.join();
  EXPECT_EQ(chosen, 0u);
  DestroyMenu(menu);
}

std::atomic<int> g_menuSelected{-1};

LRESULT CALLBACK HearsMenuSelect(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MENUSELECT) g_menuSelected = LOWORD(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The pointer marks the menu item under it, and the owner hears which (the
// frame shows that item's prompt in its status bar).
TEST_F(SeenTest, ThePointerMarksTheMenuItemUnderItAndTheOwnerHearsOfIt) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 100, u"&First");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 101, u"&Off");
  AppendMenuW(menu, MF_STRING, 102, u"&Third");
  g_menuSelected = -1;
  std::atomic<UINT> chosen{99};
  std::thread worker([&] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = HearsMenuSelect;
    cls.lpszClassName = u"HearsMenuSelect";
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(0, u"HearsMenuSelect", u"", WS_VISIBLE | WS_POPUP, 200, 200, 40, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(owner);
    SetFocus(owner);
    chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    DestroyWindow(owner);
  });
  HWND popup = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (popup = FindWindowW(u"QxMenuPopup", nullptr)) && IsWindowVisible(popup); }));
  EXPECT_TRUE(WaitFor([&] { return g_menuSelected == 100; })) << "the first item is marked at first";
  RECT place{};
  GetWindowRect(popup, &place);
  const int line = (place.bottom - place.top - 4) / 3;
  auto pointAt = [&](int item) {
    SetCursorPos(place.left + 10, place.top + 2 + item * line + line / 2);
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
  };
  pointAt(2);
  EXPECT_TRUE(WaitFor([&] { return g_menuSelected == 102; }));
  const uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(WaitFor([&] { return TakeShot().At(place.left + 3, place.top + 2 + 2 * line + line / 2) == highlight; }));
  pointAt(1);  // an item that is off is not marked
  pointAt(0);
  EXPECT_TRUE(WaitFor([&] { return g_menuSelected == 100; }));
  pointAt(2);
  EXPECT_TRUE(WaitFor([&] { return g_menuSelected == 102; }));
  Press(VK_RETURN);
  worker.join();
  EXPECT_EQ(chosen, 102u) << "Return takes the item the pointer marked";
  DestroyMenu(menu);
}

// A drop-down list longer than its window: a scroll bar beside the items,
// the wheel and the bar's arrow scroll them, and a click takes the item
// where it was clicked.
TEST_F(SeenTest, ADropDownListLongerThanItsWindowScrollsWithItsBarAndTheWheel) {
  HWND combo = nullptr;
  std::atomic<int> chosen{-2};
  std::thread worker([&] {
    HWND owner = Owner();
    MoveWindow(owner, 0, 0, 200, 200, TRUE);
    combo = CreateWindowExW(0, WC_COMBOBOX, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 20, owner,
                            nullptr, nullptr, nullptr);
    for (int i = 0; i < 30; ++i) {
      std::u16string text = u"Type ";
      for (char digit : std::to_string(i)) text += static_cast<char16_t>(digit);
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SetFocus(combo);
    SendMessageW(combo, WM_KEYDOWN, VK_F4, 0);  // open until a choice is made
    chosen = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    DestroyWindow(owner);
  });
  HWND list = nullptr;
  if (!WaitFor([&] { return (list = FindWindowW(u"ComboLBox", nullptr)) && IsWindowVisible(list); })) {
    worker.join();
    FAIL() << "no list dropped";
  }
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
  EXPECT_EQ(bar.nMax, 29);
  EXPECT_EQ(bar.nPos, 0);
  RECT place, client;
  GetWindowRect(list, &place);
  GetClientRect(list, &client);
  EXPECT_LT(client.right, place.right - place.left - 8) << "the bar takes its room from the items";
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA), 0);
  EXPECT_TRUE(WaitFor([&] { return GetScrollPos(list, SB_VERT) == 3; })) << "a notch scrolls three items";
  // The bar's lower arrow, at the bottom of its right edge.
  SetCursorPos(place.right - 4, place.bottom - 4);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return GetScrollPos(list, SB_VERT) == 4; })) << "the arrow scrolls one";
  // The first line shown is item 4.
  SetCursorPos(place.left + 10, place.top + 4);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  if (!WaitFor([&] { return chosen != -2; }, 5)) Press(VK_ESCAPE);
  worker.join();
  EXPECT_EQ(chosen, 4);
}

// The dropped list takes typing as the closed box does: letters typed
// together make a prefix, the same letter again goes on; Return takes the
// item marked.
TEST_F(SeenTest, TypingInADroppedListMarksTheItemStartingWithWhatWasTyped) {
  struct Case {
    const char16_t* typed;
    int expected;
  };
  for (const Case& c : {Case{u"Se", 3}, Case{u"sss", 3}, Case{u"Sl", 1}, Case{u"Ret", 7}}) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    qx::time::UseManualClock(0, 5000);  // the letters come within the pause
    HWND owner = Owner();
    HWND combo = CreateWindowExW(0, WC_COMBOBOX, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 20,
                                 owner, nullptr, nullptr, nullptr);
    for (const char16_t* name : {u"Message", u"Sleep", u"Screen_Text", u"Search_Screen", u"Send_Text", u"Set_Cursor",
                                 u"Select_All", u"Return", u"seconds", u"Sleep_Long"})
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    // Taken by the dropped list's own loop once it is open.
    for (const char16_t* t = c.typed; *t; ++t) PostMessageW(combo, WM_CHAR, *t, 1);
    PostMessageW(combo, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(combo, WM_KEYDOWN, VK_F4, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.expected);
    EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), nullptr) << "Return closed the list";
    DestroyWindow(owner);
  }
}

}  // namespace

namespace {

// Fills a window's client area with one colour through its own DC.
void Fill(HWND window, COLORREF colour) {
  HDC dc = GetDC(window);
  RECT all{0, 0, 1000, 1000};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
}

// A child partly outside its parent's client area draws only inside it,
// as on the device: a picture scrolled under a form's scroll bar or past
// its left side covered the bar and the pane beside the form.
TEST_F(SeenTest, AChildDrawsOnlyInsideItsParentsClientArea) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                             nullptr);
  HWND form = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 50, 50, 100, 100, top, nullptr,
                              nullptr, nullptr);
  HWND picture = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, -30, 10, 200, 20, form, nullptr, nullptr,
                                 nullptr);
  HWND inner = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 100, 5, 40, 10, picture, nullptr, nullptr,
                               nullptr);
  Fill(top, RGB(255, 255, 255));
  Fill(form, RGB(128, 128, 128));
  Fill(picture, RGB(255, 0, 0));
  Fill(inner, RGB(0, 0, 255));  // past its parent's end inside the form: cut there too
  RECT client{};
  GetClientRect(form, &client);
  ASSERT_LT(client.right, 100) << "the bar takes room";
  const Shot shot = TakeShot();
  EXPECT_EQ(shot.At(30, 70), 0xFFFFFFu) << "left of the form";
  EXPECT_EQ(shot.At(60, 70), 0xFF0000u) << "inside the form";
  EXPECT_EQ(shot.At(50 + client.right - 1, 62), 0xFF0000u);
  EXPECT_NE(shot.At(50 + client.right + 2, 70), 0xFF0000u) << "on the form's scroll bar";
  EXPECT_NE(shot.At(50 + client.right + 2, 70), 0x0000FFu);
  EXPECT_EQ(shot.At(175, 70), 0xFFFFFFu) << "right of the form";
  EXPECT_EQ(shot.At(50 + client.right - 2, 67), 0x0000FFu) << "the inner child inside the form";
  DestroyWindow(top);
}

}  // namespace
