// Links planted in the device root lead nowhere outside it: every way a
// device path is opened, made, moved, copied, deleted, listed or loaded is
// tried through a folder link, a file link and a link to nothing, each
// pointing outside, with openat2 and with the fallback of kernels
// without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/fs/fs_internal.h"
#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;

// The bool parameter picks how paths are opened: true forces the fallback, false leaves it
// unforced. Each test body therefore runs twice over the same planted links. The earlier setting
// is kept in forcedBefore_ and put back in TearDown, so tests that run later are not left on the
// forced way.
class LinksTest : public qx::test::DeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    forcedBefore_ = qx::fs::detail::ForceOpenFallback(GetParam());
    outside_ = qx::test::MakeScratchFolder("outside");
    std::ofstream(outside_ + "/secret.txt") << "secret";
    // The one real file in My Documents. Moves and copies use it as their source, so its text must
    // survive each attempt.
    WriteDeviceFile(u"\\My Documents\\mine.txt", "mine");
    // The attacker's links: a folder, a file and a file that is not there yet.
    fs::create_directory_symlink(outside_, Root() + "/Program Files/Sablirox/Config/Cache");
    fs::create_symlink(outside_ + "/secret.txt", Root() + "/My Documents/log.txt");
    // The target does not exist, so an open that creates files and followed this link would make
    // planted.txt outside, where OutsideNames would show it.
    fs::create_symlink(outside_ + "/planted.txt", Root() + "/My Documents/new.txt");
    // The link lies in the install folder, so it can be reached both by its full path and by its
    // bare name.
    fs::create_symlink(outside_ + "/secret.txt", Root() + "/Program Files/Sablirox/Leak.dll");
  }
  void TearDown() override {
    qx::fs::detail::ForceOpenFallback(forcedBefore_);
    DeviceTest::TearDown();
  }
  bool forcedBefore_ = false;

  // Reads with host calls, not device calls, so the check does not depend on the code under test.
  // A missing file gives an empty string, which differs from "secret", so a deletion shows up as
  // well as a change.
  std::string Outside(const char* name) {
    std::ifstream in(outside_ + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Folders count as well as files, so a directory made outside is noticed too.
  std::set<std::string> OutsideNames() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string outside_;
};

// Tells only whether the open succeeded. With write access it also leaves "overwritten" in the
// file, so an open that got through shows in the content. On failure it returns at once, with no
// further device call, so the caller can still read GetLastError.
bool Opens(const char16_t* path, DWORD access, DWORD disposition) {
  HANDLE file = CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char text[] = "overwritten";
  DWORD written = 0;
  // sizeof counts the closing null, so 12 - 1 = 11 bytes are written and the text reads back
  // exactly.
  if (access & GENERIC_WRITE) WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);
  return true;
}

