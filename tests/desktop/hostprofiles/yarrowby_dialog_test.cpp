// The host list dialog driven through automation: page sets, keep levels,
// the move buttons, add and delete, OK's checks and the page requests.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

#include "platform/core/cmdline.h"
#include "platform/display/display.h"
#include "platform/fs/fs.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"
#include "tests/support/sheet_clicks.h"

namespace yarrowby::test {
namespace {

using Names = std::vector<std::string>;
using qx::ui::ChooseItem;
using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::SelectedItem;

// Taking the field as an array reference refuses a plain pointer. The text is copied with its
// terminator, so both together must fit in N units: u"fg1.example" takes 12, eleven characters and
// the zero. The byte copy relies on WCHAR being as wide as char16_t.
template <size_t N>
void Set(WCHAR (&field)[N], const char16_t* text) {
  std::u16string value(text);
  std::memcpy(field, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
}

class YarrowbyDialogTest : public YarrowbyTest {};

// Besides the names, the order of the pages is compared. Entered servers decide how many server
// pages there are: no server gives one page, server 1 gives two, both give three, and server 2
// without server 1 still gives one. SSH without a tunnel drops CPropertiesAutoLogin, while SSH
// with a tunnel keeps it beside CPropertiesSshAutoLogin.
TEST_F(YarrowbyDialogTest, EachKindOfHostGetsItsPages) {
  struct Case {
    const char16_t* type;
    bool ssh, tunnel, server1, server2;
    PageOptions options;
    Names pages;
  };
  PageOptions all;
  all.showCfgPage = all.showLanguagePage = true;
  // With the modem page switched off, the row's expected list is the one that lacks
  // CPropertiesWan.
  PageOptions noModem;
  noModem.showModemPage = false;
  const std::vector<Case> cases = {
      {u"VT100", false, false, false, false, {},
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesVT", "CPropertiesAutoLogin", "CPropertiesAutoLaunch",
        "CPropertiesWan"}},
      {u"VT220", true, false, true, false, {},
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesFerrogate", "CPropertiesSSH", "CPropertiesProxy",
        "CPropertiesVT", "CPropertiesAutoLaunch", "CPropertiesWan", "CPropertiesSshAutoLogin"}},
      {u"VT220", true, true, true, true, noModem,
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesFerrogate", "CPropertiesFerrogate", "CPropertiesSSH",
        "CPropertiesProxy", "CPropertiesVT", "CPropertiesAutoLogin", "CPropertiesAutoLaunch",
        "CPropertiesSshAutoLogin"}},
      {u"IBM-3179-2", false, false, false, false, all,
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesLanguage", "CPropertiesIBM5250",
        "CPropertiesAutoLoginIBM", "CPropertiesAutoLaunch", "CPropertiesWan", "CPropertiesCfg"}},
      // The page tests keep the type's case.
      {u"ibm-3179-2", false, false, false, false, {},
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesVT", "CPropertiesAutoLogin", "CPropertiesAutoLaunch",
        "CPropertiesWan"}},
      {u"IBM-3278-2", false, false, false, true, {},
       {"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesIBM3270", "CPropertiesAutoLoginIBM",
        "CPropertiesAutoLaunch", "CPropertiesWan"}},
      {u"web", false, false, true, false, all,
       {"CPropertiesHostWeb", "CPropertiesWebProxy", "CPropertiesWebProxy", "CPropertiesWebFilter",
        "CPropertiesWebInsert", "CPropertiesAutoLaunch", "CPropertiesWan", "CPropertiesCfg"}},
  };
  // One fixture serves all rows, so both lists are emptied before each. Hosts and blobs are
  // matched by position, and clearing just one of them would leave the next row's host beside an
  // earlier row's blob.
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = AddHost(u"h", c.type);
    host.bSshEnable = c.ssh;
    host.connection.bSshTunnel = c.tunnel;
    // The row's bool becomes 0 or 1 in the type field, where 0 means that no server is entered.
    host.servers[0].Ferrogate_nType = c.server1;
    host.servers[1].Ferrogate_nType = c.server2;
    // Both lists are filled inside the callback and checked after the dialog has closed. Left
    // empty by a callback that never ran, they would match no row.
    Names shown, none;
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          // Read before a line is chosen: with no host selected the sheet holds just the
          // information page.
          none = Pages(dlg);
          ChooseItem(dialog, kHostList, 0);
          shown = Pages(dlg);
        },
        c.options);
    EXPECT_EQ(none, Names{"CPropertiesInfo"});
    EXPECT_EQ(shown, c.pages) << qx::NarrowUtf8(c.type);
  }
}

