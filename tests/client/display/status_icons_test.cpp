// The status indicators with the icons of the built resource module: their
// settings, states, notification icons and places on the terminal screen,
// and the pictures drawn there against the PNG files icotool takes out of
// the module's icons.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/display/status_icons.h"
#include "client/shell/app.h"
#include "client/shell/connect_notices.h"
#include "client/runtime/session.h"
#include "client/web/web_connections.h"
#include "client/shell/startup.h"
#include "platform/loader/resource_writer.h"
#include "platform/ui/automation.h"
#include "platform/ui/notifyicon.h"
#include "platform/ui/toolbar.h"
#include "tests/client/display/view_fixture.h"
#include "tests/client/web/test_browser.h"
#include "tests/support/device_test.h"
#include "tests/support/process.h"

// These tests set fields of the configuration, pass them to the view's indicators through Update,
// set indicator states and then check where each state ended up. It can appear as a picture on the
// terminal screen, a notification icon or a command bar button. The fixture loads the built
// resource module into the global g_hResInstance before it makes the view, so icons come from real
// resources. Update with a null configuration spreads the indicators anew under the settings
// already given. The active session and active view are globals shared with the client, so the
// tests set them around the calls that need them.
void Store_web_browser(int session, CBrowser* browser);

namespace {

using qx::test::ScreenViewTest;

// A file that cannot be opened gives an empty string and no error, so callers check the size
// before they use the bytes.
std::string Read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// This is a path on the host, which wrestool reads directly. The client code loads a copy that
// UseModule writes under the device's Windows folder.
const std::string kModule = std::string(QX_BUILT_BIN_DIR) + "/VUDidaduv.sbx";

// The order in SetUp matters: module first, then settings, then the view. Each test changes
// config_ and calls Configure before it sets a state, since an indicator without its setting
// refuses states.
class StatusIconsTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    const std::string module = Read_host_file(kModule);
    ASSERT_FALSE(module.empty()) << kModule;
    UseModule(module);
    qx::ui::ResetNotifyIcons();
    g_nActiveSession = 0;
    // 241 governs the signal indicator and 242 the battery. The value 2 leaves high signal states
    // visible, where 1 would hide those above 1.
    config_->StatusIcon241 = 2;
    config_->StatusIcon242 = 2;
    config_->StatusIcon244 = 0;  // neither command bar nor notification icons: the screen
    // The placement: 0 puts the first icon at the top left corner of the window.
    config_->StatusIcon74 = 0;
    MakeView(240, 200);
  }
  void TearDown() override {
    // The view goes first, because its indicators hold icons loaded from the module that is freed
    // below.
    DestroyView();
    qx::ui::ResetNotifyIcons();
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    // Clearing the handle keeps UseModule in the next SetUp from freeing the same module again.
    g_hResInstance = nullptr;
    ScreenViewTest::TearDown();
  }
  // Replaces the loaded module. The old one is freed before its file is overwritten, as both have
  // the same device path, so a view that used its icons must be destroyed before this call.
  void UseModule(const std::string& bytes) {
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    WriteDeviceFile(u"\\Windows\\VUDidaduv.sbx", bytes);
    // Loading as a data file gives access to the resources without running code, so a module built
    // for another processor can be read too.
    g_hResInstance = LoadLibraryExW(u"\\Windows\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
  }
  CStatusIcons& Icons() { return view_->StatusIcons(); }
  void Configure() { Icons().Update(config_, 1); }
};

TEST_F(StatusIconsTest, SignalModeOneShowsTheStatesUpToItsThreshold) {
  config_->StatusIcon241 = 1;
  Configure();
  // The last 1 comes after 4, so the row also checks that a hidden indicator appears again when
  // its state falls back to the threshold. A state that is not drawn is still taken, hence the
  // result 1 for each.
  for (int state : {0, 1, 2, 3, 4, 1}) {
    EXPECT_EQ(Icons().SetSignalState(state), 1) << state;
    EXPECT_EQ(Icons().Record(CStatusIcons::kSignalIndicator).drawn, state <= 1 ? 1 : 0) << state;
  }
}

