// "Current Config" on a connected session of each type, on the text display
// (tmux 80x24), by keys alone: the sheet of the session's host opens with
// the focus on a control, Tab goes round every control of every page and
// never sticks, Ctrl+PgDn turns the pages round, a check box changed with
// Space is kept by Return, and Escape leaves the sheet with the menu
// working again. The hosts are loopback peers: the recorded 5250 and 3270
// sign-ons, a shell behind telnetd for VT and HP, a page for WEB.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/client/frontends/dialogs_in_terminal.h"
#include "tests/platform/inet/inet_test.h"

namespace qx::test {
namespace {

struct ConnectedType {
  const char* name;
  const char* terminalType;
  const char* shown;  // what the host's first screen shows
};

const ConnectedType kConnectedTypes[] = {
    {"5250", "IBM-3477-FC", "Sign On"},
    {"3270", "IBM-3278-2", "ENTER USERID"},
    {"VT", "VT220", "QX-READY"},
    {"HP", "HP", "QX-READY"},
    {"WEB", "WEB", "Parcel desk"},
};

constexpr char kFrame[] = "\u2500 host Settings \u2500";

class CurrentConfigInTerminal : public DialogsInTerminal, public ::testing::WithParamInterface<ConnectedType> {
 protected:
  // The profile "host" of the type, connected, its first screen shown.
  void StartConnectedHost() {
    const ConnectedType& type = GetParam();
    const std::string name = type.name;
    unsigned short port = 0;
    std::vector<std::string> more;
    if (name == "5250" || name == "3270") {
      port = hosts_.Replay(name == "5250" ? "tn5250/login.yml" : "tn3270/login.yml");
      if (!port) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
    } else if (name == "WEB") {
      ASSERT_TRUE(web_.Start({"--root", QX_SOURCE_DIR "/tests/client/frontends/web_pages"})) << web_.Failure();
      port = web_.Port();
      more.push_back("szWebAddress=http://127.0.0.1:" + std::to_string(port) + "/index.html");
    } else {
      port = hosts_.Telnetd("stty raw -echo\necho QX-READY\nsleep 600\n");
      if (!port) GTEST_FAIL() << kMissingHost;
    }
    device_.Profiles({{"host", "127.0.0.1", port, type.terminalType, more}});
    Start({"/profile", "host"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(type.shown); })) << tmux_.Capture() << hosts_.Log();
  }
  // The sheet's marked tab: the bracketed name on the row below its frame.
  std::string CurrentPage() {
    const std::vector<std::string> rows = tmux_.Rows();
    for (size_t row = 0; row + 1 < rows.size(); ++row) {
      if (rows[row].find(kFrame) == std::string::npos) continue;
      const std::string& strip = rows[row + 1];
      const size_t open = strip.find('['), close = strip.find(']', open == std::string::npos ? 0 : open);
      if (open == std::string::npos || close == std::string::npos) return {};
      return strip.substr(open + 1, close - open - 1);
    }
    return {};
  }
  // Tab round the page's controls until the focus is back where it began:
  // each Tab moves the cursor, which stays shown inside the sheet. The
  // places the focus stood on.
  std::vector<std::string> TabRound() {
    std::vector<std::string> places = {tmux_.Cursor()};
    for (int step = 0; step < 60; ++step) {
      const std::string before = tmux_.Cursor();
      tmux_.SendKeys({"Tab"});
      if (!WaitFor([&] { return tmux_.Cursor() != before; })) {
        ADD_FAILURE() << "Tab stays at " << before << " on " << CurrentPage() << ":\n" << tmux_.Capture();
        return places;
      }
      EXPECT_TRUE(tmux_.CursorShown() && tmux_.Shows(kFrame)) << tmux_.Capture();
      if (tmux_.Cursor() == places.front()) return places;
      places.push_back(tmux_.Cursor());
    }
    ADD_FAILURE() << "Tab never came back to " << places.front() << " on " << CurrentPage() << ":\n"
                  << tmux_.Capture();
    return places;
  }
  // Whether the focused control is a check box: its mark, between brackets,
  // under the cursor.
  bool OnACheckBox() {
    const std::string row = CursorRow();
    return row.find("[ ] ") != std::string::npos || row.find("[x] ") != std::string::npos;
  }

