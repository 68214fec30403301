// Scans and another program of the device: a program in front is typed
// into when the scanner acts as a keyboard, and an outside scanner driver
// hands a scan over in the shared scan page it names by a registered
// message. The program is tests/client/display/scan_program.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/peripherals/scanner_interface.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "tests/support/device_test.h"
#include "tests/support/process.h"
#include "tests/support/wait_scale.h"

namespace {

template <class F>
bool Eventually(F ready) {
  const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  while (!ready()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    qx::window::PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

LRESULT CALLBACK Scanner_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL handled = FALSE;
  const LRESULT result = Scanner_window_message(window, message, wParam, lParam, &handled);
  return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

class ScanProgramTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    config_ = Create_terminal_config();
    saved_ = g_pSettings;
    g_pSettings = config_;
    g_nActiveSession = 0;
    Reset_key_queue();
    Reset_duplicate_scan_filter();
    out_ = Root() + "/typed.txt";
    marker_ = Root() + "/ready";
  }
  void TearDown() override {
    Stop();
    Reset_key_queue();
    g_pSettings = saved_;
    Destroy_terminal_config(config_);
    DeviceTest::TearDown();
  }

  // The program, in front, waiting for its keys.
  void Start(std::vector<std::string> block = {}) {
    std::vector<std::string> args{QX_SCAN_PROGRAM, marker_, out_};
    args.insert(args.end(), block.begin(), block.end());
    pid_ = qx::test::SpawnInDeviceRoot(args, Root());
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker_); }));
  }
  void Stop() {
    if (!pid_) return;
    if (HWND program = FindWindowW(u"QxScanProgram", nullptr))
      PostMessageW(program, RegisterWindowMessageW(u"QxScanProgramStop"), 0, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    // A sanitized build's program ends otherwise when it leaks.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program ended with status " << status;
  }
  std::string Typed() const {
    std::ifstream in(out_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Scan(const std::string& text) { Handle_scan_data(text.data(), static_cast<int>(text.size()), '5'); }

  TerminalConfig* config_ = nullptr;
  TerminalConfig* saved_ = nullptr;
  std::string out_, marker_;
  pid_t pid_ = 0;
};

TEST_F(ScanProgramTest, AsAKeyboardTheScannerTypesIntoTheProgramInFront) {
  Start();
  struct Case {
    int mode;
    const char* scan;
    const char* typed;  // what the program has got in all, after the scan
  } cases[] = {
      {3, "4006381333931", "4006381333931<ENTER>\n"},
      {2, "AB", "4006381333931<ENTER>\nAB<TAB>\n"},
      {1, "CD", "4006381333931<ENTER>\nAB<TAB>\n"},  // no key ends it: it waits in the edit
      {4, "EF", "4006381333931<ENTER>\nAB<TAB>\nCDEF<ENTER>\n<TAB>\n"},
      {5, "GH", "4006381333931<ENTER>\nAB<TAB>\nCDEF<ENTER>\n<TAB>\nGH<TAB>\n<ENTER>\n"},
  };
  for (const Case& c : cases) {
    config_->ScanDataSetting66 = static_cast<BYTE>(c.mode);
    Scan(c.scan);
    EXPECT_TRUE(Eventually([&] { return Typed() == c.typed; })) << c.mode << ": " << Typed();
  }
  // The session got none of them.
  EXPECT_FALSE(Key_queue_not_empty());
  // Without the mode the scan is the session's.
  config_->ScanDataSetting66 = 0;
  Scan("IJ");
  EXPECT_TRUE(Key_queue_not_empty());
}

TEST_F(ScanProgramTest, AnOutsideDriversScanArrivesThroughItsSharedPage) {
  g_uMsgScanData = RegisterWindowMessageW(u"Quorvane Telnet Scan Data");
  WNDCLASSW scannerClass{};
  scannerClass.lpfnWndProc = Scanner_window;
  scannerClass.lpszClassName = u"QxTestScannerWindow";
  RegisterClassW(&scannerClass);
  HWND window = CreateWindowExW(0, u"QxTestScannerWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Start({"1a2b", "55", "0012345678905"});  // identifier "7"
  ASSERT_TRUE(Eventually([] { return Key_queue_not_empty() != 0; }));
  EXPECT_EQ(Get_queued_key_flags(), 7);
  BYTE data[32] = {};
  EXPECT_EQ(Take_queued_key_bytes(data, sizeof data), 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 13), "0012345678905");
  DestroyWindow(window);
  g_uMsgScanData = 0;
}

}  // namespace
