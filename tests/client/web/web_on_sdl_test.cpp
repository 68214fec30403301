// The WEB session's boxes and its wait cursor in front of a person: the sdl
// display on a desktop in memory (Xvfb), answered with the desktop's keys
// (XTest). What the display showed with each box open is kept beside the
// test's scratch files (reboot.png, exit.png, ida-error.png).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "client/shell/app.h"
#include "client/web/browser_settings.h"
#include "client/web/ida_actions.h"
#include "client/web/ida_links.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_menu.h"
#include "client/web/web_key_offer.h"
#include "platform/html/document.h"
#include "platform/html/layout.h"
#include "platform/ui/menu.h"
#include "tests/support/pump_until.h"
#include "platform/ui/automation.h"
#include "platform/window/window.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"

// The connection table's own writer (web_connections.cpp).
void Store_web_browser(int session, CBrowser* browser);

namespace qx::test {
namespace {

// Registered by a namespace-scope initializer, so the faces are there before a test body draws
// text; the value itself is not read here.
const int kMachineFaces = qx::gdi::RegisterMachineFonts();

// Runs the client on the test's own thread while a second thread plays the person at the X
// desktop. The box tests keep one order: hold the dialogs, start the person, make the client call
// that opens the box, join, then take the recorded boxes. The person has to be started first,
// because the client call returns only when the box has been answered.
class WebOnSdl : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // The desktop is borrowed, not owned. If it is not up, the fatal failure returns from SetUp
    // and gtest skips the test body, so a body can use desktop_ without a null check.
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    // Real time is needed because the person acts on another thread and nothing in these tests
    // moves a clock forward by hand.
    qx::time::UseRealClock();
  }
  // Starts the person on a thread that the caller must join before the test ends: the lambda reads
  // desktop_ through this, and destroying a joinable std::thread ends the process. The other
  // arguments are captured by copy, so temporaries of the call may go. An empty took means no
  // check of the single keys.
  std::thread Person(qx::ui::DialogQuery query, std::string picture, std::vector<KeySym> keys,
                     std::function<bool(HWND, size_t)> took = nullptr) {
    return std::thread([this, query, picture, keys, took] { SdlPerson{desktop_}.Answer(query, picture, keys, took); });
  }
  SdlDesktop* desktop_ = nullptr;
};

TEST_F(WebOnSdl, ThePersonDeclinesTheRebootForTheAutomaticSip) {
  config_->WebOption20 = 1;
  SetValue(HKEY_CURRENT_USER, u"ControlPanel\\SIP", u"TurnOffAutoDeploy", 1);
  qx::ui::HoldDialogs hold;
  // No is the default button: Return answers it.
  std::thread person = Person(qx::ui::AnyMessageBox(), "reboot.png", {XK_Return});
  Adjust_system_browser_settings();
  person.join();
  const auto shown = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].answer, IDNO);
  Restore_system_browser_settings();
}

TEST_F(WebOnSdl, ThePersonKeepsTheProgramAndReadsTheLinkError) {
  qx::ui::HoldDialogs hold;
  // Tab is key 0 and counts as taken only when the focus stands on No; then Return, key 1, presses
  // it. Key 1 passes without a look at the box, which it may already have closed.
  std::thread person = Person(qx::ui::AnyMessageBox(), "exit.png", {XK_Tab, XK_Return},
                              [](HWND box, size_t key) { return key > 0 || qx::ui::FocusedControl(box) == IDNO; });
  PerformIdaAction(nullptr, kIdaProgramExitPrompt, nullptr);
  person.join();
  auto shown = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].answer, IDNO);

  WCHAR* argument = nullptr;
  // The unknown name parses to kIdaInvalid, and argument carries the link on to the action, whose
  // box quotes it whole.
  ASSERT_EQ(ParseIdaLink(u"ida:IDA_NO_SUCH_THING", &argument, 1), kIdaInvalid);
  std::thread reader = Person(qx::ui::AnyMessageBox(), "ida-error.png", {XK_Return});
  PerformIdaAction(nullptr, kIdaInvalid, argument);
  reader.join();
  // The earlier take emptied the record, so the count of one covers the second box alone.
  shown = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"The link ida:IDA_NO_SUCH_THING is not supported.");
}

TEST_F(WebOnSdl, TheWaitCursorFollowsTheBusyPage) {
  TestBrowser browser(0, 0);
  browser.m_sSettings.m_bShowBusyCursor = 1;
  browser.BeginBusy();
  // These are the Win32 cursor ids: 32514 is IDC_WAIT, and 32512 below is IDC_ARROW. The picture
  // has to be taken between BeginBusy and EndBusy.
  EXPECT_EQ(qx::window::CurrentCursorId(), 32514);
  SdlPerson{desktop_}.Keep("busy.png");
  browser.EndBusy(1);
  EXPECT_EQ(qx::window::CurrentCursorId(), 32512);
}

