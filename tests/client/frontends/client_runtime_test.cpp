// Sablirox run as a person runs it, for what it tells and keeps while it
// runs: failures said on stderr when no display shows them, a second start
// that leaves the running client's log alone, a 10,000-key paste reaching
// the host whole, and a close that gives the terminal back before the
// connection has drained. Each test starts the program in a device root of
// its own and ends it by its process id.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/client/frontends/client_in_terminal.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

// A device root whose program folder holds the shipped files, a log
// configuration that writes everything and the profiles given.
class Device {
 public:
  Device() : folder_(MakeScratchFolder("runtime")), program_(Make_client_device_files(folder_, QX_SABLIROX)) {}
  // One [profile] section per entry: alias, address, port, terminal type.
  struct Profile {
    std::string alias, address;
    unsigned short port;
    std::string type;
  };
  void Profiles(const std::vector<Profile>& profiles) {
    std::ofstream out(program_ + "/Config/profiles.dat", std::ios::binary);
    for (const Profile& p : profiles)
      out << "\r\n[profile]\r\nserver_alias_name=" << p.alias << "\r\nserver_ip_address=" << p.address
          << "\r\nport_number=" << p.port << "\r\ntelnet_terminal_type=" << p.type << "\r\n";
  }
  const std::string& Folder() const { return folder_; }
  const std::string& ProgramFolder() const { return program_; }
  std::string Root() const { return folder_ + "/device"; }
  std::string Log() const { return ReadWholeFile(program_ + "/qxlog.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

 private:
  std::string folder_;
  std::string program_;
};

// The client run headless in the device, its stderr kept in a file.
class Headless {
 public:
  Headless(const Device& device, const std::vector<std::string>& arguments)
      : errors_(device.Folder() + "/stderr-" + std::to_string(++count_) + ".txt") {
    std::vector<std::string> args = {QX_SABLIROX};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"QX_DEVICE_ROOT=" + device.Root(), "QX_DISPLAY=headless"};
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "QX_DEVICE_ROOT=", 15) != 0 && std::strncmp(*entry, "QX_DISPLAY=", 11) != 0)
        environment.push_back(*entry);
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Headless() { End(); }
  bool Started() const { return pid_ != 0; }
  std::string Told() const { return ReadWholeFile(errors_); }
  bool Tells(const std::string& text) const {
    return WaitFor([&] { return Told().find(text) != std::string::npos; });
  }
  // Its exit status once it has ended by itself, -1 when it had to be ended.
  int Exit(int seconds = 30) {
    const int status = pid_ ? EndOf(pid_, seconds) : -1;
    pid_ = 0;
    return status;
  }
  void End() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    EndOf(pid_, 30);
    pid_ = 0;
  }

 private:
  static inline int count_ = 0;
  std::string errors_;
  pid_t pid_ = 0;
};

// Whether the client's log shows the display given back before the first
// session's connection was closed.
::testing::AssertionResult GivenBackBeforeClosing(const std::string& log) {
  const size_t givenBack = log.find("Shutdown: the display is given back.");
  const size_t closed = log.find("Closing Telnet Session 0");
  if (givenBack == std::string::npos || closed == std::string::npos || givenBack > closed)
    return ::testing::AssertionFailure() << "the display was not given back before the connection closed:\n" << log;
  return ::testing::AssertionSuccess();
}

