// The status indicators and a script button in front of a person: the
// application object's windows on the sdl display of a desktop in memory
// (Xvfb). Three indicators stand in the top right corner, in a band of
// their own above the terminal, and a text button over the screen; what
// the display showed is kept beside the test's scratch files
// (indicators.png) and its corner compared with the icons.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/shell/screen_buttons.h"
#include "client/shell/screen_text.h"
#include "client/shell/view_access.h"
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
  // The three icons side by side from the top right of the band above the
  // terminal window.
  const RECT& signal = icons.Record(CStatusIcons::kSignalIndicator).rect;
  const RECT& modifier = icons.Record(CStatusIcons::kModifierIndicator).rect;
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
      ClientToScreen(app_->MainWindow(), &p);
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

// What a person sees of the host's top and bottom rows stays whole when
// the indicators come, in each corner: they stand in a band of their own,
// the terminal moved beside it, and no icon pixel lands on a host cell.
// (The battery in the top left corner hid the first letters of a host's
// top row: "Sign" of a 5250 sign-on, the "H" of "Hercules".)
TEST_F(StatusIconsOnSdl, TheIndicatorsLeaveEveryHostCellInSight) {
  CScreenView* view = app_->View();
  HWND terminal = app_->TerminalWindow();
  RECT client;
  GetClientRect(terminal, &client);
  const int rows = client.bottom / view->GetCellHeight();
  const int columns = client.right / view->GetCellWidth();
  ASSERT_GT(rows, 2);
  Reset_screen_window();
  for (int row = 0; row < rows; ++row) {
    const std::string line(static_cast<size_t>(columns), static_cast<char>('A' + row % 26));
    Set_view_cursor(row, 0);
    Write_text_to_screen(line.c_str());
  }
  Set_view_cursor(rows - 1, columns - 1);
  // A host row's pixels on the display, from the terminal window's left
  // edge, once `ready` holds of the picture.
  const auto rowShown = [&](int row, const std::function<bool(const qx::gdi::Image&)>& ready) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Until([&] {
      RedrawWindow(app_->MainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      qx::display::WaitUntilShown(10000);
      qx::gdi::Image shown;
      if (!qx::gdi::ReadPng(desktop_->snapshot, shown) || shown.width == 0 || !ready(shown)) return false;
      RECT cells;
      view->GetCellRect(&cells, row, 0, columns);
      pixels.clear();
      for (int y = cells.top; y < cells.bottom; ++y)
        for (int x = cells.left; x < cells.right; ++x) {
          POINT p{x, y};
          ClientToScreen(terminal, &p);
          pixels.push_back(p.x >= 0 && p.y >= 0 && p.x < shown.width && p.y < shown.height ? shown.At(p.x, p.y)
                                                                                          : 0xDEAD);
        }
      return true;
    })) << "row " << row;
    return pixels;
  };
  const auto any = [](const qx::gdi::Image&) { return true; };
  const std::vector<uint32_t> top = rowShown(0, any);
  const std::vector<uint32_t> bottom = rowShown(rows - 1, any);
  const struct {
    BYTE corner;
    const char* name;
  } corners[] = {{0, "top left"}, {1, "top right"}, {2, "bottom left"}, {3, "bottom right"}};
  for (const auto& c : corners) {
    CStatusIcons& icons = Icons(0, c.corner);
    icons.SetBatteryState(-1);
    ASSERT_EQ(icons.SetBatteryState(1), 1) << c.name;
    Pump();
    const CStatusIcons::IndicatorRecord& battery = icons.Record(CStatusIcons::kBatteryIndicator);
    ASSERT_EQ(battery.drawn, 1) << c.name;
    // Once the battery's picture shows (its red bar, low state), the rows.
    const auto iconShown = [&](const qx::gdi::Image& shown) {
      int coloured = 0;
      for (int y = battery.rect.top; y < battery.rect.bottom; ++y)
        for (int x = battery.rect.left; x < battery.rect.right; ++x) {
          POINT p{x, y};
          ClientToScreen(app_->MainWindow(), &p);
          if (p.x < 0 || p.y < 0 || p.x >= shown.width || p.y >= shown.height) continue;
          const uint32_t pixel = shown.At(p.x, p.y) & 0xFFFFFF;
          const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
          coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
        }
      return coloured > 3;
    };
    EXPECT_EQ(rowShown(0, iconShown), top) << c.name << ": the host's top row is covered";
    EXPECT_EQ(rowShown(rows - 1, iconShown), bottom) << c.name << ": the host's bottom row is covered";
    Keep_shown(*desktop_, std::string("corner") + char('0' + c.corner) + ".png");
  }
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
