/*
 * Gives each test a folder of its own below one temporary folder per process, and resets the
 * platform's shared state around the test. SetUp points the device root at the new folder before
 * it reloads the registry, then resets clock, message boxes, icons and windows. The file helpers
 * turn device paths into host paths through MapPath. The folders of all tests stay until exit,
 * when a static object removes them together.
 */
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace qx::test {
namespace {

// Never freed: the clean-up at exit still needs it after other statics die.
const std::string& ScratchBase() {
  static const std::string* base = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxtest-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string's own buffer, so pattern is the
    // real path afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    return new std::string(pattern);
  }();
  return *base;
}

bool g_runFailed = false;

struct ScratchCleanup {
  ~ScratchCleanup() {
    const char* keep = getenv("QX_KEEP_SCRATCH");
    // With "failed" and a run that passed, both sides of the || are false and the folder goes.
    if (keep && (std::string_view(keep) != "failed" || g_runFailed)) return;
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which would end the program from
    // a destructor.
    std::filesystem::remove_all(ScratchBase(), ignored);
  }
} g_cleanup;

}  // namespace

void SetRunFailed(bool failed) { g_runFailed = failed; }

std::string ReadBuiltFile(const char* name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::ifstream in(self.parent_path() / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string MakeScratchFolder(const char* tag) {
  static std::atomic<int> counter{0};
  // The counter is shared by every tag, so "device-1" may be followed by "other-2".
  std::string folder = ScratchBase() + "/" + tag + "-" + std::to_string(++counter);
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);  // as private as a device root is made
  return folder;
}

void DeviceTest::SetUp() {
  root_ = MakeScratchFolder("device");
  qx::fs::SetDeviceRoot(root_);
  qx::fs::SetWriteLimit(-1);
  qx::registry::Reload();
  qx::time::UseRealClock();
  qx::ui::ResetMessageBoxes();
  qx::ui::ResetNotifyIcons();
  qx::window::ResetForTest();
}

void DeviceTest::TearDown() {
  qx::fs::SetWriteLimit(-1);
  qx::window::ResetForTest();
  qx::time::UseRealClock();
  qx::ui::ResetMessageBoxes();
  qx::ui::ResetNotifyIcons();
}

std::string DeviceTest::WriteDeviceFile(const char16_t* devicePath, const std::string& bytes) {
  std::string host;
  EXPECT_TRUE(qx::fs::MapPath(devicePath, host));
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(host, std::ios::binary) << bytes;
  return host;
}

std::string DeviceTest::InstallBuiltFile(const char16_t* devicePath, const std::string& builtFolder,
                                         const char* name) {
  std::string host;
  EXPECT_TRUE(qx::fs::MapPath(devicePath, host));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), error);
  std::filesystem::remove(host, error);
  // copy_file refuses an existing target, so a failed remove shows up here; each call overwrites
  // the error of the one before.
  std::filesystem::copy_file(builtFolder + "/" + name, host, error);
  EXPECT_FALSE(error) << "cannot install " << name << ": " << error.message();
  return host;
}

std::string DeviceTest::ReadDeviceFile(const char16_t* devicePath) {
  std::string host;
  if (!qx::fs::MapPath(devicePath, host)) return {};
  std::ifstream in(host, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool DeviceTest::DeviceFileExists(const char16_t* devicePath) {
  std::string host;
  return qx::fs::MapPath(devicePath, host) && std::filesystem::exists(host);
}

bool DeviceTest::WaitDeviceFile(const char16_t* devicePath) {
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
  while (!DeviceFileExists(devicePath)) {
    // Checked only after a look at the file, so one already there returns at once.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void DeviceTest::WriteArgumentsProgram(const char16_t* devicePath, int code, bool hold) {
  // The ": >" creates args.part even without arguments, so args.txt still appears.
  const std::string host = WriteDeviceFile(
      devicePath, std::string("#!/bin/sh\ndir=\"$(dirname \"$0\")\"\n: > \"$dir/args.part\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/args.part\"; done\n"
                              "mv \"$dir/args.part\" \"$dir/args.txt\"\n") +
                      (hold ? "while [ ! -e \"$dir/go\" ]; do sleep 0.01; done\n" : "") + "exit " +
                      std::to_string(code) + "\n");
  // A file made by ofstream has no execute permission.
  chmod(host.c_str(), 0755);
}

}  // namespace qx::test
