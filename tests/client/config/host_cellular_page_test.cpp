// The cellular connection page of the host settings sheet and its four
// dialogs, driven as a person drives them over the platform's model of the
// device's Connection Manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/config/cellular_page_ids.h"
#include "client/config/host_config_sheet.h"
#include "client/net/connection_libraries.h"
#include "platform/devices/connection_services.h"
#include "platform/loader/loader.h"
#include "platform/ui/automation.h"
#include "tests/client/config/host_dialogs_fixture.h"

namespace {

using qx::ui::OnDialog;

constexpr DWORD kProfilePages = 0x200;  // auto-launch and cellular connection

// Fills in the description and leaves the other members as they are constructed; the name is what
// these tests compare.
qx::devices::CellularConnection Listed(const char16_t* name) {
  qx::devices::CellularConnection connection;
  connection.description = name;
  return connection;
}

// Fixture for tests that set up the device's connections and profile_, run the sheet through Edit,
// and then look at the stored profile, the message boxes and the dialogs that ended. The sheet
// edits profile_ in place, so it holds the result once Edit has returned.
class CellularPageTest : public qx::test::HostDialogsTest {
 protected:
  void SetUp() override {
    HostDialogsTest::SetUp();
    qx::devices::ResetConnectionModel();
    qx::loader::ShowAllLibraries();
    Connmgr_unload();
    WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
    qx::test::Make_profile(&profile_, "Host", "VT100");
    // Both calls throw away what was recorded earlier, because the tests count boxes and dialogs
    // exactly.
    qx::ui::TakeMessageBoxes();
    qx::ui::TakeEndedDialogs();
  }
  // Undoes the connection state first and leaves the base class for last, the reverse of SetUp.
  void TearDown() override {
    Connmgr_unload();
    qx::devices::ResetConnectionModel();
    HostDialogsTest::TearDown();
  }

  // Runs the sheet on profile_ with the cellular page shown; `drive` gets
  // the sheet and the page. The sheet's result.
  int Edit(std::function<void(HWND sheet, HWND page)> drive) {
    // The handler has to be registered before EditHostSettings is called, since that call returns
    // only when the sheet has ended. For the same reason drive must finish with a click that
    // closes the sheet. Holding drive by reference is fine, as this frame is still alive while the
    // sheet runs.
    OnDialog(qx::ui::ByCaption(u"Host Settings"), [&](HWND sheet) {
      const std::vector<std::u16string> tabs = qx::test::SheetTabs(sheet);
      // The tab is looked up by its caption, so the tests do not depend on how many pages the mask
      // brings up or in which order.
      const auto cellular = std::find(tabs.begin(), tabs.end(), u"Cellular");
      // A failed ASSERT leaves this handler but not the test, and drive is then not called.
      ASSERT_NE(cellular, tabs.end());
      EXPECT_TRUE(qx::ui::SelectPage(sheet, int(cellular - tabs.begin())));
      HWND page = qx::ui::CurrentPage(sheet);
      ASSERT_NE(GetDlgItem(page, IDC_WAN_USE), nullptr) << "the cellular page is shown";
      drive(sheet, page);
    });
    return app_->EditHostSettings(nullptr, kProfilePages, 0, &profile_);
  }

  // The templates of the dialogs that ended so far (message boxes left out).
  static std::vector<int> EndedTemplates() {
    std::vector<int> ids;
    // Taking the list also empties it, so a test that needs the templates more than once must keep
    // the returned vector.
    for (const auto& ended : qx::ui::TakeEndedDialogs())
      if (!ended.messageBox) ids.push_back(ended.templateId);
    return ids;
  }

  static std::u16string SelectedName(HWND page) {
    const int item = qx::ui::SelectedItem(page, IDC_WAN_NAME);
    return item < 0 ? u"" : qx::ui::ItemText(page, IDC_WAN_NAME, item);
  }
  // The item data of the chosen entry: 0 for a connection the device lists, 1 for one that was
  // added on the page, -1 when nothing is chosen. The page's rules for details and overwriting
  // follow this mark.
  static LRESULT SelectedMark(HWND page) {
    const LRESULT item = SendDlgItemMessageW(page, IDC_WAN_NAME, CB_GETCURSEL, 0, 0);
    return item == CB_ERR ? -1 : SendDlgItemMessageW(page, IDC_WAN_NAME, CB_GETITEMDATA, WPARAM(item), 0);
  }

