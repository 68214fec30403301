/*
 * Exercises named shared memory within this process and between it and helper processes started in
 * the same device root. The fixture passes a helper its task as arguments, then learns the outcome
 * from its exit code and from files under that root. The tests follow a mapping through sharing,
 * through its end once the last handle and view are gone, and through the requests it must refuse.
 * Helpers find a mapping by name, so this process has to hold it open while they look.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/device_test.h"
#include "tests/support/process.h"

namespace {

// Exit codes of the helper process, compared with what Finish returns.
constexpr int kDone = 0, kNotFound = 2;

class FileMappingTest : public qx::test::DeviceTest {
 protected:
  std::string HostPath(const char* name) const { return Root() + "/" + name; }
  int Probe(std::vector<std::string> args) {
    // The program's own path goes first, ahead of the arguments the test gives.
    args.insert(args.begin(), QX_MAPPING_PROBE);
    pid_t pid = qx::test::SpawnInDeviceRoot(std::move(args), Root());
    return Finish(pid);
  }
  static int Finish(pid_t pid) {
    int status = 0;
    // -1 stands for a failed start, a failed wait or a helper ended by a signal; real exit codes
    // are never negative. Zero is tested before waiting because waitpid(0) would wait for any
    // child in the process group.
    if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // What another process of the device reads from the mapping `name`.
  std::string ReadElsewhere(const char* name, int* code = nullptr) {
    std::string out = HostPath("read.out");
    // Removing the earlier output means a helper that writes nothing gives an empty string and not
    // the previous answer.
    unlink(out.c_str());
    int result = Probe({"read", name, out});
    if (code) *code = result;
    return Read(out);
  }
};

TEST_F(FileMappingTest, ANamedMappingIsOneBlockForEveryProcessOfTheDevice) {
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"QXScanPage00001234");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // A size of 0 maps everything from the offset to the end of the mapping.
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The text goes in at offset 8 and the 8 letters in front of it carry no terminator, so both
  // read as one string.
  std::strcpy(view + 8, "written here");
  std::memcpy(view, "ABCDEFGH", 8);
  EXPECT_EQ(ReadElsewhere("QXScanPage00001234"), "ABCDEFGHwritten here");

  // The other process writes while this one holds the mapping.
  std::string marker = HostPath("marker"), gate = HostPath("gate");
  pid_t writer = qx::test::SpawnInDeviceRoot(
      {QX_MAPPING_PROBE, "write", "QXScanPage00001234", "from the probe", marker, gate}, Root());
  while (access(marker.c_str(), F_OK) != 0) usleep(2000);
  // The marker file has appeared, so the helper's text must be visible through the view mapped
  // before it started.
  EXPECT_STREQ(view, "from the probe");
  // The gate is created only after the check above, and only then is the helper's end awaited.
  std::ofstream(gate).put('x');
  EXPECT_EQ(Finish(writer), kDone);

  // A second creation here is the same mapping, whatever size it asks for.
  HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, u"QXScanPage00001234");
  ASSERT_NE(again, nullptr);
  // A valid handle together with this error tells the caller that the mapping was already there.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Viewing 4096 bytes works although this creation asked for 100, because the first size stands.
  char* second = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 4096));
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "from the probe");
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
}

TEST_F(FileMappingTest, AMappingNobodyHoldsIsGoneAndStartsAgainEmpty) {
  int code = -1;
  ReadElsewhere("QXScanPage00000001", &code);
  EXPECT_EQ(code, kNotFound);
  // Cleared so that the error checked below must come from the open itself.
  SetLastError(0);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, u"QXScanPage00000001"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"QXScanPage00000001");
  ASSERT_NE(mapping, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "old");
  // A view keeps the mapping after its handle is closed.
  EXPECT_TRUE(CloseHandle(mapping));
  // At this point the view alone keeps the name alive for the other process.
  EXPECT_EQ(ReadElsewhere("QXScanPage00000001"), "old");
  EXPECT_TRUE(UnmapViewOfFile(view));
  ReadElsewhere("QXScanPage00000001", &code);
  EXPECT_EQ(code, kNotFound);

  mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"QXScanPage00000001");
  ASSERT_NE(mapping, nullptr);
  // Success instead of ERROR_ALREADY_EXISTS shows that the name was free and this is a new block.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // A leftover of the earlier block would show the 'o' of "old" here.
  EXPECT_EQ(view[0], 0);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST_F(FileMappingTest, RequestsOutsideTheMappingAreRefused) {
  // One page, read-only and unnamed, serves the view cases below as their valid mapping.
  HANDLE readOnly = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_NE(readOnly, nullptr);
  // Events and mappings share one set of names, so this name is taken for the mapping case below.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, u"taken by an event");
  // Each call returns true if the request was granted, so every case expects false and its error.
  // The sizes sit at the edges: a high half of 1 asks for 4 GiB, and 4097 is one byte past the
  // page. Offset 65536 is properly aligned and fails for lying outside, while offset 4 fails for
  // its alignment.
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  } cases[] = {
      {"a real file", [] { return CreateFileMapping(reinterpret_cast<HANDLE>(intptr_t{8}), nullptr, PAGE_READWRITE, 0, 16, nullptr) != nullptr; }, ERROR_NOT_SUPPORTED},
      {"no size", [] { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"QXEmpty") != nullptr; }, ERROR_INVALID_PARAMETER},
      {"an unknown protection", [] { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 16, nullptr) != nullptr; }, ERROR_INVALID_PARAMETER},
      {"a huge size", [] { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 1, 0, nullptr) != nullptr; }, ERROR_NOT_ENOUGH_MEMORY},
      {"a name another kind holds", [] { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, u"taken by an event") != nullptr; }, ERROR_INVALID_HANDLE},
      {"writing a read-only mapping", [&] { return MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0) != nullptr; }, ERROR_ACCESS_DENIED},
      {"a view past the end", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 4097) != nullptr; }, ERROR_ACCESS_DENIED},
      {"a view beyond the mapping", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 65536, 0) != nullptr; }, ERROR_ACCESS_DENIED},
      {"an unaligned offset", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 4, 0) != nullptr; }, ERROR_MAPPED_ALIGNMENT},
      {"a handle of another kind", [&] { return MapViewOfFile(event, FILE_MAP_READ, 0, 0, 0) != nullptr; }, ERROR_INVALID_HANDLE},
      {"an address that is no view", [] { static char stack; return UnmapViewOfFile(&stack) != FALSE; }, ERROR_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    // Without this, an error left by the previous case could pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The cases captured both handles by reference, so they are closed only after the loop.
  CloseHandle(event);
  CloseHandle(readOnly);
}

}  // namespace
