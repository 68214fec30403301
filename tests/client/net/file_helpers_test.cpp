/*
 * Checks the path helpers by their return codes, the error they keep and the files or folders left
 * on the device. The fixture adds only a folder test; writing and reading files comes from the
 * device test base, with UTF-16 paths, while the helpers under test take narrow strings. The rows
 * of the two folder tables run in order on one file system, so some of them rely on what earlier
 * rows made.
 */
#include "client/net/file_helpers.h"

#include "tests/support/device_test.h"

namespace {

class FileHelpersTest : public qx::test::DeviceTest {
 protected:
  bool IsFolder(const char16_t* path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first
    // comparison a missing path would pass as a folder.
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
};

TEST_F(FileHelpersTest, CreateDirectoryPathMakesEveryMissingFolder) {
  struct Case {
    // May start with a stray double quote, which does not become part of the folder name.
    const char* path;
    int result;
    const char16_t* made;  // a folder that must exist afterwards
  } cases[] = {
      {"\\One\\Two\\Three", 1, u"\\One\\Two\\Three"},
      {"\"\\Quoted\\Path", 1, u"\\Quoted\\Path"},
      {"\\Trailing\\Slash\\", 1, u"\\Trailing\\Slash"},
      {"\\One\\Two", 1, u"\\One\\Two"},  // all there already
      {"\\", 1, u"\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create_directory_path(c.path), c.result) << c.path;
    EXPECT_TRUE(IsFolder(c.made)) << c.path;
  }
  // A file where a folder should be.
  WriteDeviceFile(u"\\Blocked", "file");
  EXPECT_EQ(Create_directory_path("\\Blocked\\Below"), 0);
  EXPECT_EQ(Create_directory_path(nullptr), 0);
}

TEST_F(FileHelpersTest, CreateDirectorySkipsADriveAndWantsABackslash) {
  struct Case {
    const char* path;
    int result;
    // Needed because the result is 0 both for a new folder and for one that exists; only the error
    // tells them apart.
    DWORD error;  // kept for the caller
  } const cases[] = {
      {"\\Made", 0, 0},
      {"C:\\Drive", 0, 0},
      {"\\Made", 0, ERROR_ALREADY_EXISTS},  // there already: still 0
      {"relative", -1, ERROR_PATH_NOT_FOUND},
      {"C:relative", -1, ERROR_PATH_NOT_FOUND},
      {"\\Missing\\Parent", -1, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create_directory(c.path), c.result) << c.path;
    EXPECT_EQ(File_helper_error(), c.error) << c.path;
  }
  // The drive prefix is dropped: "C:\Drive" has made \Drive.
  EXPECT_TRUE(IsFolder(u"\\Drive"));
}

TEST_F(FileHelpersTest, AccessDeleteAndMoveReportAsTheirCallersExpect) {
  WriteDeviceFile(u"\\a.txt", "a");
  WriteDeviceFile(u"\\ro.txt", "r");
  ASSERT_TRUE(SetFileAttributesW(u"\\ro.txt", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* path;
    // Bits as in the C runtime's access: 0 asks for existence, 2 for writing, 4 for reading, so 6
    // fails on a read-only file because of its 2.
    int mode;
    int result;
  } const cases[] = {
      {"\\a.txt", 0, 0}, {"\\a.txt", 2, 0},   {"\\ro.txt", 4, 0}, {"\\ro.txt", 2, -1},
      {"\\ro.txt", 6, -1}, {"\\none.txt", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Check_file_access(c.path, c.mode), c.result) << c.path << " " << c.mode;
  EXPECT_EQ(Move_file("\\a.txt", "\\b.txt"), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\b.txt"), "a");
  // The first move took the source away. Failure is 1 here and in Delete_file, but -1 in
  // Check_file_access.
  EXPECT_EQ(Move_file("\\a.txt", "\\c.txt"), 1);
  EXPECT_EQ(File_helper_error(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Delete_file("\\b.txt"), 0);
  EXPECT_EQ(Delete_file("\\b.txt"), 1);
  EXPECT_FALSE(DeviceFileExists(u"\\b.txt"));
}

}  // namespace
