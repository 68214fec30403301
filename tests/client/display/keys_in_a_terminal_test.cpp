// A person's session, as the program runs for them: Sablirox on the text
// display inside tmux, started with a host profile that names a host on
// loopback: a shell behind Debian's telnetd, or the recorded 5250 sign-on
// served by replay.py. Keys typed into the tmux pane go through the
// terminal, the client's key road and the emulation to the host; what the
// host answers comes back into the pane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/client/script/sign_on_scripts.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

constexpr char kProfile[] = "loopback";

class ClientInATerminal : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("keys-in-a-terminal"); }
  void TearDown() override {
    tmux_.Stop();
    host_.Stop();
  }

  // The host: a program on a free loopback port, which stands for "{port}"
  // in its arguments.
  void Start_host(const std::vector<std::string>& command) {
    port_ = host_.KeepPort();
    std::vector<std::string> withPort;
    for (std::string word : command) {
      if (const size_t at = word.find("{port}"); at != std::string::npos) word.replace(at, 6, std::to_string(port_));
      withPort.push_back(word);
    }
    ASSERT_TRUE(host_.Start(withPort, folder_ + "/host.txt"));
    ASSERT_TRUE(host_.WaitListening(port_));
  }

  // The client in a tmux pane, in a device root with the files it ships,
  // its log and the host profile of the host with that terminal type.
  void Start_client(const char* terminalType) {
    log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, terminalType);
    const std::string command = "env QX_DISPLAY=text QX_DEVICE_ROOT=\"" + folder_ + "/device\" LANG=C.UTF-8 \"" +
                                QX_SABLIROX + "\" /profile " + kProfile + "; echo \"client ended $?\"";
    std::string why;
    if (!tmux_.Start(folder_, command, 100, 30, why)) GTEST_FAIL() << why;
  }

  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Log() const { return Read(log_); }
  std::string Host_output() const { return Read(folder_ + "/host.txt"); }

  std::string folder_;
  std::string log_;
  unsigned short port_ = 0;
  PeerProcess host_;
  Tmux tmux_;
};

TEST_F(ClientInATerminal, ACommandTypedIntoAShellRunsAndItsOutputIsShown) {
  const std::string socat = Find_program("socat");
  const std::string telnetd = Find_program("/usr/sbin/telnetd");
  if (socat.empty() || telnetd.empty())
    GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  const std::string shell = folder_ + "/shell.sh";
  std::ofstream(shell) << "#!/bin/sh\nPS1='qx$ '; export PS1\nexec /bin/sh -i\n";
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  Start_host({socat, "TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr", "EXEC:" + telnetd + " -E " + shell + ",nofork"});
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;

  // The pane drops the blanks at the ends of its lines.
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\nqx$"); })) << tmux_.Capture() << Log();
  ASSERT_TRUE(tmux_.SendKeys({"-l", "echo QX-$((6*7))"}));
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  // The command line comes back as the shell's terminal echoes it, then
  // the shell's output, which the line itself does not hold.
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\nQX-42"); })) << tmux_.Capture() << Log();
  const std::string pane = tmux_.Capture();
  EXPECT_LT(pane.find("qx$ echo QX-$((6*7))"), pane.find("\nQX-42")) << pane;
  // And the next prompt: the shell took Return as the end of the line.
  EXPECT_TRUE(WaitFor([&] {
    const std::string now = tmux_.Capture();
    return now.find("\nqx$", now.find("\nQX-42")) != std::string::npos;
  })) << tmux_.Capture();
}

TEST_F(ClientInATerminal, TypingTheRecorded5250SignOnReachesTheMenu) {
  if (Find_program("/usr/bin/python3").empty() || std::system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  // replay.py waits for a person's typing as long as the test may take.
  Start_host({"/usr/bin/python3", std::string(QX_SOURCE_DIR) + "/tests/peers/replay.py",
              std::string(QX_SOURCE_DIR) + "/tests/fixtures/tn5250/login.yml", "{port}", "--full", "--patience", "60"});
  Start_client("IBM-3477-FC");
  if (HasFatalFailure() || IsSkipped()) return;

  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Sign On"); })) << tmux_.Capture() << Log();
  // On a 5250 session the terminal's Enter (CR) is Field Exit and Ctrl+J
  // (LF) the Enter key.
  ASSERT_TRUE(tmux_.SendKeys({"-l", "TESTUSR"}));
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux_.SendKeys({"-l", "TESTPSW"}));
  ASSERT_TRUE(tmux_.SendKeys({"C-j"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("IBM i Main Menu"); })) << tmux_.Capture() << Host_output();
  EXPECT_TRUE(tmux_.Shows("90. Sign off")) << tmux_.Capture();
  // What the recorded client sent, but for the reply opcode (byte 9).
  const std::vector<std::string> sent = Replay_client_steps(Host_output(), "C< got");
  const std::vector<std::string> recorded = Replay_client_steps(Host_output(), "   want");
  ASSERT_GT(sent.size(), 6u) << Host_output();
  ASSERT_EQ(sent[6].size(), recorded[6].size()) << Host_output();
  EXPECT_EQ(sent[6].substr(0, 18) + sent[6].substr(20), recorded[6].substr(0, 18) + recorded[6].substr(20));
}

