// Sablirox run as a person runs it, for what it tells and keeps while it
// runs: failures said on stderr when no display shows them, a second start
// that leaves the running client's log alone, a 10,000-key paste reaching
// the host whole, and a close that gives the terminal back before the
// connection has drained. Each test starts the program in a device root of
// its own and ends it by its process id.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/client/frontends/client_in_terminal.h"
#include "tests/client/frontends/loopback_hosts.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

// The client run headless in the device, its stderr kept in a file.
class Headless {
 public:
  // `display`: the QX_DISPLAY setting, or none when empty.
  Headless(const Device& device, const std::vector<std::string>& arguments,
           const std::string& display = "QX_DISPLAY=headless")
      : errors_(device.Folder() + "/stderr-" + std::to_string(++count_) + ".txt") {
    std::vector<std::string> args = {QX_SABLIROX};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"QX_DEVICE_ROOT=" + device.Root()};
    if (!display.empty()) environment.push_back(display);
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
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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
// session's connection was closed, and then that connection, which its
// host held open, cut after the end's bound (it held the end 5 s).
::testing::AssertionResult GivenBackBeforeClosing(const std::string& log) {
  const size_t givenBack = log.find("Shutdown: the display is given back.");
  const size_t closed = log.find("Closing Telnet Session 0");
  if (givenBack == std::string::npos || closed == std::string::npos || givenBack > closed)
    return ::testing::AssertionFailure() << "the display was not given back before the connection closed:\n" << log;
  const size_t cut = log.find("Shutdown: 1 connection(s) held open by the host closed after 500 ms.");
  if (cut == std::string::npos || cut < closed)
    return ::testing::AssertionFailure() << "the held connection was not cut at the end's bound:\n" << log;
  return ::testing::AssertionSuccess();
}

// What goes wrong at start or at connect is said on stderr when no display
// shows the client's own message, with what a person needs to mend it.
TEST(ClientTellsOnStderr, WhatWentWrongAndWhereToLook) {
  const qx::test::RefusingLoopbackPort refusing;
  const unsigned short closed = refusing.Port();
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
      {"no message file", {"/nohost"}, {"  Error: Message", "  emulate.msg was not found: looked for ",
                                           "scripts/install-device-files (which scripts/run-client runs) puts"}, 4,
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

// A profiles.dat written into the program folder replaces the one the Host
// Profiles dialog keeps in Config/: the client says so on stderr, with how
// many profiles that one held and which file wins; a start after it, with
// nothing changed, copies nothing and says nothing of it.
TEST(ClientTellsOnStderr, AProgramFolderProfilesFileReplacingConfigsCopyIsTold) {
  Device device;
  device.Profiles({{"made", "127.0.0.1", 23, "VT220"}, {"here", "127.0.0.1", 24, "VT220"}});
  std::ofstream(device.ProgramFolder() + "/profiles.dat", std::ios::binary)
      << "[profile]\r\nserver_alias_name=written\r\nserver_ip_address=127.0.0.1\r\nport_number=23\r\n"
         "telnet_terminal_type=VT220\r\n";
  const std::string replaced = "Sablirox: The changed " + device.ProgramFolder() + "/profiles.dat replaced " +
                               device.ProgramFolder() + "/Config/profiles.dat, which held 2 profiles (the Host "
                               "Profiles dialog keeps its profiles there). A profiles.dat in the program folder wins "
                               "whenever it changes; remove it there to keep the profiles made on the device.\n";
  {
    Headless first(device, {"/nohost"});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.Tells("Started with /nohost")) << first.Told();
    EXPECT_NE(first.Told().find(replaced), std::string::npos) << first.Told();
  }
  EXPECT_NE(ReadWholeFile(device.ProgramFolder() + "/Config/profiles.dat").find("written"), std::string::npos);
  Headless again(device, {"/nohost"});
  ASSERT_TRUE(again.Started());
  ASSERT_TRUE(again.Tells("Started with /nohost")) << again.Told();
  EXPECT_EQ(again.Told().find("replaced"), std::string::npos) << again.Told();
}

// The client on the text display of a terminal in memory (tmux), started
// by a shell that says when the screen was left and how the client ended.
class ClientInTerminal : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& arguments, int columns = 100, int rows = 30,
             const std::string& display = "QX_DISPLAY=text") {
    pidFile_ = device_.Folder() + "/client.pid";
    std::string args;
    for (const std::string& argument : arguments) args += " '\\''" + argument + "'\\''";
    std::string why;
    if (!tmux_.Start(device_.Folder(), Client_in_terminal(QX_SABLIROX, pidFile_, device_.Root(), args, display),
                     columns, rows, why))
      GTEST_FAIL() << why;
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

// A second and a third start hand over to the running client and say so
// (and that the third's /profile was not used, and how to get it); its log
// is neither renamed nor emptied.
TEST_F(ClientInTerminal, FurtherStartsLeaveTheRunningClientsLogAlone) {
  Start({"/nohost"});
  ASSERT_TRUE(WaitFor([&] { return device_.Logged("Start-up: main loop"); })) << device_.Log();
  const std::string before = device_.Log();
  const std::string told = "Sablirox: A client already runs on the device " + device_.Root() +
                           " (in its own window or terminal), so this start ends there.";
  struct Further {
    std::vector<std::string> arguments;
    std::string said;
  } starts[] = {{{"/nohost"}, told + "\n"},
                {{"/profile", "stores"},
                 told + " Its /profile stores was not used: connect to it in the running client (Ctrl+], Connect), "
                        "or close that client first (Sablirox /shutdown) and start again.\n"}};
  for (const Further& start : starts) {
    Headless further(device_, start.arguments);
    EXPECT_EQ(further.Exit(), 1) << start.arguments.front();
    EXPECT_EQ(further.Told(), start.said);
  }
  EXPECT_EQ(device_.Log().compare(0, before.size(), before), 0) << "the running client's log goes on";
  EXPECT_FALSE(std::filesystem::exists(device_.ProgramFolder() + "/qxlog.log.1"));
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("client ended 0"); })) << tmux_.Capture();
}

