// Brantome on the text display in a terminal in memory (tmux), driven with a
// person's keys: what its dialogs show must be read whole in the cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

// The keyboard name dialog and the delete keyboard dialog, at a small
// terminal and a larger one. A label cut to the cells its pixels stand for
// beside a button or a list ("Enter new", "assigned to") leaves a person
// guessing what the field or the list is for.
TEST(BrantomeInTerminal, TheKeyboardDialogsShowEveryLabelAndButtonWhole) {
  struct Dialog {
    std::vector<std::string> open;  // after the Keyboard menu (Alt+K) is shown
    std::vector<std::string> whole;
  };
  const Dialog dialogs[] = {
      {{"Enter"}, {"Enter new keyboard name:", "< OK >", "[ Cancel ]"}},
      // Delete Keyboard asks first; Yes opens the dialog, as keys point to
      // the first keyboard.
      {{"Down", "Enter", "y"},
       {"After this keyboard is deleted, the keys that referenced it should be:", "(*) deleted.",
        "( ) assigned an empty value.", "( ) assigned to this keyboard:", "< OK >", "[ Cancel ]"}},
  };
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Brantome", "", size, why)) << why;
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("[ New Keyboard ]"); })) << tmux.Capture();
    for (const Dialog& dialog : dialogs) {
      SCOPED_TRACE(dialog.whole[0]);
      // Only the menu holds Rename: the main window has a New Keyboard button.
      // Typed at once, also right after the dialog before has gone.
      ASSERT_TRUE(tmux.SendKeys({"M-k"}));
      ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Rename Keyboard"); })) << tmux.Capture();
      ASSERT_TRUE(tmux.SendKeys(dialog.open));
      for (const std::string& whole : dialog.whole)
        EXPECT_TRUE(WaitFor([&] { return tmux.Shows(whole); })) << whole << "\n" << tmux.Capture();
      // Escape leaves it, and nothing of it stays.
      ASSERT_TRUE(tmux.SendKeys({"Escape"}));
      ASSERT_TRUE(WaitFor([&] { return !tmux.Shows(dialog.whole[0]); })) << tmux.Capture();
    }
  }
}

// The main window, laid out for a wide screen, at a small terminal and a
// larger one: the labels beside its fields move them along and read whole
// ("Si", "Preferr" before; "Label:" and "[ ] Temporary" where the larger
// terminal has the room, a label never broken inside its word), and a row
// the terminal cannot hold cuts only what its own cells did not show
// whole: the last of the key's radio buttons, "( ) Hide", stays whole.
TEST(BrantomeInTerminal, TheMainWindowShowsItsLabelsWhole) {
  const struct {
    TerminalSize size;
    std::vector<std::string> whole;
  } sizes[] = {{kTerminalSizes[0], {"Size:", "Preferred Font:", "( ) Hide"}},
               {kTerminalSizes[1], {"Size:", "Preferred Font:", "( ) Hide", "Label:", "[ ] Temporary"}}};
  for (const auto& [size, whole] : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Brantome", "", size, why)) << why;
    for (const std::string& text : whole)
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(text); })) << text << "\n" << tmux.Capture();
  }
}

}  // namespace
}  // namespace qx::test
