// Every dialog the options menu reaches on an unconnected session, on the
// sdl display (Xvfb) at 240x320, for a host of each session type, worked
// with the desktop's keys alone (XTest): each opens from its item's letter
// with the focus on a control the person can use (Tab moves it on and
// Shift+Tab brings back what the dialog showed at its opening, which no
// focus on nothing or on a greyed control does), Escape closes it as
// Cancel and Return closes a sheet as OK, and the menu key works again
// afterwards. The pictures the desktop showed are kept beside the test's
// scratch files.
#include <fstream>
#include <set>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#include "tests/client/frontends/menu_dialogs.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

constexpr char kGets[] = "AppSubWindowGetsFocus()";
constexpr char kLoses[] = "AppSubWindowLosesFocus()";
constexpr char kMenu[] = "Menu key: options menu";
constexpr char kMenuClosed[] = "Menu closed";

class MenuDialogsOnSdl : public ClientOnSdl, public ::testing::WithParamInterface<SessionType> {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("menu-dialogs-on-sdl"); }
  size_t Count(const std::string& text) {
    const std::string log = ReadWholeFile(log_);
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  std::string Log() {
    const std::string log = ReadWholeFile(log_);
    return log.size() > 12000 ? log.substr(log.size() - 12000) : log;
  }
  std::vector<uint32_t> Pixels() { return x_.Picture(x_.Shown()).pixels; }
  // A dialog's grey face covers an eighth of the screen at least (the
  // screen and the menu show none): the dialog has been drawn.
  bool ADialogIsDrawn() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    size_t face = 0;
    for (const uint32_t pixel : picture.pixels) face += pixel == 0xC0C0C0;
    return face * 8 > picture.pixels.size();
  }
  // The same picture five times in a row: what the display shows has
  // settled (a sheet draws its page after its frame).
  std::vector<uint32_t> Settled() {
    std::vector<uint32_t> before = Pixels(), now;
    int same = 0;
    WaitFor([&] {
      now = Pixels();
      same = now == before ? same + 1 : 0;
      before = now;
      return same >= 4;
    });
    return now;
  }
  void Chord(KeySym held, KeySym key) {
    x_.Key(held, true);
    x_.Tap(key);
    x_.Key(held, false);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      if (upper) x_.Key(XK_Shift_L, true);
      x_.Tap(static_cast<KeySym>(upper ? c - 'A' + 'a' : c));
      if (upper) x_.Key(XK_Shift_L, false);
    }
  }
  // The menu key opens the menu.
  ::testing::AssertionResult OpenTheMenu() {
    const size_t menus = Count(kMenu);
    Chord(XK_Control_L, XK_bracketright);
    if (!WaitFor([&] { return Count(kMenu) > menus; })) return ::testing::AssertionFailure() << "no menu:\n" << Log();
    return ::testing::AssertionSuccess();
  }
  // The item's letter (and Return when another item has it too) from the
  // menu, and its password when it is asked for the first time; true once
  // the dialog has the desktop's keys.
  ::testing::AssertionResult Open(const MenuDialog& item) {
    const size_t gets = Count(kGets), passwords = Count("Password dialog open");
    const bool asked = item.password && passwords_.insert(item.password).second;
    if (auto menu = OpenTheMenu(); !menu) return menu;
    x_.Tap(static_cast<KeySym>(item.letter));
    if (item.sharedLetter) x_.Tap(XK_Return);
    if (asked) {
      if (!WaitFor([&] { return Count("Password dialog open") > passwords; }))
        return ::testing::AssertionFailure() << "no password asked:\n" << Log();
      Type(item.password);
      x_.Tap(XK_Return);
    }
    // The password's dialog takes the keys first, then the item's.
    if (!WaitFor([&] { return Count(kGets) >= gets + (asked ? 2 : 1); }))
      return ::testing::AssertionFailure() << "no dialog has the keys:\n" << Log();
    if (!WaitFor([&] { return ADialogIsDrawn(); }))
      return ::testing::AssertionFailure() << "no dialog on the desktop:\n" << Log();
    return ::testing::AssertionSuccess();
  }

  std::set<std::string> passwords_;
};

TEST_P(MenuDialogsOnSdl, EachOpensOnAUsableControlAndIsLeftWithEscapeOrReturn) {
  const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
  log_ = program + "/qxlog.log";
  {
    std::ofstream profiles(program + "/Config/profiles.dat", std::ios::binary);
    profiles << "[profile]\r\nserver_alias_name=host\r\nserver_ip_address=127.0.0.1\r\nport_number=23\r\n"
                "telnet_terminal_type="
             << GetParam().terminalType << "\r\n";
    for (const std::string& line : GetParam().more) profiles << line << "\r\n";
  }
  Run_client({"/nohost"}, "240x320");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return Count("Start-up: main loop") > 0; })) << Log();
  const std::vector<uint32_t> screen = Settled();
  for (const MenuDialog& item : kMenuDialogs) {
    for (const KeySym leave : {XK_Escape, XK_Return}) {
      if (leave == XK_Return && !item.sheet) continue;
      const std::string name = std::string(item.item) + (leave == XK_Escape ? ", Escape" : ", Return");
      SCOPED_TRACE(name);
      const size_t sheetsClosed = Count("Host settings: the sheet closed");
      ASSERT_TRUE(Open(item));
      const size_t loses = Count(kLoses);
      const std::vector<uint32_t> opened = Settled();
      ASSERT_NE(opened, screen) << "no dialog on the desktop:\n" << Log();
      {
        qx::gdi::Image picture = x_.Picture(x_.Shown());
        picture.pixels = opened;
        qx::gdi::WritePng(picture, folder_ + "/" + name + ".png");
      }
      // Tab moves the focus within the dialog, and Shift+Tab brings it back
      // to where the dialog placed it.
      x_.Tap(XK_Tab);
      EXPECT_TRUE(WaitFor([&] { return Pixels() != opened; })) << "Tab moved no focus:\n" << Log();
      EXPECT_EQ(Count(kLoses), loses) << "Tab left the dialog:\n" << Log();
      Chord(XK_Shift_L, XK_Tab);
      const bool back = WaitFor([&] { return Pixels() == opened; });
      EXPECT_TRUE(back) << "the dialog did not open with the focus on a usable control:\n" << Log();
      if (!back) qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/" + name + " not back.png");
      x_.Tap(leave);
      EXPECT_TRUE(WaitFor([&] { return Count(kLoses) > loses; })) << "the key left it open:\n" << Log();
      if (Count(kLoses) == loses) return;  // the dialog still holds the keys
      if (item.sheet) {
        ASSERT_TRUE(WaitFor([&] { return Count("Host settings: the sheet closed") > sheetsClosed; })) << Log();
        EXPECT_NE(ReadWholeFile(log_).rfind(std::string("Host settings: the sheet closed ") +
                                            (leave == XK_Escape ? "(0)" : "(1)")),
                  std::string::npos)
            << Log();
      }
      EXPECT_TRUE(WaitFor([&] { return Pixels() != opened; })) << "the dialog stays on the desktop";
      // Nothing holds the keys any more: the menu opens and closes.
      const size_t closed = Count(kMenuClosed);
      ASSERT_TRUE(OpenTheMenu());
      x_.Tap(XK_Escape);
      ASSERT_TRUE(WaitFor([&] { return Count(kMenuClosed) > closed; })) << "the menu stays:\n" << Log();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, MenuDialogsOnSdl, ::testing::ValuesIn(kSessionTypes),
                         [](const auto& type) { return std::string(type.param.name); });

#else

TEST(MenuDialogsOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
