// A fresh device (file system root, registry, real clock, no queued message
// box answers) for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace qx::test {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of the device root of this test.
  const std::string& Root() const { return root_; }
  // Writes a file at a device path (folders created), returns its host path.
  std::string WriteDeviceFile(const char16_t* devicePath, const std::string& bytes);
  // Reads a whole file at a device path; empty when missing.
  std::string ReadDeviceFile(const char16_t* devicePath);
  bool DeviceFileExists(const char16_t* devicePath);
  // Polls for a file at a device path for up to 20 s; whether it came.
  bool WaitDeviceFile(const char16_t* devicePath);
  // A shell program at a device path that writes its arguments, one a
  // line, into args.txt beside it (whole once it is there), then waits for
  // a file "go" beside it when `hold`, and exits with `code`.
  void WriteArgumentsProgram(const char16_t* devicePath, int code, bool hold = false);
  // Copies a file the build put in `builtFolder` to a device path as a new
  // file (folders created); its host path. A file already there is removed
  // first, never rewritten: a library loaded from it stays mapped and would
  // lose its pages.
  std::string InstallBuiltFile(const char16_t* devicePath, const std::string& builtFolder, const char* name);

 private:
  std::string root_;
};

// A new empty folder below the binary's scratch folder.
std::string MakeScratchFolder(const char* tag);

// Told before exit whether the run failed: QX_KEEP_SCRATCH=failed keeps the
// scratch folder of a failed run only, for its logs (any other value keeps
// every run's).
void SetRunFailed(bool failed);

// The bytes of a file the build put beside the test program (a library to
// install into the device); empty when there is none.
std::string ReadBuiltFile(const char* name);

}  // namespace qx::test
