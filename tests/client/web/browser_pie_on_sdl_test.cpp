// The kind-1 browser in front of a person: the sdl display on a desktop in
// memory (Xvfb), a page of the test web server, and the desktop's own
// pointer and keys (XTest). The person taps a field window, types with
// Shift, moves with Tab and Shift-Tab, presses Return to submit the form,
// and drags a long page with drag scrolling on. What the display showed is
// kept beside the test's scratch files (kind1-typed.png, kind1-dragged.png).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "client/web/browser_pie.h"
#include "client/web/web_connect.h"
#include "client/web/web_connections.h"
#include "client/web/web_keys.h"
#include "client/web/web_key_offer.h"
#include "platform/core/codepage.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

std::string Long_page() {
  std::string page =
      "<html><head><title>Order</title></head><body><form action=\"/done.htm\">"
      "<input name=\"item\" style=\"width:200px\"><br><input name=\"qty\" style=\"width:200px\"><br>"
      "<input type=\"submit\" name=\"go\" value=\"Send\"></form>";
  for (int i = 0; i < 40; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  return page + "</body></html>";
}

// A page of every kind of stop, then lines with a field, a picture and a
// link between them, far past the window's foot, then a field and a link.
std::string Tour_page() {
  std::string page =
      "<html><head><title>Tour</title></head><body><a href=\"/done.htm\">Top link</a><br>"
      "<input name=\"text\" value=\"text\"><br><input type=\"checkbox\" name=\"box\"> box<br>"
      "<select name=\"list\"><option>One<option>Two</select><br><input type=\"radio\" name=\"r\"> radio<br>"
      "<input type=\"button\" value=\"Press\"><br>";
  for (int i = 0; i < 60; ++i) {
    page += "line " + std::to_string(i) + " after a BR<br>";
    if (i % 12 == 5) page += "<input name=\"f" + std::to_string(i) + "\" value=\"f" + std::to_string(i) + "\"><br>";
    if (i % 12 == 9) page += "<img src=\"/dot.png\" width=\"40\" height=\"30\"><a href=\"/done.htm\">on</a><br>";
  }
  return page + "<input name=\"low\" value=\"low\"><br><a href=\"/done.htm\">Low link</a></body></html>";
}

// The session window: the browser thread hands the person's characters
// here first, and they go on as the client's key maps hand them, each one
// noted as typed. (Shift-Tab makes no character: the field moves back.)
// The client's menu key (Ctrl+]) opens the session window's menu, as the
// client's main window opens its options menu; what it chose, -1 while none
// was taken.
HMENU g_optionsMenu = nullptr;
int g_optionsChosen = -1;

LRESULT CALLBACK Session_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
    g_optionsChosen = static_cast<int>(TrackPopupMenu(g_optionsMenu, TPM_RETURNCMD, 0, 0, 0, window, nullptr));
    return 0;
  }
  if (message == WM_CHAR) {
    WebConnectionCharTyped(0, static_cast<WCHAR>(wParam));
    WebConnectionHandleKey(0, static_cast<DWORD>(wParam), 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND g_sessionWindow = nullptr;
CBrowser* Build_here(int, int session, int registerHttp, HWND) {
  return new CBrowser_PIE(session, registerHttp, g_sessionWindow);
}

std::u16string Text_of(HWND window) {
  WCHAR text[100] = {};
  GetWindowTextW(window, text, 100);
  return text;
}

class BrowserPieOnSdl : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
    root_ = MakeScratchFolder("kind1_pages");
    std::ofstream(root_ + "/order.htm", std::ios::binary) << Long_page();
    std::ofstream(root_ + "/done.htm", std::ios::binary) << "<html><body><p>done</p></body></html>";
    std::ofstream(root_ + "/tour.htm", std::ios::binary) << Tour_page();
    std::filesystem::copy_file(QX_FIXTURES_DIR "/bmp/gradient.png", root_ + "/dot.png");
    ASSERT_TRUE(server_.Start({"--root", root_})) << server_.Failure();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Session_proc;
    windowClass.lpszClassName = u"QxKind1Session";
    RegisterClassW(&windowClass);
    g_optionsMenu = CreatePopupMenu();
    AppendMenuW(g_optionsMenu, MF_STRING, 11, u"&Connect");
    AppendMenuW(g_optionsMenu, MF_STRING, 12, u"&Options");
    g_sessionWindow = CreateWindowExW(0, u"QxKind1Session", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300,
                                      nullptr, nullptr, nullptr, nullptr);
    Set_browser_builder(Build_here);
    InitWebConnections();
    g_nActiveSession = 0;
    g_nSessionCount = 1;
    Alloc_session_records();
    Get_session_record(0)->type = EMULATION_WEB;
    record_ = std::make_unique<TelnetSession>();
    std::memset(record_.get(), 0, sizeof(TelnetSession));
    ASSERT_TRUE(CreateWebConnection(0, record_.get()));
    browser_ = static_cast<CBrowser_PIE*>(Web_browser(0));
    ASSERT_TRUE(browser_->IsInitialized());
  }
  void TearDown() override {
    if (browser_) CloseAllWebConnections();
    Set_browser_builder(nullptr);
    Free_session_records();
    if (g_sessionWindow) DestroyWindow(g_sessionWindow);
    g_sessionWindow = nullptr;
    DestroyMenu(g_optionsMenu);
    server_.Stop();
    WebTest::TearDown();
  }
  // The client's loop meanwhile: messages translated and dispatched, the
  // WEB idle pass run; false after ten seconds without the condition.
  bool Serve_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      WebConnectionIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A point of a window, on the desktop.
  POINT Desktop(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    const POINT origin = desktop_->x.Origin(desktop_->x.Shown());
    return POINT{origin.x + at.x, origin.y + at.y};
  }
  HWND Edit(int index) {
    int seen = 0;
    for (HWND child = GetWindow(browser_->GetDocumentWindow(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[32] = {};
      GetClassNameW(child, name, 31);
      if (std::u16string(name) == u"ATL:EDIT" && seen++ == index) return child;
    }
    return nullptr;
  }
  int VerticalPosition() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(browser_->GetDocumentWindow(), SB_VERT, &info);
    return info.nPos;
  }
  // No window of the page waits for a paint.
  bool Painted(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsWindowVisible(child) && !Painted(child)) return false;
    return true;
  }
  // What the desktop shows once the page has painted all it was asked to
  // and the picture stays as it is.
  qx::gdi::Image Settled() {
    qx::gdi::Image last;
    EXPECT_TRUE(Serve_until([&] {
      if (!Painted(browser_->GetDocumentWindow()) || !display::WaitUntilShown(10000)) return false;
      qx::gdi::Image now = desktop_->x.Picture(desktop_->x.Shown());
      const bool same = !now.pixels.empty() && now.pixels == last.pixels;
      last = std::move(now);
      return same && Painted(browser_->GetDocumentWindow());
    }));
    return last;
  }
  // The page is shown on the desktop, the page's window holding the keys,
  // and loaded whole: its pictures, which a late arrival would draw between
  // two looks at the same place, are in.
  void Tour() {
    const std::u16string url = WidenUtf8(server_.Url("/tour.htm"));
    ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    auto* main = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage());
    ASSERT_TRUE(Serve_until([&] { return Edit(0) && IsWindowVisible(Edit(0)) && Edit(6) && main->IsLoaded(); }));
  }
  bool InSight(HWND field) {
    RECT page{}, box{};
    GetClientRect(browser_->GetDocumentWindow(), &page);
    MapWindowPoints(browser_->GetDocumentWindow(), nullptr, reinterpret_cast<POINT*>(&page), 2);
    GetWindowRect(field, &box);
    return box.top >= page.top && box.bottom <= page.bottom;
  }
  bool Requested(const std::string& line) {
    return Serve_until([&] {
      for (const auto& r : server_.Requests())
        if (r.raw.rfind(line, 0) == 0) return true;
      return false;
    });
  }
  SdlDesktop* desktop_ = nullptr;
  std::string root_;
  WebServer server_;
  std::unique_ptr<TelnetSession> record_;
  CBrowser_PIE* browser_ = nullptr;
};

