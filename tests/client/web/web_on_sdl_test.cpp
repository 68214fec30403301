// The WEB session's boxes and its wait cursor in front of a person: the sdl
// display on a desktop in memory (Xvfb), answered with the desktop's keys
// (XTest). What the display showed with each box open is kept beside the
// test's scratch files (reboot.png, exit.png, ida-error.png).
#include <gtest/gtest.h>

#include <thread>

#include "client/shell/app.h"
#include "client/web/browser_settings.h"
#include "client/web/ida_actions.h"
#include "client/web/ida_links.h"
#include "platform/ui/automation.h"
#include "platform/window/window.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class WebOnSdl : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_SKIP() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
  }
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
  std::thread person = Person(qx::ui::AnyMessageBox(), "exit.png", {XK_Tab, XK_Return},
                              [](HWND box, size_t key) { return key > 0 || qx::ui::FocusedControl(box) == IDNO; });
  PerformIdaAction(nullptr, kIdaProgramExitPrompt, nullptr);
  person.join();
  auto shown = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].answer, IDNO);

  WCHAR* argument = nullptr;
  ASSERT_EQ(ParseIdaLink(u"ida:IDA_NO_SUCH_THING", &argument, 1), kIdaInvalid);
  std::thread reader = Person(qx::ui::AnyMessageBox(), "ida-error.png", {XK_Return});
  PerformIdaAction(nullptr, kIdaInvalid, argument);
  reader.join();
  shown = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"The link ida:IDA_NO_SUCH_THING is not supported.");
}

TEST_F(WebOnSdl, TheWaitCursorFollowsTheBusyPage) {
  TestBrowser browser(0, 0);
  browser.m_sSettings.m_bShowBusyCursor = 1;
  browser.BeginBusy();
  EXPECT_EQ(qx::window::CurrentCursorId(), 32514);
  SdlPerson{desktop_}.Keep("busy.png");
  browser.EndBusy(1);
  EXPECT_EQ(qx::window::CurrentCursorId(), 32512);
}

}  // namespace
}  // namespace qx::test