  // A profile with every WAN field set.
  void NameOfficeConnection() {
    // The texts all differ, so two fields that were swapped on the way through the dialogs would
    // show up. Type 1 is the dialing kind, which is why the details are a number to dial and not
    // an access point name.
    std::strcpy(profile_.szWanConnectionName, "Office");
    profile_.nWanConnectionType = 1;
    std::strcpy(profile_.szWanConnectionDetails, "*99#");
    std::strcpy(profile_.szWanUserName, "fleet");
    std::strcpy(profile_.szWanPassword, "secret");
    std::strcpy(profile_.szWanDomain, "corp");
    profile_.bWanAutoDisconnect = 1;
    profile_.bWanOverwriteConnection = 1;
    profile_.bWanUseWlanIfAvailable = 1;
    profile_.bWanSpecificIpAddr = 1;
    profile_.bWanSwCompression = 1;
    profile_.bWanIpHeaderCompression = 1;
    profile_.bWanSpecificNameServers = 1;
    std::strcpy(profile_.szWanIpAddr, "10.1.2.3");
    std::strcpy(profile_.szWanDnsAddr, "10.0.0.53");
    std::strcpy(profile_.szWanAltDnsAddr, "10.0.1.53");
    std::strcpy(profile_.szWanWinsAddr, "10.0.0.54");
    std::strcpy(profile_.szWanAltWinsAddr, "10.0.1.54");
  }

  HostProfile profile_;
};

TEST_F(CellularPageTest, AProfileWithoutAConnectionShowsTheListWithNothingChosen) {
  qx::devices::SetCellularConnections({Listed(u"Internet APN"), Listed(u"Office APN")});
  // With no name in the profile the box starts unticked and the controls that depend on it are
  // disabled. New stays enabled, so a connection can be made without ticking the box first.
  Edit([&](HWND sheet, HWND page) {
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_USE), UINT(BST_UNCHECKED));
    EXPECT_EQ(qx::ui::ItemCount(page, IDC_WAN_NAME), 2);
    EXPECT_EQ(qx::ui::SelectedItem(page, IDC_WAN_NAME), -1);
    for (int id : {IDC_WAN_NAME, IDC_WAN_DETAILS, IDC_WAN_AUTO_DISCONNECT, IDC_WAN_USE_WLAN, IDC_WAN_NAME_LABEL})
      EXPECT_FALSE(qx::ui::ControlEnabled(page, id)) << id;
    EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_WAN_NEW));
    qx::ui::ClickButton(page, IDC_WAN_USE);
    for (int id : {IDC_WAN_NAME, IDC_WAN_DETAILS, IDC_WAN_AUTO_DISCONNECT, IDC_WAN_USE_WLAN, IDC_WAN_NAME_LABEL})
      EXPECT_TRUE(qx::ui::ControlEnabled(page, id)) << id;
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
}

TEST_F(CellularPageTest, AConnectionTheDeviceDoesNotListIsAddedAsNewAndChosen) {
  qx::devices::SetCellularConnections({Listed(u"Internet APN")});
  NameOfficeConnection();
  // Auto-disconnect stays 1 while this becomes 0, so each of the two check boxes is seen to show
  // its own field.
  profile_.bWanUseWlanIfAvailable = 0;
  Edit([&](HWND sheet, HWND page) {
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_USE), UINT(BST_CHECKED));
    EXPECT_EQ(SelectedName(page), u"Office");
    // Office is not among the device's connections, so the page has added an entry for it and
    // marked it as new.
    EXPECT_EQ(SelectedMark(page), 1);
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_AUTO_DISCONNECT), UINT(BST_CHECKED));
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_USE_WLAN), UINT(BST_UNCHECKED));
    EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_WAN_DETAILS));
    // Moving to a listed entry changes the mark to 0, and on OK that turns the overwrite flag from
    // 1 to 0.
    qx::ui::ChooseItemByText(page, IDC_WAN_NAME, u"Internet APN");
    EXPECT_EQ(SelectedMark(page), 0);
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_STREQ(profile_.szWanConnectionName, "Internet APN");
  EXPECT_EQ(profile_.bWanOverwriteConnection, 0) << "a listed connection is used as it is";
}

