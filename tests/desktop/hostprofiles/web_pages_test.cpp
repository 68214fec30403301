// The web host pages: the start address and alias checks, what taking a
// host clears, the type list, and the filter list with its address dialog
// and its 500-byte area.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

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

// An address with an unknown beginning or none gets the first message; one that stops right after
// a known beginning gets the second.
const std::u16string kScheme = u"The start address must begin with http://, https://, ftp://, file:// or about:.";
const std::u16string kOnlyScheme = u"Please complete the start address after its beginning.";

class WebPagesTest : public YarrowbyTest {
 protected:
  // The reference points into the fixture's host list, so it must not be used after
  // Free_host_list.
  HostBody& WebHost(const char16_t* alias = u"web", const char* address = "http://start.example/") {
    return AddWebHost(alias, address);
  }
  // Adds `address` through the address dialog of the filter page.
  static void AddFilter(HWND page, const std::u16string& address, bool ok = true) {
    // The handler has to be registered before the button is clicked, because the address dialog
    // runs inside that click. With `ok` false the address is typed and then cancelled.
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
  // What a person sets for the host on the pages of its kind (web or
  // terminal), as text.
  static std::string Typed(const HostBody& h, bool web) {
    const HostConnection& c = h.connection;
    std::ostringstream out;
    if (web) {
      out << "start " << c.szWebAddress << ", filters " << c.szWebFilters << ", HTTP proxy " << int(c.nHttpAccessType)
          << " " << c.szHttpProxyServer << ":" << c.nHttpProxyPort;
      return out.str();
    }
    out << "address " << qx::NarrowUtf8(h.server_ip_address) << ", port " << h.port_number << ", proxy only "
        << int(h.bUseFerrogateOnly) << ", balancing " << int(h.bUseLoadBalancing) << ", SSL " << int(h.nSslSupport)
        << ", SSH " << int(h.bSshEnable) << ", tunnel " << c.bSshTunnel << " " << qx::NarrowUtf8(c.szSshTunnelAddress)
        << ":" << c.nSshTunnelPort << ", login " << c.szSshLoginName << ", proxy " << int(c.nProxyType) << " "
        << c.szProxyHost << ", servers " << int(h.serverCount);
    // All server slots are written, not only the first `serverCount`, so an entry lost or left
    // behind beyond the count shows too.
    for (const ServerEntry& server : h.servers)
      out << " " << int(server.Ferrogate_nType) << " " << qx::NarrowUtf8(server.Ferrogate_szAddr);
    return out.str();
  }
  // The whole array is returned with its NULs, so remains of an earlier, longer list behind the
  // last address would be noticed.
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
  // The beginning is recognised without case and stored as typed, and blanks around the address
  // are dropped. The focus names the control to correct: 1015 for the address, 1020 for the alias.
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
    // Each case starts with empty lists; otherwise the hosts of the previous turn would remain,
    // and their aliases would count as taken.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& web = WebHost();
    // The second host is there for the case "OTHER", which must clash with "other" although the
    // case differs.
    AddHost(u"other", u"VT220");
    int focus = 0;
    const bool closed = RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      HWND page = PageWindow(dialog);
      ASSERT_EQ(ActivePage(dlg), "CPropertiesHostWeb");
      SetControlText(page, 1020, c.alias);
      SetControlText(page, 1015, c.address);
      ClickButton(dialog, kOkButton);
      // A refused OK leaves the dialog open, so the focus can be read right after the click. For
      // accepted addresses the value is not looked at.
      focus = qx::ui::FocusedControl(page);
    }) == IDOK;
    const auto boxes = Boxes();
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty()) << qx::NarrowUtf8(c.address);
      EXPECT_TRUE(closed);
      EXPECT_STREQ(web.connection.szWebAddress, c.stored);
    } else {
      EXPECT_THAT(boxes, ::testing::ElementsAre(c.message)) << qx::NarrowUtf8(c.address);
      // On refusal the dialog must not end with IDOK, and one message is shown, for the first
      // problem found.
      EXPECT_FALSE(closed);
      EXPECT_EQ(focus, c.focus) << qx::NarrowUtf8(c.address);
    }
  }
}

