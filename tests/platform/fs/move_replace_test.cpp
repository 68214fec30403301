/*
 * Checks how a file is renamed onto a name that may be taken: refused without
 * MOVEFILE_REPLACE_EXISTING, done with it, and refused even with it when the target is read-only,
 * a folder or open. Each test writes its own files under \Temp, makes the moves and reads the
 * contents back.
 */
#include "tests/support/device_test.h"

namespace {

using qx::test::DeviceTest;

class MoveReplaceTest : public DeviceTest {};

TEST_F(MoveReplaceTest, ReplacesAnExistingFileInOneStep) {
  WriteDeviceFile(u"\\Temp\\new.bin", "new");
  WriteDeviceFile(u"\\Temp\\old.bin", "old content");
  // This refusal must leave new.bin in place, since the next call moves the same file.
  EXPECT_FALSE(MoveFileW(u"\\Temp\\new.bin", u"\\Temp\\old.bin"));
  ASSERT_TRUE(MoveFileExW(u"\\Temp\\new.bin", u"\\Temp\\old.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\old.bin"), "new");
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\new.bin"));
}

TEST_F(MoveReplaceTest, MovesWhenNothingIsThereAndBehavesAsMoveFileWithoutTheFlag) {
  WriteDeviceFile(u"\\Temp\\a.bin", "a");
  ASSERT_TRUE(MoveFileExW(u"\\Temp\\a.bin", u"\\Temp\\b.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\b.bin"), "a");
  WriteDeviceFile(u"\\Temp\\c.bin", "c");
  // b.bin is still there from the move above, so with no flags the name counts as taken.
  EXPECT_FALSE(MoveFileExW(u"\\Temp\\c.bin", u"\\Temp\\b.bin", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
}

TEST_F(MoveReplaceTest, RefusesFoldersReadOnlyAndOpenTargets) {
  WriteDeviceFile(u"\\Temp\\src.bin", "src");
  WriteDeviceFile(u"\\Temp\\ro.bin", "ro");
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\ro.bin", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFileExW(u"\\Temp\\src.bin", u"\\Temp\\ro.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"\\Temp\\src.bin", u"\\Windows", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

  WriteDeviceFile(u"\\Temp\\busy.bin", "busy");
  // The handle shares reading but not deletion, and replacing a file takes its old content away.
  HANDLE open = CreateFileW(u"\\Temp\\busy.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileExW(u"\\Temp\\src.bin", u"\\Temp\\busy.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(open);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\busy.bin"), "busy");
  // The same source served all three refused moves, so finding it whole covers each of them.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\src.bin"), "src");
}

}  // namespace
