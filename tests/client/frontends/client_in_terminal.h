// Sablirox on the text display of a terminal in memory: the shell command
// a tmux pane runs. The inner shell writes its process id, which the
// client then takes over, so a test signals exactly its own client. The
// pane shows "QX-BEFORE-THE-CLIENT" under the client's screen, then
// "client ended N" and "terminal restored" (or "terminal changed") once
// the client has ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/display/outside_programs.h"

#include "tests/platform/display/outside_programs.h"

namespace qx::test {

// `display` is what env sets for QX_DISPLAY ("-u QX_DISPLAY": none).
inline std::string Client_in_terminal(const std::string& program, const std::string& pidFile,
                                      const std::string& root, const std::string& arguments,
                                      const std::string& display = "QX_DISPLAY=text") {
  return "ulimit -c 0; echo QX-BEFORE-THE-CLIENT; before=$(stty -g); sh -c 'echo $$ > \"" + pidFile +
         "\"; exec env " + display + " QX_DEVICE_ROOT=\"" + root + "\" LANG=C.UTF-8 \"" + program + "\" " +
         arguments + "'; echo \"client ended $?\"; [ \"$before\" = \"$(stty -g)\" ] && echo terminal restored || "
         "echo terminal changed";
}

// The client's process id once the shell has written it, else 0.
inline pid_t Client_in_terminal_pid(const std::string& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// The pane's row and column (from 0) where `text` shows first; -1, -1 when
// it shows nowhere.
inline std::pair<int, int> Where_in_pane(Tmux& tmux, const std::string& text) {
  const std::vector<std::string> rows = tmux.Rows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const size_t at = rows[row].find(text);
    if (at == std::string::npos) continue;
    int column = 0;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(rows[row][i]) & 0xC0) != 0x80) ++column;
    return {static_cast<int>(row), column};
  }
  return {-1, -1};
}

// Clicks the pane's cell (`row`, `column`, from 0) with the left button, as
// a terminal in xterm's SGR mouse mode reports it.
inline bool Click_in_pane(Tmux& tmux, int row, int column) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  return tmux.SendKeys({"-l", "\x1b[<0;" + at + "M\x1b[<0;" + at + "m"});
}

// Clicks the cell `offset` cells into the first place the pane shows `text`.
inline ::testing::AssertionResult Click_on_text(Tmux& tmux, const std::string& text, int offset) {
  const auto [row, column] = Where_in_pane(tmux, text);
  if (row >= 0 && Click_in_pane(tmux, row, column + offset)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no click on \"" << text << "\":\n" << tmux.Capture();
}

// The box a client started with "/nohost" shows over its screen at start.
inline constexpr char kNoHostNoticeBox[] = "Sablirox: Started with /nohost";

// Waits for that box and takes it away as a person does, with Escape, then
// waits until it is gone: the key that takes a notice away goes no further,
// so a key meant for the client goes after it.
inline ::testing::AssertionResult Take_the_nohost_notice_away(Tmux& tmux) {
  if (!WaitFor([&] { return tmux.Shows(kNoHostNoticeBox); }))
    return ::testing::AssertionFailure() << "no notice of /nohost is shown:\n" << tmux.Capture();
  if (!tmux.SendKeys({"Escape"})) return ::testing::AssertionFailure() << "tmux took no Escape";
  if (!WaitFor([&] { return !tmux.Shows(kNoHostNoticeBox); }))
    return ::testing::AssertionFailure() << "the notice of /nohost stays after Escape:\n" << tmux.Capture();
  return ::testing::AssertionSuccess();
}

}  // namespace qx::test
