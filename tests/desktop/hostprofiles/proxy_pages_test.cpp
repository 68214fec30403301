// The proxy pages: the SSH proxy's types with their usual ports and
// messages, the telnet command's default, and the web proxies' access
// types.
#include <gmock/gmock.h>

#include <cstring>

#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ChooseItem;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;

// Full texts, because the tests compare the message boxes word for word.
const std::u16string kSocks = u"The port has been set to 1080, the usual port of a SOCKS proxy.";
const std::u16string kHttp = u"The port has been set to 8080, the usual port of an HTTP proxy.";
const std::u16string kTelnet = u"The port has been set to 23, the usual telnet port.";

class ProxyPagesTest : public YarrowbyTest {
 protected:
  // The reference stays in use after the dialog has closed: the tests read the stored result
  // through it.
  HostBody& SshHost() {
    HostBody& host = AddHost(u"s", u"VT220");
    host.bSshEnable = 1;
    return host;
  }
  // Shows the page `page` of the first host and runs `drive` on it; OK.
  void OnPage(CHostPage& (*page)(CYarrowbyDlg&), const std::function<void(HWND dialog, HWND page)>& drive) {
    // The page is picked by a function since it is a member of the dialog, which doesn't exist
    // until RunDialog has made it.
    RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&page(dlg)));
      drive(dialog, PageWindow(dialog));
      qx::ui::ClickButton(dialog, kOkButton);
    });
  }
  static CHostPage& Ssh(CYarrowbyDlg& dlg) { return dlg.m_pageProxy; }
  static CHostPage& Http(CYarrowbyDlg& dlg) { return dlg.m_pageHttpProxy; }
  static CHostPage& Https(CYarrowbyDlg& dlg) { return dlg.m_pageHttpsProxy; }
};

// A port gives way only when it is empty or the usual port of another kind of proxy. Types 1 and 2
// use 1080, type 3 uses 8080 and type 4 uses 23.
TEST_F(ProxyPagesTest, TypesBringTheirUsualPortsAndSaySo) {
  struct Case {
    BYTE storedType;
    WORD storedPort;
    std::vector<int> types;  // chosen in turn
    const char16_t* port;
    std::vector<std::u16string> messages;
  };
  // First row: a host stored with type 1 and port 1080 is switched to type 3; 1080 is a usual
  // port, so it becomes 8080 with one message. Last row: 3128 is nobody's usual port, so three
  // changes of type leave it alone and say nothing.
  const std::vector<Case> cases = {
      {1, 1080, {3}, u"8080", {kHttp}},
      {1, 1080, {4}, u"23", {kTelnet}},
      {3, 8080, {2}, u"1080", {kSocks}},
      {0, 0, {1}, u"1080", {}},            // an empty port is filled in quietly
      {2, 23, {}, u"1080", {kSocks}},      // shown at once on the first display
      {1, 3128, {3, 4, 2}, u"3128", {}},   // a port of one's own stays
  };
  for (const Case& c : cases) {
    // Each case needs its host to be the first in the list, as OnPage always drives row 0.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = SshHost();
    host.connection.nProxyType = c.storedType;
    host.connection.nProxyPort = c.storedPort;
    std::strcpy(host.connection.szProxyHost, "proxy.example");
    OnPage(Ssh, [&](HWND, HWND page) {
      // With no types to choose, the port is read just as the page first shows it.
      for (int type : c.types) ChooseItem(page, 1066, type);
      EXPECT_EQ(ControlText(page, 1070), c.port);
    });
    // An exact comparison: a message too many fails, and so does one left over from the case
    // before.
    EXPECT_EQ(Boxes(), c.messages) << int(c.storedType) << " " << c.storedPort;
  }
}

