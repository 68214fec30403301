// The text display in a terminal in memory (tmux): what the terminal shows,
// keys typed into it reaching the program's window, and the terminal given
// back as it was however the program ends.
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

class TextDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  // The probe, started with `mode` ("frame": a desktop program's framed window).
  void Start(const std::string& mode) {
    const std::string folder = folder_ = MakeScratchFolder("text");
    // The shell around the probe says how it ended and whether the
    // terminal's settings are what they were before.
    const std::string command =
        "ulimit -c 0; mkdir -p '" + folder + "/tmp'; before=$(stty -g); TMPDIR='" + folder +
        "/tmp' QX_DISPLAY=text QX_DEVICE_ROOT='" + folder + "/device' QX_DESKTOP_ROOT='" +
        folder + "/desktop' QX_PROBE_STARTED='" + folder + "/started.txt' LANG=C.UTF-8 '" QX_TEXT_PROBE "' " + mode +
        "; echo \"probe ended $?\"; [ \"$before\" = \"$(stty -g)\" ] && echo terminal restored || echo terminal "
        "changed";
    std::string why;
    if (!tmux_.Start(folder, command, 80, 24, why)) GTEST_FAIL() << why;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("probe pid"); })) << tmux_.Capture();
    std::smatch found;
    std::string screen = tmux_.Capture();
    ASSERT_TRUE(std::regex_search(screen, found, std::regex("probe pid ([0-9]+)")));
    probe_ = std::stoi(found[1]);
  }

  // Types `keys` and waits until the window has listed `shown`.
  void Expect(const std::vector<std::string>& keys, const std::vector<std::string>& shown) {
    ASSERT_TRUE(tmux_.SendKeys(keys));
    for (const std::string& line : shown)
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(line); })) << line << " after " << keys[0] << "\n" << tmux_.Capture();
  }

  Tmux tmux_;
  pid_t probe_ = 0;
  std::string folder_;
};

TEST_F(TextDisplayTest, TheTerminalShowsTheCellsAndTheMessage) {
  std::string screen = tmux_.Capture();
  EXPECT_EQ(screen.find("probe pid"), 0u) << screen;  // the first row
  EXPECT_TRUE(tmux_.Shows("keys so far: 0")) << screen;
  EXPECT_FALSE(tmux_.Shows("stderr")) << screen;
}

TEST_F(TextDisplayTest, KeysFromTheTerminalReachTheWindow) {
  Expect({"a"}, {"KEYDOWN 0041", "CHAR 0061"});
  Expect({"F5"}, {"KEYDOWN 0074"});
  Expect({"Up"}, {"KEYDOWN 0026"});
  Expect({"KP1"}, {"KEYDOWN 0061", "CHAR 0031"});
  Expect({"C-c"}, {"KEYDOWN 0011", "CHAR 0003"});
  Expect({"Escape"}, {"KEYDOWN 001B"});
  Expect({"-l", "\xc3\xa9"}, {"CHAR 00E9"});
  Expect({"Enter"}, {"KEYDOWN 000D", "CHAR 000D"});
}

// A desktop program's framed window, which hands over no cells, is drawn
// with its controls; typing reaches its field, its menu opens over it and
// goes with Escape, and its commands are chosen there.
TEST_F(TextDisplayTest, AFramedWindowIsShownAndWorkedWithKeys) {
  tmux_.Stop();
  Start("frame");
  for (const char* shown : {"File", "first item", "second item", "________"})
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(shown); })) << shown << "\n" << tmux_.Capture();
  Expect({"-l", "typed"}, {"typed____"});
  Expect({"M-f"}, {"Quit the probe"});
  ASSERT_TRUE(tmux_.SendKeys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Quit the probe"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("first item")) << tmux_.Capture();
  Expect({"M-f"}, {"Quit the probe"});
  Expect({"q"}, {"probe ended 0", "terminal restored"});
}

