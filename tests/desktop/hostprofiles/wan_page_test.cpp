// The WAN page and its TCP/IP dialog: the details a named connection
// needs, the characters a connection text cannot hold, the addresses the
// dialog accepts, and a page never displayed keeping the host's values.
#include <gmock/gmock.h>

#include <cstring>

#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;

// OnWanPage does not click OK itself. It hands over the dialog as well as the page, so that a test
// can press OK several times and look at the dialog in between.
class WanPageTest : public YarrowbyTest {
 protected:
  void OnWanPage(const std::function<void(HWND dialog, HWND page, CYarrowbyDlg& dlg)>& drive) {
    RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWan));
      drive(dialog, PageWindow(dialog), dlg);
    });
  }
};

// A connection name without details makes OK fail with a message that depends on the connection
// type, and the label 1120 changes with that type too.
TEST_F(WanPageTest, ANamedConnectionNeedsItsDetailsAndTheFocusGoesThere) {
  AddHost(u"h", u"VT220");
  OnWanPage([&](HWND dialog, HWND page, CYarrowbyDlg& dlg) {
    EXPECT_EQ(ControlText(page, 1120), u"Telephone number:");
    SetControlText(page, 1109, u"office");
    ClickButton(dialog, kOkButton);
    // The refused OK must leave the dialog open; the steps below go on using it and its page.
    ASSERT_TRUE(::IsWindow(dialog));
    qx::ui::ChooseItem(page, 1111, 1);
    EXPECT_EQ(ControlText(page, 1120), u"Access point name:");
    ClickButton(dialog, kOkButton);
    ASSERT_TRUE(::IsWindow(dialog));
    // Request 8 was posted: the dialog puts the focus on the details.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_EQ(qx::ui::FocusedControl(page), 1112);
    EXPECT_EQ(ActivePage(dlg), "CPropertiesWan");
    // With the details filled in, the third OK goes through, which is why just two boxes are
    // expected below.
    SetControlText(page, 1112, u"internet.example");
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(
                           u"Please enter the telephone number of the dial-up connection, or remove its name.",
                           u"Please enter the access point of the connection, or remove its name."));
  EXPECT_STREQ(Host_body(hosts_)->szWanConnectionName, "office");
  EXPECT_EQ(Host_body(hosts_)->nWanConnectionType, 1);
  EXPECT_STREQ(Host_body(hosts_)->szWanConnectionDetails, "internet.example");
}

TEST_F(WanPageTest, TextsLoseTheCharactersAConnectionCannotHold) {
  AddHost(u"h", u"VT220");
  OnWanPage([&](HWND, HWND page, CYarrowbyDlg&) {
    qx::ui::TypeText(page, 1109, u"ab");
    ::SendMessageW(::GetDlgItem(page, 1109), EM_SETSEL, 1, 1);
    // The slash is typed between a and b. It has to vanish without moving the caret to the start
    // or the end of the text.
    qx::ui::TypeText(page, 1109, u"/");
    EXPECT_EQ(ControlText(page, 1109), u"ab");
    DWORD start = 0, end = 0;
    ::SendMessageW(::GetDlgItem(page, 1109), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u) << "the caret stays behind the a";
    // Text that is set as a whole is filtered too, not just single keystrokes: the five forbidden
    // characters go and "domain" is left.
    SetControlText(page, 1126, u"<dom>|ain\\?");
    EXPECT_EQ(ControlText(page, 1126), u"domain");
    // The name field still holds "ab", and a named connection needs details; with these, OK would
    // not be refused for lack of them.
    SetControlText(page, 1112, u"12345");
  });
}

TEST_F(WanPageTest, TheTcpipDialogChecksItsAddressesAndCancelKeepsTheValues) {
  HostBody& host = AddHost(u"h", u"VT220");
  std::strcpy(host.szWanDnsAddr, "10.0.0.53");
  host.bWanSpecificNameServers = 1;
  host.bWanSwCompression = 0;  // a new host has it on
  struct Step {
    const char16_t* address;
    const char16_t* message;  // null: accepted
  };
  // The refused rows cover a name, a fifth number and a first number of 224 to 239 or above 254.
  // 4294967306 is 2^32 + 10 and would pass as 10 if the parser let 32 bits overflow. The one
  // accepted row must stay last, because it closes the dialog.
  const std::vector<Step> steps = {
      {u"host.example", u"An IP address has four numbers separated by dots; a name is not accepted here."},
      {u"239.1.1.1", u"The numbers of an IP address must lie between 0 and 255; the first must be below 224 or "
                     u"between 240 and 254."},
      {u"10.1.2.3.4", u"An IP address has four numbers separated by dots; a name is not accepted here."},
      {u"255.1.1.1", u"The numbers of an IP address must lie between 0 and 255; the first must be below 224 or "
                     u"between 240 and 254."},
      {u"4294967306.1.1.1", u"The numbers of an IP address must lie between 0 and 255; the first must be below 224 "
                            u"or between 240 and 254."},
      {u"10.1.2.3/24", nullptr},
  };
  OnWanPage([&](HWND dialog, HWND page, CYarrowbyDlg&) {
    // Cancel first: nothing changes.
    qx::ui::OnDialog(qx::ui::ByTemplate(138), [&](HWND tcpip) {
      // The address edit is disabled because the host has no address of its own switched on; the
      // name server edit is enabled by bWanSpecificNameServers.
      EXPECT_FALSE(ControlEnabled(tcpip, 1132));
      EXPECT_TRUE(ControlEnabled(tcpip, 1136));
      EXPECT_EQ(ControlText(tcpip, 1136), u"10.0.0.53");
      SetControlText(tcpip, 1136, u"10.9.9.9");
      ClickButton(tcpip, IDCANCEL);
    });
    // The handler is set up before this click, which opens the dialog it is to drive.
    ClickButton(page, 1128);
    qx::ui::OnDialog(qx::ui::ByTemplate(138), [&](HWND tcpip) {
      ClickButton(tcpip, 1130);
      EXPECT_TRUE(ControlEnabled(tcpip, 1132));
      // The host was set up with compression off, so one click ticks the box and the stored value
      // must become 1.
      ClickButton(tcpip, 1116);
      EXPECT_EQ(qx::ui::ButtonCheck(tcpip, 1116), UINT(BST_CHECKED));
      // All steps run in the same open dialog: each refused address is overwritten by the next
      // one.
      for (const Step& step : steps) {
        SetControlText(tcpip, 1132, step.address);
        ClickButton(tcpip, IDOK);
        if (step.message) {
          EXPECT_TRUE(::IsWindow(tcpip)) << qx::NarrowUtf8(step.address);
          // Boxes() gives only what came since the last call, so each step sees its own message
          // and no earlier one.
          EXPECT_THAT(Boxes(), ::testing::ElementsAre(step.message)) << qx::NarrowUtf8(step.address);
        }
      }
    });
    ClickButton(page, 1128);
    ClickButton(dialog, kOkButton);
  });
  // Each refusal was already read in its step, so an empty list means that neither the accepted
  // address nor the final OK raised a message.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(host.bWanSpecificIpAddr, 1);
  EXPECT_STREQ(host.szWanIpAddr, "10.1.2.3/24");
  EXPECT_STREQ(host.szWanDnsAddr, "10.0.0.53");
  EXPECT_EQ(host.bWanSwCompression, 1);
}

TEST_F(WanPageTest, APageNotDisplayedKeepsTheHostsValues) {
  HostBody& host = AddHost(u"h", u"VT220");
  // This host has a connection name but no details, which OK would refuse if its WAN page were
  // displayed.
  std::strcpy(host.szWanConnectionName, "kept");
  host.bWanAutoDisconnect = 1;
  HostBody& other = AddHost(u"o", u"VT220");
  std::strcpy(other.szWanConnectionName, "shown");
  std::strcpy(other.szWanConnectionDetails, "555");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    qx::ui::ChooseItem(dialog, kHostList, 1);
    dlg.m_sheet.SetActivePage(&dlg.m_pageWan);
    // Edited before the switch to the other host: the text must outlast that switch and be stored
    // by the OK pressed while the first host is chosen.
    SetControlText(PageWindow(dialog), 1123, u"user");
    qx::ui::ChooseItem(dialog, kHostList, 0);  // the first host's WAN page is never displayed
    ClickButton(dialog, kOkButton);
  });
  EXPECT_STREQ(host.szWanConnectionName, "kept");
  EXPECT_EQ(host.bWanAutoDisconnect, 1);
  EXPECT_STREQ(other.szWanUserName, "user");
}

}  // namespace
}  // namespace yarrowby::test
