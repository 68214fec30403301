// Terminal key sequences to key strokes.
#include "platform/display/tty_input.h"

#include <cstdlib>

#include "platform/window/window.h"

namespace qx::display {
namespace {

// Turns raw terminal bytes into key strokes, characters and mouse reports, working from the front
// of `pending_`. Feed appends the new bytes and calls DecodeOne until nothing is left or it
// answers 0, which means "wait for more". DecodeOne looks at the first two bytes and hands over to
// the plain, CSI or SS3 decoder; these append to the caller's `keys` and return the bytes used.
// Timeout runs the same path with `final` set, when waiting is no longer an answer. A complete
// sequence that names no known key is used up without adding one, so its bytes are not taken as
// typed text.
constexpr char kEscape = 0x1B;
// A sequence this long without its end is not one: it is dropped.
constexpr size_t kLongestSequence = 64;

TtyKey Stroke(BYTE key, unsigned modifiers = 0, bool extended = false) {
  TtyKey result;
  result.stroke = KeyStroke{key, modifiers, extended};
  return result;
}

TtyKey Character(char32_t character) {
  TtyKey result;
  result.isCharacter = true;
  result.character = character;
  return result;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned ModifiersOf(int parameter) {
  // 0 stands for a missing parameter and 1 for no modifier; both end here, before the subtraction.
  if (parameter < 2) return 0;
  // 6 gives 5, which is 1 + 4: Shift and Ctrl. The Meta bit is not carried over, so 9 gives no
  // modifiers.
  unsigned bits = static_cast<unsigned>(parameter - 1);
  unsigned modifiers = 0;
  if (bits & 1) modifiers |= kModShift;
  if (bits & 2) modifiers |= kModAlt;
  if (bits & 4) modifiers |= kModControl;
  return modifiers;
}

// A control character typed with Ctrl (or one of the keys that send one).
TtyKey ControlKey(unsigned char byte) {
  switch (byte) {
    case 0x0D: return Stroke(VK_RETURN);
    case 0x09: return Stroke(VK_TAB);
    case 0x08:
    case 0x7F: return Stroke(VK_BACK);
    case 0x1B: return Stroke(VK_ESCAPE);
    // Needs its own case: the arithmetic of the default would make it 'A' - 1, which is '@'.
    case 0x00: return Stroke(VK_SPACE, kModControl);
    case 0x1C: return Stroke(VK_OEM_5, kModControl);
    case 0x1D: return Stroke(VK_OEM_6, kModControl);
    case 0x1E: return Stroke('6', kModControl | kModShift);
    case 0x1F: return Stroke(VK_OEM_MINUS, kModControl | kModShift);
    // What is left is 0x01 to 0x1A, the letters: 0x03 gives 'A' + 3 - 1, Ctrl+C.
    default: return Stroke(static_cast<BYTE>('A' + byte - 1), kModControl);
  }
}

// Bytes a UTF-8 sequence starting with `lead` has; 0 for a byte no
// sequence starts with.
size_t Utf8Length(unsigned char lead) {
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past 0x10FFFF.
  // Continuation bytes, 0x80 to 0xBF, start nothing either.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// One key without escape from `text` at `at`, with `modifiers` added; the
// bytes used, 0 when the rest has not come yet.
size_t DecodePlain(const std::string& text, size_t at, unsigned modifiers, bool final,
                   std::vector<TtyKey>& keys) {
  // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
  // below.
  auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) {
    TtyKey key = ControlKey(byte);
    // Added to what ControlKey set, not put in its place: Escape then 0x03 is Ctrl+Alt+C.
    key.stroke.modifiers |= modifiers;
    keys.push_back(key);
    return 1;
  }
  if (byte < 0x80) {
    TtyKey key;
    StrokeForCharacter(byte, key.stroke);
    key.stroke.modifiers |= modifiers;
    keys.push_back(key);
    return 1;
  }
  size_t length = Utf8Length(byte);
  if (length == 0) {
    keys.push_back(Character(0xFFFD));
    return 1;
  }
  // Keeps the payload bits of the lead: 5, 4 or 3 of them for lengths 2, 3 and 4. E2 82 AC goes
  // 0x2, 0x82, 0x20AC.
  char32_t character = byte & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) {
      // Nothing has been added to `keys` yet, so the same bytes can be decoded again from the lead
      // once more have come.
      if (!final) return 0;
      keys.push_back(Character(0xFFFD));
      return i;
    }
    auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      keys.push_back(Character(0xFFFD));
      // The byte that broke the sequence is not counted and is decoded next on its own: E2 41
      // gives U+FFFD, then the key of 'A'.
      return i;
    }
    character = (character << 6) | (next & 0x3F);
  }
  // Length 2 needs no test, as Utf8Length already refuses the leads that would make it overlong.
  bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
  bool invalid = overlong || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF);
  keys.push_back(Character(invalid ? 0xFFFD : character));
  return length;
}