// The sheet inside the dialog, on the desktop's screen: every control of
// every page a host shows takes a click on its centre.
TEST_F(YarrowbyDialogTest, EveryControlOfEveryPageTakesItsClick) {
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  PageOptions all;
  all.showCfgPage = all.showLanguagePage = true;
  for (const char16_t* type : {u"VT220", u"IBM-3179-2", u"web"}) {
    SCOPED_TRACE(qx::NarrowUtf8(type));
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = AddHost(u"h", type);
    host.bSshEnable = true;
    // Entering both servers brings in the further server pages, so their controls are clicked as
    // well.
    host.servers[0].Ferrogate_nType = host.servers[1].Ferrogate_nType = 1;
    // The placeholder makes the test fail if the callback never runs; an empty list would look
    // like a sheet without missed controls.
    Names missed{"not opened"};
    size_t pages = 0;
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          ChooseItem(dialog, kHostList, 0);
          pages = Pages(dlg).size();
          missed = qx::test::Controls_missing_their_click(dlg.m_sheet.m_hWnd);
        },
        all);
    // Guards the next check: a sheet with hardly any pages would also report nothing missed.
    EXPECT_GT(pages, 5u);
    EXPECT_EQ(missed, Names{});
  }
  // Puts the default headless screen back for the tests that follow. The checks above are EXPECTs,
  // which do not return, so this line is reached after a failed check too.
  qx::display::Use(qx::display::MakeHeadless());
}

// Alt+A and Alt+D reach Add and Delete whatever page is shown: no page
// marks either letter (the host page's tunnel address took Alt+D to a
// check box while its own field was greyed).
TEST_F(YarrowbyDialogTest, AltAAndAltDReachAddAndDeleteOnEveryPage) {
  // Tells whether the first marked letter of a control's text is the given one. A doubled
  // ampersand is a literal one and is stepped over: in "R&&D &Add" the pair at 1 and 2 is skipped,
  // then the mark at 5 gives 'A', so the answer is true for 'a' and false for 'd'.
  auto marks = [](HWND control, char16_t letter) {
    WCHAR text[128] = {};
    const std::u16string shown(text, static_cast<size_t>(GetWindowTextW(control, text, 128)));
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
      if (shown[i] != u'&') continue;
      // Setting bit 0x20 turns an ASCII capital into its small letter (0x41 to 0x61), so the
      // letter passed in must be lower case.
      if (shown[i + 1] != u'&') return (shown[i + 1] | 0x20) == letter;
      ++i;
    }
    return false;
  };
  // Sends an Alt+letter through the dialog's own keyboard handling. Bit 29 of lParam is the flag
  // that says Alt is held, and the message is addressed to the window with the focus, so the focus
  // must already be inside the dialog. The result is true when the dialog took the message.
  auto altKey = [](HWND dialog, char16_t letter) {
    MSG msg{GetFocus(), WM_SYSCHAR, letter, 1 << 29, 0, {}};
    return IsDialogMessageW(dialog, &msg) != FALSE;
  };
  PageOptions all;
  all.showCfgPage = all.showLanguagePage = true;
  for (const char16_t* type : {u"VT220", u"IBM-3179-2", u"web"}) {
    SCOPED_TRACE(qx::NarrowUtf8(type));
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    // Made into a string first, because comparing the two char16_t pointers would compare
    // addresses and not the text.
    const bool web = std::u16string(type) == u"web";
    HostBody& host = web ? AddWebHost(u"h") : AddHost(u"h", type);
    host.bSshEnable = std::u16string(type) == u"VT220";
    // Cleared as the callback's first step, so the placeholder survives, and fails the check
    // below, if the dialog never opened.
    Names marked{"not opened"};
    int afterAdd = 0, afterDelete = 0;
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          marked.clear();
          ChooseItem(dialog, kHostList, 0);
          const size_t pages = Pages(dlg).size();
          for (size_t index = 0; index < pages; ++index) {
            // The page is shown and its pending messages are handled before its controls are read,
            // because the scan counts visible controls and a page not yet shown has none. Greyed
            // controls stay in the scan, since they are visible too.
            SendMessageW(dlg.m_sheet.m_hWnd, PSM_SETCURSEL, index, 0);
            qx::test::Handle_pending_messages(dlg.m_sheet.m_hWnd);
            HWND page = PageWindow(dialog);
            for (HWND control = GetWindow(page, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT))
              for (char16_t letter : {u'a', u'd'})
                if (IsWindowVisible(control) && marks(control, letter))
                  marked.push_back(ActivePage(dlg) + ": " + std::to_string(GetDlgCtrlID(control)));
          }
          // On the host page, with the focus in its first field.
          SendMessageW(dlg.m_sheet.m_hWnd, PSM_SETCURSEL, 0, 0);
          qx::test::Handle_pending_messages(dlg.m_sheet.m_hWnd);
          // With no starting control, GetNextDlgTabItem gives the page's first tab stop. The focus
          // has to be in the page here, as that is where a letter marked on the page would compete
          // with the dialog's buttons.
          SetFocus(GetNextDlgTabItem(PageWindow(dialog), nullptr, FALSE));
          EXPECT_TRUE(altKey(dialog, u'a'));
          afterAdd = qx::ui::ItemCount(dialog, kHostList);
          EXPECT_TRUE(altKey(dialog, u'd'));
          afterDelete = qx::ui::ItemCount(dialog, kHostList);
        },
        all);
    EXPECT_EQ(marked, Names{});
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{});
    // One host at the start, two after Alt+A, one again after Alt+D.
    EXPECT_EQ(afterAdd, 2);
    EXPECT_EQ(afterDelete, 1);
  }
}

