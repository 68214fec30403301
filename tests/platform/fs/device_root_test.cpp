/*
 * Checks who can reach what lies under the root folder: modes of newly made files, the notice
 * about a readable root, and the refusal of roots and folders that other users own or may write. A
 * refusal ends the process with exit code 1, so those tests run SetDeviceRoot in a child through
 * EXPECT_EXIT and print a marker to show when the root was accepted instead. The root and the
 * umask belong to the whole process; the fixture restores the umask, and each test sets the root
 * it needs. Cases with a foreign owner call chown and therefore need the suite to run as root.
 */
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"
#include "platform/registry/registry.h"
#include "tests/support/device_test.h"

namespace {

// The usual umask, under which everything used to be readable by others.
class DeviceRootTest : public ::testing::Test {
 protected:
  // Under 022 a plain mkdir with 0777 gives 0755 and a file created with 0666 gives 0644. The
  // strict modes expected below must thus come from the code under test and not from the umask.
  // umask() returns the old value, which TearDown puts back for the tests that follow.
  void SetUp() override { previous_ = umask(022); }
  void TearDown() override { umask(previous_); }

 private:
  mode_t previous_ = 022;
};

// Permission bits alone, without the file type: 0100600 becomes 0600. A path that cannot be read
// gives 0, which equals none of the modes expected here, so a missing file fails the comparison.
// stat follows links.
unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(DeviceRootTest, AFreshRootAndEverythingWrittenInItAreForTheOwnerAlone) {
  // Neither "new" nor "device" exists yet, so SetDeviceRoot has to make them itself, with the
  // right mode.
  const std::string root = qx::test::MakeScratchFolder("fresh") + "/new/device";
  qx::fs::SetDeviceRoot(root);
  // Comes after the root is set, so that the registry works from the new root and not from one an
  // earlier test used.
  qx::registry::Reload();

  HANDLE file = CreateFileW(u"\\My Documents\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_TRUE(CreateDirectoryW(u"\\Keys", nullptr));
  ASSERT_TRUE(CopyFileW(u"\\My Documents\\made.txt", u"\\Keys\\copy.txt", TRUE));
  // The C stream functions are a separate way to create a file and must give the same mode as
  // CreateFileW.
  FILE* stream = _wfopen(u"\\Keys\\stream.bin", u"wb");
  ASSERT_NE(stream, nullptr);
  std::fputs("secret", stream);
  std::fclose(stream);
  WCHAR temp[MAX_PATH];
  ASSERT_NE(GetTempFileNameW(u"\\Temp", u"qx", 0, temp), 0u);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 1;
  ASSERT_EQ(RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Kept open until the walk is over, as the file behind it is one of those counted.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"DeviceRootTest");
  ASSERT_NE(mutex, nullptr);

  EXPECT_EQ(ModeOf(root), 0700u);
  int files = 0;
  // Walks whatever the calls above left behind, so a new kind of file in the root is checked as
  // well without naming it here.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) {
      EXPECT_EQ(ModeOf(entry.path()), 0700u) << entry.path();
    }
    if (entry.is_regular_file()) {
      EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
      ++files;
    }
  }
  // A lower bound, so the walk cannot pass just because it met few or no files.
  EXPECT_GE(files, 6);  // the file, its copy, the stream, the temporary file, the registry, the mutex's
  CloseHandle(mutex);
}

TEST_F(DeviceRootTest, AnExistingRootOthersMayReadIsToldOnceAndLeftAsItIs) {
  const std::string open = qx::test::MakeScratchFolder("open");
  const std::string closed = qx::test::MakeScratchFolder("closed");
  // chmod sets the exact bits whatever the umask is: 0755 lets others read, 0700 does not.
  chmod(open.c_str(), 0755);
  chmod(closed.c_str(), 0700);

  testing::internal::CaptureStderr();
  qx::fs::SetDeviceRoot(closed);
  qx::fs::SetDeviceRoot(open);
  // The same root a second time must add no second notice.
  qx::fs::SetDeviceRoot(open);
  const std::string told = testing::internal::GetCapturedStderr();

  EXPECT_EQ(told.find(closed), std::string::npos) << told;
  const size_t first = told.find("other users of this machine may read " + open);
  ASSERT_NE(first, std::string::npos) << told;
  // The search starts one character after the first notice, so it finds a repeat and not the first
  // one again.
  EXPECT_EQ(told.find("other users", first + 1), std::string::npos) << "told twice: " << told;
  EXPECT_EQ(ModeOf(open), 0755u);  // the person's choice to make
}