TEST_F(BrowserPieOnSdl, APersonTypesTabsSubmitsAndDragsThePage) {
  const std::u16string url = WidenUtf8(server_.Url("/order.htm"));
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Serve_until([&] { return Edit(0) && Edit(1) && IsWindowVisible(Edit(1)); }));
  HWND item = Edit(0), qty = Edit(1);
  // A tap into the first field gives it the keys.
  const POINT tap = Desktop(item, 10, 5);
  desktop_->x.Click(tap.x, tap.y);
  ASSERT_TRUE(Serve_until([&] { return GetFocus() && GetFocus() == Edit(0); }));
  item = Edit(0);
  // Shift is held as a person holds it, until the key has been taken.
  const struct {
    KeySym key;
    bool shifted;
    const char16_t* text;
  } typing[] = {{XK_W, true, u"W"}, {XK_i, false, u"Wi"}, {XK_d, false, u"Wid"}, {XK_question, true, u"Wid?"}};
  for (const auto& t : typing) {
    if (t.shifted) desktop_->x.Key(XK_Shift_L, true);
    desktop_->x.Tap(t.key);
    EXPECT_TRUE(Serve_until([&] { return Text_of(item) == t.text; })) << NarrowUtf8(Text_of(item));
    if (t.shifted) desktop_->x.Key(XK_Shift_L, false);
  }
  desktop_->x.Tap(XK_Tab);
  EXPECT_TRUE(Serve_until([&] { return GetFocus() == qty; }));
  desktop_->x.Tap(XK_7);
  EXPECT_TRUE(Serve_until([&] { return Text_of(qty) == u"7"; })) << NarrowUtf8(Text_of(qty));
  desktop_->x.Key(XK_Shift_L, true);
  desktop_->x.Tap(XK_Tab);
  EXPECT_TRUE(Serve_until([&] { return GetFocus() == item; }));
  desktop_->x.Key(XK_Shift_L, false);
  SdlPerson{desktop_}.Keep("kind1-typed.png");
  // Return submits the form once: the key's character that reaches the
  // client right after is dropped.
  desktop_->x.Tap(XK_Return);
  EXPECT_TRUE(Requested("GET /done.htm?item=Wid%3F&qty=7"));

  // Back on the long page, the stylus drags it: it follows the stylus up.
  browser_->m_sSettings.m_nDragScrolling = 1;
  browser_->m_sSettings.m_bDragFollowsStylus = 1;
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Serve_until([&] { return Edit(0) && IsWindowVisible(Edit(0)) && Text_of(Edit(0)).empty(); }));
  HWND page = browser_->GetDocumentWindow();
  const POINT from = Desktop(page, 120, 250), to = Desktop(page, 120, 150);
  desktop_->x.MoveTo(from.x, from.y);
  desktop_->x.Button(1, true);
  for (int step = 1; step <= 5; ++step) desktop_->x.MoveTo(from.x, from.y - (from.y - to.y) * step / 5);
  desktop_->x.Button(1, false);
  EXPECT_TRUE(Serve_until([&] { return VerticalPosition() == 100; })) << VerticalPosition();
  SdlPerson{desktop_}.Keep("kind1-dragged.png");
}


