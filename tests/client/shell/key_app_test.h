// The application object with its windows, emulators and key tables, in
// front, for the key paths, the key dialogs and the multi-tap sets: keys go in as the device's
// keyboard gives them and through the main loop's step
// (AppObjectTest::Press); what the session gets is read from the key queue.
#pragma once

#include <string>
#include <vector>

#include "client/display/keymap_files.h"
#include "platform/ui/automation.h"
#include "tests/client/shell/app_test_support.h"

// The object's keyboard state that the tests set or read.
class CSabliroxTestAccess {
 public:
  static int CreateEmulators(CSablirox& app) { return app.CreateEmulators(); }
  static void SetForeground(CSablirox& app, BOOL foreground) { app.m_bForeground = foreground; }
  static void SetModifiers(CSablirox& app, WORD word) { app.m_wModifierKeys = word; }
  static void SetCapsLockKey(CSablirox& app, WORD key, BYTE modifier) {
    app.m_wCapsLockKey = key;
    app.m_bCapsLockModifier = modifier;
  }
  static int CapsState(const CSablirox& app) { return app.m_nCapsState; }
  static void SetAllKeys(CSablirox& app, BOOL (*allKeys)(BOOL)) { app.m_pfnAllKeys = allKeys; }
};

namespace qx::test {

class KeyAppTest : public AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CSabliroxTestAccess::CreateEmulators(*app_), kRunNormal);
    Load_keymap_files();
    terminal_ = app_->TerminalWindow();
    SetForegroundWindow(app_->MainWindow());
    SetFocus(terminal_);
    CSabliroxTestAccess::SetForeground(*app_, TRUE);
    Pump();
    Taken();
  }

  // A key with a modifier held.
  void Press_with(BYTE modifier, BYTE key) {
    Down(modifier);
    Press(key);
    Up(modifier);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto& box : qx::ui::TakeMessageBoxes())
      boxes.push_back(qx::NarrowUtf8(box.caption) + ": " + qx::NarrowUtf8(box.text));
    return boxes;
  }

  HWND terminal_ = nullptr;
};

}  // namespace qx::test
