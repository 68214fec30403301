// What Brantome writes, on the client's own on-screen keyboard: the seven
// built-in files written into an empty program folder start on their case
// keyboard, every keyboard key leads where its text says, and "Off" closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/kbdesign/kb_builtin.h"
#include "desktop/kbdesign/kb_text.h"
#include "tests/client/display/onscreen_keyboard_fixture.h"

namespace {

constexpr UINT kClosed = 9242;

using KbOnScreen = qx::test::OnScreenKeyboardFixture;

TEST_F(KbOnScreen, TheBuiltInKeyboardsStartSwitchAndCloseAsTheirTextsSay) {
  Write_missing_builtin_keyboard_files(qx::test::kProgramFolder);
  for (const KbBuiltinFile& builtin : Builtin_keyboard_files()) {
    const std::u16string name = std::u16string(builtin.file) + u"B";
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const KbText text = ReadKeyboardText(builtin.text);
    std::vector<std::string> names;
    for (const CKeyboardInfo& board : text.keyboards) names.push_back(board.name);
    const auto has = [&](const char* wanted) {
      for (const std::string& n : names)
        if (n == wanted) return true;
      return false;
    };
    Osk().capsLock = false;
    ASSERT_EQ(Open(name.c_str()), 1) << Keyboard_status_text();
    EXPECT_EQ(Current_name(), has("UNSHIFTED") ? "UNSHIFTED" : names.front());
    if (has("CAPSLOCK") && has("UNSHIFTED")) {
      Osk().capsLock = true;
      ASSERT_EQ(Open(name.c_str()), 1);
      EXPECT_EQ(Current_name(), "CAPSLOCK");
      Osk().capsLock = false;
    }
    // The loaded keyboards are the text's, in its order, with its keys.
    ASSERT_EQ(Osk().file.keyboards.size(), text.keyboards.size());
    for (size_t k = 0; k < text.keyboards.size(); ++k) {
      SCOPED_TRACE(names[k]);
      const CKeyboardInfo& board = text.keyboards[k];
      EXPECT_EQ(Osk().file.keyboards[k].name, board.name);
      EXPECT_EQ(Osk().file.keyboards[k].oneShot != 0, board.temporary != 0);
      ASSERT_EQ(Make_keyboard_current(static_cast<int>(k)), 1);
      ASSERT_EQ(Keyboard_key_count(), static_cast<int>(board.keys.size()));
      for (size_t i = 0; i < board.keys.size(); ++i) {
        const CKeyInfo& key = board.keys[i];
        Make_keyboard_current(static_cast<int>(k));
        KbbKey loaded;
        ASSERT_TRUE(Keyboard_key(static_cast<int>(i), &loaded));
        EXPECT_EQ(std::string(loaded.label), key.label);
        if (key.type != 1) continue;
        // Every keyboard key leads to the keyboard it names.
        Tap(static_cast<int>(i));
        EXPECT_EQ(Current_name(), names.at(key.value)) << "key " << key.label;
      }
    }
    // "Off" closes, from the keyboard shown first.
    Got(kClosed);
    ASSERT_EQ(Open(name.c_str()), 1);
    int off = -1;
    for (int i = 0; i < Keyboard_key_count(); ++i) {
      KbbKey key;
      if (Keyboard_key(i, &key) && std::string(key.label) == "Off") off = i;
    }
    ASSERT_GE(off, 0) << "no Off key";
    Tap(off);
    EXPECT_EQ(Got(kClosed).size(), 1u);
    EXPECT_FALSE(IsWindowVisible(keyboard_->Window()));
  }
}

}  // namespace