// A find that fails and a folder with no match both give an empty set. Nothing is filtered here:
// if the find calls returned "." or "..", the exact comparisons in the tests would fail.
std::set<std::string> Listed(const char16_t* pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(qx::NarrowUtf8(found.cFileName));
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// The attempts run in turn on one root, and the checks follow each of them, so damage is reported
// under the route that caused it. They are EXPECTs, so one failing route does not keep the rest
// from being tried.
TEST_P(LinksTest, NoRouteLeadsOutOfTheRoot) {
  struct Case {
    const char* route;
    std::function<bool()> attempt;  // true: the call succeeded
  };
  const Case cases[] = {
      {"read through a folder link",
       [] { return Opens(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"create through a folder link",
       [] { return Opens(u"\\Program Files\\Sablirox\\Config\\Cache\\cache.idx", GENERIC_WRITE, CREATE_ALWAYS); }},
      {"replace a linked file",
       [] { return Opens(u"\\My Documents\\log.txt", GENERIC_WRITE, CREATE_ALWAYS); }},
      {"append to a linked file", [] { return Opens(u"\\My Documents\\log.txt", GENERIC_WRITE, OPEN_ALWAYS); }},
      {"create through a link to nothing",
       [] { return Opens(u"\\My Documents\\new.txt", GENERIC_WRITE, CREATE_NEW); }},
      {"fopen a linked file for writing",
       [] {
         // Mode "wb" empties a file as it opens, so following the link would destroy the secret
         // even though nothing is written.
         FILE* file = qx::fs::OpenFile(u"\\My Documents\\log.txt", "wb");
         if (file) std::fclose(file);
         return file != nullptr;
       }},
      {"fopen through a folder link",
       [] {
         FILE* file = qx::fs::OpenFile(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt", "rb");
         if (file) std::fclose(file);
         return file != nullptr;
       }},
      {"make a folder through a folder link",
       [] { return CreateDirectoryW(u"\\Program Files\\Sablirox\\Config\\Cache\\made", nullptr) != FALSE; }},
      {"move a file out",
       [] {
         return MoveFileW(u"\\My Documents\\mine.txt", u"\\Program Files\\Sablirox\\Config\\Cache\\mine.txt") !=
                FALSE;
       }},
      {"move a file in",
       [] {
         return MoveFileW(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt", u"\\My Documents\\got.txt") !=
                FALSE;
       }},
      {"replace a file outside by a move",
       [] {
         // Without MOVEFILE_REPLACE_EXISTING the move would be refused merely because secret.txt
         // exists, and the link would not be put to the test.
         return MoveFileExW(u"\\My Documents\\mine.txt", u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt",
                            MOVEFILE_REPLACE_EXISTING) != FALSE;
       }},
      {"copy a file in",
       [] {
         // The last argument FALSE allows an existing target to be overwritten, so a refusal
         // cannot be blamed on that.
         return CopyFileW(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt", u"\\My Documents\\got.txt",
                          FALSE) != FALSE;
       }},
      {"copy over a linked file",
       [] { return CopyFileW(u"\\My Documents\\mine.txt", u"\\My Documents\\log.txt", FALSE) != FALSE; }},
      {"copy through a folder link",
       [] {
         return CopyFileW(u"\\My Documents\\mine.txt", u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt",
                          FALSE) != FALSE;
       }},
      {"delete through a folder link",
       [] { return DeleteFileW(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt") != FALSE; }},
      {"read attributes through a folder link",
       [] {
         return GetFileAttributesW(u"\\Program Files\\Sablirox\\Config\\Cache\\secret.txt") !=
                INVALID_FILE_ATTRIBUTES;
       }},
      {"make a file read-only through a link",
       [] { return SetFileAttributesW(u"\\My Documents\\log.txt", FILE_ATTRIBUTE_READONLY) != FALSE; }},
      {"a temporary file through a folder link",
       [] {
         // With 0 as the unique number, GetTempFileNameW creates the file itself, so a followed
         // link would leave a new name outside.
         WCHAR name[MAX_PATH];
         return GetTempFileNameW(u"\\Program Files\\Sablirox\\Config\\Cache", u"qx", 0, name) != 0;
       }},
      {"list a linked folder",
       [] { return !Listed(u"\\Program Files\\Sablirox\\Config\\Cache\\*").empty(); }},
      {"load a linked library by its path",
       [] {
         HMODULE module = LoadLibraryExW(u"\\Program Files\\Sablirox\\Leak.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
         if (module) FreeLibrary(module);
         return module != nullptr;
       }},
      {"load a linked library from the install folder",
       [] {
         // A bare name makes the loader search for the file, a different way to the same link than
         // the full path above.
         HMODULE module = LoadLibraryExW(u"Leak.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
         if (module) FreeLibrary(module);
         return module != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_FALSE(c.attempt());
    EXPECT_EQ(Outside("secret.txt"), "secret");
    // Comparing the whole set catches both additions, such as planted.txt, cache.idx or made, and
    // the loss of secret.txt.
    EXPECT_EQ(OutsideNames(), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\mine.txt"), "mine");
    EXPECT_FALSE(DeviceFileExists(u"\\My Documents\\got.txt"));
  }
  // A listing of the folders shows no link that leads out.
  EXPECT_EQ(Listed(u"\\My Documents\\*"), std::set<std::string>{"mine.txt"});
  // Leak.dll matches the pattern and is there on the host, so the empty result means that the link
  // was left out.
  EXPECT_EQ(Listed(u"\\Program Files\\Sablirox\\*.dll"), std::set<std::string>{});
}

TEST_P(LinksTest, ALinkThatStaysInsideTheRootLeadsToItsFolder) {
  // The host resolves a relative target from the link's own folder, My Documents, so this leads to
  // Windows in the same root.
  fs::create_directory_symlink("../Windows", Root() + "/My Documents/System");
  ASSERT_TRUE(Opens(u"\\My Documents\\System\\made.txt", GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\made.txt"), "overwritten");
  // A link as the last name is never followed: the device has none.
  fs::create_symlink("../Windows/made.txt", Root() + "/My Documents/alias.txt");
  // The target exists and lies inside the root, so only the link being the last name is left as
  // the reason to refuse.
  EXPECT_FALSE(Opens(u"\\My Documents\\alias.txt", GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndFallback, LinksTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fallback" : "OpenAt2"; });

// A folder swapped for a link between the mapping of a path and its open
// (the race the mapping's own check cannot see) still leads nowhere out.
TEST(LinksRaceTest, AFolderSwappedForALinkAfterTheMappingIsNotFollowed) {
  const std::string root = qx::test::MakeScratchFolder("device");
  qx::fs::SetDeviceRoot(root);
  const std::string outside = qx::test::MakeScratchFolder("outside");
  std::string host;
  // Later does not exist yet, so the mapping has no link to find and succeeds.
  ASSERT_TRUE(qx::fs::MapPath(u"\\Later\\x.txt", host));
  fs::create_directory_symlink(outside, root + "/Later");
  // The path was mapped before the link appeared, so the open has to notice the link itself.
  // O_CREAT means that following it would create x.txt outside, which the last check would find.
  const int fd = qx::fs::detail::OpenBeneath(host, O_WRONLY | O_CREAT, 0600);
  EXPECT_LT(fd, 0);
  EXPECT_EQ(errno, EACCES);
  if (fd >= 0) close(fd);
  EXPECT_TRUE(fs::is_empty(outside));
}

// The log (the debugger output) says once which way paths open: openat2,
// or the walk of a kernel without it. In a process of its own, which says
// it from its start.
TEST(OpenPathLogTest, TheLogSaysOnceWhichWayPathsOpen) {
  // In this style the child process starts the test program afresh and runs only this test, so
  // messages already given by earlier tests cannot hide the ones expected here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Five opens must give exactly two lines: one for the first open of each way, none for the
  // repeats, and none for the last open under a new root. The pattern is anchored at both ends, so
  // a further line would fail it.
  EXPECT_EXIT(
      {
        auto opened = [] {
          // OPEN_ALWAYS suits repeated calls, as it takes the file whether or not it exists. The
          // result is not checked, since only the log matters here.
          HANDLE file = CreateFileW(u"\\My Documents\\x.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
          if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        };
        qx::fs::detail::ForceOpenFallback(false);
        qx::fs::SetDeviceRoot(qx::test::MakeScratchFolder("told"));
        opened();
        opened();
        qx::fs::detail::ForceOpenFallback(true);
        opened();
        opened();
        qx::fs::SetDeviceRoot(qx::test::MakeScratchFolder("told"));
        opened();
        for (const std::string& line : qx::core::TakeDebugOutput()) std::fprintf(stderr, "[%s]\n", line.c_str());
        _exit(0);
      },
      testing::ExitedWithCode(0),
      "^\\[Device files: paths open beneath the device root with openat2.\\]\n"
      "\\[Device files: this kernel has no openat2; paths open one name at a time from the device root.\\]\n$");
}

// A library of the root runs only when no other user could have put it
// there, changed it or swapped its folder.
class ForeignLibraryTest : public qx::test::DeviceTest {};

// Each row changes the owner or the mode of one library. Modes 0600 and 0644 let only the owner
// write; 0660 adds the group's write bit 020, and 0666 also that of others, 002. The "another
// user's" row keeps 0644, so ownership alone must cause the refusal.
TEST_F(ForeignLibraryTest, ALibraryAnotherUserOwnsOrMayWriteIsNotLoaded) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    bool foreign;
    mode_t mode;
    bool loads;
  } cases[] = {
      {"the user's own", false, 0600, true},
      {"readable by all", false, 0644, true},
      {"another user's", true, 0644, false},
      {"writable by the group", false, 0660, false},
      {"writable by anyone", false, 0666, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is written anew for each row and removed at its end, so no owner or mode carries
    // over to the next.
    const std::string host = WriteDeviceFile(u"\\Program Files\\Sablirox\\Planted.dll", "resources");
    ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(host.c_str(), kNobody, kNobody), 0) << "the suite runs as root";
    }
    // The full path and the bare name must give the same answer, so the search cannot get round
    // the check.
    for (const char16_t* name : {u"\\Program Files\\Sablirox\\Planted.dll", u"Planted.dll"}) {
      HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
      EXPECT_EQ(module != nullptr, c.loads) << qx::NarrowUtf8(name);
      if (module) FreeLibrary(module);
    }
    fs::remove(host);
  }
  // Nor one in a folder another user owns or may write, who could swap it.
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "another user's folder" : "a folder anyone may write");
    const std::string host = WriteDeviceFile(u"\\Program Files\\Sablirox\\Open\\Planted.dll", "resources");
    // Cuts the file name off the host path: ".../Open/Planted.dll" becomes ".../Open".
    const std::string folder = host.substr(0, host.rfind('/'));
    // One cause at a time: 0777 with the owner unchanged, then 0755 with another owner. The
    // library's own owner and mode are left as written.
    ASSERT_EQ(chmod(folder.c_str(), foreign ? 0755 : 0777), 0);
    if (foreign) {
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0) << "the suite runs as root";
    }
    HMODULE module = LoadLibraryExW(u"\\Program Files\\Sablirox\\Open\\Planted.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(module, nullptr);
    if (module) FreeLibrary(module);
    // Removes the folder too, so the second pass does not start with the 0777 folder of the first.
    fs::remove_all(folder);
  }
}

}  // namespace
