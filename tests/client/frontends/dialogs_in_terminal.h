// The client on the text display of a tmux pane, driven with keys as a
// person drives it: started on a device of its own (and a VT host behind
// telnetd), the options menu's items taken with the arrows, passwords typed,
// and what the pane shows read back. The tests of the client's dialogs in
// a terminal derive from DialogsInTerminal.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/frontends/client_in_terminal.h"
#include "tests/client/frontends/loopback_hosts.h"

namespace qx::test {

// A VT host that says each key it reads.
inline constexpr char kEchoingHost[] =
    "stty raw -echo\necho QX-READY\n"
    "while :; do k=$(dd bs=1 count=1 2>/dev/null); printf 'QX-KEY[%s]\\r\\n' \"$k\"; done\n";
inline constexpr char kMissingHost[] = "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";

class DialogsInTerminal : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& arguments, int columns = 80, int rows = 24) {
    pidFile_ = device_.Folder() + "/client.pid";
    std::string args;
    for (const std::string& argument : arguments) args += " '\\''" + argument + "'\\''";
    std::string why;
    if (!tmux_.Start(device_.Folder(), Client_in_terminal(QX_SABLIROX, pidFile_, device_.Root(), args), columns, rows,
                     why))
      GTEST_FAIL() << why;
    ASSERT_TRUE(WaitFor([&] { return Client_in_terminal_pid(pidFile_) > 0; }));
  }
  // A connected VT session whose host says each key it reads.
  void StartConnected(const char* host = kEchoingHost, int columns = 80, int rows = 24) {
    const unsigned short port = hosts_.Telnetd(host);
    if (!port) GTEST_FAIL() << kMissingHost;
    device_.Profiles({{"vt", "127.0.0.1", port, "VT220"}});
    Start({"/profile", "vt"}, columns, rows);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  }
  void TearDown() override {
    if (pid_t client = Client_in_terminal_pid(pidFile_); client > 0 && !tmux_.Shows("client ended"))
      kill(client, SIGKILL);
  }

  // Started without a host ("/profile" of one that is not there, which the
  // client says and then waits on "[Enter] to Connect"), the Host Profile
  // dialog of a new profile through Host Profiles' Add.
  void StartAddingAHost() {
    Start({"/profile", "nobody"});
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    // The prompt may show beside the box: the menu key is taken once the
    // box has gone.
    ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("< OK >") && tmux_.Shows("[Enter] to Connect"); }))
        << tmux_.Capture();
    ASSERT_TRUE(Choose("Host Profiles"));
    ASSERT_TRUE(Password("PLUMOX"));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(" Add ") && tmux_.Shows("[ Close ]"); })) << tmux_.Capture();
    // An empty list starts on Add; with hosts the list has the focus, and
    // Tab reaches Add.
    if (CursorRow().find(" Add ") == std::string::npos) tmux_.SendKeys({"Tab"});
    ASSERT_TRUE(WaitFor([&] { return CursorRow().find("< Add >") != std::string::npos; })) << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Host Profile \u2500"); })) << tmux_.Capture();
  }

  // The pane's row the cursor is on.
  std::string CursorRow() {
    const std::string at = tmux_.Cursor();
    const size_t comma = at.find(',');
    if (comma == std::string::npos) return {};
    const std::vector<std::string> rows = tmux_.Rows();
    const size_t row = static_cast<size_t>(std::atoi(at.c_str() + comma + 1));
    return row < rows.size() ? rows[row] : std::string();
  }
  // Opens the options menu and takes the item `name`, moving to it with
  // Down as a person does.
  ::testing::AssertionResult Choose(const std::string& name) {
    if (!tmux_.SendKeys({"C-]"}) || !WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); }))
      return ::testing::AssertionFailure() << "no menu:\n" << tmux_.Capture();
    for (int step = 0; step < 30; ++step) {
      // The item's row: its name, then blanks (a check mark may stand before).
      const std::string row = CursorRow();
      if (row.find(" " + name + "  ") != std::string::npos || row.find(" " + name + " \u25B8") != std::string::npos) {
        tmux_.SendKeys({"Enter"});
        return ::testing::AssertionSuccess();
      }
      // The cursor moves down, or stays on the last row as the menu scrolls.
      const std::string before = tmux_.Cursor();
      tmux_.SendKeys({"Down"});
      WaitFor([&] { return tmux_.Cursor() != before || CursorRow() != row; });
    }
    return ::testing::AssertionFailure() << name << " is not in the menu:\n" << tmux_.Capture();
  }
  // Types `text` and Return into the password prompt once it shows.
  ::testing::AssertionResult Password(const std::string& text) {
    if (!WaitFor([&] { return tmux_.Shows("\u2500 Password \u2500"); }))
      return ::testing::AssertionFailure() << "no password prompt:\n" << tmux_.Capture();
    tmux_.SendKeys({"-l", text});
    // The entry row shows a mark per character typed, the cursor after them.
    const std::string marks = std::string(text.size(), '*') + "_";
    if (!WaitFor([&] { return CursorRow().find(marks) != std::string::npos; }))
      return ::testing::AssertionFailure() << "no entry row with the cursor on it:\n" << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    return ::testing::AssertionSuccess();
  }
  // Chooses the key labelled `label` below the frame's `title` with the
  // arrows, as a person does while choosing (Ctrl+\\).
  ::testing::AssertionResult ChooseKey(const std::string& title, const std::string& label) {
    for (int step = 0; step < 40; ++step) {
      const auto [frame, frameColumn] = Where_in_pane(tmux_, title);
      const std::vector<std::string> rows = tmux_.Rows();
      int row = -1, column = -1;
      for (size_t r = static_cast<size_t>(frame + 1); frame >= 0 && r < rows.size() && row < 0; ++r)
        if (const size_t at = rows[r].find(" " + label + " "); at != std::string::npos) {
          row = static_cast<int>(r);
          column = 1;
          for (size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(rows[r][i]) & 0xC0) != 0x80;
        }
      if (row < 0) return ::testing::AssertionFailure() << label << " is not under " << title << ":\n" << tmux_.Capture();
      const std::string at = tmux_.Cursor();
      const int x = std::atoi(at.c_str()), y = std::atoi(at.c_str() + at.find(',') + 1);
      if (x == column && y == row) return ::testing::AssertionSuccess();
      tmux_.SendKeys({y < row ? "Down" : y > row ? "Up" : x < column ? "Right" : "Left"});
      if (!WaitFor([&] { return tmux_.Cursor() != at; }, 5))
        return ::testing::AssertionFailure() << "the choice stays at " << at << " short of " << label << ":\n"
                                             << tmux_.Capture();
    }
    return ::testing::AssertionFailure() << label << " is not reached:\n" << tmux_.Capture();
  }
  // Whether a key typed now reaches the host.
  ::testing::AssertionResult KeyReachesTheHost(char key) {
    const std::string said = std::string("QX-KEY[") + key + "]";
    const size_t before = Count(said);
    tmux_.SendKeys({"-l", std::string(1, key)});
    if (WaitFor([&] { return Count(said) > before; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " did not reach the host:\n" << tmux_.Capture();
  }
  // The pane is the golden text `name` in tests/fixtures/display/, which
  // QX_UPDATE_GOLDEN=1 takes again from the pane once it holds `ready`.
  ::testing::AssertionResult ShowsGolden(const std::string& name, const std::string& ready) {
    const std::string golden = QX_SOURCE_DIR "/tests/fixtures/display/" + name;
    if (std::getenv("QX_UPDATE_GOLDEN")) {
      if (!WaitFor([&] { return tmux_.Shows(ready); })) return ::testing::AssertionFailure() << tmux_.Capture();
      std::string last;
      WaitFor([&] {
        const std::string now = tmux_.Capture();
        const bool steady = now == last;
        last = now;
        return steady;
      });
      std::ofstream(golden, std::ios::binary) << last;
    }
    const std::string want = ReadWholeFile(golden);
    std::string shown;
    if (!want.empty() && WaitFor([&] { return (shown = tmux_.Capture()) == want; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pane:\n" << shown << "\nthe golden " << golden << ":\n" << want;
  }
  // The pane's row that holds `labels` in order, or -1.
  int RowWith(const std::vector<std::string>& labels) {
    const std::vector<std::string> rows = tmux_.Rows();
    for (size_t row = 0; row < rows.size(); ++row) {
      size_t at = 0;
      bool all = true;
      for (const std::string& label : labels) {
        at = rows[row].find(label, at);
        if (at == std::string::npos) {
          all = false;
          break;
        }
        at += label.size();
      }
      if (all) return static_cast<int>(row);
    }
    return -1;
  }
  // The shown on-screen keyboard, inside its frame: a row of labels has
  // an edge between each two of them and none before the first or after
  // the last; a row under it with no labels has the same edges; a row of
  // an edge between rows of keys is whole and crosses or meets each edge
  // above and below it where they are. `edgeRows`: the terminal has rows
  // to spare for them.
  ::testing::AssertionResult KeysBetweenTheirEdges(bool edgeRows) {
    const std::vector<std::string> shown = tmux_.Rows();
    std::vector<std::u32string> rows;
    for (const std::string& row : shown) {
      std::u32string cells;
      for (size_t i = 0; i < row.size();) {
        const unsigned char lead = static_cast<unsigned char>(row[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < row.size(); ++k) c = c << 6 | (row[i + k] & 0x3F);
        cells += c;
        i += length;
      }
      rows.push_back(cells);
    }
    const int bottom = Where_in_pane(tmux_, "Ctrl+\\ choose a key").first;
    int top = bottom - 1;
    while (top > 0 && rows[static_cast<size_t>(top)].find(U'\u250C') != 0) --top;
    if (bottom < 0 || top <= 0) return ::testing::AssertionFailure() << "no keyboard:\n" << tmux_.Capture();
    const auto bar = [](char32_t c) { return c == U'\u2502'; };
    const auto at = [&](int row, size_t column) {
      const std::u32string& r = rows[static_cast<size_t>(row)];
      return column < r.size() ? r[column] : U' ';
    };
    std::vector<size_t> bars;
    int edges = 0;
    for (int row = top + 1; row < bottom; ++row) {
      const std::u32string& line = rows[static_cast<size_t>(row)];
      const size_t end = line.rfind(U'\u2502');
      if (line.empty() || line[0] != U'\u2502' || end == 0 || end == std::u32string::npos)
        return ::testing::AssertionFailure() << "row " << row << " is outside the frame:\n" << tmux_.Capture();
      const std::u32string inside = line.substr(1, end - 1);
      if (inside.find(U'\u2500') != std::u32string::npos) {
        ++edges;
        for (size_t k = 0; k < inside.size(); ++k) {
          const bool up = bar(at(row - 1, k + 1)), down = bar(at(row + 1, k + 1));
          const char32_t want = up && down ? U'\u253C' : up ? U'\u2534' : down ? U'\u252C' : U'\u2500';
          if (inside[k] != want)
            return ::testing::AssertionFailure() << "the edge in row " << row << " is broken at column " << k + 1
                                                 << ":\n" << tmux_.Capture();
        }
        bars.clear();
        continue;
      }
      std::vector<size_t> here;
      int labels = 0;
      bool inLabel = false;
      for (size_t k = 0; k < inside.size(); ++k) {
        const bool letter = inside[k] != U' ' && !bar(inside[k]);
        if (bar(inside[k])) here.push_back(k);
        labels += letter && !inLabel;
        inLabel = letter;
      }
      // A bar before the first label or after the last stands beside it.
      const size_t first = inside.find_first_not_of(U" \u2502"), last = inside.find_last_not_of(U" \u2502");
      if (labels > 0 && !here.empty() && (here.front() < first || here.back() > last))
        return ::testing::AssertionFailure() << "row " << row << " has a piece outside its labels:\n"
                                             << tmux_.Capture();
      if (labels == 0 ? here != bars : here.size() + 1 != static_cast<size_t>(labels))
        return ::testing::AssertionFailure() << "row " << row << " has " << labels << " labels and " << here.size()
                                             << " edges between them:\n" << tmux_.Capture();
      bars = here;
    }
    if (edgeRows != (edges > 0))
      return ::testing::AssertionFailure() << edges << " rows of edges:\n" << tmux_.Capture();
    return ::testing::AssertionSuccess();
  }
  size_t Count(const std::string& text) {
    size_t count = 0;
    const std::string pane = tmux_.Capture();
    for (size_t at = pane.find(text); at != std::string::npos; at = pane.find(text, at + 1)) ++count;
    return count;
  }

  Device device_;
  Hosts hosts_{device_.Folder()};
  Tmux tmux_;
  std::string pidFile_;
};

}  // namespace qx::test
