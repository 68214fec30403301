// The desktop world for a test: a fresh desktop root (registry, mutex
// files, window sockets, drive folders) and a fresh current folder. The
// device world comes back after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace qx::test {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of this test's desktop root and of its current folder.
  const std::string& Root() const { return root_; }
  const std::string& CurrentFolder() const { return current_; }
  // Writes a file at a host path (folders created).
  static void WriteHostFile(const std::string& hostPath, const std::string& bytes);
  static std::string ReadHostFile(const std::string& hostPath);

 private:
  std::string root_;
  std::string current_;
  std::string previous_;
};

// The desktop world inside a device test, for as long as it lives: a
// fresh desktop root, and the device world back at its end. For window and
// dialog tests that want a desktop program's frames and keys.
class DesktopWorld {
 public:
  DesktopWorld();
  ~DesktopWorld();
  DesktopWorld(const DesktopWorld&) = delete;
  DesktopWorld& operator=(const DesktopWorld&) = delete;
};

}  // namespace qx::test