// A host that takes the connection and never sends a byte: while it is
// waited for the screen names it and the time it is given, and when that
// time is up the screen names the host and the time.
TEST_F(ClientInTerminal, AHostThatNeverAnswersIsNamedWhileWaitedForAndWhenGivenUp) {
  const unsigned short port = hosts_.Silent();
  // Set-up installs socat: without it this test fails rather than skips.
  ASSERT_NE(port, 0) << "socat is not installed (apt-get install socat)";
  device_.Profiles({{"quiet", "127.0.0.1", port, "VT220"}});
  std::ofstream(device_.ProgramFolder() + "/Config/TERMCFG.BIN", std::ios::binary)
      << Termcfg_file({{9, 39, U16(8)}});
  Start({"/profile", "quiet"});
  if (HasFatalFailure() || IsSkipped()) return;
  // The device's screen is narrower than the terminal: its lines wrap.
  EXPECT_TRUE(WaitFor([&] {
    return tmux_.Shows("Connected to quiet") && tmux_.Shows("Waiting for the") && tmux_.Shows("first screen...") &&
           tmux_.Shows("(given 8 seconds)");
  })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(WaitFor([&] {
    return tmux_.Shows("Session initialization") && tmux_.Shows("quiet did not answer") &&
           tmux_.Shows("within 8 seconds") && tmux_.Shows("[Enter] to Connect");
  })) << tmux_.Capture() << device_.Log();
}

// The page engine (and litehtml and gumbo with it) is loaded at the first
// page: a start that shows none has not loaded it.
TEST_F(ClientInTerminal, AStartThatShowsNoPageHasNotLoadedThePageEngine) {
  Start({"/nohost"});
  ASSERT_TRUE(WaitFor([&] { return device_.Logged("Start-up: main loop"); })) << device_.Log();
  std::ifstream in("/proc/" + std::to_string(Client()) + "/maps");
  std::ostringstream maps;
  maps << in.rdbuf();
  ASSERT_NE(maps.str().find("libqxplatform"), std::string::npos) << "the client's own map is read";
  for (const char* library : {"libqxhtml", "liblitehtml", "libgumbo"})
    EXPECT_EQ(maps.str().find(library), std::string::npos) << library;
}

// A profile with a terminal model the client does not know: the screen
// says so while the client waits for a key (not a blank terminal).
TEST_F(ClientInTerminal, AnUnknownTerminalModelIsSaidOnTheScreen) {
  const RefusingLoopbackPort nobody;
  device_.Profiles({{"model4", "127.0.0.1", nobody.Port(), "IBM-3278-4"}});
  Start({"/profile", "model4"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Type is not valid."); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(device_.Logged("The terminal type \"IBM-3278-4\" of the profile \"model4\" is not one the client "
                             "supports.")) << device_.Log();
}

// A 5250 profile against a Linux telnetd: the session runs as a type the
// host took, and the screen says which under the host's lines, still after
// the host has cleared its screen and written another.
TEST_F(ClientInTerminal, TheTypeASessionFellBackToIsSaidOnTheScreen) {
  const unsigned short port =
      hosts_.Telnetd("echo QX-READY\nsleep 1\nprintf '\\033[H\\033[2J'\necho QX-CLEARED\nsleep 60\n");
  if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  device_.Profiles({{"fallback", "127.0.0.1", port, "IBM-3477-FC"}});
  Start({"/profile", "fallback"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-CLEARED") && !tmux_.Shows("QX-READY"); }))
      << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Runs as HP") && tmux_.Shows("not IBM-3477-FC"); }))
      << tmux_.Capture() << device_.Log();
}

// 10,000 characters pasted into the terminal at once reach the host, every
// one and in order: the host (in raw mode) answers with their digest.
TEST_F(ClientInTerminal, ATenThousandKeyPasteReachesTheHostWhole) {
  const unsigned short port =
      hosts_.Telnetd("stty raw -echo\necho QX-READY\nhead -c 10000 | md5sum | sed 's/^/QX-SUM /'\nsleep 60\n");
  if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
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

// A host on loopback that greets the client with a line once it connects
// and keeps all the client sends: no telnet of its own, so a VT220 session
// types straight to it.
class RecordingHost {
 public:
  explicit RecordingHost(std::string greeting) : greeting_(std::move(greeting)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(listener_, 1) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingHost() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    if (const int connection = connection_; connection >= 0) shutdown(connection, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
  }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  unsigned short Port() const { return port_; }
  std::string Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

 private:
  void Run() {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    connection_ = connection;
    if (stopping_) return;
    send(connection, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (ssize_t got; (got = recv(connection, buffer, sizeof buffer, 0)) > 0;) {
      std::lock_guard<std::mutex> hold(lock_);
      received_.append(buffer, size_t(got));
    }
  }

  std::string greeting_;
  int listener_ = -1;
  std::atomic<int> connection_{-1};
  std::atomic<bool> stopping_{false};
  unsigned short port_ = 0;
  std::mutex lock_;
  std::string received_;
  std::thread thread_;
};

// Type-ahead through the terminal: each write holds Alt+= and a numbered
// text, four VT220 sessions each on a host of its own, and the writes
// follow one another without waiting. Every text reaches the host of the
// session its switch chose, none the session before it.
TEST_F(ClientInTerminal, TextsWrittenWithASessionSwitchReachTheSessionSwitchedTo) {
  constexpr int kSessions = 4;
  constexpr int kTexts = 24;
  RecordingHost hosts[kSessions] = {RecordingHost("QX-HOST-1\r\n"), RecordingHost("QX-HOST-2\r\n"),
                                    RecordingHost("QX-HOST-3\r\n"), RecordingHost("QX-HOST-4\r\n")};
  std::vector<Device::Profile> profiles;
  for (int session = 0; session < kSessions; ++session) {
    ASSERT_NE(hosts[session].Port(), 0);
    profiles.push_back({"host" + std::to_string(session + 1), "127.0.0.1", hosts[session].Port(), "VT220",
                        {"nAutoLaunchSession=" + std::to_string(session + 1)}});
  }
  device_.Profiles(profiles);
  Start({});
  auto showing = [&](int session) {
    for (int other = 0; other < kSessions; ++other)
      if ((Where_in_pane(tmux_, "QX-HOST-" + std::to_string(other + 1)).first >= 0) != (other == session))
        return false;
    return true;
  };
  // Each session connects when it is first shown; the last switch comes
  // round to the first session again.
  ASSERT_TRUE(WaitFor([&] { return showing(0); })) << tmux_.Capture() << device_.Log();
  for (int session = 1; session <= kSessions; ++session) {
    ASSERT_TRUE(tmux_.SendKeys({"M-="}));
    ASSERT_TRUE(WaitFor([&] { return showing(session % kSessions); })) << session << "\n" << tmux_.Capture();
  }
  auto text = [](int number) { return "<" + std::to_string(number) + ">"; };
  for (int number = 0; number < kTexts; ++number) ASSERT_TRUE(tmux_.SendKeys({"-l", "\x1b=" + text(number)}));
  auto arrivedAt = [&](int number, int session) {
    return hosts[session].Received().find(text(number)) != std::string::npos;
  };
  EXPECT_TRUE(WaitFor([&] {
    for (int number = 0; number < kTexts; ++number) {
      bool somewhere = false;
      for (int session = 0; session < kSessions; ++session) somewhere = somewhere || arrivedAt(number, session);
      if (!somewhere) return false;
    }
    return true;
  })) << tmux_.Capture();
  for (int number = 0; number < kTexts; ++number)
    for (int session = 0; session < kSessions; ++session)
      EXPECT_EQ(arrivedAt(number, session), session == (number + 1) % kSessions)
          << "text " << number << " at the host of session " << session + 1;
}

// The same for a session not yet shown, which connects as it is first
// shown: the text written with the switch waits for its connection and
// reaches its host whole (its first key was lost).
TEST_F(ClientInTerminal, ATextWrittenWithTheSwitchToASessionNotYetShownReachesItWhole) {
  RecordingHost first("QX-HOST-1\r\n"), second("QX-HOST-2\r\n");
  ASSERT_NE(first.Port(), 0);
  ASSERT_NE(second.Port(), 0);
  device_.Profiles({{"host1", "127.0.0.1", first.Port(), "VT220", {"nAutoLaunchSession=1"}},
                    {"host2", "127.0.0.1", second.Port(), "VT220", {"nAutoLaunchSession=2"}}});
  Start({}, 80, 24);
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-HOST-1"); })) << tmux_.Capture() << device_.Log();
  ASSERT_TRUE(tmux_.SendKeys({"-l", "\x1b=<1>"}));
  EXPECT_TRUE(WaitFor([&] { return second.Received().find('>') != std::string::npos; })) << tmux_.Capture();
  EXPECT_EQ(second.Received(), "<1>");
  EXPECT_EQ(first.Received(), "");
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-HOST-2"); })) << tmux_.Capture();
}

// Closing while connected: the terminal comes back at once, and only then
// does the client drain the connection; a host that keeps it open holds
// the end for half a second, not five.
TEST_F(ClientInTerminal, ClosingGivesTheTerminalBackBeforeTheConnectionDrains) {
  const unsigned short port = hosts_.Holding();
  if (!port) GTEST_FAIL() << "socat is not installed (apt-get install socat)" << hosts_.Log();
  device_.Profiles({{"holding", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "holding"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  ASSERT_FALSE(tmux_.Shows("QX-BEFORE-THE-CLIENT")) << "the client's screen is over the shell's";
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BEFORE-THE-CLIENT"); })) << tmux_.Capture();
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("client ended 0")) << tmux_.Capture();
  EXPECT_TRUE(GivenBackBeforeClosing(device_.Log()));
}

// A message box is drawn over the screen with its caption, text and
// buttons, and Return answers it: the box goes and the screen is whole.
TEST_F(ClientInTerminal, AMessageBoxIsDrawnOverTheScreenAndAnsweredByAKey) {
  device_.Profiles({{"somewhere", "127.0.0.1", 23, "VT220"}});
  Start({"/profile", "nobody"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(tmux_.Shows("\u250C\u2500 Profile Start Error \u2500")) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("The profile \"nobody\" is not valid.")) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("< OK >"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("[Enter] to Connect")) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("client ended")) << "the client goes on after the box";
}

// The start-up picture is shown while the client starts (not a blank
// terminal), then the client's screen.
TEST_F(ClientInTerminal, TheSplashIsShownWhileTheClientStarts) {
  Start({"/nohost"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("\u2580\u2580\u2580\u2580"); })) << tmux_.Capture();
  // The screen's own first row (the notice of /nohost may be shown over
  // the start-up picture before it).
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("No host connection"); })) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("\u2580")) << tmux_.Capture();
}

// The client typed in a shell with no QX_DISPLAY shows itself in that
// terminal; started without one it runs headless and says so, naming the
// variable that shows it.
TEST_F(ClientInTerminal, StartedWithoutADisplayItShowsItselfInItsTerminal) {
  Start({"/nohost"}, 100, 30, "-u QX_DISPLAY");
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("No host connection"); })) << tmux_.Capture() << device_.Log();
  ASSERT_EQ(kill(Client(), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("client ended 0") && tmux_.Shows("terminal restored"); }))
      << tmux_.Capture() << device_.Log();
}