// The editing and function keys of "CSI n ~".
bool TildeKey(int number, TtyKey& key) {
  // Home and End stand twice because terminals differ: 1 and 4, or 7 and 8. Numbers in the gaps,
  // such as 16 or 22, find no entry, and `key` is left as it was.
  static constexpr struct {
    int number;
    BYTE key;
    bool extended;
  } kKeys[] = {
      {1, VK_HOME, true},   {2, VK_INSERT, true}, {3, VK_DELETE, true}, {4, VK_END, true},
      {5, VK_PRIOR, true},  {6, VK_NEXT, true},   {7, VK_HOME, true},   {8, VK_END, true},
      {11, VK_F1, false},   {12, VK_F2, false},   {13, VK_F3, false},   {14, VK_F4, false},
      {15, VK_F5, false},   {17, VK_F6, false},   {18, VK_F7, false},   {19, VK_F8, false},
      {20, VK_F9, false},   {21, VK_F10, false},  {23, VK_F11, false},  {24, VK_F12, false},
      {25, VK_F13, false},  {26, VK_F14, false},  {28, VK_F15, false},  {29, VK_F16, false},
      {31, VK_F17, false},  {32, VK_F18, false},  {33, VK_F19, false},  {34, VK_F20, false},
  };
  for (const auto& entry : kKeys) {
    if (entry.number == number) {
      key = Stroke(entry.key, 0, entry.extended);
      return true;
    }
  }
  return false;
}

// Keys named by the final letter of "CSI ... X" and "SS3 X" alike.
bool LetterKey(char final, TtyKey& key) {
  switch (final) {
    case 'A': key = Stroke(VK_UP, 0, true); return true;
    case 'B': key = Stroke(VK_DOWN, 0, true); return true;
    case 'C': key = Stroke(VK_RIGHT, 0, true); return true;
    case 'D': key = Stroke(VK_LEFT, 0, true); return true;
    case 'H': key = Stroke(VK_HOME, 0, true); return true;
    case 'F': key = Stroke(VK_END, 0, true); return true;
    case 'E': key = Stroke(VK_CLEAR); return true;
    case 'P': key = Stroke(VK_F1); return true;
    case 'Q': key = Stroke(VK_F2); return true;
    case 'R': key = Stroke(VK_F3); return true;
    case 'S': key = Stroke(VK_F4); return true;
    default: return false;
  }
}

// The key of a character code in "CSI 27 ; m ; code ~" and "CSI code ; m u".
bool CodeKey(long code, TtyKey& key) {
  // Must come before the range check, which would refuse all five.
  if (code == 13 || code == 9 || code == 8 || code == 127 || code == 27) {
    key = ControlKey(static_cast<unsigned char>(code));
    return true;
  }
  if (code < 0x20 || code > 0x7E) return false;
  key = TtyKey{};
  return StrokeForCharacter(static_cast<char32_t>(code), key.stroke);
}