// What goes wrong at start or at connect is said on stderr when no display
// shows the client's own message, with what a person needs to mend it.
TEST(ClientTellsOnStderr, WhatWentWrongAndWhereToLook) {
  const unsigned short closed = Free_loopback_port();
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> told;  // each a line of stderr
    int exit;                      // -1: it runs on and is ended
    const char* removed;           // a shipped file taken away
  } cases[] = {
      {"a profile that is not there",
       {"/profile", "nobody"},
       {"Sablirox: Profile Start Error", "  The profile \"nobody\" is not valid.",
        "/Config/profiles.dat holds 3 profiles: refused, nowhere, model4."},
       -1, nullptr},
      {"a host that refuses",
       {"/profile", "refused"},
       {"Sablirox: Session 1: Connection to refused refused", "  (127.0.0.1 port " + std::to_string(closed) + ")"},
       -1, nullptr},
      {"a name that does not resolve",
       {"/profile", "nowhere"},
       {"Sablirox: Session 1: Host address nowhere.invalid is not valid", "  The name did not resolve."},
       -1, nullptr},
      {"a terminal model the client does not know",
       {"/profile", "model4"},
       {"Sablirox: The terminal type \"IBM-3278-4\" of the profile \"model4\" is not one the client supports.",
        "  It supports IBM-3477-FC,"},
       -1, nullptr},
      {"no message file", {"/nohost"}, {"  Error: Message", "  emulate.msg was not found: looked for "}, 4,
       "emulate.msg"},
      {"no code page file", {"/nohost"}, {"  Error: CP File", "EBCDIC.BIN was not found: looked for "}, 4,
       "EBCDIC.BIN"},
      {"no character set file", {"/nohost"}, {"  Error: CP Header", "CHARSET.BIN was not found: looked for "}, 4,
       "CHARSET.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device device;
    device.Profiles({{"refused", "127.0.0.1", closed, "VT220"},
                     {"nowhere", "nowhere.invalid", 23, "VT220"},
                     {"model4", "127.0.0.1", closed, "IBM-3278-4"}});
    if (c.removed) std::filesystem::remove(device.ProgramFolder() + "/" + c.removed);
    Headless client(device, c.arguments);
    ASSERT_TRUE(client.Started());
    for (const std::string& line : c.told) EXPECT_TRUE(client.Tells(line)) << line << "\n" << client.Told();
    if (c.exit >= 0) {
      EXPECT_EQ(client.Exit(), c.exit) << client.Told();
    }
  }
}

// Hosts on loopback for a test, started in its folder and stopped with it.
class Hosts {
 public:
  explicit Hosts(std::string folder) : folder_(std::move(folder)) {}
  // A telnet host (telnetd under socat) running `script`; its port, 0
  // without them.
  unsigned short Telnetd(const std::string& script) {
    const std::string socat = Find_program("socat");
    const std::string telnetd = Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty()) return 0;
    return Serve({socat, "-", "EXEC:" + telnetd + " -E " + Script(script) + ",nofork"});
  }
  // A host that sends a line and keeps the connection open for 30 seconds
  // after the client's end of it has closed (no telnet, no reading); its
  // port, 0 without socat.
  unsigned short Holding() {
    const std::string socat = Find_program("socat");
    if (socat.empty()) return 0;
    return Serve({socat, "-t", "30", "-", "EXEC:" + Script("echo QX-READY\nsleep 60\n")});
  }
  std::string Log() const { return ReadWholeFile(folder_ + "/peer.log"); }

 private:
  // `command` with "-" replaced by the listening address; its port.
  unsigned short Serve(std::vector<std::string> command) {
    const unsigned short port = Free_loopback_port();
    for (std::string& part : command)
      if (part == "-") part = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    if (!peer_.Start(command, folder_ + "/peer.log") || !peer_.WaitListening(port)) {
      ADD_FAILURE() << "the host did not start: " << Log();
      return 0;
    }
    return port;
  }
  std::string Script(const std::string& text) {
    const std::string path = folder_ + "/host-" + std::to_string(++scripts_) + ".sh";
    std::ofstream(path) << "#!/bin/sh\n" << text;
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string folder_;
  PeerProcess peer_;
  int scripts_ = 0;
};

// The client on the text display of a terminal in memory (tmux), started
// by a shell that says when the screen was left and how the client ended.
class ClientInTerminal : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& arguments) {
    pidFile_ = device_.Folder() + "/client.pid";
    std::string args;
    for (const std::string& argument : arguments) args += " '\\''" + argument + "'\\''";
    std::string why;
    if (!tmux_.Start(device_.Folder(), Client_in_terminal(QX_SABLIROX, pidFile_, device_.Root(), args), 100, 30, why))
      GTEST_SKIP() << why;
    ASSERT_TRUE(WaitFor([&] { return Client() > 0; }));
  }
  pid_t Client() { return Client_in_terminal_pid(pidFile_); }
  void TearDown() override {
    // A client that has not ended goes now (tmux reaps it: once the shell
    // says it ended, its number may be another's).
    if (pid_t client = Client(); client > 0 && !tmux_.Shows("client ended")) kill(client, SIGKILL);
  }

  Device device_;
  Hosts hosts_{device_.Folder()};
  Tmux tmux_;
  std::string pidFile_;
};

