// A pair of connected pseudo terminals made by socat (Debian's socat):
// bytes written to one end come out of the other. The device's serial port
// opens one end (`ClientEnd`); the test reads and writes the other.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/wait_scale.h"

extern char** environ;

namespace qx::test {

class PtyPair {
 public:
  // False when socat could not make the pair within a few seconds.
  bool Start(const std::string& folder) {
    client_ = folder + "/client";
    test_ = folder + "/test";
    std::vector<std::string> args{"socat", "pty,raw,echo=0,link=" + client_,
                                  "pty,raw,echo=0,link=" + test_};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 500; ++i) {
      struct stat st;
      if (fd_ < 0 && stat(client_.c_str(), &st) == 0 && stat(test_.c_str(), &st) == 0) {
        fd_ = open(test_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return false;
      }
      // The names can be there before socat has set the ends raw (it
      // makes the client's end first): until the test's end is raw, a line
      // feed written there goes out as CR LF.
      if (fd_ >= 0 && Raw(fd_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // SIGKILL, not SIGTERM: socat's handler only notes a SIGTERM for its
  // loop, and one that comes between the loop's last look and its select
  // is never seen, so socat sleeps on and waitpid with it (a test that
  // ended within a moment of the pair's start hung so on a busy machine).
  // Nothing socat does on its way out is needed: its links go with the
  // scratch folder.
  ~PtyPair() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  const std::string& ClientEnd() const { return client_; }
  // socat's process id; -1 before Start.
  pid_t Pid() const { return pid_; }

  void Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Reads until `count` bytes came or `realMs` of real time passed.
  std::string Read(size_t count, int realMs = 5000) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::milliseconds(realMs));
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
  // What arrives within `realMs` (for checking that nothing does).
  std::string ReadFor(int realMs) { return Read(1 << 20, realMs); }

  // `stty -F` of the client's end: the settings as the host tty has them.
  std::string Stty() const {
    std::string output;
    FILE* pipe = popen(("stty -F " + client_ + " -a 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
  }

 private:
  static bool Raw(int fd) {
    termios t{};
    return tcgetattr(fd, &t) == 0 && !(t.c_lflag & (ICANON | ECHO)) && !(t.c_oflag & OPOST);
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string client_;
  std::string test_;
};

// True when `stty` output lists the setting as a word of its own ("-crtscts"
// and "crtscts" are different words).
inline bool Stty_has(const std::string& stty, const std::string& word) {
  size_t at = 0;
  while ((at = stty.find(word, at)) != std::string::npos) {
    const bool startOk = at == 0 || stty[at - 1] == ' ' || stty[at - 1] == '\n' || stty[at - 1] == ';';
    const size_t end = at + word.size();
    const bool endOk = end == stty.size() || stty[end] == ' ' || stty[end] == '\n' || stty[end] == ';';
    if (startOk && endOk) return true;
    at = end;
  }
  return false;
}

}  // namespace qx::test
