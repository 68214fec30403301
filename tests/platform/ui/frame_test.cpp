// What the frame brings to dialogs and controls in the desktop world: the
// menu bar opened by a click, Alt, F10 or a letter; dialogs and boxes whose
// client area is their template's; scroll bars of edits, lists and the
// scroll-bar control.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/desktop_test.h"

namespace {

using qx::test::Template;

// Command ids, which WM_COMMAND carries in the low word of wParam. They are distinct across both
// menus, so one id tells which menu opened and which item was taken.
constexpr UINT kOpen = 201, kSave = 202, kZoom = 301, kWrap = 302;

// Holds the desktop world and at most one owner window for each test. The usual order is
// WithMenuBar, then Press or a click, then a pump, then Commands; skipping the pump would read the
// record before the queued input had taken effect.
class FrameUiTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    desktop_ = std::make_unique<qx::test::DesktopWorld>();
    // The owner window spans 100,100 to 500,400, so this screen holds all of it, and clicks
    // computed from its rectangle land on the screen.
    qx::display::Use(qx::display::MakeHeadless(1024, 768));
  }
  void TearDown() override {
    // The window goes while the desktop world it was made in still stands. IsWindow covers a
    // window that is already gone.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    desktop_.reset();
    UiTest::TearDown();
  }

  // A framed window with the menu bar "&File" (Open, Save) and "&View"
  // (Zoom, Wrap); `empty` gives it a bar without items.
  HWND WithMenuBar(bool empty = false) {
    WNDCLASSW wc{};
    // The default procedure is the window's whole behaviour, so any menu that opens is opened by
    // DefWindowProc's handling of the input.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MenuBarOwner";
    RegisterClassW(&wc);
    // 400 by 300 is the outer size, frame and menu bar included; the client-area test counts down
    // from that 300.
    window_ = CreateWindowExW(0, u"MenuBarOwner", u"Owner", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100,
                              400, 300, nullptr, nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu();
    if (!empty) {
      // Each popup belongs to the bar once appended, and the bar to the window once set, so
      // destroying the window frees all three menus.
      HMENU file = CreatePopupMenu(), view = CreatePopupMenu();
      AppendMenuW(file, MF_STRING, kOpen, u"&Open");
      AppendMenuW(file, MF_STRING, kSave, u"&Save");
      AppendMenuW(view, MF_STRING, kZoom, u"&Zoom");
      AppendMenuW(view, MF_STRING, kWrap, u"&Wrap");
      AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
      AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"&View");
    }
    SetMenu(window_, bar);
    // Typed keys go to the active window, so it must be in front before a test presses anything.
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    // Messages from creation and activation are drained before recording starts, so the record
    // begins with the test's own input.
    qx::window::PumpUntilIdle();
    qx::window::RecordMessages(window_, true);
    return window_;
  }

  // The commands the window was sent since last asked.
  std::vector<UINT> Commands() {
    std::vector<UINT> commands;
    // Taking the messages empties the record, so each call reports just what came since the last
    // one. The low word alone is compared because the high word differs between a menu choice (0)
    // and an accelerator (1).
    for (const auto& m : qx::window::TakeReceivedMessages(window_))
      if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
    return commands;
  }

  // VK_MENU in `held` makes Alt+key; VK_MENU as `key` with nothing held is Alt pressed and
  // released alone, which opens the bar by another path.
  static void Press(const std::vector<BYTE>& held, BYTE key) { qx::ui::TypeKeyWith(held, key); }

  std::unique_ptr<qx::test::DesktopWorld> desktop_;
  HWND window_ = nullptr;
};

TEST_F(FrameUiTest, TheMenuBarTakesItsRowAboveTheClientArea) {
  HWND window = WithMenuBar();
  RECT client{};
  GetClientRect(window, &client);
  const int frame = GetSystemMetrics(SM_CXDLGFRAME);
  // The outer height loses a frame edge at top and bottom, the caption and one menu row; what
  // remains is the client area.
  EXPECT_EQ(client.bottom, 300 - 2 * frame - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU));
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(window, parts));
  // GetClientRect puts its top at 0, so this says that the bar ends exactly where the client area
  // begins, without gap or overlap.
  EXPECT_EQ(parts.menuBar.bottom, client.top + parts.client.top);
  // The same sum backwards: growing the client size with the menu flag TRUE must give the outer
  // 300 again.
  RECT framed{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&framed, WS_POPUP | WS_CAPTION | WS_SYSMENU, TRUE, 0);
  EXPECT_EQ(framed.bottom - framed.top, 300);
}

