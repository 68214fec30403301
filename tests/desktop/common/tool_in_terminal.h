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

// Starts the built `tool` (beside this test) with `arguments`, in `folder`
// when one is given (files put there first), else in a new one.
inline bool StartToolInTerminal(Tmux& tmux, const std::string& tool, const std::string& arguments,
                                TerminalSize size, std::string& why, std::string folder = {}) {
  if (folder.empty()) folder = MakeScratchFolder("toolterm");
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + tool;
  const std::string command = "cd '" + folder + "' && QX_DISPLAY=text QX_DESKTOP_ROOT='" + folder +
                              "/desktop' LANG=C.UTF-8 '" + program + "' " + arguments;
  return tmux.Start(folder, command, size.columns, size.rows, why);
}

}  // namespace qx::test
