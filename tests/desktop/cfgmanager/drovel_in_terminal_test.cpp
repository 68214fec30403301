// Drovel on the text display in a terminal in memory (tmux), driven with a
// person's keys: what its dialogs show must be read whole in the cells.
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

// Drovel on a TERMCFG.BIN that is not there yet, its start box answered
// with Return, as in the example of the docs.
void StartInAnEmptyFolder(Tmux& tmux, TerminalSize size) {
  std::string why;
  ASSERT_TRUE(StartToolInTerminal(tmux, "Drovel", "TERMCFG.BIN", size, why)) << why;
  ASSERT_TRUE(WaitFor([&] { return tmux.Shows("was not found"); })) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("was not found"); })) << tmux.Capture();
}

// The main window is drawn whole and worked with keys: its menu bar's
// titles, the tree of folders, the help pane and the status bar; the
// help follows the folder chosen with the arrows, which open it too; a menu opened over it (F10) goes
// with Escape and leaves the window as it was.
TEST(DrovelInTerminal, TheMainWindowIsShownAndWorkedWithKeys) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    ASSERT_NO_FATAL_FAILURE(StartInAnEmptyFolder(tmux, size));
    for (const char* shown : {"File  Edit  View  Help", "+ Colours", "+ General", "Folder: Colours", "Ready"})
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(shown); })) << shown << "\n" << tmux.Capture();
    // Home typed as soon as the window is drawn, once: a key typed while
    // the window takes the keyboard from the box is not lost.
    ASSERT_TRUE(tmux.SendKeys({"Home"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Bold background colour"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Right"}));
    EXPECT_TRUE(WaitFor([&] { return tmux.Shows("- Colours"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"F10"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Save As..."); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return !tmux.Shows("Save As..."); })) << tmux.Capture();
    EXPECT_TRUE(tmux.Shows("- Colours")) << tmux.Capture();
  }
}

// The find dialog's label, check box and buttons, at a small terminal and a
// larger one: a label cut to the cells its pixels stand for ("Find" of
// "Find what:", "Search the help t") leaves a person guessing.
TEST(DrovelInTerminal, TheFindDialogShowsEveryLabelAndButtonWhole) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    ASSERT_NO_FATAL_FAILURE(StartInAnEmptyFolder(tmux, size));
    ASSERT_TRUE(tmux.SendKeys({"C-f"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Find Next"); })) << tmux.Capture();
    for (const char* whole : {"Find what:", "< Find Next >", "[ Close ]", "[ ] Search the help too"})
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(whole); })) << whole << "\n" << tmux.Capture();
  }
}

// Help > Enable Access: the password's label whole, and Escape leaves the
// dialog without a word; before, it said the (empty) password was wrong.
TEST(DrovelInTerminal, EscapeLeavesTheAccessDialogQuietlyAndItsLabelIsWhole) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    ASSERT_NO_FATAL_FAILURE(StartInAnEmptyFolder(tmux, size));
    ASSERT_TRUE(tmux.SendKeys({"M-h"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Enable Access..."); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Enable Access ─"); })) << tmux.Capture();
    EXPECT_TRUE(WaitFor([&] { return tmux.Shows("Password:"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("Enable Access ─"); })) << tmux.Capture();
    // The Help menu opens again at once: no message box waits for an
    // answer, which would take the key.
    ASSERT_TRUE(tmux.SendKeys({"M-h"}));
    EXPECT_TRUE(WaitFor([&] { return tmux.Shows("Enable Access..."); })) << tmux.Capture();
    EXPECT_FALSE(tmux.Shows("not correct")) << tmux.Capture();
  }
}

}  // namespace
}  // namespace qx::test
