// The real Lumquist killed while it has a module open: the module stays
// the device's, byte for byte, because the program never marks the file
// itself for the desktop's loader (it set the machine field to i386 in
// place while the file was open, and a kill left it so for the client to
// refuse). The kill comes once the program shows the file, and again once
// a Save it was sent has ended.
#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/mfc/ids.h"
#include "platform/mfc/wnd.h"
#include "tests/support/desktop_test.h"
#include "tests/support/other_windows.h"
#include "tests/support/process_end.h"
#include "tests/support/pump_until.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

const std::filesystem::path kBin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();

class LumquistKillTest : public DesktopTest {
 protected:
  void TearDown() override {
    if (child_.hProcess) Kill();
    DesktopTest::TearDown();
  }
  // Starts Lumquist on `file` of the current folder; its frame once shown.
  HWND Start(const char* file) {
    std::u16string line = u"\"" + WidenUtf8((kBin / "Lumquist").string()) + u"\" " + WidenUtf8(file);
    setenv("QX_HOLD_DIALOGS", "1", 1);
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &child_);
    unsetenv("QX_HOLD_DIALOGS");
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return nullptr;
    HWND frame = nullptr;
    Pump_until([&] {
      const std::vector<HWND> frames = Windows_of_others(QX_FRAMEWORK_WND_CLASS, child_.dwProcessId);
      frame = frames.empty() ? nullptr : frames.front();
      return frame != nullptr;
    });
    return frame;
  }
  void Kill() {
    kill(static_cast<pid_t>(child_.dwProcessId), SIGKILL);
    WaitForExitCode(child_);
    child_ = PROCESS_INFORMATION{};
  }
  std::string Module() const {
    // The empty module Lumquist makes new files from, as the device has it.
    return ReadHostFile(QX_LUMQUIST_TEMPLATE);
  }

  PROCESS_INFORMATION child_{};
};

TEST_F(LumquistKillTest, AKilledLumquistLeavesTheModuleAsTheDeviceReadsIt) {
  const std::string module = Module();
  ASSERT_EQ(module.size(), 2048u);
  const std::string file = CurrentFolder() + "/RESOURCE.BIN";

  WriteHostFile(file, module);
  ASSERT_NE(Start("RESOURCE.BIN"), nullptr) << "Lumquist showed no window";
  Kill();
  EXPECT_EQ(ReadHostFile(file), module) << "killed with the file open";

  WriteHostFile(file, module);
  HWND frame = Start("RESOURCE.BIN");
  ASSERT_NE(frame, nullptr) << "Lumquist showed no window";
  DWORD_PTR saved = 0;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(Scaled(std::chrono::seconds(10)));
  ASSERT_TRUE(SendMessageTimeoutW(frame, WM_COMMAND, ID_FILE_SAVE, 0, SMTO_NORMAL, static_cast<UINT>(limit.count()),
                                  &saved))
      << "the save did not end";
  Kill();
  EXPECT_EQ(ReadHostFile(file), module) << "killed after a save";
}

}  // namespace
}  // namespace qx::test