TEST(ClientTellsOnStderr, StartedWithoutATerminalOrADisplayItSaysThatNothingIsShown) {
  Device device;
  Headless client(device, {"/nohost"}, "");
  ASSERT_TRUE(client.Started());
  EXPECT_TRUE(client.Tells("Sablirox shows nothing: it was not started in a terminal. QX_DISPLAY=text shows it in "
                           "a terminal and QX_DISPLAY=sdl in a window"))
      << client.Told();
  client.End();
  // Asked for, headless is said nowhere.
  Headless asked(device, {"/nohost"});
  ASSERT_TRUE(asked.Started());
  ASSERT_TRUE(asked.Tells("Started with /nohost")) << asked.Told();
  EXPECT_EQ(asked.Told().find("shows nothing"), std::string::npos) << asked.Told();
}

// Ctrl+] opens the client's menu in the terminal; its items are chosen with
// the arrows and Return or with their letters, and Exit closes the client.
TEST_F(ClientInTerminal, TheMenuOpensFromTheKeyboardAndClosesTheClient) {
  Start({"/nohost"});
  ASSERT_TRUE(Take_the_nohost_notice_away(tmux_));
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(tmux_.Shows("Connect")) << tmux_.Capture();
  // Escape leaves the menu and the client runs on; the menu comes back.
  ASSERT_TRUE(tmux_.SendKeys({"Escape"}));
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("Options"); })) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Options"); })) << tmux_.Capture();
  // Up from the first item reaches the last one, Exit.
  ASSERT_TRUE(tmux_.SendKeys({"Up"}));
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("client ended 0"); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
}

