// SDL keys as virtual keys, and where the device screen sits in a window of
// any size.
#include <gtest/gtest.h>

#include "platform/display/sdl_keys.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

// Checks the pure calculations behind the display's input, with no desktop or window needed. `Key`
// builds an SDL key event's data by hand, and a table of such keys is run through `VirtualKeyOf`.
// The second test fits a 240 by 320 screen into windows of several sizes with `FitScreen`, then
// takes window points back to screen points with `ScreenPointOf`.
SDL_Keysym Key(SDL_Scancode code, SDL_Keycode symbol, Uint16 modifiers = 0) {
  SDL_Keysym keysym{};
  keysym.scancode = code;
  keysym.sym = symbol;
  keysym.mod = modifiers;
  return keysym;
}

TEST(SdlKeys, VirtualKeys) {
  struct {
    const char* name;
    SDL_Keysym keysym;
    // 0 stands for a key that has no virtual key.
    BYTE key;
    // Tells apart keys that share a virtual key: the arrow and keypad 8 without num lock both give
    // VK_UP, but the arrow is extended; Return and keypad Enter differ in the same way.
    bool extended;
  } cases[] = {
      {"letter", Key(SDL_SCANCODE_A, SDLK_a), 'A', false},
      {"letter of another layout", Key(SDL_SCANCODE_Y, SDLK_z), 'Z', false},
      {"digit", Key(SDL_SCANCODE_7, SDLK_7), '7', false},
      {"punctuation", Key(SDL_SCANCODE_SLASH, SDLK_SLASH), VK_OEM_2, false},
      {"space", Key(SDL_SCANCODE_SPACE, SDLK_SPACE), VK_SPACE, false},
      {"a shifted symbol on its own key has none", Key(SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS), 0, false},
      {"a letter beyond ASCII has none", Key(SDL_SCANCODE_LEFTBRACKET, 0xFC), 0, false},
      {"enter", Key(SDL_SCANCODE_RETURN, SDLK_RETURN), VK_RETURN, false},
      {"arrow", Key(SDL_SCANCODE_UP, SDLK_UP), VK_UP, true},
      {"F1", Key(SDL_SCANCODE_F1, SDLK_F1), VK_F1, false},
      {"F12", Key(SDL_SCANCODE_F12, SDLK_F12), VK_F12, false},
      {"F13", Key(SDL_SCANCODE_F13, SDLK_F13), VK_F13, false},
      {"F24", Key(SDL_SCANCODE_F24, SDLK_F24), VK_F24, false},
      {"right control", Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL), VK_RCONTROL, true},
      {"left shift", Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), VK_LSHIFT, false},
      {"keypad digit with num lock", Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), VK_NUMPAD8, false},
      {"keypad zero with num lock", Key(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), VK_NUMPAD0, false},
      {"keypad digit without", Key(SDL_SCANCODE_KP_8, SDLK_KP_8), VK_UP, false},
      {"keypad five without", Key(SDL_SCANCODE_KP_5, SDLK_KP_5), VK_CLEAR, false},
      {"keypad point without", Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), VK_DELETE, false},
      {"keypad enter", Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), VK_RETURN, true},
      {"keypad divide", Key(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE), VK_DIVIDE, true},
      {"keypad plus", Key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), VK_ADD, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so the check fails if `VirtualKeyOf` leaves it
    // unwritten, even for a key that has none.
    bool extended = !c.extended;
    EXPECT_EQ(VirtualKeyOf(c.keysym, extended), c.key) << c.name;
    EXPECT_EQ(extended, c.extended) << c.name;
  }
}

TEST(SdlKeys, TheScreenKeepsItsProportionsInAnyWindow) {
  // The smaller of the two scales wins and the rest is split evenly: 640 by 640 allows a factor of
  // 2, so the screen is 480 wide with (640 - 480) / 2 = 80 left free on each side. A window
  // without width shows an empty rectangle.
  struct {
    SIZE window;
    RECT shown;
  } cases[] = {
      {{240, 320}, {0, 0, 240, 320}},     {{480, 640}, {0, 0, 480, 640}},
      {{640, 640}, {80, 0, 560, 640}},    {{240, 400}, {0, 40, 240, 360}},
      {{0, 100}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    RECT shown = FitScreen(SIZE{240, 320}, c.window);
    EXPECT_TRUE(EqualRect(&shown, &c.shown)) << c.window.cx << "x" << c.window.cy << ": " << shown.left
                                             << "," << shown.top << "," << shown.right << "," << shown.bottom;
  }
  // The screen at twice its size, as in the 640 by 640 case.
  RECT shown{80, 0, 560, 640};
  POINT point = ScreenPointOf(80, 0, shown, SIZE{240, 320});
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
  // (321 - 80) / 2 = 120.5 is cut to 120, and 300 / 2 = 150.
  point = ScreenPointOf(321, 300, shown, SIZE{240, 320});
  EXPECT_EQ(point.x, 120);
  EXPECT_EQ(point.y, 150);
  point = ScreenPointOf(10, 700, shown, SIZE{240, 320});  // outside: the nearest edge
  EXPECT_EQ(point.x, 0);
  // The last row, not the height of 320: a point held to the edge still lies on the screen.
  EXPECT_EQ(point.y, 319);
}

}  // namespace
}  // namespace qx::display
