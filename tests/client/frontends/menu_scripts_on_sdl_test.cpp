// Menu scripts as a person runs them: Sablirox on the sdl display of a
// desktop in memory (Xvfb), a VT220 session to a program behind Debian's
// telnetd on loopback, and two scripts of SCRIPTS.BIN marked to run from
// the menu. The menu key (Ctrl+]) opens the options menu, whose Scripting
// pop-up holds Run Script; the chooser lists both scripts. Picked with the
// keys, "Broken" calls a script that does not exist and its box says so on
// the screen; Escape leaves the chooser; picked with the mouse (the chooser
// preselects the last choice), "Hang Up" ends the session, and the host's
// connection closes.
// What the desktop showed at each step is kept beside the test's scratch
// files (menu.png, chooser.png, broken.png, hang-up.png, hung-up.png).
#include <algorithm>
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#include "tests/shared/script/script_builder.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

constexpr uint32_t kActionCall = 30;
constexpr uint32_t kActionDisconnect = 7;

// Dialogs are drawn in the face colour, which the terminal never uses; a
// marked menu item or list item in the selection colour.
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kMarked = 0x000080;

// The scripts file: "Broken" calls a script that is not there, "Hang Up"
// disconnects its session; both run from the menu.
std::string Menu_scripts() {
  ScriptBuilder broken("Broken");
  broken->runFromMenu = 1;
  Set_text(broken.Action(kActionCall)->values[0], "Missing");
  ScriptBuilder hangUp("Hang Up");
  hangUp->runFromMenu = 1;
  hangUp.Action(kActionDisconnect);
  return Script_bytes(broken.get()) + Script_bytes(hangUp.get());
}

// Where something lies in a picture.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Middle_x() const { return (left + right) / 2; }
  int Middle_y() const { return (top + bottom) / 2; }
  int Height() const { return bottom - top + 1; }
};

class MenuScriptsOnSdl : public ClientOnSdl {
 protected:
  qx::gdi::Image Shown_picture() { return x_.Picture(x_.Shown()); }
  size_t Pixels(uint32_t colour) {
    const qx::gdi::Image picture = Shown_picture();
    return static_cast<size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), colour));
  }
  // The pixels of that colour, right of `from`.
  Box Bounds(uint32_t colour, int from = 0) {
    const qx::gdi::Image picture = Shown_picture();
    Box box{picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y)
      for (int x = from; x < picture.width; ++x)
        if (picture.At(x, y) == colour)
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    return box;
  }
  // The marked line of the innermost pop-up: the band of the selection
  // colour furthest to the right.
  Box Innermost_marked() {
    const Box all = Bounds(kMarked);
    if (all.Empty()) return all;
    const qx::gdi::Image picture = Shown_picture();
    // Back from the right edge of the rightmost band to where it begins.
    int left = all.right;
    int y = all.top;
    while (y <= all.bottom && picture.At(all.right, y) != kMarked) ++y;
    while (left > 0 && picture.At(left - 1, y) == kMarked) --left;
    return Bounds(kMarked, left);
  }
  // Pixels of the host's green text.
  size_t Host_text_pixels() {
    const qx::gdi::Image picture = Shown_picture();
    return static_cast<size_t>(std::count_if(picture.pixels.begin(), picture.pixels.end(), [](uint32_t pixel) {
      const int red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
      return green > red + 64 && green > blue + 64;
    }));
  }
  void Click(int x, int y) { x_.Click(x_.Shown(), x, y); }
  void Keep(const std::string& name) { qx::gdi::WritePng(Shown_picture(), folder_ + "/" + name); }
  void Menu_key() {
    x_.Key(XK_Control_L, true);
    x_.Tap(XK_bracketright);
    x_.Key(XK_Control_L, false);
  }
  bool Dialog_shown() { return Pixels(kFace) > 5000; }
  // Whether the client shows a window of that title (this process shares
  // its device, and so its top-level windows).
  bool Shown(const char* title) {
    const std::string text(title);
    return FindWindowW(nullptr, std::u16string(text.begin(), text.end()).c_str()) != nullptr;
  }
  std::string Log() { return ReadWholeFile(log_).substr(0, 12000); }
  // The menu key, down to Scripting, into it, Run Script; `keep` keeps
  // the pictures of the two menus and of the chooser.
  void Open_chooser_with_keys(bool keep) {
    Menu_key();
    ASSERT_TRUE(WaitFor([&] { return Pixels(kMarked) > 200; })) << Log();
    if (keep) Keep("menu.png");
    x_.Tap(XK_Down);
    x_.Tap(XK_Right);
    ASSERT_TRUE(WaitFor([&] { return Innermost_marked().left > Bounds(kMarked).left; })) << "no Scripting pop-up";
    if (keep) Keep("scripting.png");
    x_.Tap(XK_Return);
    ASSERT_TRUE(WaitFor([&] { return Shown("Run Script") && Dialog_shown(); })) << Log();
    if (keep) Keep("chooser.png");
  }
};