// A character written in a VT host's last column leaves a wrap pending:
// the cursor stays shown on that column, as on a terminal.
TEST_F(ClientInTerminal, TheCursorStaysOnTheLastColumnWhileAWrapIsPending) {
  const unsigned short port =
      hosts_.Telnetd("printf '\\033[?7h\\033[H\\033[2J\\033[3;1HQX-EDGE%073d' 0\nsleep 60\n");
  if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  device_.Profiles({{"vt", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "vt"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-EDGE0000"); })) << tmux_.Capture() << device_.Log();
  const auto [row, column] = Where_in_pane(tmux_, "QX-EDGE");
  const std::string last = std::to_string(column + 79) + "," + std::to_string(row);
  EXPECT_TRUE(WaitFor([&] { return tmux_.CursorShown() && tmux_.Cursor() == last; }))
      << "cursor " << (tmux_.CursorShown() ? "shown" : "hidden") << " at " << tmux_.Cursor() << ", not " << last
      << "\n" << tmux_.Capture();
}

// A notice of an action done ("Saving screens in", "1 screen saved in")
// goes after a few seconds with no host screen to replace it, and with the
// next key typed: it does not stand on the last row for half a minute.
TEST_F(ClientInTerminal, ANoticeOfAnActionDoneGoesByItself) {
  const unsigned short port = hosts_.Telnetd("echo QX-READY\nsleep 600\n");
  if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  device_.Profiles({{"vt", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "vt"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  auto chooseScreenCapture = [&](const char* shows) {
    EXPECT_TRUE(tmux_.SendKeys({"C-]"}));
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Screen Capture"); })) << tmux_.Capture();
    EXPECT_TRUE(Click_on_text(tmux_, "Screen Capture", 1));
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(shows); })) << tmux_.Capture();
    EXPECT_TRUE(tmux_.SendKeys({"Enter"}));
  };
  chooseScreenCapture("Screen Capture File");
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Saving screens in"); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Saving screens in"); })) << tmux_.Capture();
  chooseScreenCapture("Do you want to stop screen capturing?");
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("saved in ScreenCapture.qxtsc"); })) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"Right"}));
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("saved in ScreenCapture.qxtsc"); })) << tmux_.Capture();
}

