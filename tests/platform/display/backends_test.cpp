// What every back-end shares (windows composed into the device screen, the
// program's own window and its close), the settings that choose a back-end,
// and the cell source.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display/memory_backend.h"
#include "tests/support/mapped_libraries.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value unsets the variable for the scope. The name is kept as a pointer and not copied,
  // so it must outlive the object; the tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    // Tells a variable that was unset from one set to an empty string, so the destructor can bring
    // back either. The old value is copied because setenv may invalidate what getenv returned.
    had_ = before != nullptr;
    if (had_) before_ = before;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, before_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string before_;
};

class BackendsTest : public WindowTest {
 protected:
  // WithSurface takes a plain function and a context pointer, so the lambda can't capture and the
  // pixel travels by address.
  static void Paint(HWND window, uint32_t pixel) {
    display::Current().WithSurface(window, [](display::Surface& surface, void* context) {
      std::fill(surface.pixels.begin(), surface.pixels.end(), *static_cast<uint32_t*>(context));
    }, &pixel);
  }
  // Composes the device screen into a fresh frame. The frame is filled with 0xABCDEF first, so a
  // pixel that Compose leaves unwritten can't be taken for black. With another kind of back-end
  // the check fails and the filled frame comes back.
  static display::Surface Screen() {
    display::Surface frame;
    SIZE size = display::Current().ScreenSize();
    frame.width = size.cx;
    frame.height = size.cy;
    frame.pixels.assign(static_cast<size_t>(size.cx) * size.cy, 0xABCDEF);
    auto* memory = dynamic_cast<display::MemoryBackend*>(&display::Current());
    EXPECT_NE(memory, nullptr);
    if (memory) memory->Compose(frame);
    return frame;
  }
  // Pixels lie row by row: in a frame 100 wide, (60, 50) is index 50 * 100 + 60 = 5060. There is
  // no range check, so callers must stay inside the frame.
  static uint32_t At(const display::Surface& frame, int x, int y) {
    return frame.pixels[static_cast<size_t>(y) * frame.width + x];
  }
};

TEST_F(BackendsTest, VisibleWindowsAreComposedInZOrderAndClippedToTheScreen) {
  display::Use(display::MakeHeadless(100, 80));
  Register(u"Plain");
  HWND back = Make(u"Plain", WS_VISIBLE | WS_POPUP, nullptr, 0, u"", RECT{0, 0, 100, 80});
  // Reaches past the 100 by 80 screen on the right and at the bottom, so only 40 by 30 pixels of
  // it can show.
  HWND front = Make(u"Plain", WS_VISIBLE | WS_POPUP, nullptr, 0, u"", RECT{60, 50, 160, 130});
  // Lies over the corner of the back window, so the check at (0, 0) also proves that hidden
  // windows are left out.
  HWND hidden = Make(u"Plain", WS_POPUP, nullptr, 0, u"", RECT{0, 0, 10, 10});
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Paint(back, 0x111111);
  Paint(front, 0x222222);
  Paint(hidden, 0x333333);
  display::Surface frame = Screen();
  EXPECT_EQ(At(frame, 0, 0), 0x111111u);
  // The last column before the front window, then that window's first corner and the last pixel of
  // the screen.
  EXPECT_EQ(At(frame, 59, 79), 0x111111u);
  EXPECT_EQ(At(frame, 60, 50), 0x222222u);
  EXPECT_EQ(At(frame, 99, 79), 0x222222u);

  // Raising the back window covers the front one completely, without painting either again.
  SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(At(Screen(), 60, 50), 0x111111u);
  ShowWindow(back, SW_HIDE);
  frame = Screen();
  EXPECT_EQ(At(frame, 0, 0), 0u);  // nothing there: black
  EXPECT_EQ(At(frame, 70, 60), 0x222222u);
}

// The windows that got WM_CLOSE, in order. It is global because a window procedure has no access
// to the test, so each test clears it first.
std::vector<HWND> g_closed;

// DefWindowProcW would destroy the window on WM_CLOSE. Swallowing the message keeps it alive, so
// one window can be asked to close several times.
LRESULT KeepOpen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLOSE) return DefWindowProcW(window, message, wParam, lParam);
  g_closed.push_back(window);
  return 0;
}