TEST_F(StatusIconsTest, StatesAreRefusedWhenOffRepeatedOrOutOfRange) {
  Configure();
  EXPECT_EQ(Icons().SetBatteryState(3), 1);
  EXPECT_EQ(Icons().SetBatteryState(3), 0) << "the same state twice changes nothing";
  // The rows depend on each other, since a repeated state would give 0. The battery starts at 3
  // and goes to -1, 4 and 0, while 5, -2 and 1000 are refused and leave the state as it was, so
  // the check after the loop finds 0.
  struct Case {
    int state;
    int taken;
  } cases[] = {{5, 0}, {-2, 0}, {-1, 1}, {4, 1}, {0, 1}, {1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(Icons().SetBatteryState(c.state), c.taken) << c.state;
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kBatteryIndicator), 0);
  EXPECT_NE(Log().find("Screen status state requested 5 exceeds 4"), std::string::npos);
  // A state below the range is logged with the same wording as one above it.
  EXPECT_NE(Log().find("Screen status state requested -2 exceeds 4"), std::string::npos);
  // The case indicator is off without its setting.
  EXPECT_EQ(Icons().SetModifierState(1), 0);
  config_->status_case_indicator = 2;
  Configure();
  EXPECT_EQ(Icons().SetModifierState(1), 1);
}

TEST_F(StatusIconsTest, ThreeIconsAtTheTopRightStandSideBySideLeftwards) {
  // Placement 1 is the top right corner. In a client area 240 wide the signal icon spans 224 to
  // 240, the battery 208 to 224 and the case indicator 192 to 208.
  config_->StatusIcon74 = 1;
  config_->status_case_indicator = 2;
  Configure();
  Icons().SetSignalState(4);
  Icons().SetBatteryState(2);
  Icons().SetModifierState(1);
  RECT client;
  GetClientRect(window_, &client);
  const RECT& signal = Icons().Record(CStatusIcons::kSignalIndicator).rect;
  const RECT& battery = Icons().Record(CStatusIcons::kBatteryIndicator).rect;
  const RECT& modifier = Icons().Record(CStatusIcons::kModifierIndicator).rect;
  EXPECT_EQ(signal.right, client.right);
  EXPECT_EQ(signal.top, 0);
  EXPECT_EQ(battery.right, signal.left);
  EXPECT_EQ(modifier.right, battery.left);
  for (const RECT* r : {&signal, &battery, &modifier}) {
    EXPECT_EQ(r->right - r->left, 16);
    EXPECT_EQ(r->bottom - r->top, 16);
  }
}

TEST_F(StatusIconsTest, LargeIconsAndTheOtherCornersKeepApart) {
  // The low part of the placement picks the corner: 0 top left, 2 bottom left, 3 bottom right.
  // Adding 16 picks the 32 pixel icons. At the bottom right a small icon starts at 240 - 16 = 224
  // and 200 - 16 = 184, a large one at 240 - 32 = 208 and 200 - 32 = 168. The step is negative on
  // the right because the row grows leftwards.
  struct Case {
    BYTE placement;
    int left, top;  // of the first icon, in a 240 x 200 window
    int step;       // where the second starts against the first
  } cases[] = {{0, 0, 0, 16}, {2, 0, 184, 16}, {3, 224, 184, -16}, {16 + 3, 208, 168, -32}};
  for (const Case& c : cases) {
    config_->StatusIcon74 = c.placement;
    Configure();
    // Both states go back to -1 first. From the second row on they are still 4, and setting 4
    // again would be refused as a repeat.
    Icons().SetSignalState(-1);
    Icons().SetBatteryState(-1);
    Icons().SetSignalState(4);
    Icons().SetBatteryState(4);
    const RECT& signal = Icons().Record(CStatusIcons::kSignalIndicator).rect;
    const RECT& battery = Icons().Record(CStatusIcons::kBatteryIndicator).rect;
    EXPECT_EQ(signal.left, c.left) << int(c.placement);
    EXPECT_EQ(signal.top, c.top) << int(c.placement);
    EXPECT_EQ(battery.left - signal.left, c.step) << int(c.placement);
    EXPECT_EQ(battery.top, signal.top) << int(c.placement);
  }
}

