// The on-screen keyboard of the program on the sdl display under Xvfb,
// opened from the Options menu's Emulation Keyboard and tapped with the
// desktop's mouse (XTest): the letters reach a program behind telnetd, and
// the device keyboard's Turn key turns the screen.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_draw.h"
#include "shared/keyboard/kbb_file.h"
#include "shared/keyboard/kbb_writer.h"
#include "tests/client/frontends/client_on_sdl.h"

namespace {

using qx::test::ClientOnSdl;
using qx::test::kKeyRecorder;
using qx::test::Make_client_device_files;
using qx::test::ReadWholeFile;
using qx::test::WaitFor;

#ifdef QX_WITH_SDL_AND_XTEST

class KeyboardOnSdl : public ClientOnSdl {
 protected:
  // The keyboard's top edge on the screen: the row above its first key's
  // bottom frame, found in what the program painted.
  int Keyboard_top(const RECT& firstKey) {
    qx::gdi::Image shown;
    if (!qx::gdi::ReadPng(snapshot_, shown)) return -1;
    const int x = (firstKey.left + firstKey.right) / 2;
    for (int top = 0; top + firstKey.bottom < shown.height; ++top) {
      if (shown.At(x, top + firstKey.bottom) == 0x000000u && shown.At(x, top + firstKey.bottom - 2) == 0xFFFFFFu &&
          shown.At(firstKey.right - 1, top + firstKey.bottom - 2) == 0x000000u)
        return top;
    }
    return -1;
  }
  // The shipped keyboard file the program shows, read as the program reads
  // it. (This process shares the device, and so the program's windows.)
  void Read_keyboards(const char16_t* path) {
    qx::fs::SetDeviceRoot(folder_ + "/device");
    const char* status = "";
    ASSERT_EQ(Read_kbb_file(path, &file_, nullptr, &status), 1) << status;
  }
  // Where a key of the keyboard lies on the 480-pixel-wide screen (or, not
  // large, on one 320 wide).
  RECT Key_rect(int keyboard, const char* label, bool large = true) {
    KbbKey key;
    for (int i = 0; Kbb_key(file_, keyboard, i, &key); ++i)
      if (std::string(key.label) == label) return Kbb_key_rect(key, large);
    ADD_FAILURE() << "no key " << label;
    return RECT{};
  }
  // Options, Emulation Keyboard; the keyboard's top once it shows `key`.
  int Open_keyboard(int keyboard, const char* key) {
    EXPECT_TRUE(WaitFor([&] {
      HWND window = FindWindowW(u"Sablirox", u"Sablirox");
      return window && PostMessageW(window, WM_COMMAND, 40136, 0);
    }));
    int top = -1;
    EXPECT_TRUE(WaitFor([&] { return (top = Keyboard_top(Key_rect(keyboard, key))) >= 0; }))
        << "no keyboard on the screen";
    return top;
  }

  KbbFile file_;
};

TEST_F(KeyboardOnSdl, TheEmulationKeyboardIsTappedWithTheMouse) {
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'TAP PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_NO_FATAL_FAILURE(Read_keyboards(u"\\Program Files\\Sablirox\\EmVT.KBB"));
  const int unshifted = Kbb_find_keyboard(file_, "UNSHIFTED");
  ASSERT_GE(unshifted, 0);
  const int top = Open_keyboard(unshifted, "q");
  ASSERT_GE(top, 0);
  Keep_picture("keyboard.png");
  auto click = [&](int keyboard, const char* label) {
    const RECT rect = Key_rect(keyboard, label);
    x_.Click(x_.Shown(), (rect.left + rect.right) / 2, top + (rect.top + rect.bottom) / 2);
  };
  click(unshifted, "h");
  click(unshifted, "i");
  click(unshifted, "Pun");  // the punctuation keyboard, for one key
  click(Kbb_find_keyboard(file_, "PUNCTUATION"), ".");
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); }))
      << ReadWholeFile(log_).substr(0, 4000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "6869\n");
  Keep_picture("keyboard-tapped.png");
}

// An on-screen keyboard of the person's own with a key that sends the
// paste command (0xB291, "Scanner Clipboard Paste", as the keyboard
// designer offers it): a click on it pastes what xclip (Debian xclip) put
// on the desktop's clipboard, as a scan typed to the program behind telnetd.
TEST_F(KeyboardOnSdl, AKeyboardKeyOfThePasteCommandPastesTheDesktopClipboard) {
  if (!qx::test::HaveProgram("xclip")) GTEST_FAIL() << "needs xclip (Debian xclip)";
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'PASTE PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  // Label, column, row, width, height, action (send), reversed, value.
  const KbbKeyRecord paste{"Paste", 0, 0, 40, 14, 0, 0, 0xB291};
  const KbbKeyRecord stop{".", 40, 0, 40, 14, 0, 0, '.'};
  KbbKeyboardRecord keyboard;
  keyboard.name = "UNSHIFTED";
  keyboard.keys = {paste, stop};
  std::vector<BYTE> bytes;
  ASSERT_TRUE(Write_kbb_bytes({keyboard}, &bytes));
  Start_client("VT220", [&](const std::string& program) {
    std::ofstream(program + "/EmVT.KBB", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_NO_FATAL_FAILURE(Read_keyboards(u"\\Program Files\\Sablirox\\EmVT.KBB"));
  const int top = Open_keyboard(0, "Paste");
  ASSERT_GE(top, 0);
  ASSERT_EQ(std::system(("printf 'Tapped 7.\\n' | xclip -selection clipboard -display '" + server_.Name() + "'")
                            .c_str()),
            0);
  // xclip serves the clipboard from a child it leaves behind: the click
  // waits until the desktop hands the text out.
  ASSERT_TRUE(WaitFor([&] {
    std::string shown;
    FILE* pipe = popen(("xclip -o -selection clipboard -display '" + server_.Name() + "' 2>/dev/null").c_str(), "r");
    char buffer[64];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) shown += buffer;
    if (pipe) pclose(pipe);
    return shown == "Tapped 7.\n";
  })) << "the desktop's clipboard never held the text";
  const RECT rect = Key_rect(0, "Paste");
  x_.Click(x_.Shown(), (rect.left + rect.right) / 2, top + (rect.top + rect.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); }))
      << ReadWholeFile(log_).substr(0, 8000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "5461707065642037\n");  // "Tapped 7"
  EXPECT_TRUE(Logged("WebConnectionHandleScanData(0,?,9,242)")) << ReadWholeFile(log_).substr(0, 8000);
  Keep_picture("keyboard-pasted.png");
}

