// The kind-0 browser in front of a person: the sdl display on a desktop in
// memory (Xvfb), a page of the test web server, and the desktop's own
// pointer and keys (XTest). The person taps a field, types with Shift,
// moves with Tab and Shift-Tab, holds the stylus for the context menu and
// zooms the page from it. What the display showed is kept beside the
// test's scratch files (kind0-typed.png, kind0-menu.png, kind0-zoomed.png).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "client/web/browser_ie.h"
#include "client/web/web_connect.h"
#include "client/web/web_connections.h"
#include "client/web/web_key_offer.h"
#include "client/web/web_menu.h"
#include "platform/core/codepage.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/pump_until.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

const char kPage[] =
    "<html><head><title>Order</title></head><body><form>"
    "<input id=\"item\" name=\"item\" style=\"width:200px\"><br>"
    "<input id=\"qty\" name=\"qty\" style=\"width:200px\"><br>"
    "<input id=\"note\" name=\"note\" style=\"width:200px\"></form>"
    "<p>one</p><p>two</p><p>three</p><p>four</p><p>five</p><p>six</p><p>seven</p><p>eight</p><p>nine</p>"
    "<p>ten</p><p>eleven</p><p>twelve</p></body></html>";

// The session window: what the browser gives back of the person's keys
// reaches the page as the client's key maps hand it on: characters as
// they are, the Tab key as Tab (9) or with Shift as Shift-Tab (0x0F00).
LRESULT CALLBACK Session_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    WebConnectionHandleKey(0, GetKeyState(VK_SHIFT) < 0 ? 0x0F00 : 9, 0);
    return 0;
  }
  if (message == WM_CHAR && wParam != 9) {
    WebConnectionHandleKey(0, static_cast<DWORD>(wParam), 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND g_sessionWindow = nullptr;
CBrowser* Build_here(int, int session, int registerHttp, HWND) {
  return new CBrowser_IE(session, registerHttp, g_sessionWindow, 0, 0);
}

class BrowserIeOnSdl : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
    root_ = MakeScratchFolder("kind0_pages");
    std::ofstream(root_ + "/order.htm", std::ios::binary) << kPage;
    ASSERT_TRUE(server_.Start({"--root", root_})) << server_.Failure();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Session_proc;
    windowClass.lpszClassName = u"QxKind0Session";
    RegisterClassW(&windowClass);
    g_sessionWindow = CreateWindowExW(0, u"QxKind0Session", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300,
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
    browser_ = static_cast<CBrowser_IE*>(Web_browser(0));
    ASSERT_TRUE(browser_->IsInitialized());
  }
  void TearDown() override {
    if (browser_) CloseAllWebConnections();
    Set_browser_builder(nullptr);
    Free_session_records();
    if (g_sessionWindow) DestroyWindow(g_sessionWindow);
    g_sessionWindow = nullptr;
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
  std::string Current() {
    auto hold = browser_->HoldThread();
    return NarrowUtf8(browser_->CurrentElementId());
  }
  std::string Value(const char16_t* id) {
    return Evaluated(u"document.getElementById('" + std::u16string(id) + u"').value");
  }
  // The text of a script expression of the page, read through its title
  // once this script has run: a title an earlier script left would have
  // the caller post scripts without end, and the browser thread, taking
  // what is posted before input, would never take the person's keys.
  std::string Evaluated(const std::u16string& expression) {
    std::string value;
    const std::u16string mark = u"|" + WidenUtf8(std::to_string(++evaluations_));
    const std::u16string code = u"document.title = " + expression + u" + '" + mark + u"'";
    browser_->GetMainPage()->CallScript(code.c_str(), 0);
    Serve_until([&] {
      auto hold = browser_->HoldThread();
      const std::u16string title = browser_->GetTitle() ? browser_->GetTitle() : u"";
      if (title.size() < mark.size() || title.compare(title.size() - mark.size(), mark.size(), mark) != 0)
        return false;
      value = NarrowUtf8(title.substr(0, title.size() - mark.size()));
      return true;
    });
    return value;
  }
  // A point of the page, on the desktop.
  POINT Desktop(int x, int y) {
    POINT at{x, y};
    ClientToScreen(browser_->GetDocumentWindow(), &at);
    const POINT origin = desktop_->x.Origin(desktop_->x.Shown());
    return POINT{origin.x + at.x, origin.y + at.y};
  }
  SdlDesktop* desktop_ = nullptr;
  int evaluations_ = 0;
  std::string root_;
  WebServer server_;
  std::unique_ptr<TelnetSession> record_;
  CBrowser_IE* browser_ = nullptr;
};

TEST_F(BrowserIeOnSdl, APersonTypesTabsHoldsForTheMenuAndZooms) {
  const std::u16string url = WidenUtf8(server_.Url("/order.htm"));
  ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Serve_until([&] {
    auto hold = browser_->HoldThread();
    return browser_->GetDocumentWindow() && browser_->GetTitle() && std::u16string(browser_->GetTitle()) == u"Order";
  }));
  // A tap into the first field makes it the current one.
  const POINT item = Desktop(60, 14);
  desktop_->x.Click(item.x, item.y);
  ASSERT_TRUE(Serve_until([&] { return Current() == "item"; })) << Current();
  // Shift is held as a person holds it, until the key has been taken.
  const struct {
    KeySym key;
    bool shifted;
    const char* value;
  } typing[] = {{XK_W, true, "W"}, {XK_i, false, "Wi"}, {XK_d, false, "Wid"}, {XK_question, true, "Wid?"}};
  for (const auto& t : typing) {
    if (t.shifted) desktop_->x.Key(XK_Shift_L, true);
    desktop_->x.Tap(t.key);
    EXPECT_TRUE(Serve_until([&] { return Value(u"item") == t.value; })) << Value(u"item");
    if (t.shifted) desktop_->x.Key(XK_Shift_L, false);
  }
  desktop_->x.Tap(XK_Tab);
  EXPECT_TRUE(Serve_until([&] { return Current() == "qty"; })) << Current();
  desktop_->x.Tap(XK_7);
  EXPECT_TRUE(Serve_until([&] { return Value(u"qty") == "7"; })) << Value(u"qty");
  desktop_->x.Key(XK_Shift_L, true);
  desktop_->x.Tap(XK_Tab);
  EXPECT_TRUE(Serve_until([&] { return Current() == "item"; })) << Current();
  desktop_->x.Key(XK_Shift_L, false);
  SdlPerson{desktop_}.Keep("kind0-typed.png");

  // Held still on the page's text for a second: the context menu, where
  // the person opens Zoom and takes Largest.
  qx::ui::TakeTrackedMenus();
  std::thread person([this] {
    SdlPerson{desktop_}.AnswerPopupMenu("kind0-menu.png", {XK_z, XK_Down, XK_Down, XK_Down, XK_Down, XK_Return});
  });
  const POINT text = Desktop(120, 200);
  desktop_->x.MoveTo(text.x, text.y);
  desktop_->x.Button(1, true);
  std::vector<qx::ui::TrackedMenu> menus;
  Serve_until([&] {
    auto taken = qx::ui::TakeTrackedMenus();
    menus.insert(menus.end(), taken.begin(), taken.end());
    return !menus.empty();
  });
  desktop_->x.Button(1, false);
  person.join();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].chosen, 40196u) << "Zoom, Largest";
  // The main window's command dispatch does this with the command.
  WebConnectionSetZoomLevel(0, static_cast<int>(menus[0].chosen) - 40192, 0);
  EXPECT_EQ(browser_->GetZoomLevel(1), 4);
  // The control reaches the level on its own thread.
  EXPECT_TRUE(qx::test::Pump_until(
      [&] { return SendMessageW(browser_->GetDocumentWindow(), BDW_GET_ZOOM, 99, 2) == 4; }));
  SdlPerson{desktop_}.Keep("kind0-zoomed.png");
}