TEST_F(BackendsTest, TheCloseButtonClosesTheProgramsOwnWindow) {
  Register(u"Plain", &KeepOpen);
  g_closed.clear();
  HWND hiddenFirst = Make(u"Plain", WS_POPUP, nullptr, 0, u"", RECT{0, 0, 10, 10});
  HWND main = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{0, 0, 10, 10});
  // Owned by the main window and placed above it. The program's own window must be neither this
  // one nor the hidden one made first.
  HWND dialog = Make(u"Plain", WS_VISIBLE | WS_POPUP, main, 0, u"", RECT{0, 0, 10, 10});
  SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto& memory = dynamic_cast<display::MemoryBackend&>(display::Current());
  EXPECT_EQ(memory.AppWindow(), main);
  // The result says whether a window was there to take the close; the window gets the message only
  // when the queue is pumped.
  ASSERT_TRUE(display::RequestClose(memory));
  window::PumpUntilIdle();
  EXPECT_EQ(g_closed, std::vector<HWND>{main});
  EXPECT_TRUE(IsWindow(hiddenFirst));

  // While a modal dialog has it disabled, the close is dropped.
  EnableWindow(main, FALSE);
  EXPECT_FALSE(display::RequestClose(memory));
  window::PumpUntilIdle();
  EXPECT_EQ(g_closed.size(), 1u);
  EnableWindow(main, TRUE);
  // The total of 2 shows that the dropped close was not kept for later: had it been, enabling the
  // window would have added a third.
  EXPECT_TRUE(display::RequestClose(memory));
  window::PumpUntilIdle();
  EXPECT_EQ(g_closed.size(), 2u);
}

TEST_F(BackendsTest, ACloseAskedForBeforeTheProgramHasAWindowComesWhenItShows) {
  Register(u"Plain", &KeepOpen);
  g_closed.clear();
  auto& memory = dynamic_cast<display::MemoryBackend&>(display::Current());
  // False here as well, but unlike a close dropped by a disabled window this one is remembered.
  EXPECT_FALSE(display::RequestClose(memory));
  // Created without WS_VISIBLE: existing is not enough, and the close waits until the window is
  // shown.
  HWND main = Make(u"Plain", 0, nullptr, 0, u"", RECT{0, 0, 10, 10});
  window::PumpUntilIdle();
  EXPECT_TRUE(g_closed.empty());
  ShowWindow(main, SW_SHOW);
  window::PumpUntilIdle();
  EXPECT_EQ(g_closed, std::vector<HWND>{main});
  // Once.
  ShowWindow(main, SW_HIDE);
  ShowWindow(main, SW_SHOW);
  window::PumpUntilIdle();
  EXPECT_EQ(g_closed.size(), 1u);
}

