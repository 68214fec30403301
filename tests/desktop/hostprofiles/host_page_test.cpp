// The Host page and the shared checks: addresses, ports and aliases, the
// port swaps of SSL and SSH, the enabling rules, and what leaving the page
// stores.
#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/plugins.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ButtonCheck;
using qx::ui::ChooseItem;
using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;

// A result of 0 means accepted; anything else is the string id of the message to show. Dotted
// addresses, names, colon forms and percent variables all go through this one function, so a
// change made for one kind has to keep the rows of the others.
TEST(HostAddressCheck, AcceptsAndRefusesAsAPersonExpects) {
  const std::vector<std::pair<std::u16string, unsigned>> cases = {
      {u"10.0.0.1/24", 0u},       {u"10.0.0.1|x", 0u},       {u"%DHCPServer%", 0u},
      {u"%dhcpserver%", 0u},      {u"%minusone-1", 0u},      {u"fe80::1", 0u},
      {u"my-host_1.local", 0u},   {u"254.255.255.255", 0u},  {u"", kStrAddressEmpty},
      {u"10.0.0", kStrAddressParts}, {u"10.0.0.1.5", kStrAddressParts}, {u"10.0.0.x", kStrAddressParts},
      {u"224.0.0.1", kStrAddressPart}, {u"239.1.1.1", kStrAddressPart}, {u"255.1.1.1", kStrAddressPart},
      {u"1.2.3.256", kStrAddressPart},
      // Digits never wrap a part back into range.
      {u"4294967296.1.1.1", kStrAddressPart}, {u"1.4294967297.1.1", kStrAddressPart},
      {u"1.1.1.99999999999999999999", kStrAddressPart},
      {u"my host", kStrAddressCharacter}, {u"%DHCPServer", kStrAddressCharacter},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Check_host_address(text), expected) << qx::NarrowUtf8(text);
  char16_t bad = 0;
  // The optional second argument receives the offending character. A colon is fine in fe80::1 but
  // not in this mix of colon and dot.
  Check_host_address(u"a:b.c", &bad);
  EXPECT_EQ(bad, u':');
}

TEST(PortCheck, CountsTheLeadingDigitsAndNeverWraps) {
  // Each row holds the text, the number read from it and the check's result. Reading stops at the
  // first character that is no digit, so 12ab gives 12, and text without leading digits gives 0,
  // which is out of range. Large values stop at 65536: 4295032831 would wrap to the valid port
  // 65535 in 32 bits.
  const std::vector<std::tuple<std::u16string, unsigned, unsigned>> cases = {
      {u"23", 23u, 0u},       {u"65535", 65535u, 0u},      {u"12ab", 12u, 0u},
      {u" 80", 80u, 0u},      {u"0", 0u, kStrPortRange},   {u"65536", 65536u, kStrPortRange},
      {u"abc", 0u, kStrPortRange}, {u"", 0u, kStrPortRange},
      {u"4295032831", 65536u, kStrPortRange},  // 2^32 + 65535
  };
  for (const auto& [text, value, expected] : cases) {
    EXPECT_EQ(Port_value(text), value) << qx::NarrowUtf8(text);
    EXPECT_EQ(Check_port(text), expected) << qx::NarrowUtf8(text);
  }
}

// A test must add at least one host before calling OnHostPage, since that chooses entry 0 of the
// list. The page handle passed to drive is the one current at that moment; tests that click 1002,
// 1044 or 1060 ask PageWindow again before going on.
class HostPageTest : public YarrowbyTest {
 protected:
  // Shows the first host's Host page and runs `drive` on it.
  void OnHostPage(const std::function<void(HWND dialog, HWND page, CYarrowbyDlg& dlg)>& drive,
                  const PageOptions& options = {}) {
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          ChooseItem(dialog, kHostList, 0);
          // A failed ASSERT inside a lambda leaves only the lambda: drive is skipped, but the
          // test's own expectations after the run are still evaluated.
          ASSERT_EQ(ActivePage(dlg), "CPropertiesHost");
          drive(dialog, PageWindow(dialog), dlg);
        },
        options);
  }
};

// The message quotes the character and adds its code, 32 for a blank, because a blank between
// quotes is easy to overlook.
TEST_F(HostPageTest, TheCheckMessagesNameWhatIsWrong) {
  ValidateHostAddress(nullptr, u"my host");
  ValidatePortNumber(nullptr, u"65536");
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"A host name cannot hold the character \" \" (32).",
                                              u"Please enter a port number between 1 and 65535."));
}