// The same sign-on typed by the run-at-connect script of SCRIPTS.BIN in the
// client's configuration folder: nobody types in the pane.
TEST_F(ClientInATerminal, AScriptTypesTheRecorded5250SignOn) {
  if (Find_program("/usr/bin/python3").empty() || std::system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  Start_host({"/usr/bin/python3", std::string(QX_SOURCE_DIR) + "/tests/peers/replay.py",
              std::string(QX_SOURCE_DIR) + "/tests/fixtures/tn5250/login.yml", "{port}", "--full", "--patience", "60"});
  const std::string scripts = sign_on::Sign_on_5250("\\signon.log");
  ASSERT_FALSE(scripts.empty());
  std::filesystem::create_directories(folder_ + "/device/Program Files/Sablirox/Config");
  std::ofstream(folder_ + "/device/Program Files/Sablirox/Config/SCRIPTS.BIN", std::ios::binary) << scripts;
  Start_client("IBM-3477-FC");
  if (HasFatalFailure() || IsSkipped()) return;

  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("IBM i Main Menu"); })) << tmux_.Capture() << Host_output() << Log();
  const std::vector<std::string> sent = Replay_client_steps(Host_output(), "C< got");
  const std::vector<std::string> recorded = Replay_client_steps(Host_output(), "   want");
  ASSERT_GT(sent.size(), 6u) << Host_output();
  ASSERT_EQ(sent[6].size(), recorded[6].size()) << Host_output();
  EXPECT_EQ(sent[6].substr(0, 18) + sent[6].substr(20), recorded[6].substr(0, 18) + recorded[6].substr(20));
  // The script's log: its typing in order, and its end.
  ASSERT_TRUE(WaitFor([&] { return Read(folder_ + "/device/signon.log").find("Logging Terminated") != std::string::npos; }))
      << Read(folder_ + "/device/signon.log");
  const std::string log = Read(folder_ + "/device/signon.log");
  const size_t user = log.find("\"Characters\" - Constant String: \"TESTUSR\"");
  const size_t fieldExit = log.find("Keypress key is \"Field Exit\" (Value 0x000D)");
  const size_t password = log.find("\"Characters\" - Constant String: \"TESTPSW\"");
  const size_t enter = log.find("Keypress key is \"Enter/Send\" (Value 0x000A)");
  ASSERT_NE(enter, std::string::npos) << log;
  EXPECT_LT(user, fieldExit);
  EXPECT_LT(fieldExit, password);
  EXPECT_LT(password, enter);
}

// Multi-tap keys typed in the terminal: the Alpha set beside the program
// turns taps of the digit keys into the letters they commit, which reach a
// program behind telnetd that writes the bytes it got.
TEST_F(ClientInATerminal, AlphaTapsTypedInTheTerminalReachTheHostAsLetters) {
  const std::string socat = Find_program("socat");
  const std::string telnetd = Find_program("/usr/sbin/telnetd");
  if (socat.empty() || telnetd.empty())
    GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
  const std::string program = folder_ + "/keys.sh";
  std::ofstream(program) << "#!/bin/sh\ncd '" << folder_ << "'\nstty raw -echo\n"
                         << kKeyRecorder << "printf 'TAP PLEASE\\r\\n'\nkey\nsleep 30\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Start_host({socat, "TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr", "EXEC:" + telnetd + " -E " + program + ",nofork"});
  std::filesystem::create_directories(folder_ + "/device/Program Files/Sablirox");
  std::ofstream(folder_ + "/device/Program Files/Sablirox/Alpha.kmt")
      << "ModeKey = 0x70\r\n0x32 = 0x41, 0x42, 0x43\r\n0x33 = 0x44, 0x45, 0x46\r\n0x31 = 0xBE\r\n";
  Start_client("VT220");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("TAP PLEASE"); })) << tmux_.Capture() << Log();
  ASSERT_TRUE(tmux_.SendKeys({"F1"}));
  ASSERT_TRUE(tmux_.SendKeys({"2", "2"}));
  ASSERT_TRUE(WaitFor([&] { return Log().find("Alpha keypress of 'B' (0x42) assumed") != std::string::npos; })) << Log();
  // Two taps of 3, then 1, a key of one character, commits "e" and gives
  // the full stop that ends the host's read.
  ASSERT_TRUE(tmux_.SendKeys({"3", "3", "1"}));
  ASSERT_TRUE(WaitFor([&] { return !Read(folder_ + "/keys.txt").empty(); })) << tmux_.Capture() << Log();
  EXPECT_EQ(Read(folder_ + "/keys.txt"), "6265\n");
}

}  // namespace
}  // namespace qx::test
