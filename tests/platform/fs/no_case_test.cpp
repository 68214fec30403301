// The device's file system ignores case, and so does the platform's: a
// name opens and replaces the file there whatever its case, no new file
// comes to stand beside one that differs only in case, and of twins that
// host tools left (cp EMVT.KBB beside EmVT.KBB) the one copied last is
// the file, as on the device.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <chrono>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"
#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // host name -> content

class NoCaseTest : public qx::test::DeviceTest {
 protected:
  std::string Folder() { return Root() + "/Program Files/Sablirox"; }
  // Host files, each written a second after the one before it.
  void Place(const std::vector<std::pair<std::string, std::string>>& files) {
    const time_t base = time(nullptr) - 100;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = Folder() + "/" + files[i].first;
      std::ofstream(path, std::ios::binary) << files[i].second;
      const struct timespec times[2] = {{base + static_cast<time_t>(i), 0}, {base + static_cast<time_t>(i), 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
  }
  Files Now() {
    Files files;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      files[entry.path().filename().string()] = all.str();
    }
    return files;
  }
};

std::string Read(const char16_t* name) {
  const std::u16string path = std::u16string(u"\\Program Files\\Sablirox\\") + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  char buffer[64];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  return std::string(buffer, got);
}

bool Write(const char16_t* name, DWORD disposition, const std::string& text) {
  const std::u16string path = std::u16string(u"\\Program Files\\Sablirox\\") + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(file);
  return true;
}

std::set<std::string> Found(const char16_t* pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((std::u16string(u"\\Program Files\\Sablirox\\") + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(qx::NarrowUtf8(found.cFileName));
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST_F(NoCaseTest, ANameIsTheFileWhateverItsCase) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // oldest first
    std::function<bool()> act;
    Files after;
  };
  const Case cases[] = {
      {"open in another case", {{"EMVT.KBB", "person"}}, [] { return Read(u"EmVT.KBB") == "person"; },
       {{"EMVT.KBB", "person"}}},
      {"replace in another case", {{"EMVT.KBB", "person"}}, [] { return Write(u"EmVT.KBB", CREATE_ALWAYS, "new"); },
       {{"EMVT.KBB", "new"}}},
      {"a new file in another case is refused", {{"EMVT.KBB", "person"}},
       [] { return !Write(u"emvt.kbb", CREATE_NEW, "new") && GetLastError() == ERROR_FILE_EXISTS; },
       {{"EMVT.KBB", "person"}}},
      {"a rename onto another case is refused", {{"EMVT.KBB", "person"}, {"a.txt", "a"}},
       [] {
         return !MoveFileW(u"\\Program Files\\Sablirox\\a.txt", u"\\Program Files\\Sablirox\\EmVT.KBB") &&
                GetLastError() == ERROR_ALREADY_EXISTS;
       },
       {{"EMVT.KBB", "person"}, {"a.txt", "a"}}},
      {"a rename replaces in another case", {{"EMVT.KBB", "person"}, {"a.txt", "a"}},
       [] {
         return MoveFileExW(u"\\Program Files\\Sablirox\\a.txt", u"\\Program Files\\Sablirox\\EmVT.KBB",
                            MOVEFILE_REPLACE_EXISTING) != FALSE;
       },
       {{"EMVT.KBB", "a"}}},
      {"a copy replaces in another case", {{"EMVT.KBB", "person"}, {"a.txt", "a"}},
       [] { return CopyFileW(u"\\Program Files\\Sablirox\\a.txt", u"\\Program Files\\Sablirox\\emvt.kbb", FALSE); },
       {{"EMVT.KBB", "a"}, {"a.txt", "a"}}},
      {"find in another case", {{"EMVT.KBB", "person"}},
       [] { return Found(u"Em*.KBB") == std::set<std::string>{"EMVT.KBB"}; }, {{"EMVT.KBB", "person"}}},
      {"of twins the one copied last opens", {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}},
       [] { return Read(u"EmVT.KBB") == "person" && Read(u"emvt.kbb") == "person"; },
       {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}}},
      {"of twins the one copied last opens, either way round", {{"EMVT.KBB", "person"}, {"EmVT.KBB", "client"}},
       [] { return Read(u"EMVT.KBB") == "client"; }, {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}}},
      {"of twins the one copied last is replaced", {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}},
       [] { return Write(u"EmVT.KBB", CREATE_ALWAYS, "new") && Read(u"EmVT.KBB") == "new"; },
       {{"EmVT.KBB", "client"}, {"EMVT.KBB", "new"}}},
      {"of twins only the one copied last is found", {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}},
       [] { return Found(u"Em*.KBB") == std::set<std::string>{"EMVT.KBB"} && Found(u"*.KBB") == Found(u"EMVT.KBB"); },
       {{"EmVT.KBB", "client"}, {"EMVT.KBB", "person"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(Folder()))
      if (entry.is_regular_file()) fs::remove(entry.path());
    Place(c.before);
    EXPECT_TRUE(c.act());
    EXPECT_EQ(Now(), c.after);
  }
}

