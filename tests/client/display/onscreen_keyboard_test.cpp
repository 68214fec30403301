// The on-screen keyboard window with the shipped keyboards and small files
// the shared writer makes: taps through the platform's pointer input, the
// keys posted to the window it serves, switching, one-shot keyboards, Caps
// Lock, closing, status texts and what the images show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/onscreen_keyboard_state.h"
#include "client/shell/startup.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "shared/keyboard/kbb_writer.h"
#include "tests/client/display/onscreen_keyboard_fixture.h"
#include "tests/client/shell/shell_test_support.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr UINT kKey = 9239;
constexpr UINT kSized = 9241;
constexpr UINT kClosed = 9242;

KbbKeyRecord Key(const char* label, int col, int row, int type = 0, int value = 0, int width = 16) {
  KbbKeyRecord key;
  key.label = label;
  key.col = static_cast<WORD>(col);
  key.row = static_cast<WORD>(row);
  key.width = static_cast<WORD>(width);
  key.height = 14;
  key.type = static_cast<BYTE>(type);
  key.value = static_cast<WORD>(value);
  return key;
}

std::string File_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A main window that fills the screen as it is turned, and lays the
// keyboard out when told to.
LRESULT CALLBACK Screen_filling_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA) {
    MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
    Dock_keyboard_container();
  }
  if (message == 9241) Dock_keyboard_container();
  return DefWindowProcW(window, message, wParam, lParam);
}

class OnScreenKeyboardTest : public qx::test::OnScreenKeyboardFixture {
 protected:
  void SetUp() override {
    OnScreenKeyboardFixture::SetUp();
    InstallShippedFiles();
    for (const char* name : {"Em5250.KBB", "EmNum.KBB", "EmNONE.KBB"})
      PutProgramFile(name, qx::test::Shipped_file(name));
  }
  void TearDown() override {
    CloseWindows();
    if (ownDisplay_) {
      qx::window::ResetDisplaySettingsForTest();
      qx::display::Use(qx::display::MakeHeadless());
    }
    OnScreenKeyboardFixture::TearDown();
  }

  void Put(const char* name, const std::vector<KbbKeyboardRecord>& keyboards) {
    Bytes bytes;
    ASSERT_TRUE(Write_kbb_bytes(keyboards, &bytes));
    PutProgramFile(name, std::string(bytes.begin(), bytes.end()));
  }

  bool ownDisplay_ = false;
};

TEST_F(OnScreenKeyboardTest, TheShipped5250KeyboardTypesSwitchesAndReturnsFromItsShiftKeyboard) {
  ASSERT_EQ(Open(u"Em5250.KBB"), 1) << Keyboard_status_text();
  EXPECT_EQ(Got(kSized).size(), 1u);
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  Tap("q");
  Tap("Shf");
  EXPECT_EQ(Current_name(), "SHIFTALPHA");
  Tap("Q");  // a one-shot keyboard goes back after one key
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  Tap("123");
  EXPECT_EQ(Current_name(), "NUM");
  Tap("7");
  Tap("Ent");
  EXPECT_EQ(Got(kKey), (std::vector<WPARAM>{'q', 'Q', '7', 0x000A}));
  // The key naming the keyboard itself sends nothing and stays.
  Tap("123");
  EXPECT_EQ(Current_name(), "NUM");
  EXPECT_TRUE(Got(kKey).empty());
  Tap("Off");
  EXPECT_EQ(Got(kClosed).size(), 1u);
  EXPECT_FALSE(IsWindowVisible(keyboard_->Window()));
}

TEST_F(OnScreenKeyboardTest, AFileWithoutCaseLayoutsStartsWithItsFirstKeyboard) {
  ASSERT_EQ(Open(u"EmNum.KBB"), 1) << Keyboard_status_text();
  EXPECT_EQ(Current_name(), "NUM");
  Tap("5");
  EXPECT_EQ(Got(kKey), (std::vector<WPARAM>{'5'}));
  // Caps Lock does not take a numeric keyboard away.
  EXPECT_EQ(Select_keyboard_by_shift_state("CAPSLOCK"), 0);
  EXPECT_EQ(Current_name(), "NUM");
}

