// The shell's screens and buttons in front of a person: Sablirox on the sdl
// display of a desktop in memory (Xvfb), used with the desktop's keys and
// mouse (XTest). The link-sessions screen behind its key and access code,
// and a button a VT host puts on the screen, pressed with the mouse, whose
// answer the host receives. What the display showed at each step is kept
// beside the test's scratch files (link-*.png, button-*.png).
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/config/termcfg_writer.h"
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

// The height of a terminal row on the 480x320 screen.
constexpr int kRowHeight = 19;
// A push button's face as the display draws it.
constexpr uint32_t kButtonFace = 0xC0C0C0;

class ShellOnSdl : public ClientOnSdl {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("shell-on-sdl"); }

  // How often the log holds the text.
  int Count(const std::string& text) const {
    const std::string log = ReadWholeFile(log_);
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // What the desktop shows once two looks a moment apart agree, kept as
  // `name`.
  qx::gdi::Image Settled(const std::string& name) {
    qx::gdi::Image picture = x_.Picture(x_.Shown());
    WaitFor([&] {
      const qx::gdi::Image again = x_.Picture(x_.Shown());
      const bool same = qx::gdi::CompareImages(again, picture, 0).differentPixels == 0;
      picture = again;
      return same;
    });
    qx::gdi::WritePng(picture, folder_ + "/" + name);
    return picture;
  }
  // Whether the picture's rows from `top` up to `bottom` show only the
  // terminal's black.
  static bool Blank(const qx::gdi::Image& picture, int top, int bottom) {
    if (picture.height < bottom) return false;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.At(x, y) != 0) return false;
    return true;
  }
  void Type(const std::string& text) {
    for (char c : text) x_.Tap(c == '\r' ? XK_Return : static_cast<KeySym>(c));
  }
};

TEST_F(ShellOnSdl, SessionsAreLinkedOnTheLinkScreen) {
  Make_client_device_files(folder_, QX_SABLIROX);
  log_ = folder_ + "/device/Program Files/Sablirox/qxlog.log";
  Run_client({"/nohost"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Logged("Start-up: main loop"); })) << ReadWholeFile(log_).substr(0, 4000);
  Settled("link-start.png");
  // Alt+L is the key that links sessions.
  auto linkKey = [&] {
    const int screens = Count("Link sessions screen");
    x_.Key(XK_Alt_L, true);
    x_.Tap(XK_l);
    x_.Key(XK_Alt_L, false);
    return WaitFor([&] { return Count("Link sessions screen") > screens; });
  };
  ASSERT_TRUE(linkKey()) << "the link screen did not show";
  Settled("link-password.png");
  Type("qz\r");
  // The range screen replaces the password's: its third row, where the
  // stars were, is empty.
  ASSERT_TRUE(WaitFor([&] { return Blank(x_.Picture(x_.Shown()), 2 * kRowHeight, 3 * kRowHeight); }));
  Settled("link-range.png");
  Type("2\r3\r");
  ASSERT_TRUE(WaitFor([&] { return Logged("Sessions 2-3 linked"); })) << ReadWholeFile(log_).substr(0, 8000);
  Settled("link-done.png");
  // Asked again, the screen offers to end the link.
  ASSERT_TRUE(linkKey());
  Settled("link-end.png");
  Type("y");
  ASSERT_TRUE(WaitFor([&] { return Logged("Sessions are no longer linked"); }));
}

TEST_F(ShellOnSdl, AButtonTheHostPutsOnTheScreenAnswersTheMouse) {
  // The host shows a line, waits until the test asks for the button, puts
  // it on the screen and keeps the bytes the press sends back.
  Start_host("stty raw -echo\nprintf 'READY\\r\\n'\ntouch ready\n"
             "while [ ! -e go ]; do sleep 0.05; done\n"
             "printf '\\033X%%BTN:1;4;2;20;Press me\\033\\\\'\n"
             "head -c 18 > reply.part\nmv reply.part reply.bin\nsleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 6000);
  std::ofstream(folder_ + "/go");
  // The button is where the display shows a button's face: a block of
  // light grey (text drawn in that grey is far from filling its box).
  RECT button{};
  const auto findButton = [&](const qx::gdi::Image& picture) {
    int left = picture.width, top = picture.height, right = -1, bottom = -1, face = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (picture.At(x, y) != kButtonFace) continue;
        ++face;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    button = {left, top, right, bottom};
    return right - left > 20 && bottom - top > 4 && face * 10 >= (right - left + 1) * (bottom - top + 1) * 7;
  };
  ASSERT_TRUE(WaitFor([&] { return findButton(x_.Picture(x_.Shown())); })) << "no button appeared";
  ASSERT_TRUE(findButton(Settled("button-shown.png")));
  const POINT origin = x_.Origin(x_.Shown());
  x_.Click(origin.x + (button.left + button.right) / 2, origin.y + (button.top + button.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return Exists("reply.bin"); })) << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/reply.bin"), "\x1BX%BTN:?Press me\x1B\\");
}

// The background switch configured as Ctrl and Tab: pressed on the
// desktop's keyboard, the program hides its window (the device screen
// shows nothing of it) and, pressed again, shows it in front.
TEST_F(ShellOnSdl, TheBackgroundSwitchHidesTheProgramAndBringsItBack) {
  const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
  log_ = program + "/qxlog.log";
  std::ofstream(program + "/Config/TERMCFG.BIN", std::ios::binary) << Termcfg_file({{9, 72, std::string(1, '\x12')}});
  Run_client({"/nohost"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Logged("Start-up: main loop"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_FALSE(Blank(Settled("switch-front.png"), 0, 40)) << "the program's first lines";
  // The program looks at the keys at its 50 ms timer ticks and says nothing
  // when it sees them up: like a person's, the keys are held until it has
  // switched and stay up a moment before they are pressed again (once more
  // when a busy machine let a release pass unseen).
  const auto press = [&](const char* seen) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      x_.Key(XK_Control_L, true);
      x_.Key(XK_Tab, true);
      WaitFor([&] { return Count(seen) == 1; }, 3);
      x_.Key(XK_Tab, false);
      x_.Key(XK_Control_L, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (Count(seen) == 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(press("Switching to background state.")) << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_TRUE(WaitFor([&] { return Blank(x_.Picture(x_.Shown()), 0, 320); })) << "the program's window is hidden";
  Settled("switch-back.png");
  ASSERT_TRUE(press("Switching to foreground state.")) << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_TRUE(WaitFor([&] { return !Blank(x_.Picture(x_.Shown()), 0, 40); })) << "the program is shown again";
  EXPECT_TRUE(WaitFor([&] { return Count("AppBecomesForeground()") >= 2; })) << "and is in the foreground";
  Settled("switch-front-again.png");
}

#else

TEST(ShellOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