TEST_F(FrameUiTest, TheKeyboardOpensTheMenuBarAndChooses) {
  // A menu opens with its first item chosen. Alt+F stands on Open, so Down and Return give 202.
  // From File, Left wraps round to View, whose first item is Zoom, and Down then reaches Wrap,
  // 302. A letter chooses its item without Return.
  const struct {
    const char* what;
    std::vector<std::pair<std::vector<BYTE>, BYTE>> keys;
    std::vector<UINT> commands;
  } cases[] = {
      {"Alt+F, Down, Return", {{{VK_MENU}, 'F'}, {{}, VK_DOWN}, {{}, VK_RETURN}}, {kSave}},
      {"Alt+V, a letter", {{{VK_MENU}, 'V'}, {{}, 'W'}}, {kWrap}},
      {"Alt alone, Return", {{{}, VK_MENU}, {{}, VK_RETURN}}, {kOpen}},
      {"F10, Right to the next menu, Return", {{{}, VK_F10}, {{}, VK_RIGHT}, {{}, VK_RETURN}}, {kZoom}},
      {"Alt+F, Left round to the last menu, Down, Return", {{{VK_MENU}, 'F'}, {{}, VK_LEFT}, {{}, VK_DOWN}, {{}, VK_RETURN}}, {kWrap}},
      {"Alt+F, Escape", {{{VK_MENU}, 'F'}, {{}, VK_ESCAPE}}, {}},
      {"Alt with a letter no item has", {{{VK_MENU}, 'Q'}}, {}},
  };
  HWND window = WithMenuBar();
  for (const auto& c : cases) {
    for (const auto& [held, key] : c.keys) Press(held, key);
    qx::window::PumpUntilIdle();
    // Reading the commands also clears them for the next case, so a stray one from Escape or Alt+Q
    // shows up in its own case.
    EXPECT_EQ(Commands(), c.commands) << c.what;
    (void)window;
  }
}

// A program's loop offers each key to its accelerators first, so an
// Alt+letter the table takes never reaches DefWindowProc; letting Alt go
// after it must not count as Alt pressed alone. Return after each key
// chooses the first item of a menu that opened by mistake.
TEST_F(FrameUiTest, AnAltKeyTheAcceleratorsTakeLeavesTheMenuBarClosed) {
  HWND window = WithMenuBar();
  // Alt+W is in the table but its item is greyed: the key is used up, yet no command may come and
  // no menu may open.
  EnableMenuItem(GetMenu(window), kWrap, MF_BYCOMMAND | MF_GRAYED);
  // The modifiers must match exactly, so an entry with FALT alone does not take Alt+Shift+Z.
  std::vector<ACCEL> entries{{FVIRTKEY | FALT, 'Z', kZoom}, {FVIRTKEY | FALT, 'W', kWrap}};
  HACCEL table = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
  ASSERT_NE(table, nullptr);
  const struct {
    const char* what;
    std::vector<BYTE> held;
    BYTE key;
    std::vector<UINT> commands;
  } cases[] = {
      {"Alt+Z, the table's command", {VK_MENU}, 'Z', {kZoom}},
      {"Alt+W, whose item is greyed", {VK_MENU}, 'W', {}},
      {"Alt+Shift+Z, which the table lacks", {VK_MENU, VK_SHIFT}, 'Z', {}},
      {"Alt alone still opens the bar", {}, VK_MENU, {kOpen}},
  };
  for (const auto& c : cases) {
    Press(c.held, c.key);
    Press({}, VK_RETURN);
    MSG msg;
    // PeekMessage ends the loop when the queue is empty, where GetMessage would wait. A key the
    // table takes is neither translated nor dispatched, so the window sees the release of Alt
    // without the letter before it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!TranslateAcceleratorW(window, table, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    EXPECT_EQ(Commands(), c.commands) << c.what;
  }
  DestroyAcceleratorTable(table);
}

