#include "client/net/file_helpers.h"

#include "tests/support/device_test.h"

namespace {

class FileHelpersTest : public qx::test::DeviceTest {
 protected:
  bool IsFolder(const char16_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
};

TEST_F(FileHelpersTest, CreateDirectoryPathMakesEveryMissingFolder) {
  struct Case {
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

}  // namespace
