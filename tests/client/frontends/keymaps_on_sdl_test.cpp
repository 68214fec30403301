// Multi-tap keys as a person uses them: Sablirox on the sdl display of a
// desktop in memory (Xvfb) with an Alpha.kmt beside the program, a VT220
// session to a program behind Debian's telnetd on loopback, and the keys
// pressed on the desktop (XTest). The program writes the bytes it got; the
// taps must arrive as the letters they commit. What the client painted in
// alpha mode is kept beside the test's scratch files (alpha.png).
#include <filesystem>
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

using KeymapsOnSdl = ClientOnSdl;

TEST_F(KeymapsOnSdl, AlphaTapsReachTheHostAsTheLettersTheyCommit) {
  // The host writes, in hexadecimal, the bytes of a run of keys up to a
  // full stop.
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'TAP PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220", [](const std::string& program) {
    std::ofstream(program + "/Alpha.kmt") << "; Letters on the digit keys\r\n"
                                             "ModeKey = 0x70 ; F1\r\n"
                                             "0x32 = 0x41, 0x42, 0x43\r\n"
                                             "0x33 = 0x44, 0x45, 0x46\r\n"
                                             "0x30 = U0x00E4\r\n"
                                             "0x31 = 0xBE\r\n";
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Read_file(log_).substr(0, 4000);
  x_.Tap(XK_F1);
  // Two taps of 2 and a pause: "b".
  x_.Tap(XK_2);
  x_.Tap(XK_2);
  ASSERT_TRUE(WaitFor([&] { return Logged("Timeout - Alpha keypress of 'B' (0x42) assumed"); }));
  Keep_picture("alpha.png");
  // Two taps of 3, then 0 commits "e" at once and gives its one character;
  // 1 gives the full stop that ends the host's read.
  x_.Tap(XK_3);
  x_.Tap(XK_3);
  x_.Tap(XK_0);
  x_.Tap(XK_1);
  ASSERT_TRUE(WaitFor([&] { return Exists("keys.txt"); })) << Read_file(log_).substr(0, 4000);
  ASSERT_TRUE(WaitFor([&] { return !Read_file(folder_ + "/keys.txt").empty(); }));
  EXPECT_EQ(Read_file(folder_ + "/keys.txt"), "6265e4\n");
}

#else

TEST(KeymapsOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
