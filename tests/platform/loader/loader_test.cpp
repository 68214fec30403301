/*
 * Checks the loader behind the Windows-style module calls: how a device name ending in .dll finds
 * a host .so file, how loads are counted, when a library's entry point runs, and how files opened
 * as data give back their bytes. The built test module lies beside the program and is loaded by
 * bare name or copied into the device root first. Whether a library is really mapped is asked of
 * the host through dlopen, and the entry point's calls come back through a log file named in an
 * environment variable.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/loader/read_whole_file.h"
#include "tests/support/device_test.h"

namespace {

using AddFunction = int (*)(int, int);

// The test module as built, beside this program.
std::string BuiltModule() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the returned length bounds the string; a failure gives an
  // empty path instead of reading the buffer.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
  return self.substr(0, self.rfind('/')) + "/qxtestmodule.so";
}

bool IsLoadedByHost(const std::string& path) {
  // RTLD_NOLOAD only asks whether the library is already mapped, but a hit still takes a
  // reference, which dlclose gives back so that the count is undisturbed.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

std::u16string FileName(HMODULE module) {
  WCHAR buffer[MAX_PATH] = {};
  GetModuleFileNameW(module, buffer, MAX_PATH);
  return buffer;
}

class LoaderTest : public qx::test::DeviceTest {};

TEST_F(LoaderTest, ABareDllNameFindsTheSharedObjectBesideTheProgram) {
  HMODULE module = LoadLibraryW(u"qxtestmodule.dll");
  ASSERT_NE(module, nullptr);
  auto add = reinterpret_cast<AddFunction>(GetProcAddress(module, "QxTestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(reinterpret_cast<AddFunction>(GetProcAddressW(module, u"QxTestModuleAdd")), add);
  EXPECT_EQ(FileName(module), u"\\Program Files\\Sablirox\\qxtestmodule.dll");
  EXPECT_EQ(GetModuleHandleW(u"QXTESTMODULE.DLL"), module);
  EXPECT_EQ(GetModuleHandleW(u"qxtestmodule"), module);  // ".dll" is implied
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, ErrorCodes) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is there but is no library.
  WriteDeviceFile(u"\\Windows\\broken.so", "not a library");
  // The .dll name leads to broken.so, which the host cannot load; that reports the same error as a
  // missing file.
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMODULE module = LoadLibraryW(u"qxtestmodule.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A pointer value this small stands for an ordinal, so it must be refused without being read as
  // a string.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(7)), nullptr);  // an ordinal
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));

  // A freed module's handle is refused.
  EXPECT_EQ(GetProcAddress(module, "QxTestModuleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"qxtestmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(LoaderTest, LoadsAreCounted) {
  const std::string built = BuiltModule();
  HMODULE first = LoadLibraryW(u"qxtestmodule.dll");
  // Another spelling and the Ex call still reach the same module and add a second count, so two
  // releases are needed below.
  HMODULE second = LoadLibraryExW(u"QxTestModule.DLL", nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(GetProcAddress(first, "QxTestModuleAdd"), nullptr);
  EXPECT_TRUE(IsLoadedByHost(built));
  EXPECT_TRUE(FreeLibrary(first));
  // After the last release the host drops the library too, unless LibrariesStayMapped says that it
  // is kept; the module name is unknown to the loader either way.
  EXPECT_EQ(IsLoadedByHost(built), qx::loader::LibrariesStayMapped());
  EXPECT_EQ(GetModuleHandleW(u"qxtestmodule.dll"), nullptr);
}

// The entry point's calls as the test module wrote them, with "H" for the
// handle the loader gave.
class EntryPointTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    log_ = Root() + "/entry.log";
    setenv("QX_TEST_ENTRY_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QX_TEST_ENTRY_LOG");
    // Cleared here as well, so a test that stops early cannot make the library refuse to start in
    // later tests.
    unsetenv("QX_TEST_ENTRY_REFUSE");
    LoaderTest::TearDown();
  }
  // Returns the calls logged since the last time and deletes the log, so a second call with no
  // activity gives an empty string. Each line holds a word and a handle printed with %p: "attach"
  // followed by the handle passed in becomes "attach H", by another one "attach ?".
  std::string Calls(HMODULE handle) {
    std::ifstream in(log_);
    std::string calls, line;
    char named[32];
    std::snprintf(named, sizeof named, "%p", static_cast<void*>(handle));
    while (std::getline(in, line)) {
      const size_t space = line.find(' ');
      calls += line.substr(0, space) + (line.substr(space + 1) == named ? " H" : " ?") + "\n";
    }
    std::remove(log_.c_str());
    return calls;
  }
  std::string log_;
};

TEST_F(EntryPointTest, RunsAtTheFirstLoadAndTheLastReleaseOfEachUse) {
  HMODULE module = LoadLibraryW(u"qxtestmodule.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryW(u"qxtestmodule.dll"), module);
  // Two loads, one attach: only the change of the count from 0 to 1 runs the entry point, and only
  // the last release detaches.
  EXPECT_EQ(Calls(module), "attach H\n");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Calls(module), "");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Calls(module), "detach H\n");
  // Loaded again it starts again, whether or not its code stayed mapped.
  HMODULE again = LoadLibraryW(u"qxtestmodule.dll");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Calls(again), "attach H\n");
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(Calls(again), "detach H\n");
}

TEST_F(EntryPointTest, ALibraryThatRefusesToStartIsNotLoaded) {
  setenv("QX_TEST_ENTRY_REFUSE", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"qxtestmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  std::ifstream in(log_);
  std::string attach, detach, attachHandle, detachHandle;
  in >> attach >> attachHandle >> detach >> detachHandle;
  // The refusal is answered with a detach for the same handle before the load fails.
  EXPECT_EQ(attach + " " + detach, "attach detach");
  EXPECT_EQ(attachHandle, detachHandle);
  EXPECT_EQ(GetModuleHandleW(u"qxtestmodule.dll"), nullptr);
  EXPECT_EQ(IsLoadedByHost(BuiltModule()), qx::loader::LibrariesStayMapped());
  unsetenv("QX_TEST_ENTRY_REFUSE");
  HMODULE module = LoadLibraryW(u"qxtestmodule.dll");
  EXPECT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, ADevicePathIsMappedIntoTheRoot) {
  std::filesystem::copy_file(BuiltModule(), Root() + "/Windows/Plugin.so");
  // Neither folder nor file matches the case on disk; the name reported below takes its case from
  // the disk and its ending from the device side.
  HMODULE module = LoadLibraryW(u"\\windows\\PLUGIN.DLL");
  ASSERT_NE(module, nullptr);
  auto add = reinterpret_cast<AddFunction>(GetProcAddress(module, "QxTestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  EXPECT_EQ(FileName(module), u"\\Windows\\Plugin.dll");
  EXPECT_EQ(GetModuleHandleW(u"\\Windows\\plugin.dll"), module);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, DataFileModulesHoldTheBytes) {
  // The explicit length carries the embedded zero: 19 characters and the literal's own terminator
  // make 20.
  const std::string bytes("MZ\0\x01resource bytes\xff", 20);
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Strings.sbx", bytes);
  // A bare name: found in the device's install folder.
  HMODULE module = LoadLibraryExW(u"strings.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const BYTE* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(qx::loader::ModuleBytes(module, data, size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes);
  EXPECT_EQ(FileName(module), u"\\Program Files\\Sablirox\\Strings.sbx");
  EXPECT_EQ(GetProcAddress(module, "QxTestModuleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(LoadLibraryExW(u"\\Program Files\\Sablirox\\STRINGS.SBX", nullptr,
                           LOAD_LIBRARY_AS_DATAFILE),
            module);
  // Two loads were counted, so the bytes stay available after this release and go with the next.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(qx::loader::ModuleBytes(module, data, size));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(qx::loader::ModuleBytes(module, data, size));

  // A code module has no bytes to give.
  HMODULE code = LoadLibraryW(u"qxtestmodule.dll");
  EXPECT_FALSE(qx::loader::ModuleBytes(code, data, size));
  FreeLibrary(code);
}

// A data module is read into one buffer of the file's size: the read that
// finds the end moved the whole of it (the client's 360 KB resource module
// at every start) into a buffer twice as large. A file that tells no size,
// as /proc's, is read whole all the same.
TEST(ReadWholeFile, AFileIsReadIntoOneBufferOfItsSizeAndOneOfNoToldSizeWhole) {
  const std::string path = std::filesystem::temp_directory_path() / ("qx-read-whole-" + std::to_string(getpid()));
  for (const size_t size : {size_t{0}, size_t{100}, size_t{4096}, size_t{360000}}) {
    std::string text(size, 'r');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << text;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(qx::loader::ReadWholeFile(path, bytes)) << size;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text) << size;
    EXPECT_EQ(bytes.capacity(), size) << "read in place, never moved";
  }
  std::remove(path.c_str());
  std::vector<BYTE> status;
  // /proc reports a size of 0 here, so the reader has to go on until the end; the first field, a
  // later one and the final newline show that nothing was cut off.
  ASSERT_TRUE(qx::loader::ReadWholeFile("/proc/self/status", status));
  const std::string text(status.begin(), status.end());
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
  EXPECT_NE(text.find("VmRSS:"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(LoaderTest, TheProgramsOwnModule) {
  // A null name asks for the program itself, which the loader presents as an .exe in the device's
  // install folder.
  HMODULE self = GetModuleHandleW(nullptr);
  EXPECT_NE(self, nullptr);
  EXPECT_EQ(FileName(self), u"\\Program Files\\Sablirox\\test_platform_loader.exe");
  EXPECT_EQ(GetModuleHandleW(u"test_platform_loader.exe"), self);
  EXPECT_TRUE(FreeLibrary(self));  // never unloaded
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
}

}  // namespace