TEST_F(WebPagesTest, AWebHostsFilesLeaveOutWhatABrowserSessionDoesNotUse) {
  struct Case {
    const char* what;
    bool ssh;
    const char* address;
    bool blockCleared;
  };
  // The filters are lost only when there is no start address. An SSH switch left over from a
  // terminal host does not count against the web settings.
  const std::vector<Case> cases = {
      {"a host that was an SSH host", true, "http://kept.example/", false},
      {"a host without a start address", false, "", true},
      {"a web host with its address", false, "http://kept.example/", false},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = WebHost(u"web", c.address);
    // The host is filled with the settings of a terminal host: address, port, SSL, proxy servers
    // and SSH login. That way each zero found in the profile below is the result of a clearing and
    // not of an empty start.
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
    std::vector<std::string> pages;
    RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      shown = ControlText(PageWindow(dialog), 1015);
      pages = Pages(dlg);
    });
    // The SSH page stays away from a web host even when its SSH switch is on.
    EXPECT_THAT(pages, ::testing::Not(::testing::Contains("CPropertiesSSH"))) << c.what;
    EXPECT_EQ(std::u16string(Drovel_scope_argument(host, u"CE").GetString()), u"/S:WEB;CE") << c.what;
    HostProfile profile;
    // The clearing is checked in the profile made from the host, which is the form without the
    // terminal settings; the host is only the source here.
    Host_body_to_profile(host, &profile);
    EXPECT_EQ(profile.server_ip_address[0], 0) << c.what;
    EXPECT_EQ(profile.port_number, 0) << c.what;
    EXPECT_EQ(profile.nSslSupport, 0) << c.what;
    EXPECT_EQ(profile.bUseFerrogateOnly, 0) << c.what;
    EXPECT_EQ(profile.serverCount, 0) << c.what;
    EXPECT_EQ(profile.servers[0].Ferrogate_nType + profile.servers[1].Ferrogate_nType, 0) << c.what;
    EXPECT_EQ(profile.bSshEnable, 0) << c.what;
    EXPECT_EQ(profile.szSshLoginName[0], 0) << c.what;
    EXPECT_EQ(profile.szWebFilters[0] == 0, c.blockCleared) << c.what;
    // The start address is part of the web settings.
    EXPECT_EQ(shown, c.blockCleared ? u"http://" : qx::WidenUtf8(c.address)) << c.what;
  }
}