// A program started by another shares its terminal: keys typed after the
// one that starts it are its own, however soon (in the same burst, or
// before it shows), and when it ends the first one has its screen back
// whole, and its keys, whether it waited for the child or not.
TEST_F(TextDisplayTest, AProgramStartedFromAnotherHasTheTerminalUntilItEnds) {
  struct Typing {
    const char* mode;
    bool burst;  // ! and xyz in one write, else xyz right after
  };
  for (const Typing typing : {Typing{"parent", true}, Typing{"waiting-parent", true}, Typing{"parent", false},
                              Typing{"waiting-parent", false}}) {
    SCOPED_TRACE(std::string(typing.mode) + (typing.burst ? ", one burst" : ", right after"));
    tmux_.Stop();
    Start(typing.mode);
    const std::string parent = "probe pid " + std::to_string(probe_);
    if (typing.burst) {
      ASSERT_TRUE(tmux_.SendKeys({"-l", "!xyz"}));
    } else {
      ASSERT_TRUE(tmux_.SendKeys({"!"}));
      ASSERT_TRUE(tmux_.SendKeys({"-l", "xyz"}));
    }
    ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/started.txt").empty(); }));
    const std::string child = "probe pid " + ReadWholeFile(folder_ + "/started.txt");
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(child) && tmux_.Shows("CHAR 007A"); })) << tmux_.Capture();
    std::string screen = tmux_.Capture();
    EXPECT_EQ(screen.find(parent), std::string::npos) << "the first program still draws\n" << screen;
    for (const char* typed : {"CHAR 0078", "CHAR 0079", "CHAR 007A"})
      EXPECT_NE(screen.find(typed), std::string::npos) << typed << " did not reach the child\n" << screen;
    ASSERT_TRUE(tmux_.SendKeys({"~"}));
    // The first program's screen whole again: its rows, its message, and
    // nothing the child left (its screen, what it wrote as it ended).
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(parent) && tmux_.Shows("keys so far: 3"); })) << tmux_.Capture();
    screen = tmux_.Capture();
    EXPECT_EQ(screen.find(parent), 0u) << screen;
    EXPECT_NE(screen.find("CHAR 0021"), std::string::npos) << screen;
    for (const char* left : {"CHAR 0078", "CHAR 007A", "stderr", child.c_str()})
      EXPECT_EQ(screen.find(left), std::string::npos) << left << "\n" << screen;
    Expect({"a"}, {"CHAR 0061", "keys so far: 5"});
    EXPECT_FALSE(tmux_.Shows("CHAR 0079")) << tmux_.Capture();
    // What both wrote to stderr is shown once the terminal is given back.
    ASSERT_EQ(kill(probe_, SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
    screen = tmux_.Capture();
    const size_t first = screen.find("probe wrote this to stderr");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_NE(screen.find("probe wrote this to stderr", first + 1), std::string::npos) << screen;
  }
}

// Keys typed after the one that starts a program that never takes the
// terminal (it ends first) are not lost with it: the first program gets
// them back.
TEST_F(TextDisplayTest, KeysTypedAheadForAChildThatNeverTakesTheTerminalComeBack) {
  tmux_.Stop();
  Start("parent");
  ASSERT_TRUE(tmux_.SendKeys({"-l", "?xyz"}));
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/started.txt").empty(); }));
  for (const char* typed : {"CHAR 003F", "CHAR 0078", "CHAR 0079", "CHAR 007A"})
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(typed); })) << typed << "\n" << tmux_.Capture();
  EXPECT_EQ(tmux_.Capture().find("probe pid " + std::to_string(probe_)), 0u) << tmux_.Capture();
}

// A program that ends while its child has the terminal leaves it to the
// child: neither its settings nor what the program wrote come over the
// child's screen. The shell has the terminal back once both have ended,
// with all that both wrote, the child's last words too.
TEST_F(TextDisplayTest, AProgramThatEndsBeforeItsChildLeavesItTheTerminal) {
  tmux_.Stop();
  Start("leaving-parent");
  ASSERT_TRUE(tmux_.SendKeys({"!"}));
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/started.txt").empty(); }));
  const std::string child = "probe pid " + ReadWholeFile(folder_ + "/started.txt");
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(folder_ + "/started.txt.left").empty(); }));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(child); })) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"-l", "xyz"}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("CHAR 007A"); })) << tmux_.Capture();
  std::string screen = tmux_.Capture();
  EXPECT_EQ(screen.find(child), 0u) << screen;
  for (const char* over : {"stderr", "probe ended"})
    EXPECT_EQ(screen.find(over), std::string::npos) << over << "\n" << screen;
  ASSERT_TRUE(tmux_.SendKeys({"~"}));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << tmux_.Capture();
  screen = tmux_.Capture();
  const size_t words = screen.find("the child's last words");
  ASSERT_NE(words, std::string::npos) << screen;
  EXPECT_NE(screen.find("probe ended 0", words), std::string::npos) << screen;
  const size_t first = screen.find("probe wrote this to stderr");
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find("probe wrote this to stderr", first + 1), std::string::npos) << screen;
}