// An SGR mouse report, "ESC [ < button ; column ; row M" (m when a button
// goes up), the column and row counted from 1.
void DecodeMouse(const std::string& body, bool up, std::vector<TtyKey>& keys) {
  long values[3] = {-1, -1, -1};
  size_t start = 0;
  for (long& value : values) {
    if (start > body.size()) return;
    const size_t semicolon = body.find(';', start);
    const std::string part = body.substr(start, semicolon - start);
    // Six digits at most keep the value within a long here and within an int in the casts below.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 6) return;
    value = std::strtol(part.c_str(), nullptr, 10);
    // One past the end marks the body as used up. "0;5" is thus refused at the third number, and
    // "0;5;3;" after the loop, where `start` is still within the body.
    start = semicolon == std::string::npos ? body.size() + 1 : semicolon + 1;
  }
  if (start <= body.size() || values[1] < 1 || values[2] < 1) return;
  TtyKey key;
  const long code = values[0];
  key.mouse.button = static_cast<int>(code & 3);
  key.mouse.column = static_cast<int>(values[1] - 1);
  key.mouse.row = static_cast<int>(values[2] - 1);
  // 64 marks the wheel, whose low bit is the direction and not a button: 64 is up, 65 is down. The
  // bits 4, 8 and 16 are not looked at, so a press with code 16 is still button 0.
  if (code & 64) {
    if (up) return;
    key.mouse.kind = (code & 1) ? TtyMouse::Kind::kWheelDown : TtyMouse::Kind::kWheelUp;
    key.mouse.button = 0;
  } else if (code & 32) {
    key.mouse.kind = TtyMouse::Kind::kDrag;
  } else {
    if (key.mouse.button == 3) return;  // a release without its button: not SGR's
    key.mouse.kind = up ? TtyMouse::Kind::kRelease : TtyMouse::Kind::kPress;
  }
  keys.push_back(key);
}

// "ESC [" sequences; the bytes used, 0 when incomplete.
size_t DecodeCsi(const std::string& text, std::vector<TtyKey>& keys) {
  // Must be tested before the search for the final byte: the second '[' would itself count as one,
  // and the letter after it would be left over as typed text.
  if (text.size() >= 3 && text[2] == '[') {  // the Linux console's F1-F5
    if (text.size() < 4) return 0;
    if (text[3] >= 'A' && text[3] <= 'E') keys.push_back(Stroke(static_cast<BYTE>(VK_F1 + text[3] - 'A')));
    return 4;
  }
  size_t end = 2;
  for (; end < text.size(); ++end) {
    auto byte = static_cast<unsigned char>(text[end]);
    if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) break;  // rxvt ends Shift keys with '$'
    // `end` is not counted, so the breaking byte is decoded afresh: in "ESC [ 1 ESC" three bytes
    // are dropped and the new Escape starts its own sequence.
    if (byte < 0x20 || byte > 0x7E) return end;                 // broken: dropped
  }
  // The limit keeps a sequence that never ends from holding back all later input.
  if (end >= text.size()) return text.size() > kLongestSequence ? text.size() : 0;
  const char final = text[end];
  const size_t used = end + 1;
  std::string body = text.substr(2, end - 2);
  if (!body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    DecodeMouse(body.substr(1), final == 'm', keys);
    return used;
  }
  if (!body.empty() && (body[0] < '0' || body[0] > ';')) return used;  // private: not a key
  std::vector<long> parameters;
  for (size_t start = 0;;) {
    size_t semicolon = body.find(';', start);
    // strtol reads an empty part as 0, the same value `parameter` gives for one that is absent.
    // "CSI 1;5A" gives 1 and 5, so Ctrl+Up; "CSI A" gives a single 0 and plain Up.
    parameters.push_back(std::strtol(body.substr(start, semicolon - start).c_str(), nullptr, 10));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
  auto parameter = [&](size_t index) { return index < parameters.size() ? parameters[index] : 0L; };
  TtyKey key;
  unsigned modifiers = ModifiersOf(static_cast<int>(parameter(1)));
  bool known = false;
  switch (final) {
    case '~':
      // 27 is no key number but a marker: the character code comes third, so "CSI 27;5;9~" is
      // Ctrl+Tab.
      if (parameter(0) == 27) {
        known = CodeKey(parameter(2), key);
        break;
      }
      known = TildeKey(static_cast<int>(parameter(0)), key);
      break;
    case '$':
    case '^':
    case '@':
      known = TildeKey(static_cast<int>(parameter(0)), key);
      // In these forms the final byte itself tells the modifiers and replaces those of the
      // parameter: "CSI 7^" is Ctrl+Home.
      modifiers = final == '$' ? kModShift : final == '^' ? kModControl : kModControl | kModShift;
      break;
    case 'u':
      known = CodeKey(parameter(0), key);
      break;
    case 'Z':
      key = Stroke(VK_TAB);
      modifiers |= kModShift;
      known = true;
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt's Shift arrows
      known = LetterKey(static_cast<char>(final - 'a' + 'A'), key);
      modifiers |= kModShift;
      break;
    default:
      known = LetterKey(final, key);
      break;
  }
  if (known) {
    key.stroke.modifiers |= modifiers;
    keys.push_back(key);
  }
  return used;
}

