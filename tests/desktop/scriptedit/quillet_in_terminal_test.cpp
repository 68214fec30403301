// Quillet's text editor on the text display in a terminal in memory
// (tmux), driven with a person's keys: its menu bar is shown, and a command
// on the bar runs only on Return or its key, never when the arrows pass
// over it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
}  // namespace qx::test
