// The covering taskbar over the platform's own shell taskbar, driven the way
// a person would (taps at screen points through the automation interface),
// compared as a PNG snapshot of what it drew; and the About pages of both
// device libraries in a property sheet, driven through the automation
// interface.
#include <atomic>
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "platform/ui/automation.h"
#include "platform/window/shell_taskbar.h"
#include "tests/extensions/ormidev_fixture.h"

namespace {

std::atomic<int> g_taps{0};
POINT g_tapPoint{};

void OnTap(POINT* point, void*) {
  g_tapPoint = *point;
  ++g_taps;
}

class OrmidevShellTest : public OrmidevTest {
 protected:
  void TearDown() override {
    Unload();
    qx::window::StopShellTaskbar();
    OrmidevTest::TearDown();
  }
};

TEST_F(OrmidevShellTest, ThePlatformsTaskbarLiesAtTheBottomOfTheScreen) {
  HWND bar = qx::window::StartShellTaskbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(qx::window::StartShellTaskbar(), bar);
  EXPECT_EQ(FindWindowW(u"HHTaskBar", nullptr), bar);
  RECT where{}, work{};
  GetWindowRect(bar, &where);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(where.top, height - qx::window::kShellTaskbarHeight);
  EXPECT_EQ(where.bottom, height);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, height - qx::window::kShellTaskbarHeight);
  EXPECT_NE(GetWindow(bar, GW_CHILD), nullptr);  // the tray
}

TEST_F(OrmidevShellTest, TheCoveringBarIsDrawnAndTakesTaps) {
  HWND bar = qx::window::StartShellTaskbar();
  ASSERT_NE(bar, nullptr);
  // 09:41 local time, and a foreground window whose title the bar shows.
  qx::time::UseManualClock(1765618860000, 1000);
  HWND main = CreateWindowExW(0, u"STATIC", u"Sablirox", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  SetForegroundWindow(main);
  Load();
  ASSERT_EQ(x_.SetQuorvaneCallback(OnTap, nullptr), 1);
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  SendMessageW(bar, 0x8127, 1, 0);  // clock and title now
  UpdateWindow(bar);

  const std::string fixture = std::string(QX_FIXTURES_DIR) + "/ormidev/covering_taskbar.png";
  qx::gdi::Image expected;
  ASSERT_TRUE(qx::gdi::ReadPng(fixture, expected)) << fixture;
  // The bar paints on its own thread: wait until it has drawn the clock and
  // title (a busy machine can show an earlier frame for a while).
  qx::gdi::Image drawn;
  qx::gdi::ImageDifference difference{};
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(qx::gdi::CaptureWindow(bar, drawn));
    difference = qx::gdi::CompareImages(drawn, expected, 0);
    if (difference.sameSize && difference.differentPixels == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  if (std::getenv("QX_WRITE_FIXTURES")) qx::gdi::WritePng(drawn, fixture);
  EXPECT_TRUE(difference.sameSize);
  EXPECT_EQ(difference.differentPixels, 0u);

  // A person's tap on the start square.
  RECT where{};
  GetWindowRect(bar, &where);
  qx::ui::ClickAt(POINT{10, where.top + 13});
  // The taskbar's thread takes it from its queue (real time: the clock is the test's).
  for (int i = 0; i < 500 && g_taps == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(g_taps, 1);
  EXPECT_EQ(g_tapPoint.x, 0);
  EXPECT_EQ(g_tapPoint.y, where.top);
  DestroyWindow(main);
  qx::time::UseRealClock();
}

TEST_F(OrmidevShellTest, BothAboutPagesInAPropertySheet) {
  Load();
  HMODULE network = LoadLibraryW(u"Network.dll");
  ASSERT_NE(network, nullptr);
  auto networkPage = reinterpret_cast<GetAboutPropSheetFunction>(GetProcAddress(network, "GetAboutPropSheet"));
  ASSERT_NE(networkPage, nullptr);
  PROPSHEETPAGEW pages[2] = {};
  ASSERT_TRUE(x_.GetAboutPropSheet(&pages[0]));
  ASSERT_TRUE(networkPage(&pages[1]));
  for (PROPSHEETPAGEW& page : pages) page.dwSize = sizeof page;
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.pszCaption = u"About";
  header.nPages = 2;
  header.ppsp = pages;
  qx::ui::HoldDialogs hold;
  INT_PTR result = -1;
  std::thread sheet([&] { result = PropertySheetW(&header); });
  HWND window = qx::ui::WaitForDialog(qx::ui::ByCaption(u"About"));
  ASSERT_NE(window, nullptr);
  HWND device = qx::ui::CurrentPage(window);
  ASSERT_NE(device, nullptr);
  const std::u16string deviceText = qx::ui::ControlText(device, 1000);
  EXPECT_EQ(deviceText.rfind(u"Power Information\r\n", 0), 0u) << qx::NarrowUtf8(deviceText);
  ASSERT_TRUE(qx::ui::SelectPage(window, 1));
  HWND adapter = qx::ui::CurrentPage(window);
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(qx::ui::ControlText(adapter, 1000).empty());
  qx::ui::ClickButton(window, IDOK);
  sheet.join();
  FreeLibrary(network);
}

}  // namespace