TEST_F(YarrowbyDialogTest, ASecondProxyServerAddsPageThreeAndKeepsTheUserOnPageTwo) {
  HostBody& host = AddHost(u"h", u"VT220");
  // Server 1 is complete with type, address and port, so the list starts with two server pages,
  // and server 2's page is at place 2 behind the host page and server 1's.
  host.servers[0].Ferrogate_nType = 2;
  Set(host.servers[0].Ferrogate_szAddr, u"fg1.example");
  host.servers[0].Ferrogate_nPort = 4430;
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    ChooseItem(dialog, kHostList, 0);
    ASSERT_TRUE(qx::ui::SelectPage(dlg.m_sheet.m_hWnd, 2));  // proxy server 2
    // The window handles are kept to compare after the request: a page taken out and made again
    // would come back with another window.
    const HWND hostPage = dlg.m_pageHost.m_hWnd, serverPage = dlg.m_pageServer[1].m_hWnd;
    ASSERT_NE(serverPage, nullptr);
    ChooseItem(serverPage, 1029, 4);  // the page's type list sends request 5 for server 2
    // The list's item and the stored type are different numbers: choosing item 4 stores type 1.
    // The page writes straight into the host's body, which is why the reference taken before the
    // dialog opened sees it.
    EXPECT_EQ(host.servers[1].Ferrogate_nType, 1);
    EXPECT_EQ(Pages(dlg), (Names{"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesFerrogate",
                                 "CPropertiesFerrogate", "CPropertiesVT", "CPropertiesAutoLogin",
                                 "CPropertiesAutoLaunch", "CPropertiesWan"}));
    // The new server page goes in behind the current one, so the user's page keeps place 2
    // although the list has grown.
    EXPECT_EQ(dlg.m_sheet.GetActiveIndex(), 2);
    // The kept pages were neither removed nor made again.
    EXPECT_EQ(dlg.m_pageHost.m_hWnd, hostPage);
    EXPECT_EQ(dlg.m_pageServer[1].m_hWnd, serverPage);
    EXPECT_EQ(qx::ui::FocusedControl(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd)), 1029);
    // A full rebuild (request 6) starts again at the first place, once the
    // page it leaves is complete.
    qx::ui::SetControlText(serverPage, 1015, u"fg2.example");
    ::SendMessageW(dialog, WM_APP, kRequestSshToggled, 0);
    // Unlike the server request above, which left the user at place 2, this one moves to the host
    // page and puts the focus in that page's control 1044.
    EXPECT_EQ(dlg.m_sheet.GetActiveIndex(), 0);
    EXPECT_EQ(qx::ui::FocusedControl(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd)), 1044);
    // Codes past 8 do nothing.
    EXPECT_EQ(::SendMessageW(dialog, WM_APP, 9, 0), 0);
  });
}

