// Real curses programs on an HP 700/92 session: dialog, less and vim run
// behind Debian's telnetd with TERM=hp70092 on a 24 x 80 terminal, and the
// same program with the same keys runs in an 80 x 24 tmux pane. After each
// step, once both screens have stopped changing, the HP screen's text
// equals the pane's (line drawing normalised: corners, tees and crossings
// as "+", lines as "-" and "|"); vim's written file equals the one written
// under tmux. Each test fails when a program it needs is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/key_input.h"
#include "tests/client/display/hp_record_access.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::LoopbackHostTest;
using Screen = std::vector<std::string>;

constexpr int kRows = 24;
constexpr WORD kReturn = 0x000D;
constexpr WORD kEscape = 0x001B;
constexpr WORD kDown = 0x5000;
constexpr const char* kDone = "DONE-MARK";

std::string Run_command(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

char Line_drawing(char acs) {
  switch (acs) {
    case 'q': return '-';
    case 'x': return '|';
    case 'a': return '#';
    case 'j': case 'k': case 'l': case 'm': case 'n': case 't': case 'u': case 'v': case 'w':
      return '+';
    default: return acs;
  }
}

// The same program in a tmux pane of 80 x 24 with the same locale and no
// alternate screen (the HP terminal has none).
class TmuxPane {
 public:
  ~TmuxPane() {
    if (!socket_.empty()) Run_command(Tmux() + " kill-server 2>/dev/null");
  }

  bool Start(const std::string& folder, const std::string& command) {
    static int count = 0;
    socket_ = "qxhp" + std::to_string(getpid()) + "-" + std::to_string(++count);
    const std::string config = folder + "/tmux.conf";
    std::ofstream(config) << "set -g alternate-screen off\nset -g status off\nset -g default-terminal screen\n";
    const std::string script = folder + "/tmux.sh";
    std::ofstream(script) << "cd " << Quote(folder + "/tmux") << "\nunset LANG LC_ALL LANGUAGE\n"
                          << command << "\nprintf '" << kDone << "'\nsleep 60\n";
    config_ = config;
    return std::system((Tmux() + " -f " + Quote(config) + " new-session -d -s hp -x 80 -y 24 " +
                        Quote("sh " + Quote(script)))
                           .c_str()) == 0;
  }

  // Key names as tmux knows them ("Down", "Enter", "Escape"), or literal
  // text with `literal`.
  void Keys(const std::string& keys, bool literal = false) {
    Run_command(Tmux() + " send-keys -t hp " + (literal ? "-l " + Quote(keys) : keys));
  }

  Screen Rows() {
    Screen rows;
    std::string text = Run_command(Tmux() + " capture-pane -p -e -t hp");
    std::istringstream lines(text);
    std::string line;
    while (rows.size() < kRows && std::getline(lines, line)) rows.push_back(Plain(line));
    rows.resize(kRows);
    return rows;
  }

 private:
  std::string Tmux() const { return "tmux -L " + socket_; }

  // Attributes dropped; the alternate character set (between SO and SI)
  // as line drawing.
  static std::string Plain(const std::string& line) {
    std::string out;
    bool alternate = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\x1b') {
        if (i + 1 < line.size() && line[i + 1] == '[') {
          i += 2;
          while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
        } else {
          ++i;
        }
        continue;
      }
      if (c == '\x0e') { alternate = true; continue; }
      if (c == '\x0f') { alternate = false; continue; }
      out += alternate ? Line_drawing(c) : c;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  }

  std::string socket_;
  std::string config_;
};

std::string Show(const Screen& screen) {
  std::string text;
  for (const std::string& row : screen) text += "|" + row + "\n";
  return text;
}

