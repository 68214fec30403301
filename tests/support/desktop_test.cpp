/*
 * Runs a test in the desktop world: SetUp switches the platform over, with scratch folders as
 * desktop root and working directory, and TearDown goes back to the old directory and the device
 * world. DesktopWorld makes the same switch for the life of an object.
 */
#include "tests/support/desktop_test.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/device_test.h"

namespace qx::test {

void DesktopTest::SetUp() {
  char cwd[PATH_MAX];
  previous_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  root_ = MakeScratchFolder("desktop");
  current_ = MakeScratchFolder("current");
  qx::platform::UseDesktopWorld();
  qx::fs::SetDesktopRoot(root_);
  ASSERT_EQ(chdir(current_.c_str()), 0);
  qx::fs::SetWriteLimit(-1);
  qx::registry::Reload();
  qx::time::UseRealClock();
  qx::ui::ResetMessageBoxes();
  qx::window::ResetForTest();
}

void DesktopTest::TearDown() {
  qx::window::ResetForTest();
  qx::ui::ResetMessageBoxes();
  // Adds a failure instead of asserting, because an assert would return here and leave the desktop
  // world on for later tests.
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
  qx::platform::UseDeviceWorld();
  qx::registry::Reload();
}

DesktopWorld::DesktopWorld() {
  qx::platform::UseDesktopWorld();
  qx::fs::SetDesktopRoot(MakeScratchFolder("desktop"));
}

DesktopWorld::~DesktopWorld() { qx::platform::UseDeviceWorld(); }

void DesktopTest::WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  // Opening the stream creates the file but not its folders.
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << bytes;
}

std::string DesktopTest::ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace qx::test