TEST_F(YarrowbyDialogTest, MoveButtonsFollowTheSelectionAndMoveHostsWithTheirBlobs) {
  for (const char16_t* alias : {u"a", u"b", u"c", u"d"}) AddHost(alias, u"VT100");
  // Each host gets a blob of a single letter, A to D, so the order of the blobs can be read off
  // after the moves. one.bin is written anew before each load, and the block number n ties the
  // blob to the host at that place.
  for (int n = 0; n < 4; ++n) {
    const std::string bytes(1, char('A' + n));
    WriteHostFile(CurrentFile("one.bin"), bytes);
    ASSERT_EQ(LoadHostCfgBlob(&blobs_, n, "one.bin"), 0);
  }
  struct Case {
    int selected;
    bool top, up, down, bottom;
  };
  // The first, a middle and the last place cover the three button patterns. The row for place 3
  // has to stay last: it leaves host d selected, and the clicks after the loop start from there.
  const std::vector<Case> ends = {{0, false, false, true, true}, {1, true, true, true, true},
                                  {3, true, true, false, false}};
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    // Nothing is selected yet, so there is no host to move and all four buttons are off.
    for (int id : {kMoveTop, kMoveUp, kMoveDown, kMoveBottom}) EXPECT_FALSE(ControlEnabled(dialog, id));
    for (const Case& c : ends) {
      ChooseItem(dialog, kHostList, c.selected);
      EXPECT_EQ(ControlEnabled(dialog, kMoveTop), c.top) << c.selected;
      EXPECT_EQ(ControlEnabled(dialog, kMoveUp), c.up) << c.selected;
      EXPECT_EQ(ControlEnabled(dialog, kMoveDown), c.down) << c.selected;
      EXPECT_EQ(ControlEnabled(dialog, kMoveBottom), c.bottom) << c.selected;
    }
    // The last host cannot go down; a click on the disabled button is lost.
    EXPECT_FALSE(ClickButton(dialog, kMoveDown));
    EXPECT_EQ(Aliases(hosts_), u"a,b,c,d,");
    // The body's address is taken before the move. Finding the same address on the host page
    // afterwards shows that the move keeps the body where it is, so pointers held by the pages
    // stay good.
    HostBody* d = Host_body(Host_at(hosts_, 3));
    EXPECT_TRUE(ClickButton(dialog, kMoveTop));
    EXPECT_EQ(Aliases(hosts_), u"d,a,b,c,");
    EXPECT_EQ(SelectedItem(dialog, kHostList), 0);
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 0), u"d");
    EXPECT_EQ(dlg.m_pageHost.m_pBody, d);  // the pages stay with the host
    EXPECT_TRUE(ClickButton(dialog, kMoveDown));
    EXPECT_EQ(Aliases(hosts_), u"a,d,b,c,");
    EXPECT_TRUE(ClickButton(dialog, kMoveBottom));
    EXPECT_EQ(Aliases(hosts_), u"a,b,c,d,");
    EXPECT_EQ(SelectedItem(dialog, kHostList), 3);
    EXPECT_TRUE(ClickButton(dialog, kMoveUp));
    EXPECT_EQ(Aliases(hosts_), u"a,b,d,c,");
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 2), u"d");
  });
  // The blobs went through the same moves as the hosts: ABCD, then DABC, ADBC, ABCD and ABDC. A
  // move that touched just one of the two lists would hand a host another host's configuration.
  EXPECT_EQ(Blobs(), (Names{"A", "B", "D", "C"}));
}