// Another user's root, or one another user may write, is refused at once
// with the reason, and so is such a program folder: a library put there
// would run as the client's user.
TEST_F(DeviceRootTest, ARootOrProgramFolderAnotherUserOwnsOrMayWriteIsRefused) {
  // Stands for any user other than the one running the suite.
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    const char* folder;  // below the root; "" the root itself
    bool foreign;        // owned by another user, else ours
    mode_t mode;
    // A regular expression searched for in the child's error output, hence the ".*" in place of
    // the scratch folder's path.
    const char* told;
  } cases[] = {
      {"another user's root", "", true, 0755, "the root folder .*: it is owned by another user"},
      {"another user's private root", "", true, 0700, "the root folder .*: it is owned by another user"},
      {"a root anyone may write", "", false, 0777, "the root folder .*: it may be written by other users"},
      {"a root the group may write", "", false, 0770, "the root folder .*: it may be written by other users"},
      {"another user's program folder", "Program Files/Sablirox", true, 0755,
       "the program folder .*Program Files/Sablirox: it is owned by another user"},
      {"a program folder anyone may write", "Program Files/Sablirox", false, 0777,
       "the program folder .*Program Files/Sablirox: it may be written by other users"},
      {"a configuration folder anyone may write", "Program Files/Sablirox/Config", false, 0777,
       "the configuration folder .*Config: it may be written by other users"},
      {"a system folder anyone may write", "Windows", false, 0757, "the system folder .*Windows: it may be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = qx::test::MakeScratchFolder("foreign");
    const std::string folder = *c.folder ? root + "/" + c.folder : root;
    std::filesystem::create_directories(folder);
    // create_directories is subject to the umask, which would turn 0777 into 0755; chmod gives the
    // case the mode it asks for.
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0) << "the suite runs as root";
    }
    // The refusal has to end the child with 1 before the marker is printed. If the root is
    // accepted the child leaves with 0 and the check fails. _exit skips the exit handlers
    // inherited from the test program.
    EXPECT_EXIT(
        {
          qx::fs::SetDeviceRoot(root);
          std::fprintf(stderr, "the root was used\n");
          _exit(0);
        },
        testing::ExitedWithCode(1), c.told);
  }
}

// Where other users may pass through the root, any folder below it that
// one of them owns or may write could hold their links: refused as the
// root is. A root closed to them keeps everything below it out of their
// reach, and is not read at start; a link is no folder of the root.
TEST_F(DeviceRootTest, AFolderAnywhereBelowARootOthersMayEnterIsRefusedAsTheRootIs) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    // Decides whether the folders below are examined: 0755, 0711 and 0710 each let the group or
    // others pass through, since the execute bit alone is enough for that, while 0700 lets in
    // nobody but the owner.
    mode_t rootMode;
    const char* folder;  // below the root
    bool foreign;
    mode_t mode;
    bool refused;
    // Matched in both outcomes: the reason where the root is refused, the marker where it is used.
    const char* told;
  } cases[] = {
      {"anyone may write a folder deep below an open root", 0755, "My Documents/a/b", false, 01777, true,
       "the folder .*My Documents/a/b: it may be written by other users"},
      {"the group may write a folder below an open root", 0711, "Temp/x", false, 0770, true,
       "the folder .*Temp/x: it may be written by other users"},
      {"another user's folder below a root the group may enter", 0710, "Program Files/Sablirox/Config/Cache", true,
       0700, true, "the folder .*Config/Cache: it is owned by another user"},
      {"another user's folder below a closed root", 0700, "Temp/x", true, 0755, false, "the root was used"},
      {"a folder anyone may write below a closed root", 0700, "My Documents/a", false, 0777, false,
       "the root was used"},
      {"a private folder below an open root", 0755, "My Documents/a", false, 0700, false, "the root was used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = qx::test::MakeScratchFolder("below");
    const std::string folder = root + "/" + c.folder;
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0) << "the suite runs as root";
    }
    // Set for every case, as the mode MakeScratchFolder gives is not necessarily the one under
    // test.
    ASSERT_EQ(chmod(root.c_str(), c.rootMode), 0);
    EXPECT_EXIT(
        {
          qx::fs::SetDeviceRoot(root);
          std::fprintf(stderr, "the root was used\n");
          _exit(0);
        },
        testing::ExitedWithCode(c.refused ? 1 : 0), c.told);
  }
  // A link below an open root to a folder anyone may write is not followed.
  const std::string root = qx::test::MakeScratchFolder("linked");
  // Lies outside the root and is reachable from it through the link alone. If the link were
  // followed, its 0777 would cause a refusal.
  const std::string open = qx::test::MakeScratchFolder("open");
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  std::filesystem::create_directories(root + "/My Documents");
  std::filesystem::create_directory_symlink(open, root + "/My Documents/link");
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        qx::fs::SetDeviceRoot(root);
        std::fprintf(stderr, "the root was used\n");
        _exit(0);
      },
      testing::ExitedWithCode(0), "the root was used");
}

// With no variable to derive a place from, both worlds must stop with a message instead of falling
// back to a folder that others share.
TEST_F(DeviceRootTest, WithoutHomeNoRootIsMadeInASharedFolder) {
  for (const char* world : {"device", "desktop"}) {
    // The variables are unset in the child, so the test program keeps its own environment.
    // ForgetRoots comes before the question because a root remembered from an earlier test would
    // be answered without looking at the variables.
    EXPECT_EXIT(
        {
          for (const char* variable : {"HOME", "XDG_DATA_HOME", "QX_DEVICE_ROOT", "QX_DESKTOP_ROOT"})
            unsetenv(variable);
          qx::fs::detail::ForgetRoots();
          if (std::string(world) == "device") {
            qx::fs::DeviceRoot();
          } else {
            qx::fs::DesktopRoot();
          }
          std::fprintf(stderr, "a root was made\n");
          _exit(0);
        },
        testing::ExitedWithCode(1), "set HOME, XDG_DATA_HOME or QX_(DEVICE|DESKTOP)_ROOT")
        << world;
  }
}

}  // namespace
