// A desktop tool with changes not saved and a dialog or a question up,
// whose terminal goes away (tmux's server killed: a hang-up) or which is
// sent SIGTERM: nobody is left to answer, so it keeps the changes in a
// recovery copy beside its file, writes nothing over the file itself, and
// ends; its next start tells of the copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/reformat/reformat_io.h"
#include "shared/screen/captured_screen.h"
#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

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

std::vector<std::string> Recovered(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".recovered") found.push_back(fs::relative(entry.path(), folder).string());
  return found;
}

// Every file of the folder but the desktop root's, tmux's and the recovery
// copies, with a digest of its bytes: what the tool must leave as it was.
std::map<std::string, size_t> FilesOf(const std::string& folder) {
  std::map<std::string, size_t> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() != ".conf" && entry.path().extension() != ".recovered")
      files[entry.path().filename().string()] = std::hash<std::string>()(ReadWholeFile(entry.path().string()));
  return files;
}

std::string Utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// Keys typed, then what the pane shows once they have been taken.
struct Step {
  Step(std::vector<std::string> keys, std::string shown, bool literal = false, std::string gone = {})
      : keys(std::move(keys)), shown(std::move(shown)), literal(literal), gone(std::move(gone)) {}
  std::vector<std::string> keys;
  std::string shown;
  bool literal;      // the keys are text, typed as it stands
  std::string gone;  // and what it no longer shows
};

struct ToolCase {
  const char* name;
  const char* tool;
  const char* arguments;
  std::function<void(const std::string& folder)> files;  // put in the folder first
  std::vector<Step> change;  // a change made, then a dialog or a question left up
  const char* copy;          // the recovery copy, in the folder
  std::string kept;          // bytes the copy holds: the change
  std::vector<Step> again;   // at the next start, before the notice
};

std::string Gridmorph_capture() {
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
  EXPECT_TRUE(Write_capture_export(capture, {screen(u"SIGN ON", "Sign On"), screen(u"MAIN MENU", "Main Menu")}));
  return capture.bytes;
}

// A 2 by 2 picture of 24 bits.
std::string Small_bitmap() {
  std::string bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  bmp.resize(54, '\0');
  for (int row = 0; row < 2; ++row) bmp += std::string("\0\0\xff\0\0\xff\0\0", 8);
  return bmp;
}

const std::vector<ToolCase>& Cases() {
  static const std::vector<ToolCase> cases = {
      // Two screens imported (not saved) and the box saying so up.
      {"Gridmorph", "Gridmorph", "flow.qxtsc",
       [](const std::string& folder) { std::ofstream(folder + "/flow.qxtsc", std::ios::binary) << Gridmorph_capture(); },
       {{{}, "2 screen(s) were added."}},
       "REFORMAT.ALL.recovered",
       "Main Menu",
       {}},
      // A setting changed in its box, then File > Exit: the save question.
      {"Drovel", "Drovel", "TERMCFG.BIN", nullptr,
       {{{}, "was not found"},
        {{"Enter"}, "Folder: Colours"},
        {{"Home"}, "Bold background colour"},
        {{"Right"}, "- Colours"},
        {{"Down", "Down", "Right"}, "- 5250 foreground colour"},
        {{"Down", "Enter"}, "Enter a number from 0 to 16:"},
        {{"BSpace", "1", "3", "Enter"}, "      13"},
        {{"M-f"}, "Save As..."},
        {{"x"}, "Do you want to save the changes to TERMCFG.BIN?"}},
       "TERMCFG.BIN.recovered",
       "\x0D\x00",  // the colour record's value
       {{{}, "was not found"}, {{"Enter"}, ""}}},
      // A keyboard added, then File > Exit: the save question.
      {"Brantome", "Brantome", "", nullptr,
       {{{}, "[ New Keyboard ]"},
        {{"M-k"}, "Rename Keyboard"},
        {{"Enter"}, "Enter new keyboard name:"},
        {{"NIGHTKB"}, "NIGHTKB", true},
        {{"Enter"}, "NIGHTKB", false, "Enter new keyboard name:"},
        {{"M-f"}, "Reset Keyboard File"},
        {{"x"}, "Do you want to save the changes to EM3270.KB?"}},
       "EM3270.KB.recovered",
       "NIGHTKB",
       {}},
      // A group added, then Escape: "discard all changes?".
      {"Quillet", "Quillet", "", [](const std::string& folder) { std::ofstream(folder + "/TERMCFG.BIN"); },
       {{{}, "Add As Text..."},
        {{"M-g"}, "Group name:"},
        {{"Nightly"}, "Nightly_", true},
        {{"Enter"}, "Nightly", false, "Group name:"},
        {{"Escape"}, "Do you want to discard all changes?"}},
       "SCRIPTS.BIN.recovered",
       "Nightly",
       {}},
      // A new script typed in the text editor, its File menu open.
      {"Quillet's text editor", "Quillet", "", [](const std::string& folder) { std::ofstream(folder + "/TERMCFG.BIN"); },
       {{{}, "Add As Text..."},
        {{"M-x"}, "< Export... >"},
        {{"M-x"}, "< Add As Text... >"},
        {{"Enter"}, "Script( Script1 )"},
        {{"Down", "Down", "End"}, ""},
        {{" // kept by hand"}, "Return // kept by hand", true},
        {{"M-f"}, "Save As..."}},
       "Script1.qxt.recovered",
       Utf16("Return // kept by hand"),
       {}},
      // A host added and named, then OK: the box asking for its address.
      {"Yarrowby", "Yarrowby", "",
       [](const std::string& folder) {
         fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "termtype.dat", folder + "/termtype.dat");
       },
       {{{}, "[ Add ]"},
        {{"Tab"}, "< Add >"},
        {{"Enter"}, "New Host"},
        {{"Payroll"}, "Payroll_", true},
        {{"Enter"}, "Please enter a host address."}},
       "profiles.dat.recovered",
       "Payroll",
       {}},
      // A picture added to a new file, the Open dialog up for another.
      {"Lumquist", "Lumquist", "", [](const std::string& folder) { std::ofstream(folder + "/RED.BMP", std::ios::binary) << Small_bitmap(); },
       {{{}, "Select Yes to create a New file."},
        {{"Enter"}, "[ Add new bitmap ]"},
        {{"F6"}, "< Add new bitmap >"},
        {{"Enter"}, "Name:"},
        {{"RED.BMP"}, "RED.BMP", true},
        {{"Enter"}, "Pixel width:"},
        {{"Enter"}, "Name:"}},
       "RESOURCE.BIN.recovered",
       Utf16("RED"),
       {}},
  };
  return cases;
}

