// The exit password as a person meets it: Sablirox /nohost on the sdl
// display of a desktop in memory (Xvfb) with an exit password configured.
// Closing the window opens the password dialog; keys pressed on the desktop
// (XTest) answer it. Escape, or Enter on an empty field, leaves the client
// running; the password typed in other letter case ends it. What the client
// painted with the dialog open is kept beside the test's scratch files
// (password.png).
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/client/client_device.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

constexpr char kRunning[] = "Start-up: main loop";
constexpr char kDialogOpen[] = "Password dialog open";
constexpr char kDialogEnded[] = "Password dialog ended";

class PasswordOnSdl : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("password-on-sdl"); }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGKILL);
      EndOf(pid_, 20);
    }
    x_.Close();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      if (upper) x_.Key(XK_Shift_L, true);
      x_.Tap(static_cast<KeySym>(upper ? c - 'A' + 'a' : c));
      if (upper) x_.Key(XK_Shift_L, false);
    }
  }
  // Waits until the log holds `text` one more time than `before`.
  bool Logged_again(const std::string& text, size_t before) {
    return WaitFor([&] { return Count(text) > before; });
  }
  size_t Count(const std::string& text) {
    const std::string log = ReadWholeFile(log_);
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  void Keep_snapshot(const char* name) {
    std::error_code ignored;
    std::filesystem::copy_file(snapshot_, folder_ + "/" + name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }

  std::string folder_;
  std::string log_;
  std::string snapshot_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
};

TEST_F(PasswordOnSdl, ClosingAsksForTheExitPasswordInItsDialog) {
  std::string why;
  if (!server_.Start(800, 600, why)) GTEST_FAIL() << why;
  ASSERT_TRUE(x_.Open(server_.Name()));
  const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
  log_ = program + "/qxlog.log";
  std::ofstream(program + "/Config/TERMCFG.BIN", std::ios::binary) << Termcfg_file({{0, 139, "Bye"}});
  snapshot_ = folder_ + "/painted.png";
  pid_ = StartProgram({QX_SABLIROX, "/nohost"},
                      {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(), "QX_DISPLAY=sdl",
                       "QX_SCREEN=240x320", "QX_DISPLAY_SNAPSHOT=" + snapshot_});
  ASSERT_NE(pid_, 0);
  Window shown = 0;
  ASSERT_TRUE(WaitFor([&] { return (shown = x_.Shown()) != 0; })) << "no window on the desktop";
  ASSERT_TRUE(WaitFor([&] { return Count(kRunning) > 0; })) << ReadWholeFile(log_);

  // Escape cancels: the client goes on.
  x_.AskToClose(shown);
  ASSERT_TRUE(Logged_again(kDialogOpen, 0)) << ReadWholeFile(log_);
  Keep_snapshot("password.png");
  x_.Tap(XK_Escape);
  ASSERT_TRUE(Logged_again(kDialogEnded, 0)) << ReadWholeFile(log_);
  // The next close opens the dialog again, so the first one was answered
  // without ending the client.
  x_.AskToClose(shown);
  ASSERT_TRUE(Logged_again(kDialogOpen, 1)) << ReadWholeFile(log_);
  EXPECT_NE(waitpid(pid_, nullptr, WNOHANG), pid_) << "still running";

  // OK with an empty field counts as Cancel too, and shows no error.
  x_.Tap(XK_Return);
  ASSERT_TRUE(Logged_again(kDialogEnded, 1)) << ReadWholeFile(log_);
  x_.AskToClose(shown);
  ASSERT_TRUE(Logged_again(kDialogOpen, 2)) << ReadWholeFile(log_);

  // The password in other letter case, then Enter: the client ends.
  Type("bYE");
  x_.Tap(XK_Return);
  EXPECT_EQ(EndOf(pid_, 30), 0) << ReadWholeFile(log_);
  pid_ = 0;
}

#else

TEST(PasswordOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
