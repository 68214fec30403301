// Terminal key sequences: every form a terminal sends for a key, and the
// same bytes cut at every point between reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/tty_input.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

// Expected key press. The mouse and character fields keep their defaults, and Describe has to read
// those as no mouse and no character, or the item would print in the wrong form.
TtyKey K(BYTE key, unsigned modifiers = 0, bool extended = false) {
  TtyKey result;
  result.stroke = KeyStroke{key, modifiers, extended};
  return result;
}

// Expected character with no key stroke. The table uses it for decoded non-ASCII text and for
// U+FFFD, while ASCII is expected as K, with shift where needed: "!" is K('1', kModShift).
TtyKey C(char32_t character) {
  TtyKey result;
  result.isCharacter = true;
  result.character = character;
  return result;
}

// Row and column count from 0 and the row comes first, the reverse of an SGR report, which gives
// the column first and counts from 1.
TtyKey M(TtyMouse::Kind kind, int button, int row, int column) {
  TtyKey result;
  result.mouse = TtyMouse{kind, button, row, column};
  return result;
}

// Flattens a list to text so that two lists compare with one EXPECT_EQ and a failure prints both
// readably. K(VK_UP, 0, true) gives "[vk 26 mod 0 ext]". Tests see only what is printed here, so a
// new field of TtyKey goes unchecked until it is added.
std::string Describe(const std::vector<TtyKey>& keys) {
  std::string text;
  for (const TtyKey& key : keys) {
    char item[64];
    // Asked first because a mouse key also carries an unused stroke, and would otherwise print as
    // a key.
    if (key.mouse.kind != TtyMouse::Kind::kNone)
      std::snprintf(item, sizeof item, "[mouse %d button %d at %d,%d]", static_cast<int>(key.mouse.kind),
                    key.mouse.button, key.mouse.row, key.mouse.column);
    else if (key.isCharacter)
      std::snprintf(item, sizeof item, "[U+%04X]", static_cast<unsigned>(key.character));
    else
      std::snprintf(item, sizeof item, "[vk %02X mod %u%s]", key.stroke.key, key.stroke.modifiers,
                    key.stroke.extended ? " ext" : "");
    text += item;
  }
  return text;
}

// Takes the bytes as one read followed by silence. Timeout makes the decoder give up what it still
// holds: a lone "\x1b" could begin a sequence, so it becomes Escape only then.
std::vector<TtyKey> DecodeAll(const std::string& bytes) {
  TtyKeyDecoder decoder;
  std::vector<TtyKey> keys;
  decoder.Feed(bytes.data(), bytes.size(), keys);
  decoder.Timeout(keys);
  return keys;
}

struct Case {
  const char* name;
  // A std::string, since input may contain a NUL. Such a row must pass its length, as the one
  // starting with "\x00" does with 5, or the literal would end at once.
  std::string bytes;
  std::vector<TtyKey> keys;
};

