// Script buttons as a person meets them: a VT220 host behind telnetd puts a
// text button and a RESOURCE.BIN picture button on the screen with the
// vendor escape (ESC X %BTN:...), Sablirox shows them on the sdl display of
// a desktop in memory (Xvfb), and clicks of the desktop's mouse (XTest)
// send each button's caption back (ESC X %BTN:? caption ESC \), which the
// host writes down. Pictures buttons.png and pressed.png stay beside the
// test's scratch files.
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "platform/gdi/gdi_draw.h"
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

// Writes each caption a button press sends, one a line, into replies.txt.
constexpr char kHost[] = R"(stty raw -echo
printf '\033[2J\033[HBUTTONS\r\n'
printf '\033X%%BTN:1;3;5;20;Press me\033\\'
printf '\033X%%BTN:11;12;5;LOGO\033\\'
touch ready
python3 -c '
import os
data = b""
while True:
    byte = os.read(0, 1)
    if not byte:
        break
    data += byte
    start = data.find(b"\x1bX%BTN:?")
    end = data.find(b"\x1b\\", start + 1) if start >= 0 else -1
    if end > start >= 0:
        with open("replies.txt", "ab") as out:
            out.write(data[start + 8:end] + b"\n")
        data = data[end + 2:]
'
)";

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Found() const { return right >= 0; }
  int X() const { return (left + right) / 2; }
  int Y() const { return (top + bottom) / 2; }
};

class ButtonsOnSdl : public ClientOnSdl {
 protected:
  // Where pixels of that colour lie in what the program painted, within
  // the rows from `fromRow`.
  Box Find(uint32_t colour, int fromRow = 0) {
    Box box;
    qx::gdi::Image shown;
    if (!qx::gdi::ReadPng(snapshot_, shown)) return box;
    for (int y = fromRow; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if ((shown.At(x, y) & 0xFFFFFF) == colour) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }
};

TEST_F(ButtonsOnSdl, ButtonsFromTheHostAnswerTheMouse) {
  Start_host(kHost);
  if (HasFatalFailure() || IsSkipped()) return;
  Start_client("VT220", [](const std::string& programFolder) {
    std::ifstream in(std::string(QX_BUILT_BIN_DIR) + "/buttons_RESOURCE.BIN", std::ios::binary);
    std::ofstream(programFolder + "/Config/RESOURCE.BIN", std::ios::binary) << in.rdbuf();
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Exists("ready"); })) << ReadWholeFile(log_).substr(0, 4000);
  // The picture: the blue of logo.png, 40 x 20 pixels less the edge's.
  Box picture;
  ASSERT_TRUE(WaitFor([&] { return (picture = Find(0x2060C0)).Found(); })) << "no picture button";
  EXPECT_GE(picture.right - picture.left, 36);
  EXPECT_GE(picture.bottom - picture.top, 16);
  // The text button's face: the button colour, above the picture.
  Box text;
  ASSERT_TRUE(WaitFor([&] {
    text = Find(0xC0C0C0);
    return text.Found() && text.bottom < picture.top;
  })) << "no text button above the picture";
  Keep_picture("buttons.png");
  x_.Click(x_.Shown(), text.X(), text.Y());
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/replies.txt") == "Press me\n"; }))
      << ReadWholeFile(folder_ + "/replies.txt") << ReadWholeFile(log_).substr(0, 4000);
  x_.Click(x_.Shown(), picture.X(), picture.Y());
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/replies.txt") == "Press me\nLOGO\n"; }))
      << ReadWholeFile(folder_ + "/replies.txt");
  Keep_picture("pressed.png");
}

#else

TEST(ButtonsOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