TEST_F(OnScreenKeyboardTest, CapsLockChoosesBetweenTheCaseLayouts) {
  ASSERT_EQ(Open(u"Em5250.KBB"), 1);
  EXPECT_EQ(Select_keyboard_by_shift_state("CAPSLOCK"), 1);
  EXPECT_EQ(Current_name(), "CAPSLOCK");
  EXPECT_EQ(Select_keyboard_by_shift_state("UNSHIFTED"), 1);
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  Tap("123");
  EXPECT_EQ(Select_keyboard_by_shift_state("CAPSLOCK"), 0);
  EXPECT_EQ(Current_name(), "NUM");
}

TEST_F(OnScreenKeyboardTest, CapsLockWithoutACapsLockKeyboardShowsTheStatusText) {
  KbbKeyboardRecord unshifted;
  unshifted.name = "UNSHIFTED";
  unshifted.keys = {Key("a", 0, 0, 0, 'a')};
  Put("Low.KBB", {unshifted});
  Select_keyboard_by_shift_state("CAPSLOCK");
  ASSERT_EQ(Open(u"Low.KBB"), 1);
  EXPECT_EQ(Current_keyboard(), -1);
  EXPECT_STREQ(Keyboard_status_text(), "No keyboard named CAPSLOCK.");
  qx::gdi::Image shown;
  ASSERT_TRUE(qx::gdi::CaptureWindow(keyboard_->KeyboardWindow(), shown));
  size_t ink = 0;
  for (int y = 0; y < std::min(50, shown.height); ++y)
    for (int x = 0; x < std::min(100, shown.width); ++x) ink += shown.At(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 20u) << "the status text is drawn";
}

TEST_F(OnScreenKeyboardTest, SwitchesSlidesFlashesAndTapsBesideTheKeys) {
  KbbKeyboardRecord first;
  first.name = "UNSHIFTED";
  first.keys = {Key("Me", 0, 0, 1, 0), Key("Two", 16, 0, 1, 1), Key("None", 32, 0, 0, 0), Key("Bad", 48, 0, 1, 7)};
  KbbKeyboardRecord second;
  second.name = "OTHER";
  second.keys = {Key("Back", 0, 0, 1, 0)};
  Put("Switch.KBB", {first, second});
  ASSERT_EQ(Open(u"Switch.KBB"), 1);
  // A switch to the current keyboard does nothing.
  Tap("Me");
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  // A key of value 0 flashes: black while held, nothing sent.
  const POINT none = Screen_point_of(Index_of("None"));
  Down(none);
  qx::gdi::Image held;
  ASSERT_TRUE(qx::gdi::CaptureWindow(keyboard_->KeyboardWindow(), held));
  const RECT rect = Keyboard_key_rect(Index_of("None"));
  EXPECT_EQ(held.At(rect.left + 2, rect.top + 2), 0x000000u);
  Up(none);
  qx::gdi::Image after;
  ASSERT_TRUE(qx::gdi::CaptureWindow(keyboard_->KeyboardWindow(), after));
  EXPECT_EQ(after.At(rect.left + 2, rect.top + 2), 0xFFFFFFu);
  EXPECT_TRUE(Got(kKey).empty());
  // Beside every key: nothing.
  Down({200, 315});
  Up({200, 315});
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  // Pressed and slid off before release: the key still acts.
  Down(Screen_point_of(Index_of("Two")));
  qx::window::InjectPointer(WM_MOUSEMOVE, {200, 315});
  Up({200, 315});
  EXPECT_EQ(Current_name(), "OTHER");
  Tap("Back");
  EXPECT_EQ(Current_name(), "UNSHIFTED");
  // A switch to a keyboard the file does not have closes the keyboard.
  Tap("Bad");
  EXPECT_STREQ(Keyboard_status_text(), "Unable to load selected keyboard.");
  EXPECT_EQ(Got(kClosed).size(), 1u);
}

