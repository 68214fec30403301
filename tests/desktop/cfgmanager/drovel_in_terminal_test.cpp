// Drovel on the text display in a terminal in memory (tmux), driven with a
// person's keys: what its dialogs show must be read whole in the cells.
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

// The find dialog's label, check box and buttons, at a small terminal and a
// larger one: a label cut to the cells its pixels stand for ("Find" of
// "Find what:", "Search the help t") leaves a person guessing.
TEST(DrovelInTerminal, TheFindDialogShowsEveryLabelAndButtonWhole) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Drovel", "TERMCFG.BIN", size, why)) << why;
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("was not found"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("was not found"); })) << tmux.Capture();
    ASSERT_TRUE(PressUntilShown(tmux, "C-f", "Find Next")) << tmux.Capture();
    for (const char* whole : {"Find what:", "< Find Next >", "[ Close ]", "[ ] Search the help too"})
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(whole); })) << whole << "\n" << tmux.Capture();
  }
}

}  // namespace
}  // namespace qx::test
