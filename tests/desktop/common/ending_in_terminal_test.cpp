// A desktop tool with changes not saved and a box up, whose terminal goes
// away (tmux's server killed: a hang-up) or which is sent SIGTERM: nobody
// is left to answer, so it keeps the changes in a recovery copy beside its
// file and ends; its next start tells of the copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/reformat/reformat_io.h"
#include "shared/screen/captured_screen.h"
#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

// The tool the pane runs: the pane's command, or the one child its shell
// started.
pid_t ToolPid(Tmux& tmux, const std::string& tool) {
  const pid_t pane = tmux.PanePid();
  const auto name = [](pid_t pid) {
    std::string comm;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
    return comm;
  };
  if (name(pane) == tool) return pane;
  std::ifstream children("/proc/" + std::to_string(pane) + "/task/" + std::to_string(pane) + "/children");
  for (pid_t child; children >> child;)
    if (name(child) == tool) return child;
  return 0;
}

// Gone, or a zombie nobody reaped yet.
bool Ended(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t nameEnd = stat.rfind(')');
  return stat.empty() || (nameEnd != std::string::npos && stat.compare(nameEnd, 4, ") Z ") == 0);
}

std::vector<std::string> Recovered(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".recovered") found.push_back(entry.path().string());
  return found;
}

// Gridmorph with two screens imported (not saved) and its box saying so up.
TEST(EndingInTerminal, GridmorphWithChangesAndABoxUpKeepsThemAndEndsOnAHangUpOrSigterm) {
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
  for (const char* ending : {"hang-up", "SIGTERM"}) {
    SCOPED_TRACE(ending);
    const std::string folder = MakeScratchFolder("gridending");
    std::ofstream(folder + "/flow.qxtsc", std::ios::binary) << capture.bytes;
    pid_t tool = 0;
    {
      Tmux tmux;
      std::string why;
      ASSERT_TRUE(StartToolInTerminal(tmux, "Gridmorph", "flow.qxtsc", kTerminalSizes[0], why, folder)) << why;
      ASSERT_TRUE(WaitFor([&] { return tmux.Shows("2 screen(s) were added."); })) << tmux.Capture();
      tool = ToolPid(tmux, "Gridmorph");
      ASSERT_GT(tool, 0);
      if (std::string(ending) == "SIGTERM") {
        ASSERT_EQ(kill(tool, SIGTERM), 0);
        EXPECT_TRUE(WaitFor([&] { return Ended(tool); })) << tmux.Capture();
      } else {
        tmux.Stop();
        EXPECT_TRUE(WaitFor([&] { return Ended(tool); })) << "the tool outlives its terminal";
      }
    }
    if (!Ended(tool)) kill(tool, SIGKILL);
    const std::vector<std::string> kept = Recovered(folder);
    ASSERT_EQ(kept.size(), 1u) << "no recovery copy";
    EXPECT_EQ(std::filesystem::path(kept[0]).filename(), "REFORMAT.ALL.recovered");
    EXPECT_NE(ReadWholeFile(kept[0]).find("Main Menu"), std::string::npos) << "the imported screens are kept";

    // The next start tells of it.
    Tmux again;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(again, "Gridmorph", "", kTerminalSizes[1], why, folder)) << why;
    EXPECT_TRUE(WaitFor([&] { return again.Shows("Changes that were not saved"); })) << again.Capture();
  }
}

}  // namespace
}  // namespace qx::test
