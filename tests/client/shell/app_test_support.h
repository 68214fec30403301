// What the tests of the application object share: the runtime's values
// reset between tests, and an application object with its windows (not
// run) on the manual clock, with the log on and the shipped files and
// resource module in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/net/telnet_session.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/global_folders.h"
#include "client/shell/idle.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/start_host.h"
#include "client/runtime/problems.h"
#include "client/shell/startup.h"
#include "tests/client/shell/shell_test_support.h"

// The VT/HP layer's reset (its header and the view's cannot meet in one
// file).
void Reset_vthp_layer();

namespace qx::test {

constexpr int64_t kAppStartMs = 1700000000000LL;
constexpr const char16_t* kAppLogPath = u"\\Program Files\\Sablirox\\qxlog.log";

// Every runtime value the client's start and run leave behind.
inline void Reset_app_runtime() {
  Reset_startup_state();
  FreeGlobalValues();
  Reset_session_runtime();
  Reset_telnet_sessions();
  Reset_idle_state();
  Reset_vthp_layer();
  Reset_terminal_config();
  Reset_start_host_state();
  Reset_beep_counts();
  Release_code_page_states();
  Reset_problems();
}

class AppObjectTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ResetRuntime();
    qx::time::UseManualClock(kAppStartMs, 100000);
    Set_log_options(0, 0xFFFFFFFF, "qxlog.log", 10000000, 1);
    InstallShippedFiles();
    PutProgramFile("VUDidaduv.sbx", Shipped_file("VUDidaduv.sbx"));
    g_hResInstance = LoadLibraryExW(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
    Set_app_global_names();
    Register_window_messages();
    const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", "/nohost"};
    ASSERT_EQ(Setup_emulation(2, arguments), 0);
    app_ = new CSablirox(GetModuleHandleW(nullptr), nullptr, line_.data(), SW_SHOW);
    g_pApp = app_;
    ASSERT_TRUE(app_->RegisterWindowClasses(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(app_->CreateWindows(GetModuleHandleW(nullptr), SW_SHOW));
  }

  void TearDown() override {
    // Teardown's pauses run on the real clock.
    qx::time::UseRealClock();
    if (app_) {
      BeforeAppTeardown();
      app_->Teardown();
      delete app_;
      app_ = nullptr;
    }
    g_pApp = nullptr;
    AfterAppTeardown();
    Shutdown_emulation();
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    ResetRuntime();
    Reset_logging_state();
    RuntimeTest::TearDown();
  }

  // A test's own values beside the runtime's, reset before and after.
  virtual void ResetRuntime() { Reset_app_runtime(); }
  virtual void BeforeAppTeardown() {}
  virtual void AfterAppTeardown() {}

  // The main loop's handling of everything queued now or brought about
  // meanwhile.
  void Pump() {
    MSG message;
    for (int guard = 0; guard < 2000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++guard) {
      if (message.message == WM_QUIT) break;
      app_->TranslateAndDispatch(&message, app_->ModifierKeys());
    }
  }

  // A key as the device's keyboard gives it.
  void Press(BYTE key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    Pump();
  }
  void Down(BYTE key) {
    keybd_event(key, 0, 0, 0);
    Pump();
  }
  void Up(BYTE key) {
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    Pump();
  }

  // What the session was given, oldest first; the queue is emptied.
  std::vector<WORD> Taken() {
    std::vector<WORD> keys;
    while (Key_queue_not_empty()) keys.push_back(Take_queued_key());
    return keys;
  }

  std::string Log() { return ReadDeviceFile(kAppLogPath); }
  int Count_in_log(const std::string& text) {
    const std::string log = Log();
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  std::u16string line_ = u"/nohost";
  CSablirox* app_ = nullptr;
};

}  // namespace qx::test