// A person walks the host list with the arrows: each host's pages show
// beside it while the keys stay with the list (the focus went to the alias
// at the first arrow, so the second one typed nothing useful); Tab leaves.
TEST_F(YarrowbyDialogTest, TheArrowsWalkTheHostListAndTheFocusStaysInIt) {
  for (const char16_t* alias : {u"a", u"b", u"c"}) AddHost(alias, u"VT100");
  struct Step {
    int key;
    int selected;
  };
  const std::vector<Step> steps = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_HOME, 0}, {VK_END, 2}};
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    ::SetFocus(::GetDlgItem(dialog, kHostList));
    for (const Step& step : steps) {
      EXPECT_TRUE(qx::ui::PressKey(dialog, step.key));
      EXPECT_EQ(qx::ui::FocusedControl(dialog), kHostList) << step.key << " to " << step.selected;
      EXPECT_EQ(SelectedItem(dialog, kHostList), step.selected);
      // Selection, shown index and page body have to agree after each key; if the pages lagged
      // behind, edits would go to a host other than the selected one.
      EXPECT_EQ(dlg.m_nShown, step.selected);
      EXPECT_EQ(dlg.m_pageHost.m_pBody, Host_body(Host_at(hosts_, step.selected)));
    }
    EXPECT_TRUE(qx::ui::PressKey(dialog, VK_TAB));
    EXPECT_NE(qx::ui::FocusedControl(dialog), kHostList);
    // Tab must land within the sheet; leaving the list for one of the dialog's own buttons would
    // not satisfy IsChild.
    EXPECT_TRUE(::IsChild(dlg.m_sheet.m_hWnd, ::GetFocus()));
  });
}

TEST_F(YarrowbyDialogTest, AddingAndDeletingKeepHostsListLinesAndBlobsTogether) {
  AddHost(u"only", u"VT100");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    EXPECT_TRUE(ClickButton(dialog, kAddButton));
    EXPECT_EQ(qx::ui::ItemCount(dialog, kHostList), 2);
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 1), u"New Host");
    EXPECT_EQ(SelectedItem(dialog, kHostList), 1);
    EXPECT_EQ(std::u16string(Host_body(Host_at(hosts_, 1))->telnet_terminal_type), u"VT220");
    // The fixture's host and the added one have a block each. Add has to create the block along
    // with the host, or the later positions would no longer match.
    EXPECT_EQ(Block_count(&blobs_), 2);
    EXPECT_EQ(ActivePage(dlg), "CPropertiesHost");
    EXPECT_EQ(qx::ui::FocusedControl(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd)), 1020);
    // Deleting the last line selects the one before it.
    EXPECT_TRUE(ClickButton(dialog, kDeleteButton));
    EXPECT_EQ(SelectedItem(dialog, kHostList), 0);
    EXPECT_EQ(Block_count(&blobs_), 1);
    // Deleting the only host leaves the information page and no move.
    EXPECT_TRUE(ClickButton(dialog, kDeleteButton));
    EXPECT_EQ(qx::ui::ItemCount(dialog, kHostList), 0);
    EXPECT_EQ(Pages(dlg), Names{"CPropertiesInfo"});
    EXPECT_EQ(dlg.m_nShown, -1);
    for (int id : {kMoveTop, kMoveUp, kMoveDown, kMoveBottom}) EXPECT_FALSE(ControlEnabled(dialog, id));
  });
  // The dialog was never ended with OK, yet the deletions are there: it works on hosts_ and blobs_
  // themselves, not on copies. An emptied list has a null head.
  EXPECT_EQ(hosts_, nullptr);
  EXPECT_EQ(Block_count(&blobs_), 0);
}

TEST_F(YarrowbyDialogTest, RequestsRenameTheLineAndResetTheBlob) {
  AddHost(u"first", u"VT100");
  WriteHostFile(CurrentFile("one.bin"), "CFG");
  ASSERT_EQ(LoadHostCfgBlob(&blobs_, 0, "one.bin"), 0);
  RunDialog([&](HWND dialog, CYarrowbyDlg&) {
    ChooseItem(dialog, kHostList, 0);
    ::SendMessageW(dialog, WM_APP, kRequestAliasChanged, reinterpret_cast<LPARAM>(u"renamed"));
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 0), u"renamed");
    EXPECT_EQ(SelectedItem(dialog, kHostList), 0);
    ::SendMessageW(dialog, WM_APP, kRequestResetConfiguration, 0);
  });
  // A single empty entry, not an empty list: the reset clears the bytes but keeps the block, so
  // the blobs still line up with the hosts.
  EXPECT_EQ(Blobs(), Names{""});
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Terminal Configuration");
}