TEST_F(FrameUiTest, AClickOnTheMenuBarOpensItsMenu) {
  HWND window = WithMenuBar();
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(window, parts));
  RECT onScreen;
  GetWindowRect(window, &onScreen);
  // Frame parts are measured from the window's own corner, so its screen position is added. Eight
  // pixels in from the bar's left edge falls on File, the first entry.
  const POINT file{onScreen.left + parts.menuBar.left + 8, onScreen.top + (parts.menuBar.top + parts.menuBar.bottom) / 2};
  qx::ui::ClickAt(file);
  // A menu opened by a click also starts on its first item, so a single Down reaches Save.
  Press({}, VK_DOWN);
  Press({}, VK_RETURN);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(Commands(), (std::vector<UINT>{kSave}));
}

TEST_F(FrameUiTest, AnEmptyMenuBarOpensNothing) {
  // The bar is attached but has no items, so neither a letter nor F10 has a menu to open.
  WithMenuBar(true);
  Press({VK_MENU}, 'F');
  Press({}, VK_F10);
  qx::window::PumpUntilIdle();  // returns: nothing waits for a menu
  EXPECT_EQ(Commands(), std::vector<UINT>{});
}

// TRUE for WM_INITDIALOG lets the dialog manager place the focus; FALSE for everything else leaves
// the message to its default handling.
INT_PTR PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(FrameUiTest, ADialogsClientAreaIsItsTemplatesSizeInsideTheFrame) {
  Template t(160, 60, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  const std::vector<BYTE> bytes = t.Bytes();
  HWND dialog =
      CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, PlainProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT client{}, outer{};
  GetClientRect(dialog, &client);
  GetWindowRect(dialog, &outer);
  const int units = LOWORD(GetDialogBaseUnits());
  (void)units;
  // Dialog units depend on the dialog's font, so the 160 by 60 template size can be turned into
  // pixels only once the dialog exists.
  RECT expected{0, 0, 160, 60};
  MapDialogRect(dialog, &expected);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  EXPECT_GT(outer.bottom - outer.top, client.bottom) << "the caption comes on top";
  DestroyWindow(dialog);
}

TEST_F(FrameUiTest, AMessageBoxCarriesItsCaptionInItsFrame) {
  qx::ui::HoldDialogs hold;
  // MessageBoxW does not return until it is answered, so it runs on a second thread while this one
  // finds the box, inspects it and answers.
  std::thread asker([] { MessageBoxW(nullptr, u"Saved.", u"Notes", MB_OK); });
  HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Notes"));
  ASSERT_NE(box, nullptr);
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(box, parts));
  EXPECT_FALSE(IsRectEmpty(&parts.caption));
  EXPECT_FALSE(IsRectEmpty(&parts.close));
  // The text starts near the client area's top: no band of its own.
  HWND text = GetDlgItem(box, 0xFFFF);
  RECT place;
  GetWindowRect(text, &place);
  POINT top{place.left, place.top};
  // Measured from the client area, the caption's height does not count, so a small value means the
  // text has no title band above it.
  ScreenToClient(box, &top);
  EXPECT_LT(top.y, 20);
  // The click must come before the join: the asker ends only when its box is answered.
  qx::ui::ClickButton(box, IDOK);
  asker.join();
}

