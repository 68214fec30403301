// Key maps as a person uses them: Sablirox on the sdl display of a desktop
// in memory (Xvfb), a VT220 session to a program behind Debian's telnetd
// on loopback, and the keys pressed on the desktop (XTest). With an
// Alpha.kmt beside the program, taps must reach the program as the letters
// they commit; the Keymap Editor, opened by its menu command, is worked with
// the keys alone and saves what it detected. What the client painted is
// kept beside the test's scratch files (alpha.png, editor.png).
#include <filesystem>
#include <fstream>
#include <sstream>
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
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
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
  ASSERT_TRUE(WaitFor([&] { return Exists("keys.txt"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); }));
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "6265e4\n");
}

TEST_F(KeymapsOnSdl, TheKeymapEditorIsWorkedWithTheKeysAlone) {
  Start_host("printf 'READY\\r\\n'; touch ready\nsleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  // The menu's Modify Keymaps, as the main window gets it from the menu
  // bar (this process shares the device, and so the program's windows).
  qx::fs::SetDeviceRoot(folder_ + "/device");
  ASSERT_TRUE(WaitFor([&] {
    HWND window = FindWindowW(u"Sablirox", u"Sablirox");
    return window && PostMessageW(window, WM_COMMAND, 40208, 0);
  }));
  ASSERT_TRUE(WaitFor([&] { return Logged("Keymap Editor opened"); })) << ReadWholeFile(log_).substr(0, 8000);
  // From the emulation to the value list, Show All Keys and Map Key; the
  // value is the first of "All": the Ctrl key itself.
  x_.Tap(XK_Tab);
  x_.Tap(XK_Tab);
  x_.Tap(XK_Tab);
  x_.Tap(XK_space);
  // Once the editor asks for it, Ctrl pressed and held through Enter: the
  // device keeps Ctrl by itself.
  ASSERT_TRUE(WaitFor([&] { return Logged("Keymap Editor waits for a sticky modifier"); }))
      << ReadWholeFile(log_).substr(0, 8000);
  x_.Key(XK_Control_L, true);
  x_.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return Logged("Sticky detection of key 17: 1 presses, 0 releases"); }))
      << ReadWholeFile(log_).substr(0, 8000);
  x_.Key(XK_Control_L, false);
  Keep_picture("editor.png");
  // Undo, then OK.
  x_.Tap(XK_Tab);
  x_.Tap(XK_Tab);
  x_.Tap(XK_Return);
  const std::string saved = folder_ + "/device/Program Files/Sablirox/Config/KeyMap.asc";
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("CONTROL = TRUE") != std::string::npos; }))
      << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_EQ(ReadWholeFile(saved).find("// Device Keymap File\r\n"), 0u);
}

// No shipped key map sends the paste command (0xB291, "Scanner Clipboard
// Paste"); a person maps a key to it, here Ctrl+V in KeyMap.asc of the
// settings folder, as the Keymap Editor would save it. Text xclip (Debian
// xclip) puts on the desktop's clipboard is then pasted as a scan: its line
// end dropped, the rest typed to the program behind telnetd.
TEST_F(KeymapsOnSdl, CtrlVMappedToThePasteCommandPastesTheDesktopClipboardAsAScan) {
  if (!HaveProgram("xclip")) GTEST_FAIL() << "needs xclip (Debian xclip)";
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'PASTE PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220", [](const std::string& program) {
    std::ifstream shipped(program + "/KeyMap.asc", std::ios::binary);
    std::ostringstream map;
    map << shipped.rdbuf() << "\r\n[CONTROL]\r\n0x56 = 0xB291 // Ctrl + V -> Scanner Clipboard Paste\r\n";
    std::ofstream(program + "/Config/KeyMap.asc", std::ios::binary) << map.str();
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_EQ(std::system(("printf 'Clip 42.\\r\\n' | xclip -selection clipboard -display '" + server_.Name() + "'")
                            .c_str()),
            0);
  x_.Key(XK_Control_L, true);
  x_.Tap(XK_v);
  x_.Key(XK_Control_L, false);
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); }))
      << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "436c6970203432\n");  // "Clip 42"
  EXPECT_TRUE(Logged("Key hit: <B291>")) << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_TRUE(Logged("WebConnectionHandleScanData(0,?,8,242)")) << "a scan of symbology 242";
  Keep_picture("pasted.png");
}

#else

TEST(KeymapsOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
