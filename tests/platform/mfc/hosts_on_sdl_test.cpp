// The host-list dialog in front of a person: the sdl display on a desktop
// in memory (Xvfb), a host chosen with the pointer and a page filled in
// with keys (XTest). The pictures are kept beside the display's scratch
// files (hosts.png, hosts-typed.png).
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "tests/platform/mfc/hosts_dialog.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class MfcHostsOnSdl : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!TheSdlDesktop(800, 600).up) GTEST_FAIL() << "no sdl display: " << TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
  }
};

TEST_F(MfcHostsOnSdl, APersonChoosesAHostAndFillsInItsPage) {
  HostsDialog hosts;
  qx::ui::HoldDialogs hold;
  INT_PTR result = 0;
  std::thread worker([&] { result = hosts.DoModal(); });
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(220));
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0; }));
  person.Keep("hosts.png");

  // The second host, under the pointer: its pages come, the focus stays.
  RECT list{};
  ::GetWindowRect(::GetDlgItem(dialog, kHostList), &list);
  x.Click(x.Shown(), list.left + 10, list.top + 20);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::SelectedItem(dialog, kHostList) == 1; }, 10));
  EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(dialog) == kHostList; }, 10));

  // Tab walks into the sheet's tabs, then its page, where the person types.
  x.Tap(XK_Tab);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(dialog) != kHostList; }, 10));
  x.Tap(XK_Tab);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(dialog) == kHostField; }, 10));
  x.Tap(XK_7);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(qx::ui::CurrentPage(hosts.sheet.m_hWnd), kHostField) == u"7"; },
                      10));
  person.Keep("hosts-typed.png");
  x.Tap(XK_Return);
  if (!qx::ui::WaitForDialogEnd(dialog)) qx::ui::ClickButton(dialog, IDCANCEL);  // nobody reached it
  worker.join();
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(7, hosts.hostPage.value);
}

#endif

}  // namespace
}  // namespace qx::test
