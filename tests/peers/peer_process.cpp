/*
 * Runs one child program per object in a session of its own and polls it. Start forks and keeps
 * the process id, WaitListening alternates between Running and the kernel's socket table, and Stop
 * signals the child's group and reaps it. The process id is also the state: a positive value means
 * a child not yet reaped. Kept ports are bound before the child starts, so that their numbers can
 * go into its arguments or configuration, and are let go once it listens or Stop runs.
 */
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qx::test {

namespace {

// A socket listening on the port, as the kernel lists it: no probe
// connection, which a peer that serves one connection would take.
bool Listening(unsigned short port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  // The table's first line holds column titles and was read away above. A local field of
  // 0100007F:1F90 with state 0A (listening) matches port 8080, since the port is hexadecimal. The
  // address is not compared.
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    size_t colon = local.find(':');
    if (colon == std::string::npos || state != "0A") continue;
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return true;
  }
  return false;
}

}  // namespace

PeerProcess::~PeerProcess() { Stop(); }

bool PeerProcess::Start(const std::vector<std::string>& command, const std::string& outputFile) {
  // A second Start is refused until Running or Stop has reaped the first child and set pid_ back
  // to -1.
  if (command.empty() || pid_ > 0) return false;
  std::string program = Find_program(command[0]);
  if (program.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return false;
  // setsid makes the child the leader of a new process group whose id equals its process id, which
  // is what lets Stop signal -pid_. A failed execv shows up only later, as a child that ended with
  // 127, because Start has already returned true.
  if (pid == 0) {
    ::setsid();
    int input = ::open("/dev/null", O_RDONLY);
    int output = ::open(outputFile.empty() ? "/dev/null" : outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

bool PeerProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // waitpid gives 0 while the child runs and its id once it has ended. That call also reaps it, so
  // the id must be forgotten here: the system may reuse the number, and Stop would then signal a
  // foreign group.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

unsigned short PeerProcess::KeepPort() {
  kept_.push_back(std::make_unique<KeptLoopbackPort>());
  return kept_.back()->Port();
}

bool PeerProcess::WaitListening(unsigned short port, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::milliseconds(milliseconds));
  while (std::chrono::steady_clock::now() < end) {
    // Checked in each round, so a program that exits on a bad configuration fails the wait at once
    // instead of using up the limit.
    if (!Running()) return false;
    if (Listening(port)) {
      // The listener holds the port now.
      std::erase_if(kept_, [port](const auto& kept) { return kept->Port() == port; });
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PeerProcess::Stop() {
  kept_.clear();
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // 100 polls of 20 ms give the child about two seconds to end after SIGTERM.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block; it reaps the child and leaves no zombie.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  // The two sbin folders come last, so a program found on PATH wins over one there.
  std::istringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    // The regular file test matters because a folder can pass the X_OK check too.
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

namespace {

// A TCP socket bound to a port of the system's choosing on 127.0.0.1, not
// handed to the programs the test starts.
int Bind_loopback(unsigned short& port, bool shared = false) {
  // Without SOCK_CLOEXEC a started program would inherit the socket and hold the port after this
  // process closes it.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (shared) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The address was bound with port 0, which makes the system choose one; getsockname reads back
  // its choice.
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

unsigned short Free_loopback_port() {
  unsigned short port = 0;
  ::close(Bind_loopback(port));
  return port;
}

KeptLoopbackPort::KeptLoopbackPort() { socket_ = Bind_loopback(port_, true); }

KeptLoopbackPort::~KeptLoopbackPort() {
  if (socket_ >= 0) ::close(socket_);
}

RefusingLoopbackPort::RefusingLoopbackPort() { socket_ = Bind_loopback(port_); }

RefusingLoopbackPort::~RefusingLoopbackPort() {
  if (socket_ >= 0) ::close(socket_);
}

std::string Make_temp_folder() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/qxpeerXXXXXX";
  const char* folder = ::mkdtemp(pattern);
  return folder ? folder : "";
}

std::vector<std::string> Replay_client_steps(const std::string& report, const std::string& prefix) {
  std::vector<std::string> steps;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream words(line.substr(prefix.size()));
    std::string hex, count;
    words >> hex >> count;
    // An empty step has no hexadecimal word, so its one word is the count and lands in hex. After
    // the prefix, "0d0a 2" gives "0d0a" and "0" gives "", which keeps the steps at their
    // positions.
    steps.push_back(count.empty() ? "" : hex);
  }
  return steps;
}

}  // namespace qx::test
