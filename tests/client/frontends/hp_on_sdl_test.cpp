// An HP 700/92 session as a person uses it: Sablirox on the sdl display of
// a desktop in memory (Xvfb), started with a host profile of terminal type
// HP that names a program behind Debian's telnetd on loopback; keys pressed
// on the desktop (XTest). vim edits a file; F10 shows and removes the
// user-key labels; Shift+F10 opens the modes menu, whose F8 turns auto line
// feed on. What the client painted at each step is kept beside the test's
// scratch files (labels.png, modes.png, vim.png).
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

class HpOnSdl : public ClientOnSdl {
 protected:
  void Start_client() { ClientOnSdl::Start_client("HP"); }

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
};

TEST_F(HpOnSdl, VimEditsAFile) {
  if (Find_program("vim").empty()) GTEST_FAIL() << "needs vim (Debian vim)";
  std::ofstream(folder_ + "/edit.txt") << "alpha\nbeta\n";
  // The hard reset's DC1 reaches vim as Ctrl-Q; it is mapped to nothing.
  Start_host("TERM=hp70092; export TERM\nstty rows 24 cols 80\n"
             "vim -u NONE -N -c 'nnoremap <C-Q> <Nop>' edit.txt\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client();
  if (HasFatalFailure() || IsSkipped()) return;
  // vim makes its swap file once it has read the file.
  ASSERT_TRUE(WaitFor([&] { return Exists(".edit.txt.swp"); })) << ReadWholeFile(log_).substr(0, 4000);
  Type("ihp ");
  Tap(XK_Escape);
  Type("jdd");
  Picture("vim.png");
  Shifted(XK_semicolon);
  Type("wq");
  Tap(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return !Exists(".edit.txt.swp"); }));
  EXPECT_EQ(ReadWholeFile(folder_ + "/edit.txt"), "hp alpha\n");
}

TEST_F(HpOnSdl, TheLabelsAndTheModesMenuTakeTheirKeys) {
  // The program writes the bytes of each key run (up to a full stop) in
  // hexadecimal; the DC1 of the hard reset is not counted.
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder +
             "printf 'KEYS PLEASE\\r\\n'; touch ready\nkey; key; key\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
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
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/keys.txt") == "78\n79\n0d0a\n"; }))
      << ReadWholeFile(folder_ + "/keys.txt");
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "78\n79\n0d0a\n");
}

#else

TEST(HpOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
