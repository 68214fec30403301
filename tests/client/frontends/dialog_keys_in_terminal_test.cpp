// Every dialog the options menu reaches on an unconnected session, on the
// text display (tmux), left with keys alone for a host of each session type
// (the settings sheets and their pages follow the host's type): it opens with the focus
// on a control the person can use, Tab moves on, Escape closes it as Cancel
// and Return closes a sheet as OK, and the menu key works again afterwards.
// A terminal that hangs up under a dialog ends the client; boxes shown at
// once take a key each; the menu key typed right after the Return that
// answers a box opens the menu; a sheet's tabs are all seen at 80x24; the
// list that chooses a host for its settings says so.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/client/frontends/dialogs_in_terminal.h"
#include "tests/client/frontends/menu_dialogs.h"

namespace qx::test {
namespace {

class DialogKeysInTerminal : public DialogsInTerminal {
 protected:
  // One profile "host" of the type, the client started without connecting
  // ("/profile" of a host that is not there, which it says in a box).
  void StartUnconnected(const SessionType& type, int columns = 80, int rows = 24) {
    device_.Profiles({{"host", "127.0.0.1", 23, type.terminalType, type.more}});
    Start({"/profile", "nobody"}, columns, rows);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[Enter] to Connect"); })) << tmux_.Capture();
  }
  // Takes the menu's item and answers its password when asked for it.
  ::testing::AssertionResult Open(const char* item, const char* password, const std::string& frame) {
    if (!Choose(item)) return ::testing::AssertionFailure() << item << " is not in the menu:\n" << tmux_.Capture();
    if (password && WaitFor([&] { return tmux_.Shows("\u2500 Password \u2500") || tmux_.Shows(frame); }) &&
        tmux_.Shows("\u2500 Password \u2500") && !Password(password))
      return ::testing::AssertionFailure() << "no password for " << item << ":\n" << tmux_.Capture();
    if (!WaitFor([&] { return tmux_.Shows(frame); }))
      return ::testing::AssertionFailure() << frame << " does not show:\n" << tmux_.Capture();
    return ::testing::AssertionSuccess();
  }
  // The menu key opens the menu, and Escape closes it: nothing holds the
  // keys any more.
  ::testing::AssertionResult TheMenuOpensAndCloses() {
    tmux_.SendKeys({"C-]"});
    if (!WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); }))
      return ::testing::AssertionFailure() << "no menu:\n" << tmux_.Capture();
    tmux_.SendKeys({"Escape"});
    if (!WaitFor([&] { return !tmux_.Shows("\u2500 Options \u2500"); }))
      return ::testing::AssertionFailure() << "the menu stays:\n" << tmux_.Capture();
    return ::testing::AssertionSuccess();
  }
};

class EveryDialogByKeys : public DialogKeysInTerminal, public ::testing::WithParamInterface<SessionType> {};

TEST_P(EveryDialogByKeys, EachOpensOnAUsableControlAndIsLeftWithEscapeOrReturn) {
  StartUnconnected(GetParam());
  if (HasFatalFailure()) return;
  for (const MenuDialog& item : kMenuDialogs) {
    for (const char* leave : {"Escape", "Enter"}) {
      if (std::string(leave) == "Enter" && !item.sheet) continue;
      SCOPED_TRACE(std::string(item.item) + ", left with " + leave);
      const std::string frame = std::string("\u2500 ") + item.title + " \u2500";
      ASSERT_TRUE(Open(item.item, item.password, frame));
      // The focus stands on a control: the terminal shows the cursor there.
      EXPECT_TRUE(WaitFor([&] { return tmux_.CursorShown(); })) << "no focus:\n" << tmux_.Capture();
      tmux_.SendKeys({"Tab"});
      EXPECT_TRUE(WaitFor([&] { return tmux_.CursorShown() && tmux_.Shows(frame); }))
          << "the focus left with Tab:\n" << tmux_.Capture();
      tmux_.SendKeys({leave});
      EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows(frame); })) << leave << " left it open:\n" << tmux_.Capture();
      if (tmux_.Shows(frame)) {
        // Out by the mouse, as the person had to, so that the walk goes on.
        Click_on_text(tmux_, "[ Cancel ]", 2);
        ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows(frame); })) << tmux_.Capture();
      }
      EXPECT_TRUE(TheMenuOpensAndCloses());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, EveryDialogByKeys, ::testing::ValuesIn(kSessionTypes),
                         [](const auto& type) { return std::string(type.param.name); });

