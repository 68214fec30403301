// Device shortcut files, and share modes between two processes of one
// device root (a holder process from tests/peers keeps a file open).
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/fs/special_folders.h"
#include "platform/windows.h"
#include "tests/peers/peer_process.h"
#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;

class ShellFilesTest : public qx::test::DeviceTest {};

TEST_F(ShellFilesTest, ShortcutsAreTheLengthAndTheTarget) {
  // The quotes are part of the target and of its length: 26 characters of path and 2 quotes give
  // the 28 before the #.
  std::u16string shortcut = u"\\Windows\\App.lnk", target = u"\"\\Program Files\\App\\app.exe\"";
  CreateDirectoryW(u"\\Windows", nullptr);
  ASSERT_TRUE(SHCreateShortcutW(shortcut.data(), target.data()));
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\App.lnk"), "28#\"\\Program Files\\App\\app.exe\"");
  // An existing shortcut stays as it is.
  std::u16string other = u"\\x.exe";
  EXPECT_FALSE(SHCreateShortcutW(shortcut.data(), other.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\App.lnk"), "28#\"\\Program Files\\App\\app.exe\"");
  std::u16string missing = u"\\No\\Folder.lnk", empty = u"";
  EXPECT_FALSE(SHCreateShortcutW(missing.data(), other.data()));
  EXPECT_FALSE(SHCreateShortcutW(shortcut.data(), empty.data()));
}

TEST_F(ShellFilesTest, AnotherProcesssShareModesHold) {
  // One row is one round. With FILE_SHARE_READ | FILE_SHARE_DELETE, for example, this process may
  // read and rename the file but not write it; renaming counts as deletion, so del follows
  // FILE_SHARE_DELETE.
  struct Case {
    DWORD share;           // of the holder, which reads
    bool read, write, del; // what this process may then do
  } cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_DELETE, true, false, true},
      {FILE_SHARE_READ, true, false, false},
      {0, false, false, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, true, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    WriteDeviceFile(u"\\held.bin", "held");
    // The marker lies beside the device root, not in it, and has a new number each round, so one
    // from an earlier round is not taken for this holder's.
    const std::string ready = Root() + "/../ready" + std::to_string(++round);
    fs::remove(ready);
    qx::test::PeerProcess holder;
    ASSERT_TRUE(holder.Start({QX_FILE_HOLDER, Root(), "\\held.bin", std::to_string(c.share), ready}));
    // Waits at most 1000 times 10 ms, about ten seconds, and gives up early if the holder ends.
    // Opening before the marker exists could come ahead of the holder's own open and prove
    // nothing.
    for (int i = 0; i < 1000 && !fs::exists(ready) && holder.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));
    // This side shares everything, so a refusal can only come from the holder's share mode.
    HANDLE reader = CreateFileW(u"\\held.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(reader != INVALID_HANDLE_VALUE, c.read);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // Truncating is refused before anything is lost.
    HANDLE writer = CreateFileW(u"\\held.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, TRUNCATE_EXISTING, 0, nullptr);
    // Where writing is allowed the file is now empty; the next round writes its content afresh.
    EXPECT_EQ(writer != INVALID_HANDLE_VALUE, c.write);
    if (writer != INVALID_HANDLE_VALUE) {
      CloseHandle(writer);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(ReadDeviceFile(u"\\held.bin"), "held");
    }
    EXPECT_EQ(MoveFileW(u"\\held.bin", u"\\moved.bin") != FALSE, c.del);
    // Back under its old name, so that the deletion at the end of the round finds it.
    if (c.del) MoveFileW(u"\\moved.bin", u"\\held.bin");
    // The holder must end before the deletion, which a round without FILE_SHARE_DELETE would
    // otherwise refuse.
    holder.Stop();
    // A holder that has ended holds nothing.
    EXPECT_TRUE(DeleteFileW(u"\\held.bin"));
  }
}

}  // namespace