TEST_F(ProxyPagesTest, EnablingFollowsTheTypeAndTheDefaultCommandIsNotStored) {
  HostBody& host = SshHost();
  host.connection.nProxyType = 4;
  host.connection.nProxyPort = 23;
  std::strcpy(host.connection.szProxyHost, "gate");
  std::strcpy(host.connection.szProxyUsername, "me");
  std::strcpy(host.connection.szProxyPassword, "pw");
  OnPage(Ssh, [&](HWND, HWND page) {
    // The stored command is empty, so the page shows the default. It ends in a backslash and the
    // letter n, two characters and not a line break.
    EXPECT_EQ(ControlText(page, 1072), u"connect %host %port\\n");
    EXPECT_TRUE(ControlEnabled(page, 1072));
    EXPECT_TRUE(ControlEnabled(page, 1068));
    // Type 1 takes neither a command nor a password: both fields are disabled and the password is
    // emptied at once, while the user name stays.
    ChooseItem(page, 1066, 1);
    EXPECT_FALSE(ControlEnabled(page, 1072));
    EXPECT_FALSE(ControlEnabled(page, 1068));
    EXPECT_EQ(ControlText(page, 1068), u"");
    EXPECT_EQ(ControlText(page, 1067), u"me");
    // Back to telnet, which moves the port from 1080 to 23 again and gives the second message. The
    // password emptied on the way does not come back.
    ChooseItem(page, 1066, 4);
  });
  EXPECT_EQ(host.connection.nProxyType, 4);
  EXPECT_EQ(host.connection.szProxyTelnetCommand[0], 0) << "the unchanged default is stored empty";
  EXPECT_STREQ(host.connection.szProxyPassword, "");
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(kSocks, kTelnet));
  OnPage(Ssh, [&](HWND, HWND page) {
    EXPECT_EQ(ControlText(page, 1072), u"connect %host %port\\n");
    SetControlText(page, 1072, u"open %host %port");
    // The space is the character with code 32 named in the message. OK has to be refused here, so
    // that the host name can be put right before OnPage clicks OK itself.
    SetControlText(page, 1069, u"bad host");
    // The OK button belongs to the dialog, two levels above the page: the page's parent is the
    // sheet, and the sheet's parent the dialog.
    qx::ui::ClickButton(::GetParent(::GetParent(page)), kOkButton);
    SetControlText(page, 1069, u"gate");
  });
  EXPECT_STREQ(host.connection.szProxyTelnetCommand, "open %host %port");
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"A host name cannot hold the character \" \" (32)."));
  // Type 0 means no proxy, and storing it drops the user name and the custom command saved by the
  // run before.
  OnPage(Ssh, [&](HWND, HWND page) { ChooseItem(page, 1066, 0); });
  EXPECT_EQ(host.connection.nProxyType, 0);
  EXPECT_STREQ(host.connection.szProxyUsername, "");
  EXPECT_EQ(host.connection.szProxyTelnetCommand[0], 0);
}

TEST_F(ProxyPagesTest, WebProxiesStartDirectAndKeepOnlyWhatAProxyNeeds) {
  HostBody& web = AddHost(u"w", u"WEB");
  // Old values, so that the clearing of the HTTPS proxy can be seen at the end.
  std::strcpy(web.connection.szHttpsProxyServer, "old");
  web.connection.nHttpsProxyPort = 3128;
  std::strcpy(web.connection.szHttpsProxyUsername, "u");
  // A new web host's start address must be filled in before its pages can
  // be left.
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    ChooseItem(dialog, kHostList, 0);
    SetControlText(PageWindow(dialog), 1015, u"http://shop.example/");
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageHttpProxy));
    // Fetched after the switch, because PageWindow gives the page shown at the moment.
    HWND page = PageWindow(dialog);
    EXPECT_EQ(ControlText(page, 1066), u"Direct connection");
    // The usual port stands ready even while its field is disabled; it is stored later without
    // having been typed.
    EXPECT_EQ(ControlText(page, 1070), u"8080");
    for (int id : {1069, 1070, 1078, 1092, 1093, 1079}) EXPECT_FALSE(ControlEnabled(page, id)) << id;
    // The row in the list is not the stored number: row 2 is stored as 3, and direct access as 1.
    ChooseItem(page, 1066, 2);
    EXPECT_TRUE(ControlEnabled(page, 1069));
    SetControlText(page, 1069, u"proxy.example");
    // The name is stored in a single-byte code page: U+00F6 becomes the byte F6, while U+4E00 has
    // no place there and turns into a question mark.
    SetControlText(page, 1092, u"J\u00F6rg\u4E00");
    qx::ui::ClickButton(page, 1078);
    qx::ui::ClickButton(dialog, kOkButton);
  });
  EXPECT_EQ(web.connection.nHttpAccessType, 3);
  EXPECT_STREQ(web.connection.szHttpProxyServer, "proxy.example");
  EXPECT_EQ(web.connection.nHttpProxyPort, 8080);
  EXPECT_EQ(web.connection.bHttpProxyLocalBypass, 1);
  EXPECT_STREQ(web.connection.szHttpProxyUsername, "J\xF6rg?");
  // The HTTPS page, never shown, stores direct access and clears its proxy.
  EXPECT_EQ(web.connection.nHttpsAccessType, 1);
  EXPECT_STREQ(web.connection.szHttpsProxyServer, "");
  EXPECT_EQ(web.connection.nHttpsProxyPort, 0);
  EXPECT_STREQ(web.connection.szHttpsProxyUsername, "");
  // A web address with the configured settings keeps them.
  std::strcpy(web.connection.szWebAddress, "http://shop.example/");
  // 0 stands for the system's settings. The page must show that entry and hand the same 0 back on
  // OK, not fall back to direct access.
  web.connection.nHttpsAccessType = 0;
  OnPage(Https, [&](HWND, HWND page) { EXPECT_EQ(ControlText(page, 1066), u"The system's proxy settings"); });
  EXPECT_EQ(web.connection.nHttpsAccessType, 0);
}

}  // namespace
}  // namespace yarrowby::test