// A terminal that hangs up (its tmux server killed, as a closed terminal
// window or a lost ssh link does) while a dialog, a box or the menu waits
// for the person ends the client through its own close, whatever was open.
class HangUpInTerminal : public DialogKeysInTerminal,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HangUpInTerminal, TheClientEndsThroughItsClose) {
  const std::string open = GetParam().first;
  if (open == "box") {
    StartConnected();
  } else {
    StartUnconnected(kSessionTypes[std::string(GetParam().second) == "WEB" ? 4 : 2]);
  }
  if (HasFatalFailure()) return;
  if (open == "sheet") {
    ASSERT_TRUE(Open("Emulation", "DRAVEN", "\u2500 host Settings \u2500"));
  } else if (open == "box") {
    ASSERT_TRUE(Open("Disconnect Session 1", nullptr, "Are you sure you want to disconnect session 1?"));
  } else {
    tmux_.SendKeys({"C-]"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture();
  }
  const pid_t client = Client_in_terminal_pid(pidFile_);
  ASSERT_GT(client, 0);
  tmux_.Stop();
  // Gone, or a zombie nobody has reaped yet.
  const auto ended = [&] {
    if (kill(client, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(client) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "Z";
  };
  EXPECT_TRUE(WaitFor(ended, 60)) << "the client runs on after its terminal went";
  EXPECT_TRUE(device_.Logged("WM_CLOSE")) << "it did not end through its close:\n" << device_.Log();
}

INSTANTIATE_TEST_SUITE_P(WhatIsOpen, HangUpInTerminal,
                         ::testing::Values(std::pair{"sheet", "WEB"}, std::pair{"sheet", "VT"},
                                           std::pair{"box", "VT"}, std::pair{"menu", "VT"}),
                         [](const auto& open) { return std::string(open.param.first) + open.param.second; });

// A notice (the program folder's profiles.dat replaced the one in Config/)
// and a box (that file is damaged) shown at once: the notice lies inside
// the terminal, and each takes a key of its own, so that the box is read.
TEST_F(DialogKeysInTerminal, ANoticeOverABoxIsInsideTheTerminalAndTakesItsOwnKey) {
  device_.Profiles({{"first", "127.0.0.1", 23, "VT220"}, {"second", "127.0.0.1", 24, "VT220"}});
  // A section without its alias and terminal type: the file is damaged.
  std::ofstream(device_.ProgramFolder() + "/profiles.dat", std::ios::binary)
      << "[profile]\r\nserver_alias_name=kept\r\nserver_ip_address=127.0.0.1\r\nport_number=23\r\n"
         "telnet_terminal_type=VT220\r\n[profile]\r\nserver_ip_address=127.0.0.2\r\n";
  Start({});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("which held 2 profiles") && tmux_.Shows("\u2500 Damaged File \u2500"); }))
      << tmux_.Capture();
  // Each row of the notice ends with its frame inside the 80 columns.
  for (const std::string& row : tmux_.Rows()) {
    if (row.find("which held 2 profiles") == std::string::npos) continue;
    const size_t end = row.find_last_not_of(' ');
    EXPECT_EQ(row.compare(end + 1 - 3, 3, "\u2502"), 0) << "cut at the edge:\n" << tmux_.Capture();
  }
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("which held 2 profiles"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("\u2500 Damaged File \u2500")) << "one key took both away:\n" << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("is damaged")) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Damaged File \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(TheMenuOpensAndCloses());
}