TEST_F(CellularPageTest, NewTwiceOffersMyConnectionThenTheSmallestFreeNumber) {
  struct Case {
    std::vector<const char16_t*> listed;
    const char16_t* first;
    const char16_t* second;
  };
  // In the second case the plain name, 1 and 3 are taken, so the first click finds 2. That entry
  // then counts as taken although nothing has been saved, and the second click goes past 3 to 4.
  const Case cases[] = {
      {{}, u"My Connection", u"My Connection 1"},
      {{u"My Connection", u"My Connection 1", u"My Connection 3"}, u"My Connection 2", u"My Connection 4"},
  };
  for (const Case& c : cases) {
    std::vector<qx::devices::CellularConnection> listed;
    for (const char16_t* name : c.listed) listed.push_back(Listed(name));
    qx::devices::SetCellularConnections(listed);
    // The profile is carried from one case to the next. The second case therefore starts with My
    // Connection 1, stored by the first, but since that name is listed no further entry is added
    // for it.
    profile_.bWanAutoDisconnect = 0;
    Edit([&](HWND sheet, HWND page) {
      qx::ui::ClickButton(page, IDC_WAN_NEW);
      EXPECT_EQ(SelectedName(page), c.first);
      EXPECT_EQ(SelectedMark(page), 1);
      EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_USE), UINT(BST_CHECKED));
      EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_WAN_DETAILS));
      qx::ui::ClickButton(page, IDC_WAN_NEW);
      EXPECT_EQ(SelectedName(page), c.second);
      // The listed connections plus one entry for each click: 0 + 2, then 3 + 2.
      EXPECT_EQ(qx::ui::ItemCount(page, IDC_WAN_NAME), int(c.listed.size()) + 2);
      EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_WAN_AUTO_DISCONNECT), UINT(BST_UNCHECKED)) << "the profile's value";
      // The dialog runs inside the click on the details button, so its handler must be in place
      // before that click.
      OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [](HWND details) {
        qx::ui::SetControlText(details, IDC_WAN_DETAILS_TEXT, u"internet.example");
        qx::ui::ClickButton(details, IDOK);
      });
      qx::ui::ClickButton(page, IDC_WAN_DETAILS);
      qx::ui::ClickButton(sheet, IDOK);
    });
    // Both sides are turned into UTF-8 so that a mismatch is printed as readable text.
    EXPECT_EQ(qx::NarrowUtf8(qx::Widen(profile_.szWanConnectionName)), qx::NarrowUtf8(c.second));
    EXPECT_STREQ(profile_.szWanConnectionDetails, "internet.example");
    // Type 0, the access point kind, goes with a new connection whose kind was not changed in the
    // dialog.
    EXPECT_EQ(profile_.nWanConnectionType, 0);
    EXPECT_EQ(profile_.bWanOverwriteConnection, 1);
    EXPECT_EQ(profile_.bWanSwCompression, 1);
    EXPECT_EQ(profile_.bWanAutoDisconnect, 0) << "from the check box";
  }
}