// Each side must lie from 16 to 4096, written as plain digits around one lower-case x with nothing
// before or after.
TEST(DisplaySettings, ScreenSizes) {
  struct {
    const char* text;
    bool valid;
    LONG width, height;
  } cases[] = {
      {"240x320", true, 240, 320}, {"640x480", true, 640, 480}, {"16x4096", true, 16, 4096},
      {"15x320", false, 0, 0}, {"240x4097", false, 0, 0}, {"240X320", false, 0, 0}, {"240x", false, 0, 0}, {"x320", false, 0, 0},
      {"240x320x", false, 0, 0}, {"-240x320", false, 0, 0}, {" 240x320", false, 0, 0}, {"240x320 ", false, 0, 0}, {"", false, 0, 0},
      {"99999999x1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SIZE size{1, 1};
    EXPECT_EQ(display::ParseScreenSize(c.text, size), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(size.cx, c.width) << c.text;
      EXPECT_EQ(size.cy, c.height) << c.text;
    }
  }
  SIZE unused{};
  EXPECT_FALSE(display::ParseScreenSize(nullptr, unused));
  ScopedEnv screen("QX_SCREEN", "320x240");
  EXPECT_EQ(display::ScreenSizeFromEnvironment().cx, 320);
  // Hides the valid value set just above, and the unusable text falls back to the default width.
  // The two objects are destroyed in reverse order, so the original value is the last one
  // restored.
  ScopedEnv bad("QX_SCREEN", "big");
  EXPECT_EQ(display::ScreenSizeFromEnvironment().cx, 240);
}

TEST(DisplaySettings, WithoutADesktopOrATerminalTheDisplayIsHeadless) {
  ScopedEnv noX("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv dumb("TERM", "dumb");
  ScopedEnv screen("QX_SCREEN", "320x200");
  // Whichever display is asked for, the fallback keeps the size from QX_SCREEN.
  for (const char* asked : {"sdl", "text", "other"}) {
    ScopedEnv display("QX_DISPLAY", asked);
    auto backend = display::FromEnvironment();
    EXPECT_STREQ(backend->Name(), "headless") << asked;
    EXPECT_EQ(backend->ScreenSize().cx, 320) << asked;
    EXPECT_EQ(backend->ScreenSize().cy, 200) << asked;
  }
  std::string error;
  // The makers themselves do not fall back: they return null and put the reason in the error text.
  EXPECT_EQ(display::MakeSdl(display::SdlOptions{}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(display::MakeText(240, 320, &error), nullptr);
  EXPECT_NE(error.find("TERM"), std::string::npos) << error;
}

bool SdlLibraryLoaded() { return Library_mapped("libSDL2"); }

// SDL and what it brings (sound, X11, Wayland) are loaded only for the sdl
// display: a program that shows no window or uses the terminal never maps
// them. Without a desktop the sdl display still fails, saying why.
TEST(DisplaySettings, SdlIsLoadedOnlyWhenTheSdlDisplayIsAsked) {
#ifndef QX_HAVE_SDL
  GTEST_FAIL() << "this build has no SDL (libsdl2-dev)";
#endif
  if (SdlLibraryLoaded()) {
    // An earlier test of this process asked for the sdl display: the
    // question needs a process of its own.
    const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=DisplaySettings.SdlIsLoadedOnlyWhenTheSdlDisplayIsAsked >/dev/null 2>&1";
    // The child runs this test alone, so it starts without SDL mapped and takes the other path. A
    // status of 0 means it passed there.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  ScopedEnv noX("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv dumb("TERM", "dumb");
  for (const char* asked : {"headless", "text"}) {
    ScopedEnv display("QX_DISPLAY", asked);
    // The back-end is dropped at once; what counts is whether making it mapped SDL.
    display::FromEnvironment();
    EXPECT_FALSE(SdlLibraryLoaded()) << asked;
  }
  ScopedEnv display("QX_DISPLAY", "sdl");
  auto backend = display::FromEnvironment();
  // SDL had to be loaded to find out that there is no desktop, so the library is mapped although
  // the display ends up headless.
  EXPECT_STREQ(backend->Name(), "headless");
  EXPECT_TRUE(SdlLibraryLoaded());
  std::string error;
  EXPECT_EQ(display::MakeSdl(display::SdlOptions{}, &error), nullptr);
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
}

// A source with cells of its own.
struct Source {
  // Read is static and finds its object through the context pointer. Resize(2, 3) makes six cells,
  // which a column count of 4 no longer fits. Read still returns true then, so the refusal has to
  // come from ReadCellSource's own check.
  int calls = 0;
  bool wrongSize = false;
  static bool Read(display::TextScreen& screen, void* context) {
    auto* self = static_cast<Source*>(context);
    ++self->calls;
    screen.Resize(2, 3);
    if (self->wrongSize) screen.columns = 4;
    return true;
  }
};

TEST(CellSource, ASourceIsReadAndOneThatMisstatesItsSizeShowsNothing) {
  Source source;
  display::TextScreen screen;
  EXPECT_FALSE(display::ReadCellSource(screen));
  display::SetCellSource(&Source::Read, &source);
  EXPECT_TRUE(display::ReadCellSource(screen));
  EXPECT_EQ(screen.cells.size(), 6u);
  source.wrongSize = true;
  EXPECT_FALSE(display::ReadCellSource(screen));
  // Only the text display asks for cells.
  display::Use(display::MakeHeadless());
  // The count stays at 2, one for each ReadCellSource call made while the source was set.
  display::RefreshCells();
  EXPECT_EQ(source.calls, 2);
  // The source is a local variable, so it must be taken out before the test returns, or the
  // display would keep a dangling pointer.
  display::SetCellSource(nullptr, nullptr);
  EXPECT_FALSE(display::ReadCellSource(screen));
}

}  // namespace
}  // namespace qx::test
