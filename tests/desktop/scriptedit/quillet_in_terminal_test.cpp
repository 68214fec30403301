// Quillet's text editor on the text display in a terminal in memory
// (tmux), driven with a person's keys: its menu bar is shown, and a command
// on the bar runs only on Return or its key, never when the arrows pass
// over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

TEST(QuilletInTerminal, TheTextEditorsMenuBarIsShownAndBuildRunsOnlyWhenChosen) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::string folder = MakeScratchFolder("quilletterm");
    std::ofstream(folder + "/TERMCFG.BIN");  // an empty configuration
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Quillet", "", size, why, folder)) << why;
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Add As Text..."); })) << tmux.Capture();
    // Alt+X goes to "E&xport...", again to "Add As Te&xt...", and Return
    // presses it: a new script in the text editor.
    ASSERT_TRUE(tmux.SendKeys({"M-x"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("< Export... >"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"M-x"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("< Add As Text... >"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    // Its menu bar, where once the toolbar's picture stood as lines.
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("File  Edit  Build") && tmux.Shows("Script1"); })) << tmux.Capture();
    // Along the bar with the arrows: File, Edit, then Build, which waits.
    ASSERT_TRUE(tmux.SendKeys({"M-f"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Save As..."); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Insert Action..."); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("[Build]") && !tmux.Shows("Insert Action..."); })) << tmux.Capture();
    // Past it to File again: nothing was built.
    ASSERT_TRUE(tmux.SendKeys({"Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("[File]") && tmux.Shows("Save As..."); })) << tmux.Capture();
    EXPECT_FALSE(tmux.Shows("Building..."));
    // Back to Build, and Return runs it.
    ASSERT_TRUE(tmux.SendKeys({"Left"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("[Build]") && !tmux.Shows("Save As..."); })) << tmux.Capture();
    EXPECT_FALSE(tmux.Shows("Building..."));
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    EXPECT_TRUE(WaitFor([&] { return tmux.Shows("Building...") && tmux.Shows("0 error(s)"); })) << tmux.Capture();
  }
}

// The row of `rows` that starts with `start`, -1 when none does.
int RowStarting(const std::vector<std::string>& rows, const std::string& start) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind(start, 0) == 0) return static_cast<int>(i);
  return -1;
}

// The main dialog and the text editor take the terminal's room (the editor
// kept a desktop's size, a text area of 40 columns and 6 rows, in any
// terminal), and "Save Changes?" shows which button Return presses without
// colours: Yes, which keeps the work, bracketed as a default button is.
TEST(QuilletInTerminal, TheDialogsTakeTheTerminalsRoomAndTheSaveQuestionShowsItsDefault) {
  for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{132, 43}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::string folder = MakeScratchFolder("quilletroom");
    std::ofstream(folder + "/TERMCFG.BIN");
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Quillet", "", size, why, folder)) << why;
    const std::string corner = "\u2514\u2500";  // a frame's foot
    // The main dialog from the terminal's first row to its last.
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<std::string> rows = tmux.Rows();
      return RowStarting(rows, "\u250C\u2500 Script Editor") == 0 && tmux.Shows("Add As Text...") &&
             RowStarting(rows, corner) == size.rows - 1;
    })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"M-x"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("< Export... >"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"M-x"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("< Add As Text... >"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("File  Edit  Build") && tmux.Shows("New file: Script1.qxt"); }))
        << tmux.Capture();
    // The editor's frame spans the terminal, its text from under the menu
    // bar down to the log near the foot, and its foot on the last row.
    const std::vector<std::string> rows = tmux.Rows();
    const int top = RowStarting(rows, "\u250C\u2500 Script1.qxt");
    ASSERT_EQ(top, 0) << tmux.Capture();
    const auto cells = std::count_if(rows[0].begin(), rows[0].end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_GE(cells, size.columns - 1) << tmux.Capture();
    const int text = RowStarting(rows, "\u2502Script( Script1 )");
    EXPECT_TRUE(text > 1 && text < size.rows / 4) << tmux.Capture();
    EXPECT_GE(RowStarting(rows, "\u2502New file: Script1.qxt"), size.rows * 3 / 4) << tmux.Capture();
    EXPECT_EQ(RowStarting(rows, corner), size.rows - 1) << tmux.Capture();
    // A change, then Escape: the question's default is Yes, which keeps
    // the change; Tab moves the mark, and Escape leaves the editor open.
    ASSERT_TRUE(tmux.SendKeys({"x"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Script( x )"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Save changes to Script1.qxt?"); })) << tmux.Capture();
    EXPECT_TRUE(tmux.Shows("< Yes >  [ No ]  [ Cancel ]")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Tab"}));
    EXPECT_TRUE(WaitFor([&] { return tmux.Shows("[ Yes ]  < No >  [ Cancel ]"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return !tmux.Shows("Save changes to") && tmux.Shows("Script( x )"); }))
        << tmux.Capture();
  }
}

}  // namespace
}  // namespace qx::test
