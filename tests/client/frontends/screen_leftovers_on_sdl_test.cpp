// What stays on the sdl display once its reason is gone: Sablirox under
// Xvfb with a VT session behind telnetd and a WEB session on a page socat
// serves, switched between as the session menu does. The banner naming the
// session, its box over a page and the menu bar a page's navigation showed
// leave the screen to the session. Pictures stay beside the scratch files.
#include <algorithm>
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "platform/fs/fs.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

// The session banner's green and the grey of the menu bar and of a message
// box over a page.
constexpr uint32_t kBannerGreen = 0x00FF00;
constexpr uint32_t kBarGrey = 0xC0C0C0;
// No character of a host row nor anything on the page is this wide in one
// colour.
constexpr int kWideRun = 100;
// The first command of the session menu's items.
constexpr WPARAM kFirstSessionCommand = 41000;

class LeftoversOnSdl : public ClientOnSdl {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("leftovers-on-sdl"); }
  void TearDown() override {
    ClientOnSdl::TearDown();
    web_.Stop();
  }

  // A page served by socat, one answer per connection.
  void Start_web() {
    const std::string socat = Find_program("socat");
    if (socat.empty()) GTEST_FAIL() << "needs socat (Debian socat)";
    std::ofstream(folder_ + "/page.http", std::ios::binary)
        << "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
           "<html><body><h3>Web Form</h3><form>Name <input name=\"n\"><br>Code <input name=\"c\"></form>"
           "</body></html>";
    const std::string serve = folder_ + "/serve.sh";
    std::ofstream(serve) << "#!/bin/sh\nwhile IFS= read -r line; do case \"$line\" in \"$(printf '\\r')\"|'') "
                            "break;; esac; done\ncat '"
                         << folder_ << "/page.http'\n";
    std::filesystem::permissions(serve, std::filesystem::perms::owner_all);
    webPort_ = web_.KeepPort();
    ASSERT_TRUE(web_.Start({socat, "TCP-LISTEN:" + std::to_string(webPort_) + ",bind=127.0.0.1,reuseaddr,fork",
                            "EXEC:" + serve},
                           folder_ + "/web.txt"));
    ASSERT_TRUE(web_.WaitListening(webPort_));
  }

  // Session 1 on the VT host at start, session 2 on the page once shown.
  void Start_both() {
    Start_host("i=0; while [ $i -lt 30 ]; do echo \"HOST ROW $i\"; i=$((i+1)); done; touch ready; sleep 60\n");
    if (HasFatalFailure() || IsSkipped()) return;
    Start_web();
    if (HasFatalFailure() || IsSkipped()) return;
    log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, "VT220");
    std::ofstream(folder_ + "/device/Program Files/Sablirox/Config/profiles.dat", std::ios::binary)
        << "[profile]\r\nserver_alias_name=vt\r\nserver_ip_address=127.0.0.1\r\nport_number=" << port_
        << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession=1\r\n\r\n[profile]\r\nserver_alias_name=web\r\n"
           "telnet_terminal_type=WEB\r\nszWebAddress=http://127.0.0.1:"
        << webPort_ << "/start.htm\r\nnAutoLaunchSession=2\r\n";
    Run_client({});
    if (HasFatalFailure() || IsSkipped()) return;
    qx::fs::SetDeviceRoot(folder_ + "/device");
    ASSERT_TRUE(WaitFor([&] { return Exists("ready") && Logged(" 1:Session 1"); })) << Log();
  }

  // Switches as the session menu's item for the session does.
  void Switch_to(int session) {
    ASSERT_TRUE(WaitFor([&] {
      HWND window = FindWindowW(u"Sablirox", u"Sablirox");
      return window && PostMessageW(window, WM_COMMAND, kFirstSessionCommand + WPARAM(session), 0);
    }));
    const std::string banner = " 1:Session " + std::to_string(session + 1);
    ASSERT_TRUE(WaitFor([&] { return Count(banner) > shown_[session]; })) << Log();
    ++shown_[session];
  }

  // The longest run of one colour in a row of the picture the desktop shows,
  // at or below `from`.
  int Widest(uint32_t colour, int from = 0) {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    int widest = 0;
    for (int y = from; y < picture.height; ++y)
      for (int x = 0, run = 0; x < picture.width; ++x) {
        run = picture.At(x, y) == colour ? run + 1 : 0;
        widest = std::max(widest, run);
      }
    return widest;
  }

  size_t Count(const std::string& text) {
    const std::string log = ReadWholeFile(log_);
    size_t times = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++times;
    return times;
  }
  // Where the terminal's screen ended when it was last laid out.
  std::string Last_layout() {
    const std::string log = ReadWholeFile(log_);
    const size_t at = log.rfind("Screen Top=");
    return at == std::string::npos ? "" : log.substr(at, log.find_first_of("\r\n", at) - at);
  }
  std::string Log() { return ReadWholeFile(log_).substr(0, 20000); }

  PeerProcess web_;
  unsigned short webPort_ = 0;
  size_t shown_[4] = {1, 0, 0, 0};
};

// A switch names the session in a banner, which goes once its few seconds
// are over, over the host's rows and over a page; the page's navigation
// leaves no menu bar under the page nor under the VT session's rows.
TEST_F(LeftoversOnSdl, BannersAndAPagesMenuBarLeaveOnceTheirReasonIsGone) {
  Start_both();
  if (HasFatalFailure() || IsSkipped()) return;
  Switch_to(1);
  ASSERT_TRUE(WaitFor([&] { return Logged("DISPID_DOCUMENTCOMPLETE"); })) << Log();
  EXPECT_TRUE(WaitFor([&] { return Widest(kBarGrey) < kWideRun; }))
      << "a grey box or bar stays over the page: " << Widest(kBarGrey) << " pixels wide";
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/page.png");
  Switch_to(0);
  EXPECT_TRUE(WaitFor([&] { return Widest(kBannerGreen) < kWideRun; }))
      << "the banner stays: " << Widest(kBannerGreen) << " pixels wide";
  EXPECT_EQ(Last_layout(), "Screen Top=0 Bottom=320") << "the host's rows lose the bottom of the screen";
  EXPECT_LT(Widest(kBarGrey), kWideRun) << "a grey bar covers the host's rows";
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/host.png");
}

// A whole 80x24 host screen leaves a margin above and below its rows on an
// 800x480 screen: once the host's screen shows, nothing of the splash
// picture stays there.
TEST_F(LeftoversOnSdl, NothingOfTheSplashStaysAroundAWholeHostScreen) {
  Start_host("printf '\\033[H\\033[2J'; echo QX-CLEARED; touch ready; sleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, "VT220");
  Run_client({"/profile", kProfile}, "800x480");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready") && Logged("Start-up: main loop"); })) << Log();
  // The rows above the first cell and below the last (24 rows of 19 pixels).
  constexpr int kMargin = (480 - 24 * 19) / 2;
  int lit = 0;
  EXPECT_TRUE(WaitFor([&] {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    lit = 0;
    for (int y = 0; y < picture.height; ++y)
      if (y < kMargin || y >= picture.height - kMargin)
        for (int x = 0; x < picture.width; ++x) lit += picture.At(x, y) != 0;
    return picture.height == 480 && lit == 0;
  })) << lit << " pixels lit in the margins";
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/whole.png");
}

#else

TEST(LeftoversOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
