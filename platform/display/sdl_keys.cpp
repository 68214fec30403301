// SDL keys and positions.
#include "platform/display/sdl_keys.h"

#include <algorithm>

#include "platform/display/keys.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

// One row of the table below. `extended` travels with the key because some virtual keys are
// shared: Home is extended on the editing block, but the keypad's 7 without Num Lock gives the
// same VK_HOME unextended.
struct Named {
  SDL_Keycode symbol;
  BYTE key;
  bool extended;
};
constexpr Named kNamed[] = {
    {SDLK_RETURN, VK_RETURN, false},       {SDLK_ESCAPE, VK_ESCAPE, false},
    {SDLK_BACKSPACE, VK_BACK, false},      {SDLK_TAB, VK_TAB, false},
    {SDLK_DELETE, VK_DELETE, true},        {SDLK_INSERT, VK_INSERT, true},
    {SDLK_HOME, VK_HOME, true},            {SDLK_END, VK_END, true},
    {SDLK_PAGEUP, VK_PRIOR, true},         {SDLK_PAGEDOWN, VK_NEXT, true},
    {SDLK_LEFT, VK_LEFT, true},            {SDLK_RIGHT, VK_RIGHT, true},
    {SDLK_UP, VK_UP, true},                {SDLK_DOWN, VK_DOWN, true},
    {SDLK_CAPSLOCK, VK_CAPITAL, false},    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDLK_SCROLLLOCK, VK_SCROLL, false},   {SDLK_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDLK_PAUSE, VK_PAUSE, false},         {SDLK_LSHIFT, VK_LSHIFT, false},
    {SDLK_RSHIFT, VK_RSHIFT, false},       {SDLK_LCTRL, VK_LCONTROL, false},
    {SDLK_RCTRL, VK_RCONTROL, true},       {SDLK_LALT, VK_LMENU, false},
    {SDLK_RALT, VK_RMENU, true},           {SDLK_LGUI, VK_LWIN, true},
    {SDLK_RGUI, VK_RWIN, true},            {SDLK_APPLICATION, VK_APPS, true},
    {SDLK_HELP, VK_HELP, false},           {SDLK_SELECT, VK_SELECT, false},
    {SDLK_EXECUTE, VK_EXECUTE, false},     {SDLK_SLEEP, VK_SLEEP, false},
    {SDLK_CLEAR, VK_CLEAR, false},
};

// The keypad's digits without Num Lock: the editing keys printed under them.
constexpr BYTE kKeypadEditing[10] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT, VK_LEFT,
                                     VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

}  // namespace

// Returns 0 for a key without a counterpart, which KeyDown and KeyUp drop. The keypad is matched
// by scancode before the symbol is looked at, since there the result hangs on the key's position
// and Num Lock.
BYTE VirtualKeyOf(const SDL_Keysym& keysym, bool& extended) {
  extended = false;
  const bool numLock = (keysym.mod & KMOD_NUM) != 0;
  const SDL_Scancode code = keysym.scancode;
  // Keypad 7 gives digit 7: VK_NUMPAD7 with Num Lock, else VK_HOME from the table.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) {
    // SDL orders the keypad 1-9 then 0.
    int digit = code == SDL_SCANCODE_KP_0 ? 0 : code - SDL_SCANCODE_KP_1 + 1;
    return numLock ? static_cast<BYTE>(VK_NUMPAD0 + digit) : kKeypadEditing[digit];
  }
  switch (code) {
    // Only the extended flag tells this Enter from the main one.
    case SDL_SCANCODE_KP_ENTER: extended = true; return VK_RETURN;
    case SDL_SCANCODE_KP_DIVIDE: extended = true; return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
    default: break;
  }
  const SDL_Keycode symbol = keysym.sym;
  // Two ranges, because SDL's codes for F12 and F13 are not adjacent, while the virtual keys run
  // on.
  if (symbol >= SDLK_F1 && symbol <= SDLK_F12) return static_cast<BYTE>(VK_F1 + (symbol - SDLK_F1));
  if (symbol >= SDLK_F13 && symbol <= SDLK_F24) return static_cast<BYTE>(VK_F13 + (symbol - SDLK_F13));
  for (const Named& named : kNamed) {
    if (named.symbol == symbol) {
      extended = named.extended;
      return named.key;
    }
  }
  // Letter virtual keys are the capitals' ASCII codes: 'q' (0x71) becomes 0x51.
  if (symbol >= 'a' && symbol <= 'z') return static_cast<BYTE>(symbol - 'a' + 'A');
  // A symbol beyond ASCII, such as 0xE9, falls through to 0; its character can still arrive
  // through the text event.
  if (symbol > 0 && symbol < 0x7F) return KeyOfUnshifted(static_cast<char32_t>(symbol));
  return 0;
}

// The largest centred rectangle of the screen's proportions. Render draws into it and PointOf maps
// through it, so taps match the picture.
RECT FitScreen(SIZE screen, SIZE window) {
  if (screen.cx <= 0 || screen.cy <= 0 || window.cx <= 0 || window.cy <= 0) return RECT{0, 0, 0, 0};
  // Whichever side limits the size decides the scale.
  LONG width = window.cx, height = window.cy;
  // Cross-multiplied in 64 bits, so nothing is rounded or overflows. A 240x320 screen in an
  // 800x600 window: 256000 > 144000, so height limits, width is 450 and left is 175.
  if (static_cast<int64_t>(window.cx) * screen.cy > static_cast<int64_t>(window.cy) * screen.cx)
    width = static_cast<LONG>(static_cast<int64_t>(window.cy) * screen.cx / screen.cy);
  else
    height = static_cast<LONG>(static_cast<int64_t>(window.cx) * screen.cy / screen.cx);
  LONG left = (window.cx - width) / 2, top = (window.cy - height) / 2;
  return RECT{left, top, left + width, top + height};
}

// The inverse of FitScreen's placement: with that example, x 400 gives (400 - 175) * 240 / 450 =
// 120.
POINT ScreenPointOf(int x, int y, const RECT& shown, SIZE screen) {
  const LONG width = shown.right - shown.left, height = shown.bottom - shown.top;
  // FitScreen's empty rectangle ends here, before the divisions.
  if (width <= 0 || height <= 0 || screen.cx <= 0 || screen.cy <= 0) return POINT{0, 0};
  LONG sx = static_cast<LONG>((static_cast<int64_t>(x) - shown.left) * screen.cx / width);
  LONG sy = static_cast<LONG>((static_cast<int64_t>(y) - shown.top) * screen.cy / height);
  // Points on the bars beside the picture land on its nearest edge: x 800 gives 333, held to 239.
  return POINT{std::clamp<LONG>(sx, 0, screen.cx - 1), std::clamp<LONG>(sy, 0, screen.cy - 1)};
}

}  // namespace qx::display