// The mark of 0 decides this: a listed connection gets a message in place of the details dialog,
// and the sheet can still be confirmed afterwards with the name kept.
TEST_F(CellularPageTest, DetailsOfAListedConnectionAreRefused) {
  qx::devices::SetCellularConnections({Listed(u"Office APN")});
  std::strcpy(profile_.szWanConnectionName, "Office APN");
  Edit([&](HWND sheet, HWND page) {
    EXPECT_EQ(SelectedMark(page), 0);
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Please configure the existing connection using the Windows Connection Manager");
  EXPECT_EQ(boxes[0].caption, u"Modem Settings");
  // The style also carries the button bits, so it is masked down to the icon before it is
  // compared.
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  const std::vector<int> ended = EndedTemplates();
  EXPECT_EQ(std::count(ended.begin(), ended.end(), IDD_WAN_DETAILS), 0) << "no details dialog";
  EXPECT_STREQ(profile_.szWanConnectionName, "Office APN");
}

TEST_F(CellularPageTest, ConfirmingANewConnectionWithoutItsDetailsReopensTheDetailsDialog) {
  for (WORD type : {0, 1}) {
    // A fresh profile for each kind. Otherwise the second round would start with the name and the
    // details stored by the first, and nothing would be left to ask for.
    qx::test::Make_profile(&profile_, "Host", "VT100");
    HWND sheetWindow = nullptr;
    int reopened = 0;
    const int result = Edit([&](HWND sheet, HWND page) {
      sheetWindow = sheet;
      qx::ui::ClickButton(page, IDC_WAN_NEW);
      // Only the dialing kind has to be chosen by hand, as a new connection starts as the access
      // point kind. The details dialog accepts OK with an empty text; the missing text is noticed
      // when the sheet is confirmed.
      if (type == 1) {
        OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [](HWND details) {
          qx::ui::ChooseItemByText(details, IDC_WAN_KIND, u"Dialing Instructions");
          EXPECT_EQ(qx::ui::ControlText(details, IDC_WAN_DETAILS_LABEL),
                    u"&Enter the number exactly as it should be dialed.");
          qx::ui::ClickButton(details, IDOK);
        });
        qx::ui::ClickButton(page, IDC_WAN_DETAILS);
      }
      // Registered after the first details dialog has closed, so this handler meets the one that
      // the sheet opens by itself. The focus must already be on the empty text.
      OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND details) {
        ++reopened;
        EXPECT_EQ(qx::ui::FocusedControl(details), IDC_WAN_DETAILS_TEXT);
        qx::ui::SetControlText(details, IDC_WAN_DETAILS_TEXT, u"*99#");
        qx::ui::ClickButton(details, IDOK);
        // The message is posted and not sent because this code still runs inside the sheet's first
        // confirmation. It waits in the queue until the details dialog has gone and the sheet can
        // handle a new OK.
        PostMessageW(sheetWindow, WM_COMMAND, IDOK, 0);  // confirm again once the details are there
      });
      qx::ui::ClickButton(sheet, IDOK);
    });
    EXPECT_GT(result, 0) << type;
    EXPECT_EQ(reopened, 1) << type;
    const auto boxes = qx::ui::TakeMessageBoxes();
    // A single box means that the second confirmation found the text and had nothing to ask.
    ASSERT_EQ(boxes.size(), 1u) << type;
    EXPECT_EQ(boxes[0].text, type == 1 ? u"Please enter the dialing instructions."
                                       : u"Please enter an Access Point Name (APN).");
    EXPECT_EQ(boxes[0].caption, u"Modem Settings");
    EXPECT_STREQ(profile_.szWanConnectionName, "My Connection");
    EXPECT_STREQ(profile_.szWanConnectionDetails, "*99#");
    EXPECT_EQ(profile_.nWanConnectionType, type);
  }
}

TEST_F(CellularPageTest, UncheckingTheConnectionClearsOnlyTheName) {
  NameOfficeConnection();
  // The expected profile is the original with just the first byte of the name set to zero.
  HostProfile expected = profile_;
  expected.szWanConnectionName[0] = '\0';
  Edit([&](HWND sheet, HWND page) {
    qx::ui::ClickButton(page, IDC_WAN_USE);
    EXPECT_FALSE(qx::ui::ControlEnabled(page, IDC_WAN_NAME));
    qx::ui::ClickButton(sheet, IDOK);
  });
  // The profiles are compared through their stored images and not as structs, where padding bytes
  // could differ without meaning anything.
  BYTE left[kHostProfileImageSize], right[kHostProfileImageSize];
  Host_profile_to_image(&expected, left);
  Host_profile_to_image(&profile_, right);
  EXPECT_EQ(std::memcmp(left, right, sizeof left), 0);
  // Ending the name at its first byte turns Office into an empty text followed by ffice, which is
  // still there to be read from the second byte on.
  EXPECT_STREQ(profile_.szWanConnectionName + 1, "ffice") << "the rest of the field stays";
}

TEST_F(CellularPageTest, ConfirmingStoresEveryFieldFromTheWorkingCopy) {
  // The device lists no connections in this test, so Office counts as new and its overwrite flag
  // stays 1. A listed name would have that flag cleared and the images would differ.
  NameOfficeConnection();
  const HostProfile before = profile_;
  Edit([&](HWND sheet, HWND page) { qx::ui::ClickButton(sheet, IDOK); });
  BYTE left[kHostProfileImageSize], right[kHostProfileImageSize];
  Host_profile_to_image(&before, left);
  Host_profile_to_image(&profile_, right);
  EXPECT_EQ(std::memcmp(left, right, sizeof left), 0) << "what was shown is stored unchanged";
}