TEST_F(MenuScriptsOnSdl, AMenuScriptIsChosenWithTheKeysAndWithTheMouse) {
  Start_host("printf 'SCRIPTS PLEASE\\r\\n'; touch ready\nsleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string scripts = Menu_scripts();
  ASSERT_FALSE(scripts.empty());
  Start_client("VT220", [&](const std::string& program) {
    std::ofstream(program + "/Config/SCRIPTS.BIN", std::ios::binary) << scripts;
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << Log();
  qx::fs::SetDeviceRoot(folder_ + "/device");

  // With the keys. The chooser: the first script marked at once (nothing
  // chosen before), Enter takes it.
  ASSERT_NO_FATAL_FAILURE(Open_chooser_with_keys(true));
  ASSERT_TRUE(WaitFor([&] { return Pixels(kMarked) > 0; }));
  x_.Tap(XK_Return);
  // "Broken" ran: its box tells the person on the screen.
  ASSERT_TRUE(WaitFor([&] { return Shown("Script Error") && !Shown("Run Script") && Dialog_shown(); })) << Log();
  Keep("broken.png");
  x_.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !Shown("Script Error") && !Dialog_shown(); })) << Log();

  // Escape leaves the chooser without running anything.
  ASSERT_NO_FATAL_FAILURE(Open_chooser_with_keys(false));
  x_.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !Shown("Run Script") && !Dialog_shown(); })) << Log();
  EXPECT_FALSE(Shown("Script Error"));
  EXPECT_TRUE(host_.Running());

  EXPECT_GT(Host_text_pixels(), 0u);
  // With the mouse (the menu key opens the menu): Scripting is the line
  // below the marked first one, Run Script the marked first line of its
  // pop-up.
  Menu_key();
  Box marked;
  ASSERT_TRUE(WaitFor([&] { return !(marked = Bounds(kMarked)).Empty(); })) << Log();
  Click(marked.Middle_x(), marked.Middle_y() + marked.Height());
  Box inner;
  ASSERT_TRUE(WaitFor([&] { return (inner = Innermost_marked()).left > marked.left; })) << "no Scripting pop-up";
  Click(inner.Middle_x(), inner.Middle_y());
  // The chooser marks the last choice; a click on the line below it marks
  // "Hang Up", and OK (where the template puts it) takes it.
  ASSERT_TRUE(WaitFor([&] { return Shown("Run Script") && Dialog_shown() && !(marked = Bounds(kMarked)).Empty(); }))
      << Log();
  const Box dialog = Bounds(kFace);
  Click(marked.Middle_x(), marked.Middle_y() + marked.Height());
  Box moved;
  ASSERT_TRUE(WaitFor([&] { return (moved = Bounds(kMarked)).top > marked.top; }));
  Keep("hang-up.png");
  const int width = dialog.right - dialog.left + 1;
  const int height = dialog.bottom - dialog.top + 1;
  Click(dialog.left + width * 35 / 130, dialog.top + height * 98 / 110);
  // "Hang Up" ran: the session is disconnected and the host's connection
  // closed.
  ASSERT_TRUE(WaitFor([&] { return !host_.Running(); })) << Log();
  EXPECT_TRUE(Logged("Closing Telnet Session 0"));
  // The host's green text gives way to the client's own screen, which
  // tells the script's name and offers to connect again.
  EXPECT_TRUE(WaitFor([&] { return !Dialog_shown() && Host_text_pixels() == 0; }));
  Keep("hung-up.png");
}

#else

TEST(MenuScriptsOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