struct Ending {
  const char* name;
  int signal;
  const char* shown;
};

// The files in the probe's TMPDIR that the text display keeps what the
// program writes in.
std::vector<std::string> Kept_output_files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/tmp", error))
    if (entry.path().filename().string().rfind("qx-text-", 0) == 0) names.push_back(entry.path().string());
  return names;
}

// What the program writes while the screen is shown goes to a file that has
// no name from the start: a program killed outright (SIGKILL, which no
// handler sees) left one in TMPDIR each time.
TEST_F(TextDisplayTest, AProgramKilledLeavesNoFileOfItsOutput) {
  EXPECT_EQ(Kept_output_files(folder_), std::vector<std::string>{}) << "while it runs";
  ASSERT_EQ(kill(probe_, SIGKILL), 0);
  // Gone once its shell has taken its status (the terminal is left raw).
  ASSERT_TRUE(WaitFor([&] { return kill(probe_, 0) != 0; }));
  EXPECT_EQ(Kept_output_files(folder_), std::vector<std::string>{}) << "once killed";
}

TEST_F(TextDisplayTest, TheTerminalIsGivenBackHoweverTheProgramEnds) {
  // SIGTERM ends the program as a hang-up does (nothing is asked, the close
  // goes on); SIGQUIT ends it at once.
  const Ending endings[] = {{"asked to close", SIGTERM, "probe ended 0"}, {"killed", SIGQUIT, "probe ended 131"}};
  for (const Ending& ending : endings) {
    if (&ending != endings) SetUp();
    ASSERT_EQ(kill(probe_, ending.signal), 0) << ending.name;
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("terminal restored"); })) << ending.name << "\n" << tmux_.Capture();
    EXPECT_TRUE(tmux_.Shows(ending.shown)) << ending.name << "\n" << tmux_.Capture();
    EXPECT_FALSE(tmux_.Shows("probe pid")) << "the program's screen was left behind";
    EXPECT_TRUE(tmux_.Shows("probe wrote this to stderr")) << ending.name << "\n" << tmux_.Capture();
    tmux_.Stop();
  }
}

// A program started in the background of a terminal (a build step, a job
// with &) does not take the terminal: it says why once and runs headless,
// and the shell's terminal goes on as it was.
TEST(TextDisplay, AProgramInTheBackgroundLeavesTheTerminalAlone) {
  const std::string folder = MakeScratchFolder("text-background");
  // With job control the job gets a process group of its own, which the
  // terminal's foreground is not.
  const std::string command = "set -m; QX_DISPLAY=text QX_DEVICE_ROOT='" + folder + "/device' '" QX_TEXT_PROBE "' 2>'" +
                              folder + "/told.txt' & echo \"job $!\"; wait; echo shell goes on";
  Tmux tmux;
  std::string why;
  if (!tmux.Start(folder, command, 80, 24, why)) GTEST_FAIL() << why;
  std::smatch found;
  std::string screen;
  ASSERT_TRUE(WaitFor([&] { return std::regex_search(screen = tmux.Capture(), found, std::regex("job ([0-9]+)")); }));
  const pid_t job = std::stoi(found[1]);
  const std::string told = "QX_DISPLAY=text: the program does not run in the terminal's foreground; using the "
                           "headless display\n";
  EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(folder + "/told.txt").find("probe wrote") != std::string::npos; }));
  EXPECT_EQ(ReadWholeFile(folder + "/told.txt"), told + "probe wrote this to stderr\n");
  EXPECT_FALSE(tmux.Shows("probe pid")) << tmux.Capture();
  ASSERT_EQ(kill(job, SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return tmux.Shows("shell goes on"); })) << "the job was stopped\n" << tmux.Capture();
}

}  // namespace
}  // namespace qx::test