TEST_F(HostPageTest, SslAndSshSwapTheUsualPortsAndSaySo) {
  // The clicks are control ids pressed in order, port_after is the text then shown in field 1021,
  // and messages lists the boxes in the order they appear.
  struct Case {
    const char16_t* type;
    WORD port;
    std::vector<int> clicks;
    const char16_t* port_after;
    std::vector<std::u16string> messages;
  };
  const std::u16string toSsl = u"The port number has been changed from 23 to 992, the usual port of telnet over SSL.";
  const std::u16string fromSsl = u"The port number has been changed from 992 back to 23, the usual telnet port.";
  const std::u16string toSsh = u"The port number has been changed from 23 to 22, the usual SSH port.";
  const std::u16string fromSsh = u"The port number has been changed from 22 back to 23, the usual telnet port.";
  const std::u16string noSsl = u"SSL connections need the certificate manager, which is not installed on this device.";
  const std::u16string noSsh = u"SSH connections need the SSH extension, which is not installed on this device.";
  // Only the exact usual port is swapped, so 2323 stays. In the second row the port is already
  // 992: the first click brings just the missing-manager message, and the second, switching SSL
  // off, takes 992 back to 23. With SSH, 23 becomes 22, and either the tunnel (1060) or switching
  // SSH off (1044 again) restores 23.
  const std::vector<Case> cases = {
      {u"VT220", 23, {1002}, u"992", {toSsl, noSsl}},
      {u"VT220", 992, {1002, 1002}, u"23", {noSsl, fromSsl}},
      {u"VT220", 2323, {1002}, u"2323", {noSsl}},
      {u"VT220", 23, {1044}, u"22", {toSsh, noSsh}},
      {u"VT220", 23, {1044, 1060}, u"23", {toSsh, noSsh, fromSsh}},
      {u"VT220", 23, {1044, 1044}, u"23", {toSsh, noSsh, fromSsh}},
      // An IBM host's SSH always runs through the tunnel: the port stays.
      {u"IBM-3179-2", 23, {1044}, u"23", {noSsh}},
  };
  for (const Case& c : cases) {
    // Both lists are emptied each round so that the case's host is the only one, and thus the
    // entry 0 that OnHostPage chooses.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    AddHost(u"h", c.type).port_number = c.port;
    OnHostPage([&](HWND, HWND, CYarrowbyDlg& dlg) {
      for (int id : c.clicks) ClickButton(PageWindow(dlg.m_hWnd), id);
      EXPECT_EQ(ControlText(PageWindow(dlg.m_hWnd), 1021), c.port_after);
    });
    // The comparison is exact, so a message left over from an earlier case, or one too many in
    // this one, fails here.
    EXPECT_EQ(Boxes(), c.messages) << qx::NarrowUtf8(c.type) << " " << c.port;
  }
}

TEST_F(HostPageTest, EnablingRulesFollowSslSshAndTheType) {
  AddHost(u"vt", u"VT220");
  AddHost(u"ibm", u"IBM-3179-2");
  RunDialog([&](HWND dialog, CYarrowbyDlg&) {
    ChooseItem(dialog, kHostList, 0);
    HWND page = PageWindow(dialog);
    // With neither SSL nor SSH on, verifying (1003), the tunnel (1060) and the tunnel's address
    // (1061) are all out of reach.
    EXPECT_FALSE(ControlEnabled(page, 1003));
    EXPECT_FALSE(ControlEnabled(page, 1060));
    EXPECT_FALSE(ControlEnabled(page, 1061));
    ClickButton(page, 1002);
    page = PageWindow(dialog);
    EXPECT_TRUE(ControlEnabled(page, 1003));
    // The certificate button 1004 follows verifying, not SSL itself, and SSL locks out SSH (1044)
    // while it is on.
    EXPECT_FALSE(ControlEnabled(page, 1004));
    EXPECT_FALSE(ControlEnabled(page, 1044));
    ClickButton(page, 1003);
    EXPECT_TRUE(ControlEnabled(page, 1004));
    // SSL has to go off before the next step, because 1044 is disabled as long as SSL is on. The
    // lock works the other way round as well, as the check of 1002 below shows.
    ClickButton(page, 1002);
    page = PageWindow(dialog);
    ClickButton(page, 1044);
    page = PageWindow(dialog);
    EXPECT_FALSE(ControlEnabled(page, 1002));
    EXPECT_TRUE(ControlEnabled(page, 1060));
    ClickButton(page, 1060);
    page = PageWindow(dialog);
    EXPECT_TRUE(ControlEnabled(page, 1061));
    EXPECT_TRUE(ControlEnabled(page, 1064));
    // The IBM host: the tunnel is on and cannot be switched off.
    SetControlText(page, 1061, u"10.0.0.9");
    // Choosing another host leaves the first one's page, so its tunnel address had to be filled in
    // by now; the stored value is checked after the run.
    ChooseItem(dialog, kHostList, 1);
    page = PageWindow(dialog);
    ClickButton(page, 1044);
    page = PageWindow(dialog);
    EXPECT_FALSE(ControlEnabled(page, 1060));
    EXPECT_EQ(ButtonCheck(page, 1060), UINT(BST_CHECKED));
    EXPECT_TRUE(ControlEnabled(page, 1061));
  });
  EXPECT_EQ(Host_body(hosts_)->connection.bSshTunnel, 1);
  EXPECT_EQ(std::u16string(Host_body(hosts_)->connection.szSshTunnelAddress), u"10.0.0.9");
  // Nobody clicked 1060 for this host: choosing SSH alone must store the tunnel flag for an IBM
  // type.
  EXPECT_EQ(Host_body(hosts_->next)->connection.bSshTunnel, 1);
}

