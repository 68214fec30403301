// The host profile dialogs and the host settings sheet in front of a
// person: the sdl display on a desktop in memory (Xvfb), keys and the
// pointer of the desktop (XTest). The person picks a host among the icons,
// adds a profile, edits it, opens its settings and goes through the pages
// by Ctrl+Tab and by tapping the tabs. What the display showed at each
// step is kept beside the test's scratch files (icons.png, manage.png,
// add.png, sheet.png, sheet-tapped.png; for the cellular page cellular.png,
// details.png, ip.png, name-servers.png, credentials.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "client/config/cellular_page_ids.h"
#include "client/config/terminal_config.h"
#include "tests/client/config/host_dialogs_on_sdl_fixture.h"

namespace qx::test {
namespace {

// The dialog call blocks the test's own thread until the dialog ends, so the person's keys come
// from a second thread. What that thread does is checked through the call's result and the record
// of ended dialogs.
TEST_F(HostDialogsOnSdl, ThePersonPicksAHostAmongTheIconsWithTheKeys) {
  WriteProfiles({{"Receiving", "VT100", "10.0.0.1"}, {"Shipping", "VT220", "10.0.0.2"}, {"Web", "WEB", "http://w/"}});
  qx::ui::HoldDialogs hold;
  std::thread person([&] {
    HWND icons = Shown(qx::ui::ByTemplate(IDD_HOST_SELECT_ICONS));
    if (!icons) return;
    Keep("icons.png");
    Press(XK_Right);
    // Return confirms whichever icon is selected at that moment, so the move from icon 0 to icon 1
    // must have arrived before it is pressed.
    WaitFor([&] { return qx::ui::SelectedItem(icons, IDC_HOST_ICONS) == 1; }, 10);
    Press(XK_Return);
  });
  // The profiles count from 0 in the order written: Receiving is 0, Shipping 1 and Web 2, so one
  // step to the right must give 1.
  const int chosen = Run_host_profile_dialog(nullptr, kHostDialogChoose, 0, 1);
  person.join();
  EXPECT_EQ(chosen, 1);
  const auto ended = qx::ui::TakeEndedDialogs();
  // back() on an empty vector is undefined, hence the assertion that stops the test first.
  ASSERT_FALSE(ended.empty());
  EXPECT_FALSE(ended.back().dismissed);
}

// Three windows stack up here: the profile list, the edit dialog and the settings sheet. Each is
// closed before the keys meant for the one beneath are sent. The result is read from profiles.dat,
// not from the dialogs.
TEST_F(HostDialogsOnSdl, ThePersonAddsEditsAndGoesThroughTheSettingsPages) {
  WriteProfiles({{"Receiving", "VT100", "10.0.0.1"}});
  qx::ui::HoldDialogs hold;
  std::vector<int> tabsSeen;
  std::thread person([&] {
    HWND manage = Shown(qx::ui::ByTemplate(IDD_HOST_MANAGE));
    if (!manage) return;
    Keep("manage.png");
    // Add: Tab from the list to Add, Space presses it.
    TabTo(manage, IDC_HOST_ADD);
    Press(XK_space);
    HWND add = Shown(qx::ui::ByTemplate(IDD_HOST_EDIT));
    if (!add) return;
    // No TabTo comes first: the text goes to the control that has the focus when the dialog opens,
    // which must be the alias.
    Type("dock");
    TabTo(add, IDC_HOST_ADDRESS);
    Type("10.1.1.5");
    TabTo(add, IDC_HOST_PORT);
    Type("2323");
    // Keys are handled on the other thread some time after they are sent. Waiting for the last
    // digit makes sure the picture and the Return see the whole port.
    WaitFor([&] { return qx::ui::ControlText(add, IDC_HOST_PORT) == u"2323"; }, 10);
    Keep("add.png");
    Press(XK_Return);
    // One profile was written and one added, so a count of 2 shows the add is complete and the new
    // profile has index 1.
    WaitFor([&] { return qx::ui::ItemCount(manage, IDC_HOST_LIST) == 2; });

    // Edit the new profile: Down selects it, Return on the list opens it.
    qx::ui::ChooseItem(manage, IDC_HOST_LIST, 1);
    TabTo(manage, IDC_HOST_EDIT);
    Press(XK_space);
    HWND edit = Shown(qx::ui::ByTemplate(IDD_HOST_EDIT));
    if (!edit) return;
    // The field already holds "dock". The typed text has to replace it, for the wait below accepts
    // only "dock two" and not "dockdock two".
    Type("dock two");
    WaitFor([&] { return qx::ui::ControlText(edit, IDC_HOST_ALIAS) == u"dock two"; }, 10);
    TabTo(edit, IDC_HOST_CONFIG);
    Press(XK_space);
    // The caption carries the alias just typed, although the edit dialog has not been saved yet.
    HWND sheet = Shown(qx::ui::ByCaption(u"dock two Settings"));
    if (!sheet) return;
    Keep("sheet.png");
    tabsSeen.push_back(CurrentTab(sheet));
    desktop_->x.Key(XK_Control_L, true);
    Press(XK_Tab);
    desktop_->x.Key(XK_Control_L, false);
    WaitFor([&] { return CurrentTab(sheet) == 1; }, 10);
    tabsSeen.push_back(CurrentTab(sheet));
    // Tabs past the strip's end come into view with its right arrow.
    HWND strip = GetDlgItem(sheet, kTabStrip);
    // At most six taps, so a strip that never shows tab 3 cannot hold the thread here for good.
    for (int i = 0; i < 6 && !TabShown(sheet, 3); ++i) {
      RECT client;
      GetClientRect(strip, &client);
      // The point lies 6 pixels inside the right edge at half height: a strip 240 wide and 20 high
      // gives (234, 10). It is then turned into screen coordinates, which TapAt expects.
      POINT arrow{client.right - 6, client.bottom / 2};
      ClientToScreen(strip, &arrow);
      TapAt(arrow);
      WaitFor([&] { return TabShown(sheet, 3); }, 1);
    }
    TapAt(TabCentre(sheet, 3));
    WaitFor([&] { return CurrentTab(sheet) == 3; }, 10);
    tabsSeen.push_back(CurrentTab(sheet));
    // Without an invalidate flag this paints only what is already waiting to be painted, so the
    // picture shows the new page.
    RedrawWindow(sheet, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Keep("sheet-tapped.png");
    Press(XK_Escape);
    // The Return that saves belongs to the edit dialog, so the sheet must have given way to it
    // first.
    WaitFor([&] { return IsWindowVisible(edit); });
    Press(XK_Return);  // Save
    WaitFor([&] { return qx::ui::ItemText(manage, IDC_HOST_LIST, 1) == u"dock two"; });
    Press(XK_Escape);
  });
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
  person.join();
  // The vector is shared without a lock, and only the join above makes it right to read here. Page
  // 2 is missing because the tap goes straight from 1 to 3.
  EXPECT_EQ(tabsSeen, (std::vector<int>{0, 1, 3}));
  const auto saved = ReadBack();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_STREQ(saved[1].server_alias_name, "dock two");
  EXPECT_STREQ(saved[1].server_ip_address, "10.1.1.5");
  EXPECT_EQ(saved[1].port_number, 2323);
}

TEST_F(HostDialogsOnSdl, ThePersonSetsUpANewCellularConnectionWithTheKeys) {
  WriteProfiles({{"Depot", "VT100", "10.0.0.1"}});
  HostProfile profile;
  Make_profile(&profile, "Depot", "VT100");
  qx::ui::HoldDialogs hold;
  // Set only at the end of the person's path, so an early return for a window that did not appear
  // fails the test.
  bool done = false;
  std::thread person([&] {
    HWND sheet = Shown(qx::ui::ByCaption(u"Depot Settings"));
    if (!sheet) return;
    const std::vector<std::u16string> tabs = SheetTabs(sheet);
    // If there is no such tab, this equals the number of tabs, an index no page has. The loop then
    // ends after that many steps and the check after it gives up.
    const int cellular = int(std::find(tabs.begin(), tabs.end(), u"Cellular") - tabs.begin());
    for (int i = 0; i < int(tabs.size()) && CurrentTab(sheet) != cellular; ++i) {
      const int before = CurrentTab(sheet);
      desktop_->x.Key(XK_Control_L, true);
      Press(XK_Tab);
      desktop_->x.Key(XK_Control_L, false);
      WaitFor([&] { return CurrentTab(sheet) != before; }, 10);
    }
    HWND page = qx::ui::CurrentPage(sheet);
    if (CurrentTab(sheet) != cellular || !GetDlgItem(page, IDC_WAN_NEW)) return;
    TabTo(page, IDC_WAN_NEW);
    Press(XK_space);
    WaitFor([&] { return qx::ui::ControlText(page, IDC_WAN_NAME) == u"My Connection"; }, 10);
    RedrawWindow(sheet, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Keep("cellular.png");
    TabTo(page, IDC_WAN_DETAILS);
    Press(XK_space);
    HWND details = Shown(qx::ui::ByTemplate(IDD_WAN_DETAILS));
    if (!details) return;
    Type("internet");
    WaitFor([&] { return qx::ui::ControlText(details, IDC_WAN_DETAILS_TEXT) == u"internet"; }, 10);
    Keep("details.png");

    TabTo(details, IDC_WAN_IP_SETTINGS);
    Press(XK_space);
    HWND ip = Shown(qx::ui::ByTemplate(IDD_WAN_IP_SETTINGS));
    if (!ip) return;
    TabTo(ip, IDC_WAN_IP_AUTOMATIC);
    Press(XK_Down);  // the second choice of the group: a specific address
    // Tab passes over disabled controls, so the address can be reached only once the second choice
    // has enabled it.
    WaitFor([&] { return qx::ui::ControlEnabled(ip, IDC_WAN_IP_ADDRESS); }, 10);
    TabTo(ip, IDC_WAN_IP_ADDRESS);
    Type("10.1.2.3");
    WaitFor([&] { return qx::ui::ControlText(ip, IDC_WAN_IP_ADDRESS) == u"10.1.2.3"; }, 10);
    Keep("ip.png");
    TabTo(ip, IDC_WAN_NAME_SERVERS);
    Press(XK_space);
    HWND servers = Shown(qx::ui::ByTemplate(IDD_WAN_NAME_SERVERS));
    if (!servers) return;
    Keep("name-servers.png");
    Press(XK_Escape);
    // While the inner dialog still exists it could take the Return meant for the address dialog,
    // so its window must be gone first.
    WaitFor([&] { return !IsWindow(servers); }, 10);
    Press(XK_Return);
    WaitFor([&] { return !IsWindow(ip); }, 10);

    TabTo(details, IDC_WAN_CREDENTIALS);
    Press(XK_space);
    HWND credentials = Shown(qx::ui::ByTemplate(IDD_WAN_CREDENTIALS));
    if (!credentials) return;
    TabTo(credentials, IDC_WAN_USER);
    Type("fleet");
    WaitFor([&] { return qx::ui::ControlText(credentials, IDC_WAN_USER) == u"fleet"; }, 10);
    Keep("credentials.png");
    Press(XK_Return);
    WaitFor([&] { return !IsWindow(credentials); }, 10);
    Press(XK_Return);
    WaitFor([&] { return !IsWindow(details); }, 10);
    done = true;
    qx::ui::ClickButton(sheet, IDOK);
  });
  // The sheet writes to the profile passed in, so the expectations read that object and not the
  // file.
  const int result = app_->EditHostSettings(nullptr, 0x200, 0, &profile);
  person.join();
  ASSERT_TRUE(done);
  EXPECT_GT(result, 0);
  EXPECT_STREQ(profile.szWanConnectionName, "My Connection");
  EXPECT_STREQ(profile.szWanConnectionDetails, "internet");
  EXPECT_STREQ(profile.szWanIpAddr, "10.1.2.3");
  EXPECT_EQ(profile.bWanSpecificIpAddr, 1);
  EXPECT_STREQ(profile.szWanUserName, "fleet");
  EXPECT_EQ(profile.bWanOverwriteConnection, 1);
}

}  // namespace
}  // namespace qx::test
