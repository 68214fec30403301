// Key strokes as a US keyboard makes them, which is what the window
// module's TranslateMessage turns into characters: the back-ends that read a
// person's keys hand them over through here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::window {
struct TypedInput;  // typed_input.h
}

namespace qx::display {

constexpr unsigned kModShift = 0x1;
constexpr unsigned kModControl = 0x2;
constexpr unsigned kModAlt = 0x4;

struct KeyStroke {
  BYTE key = 0;  // VK_ code
  unsigned modifiers = 0;
  bool extended = false;  // one of the keys a PC keyboard marks extended
  bool operator==(const KeyStroke&) const = default;
};

// The menu key of the displays a person types at: Ctrl+] (VK_OEM_6). It
// opens the program's menu (WM_SYSCOMMAND SC_KEYMENU to its window) instead
// of reaching the program as a key.
constexpr KeyStroke kMenuKey{0xDD, kModControl, false};

// The key (and Shift) of a US keyboard that types `character`; false for a
// character no key types (it goes as a character of its own).
bool StrokeForCharacter(char32_t character, KeyStroke& stroke);
// The key whose unshifted character is `character` on a US keyboard
// (letters by either case); 0 for none.
BYTE KeyOfUnshifted(char32_t character);
// Whether TranslateMessage makes a printable character of the key without
// Ctrl or Alt.
bool TypesCharacter(BYTE key);
// Whether the key types `character` on a US keyboard, with or without Shift.
bool KeyTypes(BYTE key, char32_t character);

// Modifiers down, the key down and up, modifiers up again, for this
// process's windows (the text display shows no other process's).
// `typed`: the display's number of the key (qx::window::TypeKeyHere).
void SendStroke(const KeyStroke& stroke, uint64_t typed = 0);
// A character as the input panel sends it (VK_PACKET), in UTF-16 units,
// for this process's windows.
void SendCharacter(char32_t character, uint64_t typed = 0);
// The stroke's key events, or the character's UTF-16 units, added to input
// to be typed together (qx::window::TypeHere).
void AddStroke(std::vector<qx::window::TypedInput>& batch, const KeyStroke& stroke, uint64_t typed);
void AddCharacter(std::vector<qx::window::TypedInput>& batch, char32_t character, uint64_t typed);

}  // namespace qx::display