// Tab to the form's button and Return or keypad Enter, each twice: it
// sends the form, as a browser's button does (Space did already). Each
// round types its own item: the same URL asked for again within 300 ms is
// dropped as a double navigation, and the rounds come faster than that.
TEST_F(BrowserIeOnSdl, ReturnPressesTheFocusedButton) {
  std::ofstream(root_ + "/form.htm", std::ios::binary)
      << "<html><head><title>Form</title></head><body><form action=\"/sent\">"
         "<input id=\"item\" name=\"item\" style=\"width:200px\"><br>"
         "<input type=\"submit\" id=\"go\" value=\"Send\"></form></body></html>";
  const std::u16string url = WidenUtf8(server_.Url("/form.htm"));
  auto sent = [&](const std::string& line = "GET /sent?item=") {
    size_t count = 0;
    for (const auto& request : server_.Requests())
      if (request.raw.rfind(line, 0) == 0) ++count;
    return count;
  };
  const struct {
    KeySym key;
    const char* name;
    KeySym typed;
    const char* item;
  } keys[] = {{XK_Return, "Return", XK_1, "1"},
              {XK_KP_Enter, "keypad Enter", XK_2, "2"},
              {XK_Return, "Return again", XK_3, "3"},
              {XK_KP_Enter, "keypad Enter again", XK_4, "4"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    ASSERT_TRUE(Serve_until([&] {
      auto hold = browser_->HoldThread();
      return browser_->GetDocumentWindow() && !browser_->m_bNavigating && browser_->GetTitle() &&
             std::u16string(browser_->GetTitle()) == u"Form";
    }));
    const POINT item = Desktop(60, 14);
    desktop_->x.Click(item.x, item.y);
    ASSERT_TRUE(Serve_until([&] { return Current() == "item"; })) << Current();
    desktop_->x.Tap(k.typed);
    ASSERT_TRUE(Serve_until([&] { return Value(u"item") == k.item; })) << Value(u"item");
    desktop_->x.Tap(XK_Tab);
    ASSERT_TRUE(Serve_until([&] { return Evaluated(u"document.activeElement.id") == "go"; }));
    const size_t before = sent();
    desktop_->x.Tap(k.key);
    EXPECT_TRUE(Serve_until([&] { return sent() == before + 1; })) << sent() - before;
    EXPECT_EQ(sent(std::string("GET /sent?item=") + k.item + " "), 1u);
    // The answer's page is complete before the form is asked for again.
    ASSERT_TRUE(Serve_until([&] {
      auto hold = browser_->HoldThread();
      return !browser_->m_bNavigating;
    }));
  }
}

}  // namespace
}  // namespace qx::test
