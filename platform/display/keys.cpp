// A US keyboard's keys and characters.
#include "platform/display/keys.h"

#include "platform/window/typed_input.h"
#include "platform/window/us_keyboard.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

using qx::window::kUsPunctuation;
using qx::window::kUsShiftedDigits;

}  // namespace

bool StrokeForCharacter(char32_t character, KeyStroke& stroke) {
  // Cleared first, so nothing the caller left in the stroke survives; when no key matches, it
  // stays empty.
  stroke = KeyStroke{};
  if (character >= U'a' && character <= U'z') {
    // A letter's key code is its capital: 'a' gives 0x41 without Shift, and 'A' below gives the
    // same key with it.
    stroke.key = static_cast<BYTE>(character - U'a' + 'A');
    return true;
  }
  if (character >= U'A' && character <= U'Z') {
    stroke.key = static_cast<BYTE>(character);
    stroke.modifiers = kModShift;
    return true;
  }
  if (character >= U'0' && character <= U'9') {
    stroke.key = static_cast<BYTE>(character);
    return true;
  }
  for (int digit = 0; digit < 10; ++digit) {
    // The index in the table is the digit whose key is struck, so a match at index 1 gives key '1'
    // with Shift.
    if (kUsShiftedDigits[digit] == character) {
      stroke.key = static_cast<BYTE>('0' + digit);
      stroke.modifiers = kModShift;
      return true;
    }
  }
  for (const qx::window::UsPunctuationKey& entry : kUsPunctuation) {
    if (entry.plain == character || entry.shifted == character) {
      stroke.key = entry.key;
      stroke.modifiers = entry.plain == character ? 0 : kModShift;
      return true;
    }
  }
  return false;
}

BYTE KeyOfUnshifted(char32_t character) {
  // Capitals are answered here because StrokeForCharacter gives them Shift, which the test below
  // turns into 0.
  if (character >= U'A' && character <= U'Z') return static_cast<BYTE>(character);
  KeyStroke stroke;
  if (!StrokeForCharacter(character, stroke) || stroke.modifiers) return 0;
  return stroke.key;
}

bool TypesCharacter(BYTE key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return true;
  // The keypad's digits and operators are one run of codes, with the separator in the middle left
  // out.
  if (key >= VK_NUMPAD0 && key <= VK_DIVIDE) return key != VK_SEPARATOR;
  for (const qx::window::UsPunctuationKey& entry : kUsPunctuation)
    if (entry.key == key) return true;
  return false;
}

bool KeyTypes(BYTE key, char32_t character) {
  static constexpr struct {
    BYTE key;
    char32_t character;
  } kKeypad[] = {{VK_MULTIPLY, U'*'}, {VK_ADD, U'+'}, {VK_SUBTRACT, U'-'}, {VK_DECIMAL, U'.'}, {VK_DIVIDE, U'/'}};
  // Keypad keys are settled before the lookup below, which finds '5' only on the main key '5'.
  // VK_NUMPAD5 less VK_NUMPAD0 is 5, so it matches U'5'.
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return character == U'0' + (key - VK_NUMPAD0);
  for (const auto& entry : kKeypad)
    if (entry.key == key) return entry.character == character;
  KeyStroke stroke;
  // The stroke's modifiers are not compared, so key 'A' matches both 'a' and 'A'.
  return StrokeForCharacter(character, stroke) && stroke.key == key;
}

void AddStroke(std::vector<qx::window::TypedInput>& batch, const KeyStroke& stroke, uint64_t typed) {
  static constexpr struct {
    unsigned modifier;
    BYTE key;
  } kModifiers[] = {{kModShift, VK_SHIFT}, {kModControl, VK_CONTROL}, {kModAlt, VK_MENU}};
  for (const auto& modifier : kModifiers)
    if (stroke.modifiers & modifier.modifier) batch.push_back({modifier.key, 0, 0, typed});
  DWORD extended = stroke.extended ? KEYEVENTF_EXTENDEDKEY : 0;
  batch.push_back({stroke.key, extended, 0, typed});
  batch.push_back({stroke.key, extended | KEYEVENTF_KEYUP, 0, typed});
  // Modifiers come up in the reverse of the order they went down: Shift, Ctrl, Alt down, then Alt,
  // Ctrl, Shift up. The 2 is the last index of kModifiers and must follow its size.
  for (int i = 2; i >= 0; --i)
    if (stroke.modifiers & kModifiers[i].modifier) batch.push_back({kModifiers[i].key, KEYEVENTF_KEYUP, 0, typed});
}

void SendStroke(const KeyStroke& stroke, uint64_t typed) {
  std::vector<qx::window::TypedInput> batch;
  AddStroke(batch, stroke, typed);
  qx::window::TypeHere(batch);
}

void AddCharacter(std::vector<qx::window::TypedInput>& batch, char32_t character, uint64_t typed) {
  // Lone surrogates and values beyond Unicode become U+FFFD; a larger value would overflow the ten
  // bits each half of the pair below holds.
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = 0xFFFD;
  if (character < 0x10000) {
    batch.push_back({VK_PACKET, 0, static_cast<WCHAR>(character), typed});
    return;
  }
  // U+1F600 leaves 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200, give 0xDE00.
  character -= 0x10000;
  batch.push_back({VK_PACKET, 0, static_cast<WCHAR>(0xD800 + (character >> 10)), typed});
  batch.push_back({VK_PACKET, 0, static_cast<WCHAR>(0xDC00 + (character & 0x3FF)), typed});
}

void SendCharacter(char32_t character, uint64_t typed) {
  // One batch keeps the two halves of a surrogate pair together in a single TypeHere call.
  std::vector<qx::window::TypedInput> batch;
  AddCharacter(batch, character, typed);
  qx::window::TypeHere(batch);
}

}  // namespace qx::display