TEST_F(HostPageTest, LeavingStoresFirstThenChecks) {
  HostBody& host = AddHost(u"h", u"VT220");
  // Two entries start out nonzero so that the loop at the end can tell cleared values from ones
  // that were zero all along.
  host.servers[0].Ferrogate_nType = 2;
  host.servers[2].Ferrogate_nType = 1;
  OnHostPage([&](HWND, HWND page, CYarrowbyDlg& dlg) {
    SetControlText(page, 1020, u"renamed");
    SetControlText(page, 1015, u"1.2.3.256");
    SetControlText(page, 1021, u"12ab");
    ClickButton(page, 1002);
    page = PageWindow(dlg.m_hWnd);
    // The port is typed again so that 12ab is what the field holds on leaving, whatever the SSL
    // click did to it.
    SetControlText(page, 1021, u"12ab");
    // Dropping the boxes of the SSL click leaves only the message caused by leaving the page.
    qx::ui::TakeMessageBoxes();
    // The switch to page 1 is refused because of the part 256, yet the expectations below find
    // every field stored, the bad address included. The port is no second complaint: 12ab is read
    // as 12, which is in range.
    dlg.m_sheet.SetActivePage(1);
    EXPECT_EQ(ActivePage(dlg), "CPropertiesHost");
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(
                           u"The numbers of an IP address must lie between 0 and 255; the first must be below 224 or "
                           u"between 240 and 254."));
  EXPECT_EQ(std::u16string(host.server_alias_name), u"renamed");
  EXPECT_EQ(std::u16string(host.server_ip_address), u"1.2.3.256");
  EXPECT_EQ(host.port_number, 12);
  // SSL without verifying is stored as 1; with verifying it is 2, as the certificate manager's
  // test shows.
  EXPECT_EQ(host.nSslSupport, 1);
  for (const ServerEntry& server : host.servers) EXPECT_EQ(server.Ferrogate_nType, 0);
}

// Adding another host first checks the new one: the message leaves the
// person in the field it names (the second new host has the first's alias).
TEST_F(HostPageTest, AddingAgainLeavesThePersonInTheFieldToMend) {
  // Of the four clicks on Add, the first and third create a host, while the second and fourth are
  // stopped by the check of the newest one. The last stop gives the alias message alone, so the
  // alias is checked before the address.
  RunDialog([&](HWND dialog, CYarrowbyDlg&) {
    ClickButton(dialog, kAddButton);
    ClickButton(dialog, kAddButton);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(PageWindow(dialog), 1015));
    SetControlText(PageWindow(dialog), 1015, u"10.0.0.1");
    ClickButton(dialog, kAddButton);
    ClickButton(dialog, kAddButton);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(PageWindow(dialog), 1020));
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"Please enter a host address.", u"Another host already has this alias."));
}

TEST_F(HostPageTest, AliasesMustBeGivenAndDifferWithoutCase) {
  AddHost(u"Alpha", u"VT220");
  AddHost(u"beta", u"VT220");
  OnHostPage([&](HWND dialog, HWND page, CYarrowbyDlg&) {
    SetControlText(page, 1020, u"BETA");
    // The list follows the alias while it is being typed, before anything is checked.
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 0), u"BETA");
    ClickButton(dialog, kOkButton);
    // The refused OK must leave the dialog open; without this stop the following lines would work
    // on a destroyed window.
    ASSERT_TRUE(::IsWindow(dialog));
    SetControlText(page, 1020, u"");
    ClickButton(dialog, kOkButton);
    ASSERT_TRUE(::IsWindow(dialog));
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"Another host already has this alias.",
                                              u"Please enter an alias for the host."));
}