// Each row arranges its hosts, presses OK and compares what the dialog then shows: the message,
// the selected line, the page and the focused control. For a row that should pass, no message may
// appear and the dialog must end.
TEST_F(YarrowbyDialogTest, OkChecksEveryHostAndStopsAtTheFirstProblem) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // A refused OK shows up as IDCANCEL, because the dialog stays open and is then closed without
    // an accepted OK.
    INT_PTR result;
    // The line selected after OK, with -1 for none. The load balancing row is the refused one that
    // expects no selected host and the information page.
    int selected;
    std::string page;
    // Zero means that the focused control is not checked.
    int focused;
    // An empty caption marks the row that passes without a message.
    std::u16string caption, text;
  };
  const std::vector<Case> cases = {
      {"proxy servers only without a server",
       [&] { AddHost(u"a", u"VT100"); AddHost(u"b", u"VT100").bUseFerrogateOnly = 1; }, IDCANCEL, 1,
       "CPropertiesHost", 1039, u"Proxy Servers Only",
       u"This host connects only through proxy servers, but no proxy server is entered."},
      {"a proxy server that is the host itself",
       [&] {
         // The host's address and those of its servers differ only in the case of their letters,
         // with port 23 throughout, so the row passes only if addresses are compared without
         // regard to case.
         HostBody& h = AddHost(u"a", u"VT100", u"Dock.example");
         h.port_number = 23;
         h.servers[0].Ferrogate_nType = 1;
         Set(h.servers[0].Ferrogate_szAddr, u"dock.example");
         h.servers[0].Ferrogate_nPort = 23;
         h.servers[1].Ferrogate_nType = 2;
         Set(h.servers[1].Ferrogate_szAddr, u"DOCK.example");
         h.servers[1].Ferrogate_nPort = 23;
       },
       IDCANCEL, 0, "CPropertiesFerrogate", 1015, u"Proxy Server",
       u"A proxy server of this host names the host's own address and port."},
      {"load balancing over one server",
       [&] {
         HostBody& h = AddHost(u"a", u"VT100");
         h.bUseLoadBalancing = 1;
         h.servers[0].Ferrogate_nType = 1;
       },
       IDCANCEL, -1, "CPropertiesInfo", 0, u"Load Balancing", u"Load balancing needs at least two proxy servers."},
      {"two hosts in one session",
       [&] {
         // Hosts 0 and 2 both ask for session 2 while host 1 has session 1 to itself. The later of
         // the two is selected and refused. Host 0 has no alias, so the message names it by its
         // address, first.example.
         AddHost(u"", u"VT100", u"first.example").nAutoLaunchSession = 2;
         AddHost(u"b", u"VT100").nAutoLaunchSession = 1;
         HostBody& web = AddHost(u"c", u"WEB");
         web.nAutoLaunchSession = 2;
         std::strcpy(web.connection.szWebAddress, "http://c.example/");
       },
       IDCANCEL, 2, "CPropertiesAutoLaunch", 1091, u"Automatic Launch",
       u"first.example already starts in session 2; c cannot start there too."},
      {"every host passes",
       [&] {
         AddHost(u"a", u"WEB").bUseFerrogateOnly = 1;  // cleared for web hosts
         AddHost(u"", u"VT100", u"address.example").nAutoLaunchSession = 1;
       },
       IDOK, -1, "", 0, u"", u""},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    qx::ui::ResetMessageBoxes();
    c.arrange();
    // Neither value is expected by a refused row, so a callback that never got as far as reading
    // them shows. Selection needs -2, because -1 already means no selection.
    int selected = -2, focused = -1;
    std::string page;
    const INT_PTR result = RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      ClickButton(dialog, kOkButton);
      // An accepted OK has destroyed the window, so there is no selection, page or focus left to
      // read.
      if (!::IsWindow(dialog)) return;
      selected = SelectedItem(dialog, kHostList);
      page = ActivePage(dlg);
      focused = qx::ui::FocusedControl(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd));
    });
    EXPECT_EQ(result, c.result) << c.name;
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (c.caption.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      continue;
    }
    // An ASSERT, since the lines below read boxes[0]. Here it ends the whole test, while inside a
    // RunDialog callback it would leave just the callback.
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
    EXPECT_EQ(boxes[0].text, c.text) << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
    EXPECT_EQ(page, c.page) << c.name;
    if (c.focused) {
      EXPECT_EQ(focused, c.focused) << c.name;
    }
  }
  // The last case passed: aliases from addresses, web hosts not proxy-only.
  EXPECT_EQ(Aliases(hosts_), u"a,address.example,");
  // Reads the hosts left behind by the loop, so the passing row has to stay the last one in the
  // table.
  EXPECT_EQ(Host_body(hosts_)->bUseFerrogateOnly, 0);
}