bool Contains(const Screen& screen, const std::string& text) {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// One step: keys for each side, and what both screens show once it took.
struct Step {
  const char* name;
  std::vector<WORD> hpKeys;
  std::string tmuxKeys;  // tmux key names
  std::function<bool(const Screen&)> done;
};

std::function<bool(const Screen&)> Shows(const std::string& text) {
  return [text](const Screen& s) { return Contains(s, text); };
}
std::function<bool(const Screen&)> Lacks(const std::string& text) {
  return [text](const Screen& s) { return !Contains(s, text); };
}

std::vector<WORD> Text(const std::string& text) {
  std::vector<WORD> keys;
  for (unsigned char c : text) keys.push_back(c);
  return keys;
}

std::string Tmux_text(const std::string& text) {
  std::string keys;
  for (char c : text) keys += " " + Quote(std::string(1, c));
  return keys;
}

class HpProgramsTest : public LoopbackHostTest {
 protected:
  void TearDown() override {
    tmux_.reset();
    if (!work_.empty()) std::filesystem::remove_all(work_);
    LoopbackHostTest::TearDown();
  }

  // The programs needed, each found on PATH, and the hp70092 entry; false
  // otherwise, with what is missing and its package in missing_.
  bool Have(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
      if (qx::test::Find_program(program).empty()) {
        missing_ = program + " (package " + Package_of(program) + ")";
        return false;
      }
    }
    if (Run_command("infocmp hp70092 >/dev/null 2>&1 && echo yes") == "yes\n") return true;
    missing_ = "the hp70092 terminfo entry (package ncurses-term)";
    return false;
  }

  static std::string Package_of(const std::string& program) {
    return program == "/usr/sbin/telnetd" ? "inetutils-telnetd" : program;
  }

  // `command` behind telnetd on an HP session and in a tmux pane, each in
  // a folder of its own holding `files`.
  void Start(const std::string& command, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    work_ = qx::test::Make_temp_folder();
    for (const char* side : {"/hp", "/tmux"}) {
      std::filesystem::create_directories(work_ + side);
      for (const auto& [name, content] : files) std::ofstream(work_ + side + "/" + name) << content;
    }
    qx::test::Set_vt_configured_class(0);
    ASSERT_TRUE(Serve_telnetd("cd " + Quote(work_ + "/hp") +
                              "\nunset LANG LC_ALL LANGUAGE\nTERM=hp70092; export TERM\nstty rows 24 cols 80\n" +
                              command + "\nprintf '" + kDone + "'\nsleep 60\n"));
    tmux_ = std::make_unique<TmuxPane>();
    ASSERT_TRUE(tmux_->Start(work_, command));
    Connect("HP");
  }

  Screen Hp_rows() {
    Screen rows;
    for (int row = 0; row < kRows; ++row) rows.push_back(qx::test::Vthp_row_bytes(0, row));
    return rows;
  }

  // Both screens once they have stopped changing and show what the step
  // waits for; false after twenty seconds.
  bool Settle(const std::function<bool(const Screen&)>& done, Screen* hp, Screen* tmux) {
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    Screen lastHp, lastTmux;
    int unchanged = 0;
    while (std::chrono::steady_clock::now() < end) {
      emulator_->OnIdle();
      *hp = Hp_rows();
      *tmux = tmux_->Rows();
      unchanged = *hp == lastHp && *tmux == lastTmux ? unchanged + 1 : 0;
      lastHp = *hp;
      lastTmux = *tmux;
      if (unchanged >= 2 && done(*hp) && done(*tmux)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  void Run_steps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      for (WORD key : step.hpKeys) {
        EXPECT_EQ(AddKey(key), 1);
        Idle_until_keys_taken();
      }
      if (!step.tmuxKeys.empty()) tmux_->Keys(step.tmuxKeys);
      Screen hp, tmux;
      ASSERT_TRUE(Settle(step.done, &hp, &tmux)) << "HP:\n" << Show(hp) << "tmux:\n" << Show(tmux) << Peer_output();
      EXPECT_EQ(Show(hp), Show(tmux));
    }
  }

  std::string File(const char* side, const char* name) {
    std::ifstream in(work_ + side + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::unique_ptr<TmuxPane> tmux_;
  std::string work_;
  std::string missing_;
};

#define NEED(...) \
  if (!Have({__VA_ARGS__})) GTEST_FAIL() << "needs " << missing_

TEST_F(HpProgramsTest, DialogMessageBox) {
  NEED("dialog", "tmux", "socat", "/usr/sbin/telnetd");
  Start("dialog --no-shadow --msgbox 'Hello from dialog' 8 40");
  Run_steps({{"shown", {}, "", Shows("Hello from dialog")},
             {"Return closes it", {kReturn}, "Enter", Shows(kDone)}});
}

TEST_F(HpProgramsTest, DialogMenu) {
  NEED("dialog", "tmux", "socat", "/usr/sbin/telnetd");
  Start("dialog --no-shadow --menu 'Pick one' 12 40 3 a Apple b Banana c Cherry 2>choice; echo CHOSE=$(cat choice)");
  Run_steps({{"shown", {}, "", Shows("Cherry")},
             {"down", {kDown}, "Down", Shows("Cherry")},
             {"Return chooses", {kReturn}, "Enter", Shows(kDone)}});
  EXPECT_TRUE(Contains(Hp_rows(), "CHOSE=b")) << Show(Hp_rows());
}

TEST_F(HpProgramsTest, DialogWithAsciiLines) {
  NEED("dialog", "tmux", "socat", "/usr/sbin/telnetd");
  Start("dialog --no-shadow --ascii-lines --menu 'Pick one' 12 40 3 a Apple b Banana c Cherry 2>choice; echo CHOSE=$(cat choice)");
  Run_steps({{"shown", {}, "", Shows("Cherry")},
             {"down twice", {kDown, kDown}, "Down Down", Shows("Cherry")},
             {"Return chooses", {kReturn}, "Enter", Shows(kDone)}});
  EXPECT_TRUE(Contains(Hp_rows(), "CHOSE=c")) << Show(Hp_rows());
}

TEST_F(HpProgramsTest, LessPagesThroughAFile) {
  NEED("less", "tmux", "socat", "/usr/sbin/telnetd");
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(100 + i) + " of the text fixture\n";
  Start("less -d lines.txt", {{"lines.txt", text}});
  Run_steps({{"first page", {}, "", Shows("line 123")},
             {"space", {' '}, "Space", Shows("line 146")},
             {"q", {'q'}, "q", Shows(kDone)}});
}

TEST_F(HpProgramsTest, VimEditsAFile) {
  NEED("vim", "tmux", "socat", "/usr/sbin/telnetd");
  // Expected difference: the DC1 with which the HP session's hard reset
  // announces itself reaches vim as its first key, Ctrl-Q (visual block
  // mode); both sides map that key to nothing.
  Start("vim -u NONE -N -c 'nnoremap <C-Q> <Nop>' edit.txt", {{"edit.txt", "alpha\nbeta\ngamma\n"}});
  auto keys = [](const std::string& text) { return Text(text); };
  std::vector<WORD> insert = keys("iXY");
  insert.push_back(kEscape);
  std::vector<WORD> open = keys("Onew");
  open.push_back(kEscape);
  Run_steps({{"file shown", {}, "", Shows("gamma")},
             {"insert", insert, Tmux_text("iXY") + " Escape", [](const Screen& s) {
                return Contains(s, "XYalpha") && !Contains(s, "INSERT");
              }},
             {"x", {'x'}, "x", Shows("Xalpha")},
             {"j dd", keys("jdd"), Tmux_text("jdd"), Lacks("beta")},
             {"O", open, Tmux_text("Onew") + " Escape", [](const Screen& s) {
                return Contains(s, "new") && !Contains(s, "INSERT");
              }},
             {":wq", keys(":wq\r"), Tmux_text(":wq") + " Enter", Shows(kDone)}});
  EXPECT_EQ(File("/hp", "edit.txt"), File("/tmux", "edit.txt"));
  EXPECT_EQ(File("/hp", "edit.txt"), "Xalpha\nnew\ngamma\n");
}

}  // namespace
