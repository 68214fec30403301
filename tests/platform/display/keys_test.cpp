// Key strokes of a US keyboard, checked against what the window module's
// TranslateMessage makes of them.
#include <string>

#include "platform/display/keys.h"
#include "platform/window/typed_input.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

class KeysTest : public WindowTest {
 protected:
  // Keys go to the window with the focus, so the window is shown, brought to the front and
  // focused. The messages this causes are then pumped and thrown away, so that a test sees only
  // those of its own keys.
  void SetUp() override {
    WindowTest::SetUp();
    Register(u"Keys");
    window_ = Make(u"Keys", WS_VISIBLE, nullptr, 0, u"", RECT{0, 0, 100, 100});
    SetForegroundWindow(window_);
    SetFocus(window_);
    window::PumpUntilIdle();
    window::TakeReceivedMessages(window_);
  }

  // The characters and key-downs the window got.
  std::u16string Typed(std::vector<UINT>* downs = nullptr) {
    // Strokes reach the window only when the queue is pumped, so this has to come before the
    // messages are read.
    window::PumpUntilIdle();
    std::u16string typed;
    // Key-downs are appended to the caller's list, which is not cleared here. Key-ups are not
    // asked for, so releases are checked through GetAsyncKeyState.
    for (const auto& message : ReceivedOf(window_, {WM_CHAR, WM_KEYDOWN, WM_SYSKEYDOWN})) {
      if (message.message == WM_CHAR) typed += static_cast<char16_t>(message.wParam);
      else if (downs) downs->push_back(static_cast<UINT>(message.wParam));
    }
    return typed;
  }

  HWND window_ = nullptr;
};

TEST_F(KeysTest, EveryPrintableCharacterIsTypedByItsStroke) {
  // From space to tilde, 95 characters. Each is sent and read back on its own, so a modifier left
  // held would spoil the next one.
  for (char32_t character = 0x20; character < 0x7F; ++character) {
    display::KeyStroke stroke;
    ASSERT_TRUE(display::StrokeForCharacter(character, stroke)) << static_cast<int>(character);
    display::SendStroke(stroke);
    EXPECT_EQ(Typed(), std::u16string(1, static_cast<char16_t>(character))) << static_cast<int>(character);
    EXPECT_TRUE(display::KeyTypes(stroke.key, character)) << static_cast<int>(character);
    EXPECT_TRUE(display::TypesCharacter(stroke.key)) << static_cast<int>(character);
  }
  display::KeyStroke stroke;
  // Neither an accented letter nor a carriage return has a stroke on this keyboard.
  EXPECT_FALSE(display::StrokeForCharacter(0xE9, stroke));
  EXPECT_FALSE(display::StrokeForCharacter(U'\r', stroke));
}

TEST_F(KeysTest, ModifiersAreHeldAroundTheKeyAndReleased) {
  std::vector<UINT> downs;
  // Ctrl turns the letter into its control character: C is 0x43, and its low five bits give 0x03.
  display::SendStroke(display::KeyStroke{'C', display::kModControl});
  EXPECT_EQ(Typed(&downs), u"\x03");
  EXPECT_EQ(downs, (std::vector<UINT>{VK_CONTROL, 'C'}));
  // The high bit says that the key is down at this moment.
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  display::SendStroke(display::KeyStroke{VK_F5, 0, false});
  downs.clear();
  EXPECT_EQ(Typed(&downs), u"");
  EXPECT_EQ(downs, (std::vector<UINT>{VK_F5}));
}

TEST_F(KeysTest, CharactersNoKeyTypesGoAsThemselves) {
  display::SendCharacter(0xE9);
  // Above 0xFFFF, so it arrives as two WM_CHAR messages, 0xD83D and 0xDE00, which Typed() joins
  // again.
  display::SendCharacter(0x1F600);
  display::SendCharacter(0xD800);  // a lone surrogate is no character
  EXPECT_EQ(Typed(), u"\u00e9\U0001F600\uFFFD");
}

// A paste's keys go to the window module in one batch: each still reaches
// the window in order, a shifted one with Shift held around it alone, a
// key with Ctrl as its control character, a character no key types as
// itself.
TEST_F(KeysTest, KeysTypedTogetherArriveInOrderWithTheirModifiers) {
  std::vector<window::TypedInput> batch;
  std::u16string sent;
  // Counts every entry added, characters as well as strokes: 11 from the text and 2 extra make the
  // numbers 1 to 13.
  uint64_t number = 0;
  for (char32_t character : std::u32string(U"aB!c~D e?Zz")) {
    display::KeyStroke stroke;
    ASSERT_TRUE(display::StrokeForCharacter(character, stroke));
    display::AddStroke(batch, stroke, ++number);
    sent += static_cast<char16_t>(character);
    // Placed right after a shifted key, so that a Shift still held would show in the Ctrl stroke
    // or in what follows.
    if (character == U'!') {
      display::AddStroke(batch, display::KeyStroke{'C', display::kModControl}, ++number);
      display::AddCharacter(batch, 0xE9, ++number);
      sent += u"\x03\u00e9";
    }
  }
  window::TypeHere(batch);
  EXPECT_EQ(Typed(), sent);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
}

// KeyTypes asks whether a key can type a character with or without Shift, so 'A' matches both
// cases of the letter. Two keys may share a character, as the slash does.
TEST(Keys, KeysAndTheCharactersTheyType) {
  struct {
    BYTE key;
    char32_t character;
    bool types;
  } cases[] = {
      {'A', U'a', true},         {'A', U'A', true},       {'1', U'!', true},
      {'1', U'2', false},        {VK_NUMPAD5, U'5', true}, {VK_NUMPAD5, U'6', false},
      {VK_DIVIDE, U'/', true},   {VK_OEM_2, U'/', true},  {VK_OEM_2, U'?', true},
      {VK_OEM_MINUS, U'/', false}, {VK_F1, U'a', false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display::KeyTypes(c.key, c.character), c.types) << int{c.key} << " " << static_cast<int>(c.character);
  EXPECT_EQ(display::KeyOfUnshifted(U'a'), 'A');
  // The slash gives the main keyboard's key and not VK_DIVIDE. A question mark needs Shift, so it
  // has no unshifted key and gives 0.
  EXPECT_EQ(display::KeyOfUnshifted(U'/'), VK_OEM_2);
  EXPECT_EQ(display::KeyOfUnshifted(U'?'), 0);
  EXPECT_FALSE(display::TypesCharacter(VK_RETURN));
  EXPECT_FALSE(display::TypesCharacter(VK_SEPARATOR));
}

}  // namespace
}  // namespace qx::test
