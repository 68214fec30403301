// A lock that every process of the machine sees, for tests that use
// something of the whole machine (a fixed port): the test runner's own
// resource locks keep such tests of one run apart, not those of another
// build or work tree running at the same time.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace qx::test {

class MachineLock {
 public:
  // Waits until no other process holds the lock of that name.
  explicit MachineLock(const std::string& name) {
    const std::string path = (std::filesystem::temp_directory_path() / ("qx-" + name + ".lock")).string();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qx::test
