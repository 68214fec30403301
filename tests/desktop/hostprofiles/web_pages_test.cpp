// The web host pages: the start address and alias checks, what taking a
// host clears, the type list, and the filter list with its address dialog
// and its 500-byte area.
#include <gmock/gmock.h>

#include <cstring>

#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::ItemCount;
using qx::ui::ItemText;
using qx::ui::SelectedItem;
using qx::ui::SetControlText;

const std::u16string kScheme = u"The start address must begin with http://, https://, ftp://, file:// or about:.";
const std::u16string kOnlyScheme = u"Please complete the start address after its beginning.";

class WebPagesTest : public YarrowbyTest {
 protected:
  HostBody& WebHost(const char16_t* alias = u"web", const char* address = "http://start.example/") {
    return AddWebHost(alias, address);
  }
  // Adds `address` through the address dialog of the filter page.
  static void AddFilter(HWND page, const std::u16string& address, bool ok = true) {
    qx::ui::OnDialog(qx::ui::ByTemplate(128), [&](HWND ask) {
      SetControlText(ask, 1086, address);
      ClickButton(ask, ok ? IDOK : IDCANCEL);
    });
    ClickButton(page, 1083);
  }
  static std::vector<std::u16string> Listed(HWND page) {
    std::vector<std::u16string> texts;
    for (int k = 0; k < ItemCount(page, 1082); ++k) texts.push_back(ItemText(page, 1082, k));
    return texts;
  }
  static std::string Area(const HostBody& host) {
    return std::string(host.connection.szWebFilters, sizeof host.connection.szWebFilters);
  }
};

TEST_F(WebPagesTest, TheStartAddressAndTheAliasAreChecked) {
  struct Case {
    const char16_t* alias;
    const char16_t* address;
    std::u16string message;  // empty: accepted
    int focus;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {u"web", u"https://", kOnlyScheme, 1015, nullptr},
      {u"web", u"FILE://", kOnlyScheme, 1015, nullptr},
      {u"web", u"HTTPS://shop.example", u"", 0, "HTTPS://shop.example"},
      {u"web", u"  about:blank  ", u"", 0, "about:blank"},
      {u"web", u"ftp://files.example/x", u"", 0, "ftp://files.example/x"},
      {u"web", u"shop.example", kScheme, 1015, nullptr},
      {u"web", u"", kScheme, 1015, nullptr},
      {u"", u"http://x.example/", u"Please enter an alias for the web host.", 1020, nullptr},
      {u"OTHER", u"http://x.example/", u"Another host already has this alias.", 1020, nullptr},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& web = WebHost();
    AddHost(u"other", u"VT220");
    int focus = 0;
    const bool closed = RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      HWND page = PageWindow(dialog);
      ASSERT_EQ(ActivePage(dlg), "CPropertiesHostWeb");
      SetControlText(page, 1020, c.alias);
      SetControlText(page, 1015, c.address);
      ClickButton(dialog, kOkButton);
      focus = qx::ui::FocusedControl(page);
    }) == IDOK;
    const auto boxes = Boxes();
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty()) << qx::NarrowUtf8(c.address);
      EXPECT_TRUE(closed);
      EXPECT_STREQ(web.connection.szWebAddress, c.stored);
    } else {
      EXPECT_THAT(boxes, ::testing::ElementsAre(c.message)) << qx::NarrowUtf8(c.address);
      EXPECT_FALSE(closed);
      EXPECT_EQ(focus, c.focus) << qx::NarrowUtf8(c.address);
    }
  }
}

