// The options menu in front of a person: Sablirox on the sdl display of a
// desktop in memory (Xvfb), opened with the menu key (Ctrl+]) on the
// desktop's keyboard (XTest). What the desktop showed is kept beside the
// test's scratch files.
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class MenuOnSdl : public ClientOnSdl {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("menu-on-sdl"); }
  std::string Log() { return ReadWholeFile(log_).substr(0, 12000); }
};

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

#else

TEST(MenuOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