TEST_F(OnScreenKeyboardTest, ToggleTwiceAndTheSameFileWithoutForce) {
  ASSERT_EQ(Open(u"Em5250.KBB"), 1);
  EXPECT_EQ(keyboard_->Show(2), 0);
  EXPECT_FALSE(IsWindowVisible(keyboard_->Window()));
  EXPECT_EQ(keyboard_->Show(2), 1);
  EXPECT_TRUE(IsWindowVisible(keyboard_->Window()));
  EXPECT_NE(GetForegroundWindow(), keyboard_->Window());
  const size_t current = static_cast<size_t>(Current_keyboard());
  const HBITMAP image = Osk().images.at(current);
  EXPECT_NE(image, nullptr);
  const std::u16string path = keyboard_->Path();
  EXPECT_EQ(keyboard_->LoadKeyboard(path.c_str(), 0), 1);
  EXPECT_EQ(Osk().images.at(current), image);
  EXPECT_EQ(keyboard_->LoadKeyboard(path.c_str(), 1), 1);
  EXPECT_NE(Osk().images.at(current), image);
}

// Drawing every keyboard of a file took most of the client's start-up,
// with the keyboard hidden: a keyboard's image is drawn when it is shown.
TEST_F(OnScreenKeyboardTest, AHiddenKeyboardIsNotDrawnAndAShownOneOnlyItsCurrentKeyboard) {
  keyboard_ = new COnScreenKeyboard;
  ASSERT_EQ(keyboard_->Create(main_, u"Em5250.KBB"), 1);
  qx::window::PumpUntilIdle();
  ASSERT_GT(Osk().images.size(), 1u);
  for (HBITMAP image : Osk().images) EXPECT_EQ(image, nullptr);
  keyboard_->Show(1);
  qx::window::PumpUntilIdle();
  const int current = Current_keyboard();
  ASSERT_GE(current, 0);
  for (size_t k = 0; k < Osk().images.size(); ++k)
    EXPECT_EQ(Osk().images[k] != nullptr, k == static_cast<size_t>(current)) << k;
}

TEST_F(OnScreenKeyboardTest, StatusTextsOfFilesThatCannotBeLoaded) {
  EXPECT_EQ(Open(u"Missing.KBB"), 0);
  EXPECT_STREQ(Keyboard_status_text(), "Keyboard Open Error.");
  PutProgramFile("Short.KBB", std::string("\x00\x02\x00\x00\x01\x09\x00", 7));
  EXPECT_EQ(keyboard_->LoadKeyboard(u"\\Program Files\\Sablirox\\Short.KBB", 0), 0);
  EXPECT_STREQ(Keyboard_status_text(), "Error reading the keyboard file.");
  EXPECT_EQ(Current_keyboard(), -1);
}

// The picture of a keyboard is its image, stretched to the keyboard area
// (the nearest source pixel); its keys still tap. A compressed picture is
// left out and the keys are drawn.
TEST_F(OnScreenKeyboardTest, APictureIsTheImageAndACompressedOneFallsBackToDrawnKeys) {
  const std::string fixtures = std::string(QX_SOURCE_DIR) + "/tests/fixtures/bmp/";
  for (const char* name : {"picture-4.bmp", "picture-rle.bmp"}) {
    const std::string bmp = File_bytes(fixtures + name);
    KbbKeyboardRecord keyboard;
    keyboard.name = "UNSHIFTED";
    keyboard.keys = {Key("a", 0, 0, 0, 'a'), Key("\\26", 16, 14, 0, 0x4D00), Key("b", 100, 30, 0, 'b')};
    keyboard.picture.assign(bmp.begin(), bmp.end());
    Put("Picture.KBB", {keyboard});
    ASSERT_EQ(Open(u"Picture.KBB"), 1) << name;
    qx::gdi::Image image;
    ASSERT_TRUE(qx::gdi::CaptureBitmap(Osk().images.at(0), image));
    const SIZE area = Keyboard_area();
    ASSERT_EQ(image.width, area.cx);
    if (std::string(name) == "picture-4.bmp") {
      qx::gdi::Image png;
      ASSERT_TRUE(qx::gdi::ReadPng(fixtures + "picture.png", png));
      qx::gdi::Image expected;
      expected.width = area.cx;
      expected.height = area.cy;
      for (int y = 0; y < area.cy; ++y)
        for (int x = 0; x < area.cx; ++x)
          expected.pixels.push_back(png.At(x * png.width / area.cx, y * png.height / area.cy));
      EXPECT_EQ(qx::gdi::CompareImages(image, expected, 0).differentPixels, 0u);
    } else {
      // Drawn keys: a black frame round each, and the arrow's shaft.
      const RECT a = Keyboard_key_rect(0);
      EXPECT_EQ(image.At(a.left + 3, a.bottom), 0x000000u);
      EXPECT_EQ(image.At(a.left + 3, a.top + 3), 0xFFFFFFu);
      const RECT arrow = Keyboard_key_rect(1);
      const int cy = (arrow.top + arrow.bottom) / 2;
      const int cx = (arrow.left + arrow.right) / 2;
      EXPECT_EQ(image.At(cx - 4, cy), 0x000000u);
      EXPECT_EQ(image.At(cx + 4, cy), 0x000000u);
      EXPECT_EQ(image.At(cx, cy - 5), 0xFFFFFFu);
    }
    Tap("b");
    EXPECT_EQ(Got(kKey), (std::vector<WPARAM>{'b'})) << name;
  }
}

