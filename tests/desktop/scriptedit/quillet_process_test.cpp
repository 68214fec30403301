// The real Quillet as another program starts it to pick a script: the
// command line names the script and the exit code carries the script's
// position among the names sorted without case, all 32 bits of it. Nobody
// attends a headless child's dialog, so it ends as Escape ends it (Cancel,
// which reports the position too and leaves SCRIPTS.BIN as it was), unless
// the child is started holding its dialogs; then the test finds its main
// dialog and presses Done in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/windows.h"
#include "tests/desktop/scriptedit/scripts_bin.h"
#include "tests/support/desktop_test.h"
#include "tests/support/process_end.h"
#include "tests/support/pump_until.h"
#include "desktop/scriptedit/quillet.h"
#include "desktop/scriptedit/quillet_ids.h"

namespace qx::test {
namespace {

const std::filesystem::path kBin = std::filesystem::read_symlink("/proc/self/exe").parent_path();

class QuilletProcessTest : public DesktopTest {
 protected:
  // Runs Quillet with the arguments to its end; its exit code.
  DWORD Pick(const std::u16string& arguments, bool pressDone = false) {
    std::u16string line = u"\"" + WidenUtf8((kBin / "QUILLET.EXE").string()) + u"\" " + arguments;
    PROCESS_INFORMATION info{};
    if (pressDone) setenv("QX_HOLD_DIALOGS", "1", 1);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
    unsetenv("QX_HOLD_DIALOGS");
    if (!started) {
      ADD_FAILURE() << "Quillet did not start: " << GetLastError();
      return 0xDEAD;
    }
    if (pressDone) {
      EXPECT_EQ(WaitForInputIdle(info.hProcess, 20000), 0u);
      HWND main = nullptr;
      EXPECT_TRUE(Pump_until([&] { return (main = FindWindowW(u"#32770", u"Script Editor")) != nullptr; }));
      if (main) PostMessageW(main, WM_COMMAND, IDC_QL_DONE, 0);
    }
    return WaitForExitCode(info);
  }
};

TEST_F(QuilletProcessTest, TheChosenPositionComesBackWhole) {
  WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", Termcfg());
  std::string scripts;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%03d", i);
    scripts += Record(name);
  }
  scripts += Record("Logon");
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", scripts);
  EXPECT_EQ(Pick(u"\"Logon\" -ExitCode"), 300u);
  EXPECT_EQ(Pick(u"\"Logon\""), 0u);  // without -ExitCode
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN"), scripts);
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", "");
  EXPECT_EQ(Pick(u"\"Logon\" -ExitCode"), static_cast<DWORD>(-1));
}

TEST_F(QuilletProcessTest, DoneInTheRunningProgramEndsWithTheChosenPosition) {
  WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", Termcfg());
  const std::string scripts = Record("b") + Record("Logon") + Record("A");
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", scripts);
  EXPECT_EQ(Pick(u"\"Logon\" -ExitCode", true), 2u);  // A, b, Logon
  EXPECT_NE(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN").find("Logon"), std::string::npos);  // saved on Done
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", "");
  EXPECT_EQ(Pick(u"-ExitCode", true), static_cast<DWORD>(-1));  // no script to choose
}

// Unable to start, it ends with a code no caller takes for a choice: not
// 0, "the first script was chosen", nor -1, "none was".
TEST_F(QuilletProcessTest, WithoutTermcfgItTellsAndEndsWithACodeThatIsNoChoice) {
  WriteHostFile(CurrentFolder() + "/SCRIPTS.BIN", Record("Logon"));
  EXPECT_EQ(Pick(u"\"Logon\" -ExitCode"), static_cast<DWORD>(kQuilletCouldNotStart));
  EXPECT_EQ(Pick(u"\"Logon\""), static_cast<DWORD>(kQuilletCouldNotStart));
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN"), Record("Logon"));
}

}  // namespace
}  // namespace qx::test
