// The on-screen keyboard of the program on the sdl display under Xvfb,
// opened from the Options menu's Emulation Keyboard and tapped with the
// desktop's mouse (XTest): the letters reach a program behind telnetd.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_draw.h"
#include "shared/keyboard/kbb_file.h"
#include "tests/client/frontends/client_on_sdl.h"

namespace {

using qx::test::ClientOnSdl;
using qx::test::kKeyRecorder;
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
};

TEST_F(KeyboardOnSdl, TheEmulationKeyboardIsTappedWithTheMouse) {
  Start_host(std::string("stty raw -echo\n") + kKeyRecorder + "printf 'TAP PLEASE\\r\\n'; touch ready\nkey\nsleep 30\n");
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  // The shipped keyboard the program shows, read as the program reads it.
  // (This process shares the device, and so the program's windows.)
  qx::fs::SetDeviceRoot(folder_ + "/device");
  KbbFile file;
  const char* status = "";
  ASSERT_EQ(Read_kbb_file(u"\\Program Files\\Sablirox\\EmVT.KBB", &file, nullptr, &status), 1) << status;
  const int unshifted = Kbb_find_keyboard(file, "UNSHIFTED");
  ASSERT_GE(unshifted, 0);
  auto key_rect = [&](int keyboard, const char* label) {
    KbbKey key;
    for (int i = 0; Kbb_key(file, keyboard, i, &key); ++i)
      if (std::string(key.label) == label) return Kbb_key_rect(key, true);  // 480 pixels wide
    ADD_FAILURE() << "no key " << label;
    return RECT{};
  };
  // Options, Emulation Keyboard.
  ASSERT_TRUE(WaitFor([&] {
    HWND window = FindWindowW(u"Sablirox", u"Sablirox");
    return window && PostMessageW(window, WM_COMMAND, 40136, 0);
  }));
  int top = -1;
  ASSERT_TRUE(WaitFor([&] { return (top = Keyboard_top(key_rect(unshifted, "q"))) >= 0; }))
      << "no keyboard on the screen";
  Keep_picture("keyboard.png");
  auto click = [&](int keyboard, const char* label) {
    const RECT rect = key_rect(keyboard, label);
    x_.Click(x_.Shown(), (rect.left + rect.right) / 2, top + (rect.top + rect.bottom) / 2);
  };
  click(unshifted, "h");
  click(unshifted, "i");
  click(unshifted, "Pun");  // the punctuation keyboard, for one key
  click(Kbb_find_keyboard(file, "PUNCTUATION"), ".");
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/keys.txt").empty(); }))
      << ReadWholeFile(log_).substr(0, 4000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/keys.txt"), "6869\n");
  Keep_picture("keyboard-tapped.png");
}

#else

TEST(KeyboardOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