// The Return that answers a box and the menu key typed at once, before the
// client has taken either (a person quick on the keys, a test that sends
// the menu key as soon as the screen behind the box shows): the box goes
// and the menu opens. The menu key overtook the Return, found the box
// still up and was lost. The WEB host is the one it was lost on first.
TEST_F(DialogKeysInTerminal, TheMenuKeyTypedRightAfterTheReturnThatClosesABoxOpensTheMenu) {
  device_.Profiles({{"host", "127.0.0.1", 23, kSessionTypes[4].terminalType, kSessionTypes[4].more}});
  Start({"/profile", "nobody"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter", "C-]"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture() << device_.Log();
  EXPECT_FALSE(tmux_.Shows("< OK >")) << tmux_.Capture();
  EXPECT_FALSE(device_.Logged("a box waits for its answer")) << device_.Log();
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture();
}

// A host's settings sheet with every page (from Host Profiles, Edit,
// Config) at 80x24 and 132x43: Ctrl+PgDn turns the pages round, and on
// each the strip shows the current tab in brackets.
class TabsInTerminal : public DialogKeysInTerminal, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TabsInTerminal, EveryTabIsSeenAndTheCurrentOneMarked) {
  StartUnconnected(kSessionTypes[2], GetParam().first, GetParam().second);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Open("Host Profiles", "PLUMOX", "\u2500 Host Profiles \u2500"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[ Add ]"); })) << tmux_.Capture();
  // The list has the focus with its host chosen at once, and Return is Edit.
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("host") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Host Profile \u2500") && tmux_.Shows("Config"); }))
      << tmux_.Capture();
  ASSERT_TRUE(Click_on_text(tmux_, "[ Config ]", 3));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 host Settings \u2500"); })) << tmux_.Capture();
  // The bracketed tab of the strip's row, empty when none is.
  const auto current = [&] {
    for (const std::string& row : tmux_.Rows()) {
      const size_t open = row.find('['), close = row.find(']', open == std::string::npos ? 0 : open);
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string name = row.substr(open + 1, close - open - 1);
      if (row.find("Code Pages") != std::string::npos || row.find("\u25C2") != std::string::npos ||
          row.find("\u25B8") != std::string::npos)
        return name;
    }
    return std::string();
  };
  std::vector<std::string> seen;
  ASSERT_TRUE(WaitFor([&] { return current() == "Code Pages"; })) << tmux_.Capture();
  seen.push_back("Code Pages");
  for (int step = 0; step < 20; ++step) {
    const std::string before = seen.back();
    tmux_.SendKeys({"C-NPage"});
    EXPECT_TRUE(WaitFor([&] { return !current().empty() && current() != before; }))
        << "after " << before << " no tab is marked:\n" << tmux_.Capture();
    const std::string now = current();
    if (now == seen.front() || now.empty()) break;
    seen.push_back(now);
  }
  EXPECT_GE(seen.size(), 10u) << "the tabs seen: " << ::testing::PrintToString(seen);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
  for (const char* tab : {"Screen Font", "Keys", "VT Options", "Sounds"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), tab), seen.end()) << tab << ::testing::PrintToString(seen);
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 host Settings \u2500"); })) << tmux_.Capture();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TabsInTerminal, ::testing::Values(std::pair{80, 24}, std::pair{132, 43}),
                         [](const auto& size) {
                           return std::to_string(size.param.first) + "x" + std::to_string(size.param.second);
                         });

// With several profiles, Emulation first asks whose settings to edit: the
// list says so, and Return opens that host's sheet; the session's own host
// stays as it was, so that the connection chooser marks it again.
TEST_F(DialogKeysInTerminal, TheListBeforeEmulationSaysItChoosesTheHostsSettings) {
  device_.Profiles({{"first", "127.0.0.1", 23, "VT220"}, {"second", "127.0.0.1", 24, "IBM-3179-2"}});
  Start({"/profile", "nobody"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[Enter] to Connect"); })) << tmux_.Capture();
  ASSERT_TRUE(Open("Emulation", "DRAVEN", "\u2500 Host Settings \u2500"));
  EXPECT_TRUE(tmux_.Shows("< Edit >")) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("Select")) << tmux_.Capture();
  tmux_.SendKeys({"Down"});
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("second") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 second Settings \u2500"); })) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("second Settings"); })) << tmux_.Capture();
  // The connection chooser: "Select Host", nothing of the settings' list.
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Select Host \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("< Select >")) << tmux_.Capture();
  EXPECT_EQ(CursorRow().find("second"), std::string::npos) << "the settings' choice became the session's host:\n"
                                                           << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Select Host"); })) << tmux_.Capture();
}

}  // namespace
}  // namespace qx::test