const std::vector<Case>& Cases() {
  // Both table tests run each row, so a new one is also tried at every cut. A hex escape swallows
  // any hex digits after it, so "\x1b" followed by a letter from a to f needs a split literal. In
  // modified keys the parameter less 1 is a bit mask of shift 1, alt 2 and control 4: "1;5A" gives
  // 4, control with Up, and "1;8B" gives 7, all three. In mouse reports "<0;5;3M" is a press at
  // column 5, row 3, hence row 2, column 4, and a final "m" is the release.
  static const std::vector<Case> cases = {
      {"letters", "aZ", {K('A'), K('Z', kModShift)}},
      {"digits and shifted digits", "1!(", {K('1'), K('1', kModShift), K('9', kModShift)}},
      {"punctuation", ";:'\"`~ ", {K(VK_OEM_1), K(VK_OEM_1, kModShift), K(VK_OEM_7), K(VK_OEM_7, kModShift), K(VK_OEM_3), K(VK_OEM_3, kModShift), K(VK_SPACE)}},
      {"enter tab backspace", "\r\t\x7f\x08", {K(VK_RETURN), K(VK_TAB), K(VK_BACK), K(VK_BACK)}},
      {"control letters", "\x01\x03\x1a\n", {K('A', kModControl), K('C', kModControl), K('Z', kModControl), K('J', kModControl)}},
      {"other control characters", std::string("\x00\x1c\x1d\x1e\x1f", 5), {K(VK_SPACE, kModControl), K(VK_OEM_5, kModControl), K(VK_OEM_6, kModControl), K('6', kModControl | kModShift), K(VK_OEM_MINUS, kModControl | kModShift)}},
      {"escape alone", "\x1b", {K(VK_ESCAPE)}},
      {"escape twice", "\x1b\x1b", {K(VK_ESCAPE), K(VK_ESCAPE)}},
      {"alt with a letter", "\x1bx", {K('X', kModAlt)}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {K(VK_UP, 0, true), K(VK_DOWN, 0, true), K(VK_RIGHT, 0, true), K(VK_LEFT, 0, true)}},
      {"application cursor keys", "\x1bOA\x1bOD", {K(VK_UP, 0, true), K(VK_LEFT, 0, true)}},
      {"modified arrows", "\x1b[1;5A\x1b[1;2D\x1b[1;3C\x1b[1;8B", {K(VK_UP, kModControl, true), K(VK_LEFT, kModShift, true), K(VK_RIGHT, kModAlt, true), K(VK_DOWN, kModShift | kModAlt | kModControl, true)}},
      {"editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[H\x1b[F", {K(VK_HOME, 0, true), K(VK_INSERT, 0, true), K(VK_DELETE, 0, true), K(VK_END, 0, true), K(VK_PRIOR, 0, true), K(VK_NEXT, 0, true), K(VK_HOME, 0, true), K(VK_END, 0, true)}},
      {"F1-F4 as SS3 and as CSI", "\x1bOP\x1bOS\x1b[1;2P", {K(VK_F1), K(VK_F4), K(VK_F1, kModShift)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {K(VK_F5), K(VK_F6), K(VK_F10), K(VK_F11), K(VK_F12)}},
      {"F13-F20", "\x1b[25~\x1b[29~\x1b[34~", {K(VK_F13), K(VK_F16), K(VK_F20)}},
      {"modified function key", "\x1b[15;5~", {K(VK_F5, kModControl)}},
      {"Linux console F1-F5", "\x1b[[A\x1b[[E", {K(VK_F1), K(VK_F5)}},
      {"rxvt modified keys", "\x1b[2$\x1b[3^\x1b[5@\x1b[a\x1bOd", {K(VK_INSERT, kModShift, true), K(VK_DELETE, kModControl, true), K(VK_PRIOR, kModControl | kModShift, true), K(VK_UP, kModShift, true), K(VK_LEFT, kModControl, true)}},
      {"shift tab", "\x1b[Z", {K(VK_TAB, kModShift)}},
      {"keypad in application mode", "\x1bOp\x1bOy\x1bOM\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo", {K(VK_NUMPAD0), K(VK_NUMPAD9), K(VK_RETURN, 0, true), K(VK_MULTIPLY), K(VK_ADD), K(VK_SUBTRACT), K(VK_DECIMAL), K(VK_DIVIDE, 0, true)}},
      {"keypad five without num lock", "\x1b[E", {K(VK_CLEAR)}},
      {"modifyOtherKeys and CSI u", "\x1b[27;5;105~\x1b[13;2u", {K('I', kModControl), K(VK_RETURN, kModShift)}},
      {"UTF-8 characters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {C(0xE9), C(0x20AC), C(0x1F600)}},
      {"broken UTF-8 is replaced", "\xff\xc3(\xe0\x80\x80", {C(0xFFFD), C(0xFFFD), K('9', kModShift), C(0xFFFD)}},
      {"unknown and private sequences are dropped", "\x1b[?1;2c\x1b[200~x\x1b[I", {K('X')}},
      {"an unfinished sequence is an escape and what was typed", "\x1b[1;", {K(VK_ESCAPE), K(VK_OEM_4), K('1'), K(VK_OEM_1)}},
      {"a broken sequence is dropped", "\x1b[1\x01", {K('A', kModControl)}},
      {"mouse buttons in SGR reports", "\x1b[<0;5;3M\x1b[<0;5;3m\x1b[<2;80;24M\x1b[<2;80;24m",
       {M(TtyMouse::Kind::kPress, 0, 2, 4), M(TtyMouse::Kind::kRelease, 0, 2, 4), M(TtyMouse::Kind::kPress, 2, 23, 79),
        M(TtyMouse::Kind::kRelease, 2, 23, 79)}},
      {"a drag, modifiers and the wheel", "\x1b[<32;6;3M\x1b[<16;1;1M\x1b[<64;1;1M\x1b[<65;2;1M",
       {M(TtyMouse::Kind::kDrag, 0, 2, 5), M(TtyMouse::Kind::kPress, 0, 0, 0), M(TtyMouse::Kind::kWheelUp, 0, 0, 0),
        M(TtyMouse::Kind::kWheelDown, 0, 0, 1)}},
      {"broken mouse reports are dropped", "\x1b[<0;0;3M\x1b[<0;1M\x1b[<0;1;2;3Mq", {K('Q')}},
  };
  return cases;
}

TEST(TtyKeyDecoder, EveryFormOfEveryKey) {
  for (const Case& c : Cases()) EXPECT_EQ(Describe(DecodeAll(c.bytes)), Describe(c.keys)) << c.name;
}

TEST(TtyKeyDecoder, BytesCutAtEveryPointGiveTheSameKeys) {
  for (const Case& c : Cases()) {
    // A lone escape cut before its sequence is genuinely ambiguous; the wait
    // for the rest is what tells them apart, and here the rest comes.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      TtyKeyDecoder decoder;
      std::vector<TtyKey> keys;
      // Both calls append to the same list. With "aZ" cut at 1, the first adds A and the second
      // adds shifted Z. A Timeout between them would turn a held "\x1b" into Escape and break the
      // sequence.
      decoder.Feed(c.bytes.data(), cut, keys);
      decoder.Feed(c.bytes.data() + cut, c.bytes.size() - cut, keys);
      decoder.Timeout(keys);
      EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.name << " cut at " << cut;
    }
  }
}

TEST(TtyKeyDecoder, WaitsForTheRestOfASequence) {
  TtyKeyDecoder decoder;
  std::vector<TtyKey> keys;
  // These bytes may still become Home ("\x1b[1~"), F5 or a modified arrow, so no key may come out
  // yet.
  decoder.Feed("\x1b[1", 3, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  // Completes "\x1b[15~". The final byte alone ends the wait, with no Timeout.
  decoder.Feed("5~", 2, keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Describe(keys), Describe({K(VK_F5)}));
}

TEST(TtyKeyDecoder, AnEndlessSequenceIsDropped) {
  TtyKeyDecoder decoder;
  std::vector<TtyKey> keys;
  // Digits are only parameters, so no final byte ever comes. The decoder must stop collecting by
  // itself within these 102 bytes; the exact limit is not tested.
  std::string endless = "\x1b[" + std::string(100, '1');
  decoder.Feed(endless.data(), endless.size(), keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("a", 1, keys);
  // The whole list is compared, so this also shows that the dropped digits were not typed as keys
  // and that decoding starts afresh with the next byte.
  EXPECT_EQ(Describe(keys), Describe({K('A')}));
}

}  // namespace
}  // namespace qx::display
