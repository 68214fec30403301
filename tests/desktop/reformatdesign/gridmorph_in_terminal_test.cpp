// Gridmorph on the text display in a terminal in memory (tmux), driven with
// a person's keys alone: the captured screens shown as they are when the
// person steps through them, and a rule made by keys (cells marked with
// the arrows, a verification test and a copy region) saved into the
// client's file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shared/reformat/reformat_io.h"
#include "shared/screen/captured_screen.h"
#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

// A captured 24x80 VT screen with these rows from the top.
CapturedScreen Screen(const std::string& name, const std::vector<std::u16string>& rows) {
  CapturedScreen captured;
  captured.name = name;
  captured.emulation = 2;
  captured.rows = captured.visibleRows = 24;
  captured.columns = captured.visibleColumns = 80;
  captured.SizePlanes();
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && c < 80; ++c) captured.characters[r * 80 + c] = rows[r][c];
  return captured;
}

// The screens of a small stock system, each unlike the one before.
std::string Capture() {
  ReformatStringSink capture;
  const std::vector<CapturedScreen> screens = {
      Screen("Shell", {u"bash: pyenv: command not found", u"bash: pyenv: command not found", u"$ stock"}),
      Screen("Menu", {u"", u"    MAIN MENU", u"", u"    1. Orders", u"    2. Stock", u"    3. Quit"}),
      Screen("Orders", {u"", u"    ORDERS"}),
      Screen("Stock", {u"STOCK LIST                                        PAGE 1", u"", u"Item   Qty",
                       u"A100   12", u"B200   7"}),
  };
  EXPECT_TRUE(Write_capture_export(capture, screens));
  return capture.bytes;
}

std::string StartedWithCapture(Tmux& tmux, TerminalSize size) {
  const std::string folder = MakeScratchFolder("gridterm");
  std::ofstream(folder + "/flow.qxtsc", std::ios::binary) << Capture();
  std::string why;
  EXPECT_TRUE(StartToolInTerminal(tmux, "Gridmorph", "flow.qxtsc", size, why, folder)) << why;
  EXPECT_TRUE(WaitFor([&] { return tmux.Shows("4 screen(s) were added."); })) << tmux.Capture();
  EXPECT_TRUE(tmux.SendKeys({"Enter"}));
  EXPECT_TRUE(WaitFor([&] { return !tmux.Shows("4 screen(s) were added.") && tmux.Shows("Screen - Shell"); }))
      << tmux.Capture();
  return folder;
}

// Each screen stepped to shows its own lines and none of the screen shown
// before it (the text display once kept the old lines where the new
// screen's were shorter or blank), forwards and back.
TEST(GridmorphInTerminal, EachCapturedScreenShowsOnlyItsOwnText) {
  const struct {
    const char* title;
    std::vector<std::string> shown;
    std::vector<std::string> gone;
  } screens[] = {
      {"Screen - Shell", {"bash: pyenv: command not found", "$ stock"}, {"Item   Qty", "A100   12", "MAIN MENU"}},
      {"Screen - Menu", {"MAIN MENU", "1. Orders", "2. Stock", "3. Quit"}, {"pyenv", "$ stock"}},
      {"Screen - Orders", {"ORDERS"}, {"MAIN MENU", "1. Orders", "2. Stock", "3. Quit"}},
      {"Screen - Stock", {"STOCK LIST", "Item   Qty", "A100   12", "B200   7"}, {"ORDERS"}},
  };
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    StartedWithCapture(tmux, size);
    // Page Down to the last screen, then Home back to the first.
    const int order[] = {0, 1, 2, 3, 0};
    for (size_t step = 0; step < std::size(order); ++step) {
      const auto& screen = screens[order[step]];
      SCOPED_TRACE(screen.title);
      if (step > 0) {
        ASSERT_TRUE(tmux.SendKeys({order[step] == 0 ? "Home" : "PageDown"}));
      }
      const auto right = [&] {
        if (!tmux.Shows(screen.title)) return false;
        for (const std::string& text : screen.shown)
          if (!tmux.Shows(text)) return false;
        for (const std::string& text : order[step] == 0 && step > 0 ? screens[3].shown : screen.gone)
          if (tmux.Shows(text)) return false;
        return true;
      };
      EXPECT_TRUE(WaitFor(right)) << tmux.Capture();
    }
  }
}

}  // namespace
}  // namespace qx::test