// Turned from 480x320 to 320x480 with the keyboard shown: the keyboard is
// drawn again at the narrow screen's scale, within its width, and its keys
// are where they are drawn.
TEST_F(OnScreenKeyboardTest, ATurnedScreenRedrawsTheKeyboardAtItsNewScale) {
  ownDisplay_ = true;
  qx::display::Use(qx::display::MakeHeadless(480, 320));
  qx::window::ResetDisplaySettingsForTest();
  SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Screen_filling_proc));
  MoveWindow(main_, 0, 0, 480, 320, TRUE);
  ASSERT_EQ(Open(u"EmNONE.KBB"), 1) << Keyboard_status_text();
  ASSERT_EQ(Keyboard_area().cx, 480);
  Got(kSized);
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_90;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  // The window it serves is told to lay itself out again.
  EXPECT_FALSE(Got(kSized).empty());
  const SIZE area = Keyboard_area();
  EXPECT_LT(area.cx, 320);
  ASSERT_EQ(Osk().images.size(), Osk().file.keyboards.size());
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::CaptureBitmap(Osk().images.at(Current_keyboard()), image));
  EXPECT_EQ(image.width, area.cx);
  EXPECT_EQ(image.height, area.cy);
  // What the container a person sees shows is what a keyboard loaded on
  // the turned screen shows, and white beside it.
  RECT container;
  GetWindowRect(keyboard_->Window(), &container);
  EXPECT_EQ(container.right - container.left, 320);
  qx::gdi::Image seen;
  ASSERT_TRUE(qx::display::Current().WithSurface(
      keyboard_->Window(),
      [](qx::display::Surface& surface, void* context) {
        auto& image = *static_cast<qx::gdi::Image*>(context);
        image.width = surface.width;
        image.height = surface.height;
        image.pixels = surface.pixels;
      },
      &seen));
  const std::u16string path = keyboard_->Path();
  ASSERT_EQ(keyboard_->LoadKeyboard(path.c_str(), 1), 1);
  qx::window::PumpUntilIdle();
  qx::gdi::Image fresh;
  ASSERT_TRUE(qx::gdi::CaptureWindow(keyboard_->KeyboardWindow(), fresh));
  ASSERT_EQ(seen.width, fresh.width);
  ASSERT_EQ(seen.height, fresh.height);
  EXPECT_EQ(qx::gdi::CompareImages(seen, fresh, 0).differentPixels, 0u);
  EXPECT_EQ(seen.At(area.cx + 10, 5), 0xFFFFFFu);
  // Its keys are where they are drawn.
  for (const char* label : {"Config", "Turn", "Off"}) EXPECT_LE(Keyboard_key_rect(Index_of(label)).right, area.cx);
  Tap("Info");
  EXPECT_EQ(Got(kKey).size(), 1u);
}

}  // namespace
