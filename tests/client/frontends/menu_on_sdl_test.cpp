// The options menu in front of a person: Sablirox on the sdl display of a
// desktop in memory (Xvfb), opened with the menu key (Ctrl+]) on the
// desktop's keyboard (XTest). What the desktop showed is kept beside the
// test's scratch files.
#include <algorithm>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

// A marked menu item is drawn in the selection colour.
constexpr uint32_t kMarked = 0x000080;

class MenuOnSdl : public ClientOnSdl {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("menu-on-sdl"); }
  std::string Log() { return ReadWholeFile(log_).substr(0, 12000); }
  // The lowest row of the desktop's picture showing the marked item; -1
  // when none does.
  int Marked_bottom() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    int bottom = -1, pixels = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.At(x, y) == kMarked) {
          bottom = y;
          ++pixels;
        }
    return pixels > 200 ? bottom : -1;
  }
};

// The options menu is taller than the 320-pixel screen: Up from its first
// item goes round to Exit, which is shown marked at the menu's foot, and
// Return on it ends the client.
TEST_F(MenuOnSdl, EveryItemOfTheOptionsMenuIsShownWhenItIsMarked) {
  Make_client_device_files(folder_, QX_SABLIROX);
  log_ = folder_ + "/device/Program Files/Sablirox/qxlog.log";
  Run_client({"/nohost"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Logged("Start-up: main loop"); })) << Log();
  x_.Key(XK_Control_L, true);
  x_.Tap(XK_bracketright);
  x_.Key(XK_Control_L, false);
  int first = -1;
  ASSERT_TRUE(WaitFor([&] { return (first = Marked_bottom()) >= 0; })) << "no menu: " << Log();
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/menu.png");
  x_.Tap(XK_Up);
  EXPECT_TRUE(WaitFor([&] { return Marked_bottom() > first + 100; })) << "the marked Exit is not on the screen";
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/menu-exit.png");
  x_.Tap(XK_Return);
  EXPECT_EQ(EndOf(pid_, 30), 0) << Log();
  pid_ = 0;
}

// Ctrl is let go while the menu is open, so its release goes to the menu:
// the letter typed once the menu is gone reaches the host as itself.
TEST_F(MenuOnSdl, TheMenuKeysCtrlIsNotHeldOnceItIsLetGo) {
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'MENU PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Log();
  x_.Key(XK_Control_L, true);
  x_.Tap(XK_bracketright);
  ASSERT_TRUE(WaitFor([&] { return Logged("Menu key: options menu"); })) << Log();
  x_.Key(XK_Control_L, false);
  x_.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return Logged("Menu closed"); })) << Log();
  x_.Tap(XK_a);
  x_.Tap(XK_period);
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); })) << Log();
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "61\n") << "0x01 is Ctrl+A";
}

// The battery stands in the 240x320 screen's top left corner; About, a
// dialog centred below the screen's top, would have it at its tab's corner:
// while the dialog waits the battery is not drawn, and it is back once the
// dialog is answered.
TEST_F(MenuOnSdl, TheBatteryStepsAsideWhileADialogWaits) {
  Start_host("stty raw -echo\nprintf 'READY\\r\\n'; touch ready\nsleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, "VT220");
  const std::string program = folder_ + "/device/Program Files/Sablirox";
  for (const char* file : {"Ormidev.so", "Ormidev.res"})
    std::filesystem::copy_file(std::filesystem::path(QX_SABLIROX).parent_path() / file, program + "/" + file);
  Run_client({"/profile", kProfile}, "240x320");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Log();
  // The battery's orange flash in the corner's pixels.
  const auto battery = [&] {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    int orange = 0;
    for (int y = 0; y < std::min(16, picture.height); ++y)
      for (int x = 0; x < std::min(16, picture.width); ++x) {
        const uint32_t c = picture.At(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        orange += r > 200 && g > 90 && g < 210 && b < 100;
      }
    return orange;
  };
  ASSERT_TRUE(WaitFor([&] { return battery() > 3; })) << "no battery in the corner: " << Log();
  x_.Key(XK_Control_L, true);
  x_.Tap(XK_bracketright);
  x_.Key(XK_Control_L, false);
  ASSERT_TRUE(WaitFor([&] { return Marked_bottom() >= 0; })) << "no menu: " << Log();
  x_.Tap(XK_a);
  // About: the dialog's grey face over most of the screen.
  const auto about = [&] {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    int face = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) face += (picture.At(x, y) & 0xFFFFFF) == 0xC0C0C0;
    return face > picture.width * picture.height / 2;
  };
  ASSERT_TRUE(WaitFor(about)) << "no About: " << Log();
  EXPECT_TRUE(WaitFor([&] { return battery() == 0; })) << "the battery stays at the dialog's corner: " << Log();
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/about.png");
  x_.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !about(); })) << "About stays: " << Log();
  EXPECT_TRUE(WaitFor([&] { return battery() > 3; })) << "the battery is not back: " << Log();
}

// Text typed at once behind the key that closes a Screen Capture dialog
// reaches the host whole, each key a single time: after the file chooser's
// Save and after the Yes that stops the capture.
TEST_F(MenuOnSdl, TextTypedBehindTheCaptureDialogsCloseReachesTheHostOnce) {
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'READY\\r\\n'; touch ready\nkey\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Log();
  const auto dialogs = [&] {
    const std::string log = ReadWholeFile(log_);
    size_t count = 0;
    for (size_t at = log.find("AppSubWindowGetsFocus"); at != std::string::npos;
         at = log.find("AppSubWindowGetsFocus", at + 1))
      ++count;
    return count;
  };
  // The capture item (its letter r) from the menu, then Return on the
  // dialog it opens and the text at once behind it.
  const auto capture = [&](const char* text) {
    const size_t before = dialogs();
    x_.Key(XK_Control_L, true);
    x_.Tap(XK_bracketright);
    x_.Key(XK_Control_L, false);
    ASSERT_TRUE(WaitFor([&] { return Marked_bottom() >= 0; })) << "no menu: " << Log();
    x_.Tap(XK_r);
    ASSERT_TRUE(WaitFor([&] { return dialogs() > before; })) << "no dialog: " << Log();
    x_.Tap(XK_Return);
    for (const char* c = text; *c; ++c) x_.Tap(*c == ' ' ? XK_space : *c == '.' ? XK_period : static_cast<KeySym>(*c));
  };
  capture("echo hello.");
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); })) << Log();
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "6563686f2068656c6c6f\n");
  capture("echo again.");
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/keys.txt").size() > 22; })) << Log();
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "6563686f2068656c6c6f\n6563686f20616761696e\n");
}

#else

TEST(MenuOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