// Tab from the last field to the form's button, then Return or keypad
// Enter, each twice: the button sends the form, as Space does (its window
// took only Space, so neither key sent anything).
TEST_F(BrowserPieOnSdl, ReturnAndKeypadEnterPressTheFocusedButton) {
  const std::u16string url = WidenUtf8(server_.Url("/order.htm"));
  auto sent = [&] {
    size_t count = 0;
    for (const auto& r : server_.Requests())
      if (r.raw.rfind("GET /done.htm?item=&qty=", 0) == 0) ++count;
    return count;
  };
  auto button = [] {
    WCHAR name[32] = {};
    if (HWND focus = GetFocus()) GetClassNameW(focus, name, 31);
    return std::u16string(name) == u"ATL:BUTTON";
  };
  const struct {
    KeySym key;
    const char* name;
  } keys[] = {{XK_Return, "Return"}, {XK_KP_Enter, "keypad Enter"}, {XK_Return, "Return again"},
              {XK_KP_Enter, "keypad Enter again"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    auto* main = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage());
    ASSERT_TRUE(Serve_until([&] { return Edit(1) && IsWindowVisible(Edit(1)) && main->IsLoaded(); }));
    HWND qty = Edit(1);
    const POINT tap = Desktop(qty, 10, 5);
    desktop_->x.Click(tap.x, tap.y);
    ASSERT_TRUE(Serve_until([&] { return GetFocus() == qty; }));
    desktop_->x.Tap(XK_Tab);
    ASSERT_TRUE(Serve_until(button));
    const size_t before = sent();
    desktop_->x.Tap(k.key);
    EXPECT_TRUE(Serve_until([&] { return sent() == before + 1; })) << sent() - before;
    // The answer has come, and its page has left the form, before the form
    // is asked for again.
    ASSERT_TRUE(Serve_until([&] {
      auto hold = browser_->HoldThread();
      return !browser_->m_bNavigating && !Edit(1);
    }));
  }
}