// OK shifts each file by one step: the working copy takes the file's name and the old file becomes
// the .bak, replacing the earlier .bak. For SSHAUTH.DAT that turns "new ssh", "old ssh", "older
// ssh" into "new ssh" and "old ssh", and "older ssh" is gone.
TEST_F(YarrowbyDialogTest, OkMovesTheWorkingFilesIntoPlace) {
  WriteHostFile(CurrentFile("SSHAUTH.DAT"), "old ssh");
  WriteHostFile(CurrentFile("SSHAUTH.DAT.bak"), "older ssh");
  WriteHostFile(CurrentFile("Temp_WEBDATA.BIN"), "left over");
  EXPECT_EQ(RunDialog([&](HWND dialog, CYarrowbyDlg&) {
              // The SSH page made its working copy; a change rewrites it.
              EXPECT_EQ(ReadHostFile(CurrentFile("Temp_SSHAUTH.DAT")), "old ssh");
              WriteHostFile(CurrentFile("Temp_SSHAUTH.DAT"), "new ssh");
              // A working copy left over from an earlier run is gone.
              EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_WEBDATA.BIN")));
              WriteHostFile(CurrentFile("Temp_WEBDATA.BIN"), "new web");
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  EXPECT_EQ(ReadHostFile(CurrentFile("SSHAUTH.DAT")), "new ssh");
  EXPECT_EQ(ReadHostFile(CurrentFile("SSHAUTH.DAT.bak")), "old ssh");
  EXPECT_EQ(ReadHostFile(CurrentFile("WEBDATA.BIN")), "new web");
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_SSHAUTH.DAT")));
  // WEBDATA.BIN did not exist before, so there was nothing to back up. CERTLIST.PEM had no
  // original and no working copy, and OK must not create it.
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("WEBDATA.BIN.bak")));
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("CERTLIST.PEM")));
}