TEST_F(WebOnSdl, TheOverlayLiesOverThePageUntilTapped) {
  InitWebConnections();
  TestBrowser browser(0, 1);
  Store_web_browser(0, &browser);
  ShowWindow(browser.GetControlWindow(), SW_SHOW);
  WebConnectionShowMessage(0, u"Network Out of Range - please move closer to an access point", 1);
  HWND box = WebConnectionMessageWindow();
  ASSERT_NE(box, nullptr);
  // Drawn as the client's loop would draw it.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
  // Origin and Click below need the X window, which counts as shown only when Shown() is no longer
  // 0.
  WaitFor([&] { return desktop_->x.Shown() != 0; });
  SdlPerson{desktop_}.Keep("overlay.png");
  RECT shown{};
  GetWindowRect(box, &shown);
  const POINT origin = desktop_->x.Origin(desktop_->x.Shown());
  // The tap goes to the middle of the box. GetWindowRect counts from the client's own screen, so
  // the X window's origin is added: a box from 20 to 220 in a window at 100 is tapped at 100 + 240
  // / 2 = 220.
  desktop_->x.Click(origin.x + (shown.left + shown.right) / 2, origin.y + (shown.top + shown.bottom) / 2);
  // The tap comes back as input for this thread, so messages must be pumped while waiting.
  EXPECT_TRUE(Pump_until([&] { return !IsWindow(box); })) << "the tap closed it";
  EXPECT_FALSE(WebConnectionMessageShown());
  // The table holds the address of a local object, so the slot is emptied before browser goes out
  // of scope.
  Store_web_browser(0, nullptr);
}

TEST_F(WebOnSdl, TheContextMenuOffersTheBrowserCommands) {
  InitWebConnections();
  TestBrowser browser(0, 1);
  browser.m_bBackEnabled = 0;
  Store_web_browser(0, &browser);
  ShowWindow(browser.GetControlWindow(), SW_SHOW);
  SetForegroundWindow(browser.GetControlWindow());
  SetFocus(browser.GetControlWindow());
  // Drops menus recorded earlier, so that the count of one below is this menu.
  qx::ui::TakeTrackedMenus();
  std::thread person([this] { SdlPerson{desktop_}.AnswerPopupMenu("context-menu.png", {XK_Return}); });
  WebConnectionShowContextMenu(0, 230, 40);
  person.join();
  const auto menus = qx::ui::TakeTrackedMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].chosen, 40187u) << "Back is greyed: Return takes Forward";
  Store_web_browser(0, nullptr);
}

// The page a test browser was asked to show, drawn into its window as the
// hosts' controls draw pages.
qx::html::PageLayout* g_pShownPage = nullptr;

// Paints g_pShownPage on white, since the window class has no background brush. BeginPaint also
// validates the area; without it WM_PAINT would keep coming. With no page set, the window stays
// white.
LRESULT CALLBACK Page_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (g_pShownPage) g_pShownPage->Paint(dc, 0, 0);
  EndPaint(window, &paint);
  return 0;
}

TEST_F(WebOnSdl, TheClientInformationPageIsShownByItsKey) {
  InitWebConnections();
  TestBrowser browser(0, 1);
  Store_web_browser(0, &browser);
  browser.calls.clear();
  ASSERT_EQ(WebConnectionHandleKey(0, 0x1900, 1), 1);
  ASSERT_FALSE(browser.calls.empty());
  // The recorded call is "ShowHtml:" followed by the markup; cutting off the tag leaves the page
  // to parse.
  const std::string html = browser.calls.back().substr(std::string("ShowHtml:").size());
  ASSERT_NE(html.find("Client Information"), std::string::npos);
  std::unique_ptr<qx::html::Document> document = qx::html::ParseBytes(html, u"text/html");
  qx::html::PageLayout layout;
  layout.SetDocument(document.get());
  layout.SetViewport(240, 320);
  layout.Update();
  // Set before the window is created, because a WS_VISIBLE window can be painted from then on, and
  // cleared only after DestroyWindow. UpdateWindow sends WM_PAINT directly, so the page is drawn
  // before the picture without a message loop.
  g_pShownPage = &layout;
  WNDCLASSW page{};
  page.lpfnWndProc = Page_window;
  page.lpszClassName = u"ShownPage";
  RegisterClassW(&page);
  HWND window = CreateWindowExW(0, u"ShownPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
  UpdateWindow(window);
  SdlPerson{desktop_}.Keep("client-information.png");
  DestroyWindow(window);
  g_pShownPage = nullptr;
  Store_web_browser(0, nullptr);
}

}  // namespace
}  // namespace qx::test
