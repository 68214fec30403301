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
// ("Si", "Preferr" before; "Labe…" and "[ ] Tempo…" beside the keyboard's
// picture, which gives up cells for them; a label never broken inside its
// word), so do the key's radio buttons, the buttons under the graphic and
// the choice of the fine adjustments. Taller than the small terminal, the
// window says so on its foot, on the last row.
TEST(BrantomeInTerminal, TheMainWindowShowsItsLabelsWhole) {
  const std::vector<std::string> whole = {"Size:", "Preferred Font:", "( ) Hide", "( ) Key", "( ) Keyboard",
                                          "Label:", "[ ] Temporary", "[ Import ]", "[ Size Keyboard to Graphic ]",
                                          "Key Position"};
  const struct {
    TerminalSize size;
    std::vector<std::string> whole;
  } sizes[] = {{kTerminalSizes[0], whole}, {kTerminalSizes[1], whole}};
  for (const auto& [size, whole] : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Brantome", "", size, why)) << why;
    for (const std::string& text : whole)
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(text); })) << text << "\n" << tmux.Capture();
    if (size.rows == kTerminalSizes[0].rows) {
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows("\u2514\u2500\u2191\u2193"); })) << tmux.Capture();
    }
  }
}

}  // namespace
}  // namespace qx::test
