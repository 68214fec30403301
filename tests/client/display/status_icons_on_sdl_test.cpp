// The status indicators and a script button in front of a person: the
// application object's windows on the sdl display of a desktop in memory
// (Xvfb). Three indicators stand in the top right corner and a text button
// over the screen; what the display showed is kept beside the test's
// scratch files (indicators.png) and its corner compared with the icons.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/shell/screen_buttons.h"
#include "platform/ui/toolbar.h"
#include "tests/client/shell/key_app_test.h"
// X11 has a KeyCode of its own; the client's is the one this file means.
#define KeyCode X11KeyCode
#include "tests/platform/display/sdl_desktop.h"
#undef KeyCode

namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

int g_pressed = 0;
void Note_press(int id, DWORD_PTR) { g_pressed = id; }

class StatusIconsOnSdl : public qx::test::KeyAppTest {
 protected:
  void SetUp() override {
    desktop_ = &qx::test::TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    KeyAppTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseRealClock();
  }
  bool Until(const std::function<bool()>& done) {
    return qx::test::WaitFor([&] {
      Pump();
      return done();
    });
  }
  // The signal, battery and case indicators shown on the channels of
  // `flags` (bit 0 the command bar), else in the corner `placement`.
  CStatusIcons& Icons(BYTE flags, BYTE placement) {
    g_pSettings->StatusIcon241 = 2;
    g_pSettings->StatusIcon242 = 2;
    g_pSettings->StatusIcon244 = flags;
    g_pSettings->StatusIcon74 = placement;
    g_pSettings->status_case_indicator = 2;
    CStatusIcons& icons = app_->View()->StatusIcons();
    icons.Update(g_pSettings, 1);
    return icons;
  }
  qx::test::SdlDesktop* desktop_ = nullptr;
};

TEST_F(StatusIconsOnSdl, IndicatorsStandInTheCornerAndAButtonAnswersTheMouse) {
  CStatusIcons& icons = Icons(0, 1);
  ASSERT_EQ(icons.SetSignalState(3), 1);
  ASSERT_EQ(icons.SetBatteryState(2), 1);
  ASSERT_EQ(icons.SetModifierState(1), 1);
  const int id = Add_screen_button(0, 0, 1, "Press me", 2, 2, 0, Note_press, 0);
  ASSERT_NE(id, 0);
  const CScreenButton* button = app_->View()->FindButton(id);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->m_hWnd, nullptr);
  RedrawWindow(app_->MainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  qx::display::WaitUntilShown(10000);
  // The three icons side by side from the terminal window's top right.
  const RECT& signal = icons.Record(CStatusIcons::kSignalIndicator).rect;
  const RECT& modifier = icons.Record(CStatusIcons::kModifierIndicator).rect;
  POINT corner{signal.right - 1, signal.top};
  ClientToScreen(app_->TerminalWindow(), &corner);
  qx::gdi::Image shown;
  ASSERT_TRUE(Until([&] { return qx::gdi::ReadPng(desktop_->snapshot, shown) && shown.width > 0; }));
  std::error_code ignored;
  std::filesystem::copy_file(desktop_->snapshot, desktop_->folder + "/indicators.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  EXPECT_EQ(modifier.right + 16, signal.left);
  // The case icon's white key face and the signal's green bars are there.
  int white = 0, green = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 48; ++x) {
      POINT p{modifier.left + x, modifier.top + y};
      ClientToScreen(app_->TerminalWindow(), &p);
      if (p.x < 0 || p.y < 0 || p.x >= shown.width || p.y >= shown.height) continue;
      const uint32_t pixel = shown.At(p.x, p.y) & 0xFFFFFF;
      white += pixel == 0xFFFFFF;
      green += pixel == 0x008000;
    }
  }
  EXPECT_GT(white, 30);
  EXPECT_GT(green, 5);
  // The button, clicked on the desktop.
  RECT place;
  GetWindowRect(button->m_hWnd, &place);
  desktop_->x.Click(desktop_->x.Shown(), (place.left + place.right) / 2, (place.top + place.bottom) / 2);
  EXPECT_TRUE(Until([&] { return g_pressed == id; }));
}

WNDPROC g_menuBarProc = nullptr;
int g_barCommand = 0;
LRESULT CALLBACK Noting_menu_bar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_barCommand = LOWORD(wParam);
  return CallWindowProcW(g_menuBarProc, window, message, wParam, lParam);
}

TEST_F(StatusIconsOnSdl, TheCommandBarShowsTheIndicatorsAndAnswersTheMouse) {
  CStatusIcons& icons = Icons(1, 0);
  app_->ShowMenu(1);
  ASSERT_TRUE(app_->MenuBarVisible());
  ASSERT_EQ(icons.SetSignalState(4), 1);
  ASSERT_EQ(icons.SetBatteryState(0), 1);
  ASSERT_EQ(icons.SetModifierState(0), 1);
  HWND bar = app_->CommandBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
  g_menuBarProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(app_->MenuBar(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Noting_menu_bar_proc)));
  RedrawWindow(app_->MainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  qx::display::WaitUntilShown(10000);
  std::error_code ignored;
  std::filesystem::copy_file(desktop_->snapshot, desktop_->folder + "/command_bar.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  // The battery's button, the middle one, tapped on the desktop.
  RECT item{};
  ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
  POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(bar, &centre);
  desktop_->x.Click(desktop_->x.Shown(), centre.x, centre.y);
  EXPECT_TRUE(Until([&] { return g_barCommand == 40998; })) << g_barCommand;
  SetWindowLongPtrW(app_->MenuBar(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_menuBarProc));
}

}  // namespace