// A second and a third start hand over to the running client and say so;
// its log is neither renamed nor emptied.
TEST_F(ClientInTerminal, FurtherStartsLeaveTheRunningClientsLogAlone) {
  Start({"/nohost"});
  ASSERT_TRUE(WaitFor([&] { return device_.Logged("Start-up: main loop"); })) << device_.Log();
  const std::string before = device_.Log();
  for (int start = 2; start <= 3; ++start) {
    Headless further(device_, {"/nohost"});
    EXPECT_EQ(further.Exit(), 1) << start;
    EXPECT_EQ(further.Told(), "Sablirox: A client already runs on the device " + device_.Root() +
                                  "; it was brought to the front and this one ends.\n");
  }
  EXPECT_EQ(device_.Log().compare(0, before.size(), before), 0) << "the running client's log goes on";
  EXPECT_FALSE(std::filesystem::exists(device_.ProgramFolder() + "/qxlog.log.1"));
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("client ended 0"); })) << tmux_.Capture();
}

// A profile with a terminal model the client does not know: the screen
// says so while the client waits for a key (not a blank terminal).
TEST_F(ClientInTerminal, AnUnknownTerminalModelIsSaidOnTheScreen) {
  device_.Profiles({{"model4", "127.0.0.1", Free_loopback_port(), "IBM-3278-4"}});
  Start({"/profile", "model4"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Type is not valid."); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(device_.Logged("The terminal type \"IBM-3278-4\" of the profile \"model4\" is not one the client "
                             "supports.")) << device_.Log();
}

// 10,000 characters pasted into the terminal at once reach the host, every
// one and in order: the host (in raw mode) answers with their digest.
TEST_F(ClientInTerminal, ATenThousandKeyPasteReachesTheHostWhole) {
  const unsigned short port =
      hosts_.Telnetd("stty raw -echo\necho QX-READY\nhead -c 10000 | md5sum | sed 's/^/QX-SUM /'\nsleep 60\n");
  if (!port) GTEST_SKIP() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  device_.Profiles({{"paste", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "paste"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  const char kCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string paste;
  for (int i = 0; i < 10000; ++i) paste += kCharacters[i % 62];
  std::ofstream(device_.Folder() + "/paste.txt") << paste;
  std::string digest;
  ASSERT_EQ(RunProgram({"md5sum", device_.Folder() + "/paste.txt"}, &digest), 0);
  digest = digest.substr(0, 32);
  ASSERT_TRUE(tmux_.SendKeys({"-l", paste}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-SUM "); }, 120)) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("QX-SUM " + digest)) << tmux_.Capture();
}

// Closing while connected: the terminal comes back at once, and only then
// does the client drain the connection (a host that keeps it open holds it
// up to five seconds).
TEST_F(ClientInTerminal, ClosingGivesTheTerminalBackBeforeTheConnectionDrains) {
  const unsigned short port = hosts_.Holding();
  if (!port) GTEST_SKIP() << "socat is not installed (apt-get install socat)" << hosts_.Log();
  device_.Profiles({{"holding", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "holding"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  ASSERT_FALSE(tmux_.Shows("QX-BEFORE-THE-CLIENT")) << "the client's screen is over the shell's";
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BEFORE-THE-CLIENT"); })) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("client ended")) << "the terminal came back while the client was still closing";
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("client ended 0")) << tmux_.Capture();
  EXPECT_TRUE(GivenBackBeforeClosing(device_.Log()));
}

#ifdef QX_WITH_SDL_AND_XTEST

// The same on the sdl display: the window leaves the desktop while the
// client is still draining its connection.
TEST(ClientOnTheDesktop, ClosingTakesTheWindowAwayBeforeTheConnectionDrains) {
  Device device;
  Hosts hosts(device.Folder());
  const unsigned short port = hosts.Holding();
  if (!port) GTEST_SKIP() << "socat is not installed (apt-get install socat)" << hosts.Log();
  Xvfb server;
  std::string why;
  if (!server.Start(800, 600, why)) GTEST_SKIP() << why;
  XClient x;
  ASSERT_TRUE(x.Open(server.Name()));
  device.Profiles({{"holding", "127.0.0.1", port, "VT220"}});
  const pid_t client = StartProgram({QX_SABLIROX, "/profile", "holding"},
                                    {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl"});
  ASSERT_NE(client, 0);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0 && device.Logged("Received TCP EVENT: 0"); })) << device.Log();
  ASSERT_EQ(kill(client, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() == 0; })) << "the window stays on the desktop";
  int status = 0;
  EXPECT_EQ(waitpid(client, &status, WNOHANG), 0) << "the window went only when the client ended";
  EXPECT_EQ(EndOf(client, 30), 0);
  EXPECT_TRUE(GivenBackBeforeClosing(device.Log()));
}

#endif

}  // namespace
}  // namespace qx::test