// The person holds the stylus still on the page: the client's browser menu
// opens there; Escape closes it and the page goes on.
TEST_F(BrowserPieOnSdl, AStylusHeldOnThePageOpensTheBrowserMenu) {
  const std::u16string url = WidenUtf8(server_.Url("/order.htm"));
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Serve_until([&] { return Edit(0) && IsWindowVisible(Edit(0)); }));
  qx::ui::TakeTrackedMenus();
  const POINT at = Desktop(browser_->GetDocumentWindow(), 120, 150);
  desktop_->x.MoveTo(at.x, at.y);
  desktop_->x.Button(1, true);
  EXPECT_TRUE(Serve_until([] { return FindWindowW(u"QxMenuPopup", nullptr) != nullptr; }));
  desktop_->x.Button(1, false);
  SdlPerson{desktop_}.Keep("kind1-held.png");
  desktop_->x.Tap(XK_Escape);
  EXPECT_TRUE(Serve_until([] { return FindWindowW(u"QxMenuPopup", nullptr) == nullptr; }));
  std::vector<qx::ui::TrackedMenu> menus;
  EXPECT_TRUE(Serve_until([&] {
    auto taken = qx::ui::TakeTrackedMenus();
    menus.insert(menus.end(), taken.begin(), taken.end());
    return !menus.empty();
  }));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_NE(std::find(menus[0].items.begin(), menus[0].items.end(), u"&Back"), menus[0].items.end());
  EXPECT_EQ(menus[0].chosen, 0u);
}

// After a tap into a field and a typed key, the menu key's menu takes the
// person's keys (Down, Return; Escape) and a tap outside it closes it;
// the field has the keys again after.
TEST_F(BrowserPieOnSdl, TheMenuTakesTheKeysAfterATapIntoAField) {
  const std::u16string url = WidenUtf8(server_.Url("/order.htm"));
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Serve_until([&] { return Edit(0) && IsWindowVisible(Edit(0)); }));
  const POINT tap = Desktop(Edit(0), 10, 5);
  desktop_->x.Click(tap.x, tap.y);
  ASSERT_TRUE(Serve_until([&] { return GetFocus() && GetFocus() == Edit(0); }));
  desktop_->x.Tap(XK_a);
  ASSERT_TRUE(Serve_until([&] { return Text_of(Edit(0)) == u"a"; }));
  const POINT page = Desktop(browser_->GetDocumentWindow(), 120, 250);
  struct Case {
    const char* what;
    std::function<void()> act;
    int chosen;
  } cases[] = {
      {"Down and Return choose", [&] { desktop_->x.Tap(XK_Down), desktop_->x.Tap(XK_Return); }, 12},
      {"Escape leaves", [&] { desktop_->x.Tap(XK_Escape); }, 0},
      {"a tap on the page leaves", [&] { desktop_->x.Click(page.x, page.y); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_optionsChosen = -1;
    std::thread person([&] {
      if (!SdlPerson{desktop_}.AnswerPopupMenu("kind1-menu.png", {})) return;
      c.act();
    });
    desktop_->x.Key(XK_Control_L, true);
    desktop_->x.Tap(XK_bracketright);
    desktop_->x.Key(XK_Control_L, false);
    EXPECT_TRUE(Serve_until([] { return g_optionsChosen >= 0; }));
    person.join();
    if (g_optionsChosen < 0) {
      // The menu took nothing: an Escape posted to it ends it.
      HWND popup = FindWindowW(u"QxMenuPopup", nullptr);
      if (popup) PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      Serve_until([] { return g_optionsChosen >= 0; });
    }
    EXPECT_EQ(g_optionsChosen, c.chosen);
  }
  // Nothing the menu took reached the field, which has the keys again.
  EXPECT_EQ(NarrowUtf8(Text_of(Edit(0))), "a");
  desktop_->x.Click(tap.x, tap.y);
  ASSERT_TRUE(Serve_until([&] { return GetFocus() && GetFocus() == Edit(0); }));
  desktop_->x.Tap(XK_b);
  EXPECT_TRUE(Serve_until([&] { return Text_of(Edit(0)).find(u'b') != std::u16string::npos; }))
      << NarrowUtf8(Text_of(Edit(0)));
}

// After each way of scrolling down a page (the scroll bar's track, Page
// Down, Down, the wheel) the desktop shows what a paint of the whole page
// at that place shows: its fields in their places and nothing left over of
// what stood there before the scroll.
TEST_F(BrowserPieOnSdl, WhatAScrollShowsIsThePageAtItsNewPlace) {
  Tour();
  HWND page = browser_->GetDocumentWindow();
  // A tap into the text field, then Shift+Tab to the link above it: the
  // page's window has the keys, no caret blinking.
  const POINT tap = Desktop(Edit(0), 10, 5);
  desktop_->x.Click(tap.x, tap.y);
  ASSERT_TRUE(Serve_until([&] { return GetFocus() == Edit(0); }));
  desktop_->x.Key(XK_Shift_L, true);
  desktop_->x.Tap(XK_Tab);
  EXPECT_TRUE(Serve_until([&] { return GetFocus() == page; }));
  desktop_->x.Key(XK_Shift_L, false);
  const POINT blank = Desktop(page, 200, 100);
  RECT bar{};
  GetWindowRect(page, &bar);
  const POINT origin = desktop_->x.Origin(desktop_->x.Shown());
  const POINT track{origin.x + bar.right - 4, origin.y + bar.bottom - 60};
  struct Way {
    const char* what;
    std::function<void()> act;
  } ways[] = {
      {"the bar's track", [&] { desktop_->x.Click(track.x, track.y); }},
      {"Page Down", [&] { desktop_->x.Tap(XK_Next); }},
      {"Down", [&] { desktop_->x.Tap(XK_Down); }},
      {"the wheel", [&] { desktop_->x.Click(static_cast<int>(blank.x), static_cast<int>(blank.y), 5u); }},
  };
  Settled();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const int before = VerticalPosition();
    way.act();
    ASSERT_TRUE(Serve_until([&] { return VerticalPosition() > before; })) << VerticalPosition();
    const qx::gdi::Image scrolled = Settled();
    SdlPerson{desktop_}.Keep("kind1-scrolled.png");
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    const qx::gdi::Image fresh = Settled();
    const qx::gdi::ImageDifference difference = qx::gdi::CompareImages(scrolled, fresh, 0);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_EQ(difference.differentPixels, 0u) << "kept as kind1-scrolled.png";
  }
}

