/*
 * Drives the host settings sheet through its real controls and checks what it leaves in the
 * HostProfile and in the HostDff files. A test writes profiles.dat, builds a profile, and hands
 * Edit a function that acts on the open sheet; the function must end by closing the sheet, since
 * Edit returns after that, with 1 for OK and 0 for Cancel. Results are read from the profile, the
 * files or the recorded message boxes afterwards. The login answer conversions are tested without
 * a sheet, and a small recording page stands in for the real ones where saving a record fails.
 */
#include "client/config/host_config_sheet.h"

#include <gtest/gtest.h>

#include "client/emulation/codepage.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/shell/host_configuration.h"
#include "platform/ui/automation.h"
#include "platform/window/window.h"
#include "tests/client/config/host_dialogs_fixture.h"
#include "tests/client/config/page_sheet.h"
#include "tests/support/sheet_clicks.h"

namespace {

using qx::ui::OnDialog;

// The titles of the sheet's tabs, in order.
std::vector<std::u16string> Tabs(HWND sheet) { return qx::test::SheetTabs(sheet); }

// Fixture for tests that open the sheet. Pages are addressed by tab index, and that index depends
// on the host: Login is tab 3 for a plain VT100 host but tab 5 for one with an SSH tunnel.
class HostSheetTest : public qx::test::HostDialogsTest {
 protected:
  void TearDown() override {
    // The pointer may refer to ssh_, a member that ends with this fixture, so it is cleared here
    // before the base class cleans up and before the next test runs.
    g_pSshExtension = nullptr;
    HostDialogsTest::TearDown();
  }
  static HostProfile Profile(const char* alias, const char* type) {
    HostProfile profile;
    qx::test::Make_profile(&profile, alias, type);
    return profile;
  }
  // Runs the sheet of host 0 as the profile dialogs open it; `drive` gets
  // the sheet. The sheet's result.
  int Edit(HostProfile& profile, DWORD pageSet, std::function<void(HWND)> drive) {
    // The handler is registered first because EditHostSettings does not return until the sheet is
    // closed. It is found by its caption, so the alias has to be the one the sheet shows: "Web"
    // gives "Web Settings".
    OnDialog(qx::ui::ByCaption(std::u16string(qx::Widen(profile.server_alias_name)) + u" Settings"),
             [&](HWND sheet) { drive(sheet); });
    return app_->EditHostSettings(nullptr, pageSet, 0, &profile);
  }
  // Reads the tab titles and cancels, so the same profile can be changed and asked again, as the
  // tunnel case does.
  std::vector<std::u16string> PagesOf(HostProfile& profile, DWORD pageSet) {
    std::vector<std::u16string> tabs;
    Edit(profile, pageSet, [&](HWND sheet) {
      tabs = Tabs(sheet);
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    return tabs;
  }
  // Turns to a tab and returns its page window. Turning can be refused by the page being left,
  // when its input fails a check; tests that expect this call SelectPage themselves.
  static HWND Page(HWND sheet, int index) {
    EXPECT_TRUE(qx::ui::SelectPage(sheet, index));
    return qx::ui::CurrentPage(sheet);
  }
  CSshExtensionInterface ssh_;
};

TEST_F(HostSheetTest, TheHostsClassAndThePageSetChooseThePagesInTableOrder) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  HostProfile web = Profile("Web", "WEB");
  // The low digit of the page set goes with the host's class in these tests: 0 for web, 1 for VT
  // and 2 for IBM hosts.
  EXPECT_EQ(PagesOf(web, 0x8FFF0200),
            (std::vector<std::u16string>{u"HTTP Proxy", u"HTTPS Proxy", u"Web Filters", u"Auto-Launch", u"Cellular",
                                         u"Keys", u"Sounds", u"Printer"}));

  HostProfile e3270 = Profile("Mainframe", "IBM-3278-2-E");
  EXPECT_EQ(PagesOf(e3270, 0x8FFF0202),
            (std::vector<std::u16string>{u"Code Pages", u"Ferrogate", u"LU Name", u"Sign-On", u"Auto-Launch",
                                         u"Cellular", u"IBM Options", u"Messages", u"Screen Font", u"Keys",
                                         u"Command Keys", u"Sounds", u"Printer"}));
  HostSheetPage table[kMaxSheetPages];
  ASSERT_GT(Build_host_sheet_pages(0x8FFF0202, &e3270, table, kMaxSheetPages), 0);
  // The tab titles cannot tell which variant of the code page procedure was chosen, so the table
  // is built directly and its first entry compared.
  EXPECT_EQ(table[0].procedure, Code_pages_page_procedure(1)) << "the 3270E procedure";

  // The SSH pages are tried with an extension present; TearDown takes the pointer away again.
  g_pSshExtension = &ssh_;
  HostProfile tunnel = Profile("Tunnel", "VT100");
  tunnel.bSshEnable = 1;
  tunnel.bSshTunnel = 1;
  const std::vector<std::u16string> withTunnel = PagesOf(tunnel, 0x8FFF0201);
  // Just the first seven tabs are compared, the part that the tunnel changes. With the tunnel
  // there are SSH Tunnel and Login pages and no Ferrogate page; without it Ferrogate comes back
  // and the other two go.
  EXPECT_EQ(std::vector<std::u16string>(withTunnel.begin(), withTunnel.begin() + 7),
            (std::vector<std::u16string>{u"Code Pages", u"SSH Tunnel", u"SSH Options", u"Proxy", u"Negotiation",
                                         u"Login", u"SSH Login"}));
  tunnel.bSshTunnel = 0;
  const std::vector<std::u16string> withoutTunnel = PagesOf(tunnel, 0x8FFF0201);
  EXPECT_EQ(std::vector<std::u16string>(withoutTunnel.begin(), withoutTunnel.begin() + 6),
            (std::vector<std::u16string>{u"Code Pages", u"SSH Options", u"Proxy", u"Ferrogate", u"Negotiation",
                                         u"SSH Login"}));

  HostProfile ssl = Profile("Secure", "VT220");
  ssl.nSslSupport = 1;
  // An SSL host has no Ferrogate page, whatever its other pages are.
  for (const std::u16string& tab : PagesOf(ssl, 0x8FFF0201)) EXPECT_NE(tab, u"Ferrogate");
}

// Whatever the page, a tap on a control's centre reaches that control, not
// the tab strip or the page under it.
TEST_F(HostSheetTest, EveryControlOfEveryPageTakesATapOnItsCentre) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  g_pSshExtension = &ssh_;
  struct Case {
    const char* alias;
    const char* type;
    DWORD pageSet;
  } cases[] = {{"Web", "WEB", 0x8FFF0200}, {"Mainframe", "IBM-3278-2-E", 0x8FFF0202}, {"Tunnel", "VT100", 0x8FFF0201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    HostProfile profile = Profile(c.alias, c.type);
    // Set for the three hosts alike; on the VT100 host it brings in the SSH pages, so that their
    // controls are tapped too.
    profile.bSshEnable = profile.bSshTunnel = 1;
    // Starts with an entry so that a sheet that never opens fails the test instead of passing with
    // an empty list.
    std::vector<std::string> missed{"not opened"};
    Edit(profile, c.pageSet, [&](HWND sheet) {
      missed = qx::test::Controls_missing_their_click(sheet);
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(missed, std::vector<std::string>{});
  }
}

// The sheet fills the screen and shows the device's input panel, which lies
// in front of every window at the screen's foot: the sheet ends above the
// panel, so that a tap on OK's or Cancel's pixels reaches the button and
// closes the sheet, and the pages end above the buttons. Should the sheet
// stay open, Cancel is pressed a while later, so that the test ends.
TEST_F(HostSheetTest, ATapOnOkOrCancelReachesItAboveTheInputPanel) {
  UseDevicePanel(0);  // at the screen's foot, as the client keeps it
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  for (const int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    HostProfile profile = Profile("Host", "VT100");
    RECT panelRect{}, buttonRect{}, pageRect{};
    bool reached = false;
    const int result = Edit(profile, 0x8FFF0201, [&](HWND sheet) {
      // The rectangles are taken before the tap, since a tap that works closes the sheet and its
      // windows are gone.
      GetWindowRect(qx::ui::SipWindow(), &panelRect);
      GetWindowRect(GetDlgItem(sheet, button), &buttonRect);
      GetWindowRect(qx::ui::CurrentPage(sheet), &pageRect);
      reached = TapOrCancelLater(sheet, button);
    });
    EXPECT_GT(panelRect.bottom, panelRect.top) << "the panel was shown";
    // A RECT's bottom is the first row below the window, so equal values mean that the button and
    // the panel touch without overlapping.
    EXPECT_LE(buttonRect.bottom, panelRect.top);
    EXPECT_LE(pageRect.bottom, buttonRect.top);
    EXPECT_TRUE(reached) << "the panel took the tap";
    EXPECT_FALSE(FellBack()) << "the sheet stayed open";
    // The result tells the buttons apart: a sheet closed by the wrong one would still have closed.
    EXPECT_EQ(result, button == IDOK ? 1 : 0);
  }
  DropDevicePanel();
}

// The input panel hidden while the sheet is open gives the sheet its full
// size again, its buttons at its foot and its pages above them; shown once
// more, it has the sheet end above it again.
TEST_F(HostSheetTest, TheSheetFollowsTheInputPanelHiddenAndShownWhileItIsOpen) {
  UseDevicePanel(0);
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  HostProfile profile = Profile("Host", "VT100");
  struct Look {
    RECT sheet{}, ok{}, page{};
  };
  RECT panelRect{};
  Look shown, hidden, again;
  Edit(profile, 0x8FFF0201, [&](HWND sheet) {
    // Measures the sheet, its OK button and the current page in screen coordinates, so that the
    // three looks can be compared with each other and with the panel.
    auto look = [sheet] {
      Look seen;
      GetWindowRect(sheet, &seen.sheet);
      GetWindowRect(GetDlgItem(sheet, IDOK), &seen.ok);
      GetWindowRect(qx::ui::CurrentPage(sheet), &seen.page);
      return seen;
    };
    GetWindowRect(qx::ui::SipWindow(), &panelRect);
    shown = look();
    qx::ui::SipShowIM(SIPF_OFF);
    // The sheet gets its new size while messages are handled, so the queue is emptied before each
    // measurement.
    qx::window::PumpUntilIdle();
    hidden = look();
    qx::ui::SipShowIM(SIPF_ON);
    qx::window::PumpUntilIdle();
    again = look();
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_GT(panelRect.bottom, panelRect.top) << "the panel was shown";
  EXPECT_LE(shown.sheet.bottom, panelRect.top);
  EXPECT_EQ(hidden.sheet.bottom, work.bottom) << "the sheet grew back";
  // The button's top is below the line where the panel began, in the area the panel covered
  // before.
  EXPECT_GT(hidden.ok.top, panelRect.top) << "its buttons are at its foot again";
  EXPECT_LT(hidden.ok.bottom, hidden.sheet.bottom);
  EXPECT_LE(hidden.page.bottom, hidden.ok.top);
  EXPECT_GT(hidden.page.bottom, shown.page.bottom);
  // The second showing must restore the very same layout; a sheet that shrank or drifted a little
  // on each change would fail here.
  EXPECT_TRUE(EqualRect(&again.sheet, &shown.sheet));
  EXPECT_TRUE(EqualRect(&again.ok, &shown.ok));
  EXPECT_TRUE(EqualRect(&again.page, &shown.page));
  DropDevicePanel();
}

TEST_F(HostSheetTest, ThePrinterPageAloneForAnIbmHostFromTheMenu) {
  WriteProfiles({{"Mainframe", "IBM-3179-2", "10.0.0.1"}});
  std::vector<std::u16string> tabs;
  // No profile is passed, so the caption must come from host 0 of profiles.dat, whose alias is
  // "Mainframe".
  OnDialog(qx::ui::ByCaption(u"Mainframe Settings"), [&](HWND sheet) {
    tabs = Tabs(sheet);
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(app_->EditHostSettings(nullptr, 0x80000000, 0, nullptr), 0);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Printer"}));
}

// Fills fields that the web pages read, turns to each page and changes text where it can, then
// cancels. Loading a page must not write tidied values into the caller's profile, and leaving one
// must not record settings.
TEST_F(HostSheetTest, CancellingAfterEveryPageChangesNothingAndRecordsNothing) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  for (const char* type : {"VT100", "WEB", "IBM-3179-2"}) {
    HostProfile profile = Profile("Host", type);
    std::strcpy(profile.szWebFilters, "a.example");
    profile.nHttpAccessType = 3;
    std::strcpy(profile.szHttpProxyServer, "proxy.example");
    profile.nHttpProxyPort = 8080;
    const HostProfile before = profile;
    const int result = Edit(profile, 0x8FFF0200, [&](HWND sheet) {
      const int count = int(Tabs(sheet).size());
      for (int i = 0; i < count; ++i) {
        HWND page = Page(sheet, i);
        for (int id : {IDC_DEVICE_NAME, IDC_NEGOTIATION, IDC_LOGIN_PROMPT, IDC_PROXY_USER})
          if (GetDlgItem(page, id)) qx::ui::SetControlText(page, id, u"changed");
      }
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, 0) << type;
    // The profiles are compared as stored images because two equal structs may differ in their
    // padding bytes.
    BYTE left[kHostProfileImageSize], right[kHostProfileImageSize];
    Host_profile_to_image(&before, left);
    Host_profile_to_image(&profile, right);
    EXPECT_EQ(std::memcmp(left, right, sizeof left), 0) << type;
    EXPECT_FALSE(ConfigFileExists("HostDff.bin")) << type;
    EXPECT_FALSE(ConfigFileExists("HostDffs.bin")) << type;
  }
}

TEST(LoginAnswers, EscapedForTheEyeAndStoredAsBytes) {
  struct Case {
    const char* stored;
    bool carriageReturn;
    const char16_t* shown;
  };
  // A final carriage return is left out of the shown text when it is the sole control byte, as in
  // "JOE\r". Once another control byte is shown, the return is shown too: "JOE\r\n" becomes
  // JOE\0D\0A. A backslash is doubled, so that it cannot be taken for the start of an escape.
  // Where the flag is false, the return is always written out.
  const Case shownCases[] = {
      {"JOE\r", true, u"JOE"},
      {"JOE\r\n", true, u"JOE\\0D\\0A"},
      {"A\x01\r", true, u"A\\01\\0D"},
      {"a\\b", false, u"a\\\\b"},
      {"cmd\r", false, u"cmd\\0D"},
      {"\xE9t\xE9", true, u"\\E9t\\E9"},
  };
  for (const Case& c : shownCases) EXPECT_EQ(Escape_login_answer(c.stored, c.carriageReturn), c.shown) << c.stored;

  struct Typed {
    const char16_t* text;
    bool carriageReturn;
    const char* stored;
  };
  // The reverse way: the flag adds a carriage return unless the text is empty or already decodes
  // to a control byte. JOE\0D\0A thus gets no second return, while \41\42 decodes to the printable
  // AB and does. A backslash without two hex digits after it stays as typed, as in x\4.
  const Typed typedCases[] = {
      {u"JOE", true, "JOE\r"},
      {u"JOE\\0D\\0A", true, "JOE\r\n"},
      {u"run", false, "run"},
      {u"a\\\\b", true, "a\\b\r"},
      {u"a\\b", true, "a\\b\r"},
      {u"x\\4", true, "x\\4\r"},
      {u"\\41\\42", true, "AB\r"},
      {u"", true, ""},
  };
  for (const Typed& c : typedCases) {
    char out[31];
    Unescape_login_answer(c.text, c.carriageReturn, out, sizeof out);
    EXPECT_STREQ(out, c.stored);
  }
  char out[31];
  // 45 characters are cut to what the 31-byte buffer holds besides its closing zero; the return
  // value counts the bytes without that zero.
  EXPECT_EQ(Unescape_login_answer(std::u16string(45, u'z'), true, out, sizeof out), 30) << "30 bytes and a zero";
}

TEST_F(HostSheetTest, LoginAnswersLeftAloneAreKeptByteForByte) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  HostProfile profile = Profile("Host", "VT100");
  // "JOE" is shown just as "JOE\r" would be. Converting the shown text back would add a return the
  // host never had, so an untouched field has to keep its old bytes.
  std::strcpy(profile.name_to_use, "JOE");          // no carriage return
  std::strcpy(profile.password_to_use, "p\\41\r");  // a backslash before two hex digits
  std::strcpy(profile.command_to_use, "menu");
  EXPECT_EQ(Edit(profile, 0x8FFF0201, [&](HWND sheet) {
              HWND login = Page(sheet, 3);
              EXPECT_EQ(qx::ui::ControlText(login, IDC_LOGIN_ANSWER), u"JOE");
              // The doubled backslash keeps the digits 41 from being decoded to the letter A.
              EXPECT_EQ(qx::ui::ControlText(login, IDC_PASSWORD_ANSWER), u"p\\\\41");
              qx::ui::ClickButton(sheet, IDOK);
            }),
            1);
  EXPECT_STREQ(profile.name_to_use, "JOE");
  EXPECT_STREQ(profile.password_to_use, "p\\41\r");
  EXPECT_STREQ(profile.command_to_use, "menu");

  Edit(profile, 0x8FFF0201, [&](HWND sheet) {
    HWND login = Page(sheet, 3);
    qx::ui::SetControlText(login, IDC_LOGIN_ANSWER, u"JOE\\0D\\0A");
    qx::ui::SetControlText(login, IDC_COMMAND_ANSWER, u"go");
    qx::ui::SetControlText(login, IDC_LOGIN_PROMPT, u"User name:");
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_STREQ(profile.name_to_use, "JOE\r\n");
  // The command answer gets no carriage return added, unlike a changed login or password answer.
  EXPECT_STREQ(profile.command_to_use, "go");
  EXPECT_STREQ(profile.login_name_prompt, "User name:");
}

TEST_F(HostSheetTest, The5250CodePageListHasNoDoubleByteOrUnicodePagesAndThe5555ListHas) {
  WriteProfiles({{"Host", "IBM-3179-2", "10.0.0.1"}});
  // Opens the Code Pages tab for a host type and returns the pages named in its first list,
  // leaving out <Default>, which names no code page. It also checks that <Default> is selected for
  // a profile without a chosen page.
  auto firstList = [&](const char* type) {
    HostProfile profile = Profile("Host", type);
    std::vector<DWORD> pages;
    Edit(profile, 0x8FFF0202, [&](HWND sheet) {
      HWND codePages = Page(sheet, 0);
      for (int i = 0; i < qx::ui::ItemCount(codePages, IDC_FIRST_CODE_PAGE); ++i) {
        const std::u16string name = qx::ui::ItemText(codePages, IDC_FIRST_CODE_PAGE, i);
        if (name != u"<Default>") pages.push_back(Find_code_page_by_name(name.c_str()));
      }
      EXPECT_EQ(qx::ui::ItemText(codePages, IDC_FIRST_CODE_PAGE, qx::ui::SelectedItem(codePages, IDC_FIRST_CODE_PAGE)),
                u"<Default>");
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    return pages;
  };
  const std::vector<DWORD> ibm5250 = firstList("IBM-3179-2"), ibm5555 = firstList("IBM-5555-C01");
  ASSERT_FALSE(ibm5250.empty());
  for (DWORD page : ibm5250) {
    // Find_code_page_by_name gives 0 for a name it does not know, so this catches a list entry
    // that could not be stored.
    EXPECT_NE(page, 0u) << "every listed name is a code page";
    EXPECT_EQ(Get_code_page_script(page), 0u) << page;
    EXPECT_FALSE(Is_ebcdic_code_page(page)) << page;
    EXPECT_NE(page, 65001u);
  }
  bool otherFamilies = false;
  // One page with a script other than 0 is enough; the 5250 list above must have none.
  for (DWORD page : ibm5555) otherFamilies = otherFamilies || Get_code_page_script(page) != 0;
  EXPECT_TRUE(otherFamilies) << "the 5555 list offers the double-byte and Unicode pages";
  EXPECT_GT(ibm5555.size(), ibm5250.size());
}

TEST_F(HostSheetTest, ChoosingAFirstCodePageOfAnotherFamilyRefillsTheSecond) {
  WriteProfiles({{"Host", "IBM-5555-C01", "10.0.0.1"}});
  HostProfile profile = Profile("Host", "IBM-5555-C01");
  DWORD chosen = 0, second = 0;
  Edit(profile, 0x8FFF0202, [&](HWND sheet) {
    HWND codePages = Page(sheet, 0);
    for (int i = 0; i < qx::ui::ItemCount(codePages, IDC_FIRST_CODE_PAGE) && !chosen; ++i) {
      const std::u16string name = qx::ui::ItemText(codePages, IDC_FIRST_CODE_PAGE, i);
      const DWORD page = Find_code_page_by_name(name.c_str());
      // Entries of scripts 0 and 5 are passed over and the first remaining one is chosen; the loop
      // then ends because chosen is no longer 0.
      if (page && Get_code_page_script(page) != 0 && Get_code_page_script(page) != 5) {
        qx::ui::ChooseItem(codePages, IDC_FIRST_CODE_PAGE, i);
        chosen = page;
      }
    }
    // This search has to follow the first choice, which refills the second list. It takes the
    // first entry of the same script as the chosen page.
    for (int i = 0; i < qx::ui::ItemCount(codePages, IDC_SECOND_CODE_PAGE) && !second; ++i) {
      const DWORD page = Find_code_page_by_name(qx::ui::ItemText(codePages, IDC_SECOND_CODE_PAGE, i).c_str());
      if (page && Get_code_page_script(page) == Get_code_page_script(chosen)) {
        qx::ui::ChooseItem(codePages, IDC_SECOND_CODE_PAGE, i);
        second = page;
      }
    }
    qx::ui::ClickButton(sheet, IDOK);
  });
  ASSERT_NE(chosen, 0u) << "the 5555 list offers a double-byte family";
  ASSERT_NE(second, 0u) << "the second list follows the first one's family";
  // The first list is stored in nCodePage and the second in nConversionType.
  EXPECT_EQ(profile.nCodePage, chosen);
  EXPECT_EQ(profile.nConversionType, second);
}

// The second code page list, shown for every type of host, says what it
// chooses: its label shows whenever the list does (a VT or HP host's own
// code page is chosen there too).
TEST_F(HostSheetTest, TheSecondCodePageListHasItsLabelForEveryTypeOfHost) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  for (const char* type : {"IBM-3179-2", "IBM-5555-C01", "IBM-3278-2", "IBM-3278-2-E", "VT100", "XTERM", "HP"}) {
    SCOPED_TRACE(type);
    HostProfile profile = Profile("Host", type);
    // rfind with position 0 can match at the start alone, so this tests for the prefix "IBM".
    const bool ibm = std::string(type).rfind("IBM", 0) == 0;
    bool listShown = false, labelShown = false;
    std::u16string label;
    Edit(profile, 0x8FFF0200 | (ibm ? 0x2 : 0x1), [&](HWND sheet) {
      HWND codePages = Page(sheet, 0);
      // IsWindowVisible is true only while the parent windows are visible as well, so it is asked
      // while the page is the current one.
      listShown = IsWindowVisible(GetDlgItem(codePages, IDC_SECOND_CODE_PAGE)) != FALSE;
      labelShown = IsWindowVisible(GetDlgItem(codePages, IDC_SECOND_CODE_PAGE_LABEL)) != FALSE;
      label = qx::ui::ControlText(codePages, IDC_SECOND_CODE_PAGE_LABEL);
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    EXPECT_TRUE(listShown);
    EXPECT_EQ(labelShown, listShown) << "a list without its label";
    EXPECT_EQ(label, u"Host code page:");
  }
}

// A VT host that speaks UTF-8 is set to it by the "UTF-8" entry of the Host
// code page list, as docs/connecting.md tells; it stores page 65001.
TEST_F(HostSheetTest, AVtHostIsSetToUtf8ByTheUtf8EntryOfTheHostList) {
  WriteProfiles({{"Host", "VT220", "10.0.0.1"}});
  HostProfile profile = Profile("Host", "VT220");
  std::u16string chosen;
  Edit(profile, 0x8FFF0201, [&](HWND sheet) {
    HWND codePages = Page(sheet, 0);
    // Stops at the first entry that contains "UTF-8"; chosen stays empty if there is none, which
    // the assertion after the edit reports.
    for (int i = 0; i < qx::ui::ItemCount(codePages, IDC_SECOND_CODE_PAGE) && chosen.empty(); ++i) {
      const std::u16string name = qx::ui::ItemText(codePages, IDC_SECOND_CODE_PAGE, i);
      if (name.find(u"UTF-8") != std::u16string::npos) {
        qx::ui::ChooseItem(codePages, IDC_SECOND_CODE_PAGE, i);
        chosen = name;
      }
    }
    qx::ui::ClickButton(sheet, IDOK);
  });
  ASSERT_FALSE(chosen.empty()) << "no entry of the Host code page list names UTF-8";
  EXPECT_EQ(profile.nConversionType, 65001u);
  EXPECT_EQ(profile.nCodePage, 0u) << "the code page list stays at <Default>";
}

TEST_F(HostSheetTest, DefaultCodePagesStoreZeroAndAutoLaunchStoresItsSession) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  HostProfile profile = Profile("Host", "VT100");
  // Values that the edit must replace: a code page other than the default, and a session number
  // that the Auto-Launch list shows as "No AutoLaunch".
  profile.nCodePage = 1252;
  profile.nAutoLaunchSession = 7;
  Edit(profile, 0x8FFF0201, [&](HWND sheet) {
    HWND codePages = Page(sheet, 0);
    EXPECT_TRUE(qx::ui::ChooseItemByText(codePages, IDC_FIRST_CODE_PAGE, u"<Default>"));
    HWND launch = Page(sheet, 4);
    EXPECT_EQ(qx::ui::ItemText(launch, IDC_AUTO_LAUNCH, qx::ui::SelectedItem(launch, IDC_AUTO_LAUNCH)),
              u"No AutoLaunch");
    // The entry's number is what gets stored, so "Session 2" gives 2.
    qx::ui::ChooseItemByText(launch, IDC_AUTO_LAUNCH, u"Session 2");
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(profile.nCodePage, 0);
  EXPECT_EQ(profile.nConversionType, 0);
  EXPECT_EQ(profile.nAutoLaunchSession, 2);
}

TEST_F(HostSheetTest, ProxyPagesShowTypeTwoAsDirectAndKeepTheAccountOnAChange) {
  WriteProfiles({{"Web", "WEB", "http://w/"}});
  HostProfile profile = Profile("Web", "WEB");
  // Access type 2 has no entry of its own. It is shown as "Direct Connection" and, once the sheet
  // is confirmed, stored as 1.
  profile.nHttpAccessType = 2;
  profile.nHttpsAccessType = 3;
  std::strcpy(profile.szHttpsProxyServer, "proxy.example");
  profile.nHttpsProxyPort = 3128;
  profile.bHttpsProxyLocalBypass = 1;
  std::strcpy(profile.szHttpsProxyUsername, "ann");
  std::strcpy(profile.szHttpsProxyPassword, "secret");
  Edit(profile, 0x8FFF0200, [&](HWND sheet) {
    HWND http = Page(sheet, 0);
    EXPECT_EQ(qx::ui::ItemText(http, IDC_PROXY_ACCESS, qx::ui::SelectedItem(http, IDC_PROXY_ACCESS)),
              u"Direct Connection");
    // The port box shows 8080 although this test gives the HTTP proxy no port.
    EXPECT_EQ(qx::ui::ControlText(http, IDC_PROXY_PORT), u"8080");
    EXPECT_FALSE(qx::ui::ControlEnabled(http, IDC_PROXY_SERVER));
    HWND https = Page(sheet, 1);
    EXPECT_TRUE(qx::ui::ControlEnabled(https, IDC_PROXY_USER));
    // Leaving "Use Proxy Server" for "Use Explorer Default" stores type 0 and clears server, port
    // and local bypass. The user name and password are disabled but keep their values, so they are
    // there if a proxy is chosen again.
    qx::ui::ChooseItemByText(https, IDC_PROXY_ACCESS, u"Use Explorer Default");
    EXPECT_FALSE(qx::ui::ControlEnabled(https, IDC_PROXY_USER));
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(profile.nHttpAccessType, 1);
  EXPECT_EQ(profile.nHttpsAccessType, 0);
  EXPECT_STREQ(profile.szHttpsProxyServer, "");
  EXPECT_EQ(profile.nHttpsProxyPort, 0);
  EXPECT_EQ(profile.bHttpsProxyLocalBypass, 0);
  EXPECT_STREQ(profile.szHttpsProxyUsername, "ann");
  EXPECT_STREQ(profile.szHttpsProxyPassword, "secret");
}

TEST_F(HostSheetTest, AProxyServerIsCheckedBeforeThePageCanBeLeft) {
  WriteProfiles({{"Web", "WEB", "http://w/"}});
  HostProfile profile = Profile("Web", "WEB");
  Edit(profile, 0x8FFF0200, [&](HWND sheet) {
    HWND https = Page(sheet, 1);
    qx::ui::ChooseItemByText(https, IDC_PROXY_ACCESS, u"Use Proxy Server");
    qx::ui::SetControlText(https, IDC_PROXY_SERVER, u"");
    // An empty server name stops the turn to the next tab with the first message box. The port is
    // still to be tested, so the refused page stays current and its controls can be used further.
    EXPECT_FALSE(qx::ui::SelectPage(sheet, 2));
    // The underscore passes the server check, so the next refusal is due to port 0 alone.
    qx::ui::SetControlText(https, IDC_PROXY_SERVER, u"proxy_host");
    qx::ui::SetControlText(https, IDC_PROXY_PORT, u"0");
    EXPECT_FALSE(qx::ui::SelectPage(sheet, 2));
    qx::ui::SetControlText(https, IDC_PROXY_PORT, u"3128");
    qx::ui::SetControlText(https, IDC_PROXY_USER, u"bob");
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 2));
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  // Two refusals, two boxes: the turn that succeeds and the final OK must add none.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"No proxy server specified.");
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, UINT(MB_ICONSTOP));
  EXPECT_EQ(boxes[1].text, u"Please enter a host port between 1 and 65535.");
  EXPECT_EQ(profile.nHttpsAccessType, 3);
  EXPECT_STREQ(profile.szHttpsProxyServer, "proxy_host");
  EXPECT_EQ(profile.nHttpsProxyPort, 3128);
  EXPECT_STREQ(profile.szHttpsProxyUsername, "bob");
}

TEST_F(HostSheetTest, FilterListsOf499BytesPassAndOf500BytesStay) {
  WriteProfiles({{"Web", "WEB", "http://w/"}});
  // Nine addresses of 50 characters and one of 48: 9 * 51 + 49 = 508;
  // fewer fill the cases below.
  auto addresses = [](int total) {
    std::vector<std::u16string> out;
    while (total > 0) {
      const int length = std::min(total - 1, 50);
      out.push_back(std::u16string(size_t(length), char16_t(u'a' + out.size())));
      total -= length + 1;
    }
    return out;
  };
  for (int total : {499, 500}) {
    HostProfile profile = Profile("Web", "WEB");
    bool left = false;
    Edit(profile, 0x8FFF0200, [&](HWND sheet) {
      HWND filters = Page(sheet, 2);
      HWND list = GetDlgItem(filters, IDC_FILTER_LIST);
      // The entries go straight into the list box, past the dialog that checks an address, because
      // the length of the whole list is what counts here.
      for (const std::u16string& address : addresses(total)) SendMessageW(list, LB_ADDSTRING, 0, LPARAM(address.c_str()));
      left = qx::ui::SelectPage(sheet, 0);
      // When the page refuses to be left, OK would be refused too and the sheet would stay open,
      // so Cancel ends that case.
      qx::ui::ClickButton(sheet, left ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(left, total == 499) << total;
    if (total == 499) {
      size_t at = 0, names = 0;
      // The filters are stored one after another, each closed by a zero, and an empty string ends
      // them. The walk adds each length plus one and stops at that final zero, at offset 499, so
      // the list takes 500 bytes with it.
      while (profile.szWebFilters[at]) {
        at += std::strlen(profile.szWebFilters + at) + 1;
        ++names;
      }
      EXPECT_EQ(at, 499u);
      EXPECT_EQ(names, addresses(499).size());
    }
  }
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, u"The list of filters exceeds the maximum allowed length.");
}

TEST_F(HostSheetTest, FiltersAreAddedCheckedAndRemoved) {
  WriteProfiles({{"Web", "WEB", "http://w/"}});
  HostProfile profile = Profile("Web", "WEB");
  // The two names take 12 bytes each with their zeros, and the literal's own zero is the 25th
  // byte, which ends the list. A string copy would stop after the first name.
  std::memcpy(profile.szWebFilters, "one.example\0two.example\0", 25);
  Edit(profile, 0x8FFF0200, [&](HWND sheet) {
    HWND filters = Page(sheet, 2);
    EXPECT_EQ(qx::ui::ItemCount(filters, IDC_FILTER_LIST), 2);
    // Registered before the click on Add, because that click opens the input dialog and returns
    // once it is closed.
    OnDialog(qx::ui::ByTemplate(3005), [](HWND input) {
      qx::ui::SetControlText(input, 1161, u"bad address!");
      qx::ui::ClickButton(input, IDOK);
    });
    qx::ui::ClickButton(filters, IDC_FILTER_ADD);
    EXPECT_EQ(qx::ui::ItemCount(filters, IDC_FILTER_LIST), 2) << "an address that fails its check is not added";
    // Each click takes one entry away without a new selection in between, so the page must select
    // a remaining entry itself. With the list empty there is nothing to select and the button is
    // disabled.
    for (int i = 0; i < 2; ++i) qx::ui::ClickButton(filters, IDC_FILTER_REMOVE);
    EXPECT_FALSE(qx::ui::ControlEnabled(filters, IDC_FILTER_REMOVE));
    qx::ui::ClickButton(filters, IDC_FILTER_ALLOW_LOCAL);
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(profile.szWebFilters[0], '\0');
  EXPECT_EQ(profile.bWebAllowLocal, 1);
}

// A settings page that records its one setting as the real pages do.
BYTE g_shownValue = 0, g_chosenValue = 0;
// Answers PSN_APPLY and leaves other messages to the dialog's default handling. The value is
// recorded as command 0, subcommand 6, one byte long, against a base of 0. A failed record gives
// PSNRET_INVALID_NOCHANGEPAGE, which keeps the sheet open on this page.
INT_PTR CALLBACK Recording_page(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != PSN_APPLY) return FALSE;
  const BYTE base = 0;
  return Page_answer(page, Apply_setting_difference(page, 0, 6, &g_chosenValue, &base, &g_shownValue, 1)
                               ? PSNRET_NOERROR
                               : PSNRET_INVALID_NOCHANGEPAGE);
}

// Three runs of the same page: the record cannot be written, the record is written, and the value
// returns to its base so that no record is needed.
TEST_F(HostSheetTest, ARecordThatCannotBeKeptIsToldAndKeepsTheSheetOpen) {
  auto run = [] { return qx::test::Run_page_sheet({{IDD_PAGE_SOUNDS, Recording_page}}, u"Recording"); };
  char path[kFolderPathSize];
  Config_folder_path("HostDff.bin", path, sizeof path);
  // A directory of that name takes the place of the file, so creating HostDff.bin fails.
  CreateDirectoryW(qx::Widen(path).c_str(), nullptr);  // HostDff.bin cannot be made
  g_chosenValue = 1;
  bool stayed = false;
  OnDialog(qx::ui::ByCaption(u"Recording"), [&](HWND sheet) {
    qx::ui::ClickButton(sheet, IDOK);
    // The sheet is looked up again by its caption: finding the same window proves that OK did not
    // close it. Cancel then ends the run, which is why it returns 0.
    stayed = qx::ui::FindDialog(qx::ui::ByCaption(u"Recording")) == sheet;
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(stayed);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The changed settings could not be saved.");

  // With a file to write to the record is kept; a value back at its base
  // only marks the change.
  RemoveDirectoryW(qx::Widen(path).c_str());
  // Forgets the state of the failed run, so that the second run starts afresh with a writable
  // file.
  Reset_host_dff_state();
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
  Clear_host_dff(0);
  OnDialog(qx::ui::ByCaption(u"Recording"), [](HWND sheet) { qx::ui::ClickButton(sheet, IDOK); });
  EXPECT_EQ(run(), 1);
  Store_host_dff(qx::test::kConfigFolder, "HostDffs.bin", 1);
  // One block: two bytes of length, the 42-byte header and a single record of four bytes, command,
  // length, subcommand and value.
  EXPECT_EQ(ReadConfigFile("HostDffs.bin").size(), 2u + 42u + 4u);
  // The confirmed value is the one in effect at the host's next load.
  Load_host_configuration(0, 0, 1, 0);
  ASSERT_NE(g_pSettings, nullptr);
  EXPECT_EQ(g_pSettings->SilentMode, 1);
  Reset_host_dff_state();
  // The file of the second run is deleted, so that the last check shows whether the third run
  // wrote one.
  DeleteFileW(qx::Widen(path).c_str());
  // The chosen value equals the base 0 but differs from the shown 1: a change has to be noted,
  // although there is no difference to record.
  g_chosenValue = 0;
  g_shownValue = 1;
  OnDialog(qx::ui::ByCaption(u"Recording"), [](HWND sheet) { qx::ui::ClickButton(sheet, IDOK); });
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(Host_dff_changed());
  EXPECT_FALSE(ConfigFileExists("HostDff.bin"));
}

TEST_F(HostSheetTest, ConfirmingUnchangedPagesRecordsTheHostsSettingsAgain) {
  WriteProfiles({{"Host", "VT100", "10.0.0.1"}, {"Other", "VT100", "10.0.0.2"}});
  // The literal is split after \x1A because the digits that follow would otherwise be read as part
  // of the hex escape. 00004 is the length of the one record, which sets subcommand 6 to 1.
  const std::string block = "TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00004" + std::string("\x00\x01\x06\x01", 4);
  // The first length is 42 + 4 = 46, which fits the low byte, with the high byte zero. The last
  // two zero bytes are the empty block of the host "Other".
  const std::string dffs = std::string(1, char(block.size())) + '\0' + block + std::string(2, '\0');
  WriteConfigFile("HostDffs.bin", dffs);
  HostProfile profile = Profile("Host", "VT100");
  // A confirmed sheet replaces the host's block with the records made during the edit, so settings
  // nobody touched must be recorded again or they would be lost. OK is clicked without turning to
  // another tab, so this holds for pages that were not visited too.
  EXPECT_EQ(Edit(profile, 0x8FFF0201, [](HWND sheet) { qx::ui::ClickButton(sheet, IDOK); }), 1);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs);
}

}  // namespace
