// The desktop world: host paths, drive folders, the current folder, the
// program's name, the processor, where the registry lives, temporary files.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/desktop_test.h"

namespace {

using qx::test::DesktopTest;

// Adds nothing to DesktopTest; the name of its own groups these tests into one suite.
class DesktopWorldTest : public DesktopTest {};

// The check is non-fatal, as gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed mapping the caller therefore still gets a string back, and the path
// printed in UTF-8 tells which case it was.
std::string Mapped(const char16_t* path) {
  std::string host;
  EXPECT_TRUE(qx::fs::MapPath(path, host)) << qx::NarrowUtf8(path);
  return host;
}

// Both kinds of slash separate components, a leading slash alone means the host's own root, and a
// drive letter in either case leads to the lower-case folder of that letter.
TEST_F(DesktopWorldTest, PathsAreHostPathsAndDrivesLieInTheRoot) {
  struct Case {
    const char16_t* path;
    std::string host;  // "@" stands for the root, "~" for the current folder
  } cases[] = {
      {u"\\srv\\cfg", "/srv/cfg"},
      {u"/srv/cfg", "/srv/cfg"},
      {u"\\srv/cfg\\..\\x", "/srv/x"},
      {u"\\..\\..\\etc", "/etc"},
      {u"C:\\cfg\\profiles.dat", "@/drives/c/cfg/profiles.dat"},
      {u"c:/cfg/profiles.dat", "@/drives/c/cfg/profiles.dat"},
      {u"D:\\..\\..\\secret", "@/drives/d/secret"},  // never above the drive
      {u"C:", "@/drives/c"},
      {u"termcfg.bin", "~/termcfg.bin"},
      {u".\\sub\\x.txt", "~/sub/x.txt"},
  };
  for (const Case& c : cases) {
    // The mark is one character and the slash after it stays: with a root of /r, "@/drives/c"
    // becomes "/r" + "/drives/c".
    std::string want = c.host;
    if (want[0] == '@') want = Root() + want.substr(1);
    if (want[0] == '~') want = CurrentFolder() + want.substr(1);
    EXPECT_EQ(Mapped(c.path), want) << qx::NarrowUtf8(c.path);
  }
  std::string host;
  // The first colon belongs to the drive; a second one further on makes the path malformed.
  EXPECT_FALSE(qx::fs::MapPath(u"C:\\a:b", host));
  // The literal is split because a hex escape takes as many hex digits as follow: "\x01b" would be
  // the single character 0x1B instead of 0x01 and "b".
  EXPECT_FALSE(qx::fs::MapPath(u"a\x01" "b", host));
}

// The way back from MapPath. A host path below the drives folder gets its drive letter again, in
// upper case; any other absolute path just has its slashes turned.
TEST_F(DesktopWorldTest, DesktopPathsComeBackFromHostPaths) {
  std::u16string path;
  ASSERT_TRUE(qx::fs::DevicePath(Root() + "/drives/c/cfg/x.dat", path));
  EXPECT_EQ(path, u"C:\\cfg\\x.dat");
  // A drive's own folder comes back with the trailing backslash, although MapPath gives "C:"
  // without a slash at its end.
  ASSERT_TRUE(qx::fs::DevicePath(Root() + "/drives/e", path));
  EXPECT_EQ(path, u"E:\\");
  ASSERT_TRUE(qx::fs::DevicePath("/srv/cfg", path));
  EXPECT_EQ(path, u"\\srv\\cfg");
}

TEST_F(DesktopWorldTest, ComponentsMatchWithoutCaseExactSpellingFirst) {
  WriteHostFile(CurrentFolder() + "/Cfg/termcfg.bin", "lower");
  // With a single candidate on disk the asked spelling does not matter, and the result carries the
  // spelling found on disk.
  EXPECT_EQ(Mapped(u"CFG\\TERMCFG.BIN"), CurrentFolder() + "/Cfg/termcfg.bin");
  // Names that differ only in case: the exact one wins, else the first found.
  WriteHostFile(CurrentFolder() + "/Cfg/TERMCFG.BIN", "upper");
  // The choice is made for each component by itself: "cfg" has no exact match and falls back to
  // "Cfg", while the file name below it does have one and takes it.
  EXPECT_EQ(Mapped(u"cfg\\TERMCFG.BIN"), CurrentFolder() + "/Cfg/TERMCFG.BIN");
  EXPECT_EQ(Mapped(u"cfg\\termcfg.bin"), CurrentFolder() + "/Cfg/termcfg.bin");
  // Opening has to pick the same file as MapPath, so the content read must be that of the
  // upper-case file.
  HANDLE file = CreateFileW(u"CFG\\TERMCFG.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "upper");
  CloseHandle(file);
  // A desktop's folder really holds both, and lists both.
  std::vector<std::string> listed;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(u"Cfg\\*.bin", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do listed.push_back(qx::NarrowUtf8(found.cFileName));
  while (FindNextFileW(find, &found));
  FindClose(find);
  // Sorted because the order of two names that differ only in case is not part of what is tested;
  // by bytes the upper-case name comes first.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"TERMCFG.BIN", "termcfg.bin"}));
}

TEST_F(DesktopWorldTest, FilesOnADriveLandInItsFolder) {
  // The folder is made through the drive path too, so both calls have to agree on where drive C
  // lies.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr));
  HANDLE file = CreateFileW(u"C:\\cfg\\profiles.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(ReadHostFile(Root() + "/drives/c/cfg/profiles.dat"), "abc");
}

TEST_F(DesktopWorldTest, TheCurrentFolderIsTheRealOne) {
  std::filesystem::create_directories(CurrentFolder() + "/Work");
  WCHAR buffer[MAX_PATH];
  // On success the length leaves out the terminating zero, so the buffer's first length characters
  // are the whole path.
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  std::u16string expected;
  ASSERT_TRUE(qx::fs::DevicePath(CurrentFolder(), expected));
  EXPECT_EQ(std::u16string(buffer, length), expected);
  // The size needed counts the terminating zero, hence one more than the path: a folder of 20
  // characters answers 21.
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), expected.size() + 1);  // too small: the size needed

  // The folder on disk is "Work", so changing folder ignores case as well.
  ASSERT_TRUE(SetCurrentDirectoryW(u"work"));
  // CurrentFolder() has to keep naming the folder the test began in, or this file would land one
  // level too deep. A.TXT is then looked up relative to the new current folder.
  WriteHostFile(CurrentFolder() + "/Work/a.txt", "x");
  EXPECT_NE(GetFileAttributesW(u"A.TXT"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetCurrentDirectoryW(u"missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The host program has no extension, but a Windows program expects its name to end in .exe, so the
// suffix is added to the path that /proc/self/exe links to.
TEST_F(DesktopWorldTest, TheProgramIsNamedByItsRealPathAsAWindowsProgram) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u16string name(buffer, length);
  std::u16string expected;
  ASSERT_TRUE(qx::fs::DevicePath(std::filesystem::read_symlink("/proc/self/exe").string(), expected));
  EXPECT_EQ(name, expected + u".exe");
  // The name leads back to the program.
  std::string host;
  // No file with the .exe name was made here, so MapPath must lead the added suffix back to the
  // program without it.
  ASSERT_TRUE(qx::fs::MapPath(name.c_str(), host));
  EXPECT_EQ(host, std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST_F(DesktopWorldTest, TheProcessorIsAPc) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
}

TEST_F(DesktopWorldTest, RegistryMutexesAndTempLiveInTheDesktopRoot) {
  // In this world DeviceRoot() answers with the desktop's root, which is why code that asks for
  // the device root works in both worlds.
  EXPECT_EQ(qx::fs::DeviceRoot(), Root());
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Brantome", 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD value = 7;
  ASSERT_EQ(RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Looked for after the value is set and the key closed; the key's name in the text is enough to
  // show which root's registry was written.
  EXPECT_NE(ReadHostFile(Root() + "/registry.txt").find("Brantome"), std::string::npos);

  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Desktop Tool Mutex");
  ASSERT_NE(mutex, nullptr);
  // Checked while the mutex is still open, so the test does not depend on what closing it leaves
  // behind.
  EXPECT_TRUE(std::filesystem::exists(Root() + "/.kernel"));
  CloseHandle(mutex);

  WCHAR temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  std::u16string expected;
  ASSERT_TRUE(qx::fs::DevicePath(Root() + "/Temp", expected));
  // GetTempPathW ends its answer with a backslash, which DevicePath leaves off for a folder such
  // as this one.
  EXPECT_EQ(std::u16string(temp, length), expected + u"\\");
}

TEST_F(DesktopWorldTest, TemporaryFileNamesAreUniqueAndCreated) {
  WCHAR folder[MAX_PATH], first[MAX_PATH], second[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // The number 0 asks for a name not yet in use and for the file to be created. The prefix is
  // longer than three characters on purpose, to see it cut.
  UINT a = GetTempFileNameW(folder, u"QXABCDEF", 0, first);
  UINT b = GetTempFileNameW(folder, u"QXABCDEF", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES);
  // The folder from GetTempPathW already ends in a backslash, so dropping its length leaves the
  // bare file name.
  const std::u16string name = std::u16string(first).substr(wcslen(folder));
  EXPECT_EQ(name.substr(0, 3), u"QXA");  // three characters of the prefix
  EXPECT_EQ(name.substr(name.size() - 4), u".TMP");

  // A number given is used as it is, and nothing is created.
  WCHAR given[MAX_PATH];
  // Just the low 16 bits of the number count: 0x1ABCD gives 0xABCD, which is both the result and
  // the hex digits in the name.
  EXPECT_EQ(GetTempFileNameW(folder, u"q", 0x1ABCD, given), 0xABCDu);
  EXPECT_EQ(std::u16string(given), std::u16string(folder) + u"qABCD.TMP");
  EXPECT_EQ(GetFileAttributesW(given), INVALID_FILE_ATTRIBUTES);

  // The number 0 means a file must be created, which a missing folder prevents; 0 as the result is
  // the failure.
  EXPECT_EQ(GetTempFileNameW(u"C:\\missing\\", u"q", 0, given), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