TEST_F(YarrowbyDialogTest, AWorkingFileThatCannotTakeItsPlaceLeavesTheFileAndTheDialog) {
  WriteHostFile(CurrentFile("CERTLIST.PEM"), "old list");
  HANDLE held = INVALID_HANDLE_VALUE;
  bool stayed = false;
  EXPECT_EQ(RunDialog([&](HWND dialog, CYarrowbyDlg&) {
              WriteHostFile(CurrentFile("Temp_CERTLIST.PEM"), "new list");
              // Another program holds the working copy: it cannot be moved.
              held = CreateFileW(DevicePath(u"Temp_CERTLIST.PEM").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
              ASSERT_NE(held, INVALID_HANDLE_VALUE);
              ClickButton(dialog, kOkButton);
              stayed = ::IsWindow(dialog);
              const auto boxes = Boxes();
              ASSERT_EQ(boxes.size(), 1u);
              EXPECT_THAT(qx::NarrowUtf8(boxes[0]), ::testing::HasSubstr("CERTLIST.PEM could not be replaced"));
              // After the failed attempt the old file must still be under its own name; a backup
              // step that was not undone would leave the host without its list.
              EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM")), "old list");
              CloseHandle(held);
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM")), "new list");
  EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM.bak")), "old list");
}

// The limit of 100 bytes cuts the copy of a 20000-byte list. The cut copy is removed and reported,
// and a working file that turns up under that name later is discarded on OK, because it did not
// come from a whole copy of the original.
TEST_F(YarrowbyDialogTest, AWorkingCopyCutShortIsToldAndNeverReplacesItsFile) {
  const std::string list(20000, 'c');
  WriteHostFile(CurrentFile("CERTLIST.PEM"), list);
  qx::fs::SetWriteLimit(100);  // a full disk while the pages make their copies
  std::vector<std::u16string> told;
  EXPECT_EQ(RunDialog([&](HWND dialog, CYarrowbyDlg&) {
              // Lifted first, so that the test's own write below and the work done by OK are not
              // cut short. The copies were made before the callback started.
              qx::fs::SetWriteLimit(-1);
              told = Boxes();
              EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_CERTLIST.PEM")));
              WriteHostFile(CurrentFile("Temp_CERTLIST.PEM"), "a list made from nothing");
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  // Lifted once more in case the callback never ran, so the limit does not reach other tests.
  qx::fs::SetWriteLimit(-1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(qx::NarrowUtf8(told[0]), ::testing::HasSubstr("CERTLIST.PEM could not be copied to Temp_CERTLIST.PEM"));
  EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM")), list);
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("CERTLIST.PEM.bak")));
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_CERTLIST.PEM")));
}

// The argument is "/S:", then the codes of the terminal family, each closed by a semicolon, then
// the platform, then ";SSL" and ";SSH" as set. IBM-3179-2 with platform X and both switches gives
// "52;" + "X" + ";SSL" + ";SSH". IBM types match in either case, WEB just in capitals; xterm falls
// to VT, and KOV-BLOCK adds no code.
TEST_F(YarrowbyDialogTest, TheScopeArgumentFollowsTheTerminalType) {
  struct Case {
    const char16_t* type;
    bool ssl, ssh;
    const char16_t* platform;
    const char16_t* scope;
  };
  const std::vector<Case> cases = {
      {u"VT220", false, true, u"WINDOWS", u"/S:VT;WINDOWS;SSH"},
      {u"WEB", false, false, u"", u"/S:WEB;"},
      {u"web", false, false, u"", u"/S:"},
      {u"IBM-5555-C01", true, false, u"WINDOWS", u"/S:52;55;WINDOWS;SSL"},
      {u"ibm-3278-2", false, false, u"", u"/S:32;"},
      {u"IBM-3179-2", true, true, u"X", u"/S:52;X;SSL;SSH"},
      {u"xterm", false, false, u"", u"/S:VT;"},
      {u"HP700/92", false, false, u"CE", u"/S:HP;CE"},
      {u"KOV-BLOCK", false, false, u"CE", u"/S:CE"},
  };
  for (const Case& c : cases) {
    // A body of its own, outside hosts_, is enough: the function reads the type and the two
    // switches, and no dialog is opened.
    HostBody host;
    Set(host.telnet_terminal_type, c.type);
    host.nSslSupport = c.ssl;
    host.bSshEnable = c.ssh;
    EXPECT_EQ(std::u16string(Drovel_scope_argument(host, c.platform).GetString()), c.scope)
        << qx::NarrowUtf8(c.type);
  }
}

// The host's name reaches Drovel as one word, whatever it holds.
TEST(YarrowbyCommandLine, AWordReadsBackAsItWasWhateverItHolds) {
  // The word is placed between two others, so a wrong quote shows in the count. In "/HOST:a b\"
  // the last backslash has to be doubled inside the quotes, or it would escape the closing one and
  // swallow hostcfg.bin. An empty word needs a pair of quotes, or just two words would come back.
  for (const std::u16string word : {u"/HOST:plain", u"/HOST:my host", u"/HOST:say \"hi\"", u"/HOST:end\\",
                                    u"/HOST:a b\\", u"/HOST:x\\\"y", u"/HOST:c:\\dir\\", u"", u"\t"}) {
    const std::vector<std::u16string> words =
        qx::platform::SplitCommandLine(u"drovel.exe " + Command_line_word(word) + u" hostcfg.bin");
    ASSERT_EQ(words.size(), 3u) << qx::NarrowUtf8(word);
    EXPECT_EQ(words[1], word);
    EXPECT_EQ(words[2], u"hostcfg.bin");
  }
  EXPECT_EQ(Command_line_word(u"/HOST:plain"), u"/HOST:plain") << "quoted only when it must be";
}

TEST_F(YarrowbyDialogTest, TheAboutBoxOffersTheLicencesOnlyWhenThereAreAny) {
  for (bool any : {false, true}) {
    app_.m_strSslLicense = any ? u"SSL licence" : u"";
    // Starts as the wrong answer, so the check below fails if the about box never opens.
    bool enabled = !any;
    // Registered before the dialog runs, because the about box is modal: the SendMessageW that
    // opens it does not return until this handler has clicked OK.
    qx::ui::OnDialog(qx::ui::ByTemplate(100), [&](HWND about) {
      enabled = ControlEnabled(about, CAboutDlg::kLicensesButton);
      ClickButton(about, IDOK);
    });
    RunDialog([](HWND dialog, CYarrowbyDlg&) { ::SendMessageW(dialog, WM_SYSCOMMAND, kAboutCommand, 0); });
    EXPECT_EQ(enabled, any);
  }
}

}  // namespace
}  // namespace yarrowby::test