TEST_F(HostPageTest, VerifyingNeedsCertificatesAndTheTunnelItsAddress) {
  AddHost(u"h", u"VT220");
  OnHostPage([&](HWND dialog, HWND page, CYarrowbyDlg& dlg) {
    ClickButton(page, 1002);
    page = PageWindow(dialog);
    ClickButton(page, 1003);
    ClickButton(page, 1004);
    qx::ui::TakeMessageBoxes();
    ClickButton(dialog, kOkButton);
    EXPECT_EQ(qx::ui::FocusedControl(page), 1004);
    ClickButton(page, 1002);
    page = PageWindow(dialog);
    ClickButton(page, 1044);
    page = PageWindow(dialog);
    ClickButton(page, 1060);
    page = PageWindow(dialog);
    // This number is out of range as well, but the empty tunnel address is checked first and is
    // the only thing reported.
    SetControlText(page, 1062, u"70000");
    ClickButton(dialog, kOkButton);
    EXPECT_EQ(ActivePage(dlg), "CPropertiesHost");
  });
  const std::vector<std::u16string> boxes = Boxes();
  // The six boxes are the certificate message, the port going back to 23 as SSL goes off, the
  // change to 22 with the missing-extension message, the port going back to 23 for the tunnel, and
  // the empty address. The size is asserted first because front and back need a filled vector.
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes.front(), u"Verifying the server's certificate needs at least one certificate in the certificate list.");
  // The tunnel's address is empty.
  EXPECT_EQ(boxes.back(), u"Please enter a host address.");
}

// Two self-signed certificates made by openssl, as PEM text; empty without
// openssl.
std::string Certificates(const std::string& folder) {
  std::string pem;
  for (const char* name : {"one", "two"}) {
    // The nodes option leaves the key unencrypted and input comes from /dev/null, so openssl
    // cannot stop to wait for a passphrase. Both rounds write the same key.pem; only the
    // certificates are kept apart.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + std::string(name) +
                                " -keyout '" + folder + "/key.pem' -out '" + folder + "/" + name +
                                ".pem' >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(folder + "/" + name + ".pem", std::ios::binary);
    pem.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return pem;
}

TEST_F(HostPageTest, TheCertificateManagerCountsTheWorkingListAndItsPickerAddsToIt) {
  const std::string pem = Certificates(CurrentFolder());
  // A missing openssl fails the test and ends it here rather than skipping it.
  if (pem.empty()) GTEST_FAIL() << "openssl is not installed (Debian openssl)";
  SetMachineText(u"SOFTWARE\\Quorvane\\SSL", u"CertManagerPath", u"yarrowby_certtest.dll");
  PageOptions windows;
  windows.platform = u"WINDOWS";
  AddHost(u"h", u"VT220");
  // Two certificates in the list: verifying is accepted at once.
  WriteHostFile(CurrentFile("CERTLIST.PEM"), pem);
  OnHostPage(
      [&](HWND dialog, HWND page, CYarrowbyDlg&) {
        EXPECT_EQ(Certificate_count(), 2);
        ClickButton(page, 1002);
        ClickButton(PageWindow(dialog), 1003);
        ClickButton(dialog, kOkButton);
      },
      windows);
  EXPECT_EQ(Host_body(hosts_)->nSslSupport, 2);
  EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM")), pem) << "OK put the working list in place";
  EXPECT_EQ(app_.m_strSslLicense, u"The tests' certificate manager, free to use.");
  qx::ui::TakeMessageBoxes();
  // An empty list: refused until the picker adds one.
  DeleteFileW(u"CERTLIST.PEM");
  // The end marker is 25 characters long, so adding 26 also takes its line break and cuts the text
  // right after the first certificate.
  WriteHostFile(CurrentFile("certtest_add.pem"), pem.substr(0, pem.find("-----END CERTIFICATE-----") + 26));
  OnHostPage(
      [&](HWND dialog, HWND page, CYarrowbyDlg&) {
        EXPECT_EQ(Certificate_count(), 0);
        // The host still has verifying on from the first run, so OK is refused without any further
        // click.
        ClickButton(dialog, kOkButton);
        ASSERT_TRUE(::IsWindow(dialog));
        ClickButton(page, 1004);
        EXPECT_EQ(Certificate_count(), 1);
        ClickButton(dialog, kOkButton);
      },
      windows);
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(
                           u"Verifying the server's certificate needs at least one certificate in the certificate list."));
  // The picker ran once and was given the working copy; CERTLIST.PEM itself receives the added
  // certificate only through OK.
  EXPECT_EQ(ReadHostFile(CurrentFile("certtest_calls.txt")), "Temp_CERTLIST.PEM\n");
  EXPECT_EQ(ReadHostFile(CurrentFile("CERTLIST.PEM")), ReadHostFile(CurrentFile("certtest_add.pem")));
}

}  // namespace
}  // namespace yarrowby::test
