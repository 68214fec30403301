// Sablirox as a person runs it: `Sablirox /nohost` on the sdl display of a
// desktop in memory (Xvfb) and on the text display of a terminal in memory
// (tmux). Each test starts the program in a device root of its own, with
// its log on, and ends it by its process id if it has not ended by itself.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/client/frontends/client_in_terminal.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
// What the terminal window logs of the keys it gets, and a text the first
// screen of a client without host shows. A key that types a character
// reaches the window as that character and its key-up: its key-down is
// not dispatched.
constexpr char kKeyA[] = "WM_KEYUP: 0x0041";
constexpr char kCharA[] = "WM_CHAR: 0x0061";
constexpr char kKeyF5[] = "WM_KEYDOWN: 0x0074";
constexpr char kScreenText[] = "No host connection";
// Logged when the client has its windows and runs its main loop.
constexpr char kRunning[] = "Start-up: main loop";
// What a client says at start while the parts that draw its screen and take
// its keys are stand-ins; the tests that need them wait for them.
constexpr const char* kPartsNeeded[] = {"The terminal display is not available yet",
                                         "The emulator objects is not available yet"};

// A device root whose program folder has a log configuration that writes
// everything.
class ClientRun {
 public:
  ClientRun() : folder_(MakeScratchFolder("client")) {
    const std::string program = folder_ + "/device/Program Files/Sablirox";
    std::filesystem::create_directories(program);
    std::ofstream(program + "/qxlogcfg.txt") << "level=0\r\nfilter=0xFFFFFFFF\r\nmax=8000000\r\n";
    log_ = program + "/qxlog.log";
    // The files the client ships beside its program.
    for (const char* file : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN", "KeyMap.asc"})
      std::filesystem::copy_file(std::filesystem::path(QX_SABLIROX).parent_path() / file, program + "/" + file);
  }
  const std::string& Folder() const { return folder_; }
  std::string Root() const { return folder_ + "/device"; }
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  // The first part the screen and the keys need that the client does not
  // have yet, once it has started its main loop; empty when it has them all.
  std::string MissingPart() const {
    if (!WaitFor([&] { return Logged(kRunning); })) return "a main loop";
    for (const char* notice : kPartsNeeded)
      if (Logged(notice)) return notice;
    return {};
  }

 private:
  std::string folder_;
  std::string log_;
};

#ifdef QX_WITH_SDL_AND_XTEST

class ClientOnSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server_.Start(800, 600, why)) GTEST_FAIL() << why;
    ASSERT_TRUE(x_.Open(server_.Name()));
    snapshot_ = run_.Folder() + "/shown.png";
    pid_ = StartProgram({QX_SABLIROX, "/nohost"},
                        {"QX_DEVICE_ROOT=" + run_.Root(), "DISPLAY=" + server_.Name(), "QX_DISPLAY=sdl",
                         "QX_SCREEN=240x320", "QX_DISPLAY_SNAPSHOT=" + snapshot_});
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(WaitFor([&] { return (shown_ = x_.Shown()) != 0; })) << "no window on the desktop";
  }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      EndOf(pid_, 20);
    }
    x_.Close();
  }

  // Waits until the desktop shows the picture the client painted.
  ::testing::AssertionResult ShowsWhatWasPainted() {
    qx::gdi::ImageDifference difference;
    bool read = false;
    if (WaitFor([&] {
          qx::gdi::Image painted;
          read = qx::gdi::ReadPng(snapshot_, painted);
          if (!read) return false;
          difference = qx::gdi::CompareImages(x_.Picture(shown_), painted, 0);
          return difference.sameSize && difference.differentPixels == 0;
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (read ? "" : "no snapshot; ") << "same size " << difference.sameSize
                                         << ", " << difference.differentPixels << " pixels differ";
  }

  ClientRun run_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
  Window shown_ = 0;
  std::string snapshot_;
};

TEST_F(ClientOnSdl, ItsScreenIsShownInAWindowOfTheSetSize) {
  SIZE size = x_.SizeOf(shown_);
  EXPECT_EQ(size.cx, kWidth);
  EXPECT_EQ(size.cy, kHeight);
  ASSERT_TRUE(ShowsWhatWasPainted());
  if (std::string missing = run_.MissingPart(); !missing.empty()) GTEST_FAIL() << "the client still lacks " << missing;
  // Its screen gets painted (not one colour) once the first idle pass has
  // run, and is shown as painted.
  size_t different = 0;
  EXPECT_TRUE(WaitFor([&] {
    qx::gdi::Image picture = x_.Picture(shown_);
    different = 0;
    for (uint32_t pixel : picture.pixels) different += pixel != picture.pixels[0];
    return different > 100u;
  })) << different << " pixels differ from the first";
  EXPECT_TRUE(ShowsWhatWasPainted());
}

TEST_F(ClientOnSdl, KeysReachTheClient) {
  if (std::string missing = run_.MissingPart(); !missing.empty()) GTEST_FAIL() << "the client still lacks " << missing;
  ASSERT_TRUE(ShowsWhatWasPainted());
  x_.Tap(XK_a);
  x_.Tap(XK_F5);
  EXPECT_TRUE(WaitFor([&] { return run_.Logged(kKeyA) && run_.Logged(kCharA) && run_.Logged(kKeyF5); }))
      << run_.Log();
}

// The client's first screen, its text drawn with the machine's fonts, is
// what a person saw and approved (QX_UPDATE_GOLDEN=1 takes it again).
TEST_F(ClientOnSdl, ItsTextIsDrawnAsTheGoldenPictureShows) {
  if (std::string missing = run_.MissingPart(); !missing.empty()) GTEST_FAIL() << "the client still lacks " << missing;
  const std::string golden = QX_SOURCE_DIR "/tests/fixtures/display/sdl_nohost_240x320.png";
  qx::gdi::Image want;
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    // The session's screen once the banner naming the session has gone
    // (the screen has no other green) and it no longer changes.
    ASSERT_TRUE(WaitFor([&] { return run_.Logged(" 1:Session 1"); })) << run_.Log();
    qx::gdi::Image last;
    ASSERT_TRUE(WaitFor([&] {
      qx::gdi::Image now = x_.Picture(shown_);
      const bool steady = !now.pixels.empty() && qx::gdi::CompareImages(now, last, 0).differentPixels == 0;
      const auto lit = std::count_if(now.pixels.begin(), now.pixels.end(), [](uint32_t pixel) { return pixel != 0; });
      const bool banner = std::count(now.pixels.begin(), now.pixels.end(), 0x00FF00u) > 0;
      last = now;
      return steady && lit > 1000 && !banner;
    }));
    ASSERT_TRUE(qx::gdi::WritePng(last, golden));
  }
  ASSERT_TRUE(qx::gdi::ReadPng(golden, want)) << golden;
  qx::gdi::Image shown;
  qx::gdi::ImageDifference difference;
  const bool same = WaitFor([&] {
    shown = x_.Picture(shown_);
    difference = qx::gdi::CompareImages(shown, want, 0);
    return difference.sameSize && difference.differentPixels == 0;
  });
  if (!same) qx::gdi::WritePng(shown, run_.Folder() + "/shown-instead.png");
  EXPECT_TRUE(same) << difference.differentPixels << " pixels differ; what was shown: " << run_.Folder()
                    << "/shown-instead.png";
}

TEST_F(ClientOnSdl, ASignalShutsTheClientDownAsTheCloseButtonDoes) {
  ASSERT_TRUE(WaitFor([&] { return run_.Logged(kRunning); })) << run_.Log();
  kill(pid_, SIGTERM);
  EXPECT_EQ(EndOf(pid_, 30), 0);
  pid_ = 0;
  EXPECT_TRUE(run_.Logged("WM_CLOSE -> WM_SABLIROX_TERMINATE")) << run_.Log();
}

TEST_F(ClientOnSdl, ClosingTheWindowShutsTheClientDown) {
  ASSERT_TRUE(WaitFor([&] { return run_.Logged(kRunning); })) << run_.Log();
  x_.AskToClose(shown_);
  EXPECT_EQ(EndOf(pid_, 30), 0);
  pid_ = 0;
  EXPECT_TRUE(run_.Logged("WM_CLOSE -> WM_SABLIROX_TERMINATE")) << run_.Log();
}

// A desktop's window of the device's size cannot show a whole host screen:
// stderr says once how to see one; a window that can is told nothing.
TEST(ClientOnSdlOfASize, AWindowTooSmallForAHostScreenSaysOnceHowToShowAWholeOne) {
  constexpr char kHint[] = "QX_SCREEN=800x480 shows a whole one, and QX_DISPLAY_SCALE=2";
  struct Case {
    const char* screen;
    size_t told;
  };
  for (const Case& c : {Case{"240x320", 1}, Case{"800x480", 0}}) {
    ClientRun run;
    Xvfb server;
    std::string why;
    if (!server.Start(1024, 768, why)) GTEST_FAIL() << why;
    const std::string errors = run.Folder() + "/stderr.txt";
    const pid_t pid = StartProgram({QX_SABLIROX, "/nohost"},
                                   {"QX_DEVICE_ROOT=" + run.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl",
                                    std::string("QX_SCREEN=") + c.screen},
                                   errors);
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(WaitFor([&] { return run.Logged(kRunning); })) << run.Log();
    kill(pid, SIGTERM);
    EXPECT_EQ(EndOf(pid, 30), 0);
    const std::string told = ReadWholeFile(errors);
    size_t times = 0;
    for (size_t at = told.find(kHint); at != std::string::npos; at = told.find(kHint, at + 1)) ++times;
    EXPECT_EQ(times, c.told) << c.screen << ":\n" << told;
  }
}

#else

TEST(ClientOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

class ClientOnText : public ::testing::Test {
 protected:
  void SetUp() override {
    pidFile_ = run_.Folder() + "/client.pid";
    const std::string command = Client_in_terminal(QX_SABLIROX, pidFile_, run_.Root(), "/nohost");
    std::string why;
    if (!tmux_.Start(run_.Folder(), command, columns_, rows_, why)) GTEST_FAIL() << why;
    ASSERT_TRUE(WaitFor([&] { return Client() > 0; }));
  }

  pid_t Client() { return Client_in_terminal_pid(pidFile_); }

  ClientRun run_;
  Tmux tmux_;
  std::string pidFile_;
  int columns_ = 100;
  int rows_ = 30;
};

// The terminal a person most often has.
class ClientOnSmallText : public ClientOnText {
 protected:
  ClientOnSmallText() {
    columns_ = 80;
    rows_ = 24;
  }
};

TEST_F(ClientOnText, TheTerminalShowsTheClientsScreenAndItsKeysReachIt) {
  if (std::string missing = run_.MissingPart(); !missing.empty()) GTEST_FAIL() << "the client still lacks " << missing;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(kScreenText); })) << tmux_.Capture() << run_.Log();
  ASSERT_TRUE(Take_the_nohost_notice_away(tmux_));
  ASSERT_TRUE(tmux_.SendKeys({"a"}));
  ASSERT_TRUE(tmux_.SendKeys({"F5"}));
  EXPECT_TRUE(WaitFor([&] { return run_.Logged(kKeyA) && run_.Logged(kCharA) && run_.Logged(kKeyF5); }))
      << run_.Log();
}

TEST_F(ClientOnText, ASignalClosesTheClientAndGivesTheTerminalBack) {
  ASSERT_TRUE(WaitFor([&] { return run_.Logged(kRunning); })) << run_.Log();
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("client ended 0")) << tmux_.Capture();
  EXPECT_TRUE(run_.Logged("WM_CLOSE -> WM_SABLIROX_TERMINATE")) << run_.Log();
}

// The options menu is taller than 24 rows: Up from its first item goes
// round to Exit, which is shown, and Return on it ends the client.
TEST_F(ClientOnSmallText, EveryItemOfTheOptionsMenuIsShownWhenItIsMarked) {
  ASSERT_TRUE(WaitFor([&] { return run_.Logged(kRunning) && tmux_.Shows(kScreenText); })) << run_.Log();
  ASSERT_TRUE(Take_the_nohost_notice_away(tmux_));
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Connect Session"); })) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("Exit")) << "the menu is taller than the terminal";
  ASSERT_TRUE(tmux_.SendKeys({"Up"}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Exit"); })) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("client ended 0"); })) << tmux_.Capture();
}

}  // namespace
}  // namespace qx::test