// The icon in the corner shows the module's picture: icotool takes the 16
// pixel image of group 287 out of the built module, and the window's pixels
// equal it where the picture is not transparent.
TEST_F(StatusIconsTest, TheIconDrawnInTheCornerIsTheModulesPicture) {
  // Missing tools make the test fail instead of being skipped, so a run without them cannot pass
  // for a checked one.
  if (std::system("command -v wrestool >/dev/null && command -v icotool >/dev/null") != 0)
    GTEST_FAIL() << "icoutils (wrestool, icotool) is not installed";
  const std::string folder = qx::test::MakeScratchFolder("status-icons-ico");
  // Resource type 14 is the icon group. The folder is emptied first so that a picture from an
  // earlier run cannot be compared, and the && chain stops at the first step that fails.
  const std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && wrestool -x -t 14 -n 287 -o '" +
                              folder + "/287.ico' '" + kModule + "' && icotool -x -w 16 -o '" + folder + "/287.png' '" +
                              folder + "/287.ico'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  qx::gdi::Image expected;
  ASSERT_TRUE(qx::gdi::ReadPng(folder + "/287.png", expected));
  // The loop below indexes the expected picture with a fixed row length of 16.
  ASSERT_EQ(expected.width, 16);
  config_->status_case_indicator = 2;
  Configure();
  Icons().SetModifierState(1);  // "Uppercase", icon 287
  Paint();
  const qx::gdi::Image shown = Window();
  // The view's bitmap supplies the pixels that lie under the icon, for the places where the
  // picture lets them through.
  const qx::gdi::Image background = Bitmap();
  int compared = 0;
  // Signal and battery have no state yet and the placement is 0, so the one icon shown lies at the
  // window's origin and its pixel coordinates are the window's own.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The mask drops the top byte, so only the colours are compared. Each image is indexed with
      // its own width.
      const uint32_t want = expected.pixels[y * 16 + x] & 0xFFFFFF;
      const uint32_t got = shown.pixels[y * shown.width + x] & 0xFFFFFF;
      const uint32_t under = background.pixels[y * background.width + x] & 0xFFFFFF;
      // icotool gives transparent pixels on black; where the picture is
      // black the window keeps either.
      if (want == 0 && got == under) continue;
      EXPECT_EQ(got, want) << x << "," << y;
      ++compared;
    }
  }
  // Without this lower bound, a picture read as all black over an untouched window would skip
  // every pixel and pass.
  EXPECT_GT(compared, 100);
}

TEST_F(StatusIconsTest, NotificationIconsCarryTheStatesIconAndText) {
  // The value 2 sends the indicators to the notification area, 1 to the command bar and 0 to the
  // screen.
  config_->StatusIcon244 = 2;
  Configure();
  Icons().SetBatteryState(3);
  auto icons = qx::ui::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 102u);
  EXPECT_EQ(icons[0].tip, u"Battery: Good");
  EXPECT_NE(icons[0].icon, nullptr);
  EXPECT_EQ(Icons().Record(CStatusIcons::kBatteryIndicator).drawn, 0) << "not on the screen as well";
  // A new state changes the existing notification icon: the list must still hold one entry, now
  // with the new text.
  Icons().SetBatteryState(0);
  icons = qx::ui::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, u"Battery: Charging");
  // Without a usable taskbar the icon goes to the screen.
  Icons().SetNotifyIconsUsable(FALSE);
  // The flag is followed by an Update, which moves the indicator between the notification area and
  // the screen. The null keeps the settings given by Configure.
  Icons().Update(nullptr, 1);
  EXPECT_TRUE(qx::ui::NotifyIcons().empty());
  EXPECT_EQ(Icons().Record(CStatusIcons::kBatteryIndicator).drawn, 1);
  Icons().SetNotifyIconsUsable(TRUE);
  Icons().Update(nullptr, 1);
  ASSERT_EQ(qx::ui::NotifyIcons().size(), 1u);
  // Removed for good at shutdown: no state is taken after that.
  for (int i = 0; i < CStatusIcons::kIndicatorCount; ++i) Icons().RemoveNotifyIcon(i);
  EXPECT_TRUE(qx::ui::NotifyIcons().empty());
  EXPECT_EQ(Icons().SetBatteryState(2), 0);
}

