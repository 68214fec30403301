// The shell's screens and buttons in front of a person: Sablirox on the sdl
// display of a desktop in memory (Xvfb), used with the desktop's keys and
// mouse (XTest). The link-sessions screen behind its key and access code,
// and a button a VT host puts on the screen, pressed with the mouse, whose
// answer the host receives. What the display showed at each step is kept
// beside the test's scratch files (link-*.png, button-*.png).
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/client/client_device.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A push button's face as the display draws it.
constexpr uint32_t kButtonFace = 0xC0C0C0;

class ShellOnSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("shell-on-sdl");
    std::string why;
    if (!server_.Start(800, 600, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(x_.Open(server_.Name()));
  }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      EndOf(pid_, 20);
    }
    x_.Close();
    host_.Stop();
  }
  // Starts the client with these arguments; its window on the desktop.
  void Start(const std::vector<std::string>& arguments) {
    snapshot_ = folder_ + "/painted.png";
    std::vector<std::string> command = {QX_SABLIROX};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ = StartProgram(command, {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(),
                                  "QX_DISPLAY=sdl", "QX_SCREEN=480x320", "QX_DISPLAY_SNAPSHOT=" + snapshot_});
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(WaitFor([&] { return (shown_ = x_.Shown()) != 0; })) << "no window on the desktop";
    ASSERT_TRUE(WaitFor([&] { return Logged("Start-up: main loop"); })) << Read(log_).substr(0, 4000);
  }
  bool Logged(const std::string& text) const { return Read(log_).find(text) != std::string::npos; }
  // How often the log holds the text.
  int Count(const std::string& text) const {
    const std::string log = Read(log_);
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // What the desktop shows once two looks a moment apart agree, kept as
  // `name`.
  qx::gdi::Image Settled(const std::string& name) {
    qx::gdi::Image picture = x_.Picture(shown_);
    WaitFor([&] {
      const qx::gdi::Image again = x_.Picture(shown_);
      const bool same = qx::gdi::CompareImages(again, picture, 0).differentPixels == 0;
      picture = again;
      return same;
    });
    qx::gdi::WritePng(picture, folder_ + "/" + name);
    return picture;
  }
  // Waits until the desktop shows something other than `before`.
  bool Changes(const qx::gdi::Image& before) {
    return WaitFor([&] {
      const qx::gdi::ImageDifference difference = qx::gdi::CompareImages(x_.Picture(shown_), before, 0);
      return !difference.sameSize || difference.differentPixels > 0;
    });
  }
  void Type(const std::string& text) {
    for (char c : text) x_.Tap(c == '\r' ? XK_Return : static_cast<KeySym>(c));
  }

  std::string folder_;
  std::string log_;
  std::string snapshot_;
  PeerProcess host_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
  Window shown_ = 0;
};

TEST_F(ShellOnSdl, SessionsAreLinkedOnTheLinkScreen) {
  Make_client_device_files(folder_, QX_SABLIROX);
  log_ = folder_ + "/device/Program Files/Sablirox/qxlog.log";
  Start({"/nohost"});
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
  const qx::gdi::Image asked = Settled("link-password.png");
  Type("qz\r");
  ASSERT_TRUE(Changes(asked));
  Settled("link-range.png");
  Type("2\r3\r");
  ASSERT_TRUE(WaitFor([&] { return Logged("Sessions 2-3 linked"); })) << Read(log_).substr(0, 8000);
  Settled("link-done.png");
  // Asked again, the screen offers to end the link.
  ASSERT_TRUE(linkKey());
  Settled("link-end.png");
  Type("y");
  ASSERT_TRUE(WaitFor([&] { return Logged("Sessions are no longer linked"); }));
}

TEST_F(ShellOnSdl, AButtonTheHostPutsOnTheScreenAnswersTheMouse) {
  if (const std::string missing = Telnetd_host_missing(); !missing.empty()) GTEST_SKIP() << missing;
  // The host shows a line, waits until the test asks for the button, puts
  // it on the screen and keeps the bytes the press sends back.
  const unsigned short port = Start_telnetd_host(host_, folder_,
                                                 "stty raw -echo\nprintf 'READY\\r\\n'\ntouch ready\n"
                                                 "while [ ! -e go ]; do sleep 0.05; done\n"
                                                 "printf '\\033X%%BTN:1;4;2;20;Press me\\033\\\\'\n"
                                                 "head -c 18 > reply.part\nmv reply.part reply.bin\nsleep 60\n");
  ASSERT_NE(port, 0) << Read(folder_ + "/socat.txt");
  log_ = Make_client_device(folder_, QX_SABLIROX, "vt-host", port, "VT220");
  Start({"/profile", "vt-host"});
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder_ + "/ready"); })) << Read(log_).substr(0, 6000);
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
  ASSERT_TRUE(WaitFor([&] { return findButton(x_.Picture(shown_)); })) << "no button appeared";
  ASSERT_TRUE(findButton(Settled("button-shown.png")));
  const POINT origin = x_.Origin(shown_);
  x_.Click(origin.x + (button.left + button.right) / 2, origin.y + (button.top + button.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder_ + "/reply.bin"); })) << Read(log_).substr(0, 8000);
  EXPECT_EQ(Read(folder_ + "/reply.bin"), "\x1BX%BTN:?Press me\x1B\\");
}

#else

TEST(ShellOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