// Shift+Tab is Back Tab in every emulation: a VT host reads ESC [ Z.
TEST_F(ClientInTerminal, BackTabReachesAVtHostAsItsSequence) {
  const unsigned short port =
      hosts_.Telnetd("stty raw -echo\necho QX-READY\nhead -c 5 | od -An -tx1 | sed 's/^/QX-GOT/'\nsleep 60\n");
  if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  device_.Profiles({{"vt", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "vt"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  ASSERT_TRUE(tmux_.SendKeys({"BTab"}));
  ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
  ASSERT_TRUE(tmux_.SendKeys({"-l", "."}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-GOT 1b 5b 5a 09 2e"); })) << tmux_.Capture();
}

// On the recorded 3270 logon the cursor stands inside the input field:
// Back Tab takes it to the field's start, so the user typed there reaches
// the host as the recorded user's did.
TEST_F(ClientInTerminal, BackTabMovesTo3270FieldStarts) {
  const unsigned short port = hosts_.Replay("tn3270/login.yml");
  if (!port) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  device_.Profiles({{"tso", "127.0.0.1", port, "IBM-3278-2"}});
  Start({"/profile", "tso"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("ENTER USERID"); })) << tmux_.Capture() << hosts_.Log();
  ASSERT_TRUE(tmux_.SendKeys({"BTab"}));
  ASSERT_TRUE(tmux_.SendKeys({"-l", "testusr"}));
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  // The seventh client step (after six of negotiation) is the user's reply:
  // Enter, the cursor, the field's address as recorded, then the user (in
  // capitals here: the session types them so).
  ASSERT_TRUE(WaitFor([&] { return Replay_client_steps(hosts_.Log(), "   want").size() >= 7; })) << hosts_.Log();
  const std::string ours = Replay_client_steps(hosts_.Log(), "C< got")[6];
  const std::string recorded = Replay_client_steps(hosts_.Log(), "   want")[6];
  EXPECT_EQ(ours.substr(0, 12), recorded.substr(0, 12)) << hosts_.Log();
  EXPECT_EQ(ours.size(), recorded.size()) << hosts_.Log();
}

// The recorded 5250 sign-on in a terminal of 24 rows, as tall as the host's
// screen: Back Tab goes back to the field Tab left; a keyboard error is
// told as one text over a blank row, hiding none of the host's rows (it
// took the last row, over the host's copyright line), and Reset (Escape)
// takes it away again.
TEST_F(ClientInTerminal, BackTabAndTheStatusRowOnA5250ScreenAsTallAsTheTerminal) {
  const unsigned short port = hosts_.Replay("tn5250/login.yml");
  if (!port) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  device_.Profiles({{"as400", "127.0.0.1", port, "IBM-3477-FC"}});
  Start({"/profile", "as400"}, 80, 24);
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Sign On") && tmux_.Shows("COPYRIGHT"); }))
      << tmux_.Capture() << hosts_.Log();
  const std::string user = tmux_.Cursor();
  ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Cursor() != user; })) << tmux_.Capture();
  const std::string password = tmux_.Cursor();
  ASSERT_TRUE(tmux_.SendKeys({"BTab"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Cursor() == user; })) << "from " << password << " to " << tmux_.Cursor();
  const std::vector<std::string> host = tmux_.Rows();
  ASSERT_EQ(host.size(), 24u);
  ASSERT_NE(host[23].find("COPYRIGHT"), std::string::npos) << tmux_.Capture();

  // Field- in the user field (not a signed numeric one), and Dup (End) in
  // the password field: keyboard errors.
  struct Error {
    std::vector<std::string> keys;
    std::string text;
  } errors[] = {{{"C-NPage"}, "0016 Field Minus not valid here"}, {{"Tab", "End"}, "0019 Dup not valid here"}};
  for (const Error& error : errors) {
    SCOPED_TRACE(error.text);
    ASSERT_TRUE(tmux_.SendKeys(error.keys));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(error.text); })) << tmux_.Capture();
    const std::string at = tmux_.Cursor();
    const std::vector<std::string> shown = tmux_.Rows();
    int messageRow = -1;
    for (int row = 0; row < 24; ++row) {
      if (shown[row] == host[row]) continue;
      EXPECT_EQ(messageRow, -1) << "a second row changed: " << row << "\n" << tmux_.Capture();
      messageRow = row;
    }
    ASSERT_GE(messageRow, 0);
    EXPECT_EQ(host[messageRow].find_first_not_of(' '), std::string::npos) << "the error stands over a blank row";
    const std::string& line = shown[messageRow];
    const size_t first = line.find_first_not_of(' ');
    const std::string text = line.substr(first, line.find_last_not_of(' ') + 1 - first);
    EXPECT_EQ(text, error.text) << "one text, its words not spread apart, nothing else";

    ASSERT_TRUE(tmux_.SendKeys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return tmux_.Rows() == host; })) << "Reset leaves the error:\n" << tmux_.Capture();
    EXPECT_EQ(tmux_.Cursor(), at);
  }
}

