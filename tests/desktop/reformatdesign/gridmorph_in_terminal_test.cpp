// Gridmorph on the text display in a terminal in memory (tmux), driven with
// a person's keys alone: the captured screens shown as they are when the
// person steps through them, and a rule made by keys (cells marked with
// the arrows, a verification test and a copy region) saved into the
// client's file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
    // The foot (below the status bar, where the terminal has room for it)
    // says what Ctrl+\ chooses here: a text of the panes.
    if (size.rows >= 40) {
      EXPECT_TRUE(tmux.Shows("Ctrl+\\ choose a text")) << tmux.Capture();
    }
    EXPECT_FALSE(tmux.Shows("choose a key"));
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

// The row of the terminal that shows `text`, with its colours.
std::string ColouredRowWith(Tmux& tmux, const std::string& text) {
  const std::string all = tmux.CaptureWithColours();
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string row = all.substr(start, end - start);
    if (row.find(text) != std::string::npos) return row;
  }
  return {};
}

// Cells of a captured screen marked by keys alone (Edit > Mark Cells, the
// arrows, Shift+arrows), shown marked, and made into a verification test
// and a copy region through the marked cells' menu (Return); Ctrl+S then
// writes a client file that holds them. Once only a mouse drag could.
TEST(GridmorphInTerminal, CellsMarkedByKeysBecomeATestAndACopyRegion) {
  for (const TerminalSize size : kTerminalSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Tmux tmux;
    const std::string folder = StartedWithCapture(tmux, size);
    ASSERT_TRUE(tmux.SendKeys({"PageDown"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Screen - Menu") && tmux.Shows("MAIN MENU"); })) << tmux.Capture();
    const std::string unmarked = ColouredRowWith(tmux, "MAIN MENU");
    ASSERT_FALSE(unmarked.empty());

    // Edit > Mark Cells, then to "MAIN MENU" (row 2, column 5) and along it.
    ASSERT_TRUE(tmux.SendKeys({"M-e"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Mark Cells"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"k"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked: row 1, column 1, 1 x 1"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Down", "Right", "Right", "Right", "Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked: row 2, column 5, 1 x 1"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"S-Right", "S-Right", "S-Right", "S-Right", "S-Right", "S-Right", "S-Right", "S-Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked: row 2, column 5, 9 x 1"); })) << tmux.Capture();
    // The marked cells stand out from the rest of their row.
    EXPECT_TRUE(WaitFor([&] { return ColouredRowWith(tmux, "MAIN MENU") != unmarked; })) << unmarked;

    // Return: the marked cells' menu; its second item makes the test.
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Verify Text Matches") && tmux.Shows("Copy Region"); }))
        << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Down", "Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Text is \"MAIN M") && !tmux.Shows("Marked:"); })) << tmux.Capture();
    EXPECT_TRUE(WaitFor([&] { return ColouredRowWith(tmux, "MAIN MENU") == unmarked; })) << "no longer marked";

    // "1. Orders" and "2. Stock", two rows, copied into the modified screen.
    ASSERT_TRUE(tmux.SendKeys({"M-e"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Mark Cells"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"k"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked: row 1, column 1, 1 x 1"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Down", "Down", "Down", "Right", "Right", "Right", "Right", "S-Right", "S-Right", "S-Right",
                               "S-Right", "S-Right", "S-Right", "S-Right", "S-Right", "S-Down"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked: row 4, column 5, 9 x 2"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Copy Region"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Copy Attributes"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Copy Area at Row"); })) << tmux.Capture();

    // Escape leaves a marking without making anything.
    ASSERT_TRUE(tmux.SendKeys({"S-Right"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Marked:"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("Marked:"); })) << tmux.Capture();

    ASSERT_TRUE(tmux.SendKeys({"C-s"}));
    std::string client;
    ASSERT_TRUE(WaitFor([&] {
      std::ifstream in(folder + "/REFORMAT.BIN", std::ios::binary);
      client.assign(std::istreambuf_iterator<char>(in), {});
      return client.size() > 2;
    })) << tmux.Capture();
    // The test's text, one 16-bit unit a character.
    const std::string text = "MAIN MENU";
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    EXPECT_NE(client.find(wide), std::string::npos);
  }
}

}  // namespace
}  // namespace qx::test
