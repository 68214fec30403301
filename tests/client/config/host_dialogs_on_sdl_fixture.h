// The host profile dialogs and the host settings sheet in front of a
// person: the sdl display on a desktop in memory (Xvfb), with the keys and
// the pointer of the desktop (XTest). What the display shows is kept
// beside the test's scratch files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/automation.h"
#include "tests/client/config/host_dialogs_fixture.h"
#include "tests/platform/display/sdl_desktop.h"

namespace qx::test {

inline const int kMachineFaces = qx::gdi::RegisterMachineFonts();
constexpr int kTabStrip = 0x3020;

class HostDialogsOnSdl : public HostDialogsTest {
 protected:
  void SetUp() override {
    (void)kMachineFaces;
    HostDialogsTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    // The display and the person work in real time.
    qx::time::UseRealClock();
  }

  void Keep(const std::string& picture) { Keep_shown(*desktop_, picture); }
  // The dialog, once it is on the desktop and painted.
  HWND Shown(const qx::ui::DialogQuery& query) {
    HWND dialog = qx::ui::WaitForDialog(query);
    if (dialog) WaitFor([&] { return desktop_->x.Shown() != 0 && IsWindowVisible(dialog); });
    return dialog;
  }
  // Lower-case letters, digits, blanks, dots and dashes.
  void Type(const std::string& text) {
    for (char c : text)
      desktop_->x.Tap(c == ' ' ? XK_space : c == '.' ? XK_period : c == '-' ? XK_minus : KeySym(c));
  }
  void Press(KeySym key, int times = 1) {
    for (int i = 0; i < times; ++i) desktop_->x.Tap(key);
  }
  // Tab to the next control, waiting until the focus is there: keys go to
  // the control that has the focus when they are pressed.
  void TabTo(HWND dialog, int id) {
    for (int i = 0; i < 16 && qx::ui::FocusedControl(dialog) != id; ++i) {
      const int before = qx::ui::FocusedControl(dialog);
      Press(XK_Tab);
      WaitFor([&] { return qx::ui::FocusedControl(dialog) != before; }, 10);
    }
  }
  // A tap of the pointer on a point of the device's screen.
  void TapAt(POINT device) {
    Window shown = desktop_->x.Shown();
    const POINT origin = desktop_->x.Origin(shown);
    const SIZE size = desktop_->x.SizeOf(shown);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    desktop_->x.Click(origin.x + device.x * size.cx / width, origin.y + device.y * size.cy / height);
  }
  // The sheet's current page as its tab strip shows it.
  static int CurrentTab(HWND sheet) { return TabCtrl_GetCurSel(GetDlgItem(sheet, kTabStrip)); }
  static int TabCount(HWND sheet) { return TabCtrl_GetItemCount(GetDlgItem(sheet, kTabStrip)); }
  // Ctrl+Tab to the next page.
  void NextPage(HWND sheet) {
    const int before = CurrentTab(sheet);
    desktop_->x.Key(XK_Control_L, true);
    Press(XK_Tab);
    desktop_->x.Key(XK_Control_L, false);
    WaitFor([&] { return CurrentTab(sheet) != before; }, 10);
  }
  static bool TabShown(HWND sheet, int index) {
    RECT rect{};
    TabCtrl_GetItemRect(GetDlgItem(sheet, kTabStrip), index, &rect);
    return rect.right > rect.left;
  }
  static POINT TabCentre(HWND sheet, int index) {
    HWND strip = GetDlgItem(sheet, kTabStrip);
    RECT rect{};
    TabCtrl_GetItemRect(strip, index, &rect);
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(strip, &centre);
    return centre;
  }

  SdlDesktop* desktop_ = nullptr;
};

}  // namespace qx::test