TEST_F(FrameUiTest, AMultiLineEditsBarFollowsItsLinesAndScrollsThem) {
  Template t(160, 80);
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"line " + qx::WidenUtf8(std::to_string(i)) + u"\r\n";
  t.Control(20, u"Edit", text, WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL, 4, 4, 100, 40);
  const std::vector<BYTE> bytes = t.Bytes();
  HWND dialog =
      CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, PlainProc, 0);
  ShowWindow(dialog, SW_SHOW);
  HWND edit = GetDlgItem(dialog, 20);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The structure's size and the mask of wanted fields must be set before the call; SIF_ALL asks
  // for range, page and position together.
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &bar));
  EXPECT_EQ(bar.nMax, 30);  // 31 lines: the last one empty
  const int page = static_cast<int>(bar.nPage);
  EXPECT_GT(page, 0);
  EXPECT_EQ(bar.nPos, 0);
  // The steps build on each other, starting from 0. The lowest position is nMax - nPage + 1, which
  // is 31 - page, so a page of 5 would stop at 26. A line down at the end and a line up at 0 must
  // not move. SB_THUMBPOSITION carries its target, 10, in the high word.
  const struct {
    WPARAM request;
    int position;
  } steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 1 + page}, {MAKEWPARAM(SB_THUMBPOSITION, 10), 10}, {SB_BOTTOM, 31 - page},
               {SB_LINEDOWN, 31 - page}, {SB_TOP, 0}, {SB_LINEUP, 0}};
  for (const auto& step : steps) {
    SendMessageW(edit, WM_VSCROLL, step.request, 0);
    GetScrollInfo(edit, SB_VERT, &bar);
    EXPECT_EQ(bar.nPos, step.position) << LOWORD(step.request);
  }
  // The bar's lower arrow, pressed as a person presses it.
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(edit, parts));
  RECT onScreen;
  GetWindowRect(edit, &onScreen);
  // The steps left the edit at 0, so one click must give 1. The point is two pixels above the
  // bar's bottom end, inside the lower arrow, and is moved from the edit's window to the screen.
  qx::ui::ClickAt(POINT{onScreen.left + (parts.vertical.left + parts.vertical.right) / 2, onScreen.top + parts.vertical.bottom - 2});
  qx::window::PumpUntilIdle();
  GetScrollInfo(edit, SB_VERT, &bar);
  EXPECT_EQ(bar.nPos, 1);
  DestroyWindow(dialog);
}

TEST_F(FrameUiTest, AListsBarShowsItsItemsAndMovesItsTopLine) {
  Template t(160, 80);
  t.Control(30, u"ListBox", u"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 4, 4, 100, 40);
  const std::vector<BYTE> bytes = t.Bytes();
  HWND dialog =
      CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, PlainProc, 0);
  ShowWindow(dialog, SW_SHOW);
  HWND list = GetDlgItem(dialog, 30);
  for (int i = 0; i < 20; ++i)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((u"item " + qx::WidenUtf8(std::to_string(i))).c_str()));
  qx::window::PumpUntilIdle();
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
  // Positions are item indexes, so twenty items end at 19.
  EXPECT_EQ(bar.nMax, 19);
  EXPECT_GT(bar.nPage, 0u);
  SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  // From the top, a page down moves by one full page, so the new top index equals nPage.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), static_cast<LRESULT>(bar.nPage));
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  // The bottom shows a full last page instead of the last item alone: the top index stops at 20 -
  // nPage.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), static_cast<LRESULT>(20 - bar.nPage));
  DestroyWindow(dialog);
}

// The scroll-bar control tells its parent as a window's own bar does.
std::vector<std::pair<int, HWND>>* g_told = nullptr;
INT_PTR ScrollParentProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  // Records the request and the sender. lParam is the control's handle here, while a window's own
  // bar sends 0, so the test can tell the two apart. Without a vector to fill, the message is
  // ignored.
  if (message == WM_HSCROLL && g_told) g_told->emplace_back(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
  return FALSE;
}

TEST_F(FrameUiTest, TheScrollBarControlTellsItsParentOfArrowsPagesAndKeys) {
  std::vector<std::pair<int, HWND>> told;
  // Set before the dialog is created, so no notification can come before there is somewhere to put
  // it.
  g_told = &told;
  Template t(160, 80);
  t.Control(40, u"ScrollBar", u"", WS_TABSTOP | SBS_HORZ, 4, 4, 120, 10);
  const std::vector<BYTE> bytes = t.Bytes();
  HWND dialog =
      CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, ScrollParentProc, 0);
  ShowWindow(dialog, SW_SHOW);
  HWND bar = GetDlgItem(dialog, 40);
  // The thumb starts at 0 and stays there, because the parent only records requests and never sets
  // a new position. That keeps the later click, 30 pixels from the right end, on the track beyond
  // the thumb.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 0, 0};
  SetScrollInfo(bar, SB_CTL, &info, TRUE);
  RECT place;
  GetWindowRect(bar, &place);
  const int y = (place.top + place.bottom) / 2;
  qx::ui::ClickAt(POINT{place.left + 2, y});    // the left arrow
  qx::ui::ClickAt(POINT{place.right - 2, y});   // the right arrow
  qx::ui::ClickAt(POINT{place.right - 30, y});  // the track right of the thumb
  qx::window::PumpUntilIdle();
  // Sent straight to the control, so the test does not depend on which control has the focus.
  SendMessageW(bar, WM_KEYDOWN, VK_END, 0);
  // Each of the three clicks and the End key gives two messages, the movement and then
  // SB_ENDSCROLL, eight in all and in the order of the input.
  EXPECT_EQ(told, (std::vector<std::pair<int, HWND>>{{SB_LINELEFT, bar}, {SB_ENDSCROLL, bar}, {SB_LINERIGHT, bar},
                                                      {SB_ENDSCROLL, bar}, {SB_PAGERIGHT, bar}, {SB_ENDSCROLL, bar},
                                                      {SB_RIGHT, bar}, {SB_ENDSCROLL, bar}}));
  // Cleared before the dialog goes, so that nothing sent during its destruction is recorded, and
  // no pointer to this local vector outlives the test.
  g_told = nullptr;
  DestroyWindow(dialog);
}