// The start sets up all eight indicators, whose 39 states are mostly never
// shown: a state's icons are loaded when it is first shown.
TEST_F(StatusIconsTest, AStatesIconsAreLoadedWhenTheStateIsFirstShown) {
  Configure();
  for (int i = 0; i < CStatusIcons::kIndicatorCount; ++i)
    for (int state = 0; state < CStatusIcons::kMaxStates; ++state) {
      EXPECT_EQ(Icons().Record(i).smallIcons[state], nullptr) << i << " " << state;
      EXPECT_EQ(Icons().Record(i).largeIcons[state], nullptr) << i << " " << state;
    }
  Icons().SetBatteryState(3);
  const CStatusIcons::IndicatorRecord& battery = Icons().Record(CStatusIcons::kBatteryIndicator);
  // Both sizes of state 3 are loaded together although only the small one is shown, while the
  // neighbouring state 2 stays unloaded.
  EXPECT_NE(battery.smallIcons[3], nullptr);
  EXPECT_NE(battery.largeIcons[3], nullptr);
  EXPECT_EQ(battery.smallIcons[2], nullptr);
  EXPECT_EQ(battery.rect.right - battery.rect.left, 16) << "shown at the small icon's size";
}

TEST_F(StatusIconsTest, TheLargeIconStandsInForAMissingSmallOne) {
  // A module whose signal icon 246 has only its 32 pixel image.
  const std::string file = Read_host_file(std::string(QX_SOURCE_DIR) + "/client/display/status_icons/246.ico");
  ASSERT_GT(file.size(), 6u);
  // Keep the directory's second entry (32 pixels) alone.
  std::string large = file.substr(0, 6) + file.substr(6 + 16, 16) + file.substr(6 + 32);
  // Byte 4 is the low byte of the image count in the header.
  large[4] = 1;
  const uint32_t shift = 16;
  // The last four bytes of an entry are the image's position in the file, low byte first. Removing
  // one entry moved all data down by 16, so an image that was at 1000 is now at 984 and its entry
  // must say so.
  uint32_t offset = static_cast<uint8_t>(large[6 + 12]) | static_cast<uint8_t>(large[6 + 13]) << 8 |
                    static_cast<uint8_t>(large[6 + 14]) << 16 | static_cast<uint8_t>(large[6 + 15]) << 24;
  offset -= shift;
  for (int b = 0; b < 4; ++b) large[6 + 12 + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
  std::vector<qx::resource::ResourceItem> items;
  std::string error;
  WORD next = 1;
  // The group keeps the number 246, so the indicator finds it under the same id as in the built
  // module.
  ASSERT_TRUE(qx::resource::EncodeIconFile(reinterpret_cast<const BYTE*>(large.data()), large.size(),
                                           qx::resource::ResourceName::Id(246), 0x0409, next, items, error))
      << error;
  std::vector<BYTE> image;
  ASSERT_TRUE(qx::resource::BuildResourceModule(items, qx::resource::kMachineArm, image, error)) << error;
  // The view must be gone before UseModule frees the module behind its icons. The new view starts
  // with no icons loaded and so takes them from the replacement.
  DestroyView();
  UseModule(std::string(image.begin(), image.end()));
  MakeView(240, 200);
  config_->StatusIcon244 = 2;
  Configure();
  Icons().SetSignalState(1);
  auto icons = qx::ui::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_NE(icons[0].icon, nullptr) << "the notification icon takes the large one";
  Icons().SetNotifyIconsUsable(FALSE);
  Icons().Update(nullptr, 1);
  const RECT& place = Icons().Record(CStatusIcons::kSignalIndicator).rect;
  EXPECT_EQ(place.right - place.left, 32) << "on the screen at its own size";
}

TEST_F(StatusIconsTest, TheSpeechAndSecurePageStatesBelongToTheirSession) {
  config_->status_speech_indicator = 1;
  config_->status_secure_page = 1;
  Configure();
  // With 0 as the last argument the state is only taken for a session that already has one.
  // Session 0 is still at -1, so nothing changes until the forced call below.
  Icons().SetIconState(0, 1, 0);
  EXPECT_EQ(Icons().GetIconState(0), -1) << "not forced, and there was none";
  Icons().SetIconState(0, 1, 1);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSpeechIndicator), 1);
  // These session numbers are out of range. The calls must simply return, and session 1 must still
  // be at -1 afterwards.
  for (int session : {-1, 4, 1000}) Icons().SetIconState(session, 1, 1);
  Icons().SetIconState(1, -2, 1);
  Icons().SetIconState(1, 2, 1);
  EXPECT_EQ(Icons().GetIconState(1), -1) << "states outside -1 to 1 are refused";
  // A secure page on session 0, which has a browser window.
  auto* browser = new qx::test::TestBrowser(0, 1);
  Store_web_browser(0, browser);
  // The web connection code reaches the indicators through the active view, so the global is set
  // just for this call.
  g_pActiveView = view_.get();
  WebConnectionSetSecurePage(0, 1, 1);  // as the WEB session tells it
  g_pActiveView = nullptr;
  EXPECT_EQ(Icons().GetSecurePage(0), 1);
  // The session records a secure page as 1, but the indicator that shows it has state 0, its first
  // visible one. Hidden is -1.
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSecurePageIndicator), 0);
  EXPECT_EQ(Icons().Record(CStatusIcons::kSecurePageIndicator).drawn, 1);
  // Session 1 has neither a browser window nor speech: both go.
  g_nActiveSession = 1;
  // Changing the global session number redraws nothing by itself; this Update makes the indicators
  // follow the new session.
  Icons().Update(nullptr, 1);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSecurePageIndicator), -1);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSpeechIndicator), -1);
  EXPECT_EQ(Icons().Record(CStatusIcons::kSecurePageIndicator).drawn, 0);
  // Back on session 0 both come back.
  g_nActiveSession = 0;
  Icons().Update(nullptr, 1);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSecurePageIndicator), 0);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSpeechIndicator), 1);
  // The test owns the browser, so the session must let go of it before it is deleted.
  Store_web_browser(0, nullptr);
  delete browser;
}