TEST_F(WebPagesTest, TakingAHostClearsWhatABrowserSessionDoesNotUse) {
  struct Case {
    const char* what;
    bool ssh;
    const char* address;
    bool blockCleared;
  };
  const std::vector<Case> cases = {
      {"a host that was an SSH host", true, "http://kept.example/", true},
      {"a host without a start address", false, "", true},
      {"a web host with its address", false, "http://kept.example/", false},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = WebHost(u"web", c.address);
    std::memcpy(host.server_ip_address, u"10.1.1.1", sizeof u"10.1.1.1");
    host.port_number = 992;
    host.nSslSupport = 2;
    host.bUseFerrogateOnly = 1;
    host.serverCount = 2;
    host.servers[0].Ferrogate_nType = 1;
    host.servers[1].Ferrogate_nType = 2;
    host.bSshEnable = c.ssh;
    std::strcpy(host.connection.szSshLoginName, "me");
    std::strcpy(host.connection.szWebFilters, "a.example");
    std::u16string shown;
    RunDialog([&](HWND dialog, CYarrowbyDlg&) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      shown = ControlText(PageWindow(dialog), 1015);
    });
    EXPECT_EQ(host.server_ip_address[0], 0) << c.what;
    EXPECT_EQ(host.port_number, 0) << c.what;
    EXPECT_EQ(host.nSslSupport, 0) << c.what;
    EXPECT_EQ(host.bUseFerrogateOnly, 0) << c.what;
    EXPECT_EQ(host.serverCount, 0) << c.what;
    EXPECT_EQ(host.servers[0].Ferrogate_nType + host.servers[1].Ferrogate_nType, 0) << c.what;
    EXPECT_EQ(host.bSshEnable, 0) << c.what;
    EXPECT_EQ(host.connection.szWebFilters[0] == 0, c.blockCleared) << c.what;
    EXPECT_EQ(host.connection.szSshLoginName[0] == 0, c.blockCleared) << c.what;
    // The start address is part of the block.
    EXPECT_EQ(shown, c.blockCleared ? u"http://" : qx::WidenUtf8(c.address)) << c.what;
  }
}

TEST_F(WebPagesTest, TheTypeListHidesTheBoxAndAChangedTypeRebuildsTheSheet) {
  HostBody& web = WebHost();
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    qx::ui::ChooseItem(dialog, kHostList, 0);
    HWND page = PageWindow(dialog);
    EXPECT_EQ(ControlText(page, 1014), u"WEB");
    EXPECT_TRUE(ControlEnabled(page, 1014));
    EXPECT_FALSE(qx::ui::ControlVisible(page, 1138));
    EXPECT_EQ(qx::ui::ButtonCheck(page, 1138), UINT(BST_UNCHECKED));
    SetControlText(page, 1020, u"renamed");
    EXPECT_EQ(ItemText(dialog, kHostList, 0), u"renamed");
    qx::ui::ChooseItemByText(page, 1014, u"VT220");
    dlg.SendMessage(WM_KICKIDLE, 0, 0);
    EXPECT_EQ(ActivePage(dlg), "CPropertiesHost");
  });
  EXPECT_EQ(std::u16string(web.telnet_terminal_type), u"VT220");
  EXPECT_EQ(std::u16string(web.server_alias_name), u"renamed");

  // With a single type there is nothing to choose; a type of another case
  // is shown as the list has it, and one the list lacks stays.
  struct Case {
    const char16_t* type;
    const char* list;
    const char16_t* shown;
    const char16_t* stored;
  };
  for (const Case& c : {Case{u"web", "WEB", u"WEB", u"WEB"}, Case{u"Web", "VT220", u"", u"Web"}}) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = WebHost();
    std::memcpy(host.telnet_terminal_type, c.type, 8);
    termTypes_[0] = const_cast<char*>(c.list);
    termTypes_[1] = nullptr;
    std::u16string shown;
    RunDialog([&](HWND dialog, CYarrowbyDlg&) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      EXPECT_FALSE(ControlEnabled(PageWindow(dialog), 1014));
      shown = ControlText(PageWindow(dialog), 1014);
      ClickButton(dialog, kOkButton);
    });
    EXPECT_EQ(shown, c.shown) << c.list;
    EXPECT_EQ(std::u16string(host.telnet_terminal_type), c.stored) << c.list;
  }
}