// Without a host the keyboard is the device's own; its Turn key turns the
// screen, and the desktop's window turns with it: the 480x320 screen is
// shown 320 wide and 480 high, the program laid out on it.
TEST_F(KeyboardOnSdl, TheTurnKeyTurnsTheScreen) {
  Make_client_device_files(folder_, QX_SABLIROX);
  log_ = folder_ + "/device/Program Files/Sablirox/qxlog.log";
  Run_client({"/nohost"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Logged("Start-up: main loop"); })) << ReadWholeFile(log_).substr(0, 4000);
  ASSERT_NO_FATAL_FAILURE(Read_keyboards(u"\\Program Files\\Sablirox\\EmNONE.KBB"));
  const int keyboard = Kbb_find_keyboard(file_, "CAPSLOCK");
  ASSERT_GE(keyboard, 0);
  const int top = Open_keyboard(keyboard, "Config");
  ASSERT_GE(top, 0);
  Keep_picture("device-keyboard.png");
  const RECT turn = Key_rect(keyboard, "Turn");
  x_.Click(x_.Shown(), (turn.left + turn.right) / 2, top + (turn.top + turn.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] {
    const SIZE size = x_.SizeOf(x_.Shown());
    return size.cx == 320 && size.cy == 480;
  })) << "the desktop's window did not turn";
  // The program lays its terminal out on the turned screen (32 columns
  // across) and paints it, the keyboard drawn again at the narrow
  // screen's scale with white beside it.
  EXPECT_TRUE(WaitFor([&] { return Logged("Screen Cols 32"); })) << ReadWholeFile(log_).substr(0, 8000);
  const RECT narrowTurn = Key_rect(keyboard, "Turn", false);
  int narrowTop = -1;
  qx::gdi::Image shown;
  // The keyboard and the white beside it may reach the screen in two
  // pictures: wait for both.
  const auto whiteBeside = [&] { return shown.At(narrowTurn.right + 20, narrowTop + narrowTurn.top + 5) == 0xFFFFFFu; };
  EXPECT_TRUE(WaitFor([&] {
    return qx::gdi::ReadPng(snapshot_, shown) && shown.width == 320 && shown.height == 480 &&
           (narrowTop = Keyboard_top(Key_rect(keyboard, "Config", false))) >= 0 && whiteBeside();
  })) << "the keyboard is not drawn on the turned screen with white beside it";
  Keep_picture("turned.png");
  ASSERT_GE(narrowTop, 0);
  EXPECT_GT(narrowTop, 320);
  // Its Turn key, where it is now drawn, turns the screen on (180 degrees:
  // 480 wide again) and the keyboard is drawn large again.
  x_.Click(x_.Shown(), (narrowTurn.left + narrowTurn.right) / 2, narrowTop + (narrowTurn.top + narrowTurn.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] {
    const SIZE size = x_.SizeOf(x_.Shown());
    return size.cx == 480 && size.cy == 320;
  })) << "the turned keyboard's Turn key did not turn the screen";
  EXPECT_TRUE(WaitFor([&] { return Keyboard_top(Key_rect(keyboard, "Config")) >= 0; }))
      << "the keyboard is not drawn large again";
  Keep_picture("turned-back.png");
}

// Keys pressed on the desktop as soon as the client's window shows, before
// the idle pass has begun the connection its "/profile" asks for, reach the
// host in order once it connects: the first were dropped ("cho early").
TEST_F(KeyboardOnSdl, KeysPressedAsTheWindowFirstShowsReachTheHostInOrder) {
  Start_host("stty raw -echo\necho QX-READY\nhead -c 5 > typed\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  for (KeySym key : {XK_e, XK_a, XK_r, XK_l, XK_y}) x_.Tap(key);
  const std::string typed = folder_ + "/typed";
  EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(typed).size() >= 5; }))
      << "the host read: " << ReadWholeFile(typed) << "\n" << ReadWholeFile(log_).substr(0, 4000);
  EXPECT_EQ(ReadWholeFile(typed), "early");
}

#else

TEST(KeyboardOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
