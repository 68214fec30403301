// Processes: a script at a device path is started for real, gets the
// command line split as the desktop splits it, sees the same device root,
// and its end signals the handle with its exit code.
#include <sys/stat.h>

#include <fstream>

#include "platform/kernel/process.h"
#include "tests/support/device_test.h"
#include "tests/support/process_end.h"

namespace qx::test {
namespace {

class ProcessTest : public DeviceTest {
 protected:
  // A shell script at `devicePath` that writes its arguments, one a line,
  // and the device root it was given into args.txt beside it, then exits
  // with `code`.
  void WriteRecorder(const char16_t* devicePath, int code) {
    const std::string host = WriteDeviceFile(
        devicePath, "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n: > \"$out\"\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                    "printf 'root=%s\\n' \"$QX_DEVICE_ROOT\" >> \"$out\"\nexit " +
                        std::to_string(code) + "\n");
    chmod(host.c_str(), 0755);
  }

  DWORD RunToEnd(const char16_t* application, const char16_t* commandLine) {
    std::u16string line = commandLine ? commandLine : u"";
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(application, commandLine ? line.data() : nullptr, nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &info));
    if (!info.hProcess) return 0xFFFFFFFF;
    return WaitForExitCode(info);
  }
};

TEST_F(ProcessTest, AProgramAtADevicePathRunsWithItsArgumentsAndExitCode) {
  WriteRecorder(u"\\Program Files\\Sablirox\\KRUpdate.exe", 7);
  const DWORD code = RunToEnd(u"\\Program Files\\Sablirox\\KRUpdate.exe",
                              u"\"\\Program Files\\Sablirox\\KRUpdate.exe\" \"/agent:abc def\"");
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\args.txt"),
            "/agent:abc def\nroot=" + Root() + "\n");
}

TEST_F(ProcessTest, WithoutAnApplicationNameTheFirstTokenNamesTheProgram) {
  WriteRecorder(u"\\Windows\\tool.exe", 0);
  EXPECT_EQ(RunToEnd(nullptr, u"\\windows\\TOOL.EXE one  two"), 0u);
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\args.txt"), "one\ntwo\nroot=" + Root() + "\n");
}

TEST_F(ProcessTest, AMissingOrNonExecutableProgramIsRefused) {
  PROCESS_INFORMATION info{};
  std::u16string line = u"x";
  EXPECT_FALSE(CreateProcessW(u"\\Windows\\missing.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  WriteDeviceFile(u"\\Windows\\plain.exe", "not a program");
  EXPECT_FALSE(CreateProcessW(u"\\Windows\\plain.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, ARunningProcessIsStillActiveUntilItEnds) {
  // The script waits until the test creates the file it looks for.
  const std::string host = WriteDeviceFile(
      u"\\Windows\\wait.exe", "#!/bin/sh\nwhile [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.01; done\nexit 3\n");
  chmod(host.c_str(), 0755);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\wait.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  WriteDeviceFile(u"\\Windows\\go", "");
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
}

}  // namespace
}  // namespace qx::test
