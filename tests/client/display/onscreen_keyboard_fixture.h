// A device with the client's resource module and a plain main window that
// the on-screen keyboard serves; opens .KBB files of the program folder on
// it and taps its keys through the platform's pointer input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/onscreen_keyboard_state.h"
#include "client/shell/startup.h"
#include "tests/client/shell/shell_test_support.h"

namespace qx::test {

class OnScreenKeyboardFixture : public RuntimeTest {
 protected:
  static LRESULT CALLBACK Plain_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    // The keyboard's container is a dialog of the client's resource module.
    PutProgramFile("VUDidaduv.sbx", Shipped_file("VUDidaduv.sbx"));
    g_hResInstance = LoadLibraryExW(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
    WNDCLASSW cls{};
    cls.lpfnWndProc = Plain_proc;
    cls.lpszClassName = u"KeyboardTestMain";
    RegisterClassW(&cls);
    main_ = CreateWindowExW(0, u"KeyboardTestMain", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    SetForegroundWindow(main_);
    qx::window::RecordMessages(main_, true);
  }
  void TearDown() override {
    CloseWindows();
    RuntimeTest::TearDown();
  }
  // The keyboard, the main window and the resource module go; again does nothing.
  void CloseWindows() {
    delete keyboard_;
    keyboard_ = nullptr;
    if (main_) DestroyWindow(main_);
    main_ = nullptr;
    UnregisterClassW(u"KeyboardTestMain", nullptr);
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    g_hResInstance = nullptr;
    Osk().capsLock = false;
  }

  // Opens a file of the program folder on a new keyboard, shown.
  int Open(const char16_t* file) {
    delete keyboard_;
    keyboard_ = new COnScreenKeyboard;
    const int made = keyboard_->Create(main_, file);
    keyboard_->Show(1);
    qx::window::PumpUntilIdle();
    return made;
  }
  // The messages the served window got since the last look, of one kind.
  std::vector<WPARAM> Got(UINT kind) {
    qx::window::PumpUntilIdle();
    std::vector<WPARAM> got;
    for (const auto& m : qx::window::TakeReceivedMessages(main_))
      if (m.message == kind) got.push_back(m.wParam);
    return got;
  }
  POINT Screen_point_of(int index) {
    const RECT rect = Keyboard_key_rect(index);
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(keyboard_->KeyboardWindow(), &point);
    return point;
  }
  int Index_of(const char* label) {
    KbbKey key;
    for (int i = 0; Keyboard_key(i, &key); ++i)
      if (std::string(key.label) == label) return i;
    ADD_FAILURE() << "no key " << label;
    return -1;
  }
  void Down(POINT at) {
    qx::window::InjectPointer(WM_LBUTTONDOWN, at);
    qx::window::PumpUntilIdle();
  }
  void Up(POINT at) {
    qx::window::InjectPointer(WM_LBUTTONUP, at);
    qx::window::PumpUntilIdle();
  }
  void Tap(int index) {
    const POINT at = Screen_point_of(index);
    Down(at);
    Up(at);
  }
  void Tap(const char* label) { Tap(Index_of(label)); }
  std::string Current_name() {
    const int current = Current_keyboard();
    return current < 0 ? "" : Osk().file.keyboards[current].name;
  }

  HWND main_ = nullptr;
  COnScreenKeyboard* keyboard_ = nullptr;
};

}  // namespace qx::test
