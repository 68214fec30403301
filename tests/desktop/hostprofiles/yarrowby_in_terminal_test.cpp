// Yarrowby on the text display in a terminal in memory (tmux), worked with
// keys alone as a person does from docs/desktop-tools.md: its frame keeps
// one size whatever page or host it shows, the pages' explanations and the
// names of fields read whole, the move buttons show their arrows, and the
// arrows on the tab strip reach every page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/desktop/common/tool_in_terminal.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// The frame's top row: its width is the frame's.
std::string TopRow(Tmux& tmux) {
  for (const std::string& row : tmux.Rows())
    if (row.find("Yarrowby") != std::string::npos) return row;
  return {};
}

TEST(YarrowbyInTerminal, APersonWalksEveryPageByKeys) {
  // The two sizes a person is likely to have.
  for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{132, 43}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::string folder = MakeScratchFolder("yarrowbyterm");
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "termtype.dat", fs::path(folder) / "termtype.dat");
    Tmux tmux;
    std::string why;
    ASSERT_TRUE(StartToolInTerminal(tmux, "Yarrowby", "/cfg", size, why, folder)) << why;
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Add a host with Add"); })) << tmux.Capture();
    const std::string frame = TopRow(tmux);
    // Add, the VT220 terminal type (V in the list), an address.
    ASSERT_TRUE(tmux.SendKeys({"M-a"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("Alias:"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Tab", "Tab", "Tab"}));
    ASSERT_TRUE(tmux.SendKeys({"V"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("VT220"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"BTab", "BTab"}));
    ASSERT_TRUE(tmux.SendKeys({"-l", "127.0.0.1"}));
    ASSERT_TRUE(WaitFor([&] { return tmux.Shows("127.0.0.1_"); })) << tmux.Capture();
    // A host chosen, the frame is the one it was (at 132x43 it widened
    // from 100 to 106 columns).
    EXPECT_EQ(TopRow(tmux), frame) << tmux.Capture();
    // The four move buttons show their arrows; none its tip's words.
    EXPECT_FALSE(tmux.Shows("Move to the bottom")) << tmux.Capture();
    for (const char* arrow : {"\u21C8", "\u2191", "\u2193", "\u21CA"}) EXPECT_TRUE(tmux.Shows(arrow)) << arrow;
    // Back past the alias to the tab strip; each Right shows the next
    // page, with what it says whole. The arrows stopped at a page that took
    // the focus.
    ASSERT_TRUE(tmux.SendKeys({"BTab", "BTab"}));
    const auto onStrip = [&] {
      const std::string at = tmux.Cursor();
      const std::vector<std::string> rows = tmux.Rows();
      const size_t row = static_cast<size_t>(std::atoi(at.c_str() + at.find(',') + 1));
      return row < rows.size() && rows[row].find("[Host]") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(onStrip)) << tmux.Capture();
    const struct {
      const char* tab;
      std::vector<const char*> whole;  // texts that read whole on the page
    } pages[] = {
        {"[Proxy Server 1]", {"Write %XX for a byte", "a percent sign."}},
        {"[VT]", {"Terminal type sent: ", "own name)."}},
        {"[Automatic Login]", {}},
        {"[Automatic Launch]", {"terminal starts."}},
        {"[WAN]", {}},
        {"[Configuration]", {"common one."}},
    };
    for (const auto& page : pages) {
      SCOPED_TRACE(page.tab);
      ASSERT_TRUE(tmux.SendKeys({"Right"}));
      ASSERT_TRUE(WaitFor([&] { return tmux.Shows(page.tab); })) << tmux.Capture();
      for (const char* text : page.whole) EXPECT_TRUE(tmux.Shows(text)) << text << "\n" << tmux.Capture();
      EXPECT_EQ(TopRow(tmux), frame) << "the frame changed its size\n" << tmux.Capture();
    }
    // Cancel leaves, nothing written.
    ASSERT_TRUE(tmux.SendKeys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return tmux.EndedWell(); })) << tmux.Capture();
    EXPECT_FALSE(fs::exists(fs::path(folder) / "profiles.dat"));
  }
}

}  // namespace
}  // namespace qx::test
