// Drovel on the text display in a terminal in memory (tmux), driven with a
// person's keys: what its dialogs show must be read whole in the cells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

std::string ProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The find dialog's label, check box and buttons, at a small terminal and a
// larger one: a label cut to the cells its pixels stand for ("Find" of
// "Find what:", "Search the help t") leaves a person guessing.
TEST(DrovelInTerminal, TheFindDialogShowsEveryLabelAndButtonWhole) {
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{80, 24}, Size{100, 40}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::string folder = MakeScratchFolder("drovelterm");
    const std::string command = "cd '" + folder + "' && QX_DISPLAY=text QX_DESKTOP_ROOT='" + folder +
                                "/desktop' LANG=C.UTF-8 '" + ProgramFolder() + "/Drovel' TERMCFG.BIN";
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(tmux.Start(folder, command, size.columns, size.rows, why)) << why;
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("was not found"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("was not found"); })) << tmux.Capture();
    // A key typed after the box has gone and before the main window takes
    // the keyboard reaches no window; Ctrl+F is pressed again until the
    // find dialog shows, as a person would.
    int polls = 0;
    ASSERT_TRUE(WaitFor([&] {
      if (tmux.Shows("Find Next")) return true;
      if (polls++ % 25 == 0) tmux.SendKeys({"C-f"});
      return false;
    })) << tmux.Capture();
    for (const char* whole : {"Find what:", "< Find Next >", "[ Close ]", "[ ] Search the help too"})
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows(whole); })) << whole << "\n" << tmux.Capture();
  }
}

}  // namespace
}  // namespace qx::test