TEST_F(WebPagesTest, FilterAddressesAreCheckedKeptOnceAndStoredInTheirOrder) {
  HostBody& web = WebHost();
  std::memcpy(web.connection.szWebFilters, "10.0.0.10\0", 10);
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    qx::ui::ChooseItem(dialog, kHostList, 0);
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWebFilter));
    HWND page = PageWindow(dialog);
    EXPECT_EQ(SelectedItem(page, 1082), 0);
    AddFilter(page, u"10.0.0.1");
    EXPECT_EQ(Listed(page), (std::vector<std::u16string>{u"10.0.0.10", u"10.0.0.1"}));
    EXPECT_EQ(SelectedItem(page, 1082), 1);
    AddFilter(page, u"10.0.0.10");  // only selected
    EXPECT_EQ(ItemCount(page, 1082), 2);
    EXPECT_EQ(SelectedItem(page, 1082), 0);
    AddFilter(page, u"%DHCPServer%");
    AddFilter(page, u"Intranet.example");
    AddFilter(page, u"INTRANET.EXAMPLE");  // the same, without case
    AddFilter(page, u"10.0.0.300");
    AddFilter(page, u"");
    AddFilter(page, u"cancelled.example", false);
    EXPECT_EQ(ItemCount(page, 1082), 4);
    EXPECT_EQ(SelectedItem(page, 1082), 3);
    ClickButton(page, 1085);
    ClickButton(page, 1084);  // removes Intranet.example
    EXPECT_EQ(SelectedItem(page, 1082), 0);
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The numbers of an IP address must lie between 0 and 255; the first "
                                              u"must be below 224 or between 240 and 254."));
  EXPECT_EQ(Area(web), std::string("10.0.0.10\0" "10.0.0.1\0" "%DHCPServer%\0", 32) + std::string(501 - 32, '\0'));
  EXPECT_EQ(web.connection.bWebAllowLocal, 1);

  // Removing the last address disables Remove.
  std::memset(web.connection.szWebFilters, 0, sizeof web.connection.szWebFilters);
  std::strcpy(web.connection.szWebFilters, "only.example");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    qx::ui::ChooseItem(dialog, kHostList, 0);
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWebFilter));
    HWND page = PageWindow(dialog);
    ClickButton(page, 1084);
    EXPECT_EQ(ItemCount(page, 1082), 0);
    EXPECT_FALSE(ControlEnabled(page, 1084));
    ClickButton(dialog, kOkButton);
  });
  EXPECT_EQ(Area(web), std::string(501, '\0'));
}

TEST_F(WebPagesTest, FilterAddressesMustLeaveRoomInTheirArea) {
  // Nine names of 49 letters take 450 bytes with their NULs; one more of 48
  // makes 499 and is kept, one of 49 makes 500 and is refused.
  for (const size_t last : {size_t(48), size_t(49)}) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& web = WebHost();
    std::string area;
    for (char letter = 'a'; letter < 'a' + 9; ++letter) area += std::string(49, letter) + '\0';
    std::memcpy(web.connection.szWebFilters, area.data(), area.size());
    int focus = 0;
    const bool closed = RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWebFilter));
      HWND page = PageWindow(dialog);
      AddFilter(page, std::u16string(last, u'z'));
      ClickButton(dialog, kOkButton);
      focus = qx::ui::FocusedControl(page);
    }) == IDOK;
    if (last == 48) {
      EXPECT_TRUE(closed);
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(Area(web), area + std::string(48, 'z') + std::string(501 - 450 - 48, '\0'));
    } else {
      EXPECT_FALSE(closed);
      EXPECT_EQ(focus, 1082);
      EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The allowed addresses are too long together; please remove some."));
      EXPECT_EQ(std::string(web.connection.szWebFilters, 450), area) << "the host keeps what it had";
    }
  }
}

}  // namespace
}  // namespace yarrowby::test