// A type chosen on the way to another, whatever the kind, takes nothing of
// what the person typed: the host page and the web host page each show
// their own fields again as they were left.
TEST_F(WebPagesTest, ATypePassingThroughAnotherKindKeepsWhatWasTyped) {
  // "WEB" stands between the two terminal types, so the arrow keys cannot get from one to the
  // other without stopping at it. This makes the type pass through the other kind of host.
  char* types[] = {const_cast<char*>("IBM-3278-2"), const_cast<char*>("WEB"), const_cast<char*>("IBM-3179-2")};
  std::copy(std::begin(types), std::end(types), termTypes_);
  auto Type_index = [&](const char16_t* type) {
    for (int k = 0; k < 3; ++k)
      if (qx::WidenUtf8(termTypes_[k]) == type) return k;
    return -1;
  };
  struct Case {
    const char* what;
    const char16_t* type;
    std::function<void(HostBody&)> set;
    // An arrow key moves the list by one entry, while choosing by name goes straight to the type,
    // so both ways of changing the type are covered.
    bool byArrows;  // else chosen by name
    std::vector<const char16_t*> path;  // the types on the way
  };
  const std::vector<Case> cases = {
      {"a proxy-only host, chosen", u"IBM-3278-2",
       [](HostBody& h) {
         h.bUseFerrogateOnly = 1;
         h.bUseLoadBalancing = 1;
         h.serverCount = 2;
         h.servers[0].Ferrogate_nType = 2;
         h.servers[1].Ferrogate_nType = 3;
         std::memcpy(h.servers[0].Ferrogate_szAddr, u"10.0.0.2", sizeof u"10.0.0.2");
       },
       false, {u"WEB", u"IBM-3179-2"}},
      {"an SSL host, by the arrows", u"IBM-3278-2", [](HostBody& h) { h.nSslSupport = 2; }, true,
       {u"WEB", u"IBM-3179-2"}},
      {"an SSH host with its tunnel, chosen", u"IBM-3278-2",
       [](HostBody& h) {
         h.bSshEnable = 1;
         h.connection.bSshTunnel = 1;
         std::memcpy(h.connection.szSshTunnelAddress, u"10.0.0.9", sizeof u"10.0.0.9");
         h.connection.nSshTunnelPort = 2222;
         std::strcpy(h.connection.szSshLoginName, "me");
         h.connection.nProxyType = 1;
         std::strcpy(h.connection.szProxyHost, "proxy.example");
       },
       false, {u"WEB", u"IBM-3179-2"}},
      {"a web host, by the arrows", u"WEB",
       [](HostBody& h) {
         std::strcpy(h.connection.szWebAddress, "http://kept.example/");
         std::strcpy(h.connection.szWebFilters, "a.example");
         h.connection.nHttpAccessType = 3;  // through the proxy
         std::strcpy(h.connection.szHttpProxyServer, "proxy.example");
         h.connection.nHttpProxyPort = 8080;
       },
       true, {u"IBM-3179-2", u"WEB"}},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    const bool web = std::u16string(c.type) == u"WEB";
    HostBody& host = web ? WebHost() : AddHost(u"h", c.type, u"10.1.1.1");
    host.port_number = 992;
    c.set(host);
    // The copy is taken before the dialog runs. Later only the values typed in the dialog are
    // changed in it, so a difference in another field means that the change of type lost or
    // altered something.
    HostBody expected = host;
    std::vector<std::string> before, after;
    std::u16string address, port;
    RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      HWND page = PageWindow(dialog);
      before = Pages(dlg);
      // What the person types, not yet stored when the type changes.
      SetControlText(page, 1015, web ? u"http://typed.example/" : u"typed.example");
      // A web host has no port field, so only the terminal hosts get a second typed value.
      if (!web) SetControlText(page, 1021, u"2323");
      for (const char16_t* type : c.path) {
        // The window is fetched again for each step, since a type of another kind brings up
        // another page.
        page = PageWindow(dialog);
        if (c.byArrows) {
          // The direction follows from the positions in the list: from IBM-3278-2 at 0 to WEB at 1
          // the key is down, and the way back from IBM-3179-2 at 2 to WEB is up.
          const bool down = qx::ui::SelectedItem(page, 1014) < Type_index(type);
          ::SetFocus(::GetDlgItem(page, 1014));
          qx::ui::PressKey(page, down ? VK_DOWN : VK_UP);
        } else {
          qx::ui::ChooseItemByText(page, 1014, type);
        }
        // The sheet is rebuilt during idle time, which is sent here by hand. Without it the next
        // step would still meet the pages of the former type.
        dlg.SendMessage(WM_KICKIDLE, 0, 0);
        EXPECT_EQ(ControlText(PageWindow(dialog), 1014), type) << c.what;
      }
      page = PageWindow(dialog);
      address = ControlText(page, 1015);
      if (!web) port = ControlText(page, 1021);
      after = Pages(dlg);
    });
    // The typed address was never stored by a click on OK before the type changed, so finding it
    // here shows that the change itself kept it.
    if (web) {
      std::strcpy(expected.connection.szWebAddress, "http://typed.example/");
      EXPECT_EQ(address, u"http://typed.example/") << c.what;
    } else {
      std::memcpy(expected.server_ip_address, u"typed.example", sizeof u"typed.example");
      expected.port_number = 2323;
      EXPECT_EQ(address, u"typed.example") << c.what;
      EXPECT_EQ(port, u"2323") << c.what;
    }
    EXPECT_EQ(Typed(host, web), Typed(expected, web)) << c.what;
    // The SSH page has to return once the type is a terminal again, but only for the host that has
    // SSH switched on.
    const bool sshPages = std::find(after.begin(), after.end(), "CPropertiesSSH") != after.end();
    EXPECT_EQ(sshPages, expected.bSshEnable != 0 && !web) << c.what;
    // Only the web host ends on the type it began with, and only then must the list of pages be
    // the same as before. The others end on IBM-3179-2, so their pages are not compared.
    if (std::u16string(c.type) == c.path.back()) {
      EXPECT_EQ(after, before) << c.what;
    }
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
    // The host list follows the alias while it is typed, before anything is stored.
    SetControlText(page, 1020, u"renamed");
    EXPECT_EQ(ItemText(dialog, kHostList, 0), u"renamed");
    qx::ui::ChooseItemByText(page, 1014, u"VT220");
    // The change from web to terminal host takes effect at idle time; after it the sheet opens
    // with the host page instead of the web host page.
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
  // "web" finds "WEB" in the list and is stored in the list's spelling. "Web" has no counterpart
  // in a list of VT220 alone, so the field is blank and OK leaves the stored type untouched.
  for (const Case& c : {Case{u"web", "WEB", u"WEB", u"WEB"}, Case{u"Web", "VT220", u"", u"Web"}}) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = WebHost();
    // Eight bytes are three UTF-16 letters and their NUL.
    std::memcpy(host.telnet_terminal_type, c.type, 8);
    termTypes_[0] = const_cast<char*>(c.list);
    // A null pointer ends the type list, so only one type remains to choose from.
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
  // The stored form is one address after another, each ended by a NUL; this one takes nine
  // characters and its NUL.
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
    // Of these three only the number 300 brings a message, as it is above 255. An empty address
    // and a cancelled dialog add nothing and say nothing.
    AddFilter(page, u"10.0.0.300");
    AddFilter(page, u"");
    AddFilter(page, u"cancelled.example", false);
    EXPECT_EQ(ItemCount(page, 1082), 4);
    // The selection stays on Intranet.example, which the repeated address in capitals had
    // selected, and so this is the entry that the removal below takes.
    EXPECT_EQ(SelectedItem(page, 1082), 3);
    ClickButton(page, 1085);
    ClickButton(page, 1084);  // removes Intranet.example
    // After a removal the selection goes to the first address, not to a neighbour of the removed
    // one.
    EXPECT_EQ(SelectedItem(page, 1082), 0);
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The numbers of an IP address must lie between 0 and 255; the first "
                                              u"must be below 224 or between 240 and 254."));
  // The three addresses take 10, 9 and 13 bytes with their NULs, 32 in all, and the rest of the
  // 501 bytes must be zero. The literal is split after each \0 because the digits of the next
  // address would otherwise join the octal escape.
  EXPECT_EQ(Area(web), std::string("10.0.0.10\0" "10.0.0.1\0" "%DHCPServer%\0", 32) + std::string(501 - 32, '\0'));
  EXPECT_EQ(web.connection.bWebAllowLocal, 1);

  // Removing the last address disables Remove.
  std::memset(web.connection.szWebFilters, 0, sizeof web.connection.szWebFilters);
  // The area was zeroed first, since copying this shorter address alone would leave the earlier
  // ones behind it and they would be listed as well.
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
  // With the last address gone the whole area is zero, including the bytes where the removed
  // address stood.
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
    // The nine names differ in their letter, because an address listed twice would be kept only
    // once. Each takes 50 bytes with its NUL.
    for (char letter = 'a'; letter < 'a' + 9; ++letter) area += std::string(49, letter) + '\0';
    // The names are copied by length, since a string copy would stop at the first NUL.
    std::memcpy(web.connection.szWebFilters, area.data(), area.size());
    int focus = 0;
    const bool closed = RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWebFilter));
      HWND page = PageWindow(dialog);
      // The new address enters the list in both cases. The room is checked when OK stores the
      // page, which is why the dialog then stays open.
      AddFilter(page, std::u16string(last, u'z'));
      ClickButton(dialog, kOkButton);
      focus = qx::ui::FocusedControl(page);
    }) == IDOK;
    if (last == 48) {
      EXPECT_TRUE(closed);
      EXPECT_TRUE(Boxes().empty());
      // 450 bytes and 48 letters leave three zero bytes of the 501: the NUL of the last name and
      // two more.
      EXPECT_EQ(Area(web), area + std::string(48, 'z') + std::string(501 - 450 - 48, '\0'));
    } else {
      EXPECT_FALSE(closed);
      // The focus goes to the list, where the user can remove an address to make room.
      EXPECT_EQ(focus, 1082);
      EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The allowed addresses are too long together; please remove some."));
      // A refused store must not write part of the new list; the nine names from before are still
      // there in full.
      EXPECT_EQ(std::string(web.connection.szWebFilters, 450), area) << "the host keeps what it had";
    }
  }
}

}  // namespace
}  // namespace yarrowby::test