// A host that sends "漢字 ok" in UTF-8 on a line of its own, and the
// cursor stays after it.
constexpr char kWideHost[] =
    "stty raw -echo\nprintf 'QX-READY\\r\\n\\346\\274\\242\\345\\255\\227 ok'\nsleep 60\n";

// A UTF-8 host's wide characters take two cells each, as in any terminal,
// so that what follows them stands where the host put it: shown as
// themselves where the profile's display page has them, as two marks each
// where it has not (a profile that names UTF-8 as its display page gets
// it as the host's page: the screen holds no UTF-8, and was shown a
// replacement character for every byte).
TEST_F(ClientInTerminal, AUtf8HostsWideCharactersTakeTwoCellsEach) {
  struct Case {
    std::vector<std::string> pages;
    std::string shown;
  } cases[] = {
      {{"nCodePage=932", "nConversionType=65001"}, "\u6F22\u5B57 ok"},
      {{"nCodePage=65001"}, "???? ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages.front());
    TearDown();
    tmux_.Stop();
    Hosts hosts(device_.Folder());
    const unsigned short port = hosts.Telnetd(kWideHost);
    if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
    device_.Profiles({{"vt", "127.0.0.1", port, "VT220", c.pages}});
    Start({"/profile", "vt"}, 80, 24);
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(c.shown); })) << tmux_.Capture();
    const auto [row, column] = Where_in_pane(tmux_, c.shown);
    EXPECT_EQ(column, 0) << tmux_.Capture();
    // The cursor after "ok": two cells for each wide character, one for
    // the space, two for "ok".
    EXPECT_EQ(tmux_.Cursor(), "7," + std::to_string(row)) << tmux_.Capture();
    EXPECT_FALSE(tmux_.Shows("\uFFFD")) << tmux_.Capture();
  }
}

#ifdef QX_WITH_SDL_AND_XTEST

// The same on the sdl display: the window leaves the desktop before the
// client drains its connection.
TEST(ClientOnTheDesktop, ClosingTakesTheWindowAwayBeforeTheConnectionDrains) {
  Device device;
  Hosts hosts(device.Folder());
  const unsigned short port = hosts.Holding();
  if (!port) GTEST_FAIL() << "socat is not installed (apt-get install socat)" << hosts.Log();
  Xvfb server;
  std::string why;
  if (!server.Start(800, 600, why)) GTEST_FAIL() << why;
  XClient x;
  ASSERT_TRUE(x.Open(server.Name()));
  device.Profiles({{"holding", "127.0.0.1", port, "VT220"}});
  const pid_t client = StartProgram({QX_SABLIROX, "/profile", "holding"},
                                    {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl"});
  ASSERT_NE(client, 0);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0 && device.Logged("Received TCP EVENT: 0"); })) << device.Log();
  ASSERT_EQ(kill(client, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() == 0; })) << "the window stays on the desktop";
  EXPECT_EQ(EndOf(client, 30), 0);
  EXPECT_TRUE(GivenBackBeforeClosing(device.Log()));
}

