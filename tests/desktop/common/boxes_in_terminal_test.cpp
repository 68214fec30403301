// The boxes and question dialogs of the desktop tools on the text display
// in a terminal in memory (tmux), answered with keys alone: a box opens
// with the focus on a button, Return presses it, Escape leaves, a button's
// letter presses it. One a person cannot answer leaves the tool stuck.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shared/reformat/reformat_io.h"
#include "shared/screen/captured_screen.h"
#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

constexpr char kMainWindow[] = "[ Add new bitmap ]";

// Lumquist's boxes at its start, before its main window has ever been
// shown: a file named that is not there, and the question when no
// RESOURCE.BIN is found.
TEST(BoxesInTerminal, LumquistsStartUpBoxesTakeTheirKeys) {
  constexpr char kMissing[] = "The resource file does not exist:";
  constexpr char kQuestion[] = "Select Yes to create a New file.";
  const struct {
    const char* arguments;
    const char* box;
    std::vector<std::string> keys;
    const char* then;  // none: the program has ended
  } cases[] = {
      {"missing.bin", kMissing, {"Enter"}, kMainWindow},
      {"missing.bin", kMissing, {"Escape"}, kMainWindow},
      {"", kQuestion, {"Enter"}, kMainWindow},  // Yes: a new file
      {"", kQuestion, {"y"}, kMainWindow},
      {"", kQuestion, {"n"}, "< Open >"},
      {"", kQuestion, {"Tab", "Enter"}, "< Open >"},  // No
      {"", kQuestion, {"Escape"}, nullptr},  // Cancel
  };
  for (const TerminalSize size : kTerminalSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + " " + c.arguments + " " +
                   c.keys[0]);
      Tmux tmux;
      std::string why;
      ASSERT_TRUE(StartToolInTerminal(tmux, "Lumquist", c.arguments, size, why)) << why;
      ASSERT_TRUE(WaitFor([&] { return tmux.Shows(c.box); })) << tmux.Capture();
      ASSERT_TRUE(tmux.SendKeys(c.keys));
      EXPECT_TRUE(WaitFor([&] { return c.then ? !tmux.Shows(c.box) && tmux.Shows(c.then) : tmux.EndedWell(); }))
          << tmux.Capture();
    }
  }
}

// Gridmorph's question when a capture is imported into a project that
// already has screens: Merge, New or Cancel.
TEST(BoxesInTerminal, GridmorphsImportQuestionTakesItsKeys) {
  constexpr char kQuestion[] = "Do you want to delete the screen information";
  const auto screen = [](const std::u16string& row, const std::string& name) {
    CapturedScreen captured;
    captured.name = name;
    captured.emulation = 1;
    captured.rows = 1;
    captured.columns = captured.visibleColumns = static_cast<WORD>(row.size());
    captured.visibleRows = 1;
    captured.SizePlanes();
    for (size_t c = 0; c < row.size(); ++c) captured.characters[c] = row[c];
    return captured;
  };
  ReformatStringSink capture;
  ASSERT_TRUE(Write_capture_export(capture, {screen(u"SIGN ON", "Sign On"), screen(u"MAIN MENU", "Main Menu")}));
  // Each answer that leaves the project as it was, then Merge, which goes
  // on to the choice of a collection.
  const std::vector<std::vector<std::string>> leaving = {{"Escape"}, {"c"}, {"Tab", "Tab", "Enter"}};
  const std::vector<std::vector<std::string>> merging = {{"Enter"}, {"m"}};
  for (const TerminalSize size : kTerminalSizes) {
    for (const std::vector<std::string>& merge : merging) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + " " + merge[0]);
      const std::string folder = MakeScratchFolder("gridboxes");
      std::ofstream(folder + "/flow.qxtsc", std::ios::binary) << capture.bytes;
      Tmux tmux;
      std::string why;
      ASSERT_TRUE(StartToolInTerminal(tmux, "Gridmorph", "flow.qxtsc", size, why, folder)) << why;
      ASSERT_TRUE(WaitFor([&] { return tmux.Shows("2 screen(s) were added."); })) << tmux.Capture();
      ASSERT_TRUE(tmux.SendKeys({"Enter"}));
      ASSERT_TRUE(WaitFor([&] { return !tmux.Shows("2 screen(s) were added."); })) << tmux.Capture();
      std::vector<std::vector<std::string>> answers = leaving;
      answers.push_back(merge);
      for (const std::vector<std::string>& keys : answers) {
        SCOPED_TRACE(keys[0]);
        // File > Import Screen Capture..., the capture chosen in its list.
        ASSERT_TRUE(tmux.SendKeys({"M-f"}));
        ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Import Screen Capture..."); })) << tmux.Capture();
        ASSERT_TRUE(tmux.SendKeys({"Down", "Enter"}));
        ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Screen Capture Files"); })) << tmux.Capture();
        ASSERT_TRUE(tmux.SendKeys({"Enter"}));
        // It opens on its default button, its question whole: at 80x24 it
        // was cut after its second paragraph.
        ASSERT_TRUE(WaitFor([&] { return tmux.Shows(kQuestion) && tmux.Shows("< Merge >"); })) << tmux.Capture();
        for (const char* whole : {"Select New if you want", "Select Merge if you want", "collection."})
          EXPECT_TRUE(tmux.Shows(whole)) << whole << "\n" << tmux.Capture();
        ASSERT_TRUE(tmux.SendKeys(keys));
        EXPECT_TRUE(WaitFor([&] { return !tmux.Shows(kQuestion); })) << tmux.Capture();
      }
      EXPECT_TRUE(WaitFor([&] { return tmux.Shows("Select Screen Collection"); })) << tmux.Capture();
    }
  }
}

}  // namespace
}  // namespace qx::test