// A folder's names are remembered while it stays unchanged, so that a
// look for a name it lacks reads it once: what it gains later, in any
// case, must still be found, by a device path and by the host folder
// lookup the loader uses, even when its write time is then set back to
// what it was; and a twin written later is then the file.
TEST_F(NoCaseTest, AFolderReadForANameItLackedSeesWhatComesLater) {
  // Only a folder whose last change lies some way back is remembered.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
  Place({{"a.txt", "a"}});
  settle();
  struct stat read {};
  ASSERT_EQ(stat(Folder().c_str(), &read), 0);
  EXPECT_EQ(Read(u"EmVT.KBB"), "(none)");
  EXPECT_EQ(qx::fs::MatchEntry(Folder(), "emvt.kbb"), "emvt.kbb");

  std::ofstream(Folder() + "/EMVT.KBB", std::ios::binary) << "person";
  const struct timespec back[2] = {read.st_atim, read.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, Folder().c_str(), back, 0), 0);
  EXPECT_EQ(Read(u"EmVT.KBB"), "person");
  EXPECT_EQ(qx::fs::MatchEntry(Folder(), "emvt.kbb"), "EMVT.KBB");

  const time_t before = time(nullptr) - 10;
  const struct timespec older[2] = {{before, 0}, {before, 0}};
  utimensat(AT_FDCWD, (Folder() + "/EMVT.KBB").c_str(), older, 0);
  settle();
  EXPECT_EQ(Read(u"emvt.kbb"), "person");
  std::ofstream(Folder() + "/EmVT.KBB", std::ios::binary) << "client";
  EXPECT_EQ(Read(u"emvt.kbb"), "client");
  EXPECT_EQ(Found(u"*.KBB"), std::set<std::string>{"EmVT.KBB"});
}

// A folder changed a moment ago is remembered as soon as the clock that
// stamps changes has moved past its change: a name written just after
// the read, by the host and in another case, is still found, whatever
// tick it lands in (rounds of a change, a read and a write at once).
TEST(FolderChangeSettled, OnlyOnceTheStampingClockHasPassedTheChange) {
  struct Case {
    const char* what;
    timespec changed, tick, now;
    bool settled;
  };
  const Case cases[] = {
      {"the clock still in the change's tick", {100, 123456789}, {100, 123456789}, {100, 125000000}, false},
      {"the clock behind a finer stamp", {100, 123456789}, {100, 120000000}, {100, 124000000}, false},
      {"the clock past the change", {100, 123456789}, {100, 127456789}, {100, 128000000}, true},
      {"the clock a second on", {100, 999999999}, {101, 3000000}, {101, 4000000}, true},
      {"a whole-millisecond stamp, young", {100, 123000000}, {100, 127000000}, {100, 150000000}, false},
      {"a whole-millisecond stamp, 51 ms old", {100, 123000000}, {100, 170000000}, {100, 174000000}, true},
      {"a whole-second stamp, young", {100, 0}, {100, 8000000}, {100, 9000000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qx::fs::detail::ChangeSettled(c.changed, c.tick, c.now), c.settled);
  }
}

TEST_F(NoCaseTest, AFolderReadJustAfterAChangeSeesANameWrittenAtOnce) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::ofstream(Folder() + "/change" + std::to_string(round) + ".txt") << "x";
    const std::u16string name = u"NEW" + qx::WidenUtf8(std::to_string(round)) + u".KBB";
    ASSERT_EQ(Read(name.c_str()), "(none)");
    std::ofstream(Folder() + "/new" + std::to_string(round) + ".kbb") << "host";
    ASSERT_EQ(Read(name.c_str()), "host");
  }
}

}  // namespace