  WebServer web_;
};

TEST_P(CurrentConfigInTerminal, EveryPageIsWalkedByKeysAndAChangeIsKept) {
  StartConnectedHost();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Choose("Current Config"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(kFrame); })) << tmux_.Capture();
  ASSERT_TRUE(WaitFor([&] { return tmux_.CursorShown() && !CurrentPage().empty(); }))
      << "no focus:\n" << tmux_.Capture();

  // Every page, every control; the first check box met is remembered.
  std::vector<std::string> pages = {CurrentPage()};
  std::string checkPage, checkRow;
  for (int turn = 0; turn < 20; ++turn) {
    SCOPED_TRACE("page " + pages.back());
    const std::vector<std::string> places = TabRound();
    EXPECT_GE(places.size(), 3u) << "a control, the tabs, OK and Cancel:\n" << tmux_.Capture();
    for (size_t place = 0; checkRow.empty() && place < places.size(); ++place) {
      if (OnACheckBox()) {
        checkPage = pages.back();
        checkRow = CursorRow();
        break;
      }
      const std::string before = tmux_.Cursor();
      tmux_.SendKeys({"Tab"});
      WaitFor([&] { return tmux_.Cursor() != before; });
    }
    const std::string before = pages.back();
    tmux_.SendKeys({"C-NPage"});
    ASSERT_TRUE(WaitFor([&] { return !CurrentPage().empty() && CurrentPage() != before; }))
        << "Ctrl+PgDn stays on " << before << ":\n" << tmux_.Capture();
    if (CurrentPage() == pages.front()) break;
    pages.push_back(CurrentPage());
  }
  ASSERT_FALSE(checkRow.empty()) << "no check box on " << ::testing::PrintToString(pages);

  // The check box changed with Space, applied with Return, is so when the
  // sheet opens again; put back the same way.
  const bool wasChecked = checkRow.find("[x] ") != std::string::npos;
  const std::string label = checkRow.substr(checkRow.find("] ") + 2, 20);
  const auto shownChecked = [&] {
    for (const std::string& row : tmux_.Rows())
      if (row.find("] " + label) != std::string::npos) return row.find("[x] " + label) != std::string::npos;
    return !wasChecked;  // not on this page
  };
  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE(label + (change ? ", put back" : ", changed"));
    const bool want = change ? wasChecked : !wasChecked;
    while (CurrentPage() != checkPage) {
      const std::string before = CurrentPage();
      tmux_.SendKeys({"C-NPage"});
      ASSERT_TRUE(WaitFor([&] { return CurrentPage() != before; })) << tmux_.Capture();
    }
    for (int step = 0; step < 60 && CursorRow().find("] " + label) == std::string::npos; ++step) {
      const std::string before = tmux_.Cursor();
      tmux_.SendKeys({"Tab"});
      WaitFor([&] { return tmux_.Cursor() != before; });
    }
    ASSERT_NE(CursorRow().find("] " + label), std::string::npos) << tmux_.Capture();
    tmux_.SendKeys({"Space"});
    ASSERT_TRUE(WaitFor([&] { return shownChecked() == want; })) << "Space changes nothing:\n" << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows(kFrame); })) << "Return left it open:\n" << tmux_.Capture();
    ASSERT_TRUE(Choose("Current Config"));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(kFrame) && !CurrentPage().empty(); })) << tmux_.Capture();
    while (CurrentPage() != checkPage) {
      const std::string before = CurrentPage();
      tmux_.SendKeys({"C-NPage"});
      ASSERT_TRUE(WaitFor([&] { return CurrentPage() != before; })) << tmux_.Capture();
    }
    EXPECT_EQ(shownChecked(), want) << "Return did not keep it:\n" << tmux_.Capture();
  }

  // Escape leaves, and the menu works again.
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows(kFrame); })) << "Escape left it open:\n" << tmux_.Capture();
  tmux_.SendKeys({"C-]"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); })) << "no menu:\n" << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(GetParam().shown); })) << tmux_.Capture();
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, CurrentConfigInTerminal, ::testing::ValuesIn(kConnectedTypes),
                         [](const auto& type) { return std::string(type.param.name); });

}  // namespace
}  // namespace qx::test