// The small icon a window is given leads its caption's title; the big one
// stands in when there is no small one.
TEST_F(FrameUiTest, TheCaptionShowsTheWindowsIcon) {
  HWND window = WithMenuBar(true);
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateCompatibleBitmap(screen, 16, 16);
  HDC paint = CreateCompatibleDC(screen);
  HGDIOBJ before = SelectObject(paint, color);
  RECT all{0, 0, 16, 16};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(paint, &all, red);
  SelectObject(paint, mask);
  FillRect(paint, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // every pixel opaque
  // Putting the first bitmap back frees the mask from the device context, as selecting the mask
  // freed the colour bitmap; neither should be selected while the icon is made from them.
  SelectObject(paint, before);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(window, parts));
  // The sampled point is 14 pixels into the caption: the middle of a 16-pixel icon that starts 6
  // pixels from the left edge.
  const int x = parts.caption.left + 6 + 8, y = (parts.caption.top + parts.caption.bottom) / 2;
  // Pumping first lets the caption repaint after an icon change. The window's DC is needed because
  // the caption lies outside the client area.
  auto pixel = [&] {
    qx::window::PumpUntilIdle();
    HDC dc = GetWindowDC(window);
    const COLORREF seen = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return seen;
  };
  // Without an icon the point is not red, so red later on can come only from the icon.
  EXPECT_NE(pixel(), RGB(255, 0, 0));
  // WM_SETICON returns the icon it replaces, here none. ICON_SMALL2 then falls back to the big
  // icon, while ICON_SMALL still reports that no small one was given.
  EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(pixel(), RGB(255, 0, 0));
  EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_NE(pixel(), RGB(255, 0, 0));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(pixel(), RGB(255, 0, 0));
  // The window outlives this test's body, so it must let go of the icon before the icon is
  // destroyed.
  SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
  DestroyIcon(icon);
  // CreateIconIndirect copied both bitmaps, so they are still the test's own to delete.
  DeleteObject(red);
  DeleteObject(color);
  DeleteObject(mask);
  DeleteDC(paint);
  ReleaseDC(nullptr, screen);
}

TEST_F(FrameUiTest, AMnemonicsLetterIsUnderlined) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 20);
  SelectObject(dc, bitmap);
  // A single & marks the next letter and is not drawn; && draws one plain &. DT_NOPREFIX draws the
  // & as text, and DT_HIDEPREFIX drops it without underlining.
  const struct {
    const char16_t* text;
    UINT format;
    bool underlined;
  } cases[] = {{u"&Name", 0, true}, {u"&&Name", 0, false}, {u"&Name", DT_NOPREFIX, false}, {u"&Name", DT_HIDEPREFIX, false}};
  for (const auto& c : cases) {
    RECT all{0, 0, 80, 20};
    // White again for each case, or an underline drawn by the case before would still be counted.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, c.text, -1, &all, DT_SINGLELINE | c.format);
    TEXTMETRICW metric{};
    GetTextMetricsW(dc, &metric);
    // The row under the letters: dark under the "N" only when underlined.
    const int row = metric.tmAscent + 1;
    int dark = 0;
    for (int x = 0; x < 80; ++x) dark += GetPixel(dc, x, row) == RGB(0, 0, 0);
    EXPECT_EQ(dark > 0, c.underlined) << qx::NarrowUtf8(c.text) << " " << c.format;
  }
  // The device context goes first, because a bitmap still selected into one cannot be deleted.
  DeleteDC(dc);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
}

}  // namespace