// Tab goes through every stop of the page in order (links, text fields, a
// check box, a list, a radio button, a button), scrolling each one into
// sight however far below it lies, and Shift+Tab goes back through them
// all to the top, scrolling up: a link is the page window's, a field its
// own window's.
TEST_F(BrowserPieOnSdl, TabAndShiftTabGoThroughEveryStopAndScrollItIntoSight) {
  Tour();
  HWND page = browser_->GetDocumentWindow();
  auto child = [&](const char16_t* cls, int index) -> HWND {
    int seen = 0;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      WCHAR name[32] = {};
      GetClassNameW(c, name, 31);
      if (std::u16string(name) == cls && seen++ == index) return c;
    }
    return nullptr;
  };
  // The stops in order: a field's window, null for a link.
  std::vector<HWND> stops = {nullptr, Edit(0), child(u"ATL:BUTTON", 0), child(u"ATL:COMBOBOX", 0),
                             child(u"ATL:BUTTON", 1), child(u"ATL:BUTTON", 2)};
  for (int field = 1; field <= 6; ++field) stops.insert(stops.end(), {Edit(field), nullptr});
  for (size_t i = 1; i < stops.size(); ++i) ASSERT_TRUE(stops[i] || (i >= 7 && i % 2 == 1)) << "stop " << i;
  // A tap into the text field, then Shift+Tab to the link above it.
  const POINT tap = Desktop(Edit(0), 10, 5);
  desktop_->x.Click(tap.x, tap.y);
  ASSERT_TRUE(Serve_until([&] { return GetFocus() == Edit(0); }));
  auto tab = [&](bool back) {
    if (back) desktop_->x.Key(XK_Shift_L, true);
    desktop_->x.Tap(XK_Tab);
  };
  auto reached = [&](size_t i) {
    const HWND want = stops[i] ? stops[i] : page;
    return Serve_until([&] { return GetFocus() == want && (!stops[i] || InSight(stops[i])); });
  };
  tab(true);
  EXPECT_TRUE(reached(0));
  desktop_->x.Key(XK_Shift_L, false);
  for (size_t i = 1; i < stops.size(); ++i) {
    SCOPED_TRACE("Tab to stop " + std::to_string(i));
    tab(false);
    ASSERT_TRUE(reached(i)) << VerticalPosition();
  }
  // The client gives the page's window the focus before it posts the Tab
  // that moves on to the link, so the page scrolls after that focus: the
  // last link comes into sight (below it only the page's margin).
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  EXPECT_TRUE(Serve_until([&] {
    GetScrollInfo(page, SB_VERT, &info);
    return info.nPos + static_cast<int>(info.nPage) >= info.nMax - 8;
  })) << "the last link is in sight: " << info.nPos << " + " << info.nPage << " of " << info.nMax;
  SdlPerson{desktop_}.Keep("kind1-tabbed.png");
  for (size_t i = stops.size() - 1; i-- > 0;) {
    SCOPED_TRACE("Shift+Tab to stop " + std::to_string(i));
    tab(true);
    const bool there = reached(i);
    desktop_->x.Key(XK_Shift_L, false);
    ASSERT_TRUE(there) << VerticalPosition();
  }
  EXPECT_LE(VerticalPosition(), 8) << "the top link is in sight";
}

}  // namespace
}  // namespace qx::test
