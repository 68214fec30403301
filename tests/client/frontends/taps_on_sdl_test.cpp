// Taps as a person makes them: Sablirox on the sdl display of a desktop in
// memory (Xvfb), a VT220 host behind telnetd whose screen is all "[Enter]"
// items, and the desktop's mouse (XTest). A single click highlights the
// item under it (picture highlight.png, beside the test's scratch files),
// a double click sends Return (picture after.png).
#include <chrono>
#include <string>
#include <thread>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class TapsOnSdl : public ClientOnSdl {
 protected:
  // A press and a release of the left button at a desktop position.
  void Click(int x, int y) {
    Display* x11 = x_.Get();
    XTestFakeMotionEvent(x11, DefaultScreen(x11), x, y, CurrentTime);
    XTestFakeButtonEvent(x11, 1, True, CurrentTime);
    XTestFakeButtonEvent(x11, 1, False, CurrentTime);
    XFlush(x11);
  }
  // Keeps what the client painted a moment after the last event, for a
  // person to look at (the highlight lasts the double-click time, 500 ms);
  // nothing is judged on it.
  void Picture(const char* name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Keep_picture(name);
  }
};

TEST_F(TapsOnSdl, ADoubleClickOnABracketedEnterSendsReturn) {
  std::string rows;
  for (int i = 0; i < 10; ++i) rows += "[Enter] ";
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf '\\033[2J\\033[H'\n" +
             "i=0; while [ $i -lt 20 ]; do printf '" + rows + "\\r\\n'; i=$((i+1)); done\n" +
             "touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  const Window window = x_.Shown();
  const POINT origin = x_.Origin(window);
  const SIZE size = x_.SizeOf(window);
  // A third of the way down the window: on one of the item rows.
  const int x = origin.x + size.cx / 3;
  const int y = origin.y + size.cy / 4;
  WaitFor([] { return false; }, 1);  // the host's rows on the screen
  Click(x, y);
  Picture("highlight.png");
  WaitFor([] { return false; }, 1);  // the highlight has ended
  Click(x, y);
  Click(x, y);  // the two clicks within the double-click time
  x_.Tap(XK_period);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/keys.txt") == "0d\n"; }))
      << ReadWholeFile(folder_ + "/keys.txt") << ReadWholeFile(log_).substr(0, 4000);

  Picture("after.png");
}

#else

TEST(TapsOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
