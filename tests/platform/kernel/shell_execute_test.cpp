// Shell execution: programs found by their device path with or without
// ".exe", documents opened through HKEY_CLASSES_ROOT, and the failures a
// caller tells apart by the last error and hInstApp.

#include <string>

#include "platform/kernel/shell_execute.h"
#include "platform/registry/registry.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

// Fixture that registers document classes, fills the call structure and collects exit codes. A
// typical test writes a program that records its arguments, starts it through ShellExecuteExW with
// a structure from Info, and hands that structure to Finish, which waits for the process and
// closes its handle. Only then does the test read args.txt beside the program, as the file is
// complete once the process has ended.
class ShellExecuteTest : public DeviceTest {
 protected:
  // Writes the key's default value, creating the key when needed. A failed ASSERT here leaves only
  // this helper; the calling test runs on.
  void SetClassValue(const char16_t* key, const char16_t* value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const std::u16string text = value;
    // The size is in bytes and counts the terminating NUL: "txtfile" gives (7 + 1) * 2 = 16.
    ASSERT_EQ(RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(opened);
  }
  // The structure holds bare pointers to the strings, so they must outlive the call; the tests
  // pass literals.
  SHELLEXECUTEINFOW Info(const char16_t* file, const char16_t* parameters = nullptr) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS makes the call hand back hProcess, which Finish needs and must
    // close.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"Open";
    info.lpFile = file;
    info.lpParameters = parameters;
    return info;
  }
  // The exit code of the process the call started, after its end.
  DWORD Finish(SHELLEXECUTEINFOW& info) {
    EXPECT_NE(info.hProcess, nullptr);
    // A value none of the tests expects as an exit code, so a failed start also fails the caller's
    // comparison.
    if (!info.hProcess) return 0xFFFFFFFF;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return code;
  }
};

TEST_F(ShellExecuteTest, AProgramIsFoundWithOrWithoutItsExeAndGetsTheParameters) {
  struct Case {
    const char16_t* file;
    const char16_t* parameters;
    const char* arguments;
  };
  WriteArgumentsProgram(u"\\Bin\\tool", 3);
  // The three spellings name one program: with its extension, without it, and in another letter
  // case. The middle case passes no parameters and expects an empty args.txt, which also shows
  // that each run starts the file afresh.
  for (const Case& c : {Case{u"\\Bin\\tool.exe", u"one \"two words\"", "one\ntwo words\n"},
                        Case{u"\\Bin\\tool", nullptr, ""}, Case{u"\\bin\\TOOL.EXE", u"x", "x\n"}}) {
    SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
    SHELLEXECUTEINFOW info = Info(c.file, c.parameters);
    ASSERT_TRUE(ShellExecuteExW(&info));
    // Shell calls report success by a value above 32 in hInstApp; this platform gives 33.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(info.hInstApp), 33u);
    EXPECT_EQ(Finish(info), 3u);
    EXPECT_EQ(ReadDeviceFile(u"\\Bin\\args.txt"), c.arguments);
  }
}

TEST_F(ShellExecuteTest, ADocumentOpensWithTheProgramOfItsExtension) {
  WriteArgumentsProgram(u"\\Viewer\\view", 0);
  WriteDeviceFile(u"\\My Documents\\note.txt", "hello");
  WriteDeviceFile(u"\\My Documents\\page.htm", "<p>");
  // The lookup takes two steps: the extension's key names a class, and the command stands under
  // that class's Shell\Open\Command.
  SetClassValue(u".txt", u"txtfile");
  SetClassValue(u"txtfile\\Shell\\Open\\Command", u"\\Viewer\\view.exe -open \"%1\"");
  SetClassValue(u".htm", u"htmfile");
  SetClassValue(u"htmfile\\Shell\\Open\\Command", u"\\Viewer\\view.exe");  // no %1: the document goes last
  SHELLEXECUTEINFOW info = Info(u"\\My Documents\\note.txt", u"-q");
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(Finish(info), 0u);
  // The path contains a space but arrives as one argument, because the command template puts %1 in
  // quotes. The caller's own parameters follow the template.
  EXPECT_EQ(ReadDeviceFile(u"\\Viewer\\args.txt"), "-open\n\\My Documents\\note.txt\n-q\n");
  info = Info(u"\\My Documents\\page.htm");
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(Finish(info), 0u);
  // Here the template has neither %1 nor quotes, and the path with its space still arrives whole.
  EXPECT_EQ(ReadDeviceFile(u"\\Viewer\\args.txt"), "\\My Documents\\page.htm\n");
}

TEST_F(ShellExecuteTest, FailuresGiveTheErrorAndAShellCodeNoCallerTakesForSuccess) {
  WriteDeviceFile(u"\\data.xyz", "?");
  WriteDeviceFile(u"\\orphan.txt", "?");
  SetClassValue(u".txt", u"txtfile");  // a class without a command
  WriteArgumentsProgram(u"\\Bin\\tool", 0);
  struct Case {
    const char16_t* file;
    const char16_t* verb;
    DWORD error;
    ULONG_PTR shellCode;
  };
  // A missing file is reported before any association is looked at: \missing.txt has a class and
  // still gives ERROR_FILE_NOT_FOUND. \data.xyz exists but has no class, \orphan.txt has a class
  // without a command, and a program has no "print" command. An empty file name is a parameter
  // error and leaves hInstApp at 0.
  for (const Case& c : {Case{u"\\Missing\\app.exe", u"Open", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
                        Case{u"\\missing.txt", u"Open", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
                        Case{u"\\data.xyz", u"Open", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
                        Case{u"\\orphan.txt", nullptr, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
                        Case{u"\\Bin\\tool.exe", u"print", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
                        Case{u"", u"Open", ERROR_INVALID_PARAMETER, 0}}) {
    SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
    SHELLEXECUTEINFOW info = Info(c.file);
    info.lpVerb = c.verb;
    // Cleared so that the error read below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(info.hInstApp), c.shellCode);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  EXPECT_EQ(ERROR_NO_ASSOCIATION, 1155);
  SHELLEXECUTEINFOW wrongSize = Info(u"\\Bin\\tool.exe");
  // A cbSize that does not match the structure is refused, although the file named is a valid
  // program.
  wrongSize.cbSize = 60;
  EXPECT_FALSE(ShellExecuteExW(&wrongSize));
  EXPECT_FALSE(ShellExecuteExW(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ShellExecuteTest, TheHandleIsStillActiveWhileTheProgramRunsAndOnlyKeptWhenAskedFor) {
  // The last argument makes the program wait for the file `go` beside it, so the checks for a
  // running process cannot race with its end.
  WriteArgumentsProgram(u"\\Bin\\waiter", 7, true);
  SHELLEXECUTEINFOW info = Info(u"\\Bin\\waiter.exe");
  ASSERT_TRUE(ShellExecuteExW(&info));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  WriteDeviceFile(u"\\Bin\\go", "");
  EXPECT_EQ(Finish(info), 7u);

  WriteArgumentsProgram(u"\\Bin\\tool", 0);
  SHELLEXECUTEINFOW unkept = Info(u"\\Bin\\tool.exe");
  unkept.fMask = SEE_MASK_FLAG_NO_UI;
  ASSERT_TRUE(ShellExecuteExW(&unkept));
  // No handle was asked for, so there is nothing to wait on; the file the program writes is the
  // only sign that it ran.
  EXPECT_EQ(unkept.hProcess, nullptr);
  EXPECT_TRUE(WaitDeviceFile(u"\\Bin\\args.txt")) << "the program ran";
}

}  // namespace
}  // namespace qx::test
