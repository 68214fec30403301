// An HP 700/92 session as a person uses it: Sablirox on the sdl display of
// a desktop in memory (Xvfb), started with a host profile of terminal type
// HP that names a program behind Debian's telnetd on loopback; keys pressed
// on the desktop (XTest). vim edits a file; F10 shows and removes the
// user-key labels; Shift+F10 opens the modes menu, whose F8 turns auto line
// feed on. What the client painted at each step is kept beside the test's
// scratch files (labels.png, modes.png, vim.png).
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

constexpr char kProfile[] = "hp-host";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HpOnSdl : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("hp-on-sdl"); }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      EndOf(pid_, 20);
    }
    x_.Close();
    host_.Stop();
  }

  // The host: `script` run by telnetd for one connection, in the folder.
  void Start_host(const std::string& script) {
    if (const std::string missing = Telnetd_host_missing(); !missing.empty()) GTEST_SKIP() << missing;
    port_ = Start_telnetd_host(host_, folder_, script);
    ASSERT_NE(port_, 0) << Read(folder_ + "/socat.txt");
  }

  // The client on the sdl display, its device root holding the files it
  // ships and the host profile.
  void Start_client() {
    std::string why;
    if (!server_.Start(800, 600, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(x_.Open(server_.Name()));
    log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, "HP");
    snapshot_ = folder_ + "/painted.png";
    pid_ = StartProgram({QX_SABLIROX, "/profile", kProfile},
                        {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(), "QX_DISPLAY=sdl",
                         "QX_SCREEN=480x320", "QX_DISPLAY_SNAPSHOT=" + snapshot_});
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(WaitFor([&] { return x_.Shown() != 0; })) << "no window on the desktop";
  }

  bool Exists(const char* name) const { return std::filesystem::exists(folder_ + "/" + name); }

  // Keeps what the client painted last under `name`.
  void Keep_picture(const char* name) {
    std::error_code ignored;
    std::filesystem::copy_file(snapshot_, folder_ + "/" + name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }

  void Tap(KeySym key) { x_.Tap(key); }
  void Shifted(KeySym key) {
    x_.Key(XK_Shift_L, true);
    x_.Tap(key);
    x_.Key(XK_Shift_L, false);
  }
  void Type(const std::string& text) {
    for (char c : text) Tap(static_cast<KeySym>(c));
  }
  // Keeps what the client painted a moment after the last key, for a
  // person to look at; nothing is judged on it.
  void Picture(const char* name) {
    WaitFor([] { return false; }, 1);
    Keep_picture(name);
  }

  std::string folder_;
  std::string log_;
  std::string snapshot_;
  unsigned short port_ = 0;
  PeerProcess host_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
};

TEST_F(HpOnSdl, VimEditsAFile) {
  if (Find_program("vim").empty()) GTEST_SKIP() << "needs vim";
  std::ofstream(folder_ + "/edit.txt") << "alpha\nbeta\n";
  // The hard reset's DC1 reaches vim as Ctrl-Q; it is mapped to nothing.
  Start_host("TERM=hp70092; export TERM\nstty rows 24 cols 80\n"
             "vim -u NONE -N -c 'nnoremap <C-Q> <Nop>' edit.txt\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client();
  if (HasFatalFailure() || IsSkipped()) return;
  // vim makes its swap file once it has read the file.
  ASSERT_TRUE(WaitFor([&] { return Exists(".edit.txt.swp"); })) << Read(log_).substr(0, 4000);
  Type("ihp ");
  Tap(XK_Escape);
  Type("jdd");
  Picture("vim.png");
  Shifted(XK_semicolon);
  Type("wq");
  Tap(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return !Exists(".edit.txt.swp"); }));
  EXPECT_EQ(Read(folder_ + "/edit.txt"), "hp alpha\n");
}

TEST_F(HpOnSdl, TheLabelsAndTheModesMenuTakeTheirKeys) {
  // The program writes the bytes of each key run (up to a full stop) in
  // hexadecimal; the DC1 of the hard reset is not counted.
  Start_host(
      "stty raw -echo\n"
      "key() { line=''; while :; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
      "[ \"$b\" = 11 ] && continue; [ \"$b\" = 2e ] && break; line=\"$line$b\"; done; "
      "printf '%s\\n' \"$line\" >> keys.txt; }\n"
      "printf 'KEYS PLEASE\\r\\n'; touch ready\nkey; key; key\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Read(log_).substr(0, 4000);
  // F10 shows the labels; F10 again removes them and goes nowhere else.
  Tap(XK_F10);
  Picture("labels.png");
  Tap(XK_F10);
  Type("x.");
  // Another key removes the labels and reaches the host.
  Tap(XK_F10);
  Type("y.");
  // Shift+F10 opens the modes menu; its F8 turns auto line feed on; Return
  // then sends CR LF.
  Shifted(XK_F10);
  Tap(XK_F8);
  Picture("modes.png");
  Shifted(XK_F10);
  Tap(XK_Return);
  Type(".");
  ASSERT_TRUE(WaitFor([&] { return Read(folder_ + "/keys.txt") == "78\n79\n0d0a\n"; })) << Read(folder_ + "/keys.txt");
  EXPECT_EQ(Read(folder_ + "/keys.txt"), "78\n79\n0d0a\n");
}

#else

TEST(HpOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
