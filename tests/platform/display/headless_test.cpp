/*
 * Exercises the display that stands in when nothing shows windows to a person: its record of
 * top-level windows, its selection through QX_DISPLAY, and the messages a program prints in place
 * of a window. Ordinary window calls change the record, and the tests read it back as a list that
 * has to be fetched again after each change. For the messages, a counting display is installed and
 * finished while the output goes to a temporary file. The current display, the telling stream and
 * the environment belong to the whole process, so the order of steps within a test matters.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

class HeadlessTest : public WindowTest {
 protected:
  // The result points into the list passed in, so it holds only as long as that list does; null
  // means the window is not recorded.
  static const display::HeadlessWindow* Entry(const std::vector<display::HeadlessWindow>& all, HWND window) {
    for (const auto& entry : all)
      if (entry.window == window) return &entry;
    return nullptr;
  }
};

TEST_F(HeadlessTest, TopLevelWindowsAreKeptWithPlaceVisibilityAndPaints) {
  Register(u"Plain");
  HWND top = Make(u"Plain", 0, nullptr, 0, u"", RECT{0, 0, 100, 50});
  HWND child = Make(u"Plain", WS_CHILD | WS_VISIBLE, top, 1, u"", RECT{0, 0, 10, 10});
  auto all = display::HeadlessWindows();
  ASSERT_NE(Entry(all, top), nullptr);
  EXPECT_EQ(Entry(all, child), nullptr);  // children live inside their top-level window
  EXPECT_FALSE(Entry(all, top)->visible);

  ShowWindow(top, SW_SHOW);
  MoveWindow(top, 20, 30, 120, 60, TRUE);
  window::PumpUntilIdle();  // paints the window and its child
  all = display::HeadlessWindows();
  const auto* entry = Entry(all, top);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->visible);
  // MoveWindow takes a width and a height, the record holds edges: 20 + 120 = 140 and 30 + 60 =
  // 90.
  EXPECT_TRUE(SameRect(entry->rect, RECT{20, 30, 140, 90}));
  // The child's paint is counted on its top-level window, hence two.
  EXPECT_EQ(entry->presents, 2u);

  // The memory it paints into has its size.
  struct Seen {
    int width, height;
    size_t pixels;
  } seen{};
  EXPECT_TRUE(display::Current().WithSurface(top, [](display::Surface& surface, void* context) {
    auto* out = static_cast<Seen*>(context);
    *out = Seen{surface.width, surface.height, surface.pixels.size()};
    surface.pixels[0] = 0x00FF0000;
  }, &seen));
  EXPECT_EQ(seen.width, 120);
  EXPECT_EQ(seen.height, 60);
  EXPECT_EQ(seen.pixels, 120u * 60u);
  // A child has no surface of its own, so the callback is not run for it.
  EXPECT_FALSE(display::Current().WithSurface(child, [](display::Surface&, void*) {}, nullptr));

  DestroyWindow(top);
  EXPECT_EQ(Entry(display::HeadlessWindows(), top), nullptr);
}

TEST_F(HeadlessTest, HeadlessUnlessAnotherDisplayIsAskedFor) {
  const char* before = std::getenv("QX_DISPLAY");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string kept = before ? before : "";
  for (const char* asked : {"", "headless", "sdl", "nonsense"}) {
    setenv("QX_DISPLAY", asked, 1);
    auto backend = display::FromEnvironment();
    EXPECT_STREQ(backend->Name(), "headless") << asked;
    // The default size, which needs QX_SCREEN to be unset or to say the same.
    EXPECT_EQ(backend->ScreenSize().cx, 240);
    EXPECT_EQ(backend->ScreenSize().cy, 320);
  }
  if (before) setenv("QX_DISPLAY", kept.c_str(), 1);
  else unsetenv("QX_DISPLAY");
}

// A display that shows windows to a person, as far as telling goes.
class ShownDisplay : public display::Backend {
 public:
  // Any name but "headless" would do: the test tells the two displays apart by it.
  const char* Name() const override { return "shown"; }
  SIZE ScreenSize() const override { return {240, 320}; }
  void WindowChanged(HWND, const RECT&, bool) override {}
  void WindowDestroyed(HWND) override {}
  void Present(HWND, const RECT&) override {}
  bool WithSurface(HWND, void (*)(display::Surface&, void*), void*) override { return false; }
  void Finish() override { ++finished; }
  int finished = 0;
};

// Reads the stream from its start, at most 4096 bytes, and trims the text to what was there.
std::string Told(FILE* stream) {
  std::rewind(stream);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  return text;
}

// What a program must tell a person goes to stderr only while nothing shows
// its windows; once a display is finished, the program is headless again.
TEST_F(HeadlessTest, TellingReachesStderrOnlyWhileNothingIsShown) {
  FILE* stream = std::tmpfile();
  display::SetTellingStream(stream);
  EXPECT_TRUE(display::TellWhereNothingIsShown("on headless"));
  auto shown = std::make_unique<ShownDisplay>();
  // Ownership moves to the display module on the next line. The counts read through this pointer
  // need the object to outlive display::Finish().
  ShownDisplay* kept = shown.get();
  display::Use(std::move(shown));
  EXPECT_FALSE(display::TellWhereNothingIsShown("while shown"));
  display::Finish();
  EXPECT_EQ(kept->finished, 1);
  EXPECT_STREQ(display::Current().Name(), "headless");
  EXPECT_TRUE(display::TellWhereNothingIsShown("after finishing"));
  // The current display is the headless one by now, so the finished display must not be called
  // again.
  display::Finish();
  EXPECT_EQ(kept->finished, 1) << "finished once";
  // Without a stream nothing is told, even on a headless display. It also takes the file out of
  // use before it is closed.
  display::SetTellingStream(nullptr);
  EXPECT_FALSE(display::TellWhereNothingIsShown("silenced"));
  // Each accepted text ends up on a line of its own, and the two refused ones leave no trace.
  EXPECT_EQ(Told(stream), "on headless\nafter finishing\n");
  std::fclose(stream);
}

}  // namespace
}  // namespace qx::test
