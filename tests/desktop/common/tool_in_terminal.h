// A desktop tool on the text display in a terminal in memory (tmux), started
// in a scratch folder of its own with a desktop root there, as a person
// starts it from an empty folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {

struct TerminalSize {
  int columns, rows;
};

// A small terminal and a larger one: what a dialog shows must read whole in
// both.
inline constexpr TerminalSize kTerminalSizes[] = {{80, 24}, {100, 40}};

// Starts the built `tool` (beside this test) with `arguments`.
inline bool StartToolInTerminal(Tmux& tmux, const std::string& tool, const std::string& arguments,
                                TerminalSize size, std::string& why) {
  const std::string folder = MakeScratchFolder("toolterm");
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + tool;
  const std::string command = "cd '" + folder + "' && QX_DISPLAY=text QX_DESKTOP_ROOT='" + folder +
                              "/desktop' LANG=C.UTF-8 '" + program + "' " + arguments;
  return tmux.Start(folder, command, size.columns, size.rows, why);
}

// Presses `key` until the pane shows `shown`: a key typed after a box has
// gone and before the main window takes the keyboard reaches no window, and
// a person presses it again. Between presses the pane is read `patience`
// times, long enough for the tool to answer the key it took.
inline bool PressUntilShown(Tmux& tmux, const std::string& key, const std::string& shown, int patience = 100) {
  int polls = 0;
  return WaitFor([&] {
    if (tmux.Shows(shown)) return true;
    if (polls++ % patience == 0) tmux.SendKeys({key});
    return false;
  });
}

}  // namespace qx::test