TEST_F(CellularPageTest, ANameMustBeGivenAndBeUnique) {
  qx::devices::SetCellularConnections({Listed(u"Office APN")});
  std::strcpy(profile_.szWanConnectionName, "Office APN");
  // Three confirmations in one run. The empty name is refused and gets the focus, then the typed
  // name is refused because the list already has it. The same name chosen from the list is
  // accepted, so what counts is how it was entered and not the text alone.
  Edit([&](HWND sheet, HWND page) {
    qx::ui::SetControlText(page, IDC_WAN_NAME, u"");
    qx::ui::ClickButton(sheet, IDOK);
    EXPECT_EQ(qx::ui::FocusedControl(page), IDC_WAN_NAME);
    qx::ui::SetControlText(page, IDC_WAN_NAME, u"Office APN");
    qx::ui::ClickButton(sheet, IDOK);
    qx::ui::ChooseItemByText(page, IDC_WAN_NAME, u"Office APN");
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  // Two boxes for three clicks on OK: the last one went through without a question.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Please enter a Connection Name");
  EXPECT_EQ(boxes[1].text, u"Please enter a unique Connection Name");
  EXPECT_EQ(boxes[1].caption, u"Modem Settings");
  EXPECT_STREQ(profile_.szWanConnectionName, "Office APN");
}

TEST_F(CellularPageTest, ADetailsTextOf200CharactersIsStoredAsItsFirst150) {
  // Two different letters show which end is cut: a result of 150 times 'a' can only be the
  // beginning of the text.
  const std::u16string details = std::u16string(150, u'a') + std::u16string(50, u'b');
  Edit([&](HWND sheet, HWND page) {
    qx::ui::ClickButton(page, IDC_WAN_NEW);
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND dialog) {
      qx::ui::SetControlText(dialog, IDC_WAN_DETAILS_TEXT, details);
      // Registered from within the details handler because this dialog opens on top of that one.
      // Its texts are cut as well: 40 to 30, 120 to 100 and 200 to 150 characters.
      OnDialog(qx::ui::ByTemplate(IDD_WAN_CREDENTIALS), [](HWND credentials) {
        qx::ui::SetControlText(credentials, IDC_WAN_USER, std::u16string(40, u'u'));
        qx::ui::SetControlText(credentials, IDC_WAN_PASSWORD, std::u16string(120, u'p'));
        qx::ui::SetControlText(credentials, IDC_WAN_DOMAIN, std::u16string(200, u'd'));
        qx::ui::ClickButton(credentials, IDOK);
      });
      // The credentials are confirmed before the details, and the details before the sheet, since
      // each OK hands its values on to the level below.
      qx::ui::ClickButton(dialog, IDC_WAN_CREDENTIALS);
      qx::ui::ClickButton(dialog, IDOK);
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(std::string(profile_.szWanConnectionDetails), std::string(150, 'a'));
  EXPECT_EQ(std::string(profile_.szWanUserName), std::string(30, 'u'));
  EXPECT_EQ(std::string(profile_.szWanPassword), std::string(100, 'p'));
  EXPECT_EQ(std::string(profile_.szWanDomain), std::string(150, 'd'));
}

TEST_F(CellularPageTest, ANameTypedLongerThanTwentyCharactersIsStoredAsItsFirstTwenty) {
  // Gives the profile its details, so confirming the new name does not lead to the question for
  // missing ones.
  NameOfficeConnection();
  Edit([&](HWND sheet, HWND page) {
    qx::ui::SetControlText(page, IDC_WAN_NAME, std::u16string(25, u'n'));
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(std::string(profile_.szWanConnectionName), std::string(20, 'n'));
}

TEST_F(CellularPageTest, CancellingChangedDetailsAsksAndNoKeepsTheDialog) {
  NameOfficeConnection();
  Edit([&](HWND sheet, HWND page) {
    // Cancel with a changed text asks first. No leaves the dialog open with the typed text in it,
    // and Yes closes it and drops the text. The second visit changes nothing and leaves without a
    // question.
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND dialog) {
      EXPECT_EQ(qx::ui::ControlText(dialog, IDC_WAN_DETAILS_TEXT), u"*99#");
      EXPECT_EQ(qx::ui::ItemText(dialog, IDC_WAN_KIND, qx::ui::SelectedItem(dialog, IDC_WAN_KIND)),
                u"Dialing Instructions");
      qx::ui::SetControlText(dialog, IDC_WAN_DETAILS_TEXT, u"#777");
      // The answer is queued ahead of the click because the message box opens and is answered
      // while the click is being handled.
      qx::ui::QueueMessageBoxAnswer(IDNO);
      qx::ui::ClickButton(dialog, IDCANCEL);
      EXPECT_TRUE(IsWindow(dialog));
      EXPECT_EQ(qx::ui::ControlText(dialog, IDC_WAN_DETAILS_TEXT), u"#777") << "No keeps the dialog";
      qx::ui::QueueMessageBoxAnswer(IDYES);
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    // Changes discarded: the working copy is the profile's again.
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND dialog) {
      EXPECT_EQ(qx::ui::ControlText(dialog, IDC_WAN_DETAILS_TEXT), u"*99#");
      qx::ui::ClickButton(dialog, IDCANCEL);  // nothing changed: no question
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Do you want to discard all changes?");
  EXPECT_EQ(boxes[0].caption, u"Discard Changes?");
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, UINT(MB_YESNO));
  std::vector<INT_PTR> results;
  for (const auto& ended : qx::ui::TakeEndedDialogs())
    if (ended.templateId == IDD_WAN_DETAILS) results.push_back(ended.result);
  // Both visits end through Cancel but with different results: 2 when changes were discarded, 1
  // when there was nothing to discard.
  EXPECT_EQ(results, (std::vector<INT_PTR>{2, 1}));
  EXPECT_STREQ(profile_.szWanConnectionDetails, "*99#");
}

TEST(WanAddressCheck, DottedAddressesAndTheirTwoFailures) {
  struct Case {
    const char16_t* text;
    WanAddressCheck expected;
  };
  // Format means that the text is not four numbers with dots between them; Range means that it is,
  // but a number is not allowed. The first number may not be 224 to 239 or 255, though 240 passes,
  // and no number may exceed 255, even one of twenty digits. A slash or a bar ends the address and
  // what follows is ignored, while a trailing space makes it a format error.
  const Case cases[] = {
      {u"10.1.2.3/24", WanAddressCheck::Valid},
      {u"10.1.2.3", WanAddressCheck::Valid},
      {u"223.255.255.255", WanAddressCheck::Valid},
      {u"240.0.0.1", WanAddressCheck::Valid},
      {u"1.2.3.4|anything.at.all", WanAddressCheck::Valid},
      {u"230.1.1.1", WanAddressCheck::Range},
      {u"224.0.0.1", WanAddressCheck::Range},
      {u"239.255.255.255", WanAddressCheck::Range},
      {u"255.1.1.1", WanAddressCheck::Range},
      {u"1.2.3.256", WanAddressCheck::Range},
      {u"99999999999999999999.1.1.1", WanAddressCheck::Range},
      {u"1.2.3", WanAddressCheck::Format},
      {u"1.2.3.4.5", WanAddressCheck::Format},
      {u"1..2.3", WanAddressCheck::Format},
      {u"1.2.3.", WanAddressCheck::Format},
      {u".1.2.3", WanAddressCheck::Format},
      {u"a.1.2.3", WanAddressCheck::Format},
      {u"1.2.3.4 ", WanAddressCheck::Format},
      {u"1.2.3.x", WanAddressCheck::Format},
      {u"", WanAddressCheck::Format},
  };
  for (const Case& c : cases) EXPECT_EQ(Check_wan_address(c.text), c.expected) << qx::NarrowUtf8(c.text);
  // Only the first 150 characters are looked at.
  EXPECT_EQ(Check_wan_address(u"1.2.3.4" + std::u16string(143, u'0') + u"x"), WanAddressCheck::Range);
  // The six characters and 144 zeros fill the 150, so the x is not seen and the last number is 0.
  // In the line above, seven characters and 143 zeros make the last number a 4 with 143 zeros,
  // which is out of range. Had the x been read, both would be format errors.
  EXPECT_EQ(Check_wan_address(u"1.2.3." + std::u16string(144, u'0') + u"x"), WanAddressCheck::Valid);
}

TEST_F(CellularPageTest, TheIpSettingsRefuseABadAddressWithItsMessageAndKeepAGoodOne) {
  NameOfficeConnection();
  // Starts from automatic addressing with an empty address, so that the switch to a specific one
  // is made in the dialog itself. The compression flag is cleared because the single click below
  // has to turn it on.
  profile_.bWanSpecificIpAddr = 0;
  profile_.szWanIpAddr[0] = '\0';
  profile_.bWanIpHeaderCompression = 0;
  Edit([&](HWND sheet, HWND page) {
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND details) {
      OnDialog(qx::ui::ByTemplate(IDD_WAN_IP_SETTINGS), [&](HWND ip) {
        EXPECT_EQ(qx::ui::ButtonCheck(ip, IDC_WAN_IP_AUTOMATIC), UINT(BST_CHECKED));
        EXPECT_FALSE(qx::ui::ControlEnabled(ip, IDC_WAN_IP_ADDRESS));
        qx::ui::ClickButton(ip, IDC_WAN_IP_SPECIFIC);
        EXPECT_TRUE(qx::ui::ControlEnabled(ip, IDC_WAN_IP_ADDRESS));
        // One text for each message: empty, out of range and badly formed. The boxes are checked
        // in this order below, and the dialog has to stay open after each refusal so that the next
        // text can be tried.
        for (const char16_t* bad : {u"", u"230.1.1.1", u"1.2.3"}) {
          qx::ui::SetControlText(ip, IDC_WAN_IP_ADDRESS, bad);
          qx::ui::ClickButton(ip, IDOK);
          EXPECT_TRUE(IsWindow(ip)) << qx::NarrowUtf8(bad);
        }
        // The part after the slash is accepted and also kept: the profile stores the text as
        // typed, /24 included.
        qx::ui::SetControlText(ip, IDC_WAN_IP_ADDRESS, u"10.1.2.3/24");
        qx::ui::ClickButton(ip, IDC_WAN_IP_HEADER_COMPRESSION);
        qx::ui::ClickButton(ip, IDOK);
      });
      qx::ui::ClickButton(details, IDC_WAN_IP_SETTINGS);
      qx::ui::ClickButton(details, IDOK);
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Please enter an address.");
  EXPECT_EQ(boxes[1].text, u"The address is not a valid IP Address.");
  EXPECT_EQ(boxes[2].text, u"The address must use the X.X.X.X format.");
  for (const auto& box : boxes) EXPECT_EQ(box.caption, u"Address Error");
  EXPECT_STREQ(profile_.szWanIpAddr, "10.1.2.3/24");
  EXPECT_EQ(profile_.bWanSpecificIpAddr, 1);
  EXPECT_EQ(profile_.bWanIpHeaderCompression, 1);
}

TEST_F(CellularPageTest, AutomaticSettingsKeepTheTextsAsideAndClearThemOnOk) {
  NameOfficeConnection();
  Edit([&](HWND sheet, HWND page) {
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND details) {
      OnDialog(qx::ui::ByTemplate(IDD_WAN_IP_SETTINGS), [&](HWND ip) {
        EXPECT_EQ(qx::ui::ControlText(ip, IDC_WAN_IP_ADDRESS), u"10.1.2.3");
        // Choosing automatic empties the box but keeps the text aside, so going back to specific
        // restores it. It is lost only if OK is pressed while automatic is chosen.
        qx::ui::ClickButton(ip, IDC_WAN_IP_AUTOMATIC);
        EXPECT_EQ(qx::ui::ControlText(ip, IDC_WAN_IP_ADDRESS), u"");
        qx::ui::ClickButton(ip, IDC_WAN_IP_SPECIFIC);
        EXPECT_EQ(qx::ui::ControlText(ip, IDC_WAN_IP_ADDRESS), u"10.1.2.3") << "put back";
        OnDialog(qx::ui::ByTemplate(IDD_WAN_NAME_SERVERS), [](HWND servers) {
          EXPECT_EQ(qx::ui::ControlText(servers, IDC_WAN_ALT_WINS), u"10.0.1.54");
          qx::ui::ClickButton(servers, IDC_WAN_NS_AUTOMATIC);
          for (int id : {IDC_WAN_DNS, IDC_WAN_ALT_DNS, IDC_WAN_WINS, IDC_WAN_ALT_WINS, IDC_WAN_DNS_LABEL}) {
            EXPECT_FALSE(qx::ui::ControlEnabled(servers, id)) << id;
            // The label is disabled together with the boxes but keeps its caption, so it is left
            // out of the check for empty text.
            if (id != IDC_WAN_DNS_LABEL) {
              EXPECT_EQ(qx::ui::ControlText(servers, id), u"") << id;
            }
          }
          qx::ui::ClickButton(servers, IDC_WAN_NS_SPECIFIC);
          EXPECT_EQ(qx::ui::ControlText(servers, IDC_WAN_DNS), u"10.0.0.53") << "put back";
          // Specific was chosen again just before to see the texts return; OK has to find
          // automatic for the four addresses to be cleared.
          qx::ui::ClickButton(servers, IDC_WAN_NS_AUTOMATIC);
          qx::ui::ClickButton(servers, IDOK);
        });
        // Opens the name servers while the address is still set to specific: the two choices are
        // stored separately, and each dialog makes its own.
        qx::ui::ClickButton(ip, IDC_WAN_NAME_SERVERS);
        qx::ui::ClickButton(ip, IDC_WAN_IP_AUTOMATIC);
        qx::ui::ClickButton(ip, IDOK);
      });
      qx::ui::ClickButton(details, IDC_WAN_IP_SETTINGS);
      qx::ui::ClickButton(details, IDOK);
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(profile_.bWanSpecificIpAddr, 0);
  EXPECT_STREQ(profile_.szWanIpAddr, "");
  EXPECT_EQ(profile_.bWanSpecificNameServers, 0);
  for (const char* field : {profile_.szWanDnsAddr, profile_.szWanAltDnsAddr, profile_.szWanWinsAddr,
                            profile_.szWanAltWinsAddr})
    EXPECT_STREQ(field, "");
}

TEST_F(CellularPageTest, CancelledDialogsStoreNothing) {
  NameOfficeConnection();
  const HostProfile before = profile_;
  // The inner dialogs are cancelled after a change, but the details and the sheet are confirmed. A
  // value that had slipped out of a cancelled dialog would therefore reach the profile and show in
  // the comparison.
  Edit([&](HWND sheet, HWND page) {
    OnDialog(qx::ui::ByTemplate(IDD_WAN_DETAILS), [&](HWND details) {
      OnDialog(qx::ui::ByTemplate(IDD_WAN_CREDENTIALS), [](HWND credentials) {
        EXPECT_EQ(qx::ui::ControlText(credentials, IDC_WAN_USER), u"fleet");
        qx::ui::SetControlText(credentials, IDC_WAN_USER, u"someone");
        qx::ui::ClickButton(credentials, IDCANCEL);
      });
      qx::ui::ClickButton(details, IDC_WAN_CREDENTIALS);
      OnDialog(qx::ui::ByTemplate(IDD_WAN_IP_SETTINGS), [](HWND ip) {
        OnDialog(qx::ui::ByTemplate(IDD_WAN_NAME_SERVERS), [](HWND servers) {
          qx::ui::SetControlText(servers, IDC_WAN_DNS, u"1.1.1.1");
          qx::ui::ClickButton(servers, IDCANCEL);
        });
        qx::ui::ClickButton(ip, IDC_WAN_NAME_SERVERS);
        // Automatic empties the address on screen. Cancelling must leave both the address and the
        // choice as they were, although OK at this point would clear them.
        qx::ui::ClickButton(ip, IDC_WAN_IP_AUTOMATIC);
        qx::ui::ClickButton(ip, IDCANCEL);
      });
      qx::ui::ClickButton(details, IDC_WAN_IP_SETTINGS);
      qx::ui::ClickButton(details, IDOK);
    });
    qx::ui::ClickButton(page, IDC_WAN_DETAILS);
    qx::ui::ClickButton(sheet, IDOK);
  });
  BYTE left[kHostProfileImageSize], right[kHostProfileImageSize];
  Host_profile_to_image(&before, left);
  Host_profile_to_image(&profile_, right);
  EXPECT_EQ(std::memcmp(left, right, sizeof left), 0);
}

}  // namespace
