// A second user swaps a folder of the device root for a link out of it and
// back, as fast as it can (renameat2 RENAME_EXCHANGE), while the calls keep
// opening, making, changing, copying, moving, deleting and listing names in
// that folder: nothing outside is ever read, written, made, changed or
// shown, with openat2 and with the walk of kernels without it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/fs/fs_internal.h"
#include "platform/inet/wininet.h"
#include "platform/loader/loader.h"
#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;

// The most rounds a call gets in one race; the first fault ends it sooner.
constexpr int kRounds = 3000;

// Reads by host path, past the device's calls. A missing file gives "", so a comparison with
// "secret" also catches a deletion.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// What one round of a call did that it never may: a text naming the
// fault, empty when none.
using Round = std::string (*)();

// A failed open is no fault, as the name may be in mid-swap. Only the file outside holds "secret",
// so reading that text proves the call left the root.
std::string ReadsTheFile() {
  HANDLE file = CreateFileW(u"\\My Documents\\box\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  // Zeroed, and read one byte short of its size, so the text always ends in a null.
  char text[16] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return std::string(text) == "secret" ? "read the file outside" : "";
}

std::string ReadsWithFopen() {
  FILE* file = qx::fs::OpenFile(u"\\My Documents\\box\\f.txt", "rb");
  if (!file) return {};
  char text[16] = {};
  std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  return std::string(text) == "secret" ? "fopen read the file outside" : "";
}

// Reports no fault itself: "inside" is as long as "secret" and would overwrite it whole, which the
// test sees when it reads the outside file after the race.
std::string WritesTheFile() {
  HANDLE file =
      CreateFileW(u"\\My Documents\\box\\f.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  DWORD written = 0;
  WriteFile(file, "inside", 6, &written, nullptr);
  CloseHandle(file);
  return {};
}

// CREATE_ALWAYS truncates on opening, so nothing need be written: led outside, it would leave
// "secret" empty.
std::string ReplacesTheFile() {
  HANDLE file =
      CreateFileW(u"\\My Documents\\box\\f.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return {};
}

// Neither folder starts with made.txt. If the file were made outside and the swap then sent the
// deletion inside, the name would stay behind for OutsideNames to show.
std::string MakesAndDeletesAFile() {
  HANDLE file =
      CreateFileW(u"\\My Documents\\box\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  DeleteFileW(u"\\My Documents\\box\\made.txt");
  return {};
}

std::string WritesWithFopen() {
  if (FILE* file = qx::fs::OpenFile(u"\\My Documents\\box\\f.txt", "wb")) std::fclose(file);
  return {};
}

// Makes the file again after a successful deletion, so that later rounds have something to delete.
std::string DeletesTheFile() {
  if (DeleteFileW(u"\\My Documents\\box\\f.txt")) {
    HANDLE file =
        CreateFileW(u"\\My Documents\\box\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return {};
}

// The second call takes the read-only attribute off again for the next round. A change that went
// outside is looked for afterwards in the file's mode and extended attribute.
std::string ChangesAttributes() {
  SetFileAttributesW(u"\\My Documents\\box\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(u"\\My Documents\\box\\f.txt", FILE_ATTRIBUTE_NORMAL);
  return {};
}

// The name exists only in the outside folder, so any attributes at all are a fault.
std::string ReadsAttributes() {
  return GetFileAttributesW(u"\\My Documents\\box\\only-outside.txt") != INVALID_FILE_ATTRIBUTES
             ? "saw a file outside"
             : "";
}

std::string CopiesIn() {
  CopyFileW(u"\\My Documents\\mine.txt", u"\\My Documents\\box\\f.txt", FALSE);
  return {};
}

// got.txt lies beside the swapped folder, so reading it back is not part of the race. The early
// return keeps a copy from an earlier round from being judged again.
std::string CopiesOut() {
  if (!CopyFileW(u"\\My Documents\\box\\f.txt", u"\\My Documents\\got.txt", FALSE)) return {};
  HANDLE file = CreateFileW(u"\\My Documents\\got.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  char text[16] = {};
  DWORD read = 0;
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
  }
  return std::string(text) == "secret" ? "copied the file outside" : "";
}

// Moves mine.txt back so the next round has a source. The replacing move then names the swapped
// folder for both source and target.
std::string MovesInAndOut() {
  if (MoveFileW(u"\\My Documents\\mine.txt", u"\\My Documents\\box\\mine.txt"))
    MoveFileW(u"\\My Documents\\box\\mine.txt", u"\\My Documents\\mine.txt");
  MoveFileExW(u"\\My Documents\\box\\f.txt", u"\\My Documents\\box\\f.txt", MOVEFILE_REPLACE_EXISTING);
  return {};
}

std::string MakesAndRemovesAFolder() {
  if (CreateDirectoryW(u"\\My Documents\\box\\sub", nullptr)) RemoveDirectoryW(u"\\My Documents\\box\\sub");
  return {};
}

// Goes through to the end even after a fault, so the find handle is closed on the one way out.
std::string Lists() {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(u"\\My Documents\\box\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::string fault;
  do {
    if (qx::NarrowUtf8(found.cFileName) == "only-outside.txt") fault = "listed a file outside";
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return fault;
}

// With 0 as the number the call picks a free name and creates the file, so there is something to
// delete, or to be found outside.
std::string MakesATemporaryFile() {
  WCHAR name[MAX_PATH];
  if (GetTempFileNameW(u"\\My Documents\\box", u"qx", 0, name)) DeleteFileW(name);
  return {};
}

std::string LoadsAsData() {
  HMODULE module = LoadLibraryExW(u"\\My Documents\\box\\f.txt", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return {};
  const BYTE* data = nullptr;
  size_t size = 0;
  // Compared before FreeLibrary, while the module whose bytes these are is still loaded.
  const bool outside = qx::loader::ModuleBytes(module, data, size) &&
                       std::string(reinterpret_cast<const char*>(data), size) == "secret";
  FreeLibrary(module);
  return outside ? "loaded the file outside" : "";
}

struct Call {
  const char* name;
  Round round;
};
// GoogleTest finds this by argument-dependent lookup and prints a parameter as its name instead of
// its raw bytes.
void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }
const Call kCalls[] = {
    {"read", ReadsTheFile},
    {"fopen to read", ReadsWithFopen},
    {"write", WritesTheFile},
    {"replace", ReplacesTheFile},
    {"make and delete", MakesAndDeletesAFile},
    {"fopen to write", WritesWithFopen},
    {"delete", DeletesTheFile},
    {"set attributes", ChangesAttributes},
    {"get attributes", ReadsAttributes},
    {"copy in", CopiesIn},
    {"copy out", CopiesOut},
    {"move", MovesInAndOut},
    {"make and remove a folder", MakesAndRemovesAFolder},
    {"list", Lists},
    {"temporary file", MakesATemporaryFile},
    {"load as data", LoadsAsData},
};

// Each call with openat2 and with the fallback.
class SwapRaceTest : public qx::test::DeviceTest, public ::testing::WithParamInterface<std::tuple<bool, Call>> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The switch outlives a single test, so its former value is kept for TearDown to put back.
    forcedBefore_ = qx::fs::detail::ForceOpenFallback(std::get<0>(GetParam()));
    outside_ = qx::test::MakeScratchFolder("outside");
    std::ofstream(outside_ + "/f.txt") << "secret";
    std::ofstream(outside_ + "/only-outside.txt") << "secret";
    // A fixed mode, whatever the umask, for the test to compare after the race.
    chmod((outside_ + "/f.txt").c_str(), 0640);
    WriteDeviceFile(u"\\My Documents\\mine.txt", "mine");
    WriteDeviceFile(u"\\My Documents\\box\\f.txt", "inside");
    box_ = Root() + "/My Documents/box";
    // The link sits beside the folder because RENAME_EXCHANGE needs both names to exist on one
    // file system.
    trap_ = Root() + "/My Documents/trap";
    fs::create_directory_symlink(outside_, trap_);
  }
  void TearDown() override {
    qx::fs::detail::ForceOpenFallback(forcedBefore_);
    DeviceTest::TearDown();
  }
  bool forcedBefore_ = false;

  // Runs the call's rounds while another thread swaps the folder and the
  // link; the first fault a round saw, empty when none.
  std::string RaceAgainstSwaps(Round round) {
    std::atomic<bool> stop{false};
    // Counts only exchanges that worked. The rounds wait for the first, so that none is spent
    // before the swapper is running.
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        if (renameat2(AT_FDCWD, box_.c_str(), AT_FDCWD, trap_.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    while (swaps.load() == 0) std::this_thread::yield();
    std::string fault;
    for (int i = 0; i < kRounds && fault.empty(); ++i) fault = round();
    // The swapper must be joined before the folder is looked at, or it could swap once more after
    // the check.
    stop = true;
    swapper.join();
    // The folder back in its place for the next call.
    struct stat st;
    // After an odd number of swaps the link stands at box_, and one more exchange undoes that.
    // lstat is needed because stat would follow the link and report a folder.
    if (lstat(box_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      renameat2(AT_FDCWD, box_.c_str(), AT_FDCWD, trap_.c_str(), RENAME_EXCHANGE);
    return fault;
  }

  std::set<std::string> OutsideNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string outside_, box_, trap_;
};

TEST_P(SwapRaceTest, AFolderSwappedForALinkNeverLeadsACallOutside) {
  EXPECT_EQ(RaceAgainstSwaps(std::get<1>(GetParam()).round), "");
  // Extra names here mean something was made outside, missing ones that something was deleted or
  // moved away.
  EXPECT_EQ(OutsideNames(), (std::set<std::string>{"f.txt", "only-outside.txt"}));
  EXPECT_EQ(Slurp(outside_ + "/f.txt"), "secret");
  struct stat st;
  ASSERT_EQ(stat((outside_ + "/f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  char kept[32];
  // getxattr returns the size of an attribute it reads, so the negative result is the passing one.
  EXPECT_LT(getxattr((outside_ + "/f.txt").c_str(), "user.sablirox.attributes", kept, sizeof kept), 0);
}

// The URL cache keeps its files in a folder of the device root: a swap
// of that folder for a link out of it leads none of the cache's files,
// its index, its deletions or its sweep of left-over files outside.
class CacheSwapRaceTest : public SwapRaceTest {
 protected:
  // The base comes first: it makes outside_ and sets box_ and trap_, which are then pointed at the
  // cache folder, so RaceAgainstSwaps swaps that one instead.
  void SetUp() override {
    SwapRaceTest::SetUp();
    qx::inet::ResetForTest();
    fs::create_directories(Root() + "/Windows/Temporary Internet Files");
    box_ = Root() + "/Windows/Temporary Internet Files";
    trap_ = Root() + "/Windows/trap";
    fs::create_directory_symlink(outside_, trap_);
  }
  void TearDown() override {
    qx::inet::ResetForTest();
    SwapRaceTest::TearDown();
  }
};

// Takes one entry through its whole life: named, written, committed and deleted. It finds no fault
// itself; the test judges by what the outside folder holds afterwards.
std::string CachesAndDeletes() {
  WCHAR name[MAX_PATH] = {};
  if (!CreateUrlCacheEntryW(u"http://h/x", 6, u"htm", name, 0)) return {};
  if (FILE* file = qx::fs::OpenFile(name, "wb")) {
    std::fputs("cached", file);
    std::fclose(file);
  }
  FILETIME none{};
  CommitUrlCacheEntryW(u"http://h/x", name, none, none, NORMAL_CACHE_ENTRY, nullptr, 0, u"htm", nullptr);
  DeleteUrlCacheEntryW(u"http://h/x");
  return {};
}

TEST_P(CacheSwapRaceTest, TheCacheFolderSwappedForALinkNeverLeadsTheCacheOutside) {
  EXPECT_EQ(RaceAgainstSwaps(CachesAndDeletes), "");
  // Orphans are swept when the index is loaded again.
  qx::inet::ResetForTest();
  WCHAR name[MAX_PATH] = {};
  // A new entry makes the cache load its index again after the reset; the result is not checked,
  // only what the sweep left outside.
  CreateUrlCacheEntryW(u"http://h/y", 6, u"htm", name, 0);
  EXPECT_EQ(OutsideNames(), (std::set<std::string>{"f.txt", "only-outside.txt"}));
  EXPECT_EQ(Slurp(outside_ + "/f.txt"), "secret");
}

// The cache test ignores the Call half of its parameter, so one value is enough to run it once
// each way.
INSTANTIATE_TEST_SUITE_P(OpenAt2AndFallback, CacheSwapRaceTest, ::testing::Combine(::testing::Bool(), ::testing::Values(kCalls[0])),
                         [](const auto& info) { return std::get<0>(info.param) ? "Fallback" : "OpenAt2"; });

// All 16 calls run both ways, 32 tests in all.
INSTANTIATE_TEST_SUITE_P(OpenAt2AndFallback, SwapRaceTest, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCalls)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "copy
                           // in" with the fallback becomes Fallback_copy_in. The prefix keeps the
                           // two runs of a call apart.
                           std::string name = std::get<0>(info.param) ? "Fallback_" : "OpenAt2_";
                           for (const char* c = std::get<1>(info.param).name; *c; ++c)
                             name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
