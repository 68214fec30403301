// What Brantome writes, on the client's own on-screen keyboard: the seven
// built-in files written into an empty program folder start on their case
// keyboard, every keyboard key leads where its text says, and "Off" closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/onscreen_keyboard_state.h"
#include "client/shell/startup.h"
#include "desktop/kbdesign/kb_builtin.h"
#include "desktop/kbdesign/kb_text.h"
#include "tests/client/shell/shell_test_support.h"

namespace {

constexpr UINT kClosed = 9242;

LRESULT CALLBACK Plain_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class KbOnScreen : public qx::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The keyboard's container is a dialog of the client's resource module.
    PutProgramFile("VUDidaduv.sbx", qx::test::Shipped_file("VUDidaduv.sbx"));
    g_hResInstance = LoadLibraryExW(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
    WNDCLASSW cls{};
    cls.lpfnWndProc = Plain_proc;
    cls.lpszClassName = u"KbOnScreenMain";
    RegisterClassW(&cls);
    main_ = CreateWindowExW(0, u"KbOnScreenMain", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    SetForegroundWindow(main_);
    qx::window::RecordMessages(main_, true);
  }
  void TearDown() override {
    delete keyboard_;
    keyboard_ = nullptr;
    if (main_) DestroyWindow(main_);
    UnregisterClassW(u"KbOnScreenMain", nullptr);
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    g_hResInstance = nullptr;
    Osk().capsLock = false;
    RuntimeTest::TearDown();
  }
  int Open(const std::u16string& file) {
    delete keyboard_;
    keyboard_ = new COnScreenKeyboard;
    const int made = keyboard_->Create(main_, file.c_str());
    keyboard_->Show(1);
    qx::window::PumpUntilIdle();
    return made;
  }
  void Tap(int index) {
    const RECT rect = Keyboard_key_rect(index);
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(keyboard_->KeyboardWindow(), &point);
    qx::window::InjectPointer(WM_LBUTTONDOWN, point);
    qx::window::PumpUntilIdle();
    qx::window::InjectPointer(WM_LBUTTONUP, point);
    qx::window::PumpUntilIdle();
  }
  int Closes() {
    qx::window::PumpUntilIdle();
    int closed = 0;
    for (const auto& m : qx::window::TakeReceivedMessages(main_)) closed += m.message == kClosed;
    return closed;
  }
  std::string Current_name() {
    const int current = Current_keyboard();
    return current < 0 ? "" : Osk().file.keyboards[current].name;
  }

  HWND main_ = nullptr;
  COnScreenKeyboard* keyboard_ = nullptr;
};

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
    ASSERT_EQ(Open(name), 1) << Keyboard_status_text();
    EXPECT_EQ(Current_name(), has("UNSHIFTED") ? "UNSHIFTED" : names.front());
    if (has("CAPSLOCK") && has("UNSHIFTED")) {
      Osk().capsLock = true;
      ASSERT_EQ(Open(name), 1);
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
    Closes();
    ASSERT_EQ(Open(name), 1);
    int off = -1;
    for (int i = 0; i < Keyboard_key_count(); ++i) {
      KbbKey key;
      if (Keyboard_key(i, &key) && std::string(key.label) == "Off") off = i;
    }
    ASSERT_GE(off, 0) << "no Off key";
    Tap(off);
    EXPECT_EQ(Closes(), 1);
    EXPECT_FALSE(IsWindowVisible(keyboard_->Window()));
  }
}

}  // namespace