bool Take(Tmux& tmux, const Step& step) {
  if (!step.keys.empty()) {
    std::vector<std::string> keys = step.keys;
    if (step.literal) keys.insert(keys.begin(), "-l");
    if (!tmux.SendKeys(keys)) return false;
  }
  return WaitFor([&] {
    return (step.shown.empty() || tmux.Shows(step.shown)) && (step.gone.empty() || !tmux.Shows(step.gone));
  });
}

// Starts the tool, makes its change, ends it so and checks what it left.
void EndAndCheck(const ToolCase& c, const std::string& ending) {
  const std::string folder = MakeScratchFolder("ending");
  if (c.files) c.files(folder);
  pid_t tool = 0;
  std::map<std::string, size_t> before;
  {
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, c.tool, c.arguments, kTerminalSizes[1], why, folder)) << why;
    for (const Step& step : c.change) ASSERT_TRUE(Take(tmux, step)) << step.shown << "\n" << tmux.Capture();
    tool = ToolPid(tmux, c.tool);
    ASSERT_GT(tool, 0);
    before = FilesOf(folder);
    if (ending == "SIGTERM") {
      ASSERT_EQ(kill(tool, SIGTERM), 0);
      EXPECT_TRUE(WaitFor([&] { return ProcessEnded(tool); })) << "SIGTERM did not end it\n" << tmux.Capture();
    } else {
      tmux.Stop();
      EXPECT_TRUE(WaitFor([&] { return ProcessEnded(tool); })) << "the tool outlives its terminal";
    }
  }
  if (!ProcessEnded(tool)) kill(tool, SIGKILL);
  EXPECT_EQ(FilesOf(folder), before) << "a file was written that nobody asked for";
  const std::vector<std::string> kept = Recovered(folder);
  ASSERT_EQ(kept, std::vector<std::string>{c.copy});
  EXPECT_NE(ReadWholeFile(folder + "/" + c.copy).find(c.kept), std::string::npos) << "the change is kept";

  // The next start tells of it; ended so again with nothing changed, it
  // leaves the copy as it was.
  const std::string copy = ReadWholeFile(folder + "/" + c.copy);
  Tmux again;
  std::string why;
  ASSERT_TRUE(StartToolInTerminal(again, c.tool, c.arguments, kTerminalSizes[0], why, folder)) << why;
  for (const Step& step : c.again) ASSERT_TRUE(Take(again, step)) << step.shown << "\n" << again.Capture();
  EXPECT_TRUE(WaitFor([&] { return again.Shows("Changes that were not saved"); })) << again.Capture();
  tool = ToolPid(again, c.tool);
  ASSERT_GT(tool, 0);
  ASSERT_EQ(kill(tool, SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(tool); })) << "SIGTERM did not end the next start\n" << again.Capture();
  if (!ProcessEnded(tool)) kill(tool, SIGKILL);
  EXPECT_EQ(ReadWholeFile(folder + "/" + c.copy), copy) << "an ending with nothing changed replaced the copy";
}

TEST(EndingInTerminal, EachToolWithChangesAndAQuestionUpKeepsThemAndEndsOnAHangUpOrSigterm) {
  for (const ToolCase& c : Cases())
    for (const char* ending : {"hang-up", "SIGTERM"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + ending);
      EndAndCheck(c, ending);
    }
}

}  // namespace
}  // namespace qx::test