// On the desktop a message box is a window of its own over the client's
// screen, with its caption band, text and button; Return answers it, and
// so does a click on its button.
TEST(ClientOnTheDesktop, AMessageBoxIsShownAndAnsweredByAKeyOrAClick) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "a click" : "Return");
    Device device;
    device.Profiles({{"somewhere", "127.0.0.1", 23, "VT220"}});
    Xvfb server;
    std::string why;
    if (!server.Start(800, 600, why)) GTEST_FAIL() << why;
    XClient x;
    ASSERT_TRUE(x.Open(server.Name()));
    const pid_t client = StartProgram({QX_SABLIROX, "/profile", "nobody"},
                                      {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl"});
    ASSERT_NE(client, 0);
    // The caption band's colour, which the client's own screen does not use.
    constexpr uint32_t kCaption = 0x000080;
    constexpr uint32_t kFace = 0xC0C0C0;
    qx::gdi::Image picture;
    auto captionPixels = [&] {
      const Window shown = x.Shown();
      picture = shown ? x.Picture(shown) : qx::gdi::Image{};
      return static_cast<size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), kCaption));
    };
    EXPECT_TRUE(WaitFor([&] { return captionPixels() > 1000; })) << device.Log();
    if (!click) {
      x.Tap(XK_Return);
    } else {
      // The box: its caption band across, its face (which the screen does
      // not use) down to its foot, where its one button stands centred.
      int left = picture.width, right = -1, bottom = -1;
      for (int y = 0; y < picture.height; ++y)
        for (int xx = 0; xx < picture.width; ++xx) {
          if (picture.At(xx, y) == kCaption) left = std::min(left, xx), right = std::max(right, xx);
          if (picture.At(xx, y) == kFace) bottom = y;
        }
      ASSERT_GE(right, left);
      ASSERT_GT(bottom, 12);
      x.Click(x.Shown(), (left + right) / 2, bottom - 12);
    }
    EXPECT_TRUE(WaitFor([&] { return captionPixels() == 0; })) << "the box stays";
    ASSERT_EQ(kill(client, SIGTERM), 0);
    EXPECT_EQ(EndOf(client, 30), 0);
  }
}

// The same UTF-8 host's wide characters on the sdl display: "漢字 ok" and,
// on the row below, "ok" after five blanks end at the same pixel, the
// wide characters taking two cells each (the cursor hidden by the host).
TEST(ClientOnTheDesktop, AUtf8HostsWideCharactersTakeTwoCellsEach) {
  for (const char* pages : {"nCodePage=932\r\nnConversionType=65001", "nCodePage=65001"}) {
    SCOPED_TRACE(pages);
    Device device;
    Hosts hosts(device.Folder());
    const unsigned short port = hosts.Telnetd(
        "stty raw -echo\nprintf '\\033[?25lQX-READY\\r\\n\\346\\274\\242\\345\\255\\227 ok\\r\\n     ok\\r\\n'\n"
        "sleep 60\n");
    if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
    device.Profiles({{"vt", "127.0.0.1", port, "VT220", {pages}}});
    Xvfb server;
    std::string why;
    if (!server.Start(800, 600, why)) GTEST_FAIL() << why;
    XClient x;
    ASSERT_TRUE(x.Open(server.Name()));
    const pid_t client = StartProgram({QX_SABLIROX, "/profile", "vt"},
                                      {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl"});
    ASSERT_NE(client, 0);
    // The rows of pixels that hold text, in bands; the last two are the
    // host's last two lines, each with the rightmost pixel of its text.
    struct Band {
      int right = -1;
    };
    std::vector<Band> bands;
    const auto read = [&] {
      bands.clear();
      const Window shown = x.Shown();
      if (!shown) return false;
      const qx::gdi::Image picture = x.Picture(shown);
      if (picture.width <= 0) return false;
      const uint32_t paper = picture.At(0, picture.height - 1);
      bool inside = false;
      for (int y = 0; y < picture.height; ++y) {
        int right = -1;
        for (int xx = 0; xx < picture.width; ++xx)
          if (picture.At(xx, y) != paper) right = xx;
        if (right >= 0 && !inside) bands.push_back({});
        if (right >= 0) bands.back().right = std::max(bands.back().right, right);
        inside = right >= 0;
      }
      return bands.size() >= 4;
    };
    EXPECT_TRUE(WaitFor([&] { return read() && bands[bands.size() - 2].right == bands.back().right; }))
        << "the last two lines end at different pixels, or are not shown: " << bands.size() << " bands";
    ASSERT_EQ(kill(client, SIGTERM), 0);
    EXPECT_EQ(EndOf(client, 30), 0);
  }
}

// Ctrl+] opens the client's menu as a pop-up over its screen; the arrows
// and Return choose Exit, which closes the client.
TEST(ClientOnTheDesktop, TheMenuOpensFromTheKeyboardAndClosesTheClient) {
  Device device;
  Xvfb server;
  std::string why;
  if (!server.Start(800, 600, why)) GTEST_FAIL() << why;
  XClient x;
  ASSERT_TRUE(x.Open(server.Name()));
  const std::string errors = device.Folder() + "/stderr.txt";
  const pid_t client = StartProgram({QX_SABLIROX, "/nohost"},
                                    {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(), "QX_DISPLAY=sdl"},
                                    errors);
  ASSERT_NE(client, 0);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0 && device.Logged("Start-up: main loop"); })) << device.Log();
  // The marked item's colour, which the client's own screen does not use.
  constexpr uint32_t kMarked = 0x000080;
  auto markedPixels = [&] {
    const qx::gdi::Image picture = x.Picture(x.Shown());
    return static_cast<size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), kMarked));
  };
  x.Key(XK_Control_L, true);
  x.Tap(XK_bracketright);
  x.Key(XK_Control_L, false);
  ASSERT_TRUE(WaitFor([&] { return markedPixels() > 200; })) << device.Log();
  if (const char* keep = std::getenv("QX_SNAPSHOT_DIR")) qx::gdi::WritePng(x.Picture(x.Shown()), std::string(keep) + "/sdl_menu.png");
  x.Tap(XK_Up);
  x.Tap(XK_Return);
  EXPECT_EQ(EndOf(client, 30), 0) << ReadWholeFile(errors) << device.Log();
  EXPECT_EQ(ReadWholeFile(errors).find("X Error"), std::string::npos) << ReadWholeFile(errors);
}