// "ESC O" sequences: the keys of application mode, the keypad among them.
size_t DecodeSs3(const std::string& text, std::vector<TtyKey>& keys) {
  size_t end = 2;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end >= text.size()) return 0;
  const char final = text[end];
  // Digits before the final letter are a modifier parameter: "ESC O 5 P" is Ctrl+F1.
  unsigned modifiers = ModifiersOf(end > 2 ? std::atoi(text.substr(2, end - 2).c_str()) : 0);
  TtyKey key;
  bool known = true;
  if (final >= 'p' && final <= 'y') {
    // 'p' is 0 and 'y' is 9, so 's' is VK_NUMPAD3.
    key = Stroke(static_cast<BYTE>(VK_NUMPAD0 + final - 'p'));
  } else if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl arrows
    LetterKey(static_cast<char>(final - 'a' + 'A'), key);
    modifiers |= kModControl;
  } else {
    switch (final) {
      // The extended flag tells the keypad's Enter from the main one, which ControlKey gives
      // without it.
      case 'M': key = Stroke(VK_RETURN, 0, true); break;
      case 'j': key = Stroke(VK_MULTIPLY); break;
      case 'k': key = Stroke(VK_ADD); break;
      case 'l': key = Stroke(VK_SEPARATOR); break;
      case 'm': key = Stroke(VK_SUBTRACT); break;
      case 'n': key = Stroke(VK_DECIMAL); break;
      case 'o': key = Stroke(VK_DIVIDE, 0, true); break;
      case 'X': key = Stroke(VK_OEM_PLUS); break;
      default: known = LetterKey(final, key); break;
    }
  }
  if (known) {
    key.stroke.modifiers |= modifiers;
    keys.push_back(key);
  }
  return end + 1;
}

}  // namespace

// `pending_` must not be empty, as its first byte is read at once; both callers test for that.
// With `final` set the result is never 0.
size_t TtyKeyDecoder::DecodeOne(std::vector<TtyKey>& keys, bool final) {
  const std::string& text = pending_;
  if (text[0] != kEscape) return DecodePlain(text, 0, 0, final, keys);
  if (text.size() == 1) {
    // A lone Escape may be the key or the start of a sequence; only the lack of further bytes
    // decides.
    if (!final) return 0;
    keys.push_back(Stroke(VK_ESCAPE));
    return 1;
  }
  if (text[1] == '[' || text[1] == 'O') {
    size_t used = text[1] == '[' ? DecodeCsi(text, keys) : DecodeSs3(text, keys);
    if (used) return used;
    if (!final) return 0;
    // Never finished: an Escape, and the rest as typed.
    keys.push_back(Stroke(VK_ESCAPE));
    // Only the Escape is used, and the next calls take the rest: "ESC [ 1" becomes Escape, '[' and
    // '1'.
    return 1;
  }
  // The second Escape stays, since it may open a sequence of its own: "ESC ESC [ A" is Escape,
  // then Up.
  if (text[1] == kEscape) {
    keys.push_back(Stroke(VK_ESCAPE));
    return 1;
  }
  // Escape before a key: the key with Alt, as terminals send Alt.
  size_t used = DecodePlain(text, 1, kModAlt, final, keys);
  // The 1 is for the Escape. A 0 has to stay 0, or the Escape would be removed while its character
  // is still arriving, and Alt would be lost.
  return used ? used + 1 : 0;
}

void TtyKeyDecoder::Feed(const char* bytes, size_t count, std::vector<TtyKey>& keys) {
  pending_.append(bytes, count);
  while (!pending_.empty()) {
    size_t used = DecodeOne(keys, false);
    // The unfinished bytes stay at the front, and the next Feed decodes them again from their
    // start.
    if (!used) break;
    pending_.erase(0, used);
  }
}

// Empties `pending_` completely. The loop ends because each final decode uses at least one byte.
void TtyKeyDecoder::Timeout(std::vector<TtyKey>& keys) {
  while (!pending_.empty()) pending_.erase(0, DecodeOne(keys, true));
}

}  // namespace qx::display
