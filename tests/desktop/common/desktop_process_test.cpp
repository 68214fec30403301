// Processes in the desktop world: programs found by name beside the caller
// without case or ".exe", the exact command line, signed 32-bit exit codes
// over the parent's channel, and input idle.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/windows.h"
#include "tests/support/desktop_test.h"
#include "tests/support/process_end.h"

namespace qx::test {
namespace {

const std::filesystem::path kBin = std::filesystem::read_symlink("/proc/self/exe").parent_path();

class DesktopProcessTest : public DesktopTest {
 protected:
  // Starts the line; false (error in `error_`) when CreateProcess refuses.
  bool Start(const std::u16string& line, PROCESS_INFORMATION& info) {
    std::u16string copy = line;
    const BOOL started =
        CreateProcessW(nullptr, copy.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
    error_ = started ? 0 : GetLastError();
    return started;
  }
  // Runs the line to its end: its exit code, or 0xDEAD when it did not run.
  DWORD Run(const std::u16string& line) {
    PROCESS_INFORMATION info{};
    if (!Start(line, info)) return 0xDEAD;
    return WaitForExitCode(info);
  }
  static void MakeExecutable(const std::string& host, const std::string& script) {
    WriteHostFile(host, script);
    chmod(host.c_str(), 0755);
  }

  DWORD error_ = 0;
};

TEST_F(DesktopProcessTest, ExitCodesReadBackWithAll32Bits) {
  const long long codes[] = {0, 1, 255, 256, -1, 0x7FFFFFFF, INT_MIN, 70000};
  for (long long code : codes) {
    const std::u16string line = u"desktop_process_probe.exe exit " + WidenUtf8(std::to_string(code));
    EXPECT_EQ(Run(line), static_cast<DWORD>(static_cast<int32_t>(code))) << code;
  }
}

TEST_F(DesktopProcessTest, AProgramThatIsNotOursOrDiesFirstGivesItsStatus) {
  EXPECT_EQ(Run(u"/bin/sh -c \"exit 3\""), 3u);
  EXPECT_EQ(Run(u"desktop_process_probe die 5"), 5u);
  EXPECT_EQ(Run(u"desktop_process_probe die 0"), 0u);
  EXPECT_EQ(Run(u"desktop_process_probe abort"), 128u + SIGABRT);
}

TEST_F(DesktopProcessTest, NamesResolveBesideTheCallerWithoutCaseOrExe) {
  const std::u16string names[] = {u"desktop_process_probe", u"desktop_process_probe.exe",
                                  u"DESKTOP_PROCESS_PROBE.EXE", u"Desktop_Process_Probe.Exe",
                                  u"\"desktop_process_probe.exe\""};
  for (const std::u16string& name : names) EXPECT_EQ(Run(name + u" exit 9"), 9u) << NarrowUtf8(name);
  PROCESS_INFORMATION info{};
  EXPECT_FALSE(Start(u"no_such_tool.exe /x", info));
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Start(u"C:\\no\\such\\tool.exe", info));
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(DesktopProcessTest, OtherNamesArePathsFromTheCurrentFolderOrADrive) {
  MakeExecutable(CurrentFolder() + "/Tools/Quillet", "#!/bin/sh\nexit 11\n");
  MakeExecutable(Root() + "/drives/c/Prog/drovel", "#!/bin/sh\nexit 12\n");
  MakeExecutable(CurrentFolder() + "/Here", "#!/bin/sh\nexit 13\n");
  EXPECT_EQ(Run(u"tools\\QUILLET.EXE -ExitCode"), 11u);
  EXPECT_EQ(Run(u"tools/quillet"), 11u);
  EXPECT_EQ(Run(u"\"C:\\PROG\\Drovel.exe\" /DEF:termcfg.bin"), 12u);
  EXPECT_EQ(Run(u"here.exe"), 13u);  // not beside the caller: the current folder
  EXPECT_EQ(Run(WidenUtf8(CurrentFolder()) + u"/here"), 13u);
}

TEST_F(DesktopProcessTest, NamesThatDifferOnlyInCaseFindTheExactSpellingFirst) {
  MakeExecutable(CurrentFolder() + "/pair/Tool", "#!/bin/sh\nexit 21\n");
  MakeExecutable(CurrentFolder() + "/pair/tool", "#!/bin/sh\nexit 22\n");
  EXPECT_EQ(Run(u"pair\\Tool.exe"), 21u);
  EXPECT_EQ(Run(u"pair\\tool.exe"), 22u);
  EXPECT_EQ(Run(u"PAIR\\tool"), 22u);
  const DWORD either = Run(u"pair\\TOOL");
  EXPECT_TRUE(either == 21u || either == 22u) << either;
}

TEST_F(DesktopProcessTest, TheChildGetsTheExactLineAndItsWords) {
  const std::string out = CurrentFolder() + "/line.txt";
  const std::u16string line = u"Desktop_Process_Probe.EXE  line   " + WidenUtf8(out) +
                              u"  \"two  words\" a\\\"b c\\\\\\\\\"d e\" \"\" end ";
  EXPECT_EQ(Run(line), 0u);
  EXPECT_EQ(ReadHostFile(out), NarrowUtf8(line) + "\nline\n" + out + "\ntwo  words\na\"b\nc\\\\d e\n\nend\n");
}

TEST_F(DesktopProcessTest, AProgramWithoutWindowsNeverGetsInputIdle) {
  const std::string go = CurrentFolder() + "/go";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(u"desktop_process_probe wait " + WidenUtf8(go), info));
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  WriteHostFile(go, "");
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 20000), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_GUI_PROCESS));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DesktopProcessTest, WaitingForInputIdleRunsOnThePlatformClock) {
  const std::string go = CurrentFolder() + "/go";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(u"desktop_process_probe wait " + WidenUtf8(go), info));
  qx::time::UseManualClock(0);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForInputIdle(info.hProcess, 60000); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(60000);
  waiter.join();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_TIMEOUT));
  qx::time::UseRealClock();
  WriteHostFile(go, "");
  EXPECT_EQ(WaitForExitCode(info), 0u);
}

}  // namespace
}  // namespace qx::test