// Exit chosen from the menu, by keys and by the pointer, ends the client
// with status 0 and nothing on stderr, also while the pointer moves over
// the desktop as the client closes: each move is an event of the display's
// while its window goes. While the display's thread waited inside SDL,
// SDL sent the window a wake-up for each such event on a second
// connection to the desktop, which the desktop could take after the window
// was gone ("BadWindow" of X_SendEvent, status 1): about one exit in ten.
TEST(ClientOnTheDesktop, ExitFromTheMenuEndsQuietlyByKeysAndByThePointer) {
  Xvfb server;
  std::string why;
  if (!server.Start(800, 600, why)) GTEST_FAIL() << why;
  XClient x;
  ASSERT_TRUE(x.Open(server.Name()));
  // The marked item's colour, which the client's own screen does not use.
  constexpr uint32_t kMarked = 0x000080;
  for (int round = 0; round < 12; ++round) {
    const bool byPointer = round % 2 == 1;
    SCOPED_TRACE(std::string(byPointer ? "by the pointer" : "by keys") + ", round " + std::to_string(round));
    Device device;
    const std::string errors = device.Folder() + "/stderr.txt";
    const pid_t client = StartProgram({QX_SABLIROX, "/nohost"},
                                      {"QX_DEVICE_ROOT=" + device.Root(), "DISPLAY=" + server.Name(),
                                       "QX_DISPLAY=sdl", "QX_SCREEN=800x480"},
                                      errors);
    ASSERT_NE(client, 0);
    ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0 && device.Logged("Start-up: main loop"); })) << device.Log();
    const Window shown = x.Shown();
    // What it said at its start; the exit adds nothing.
    const std::string said = ReadWholeFile(errors);
    // The marked item's middle, once Exit (the last item) is marked.
    POINT marked{};
    auto exitMarked = [&] {
      const qx::gdi::Image picture = x.Picture(shown);
      long count = 0, sumX = 0, sumY = 0;
      for (int y = 0; y < picture.height; ++y)
        for (int xx = 0; xx < picture.width; ++xx)
          if (picture.At(xx, y) == kMarked) ++count, sumX += xx, sumY += y;
      if (count <= 200) return false;
      marked = POINT{static_cast<LONG>(sumX / count), static_cast<LONG>(sumY / count)};
      return device.Logged("Menu key: options menu");
    };
    x.Key(XK_Control_L, true);
    x.Tap(XK_bracketright);
    x.Key(XK_Control_L, false);
    ASSERT_TRUE(WaitFor([&] { return exitMarked(); })) << device.Log();
    const POINT first = marked;
    x.Tap(XK_Up);
    ASSERT_TRUE(WaitFor([&] { return exitMarked() && marked.y != first.y; })) << device.Log();
    if (byPointer) x.Click(shown, marked.x, marked.y);
    else x.Tap(XK_Return);
    // The pointer moves without a pause until the client has ended.
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(30));
    for (int step = 0; !ended && std::chrono::steady_clock::now() < until; ++step) {
      x.MoveTo(100 + step % 400, 100 + step % 300);
      ended = waitpid(client, &status, WNOHANG) == client;
      // A pointer as fast as a person's hand (some hundreds of moves a
      // second): moves sent without a pause outrun the desktop's own
      // delivery, and SDL, which reads every move queued before it returns,
      // would never get back to the client.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
      kill(client, SIGKILL);
      waitpid(client, &status, 0);
    }
    ASSERT_TRUE(ended) << device.Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", stderr: " << ReadWholeFile(errors);
    EXPECT_EQ(ReadWholeFile(errors), said);
  }
}

#endif

}  // namespace
}  // namespace qx::test
