// The script editor's launch from Gridmorph, run on a worker while the
// manual clock moves the designer's waits on, and a person at the desk who
// may click the designer back to the front whenever the editor is in front.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/reformatdesign/editor_launch.h"
#include "desktop/reformatdesign/main_frame.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/wait_scale.h"

namespace qx::test::gridmorph {

// A person at the desk while the designer waits for the editor.
struct Person {
  // Clicks this window whenever the editor is in front (none: never).
  HWND comesBackTo = nullptr;
  // Runs between the clock's steps; `late` once the editor kept the launch
  // waiting for 30 s of real time (it should then end the editor). True
  // from the moment the designer's waits should take their real time
  // (after a press that ends the editor, which needs a moment to go).
  std::function<bool(bool late)> meanwhile;
};

class EditorLaunchTest : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    // Another program is in front until the editor shows, so the designer
    // never counts itself in front before the editor came up.
    elsewhere_ = Window(u"Elsewhere");
    SetForegroundWindow(elsewhere_);
  }
  void TearDown() override {
    qx::time::UseRealClock();
    if (app_.m_editor.process) {
      EndEditor();
      WaitForSingleObject(app_.m_editor.process, 20000);
    }
    DestroyWindow(elsewhere_);
    GridmorphTest::TearDown();
  }
  // Asks the running editor to end (each test knows its own editor).
  virtual void EndEditor() = 0;

  static HWND Window(const char16_t* title) {
    return CreateWindowExW(0, u"#32770", title, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  }
  // SCRIPTS.BIN of scripts with these names, in this order.
  static std::string Scripts(const std::vector<const char*>& names) {
    std::string bytes;
    for (const char* name : names) {
      ScriptBuilder script(name);
      script.Action(4);
      bytes += Script_bytes(script.get());
    }
    return bytes;
  }
  void Load(const std::vector<const char*>& names) {
    Write(Path(u"SCRIPTS.BIN"), Scripts(names));
    Load_client_scripts();
  }
  // Whether a window of another process (the editor) is in front.
  static bool EditorInFront() {
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front) GetWindowThreadProcessId(front, &process);
    return front && process != GetCurrentProcessId();
  }

  // Runs `work` on a worker while the manual clock moves the designer's
  // waits on and the person acts; `sawEditorInFront_` tells whether the
  // editor was in front at some moment of it.
  void WhileTheDesignerWaits(const std::function<void()>& work, const Person& person = {}) {
    qx::time::UseManualClock(1'800'000'000'000);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    sawEditorInFront_ = false;
    const auto deadline = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(30));
    bool late = false;
    bool realTime = false;
    auto last = std::chrono::steady_clock::now();
    while (!done) {
      const auto now = std::chrono::steady_clock::now();
      const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      if (!realTime) {
        qx::time::AdvanceManualClock(100);
      } else if (passed > 0) {
        qx::time::AdvanceManualClock(static_cast<uint64_t>(passed));
        last = now;
      }
      std::this_thread::yield();
      if (EditorInFront()) {
        sawEditorInFront_ = true;
        if (person.comesBackTo) SetForegroundWindow(person.comesBackTo);
      }
      if (!late && std::chrono::steady_clock::now() > deadline) {
        late = true;
        ADD_FAILURE() << "the designer still waits after 30 s";
      }
      if (person.meanwhile && person.meanwhile(late) && !realTime) {
        realTime = true;
        last = std::chrono::steady_clock::now();
      }
    }
    worker.join();
    qx::time::UseRealClock();
  }
  EditorLaunch Launch(const char16_t* script, HWND owner = nullptr, const Person& person = {}) {
    EditorLaunch result;
    WhileTheDesignerWaits([&] { result = Launch_script_editor(CString(script), owner); }, person);
    return result;
  }

  CGridmorphApp app_;
  HWND elsewhere_ = nullptr;
  bool sawEditorInFront_ = false;
};

}  // namespace qx::test::gridmorph