// The toolbar's own window procedure, kept when Bar_proc takes its place so that Bar_proc can pass
// each message on.
WNDPROC g_barProc = nullptr;
// While this is null, Bar_proc only passes messages through.
CStatusIcons* g_paintingIcons = nullptr;
int g_barPaints = 0;
int g_barCommand = 0;

// The command bar asks for the indicators again while it paints, as a
// repaint message of the client may: that update is dropped.
LRESULT CALLBACK Bar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && g_paintingIcons) {
    ++g_barPaints;
    g_paintingIcons->Update(nullptr, 1);
  }
  return CallWindowProcW(g_barProc, window, message, wParam, lParam);
}

// A toolbar reports a pressed button to its parent as WM_COMMAND with the command in the low word,
// which is kept here for the test to read.
LRESULT CALLBACK Bar_owner_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_barCommand = LOWORD(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Adds a real toolbar inside a popup window. SetUp only prepares the settings: each test hands the
// bar over with AddCommandBarBitmaps and then calls Configure.
class CommandBarTest : public StatusIconsTest {
 protected:
  void SetUp() override {
    StatusIconsTest::SetUp();
    // The toolbar's window class must be registered before the bar can be created.
    InitCommonControls();
    WNDCLASSW owner{};
    owner.lpfnWndProc = Bar_owner_proc;
    owner.lpszClassName = u"CommandBarOwner";
    RegisterClassW(&owner);
    owner_ = CreateWindowExW(0, u"CommandBarOwner", u"", WS_POPUP | WS_VISIBLE, 0, 260, 240, 26, nullptr, nullptr,
                             nullptr, nullptr);
    bar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_NORESIZE, 0, 0,
                           240, 26, owner_, nullptr, nullptr, nullptr);
    ASSERT_NE(bar_, nullptr);
    g_barCommand = 0;
    config_->StatusIcon244 = 1;  // the command bar
    config_->status_case_indicator = 2;
  }
  void TearDown() override {
    // Cleared first, so that a paint message during the teardown no longer calls into the
    // indicators. Destroying the owner also destroys the bar, its child.
    g_paintingIcons = nullptr;
    if (owner_) DestroyWindow(owner_);
    StatusIconsTest::TearDown();
  }
  // Reads the buttons back from the toolbar itself, from left to right, so the order in the result
  // is the order on the bar.
  std::vector<std::pair<int, int>> Buttons() {  // command and picture of each
    std::vector<std::pair<int, int>> buttons;
    const int count = static_cast<int>(SendMessageW(bar_, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TBBUTTON button{};
      SendMessageW(bar_, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
      buttons.emplace_back(button.idCommand, button.iBitmap);
    }
    return buttons;
  }
  HWND owner_ = nullptr;
  HWND bar_ = nullptr;
};

TEST_F(CommandBarTest, ButtonsStandRightToLeftWithTheirStatesPicturesAndTips) {
  Icons().AddCommandBarBitmaps(bar_);
  Configure();
  Icons().SetSignalState(4);
  Icons().SetBatteryState(2);
  Icons().SetModifierState(1);
  using Buttons_t = std::vector<std::pair<int, int>>;
  // The strip's pictures from 0: image number of the table plus the state.
  EXPECT_EQ(Buttons(), (Buttons_t{{40995, 24}, {40998, 9}, {40999, 5}}));
  EXPECT_EQ(std::u16string(Icons().TipText(40998)), u"Battery: Fair");
  EXPECT_EQ(Icons().TipText(40021), nullptr);
  EXPECT_EQ(Icons().Record(CStatusIcons::kBatteryIndicator).drawn, 0) << "not on the screen as well";
  EXPECT_TRUE(qx::ui::NotifyIcons().empty());
  Icons().SetBatteryState(3);
  EXPECT_EQ(Buttons(), (Buttons_t{{40995, 24}, {40998, 10}, {40999, 5}}));
  EXPECT_EQ(std::u16string(Icons().TipText(40998)), u"Battery: Good");
  // State -1 removes the button and the others close up, which makes the signal button number 1
  // for the tap below.
  Icons().SetBatteryState(-1);
  EXPECT_EQ(Buttons(), (Buttons_t{{40995, 24}, {40999, 5}}));
  // A tap on a button sends its command to the bar's owner.
  RECT item{};
  ASSERT_TRUE(SendMessageW(bar_, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
  POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  // The rectangle is in the bar's own coordinates, while the click is placed in screen
  // coordinates.
  ClientToScreen(bar_, &centre);
  qx::ui::ClickAt(centre);
  MSG message;
  // The click arrives as queued messages. The loop stops at the first command and is bounded, so a
  // lost command fails the check below instead of hanging the test.
  for (int i = 0; i < 100 && !g_barCommand; ++i)
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(g_barCommand, 40999);
  // A hidden bar gives its indicators to the screen.
  ShowWindow(owner_, SW_HIDE);
  // Only the owner was hidden; the bar keeps its own visible style and counts as hidden through
  // its parent.
  Icons().Update(nullptr, 1);
  EXPECT_TRUE(Buttons().empty());
  EXPECT_EQ(Icons().Record(CStatusIcons::kSignalIndicator).drawn, 1);
}

TEST_F(CommandBarTest, AnUpdateAskedForWhileOneRunsIsDropped) {
  Icons().AddCommandBarBitmaps(bar_);
  g_barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Bar_proc)));
  g_paintingIcons = &Icons();
  g_barPaints = 0;
  Configure();
  Icons().SetSignalState(1);
  Icons().SetBatteryState(0);
  // If the bar had not painted during the updates, no nested update would have been asked for and
  // the counts below would prove nothing.
  EXPECT_GT(g_barPaints, 0) << "the bar was redrawn inside the update";
  g_paintingIcons = nullptr;
  const auto buttons = Buttons();
  // The case indicator is configured as well but has no state, so it gets no button.
  ASSERT_EQ(buttons.size(), 2u) << "each indicator once";
  EXPECT_EQ(buttons[0].first, 40998);
  EXPECT_EQ(buttons[1].first, 40999);
}

// The outside tools read the built module's icons: wrestool takes every
// group out as an .ico file and icotool lists a 16 and a 32 pixel image in
// each.
TEST(StatusIconModule, EveryIconGroupHoldsItsSixteenAndThirtyTwoPixelImages) {
  if (std::system("command -v wrestool >/dev/null && command -v icotool >/dev/null") != 0)
    GTEST_FAIL() << "icoutils (wrestool, icotool) is not installed";
  const std::string folder = qx::test::MakeScratchFolder("status-icon-groups");
  const std::string extract =
      "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && wrestool -x -t 14 -o '" + folder + "' '" + kModule + "'";
  ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
  // icotool prints one line for each image. Joining them into one line for each file lets the loop
  // below check a whole group at a time.
  const std::string list = "for f in '" + folder + "'/*.ico; do icotool -l \"$f\" | tr '\\n' ' '; echo; done";
  bool ran = false;
  const std::string output = qx::test::Command_output(list, &ran);
  ASSERT_TRUE(ran) << output;
  std::istringstream lines(output);
  std::string line;
  int groups = 0;
  while (std::getline(lines, line)) {
    ++groups;
    EXPECT_NE(line.find("--width=16 --height=16"), std::string::npos) << line;
    EXPECT_NE(line.find("--width=32 --height=32"), std::string::npos) << line;
  }
  EXPECT_EQ(groups, 48) << "every icon of the indicators' table";
}

// The speech-to-text thread's notices, once the main window takes them,
// move the indicator of a session that shows it, and no other.
TEST_F(StatusIconsTest, SpeechNoticesMoveOnlyAShownIndicator) {
  config_->status_speech_indicator = 1;
  Configure();
  g_pActiveView = view_.get();
  Icons().SetIconState(0, 0, 1);  // shown, as Show_speech_indicator does
  Show_speech_indicator_state(0, 1);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSpeechIndicator), 1);
  EXPECT_EQ(Icons().Record(CStatusIcons::kSpeechIndicator).drawn, 1);
  Show_speech_indicator_state(0, 0);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kSpeechIndicator), 0);
  // Session 1 has no speech state, so the notice must not give it one.
  Show_speech_indicator_state(1, 1);
  EXPECT_EQ(Icons().GetIconState(1), -1);
  g_pActiveView = nullptr;
}

// Nothing in the client sets the colour-key and function-lock indicators:
// configured, they stay hidden.
TEST_F(StatusIconsTest, TheColourKeyAndFunctionLockIndicatorsStayHidden) {
  config_->status_colour_keys = 1;
  Configure();
  // The setting 1 arrives as display mode 2, so the indicator is switched on. It stays hidden
  // because its state is still -1.
  EXPECT_EQ(Icons().Record(CStatusIcons::kColourKeyIndicator).displayMode, 2);
  EXPECT_EQ(Icons().Record(CStatusIcons::kFunctionLockIndicator).displayMode, 2);
  EXPECT_EQ(Icons().GetIndicatorState(CStatusIcons::kColourKeyIndicator), -1);
  EXPECT_EQ(Icons().Record(CStatusIcons::kColourKeyIndicator).drawn, 0);
}

}  // namespace
