// The SSH, proxy and Ferrogate pages and the Ferrogate server dialog: the
// proxy type rules, the reconnect string, the custom key and its digest,
// and the profile fields as profiles.dat gives them back.
#include "client/config/host_route_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "client/config/host_config_sheet.h"
#include "client/config/host_option_ids.h"
#include "client/peripherals/extension_interfaces.h"
#include "platform/ui/automation.h"
#include "tests/client/config/host_dialogs_fixture.h"
#include "tests/support/process.h"

namespace {

using qx::ui::OnDialog;

// Starts each test with one stored profile, an SSH extension and no recorded message boxes. Edit
// and EditServer open a dialog and run the test's callback inside it.
class RoutePagesTest : public qx::test::HostDialogsTest {
 protected:
  void SetUp() override {
    HostDialogsTest::SetUp();
    WriteProfiles({{"Host", "VT100", "10.0.0.1"}});
    // The global points into this fixture object, so TearDown has to clear it before the object is
    // destroyed.
    g_pSshExtension = &ssh_;
    qx::ui::ResetMessageBoxes();
  }
  void TearDown() override {
    g_pSshExtension = nullptr;
    HostDialogsTest::TearDown();
  }
  static HostProfile Profile(bool ssh) {
    HostProfile profile;
    qx::test::Make_profile(&profile, "Host", "VT100");
    profile.bSshEnable = ssh ? 1 : 0;
    return profile;
  }
  // The sheet of the profile dialogs on `profile`; `drive` gets the sheet.
  int Edit(HostProfile& profile, const std::function<void(HWND)>& drive) {
    // The callback is registered before the sheet opens, because EditHostSettings does not return
    // until the sheet is closed. `drive` therefore has to end with OK or Cancel; OK makes the call
    // return 1.
    OnDialog(qx::ui::ByCaption(u"Host Settings"), drive);
    return app_->EditHostSettings(nullptr, 0x8FFF0201, 0, &profile);
  }
  // The page of that template among the sheet's pages.
  static HWND PageOf(HWND sheet, int templateId) {
    // Pages are found by turning to them one by one, so the page that is returned is also left as
    // the current one. The loop ends when SelectPage fails, which happens past the last page but
    // also when the current page refuses to be left.
    for (int i = 0; qx::ui::SelectPage(sheet, i); ++i) {
      HWND page = qx::ui::CurrentPage(sheet);
      // A page is recognised by a control on it. Proxy, Ferrogate and SSH options are named here;
      // for a different template id the port field of the SSH tunnel page is looked for.
      if (GetDlgItem(page, templateId == IDD_PAGE_PROXY ? IDC_PROXY_TYPE
                           : templateId == IDD_PAGE_FERROGATE ? IDC_SERVER1_TYPE
                           : templateId == IDD_PAGE_SSH_OPTIONS ? IDC_SSH_SAVE_PASSWORDS
                                                                : IDC_SSH_PORT))
        return page;
      // A bound on the search, in case SelectPage keeps succeeding.
      if (i > 20) break;
    }
    return nullptr;
  }
  // The server dialog on `entry`, driven by `drive`.
  int EditServer(FerrogateServerEntry& entry, bool ssh, const std::function<void(HWND)>& drive) {
    // As with the sheet, the callback has to be in place before the modal call. The result is the
    // id of the closing button, IDOK or IDCANCEL.
    OnDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER), drive);
    return Edit_ferrogate_server(nullptr, &entry, ssh);
  }
  static FerrogateServerEntry Server(BYTE type) {
    // Zeroing the entry leaves it with no encryption, no SSL, no key and an empty reconnect
    // string, so a test sets only what it is about.
    FerrogateServerEntry entry{};
    entry.Ferrogate_nType = type;
    std::strcpy(entry.Ferrogate_szAddr, "proxy.example");
    entry.Ferrogate_nPort = 4430;
    return entry;
  }
  CSshExtensionInterface ssh_;
};

TEST_F(RoutePagesTest, ProxyTypesMoveAPortLeftAtAnotherTypesDefault) {
  // storedType uses the numbers of nProxyType: 0 none, 1 SOCKS 4, 2 SOCKS 5, 3 HTTP, 4 Telnet.
  struct Case {
    BYTE storedType;
    WORD storedPort;
    const char16_t* chosen;
    const char16_t* port;
    const char16_t* message;  // null: none
  };
  // A port equal to the old type's default follows the new type, with a message: 1080 becomes 8080
  // for HTTP. 3128 is nobody's default here and stays. From type none with port 0 the new default
  // 23 is filled in silently, as there was no port to lose.
  const Case cases[] = {
      {2, 1080, u"HTTP", u"8080", u"The port was changed to 8080 (the HTTP proxy default)."},
      {2, 3128, u"HTTP", u"3128", nullptr},
      {0, 0, u"Telnet", u"23", nullptr},
      {3, 8080, u"SOCKS 4", u"1080", u"The port was changed to 1080 (the SOCKS default)."},
      {1, 1080, u"Telnet", u"23", u"The port was changed to 23 (the Telnet default)."},
  };
  for (const Case& c : cases) {
    HostProfile profile = Profile(true);
    profile.nProxyType = c.storedType;
    std::strcpy(profile.szProxyHost, "proxy.example");
    profile.nProxyPort = c.storedPort;
    qx::ui::ResetMessageBoxes();
    Edit(profile, [&](HWND sheet) {
      HWND page = PageOf(sheet, IDD_PAGE_PROXY);
      ASSERT_NE(page, nullptr);
      // Choosing the item is what moves the port; the field is read back right away, before the
      // sheet is closed.
      qx::ui::ChooseItemByText(page, IDC_PROXY_TYPE, c.chosen);
      EXPECT_EQ(qx::ui::ControlText(page, IDC_PROXY_HOST_PORT), c.port) << std::string(qx::Narrow(c.chosen));
      // Cancel is enough, since the test looks at the control and the message and not at the
      // profile.
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (!c.message) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, u"Port Changed");
    // The mask drops the button bits of the style, leaving the icon to compare.
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  }
}

TEST_F(RoutePagesTest, WhatAProxyTypeKeepsOfThePage) {
  // The same profile goes through three edits in a row, each starting from what the one before
  // stored: Telnet, then SOCKS 4, then none.
  HostProfile profile = Profile(true);
  Edit(profile, [&](HWND sheet) {
    HWND page = PageOf(sheet, IDD_PAGE_PROXY);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(qx::ui::ControlEnabled(page, IDC_PROXY_HOST)) << "type none";
    qx::ui::ChooseItemByText(page, IDC_PROXY_TYPE, u"Telnet");
    // The text ends in a backslash and the letter n, not in a line feed. An empty stored command
    // is shown as this default, and the default left as it is goes back to the profile as empty.
    EXPECT_EQ(qx::ui::ControlText(page, IDC_PROXY_COMMAND), u"connect %host %port\\n");
    EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_PROXY_COMMAND));
    qx::ui::SetControlText(page, IDC_PROXY_HOST, u"gate.example");
    qx::ui::SetControlText(page, IDC_PROXY_USERNAME, u"ann");
    qx::ui::SetControlText(page, IDC_PROXY_PASS, u"secret");
    qx::ui::ChooseItemByText(page, IDC_PROXY_DNS, u"Yes");
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(profile.nProxyType, 4);
  // No port was typed; 23 came with the choice of Telnet.
  EXPECT_EQ(profile.nProxyPort, 23);
  EXPECT_STREQ(profile.szProxyTelnetCommand, "") << "the default command is stored empty";
  EXPECT_STREQ(profile.szProxyPassword, "secret");
  // "Yes" in the DNS list is stored as 2.
  EXPECT_EQ(profile.nProxyDNS, 2);

  Edit(profile, [&](HWND sheet) {
    HWND page = PageOf(sheet, IDD_PAGE_PROXY);
    qx::ui::ChooseItemByText(page, IDC_PROXY_TYPE, u"SOCKS 4");
    EXPECT_FALSE(qx::ui::ControlEnabled(page, IDC_PROXY_PASS));
    qx::ui::ClickButton(sheet, IDOK);
  });
  // The password "secret" from the first edit is dropped when this type is saved, while the user
  // name, which SOCKS 4 does use, stays.
  EXPECT_EQ(profile.nProxyType, 1);
  EXPECT_STREQ(profile.szProxyPassword, "") << "SOCKS 4 stores no password";
  EXPECT_STREQ(profile.szProxyUsername, "ann");

  Edit(profile, [&](HWND sheet) {
    HWND page = PageOf(sheet, IDD_PAGE_PROXY);
    qx::ui::ChooseItemByText(page, IDC_PROXY_TYPE, u"None");
    qx::ui::ClickButton(sheet, IDOK);
  });
  // Type none empties the rest of the route as well, so no old host, user name or port is left
  // behind in the profile.
  EXPECT_EQ(profile.nProxyType, 0);
  EXPECT_STREQ(profile.szProxyHost, "");
  EXPECT_STREQ(profile.szProxyUsername, "");
  EXPECT_EQ(profile.nProxyPort, 0);
}

TEST(ReconnectString, ParsedFromItsEscapesWithinItsField) {
  struct Case {
    std::u16string typed;
    ReconnectParse result;
    std::string bytes;
    int position;
  };
  // Positions count from 1. In "A%4G" the bad character is G at 4; in "A%" the missing digit would
  // stand at 3, just past the end. "%%" gives one percent sign, and U+0100 is refused because it
  // does not fit in a byte. The length limit applies to the bytes produced: 170 x, 57 percent
  // signs, one A and 570 y make 798, over 512.
  const Case cases[] = {
      {u"A%41%%", ReconnectParse::kOk, "AA%", 0},
      {u"A%4G", ReconnectParse::kBadEscape, "", 4},
      {u"A%", ReconnectParse::kBadEscape, "", 3},
      {u"%4", ReconnectParse::kBadEscape, "", 3},
      {u"%0d%0A", ReconnectParse::kOk, "\r\n", 0},
      {u"\u00E9", ReconnectParse::kOk, "\xE9", 0},
      {u"ab\u0100", ReconnectParse::kWideCharacter, "", 3},
      {std::u16string(512, u'x'), ReconnectParse::kOk, std::string(512, 'x'), 0},
      {std::u16string(170, u'x') + std::u16string(114, u'%') + u"%41" + std::u16string(570, u'y'),
       ReconnectParse::kTooLong, "", 0},
      {std::u16string(513, u'x'), ReconnectParse::kTooLong, "", 513},
  };
  for (const Case& c : cases) {
    BYTE out[kReconnectStringSize];
    // Both start at -1, a value no expected result has, so an output the parser leaves unset does
    // not pass for a correct one.
    int length = -1, position = -1;
    EXPECT_EQ(Parse_reconnect_string(c.typed, out, &length, &position), c.result) << c.typed.size();
    // The bytes are checked on success alone. For a failure, a 0 in the table means that the
    // position is not compared.
    if (c.result == ReconnectParse::kOk) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(length)), c.bytes);
    } else if (c.position) {
      EXPECT_EQ(position, c.position);
    }
  }
  // Covers the edges of the printable range: 00, 1B and 7F are escaped and '~' (7E) is not. A
  // percent sign is written as %25, although the parser also takes "%%".
  const BYTE bytes[] = {0x00, '%', 'A', 0x7F, 0x1B, '~'};
  EXPECT_EQ(Escape_reconnect_string(bytes, 6), u"%00%25A%7F%1B~");
  EXPECT_EQ(Reconnect_string_error(ReconnectParse::kBadEscape, 4),
            u"The reconnect string contains an invalid character at position 4.\n(Use %XX to represent the "
            u"character with a hexadecimal value of XX.)");
  // This message gives the limit and leaves the position out, unlike the one for a bad escape.
  EXPECT_EQ(Reconnect_string_error(ReconnectParse::kTooLong, 513),
            u"The reconnect string is too long: it can hold at most 512 bytes.");
}

TEST_F(RoutePagesTest, AnUnparsableReconnectStringKeepsTheDialogOnOkAndOnCancel) {
  FerrogateServerEntry entry = Server(3);
  const FerrogateServerEntry before = entry;
  // The callback records what it sees in these flags, and they are checked after the dialog has
  // closed.
  bool stayedOnOk = false, stayedOnCancel = false;
  EXPECT_EQ(EditServer(entry, false, [&](HWND dialog) {
              qx::ui::SetControlText(dialog, IDC_SERVER_RECONNECT, u"A%4G");
              qx::ui::ClickButton(dialog, IDOK);
              stayedOnOk = qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)) == dialog;
              // Cancel reads the string too, so it is refused in the same way as OK and the dialog
              // can be left only after the text is corrected.
              qx::ui::ClickButton(dialog, IDCANCEL);
              stayedOnCancel = qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)) == dialog;
              // Parses to the three bytes A, A and %, which lets the dialog close.
              qx::ui::SetControlText(dialog, IDC_SERVER_RECONNECT, u"A%41%%");
              qx::ui::ClickButton(dialog, IDOK);
            }),
            IDOK);
  EXPECT_TRUE(stayedOnOk);
  EXPECT_TRUE(stayedOnCancel);
  const auto boxes = qx::ui::TakeMessageBoxes();
  // One box for each refused click; the last OK adds none.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Invalid String");
  EXPECT_NE(boxes[0].text.find(u"position 4."), std::u16string::npos);
  ASSERT_EQ(entry.reconnectLength, 3);
  // The field holds raw bytes with a separate length, so the string is built from pointer and
  // count and not from a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.Ferrogate_nReconnectString), 3), "AA%");
  (void)before;
}

TEST_F(RoutePagesTest, AReconnectStringPastItsFieldIsRefusedNotCut) {
  FerrogateServerEntry entry = Server(4);
  entry.Ferrogate_nEncryptionType = 0;
  EditServer(entry, false, [](HWND dialog) {
    // 510 plain characters and three escapes make 513 bytes, one too many. The second text has two
    // escapes and fills the field exactly, ending in 'B' (hex 42) at index 511.
    qx::ui::SetControlText(dialog, IDC_SERVER_RECONNECT, std::u16string(510, u'x') + u"%41%42%43");
    qx::ui::ClickButton(dialog, IDOK);
    EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)), dialog);
    // The focus goes to the field that has to be corrected.
    EXPECT_EQ(qx::ui::FocusedControl(dialog), IDC_SERVER_RECONNECT);
    qx::ui::SetControlText(dialog, IDC_SERVER_RECONNECT, std::u16string(510, u'x') + u"%41%42");
    qx::ui::ClickButton(dialog, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The reconnect string is too long: it can hold at most 512 bytes.");
  EXPECT_EQ(entry.reconnectLength, 512);
  EXPECT_EQ(entry.Ferrogate_nReconnectString[511], 'B');
}

TEST_F(RoutePagesTest, CancelAsksBeforeDroppingChangesAndLeavesTheEntry) {
  FerrogateServerEntry entry = Server(4);
  const FerrogateServerEntry before = entry;
  // Answers are taken in the order queued: No for the first Cancel, which keeps the dialog open,
  // and Yes for the second, which closes it.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(EditServer(entry, false, [&](HWND dialog) {
              EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_PORT), u"4430");
              qx::ui::SetControlText(dialog, IDC_SERVER_ADDRESS, u"other.example");
              qx::ui::ClickButton(dialog, IDCANCEL);
              EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)), dialog) << "No: stays";
              qx::ui::ClickButton(dialog, IDCANCEL);
            }),
            IDCANCEL);
  // The address typed in the dialog must not have reached the caller's entry.
  EXPECT_TRUE(Same_ferrogate_entry(entry, before));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Do you want to discard all changes?");
  EXPECT_EQ(boxes[0].caption, u"Discard Changes?");
}

// The digest `sha1sum` gives for the text, or empty without the program.
std::string Sha1sum(const std::string& text) {
  // An independent reference for the digest. printf '%s' adds no line break, which would change
  // the result, and the cut at 40 keeps the hex digits without the file name column. The text
  // stands between single quotes in a shell command, so it must not contain one.
  return qx::test::First_output_line("printf '%s' '" + text + "' | sha1sum 2>/dev/null").substr(0, 40);
}

std::string Hex(const BYTE* bytes, int count) {
  std::string text;
  // Two hex digits and the terminating zero.
  char two[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

TEST_F(RoutePagesTest, TheCustomKeyIsKeptAsItsDigestBehindAMask) {
  const std::string expected = Sha1sum("secret-key-1");
  // Stops here when the tool is missing, as the comparisons below would otherwise be made against
  // an empty string.
  if (expected.size() != 40) GTEST_FAIL() << "sha1sum is not installed (Debian coreutils)";
  FerrogateServerEntry entry = Server(4);
  EXPECT_EQ(EditServer(entry, false, [](HWND dialog) {
              EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_SERVER_KEY));
              qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
              EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDC_SERVER_KEY));
              qx::ui::SetControlText(dialog, IDC_SERVER_KEY, u"secret-key-1");
              EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_KEY), u"secret-key-1") << "no mask to watch";
              qx::ui::ClickButton(dialog, IDOK);
            }),
            IDOK);
  EXPECT_EQ(entry.Ferrogate_nEncryptionType, 1);
  // The length is that of the typed text, "secret-key-1" with 12 characters, not that of the
  // digest. It is also the number of asterisks shown when the dialog is opened again.
  EXPECT_EQ(entry.Ferrogate_nEncryptionKeyLength, 12);
  EXPECT_EQ(Hex(entry.Ferrogate_nEncryptionKey, kFerrogateKeySize), expected);

  // Reopened: a mask; OK leaves the digest alone.
  EXPECT_EQ(EditServer(entry, false, [](HWND dialog) {
              EXPECT_EQ(qx::ui::ButtonCheck(dialog, IDC_SERVER_ENCRYPTION), UINT(BST_CHECKED));
              EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_KEY), u"************");
              qx::ui::ClickButton(dialog, IDOK);
            }),
            IDOK);
  EXPECT_EQ(Hex(entry.Ferrogate_nEncryptionKey, kFerrogateKeySize), expected);

  // Typing over the mask starts a new key from the character typed.
  EXPECT_EQ(EditServer(entry, false, [](HWND dialog) {
              // Stands for typing Z in the middle of the mask. The dialog removes the asterisks
              // around it, so they cannot become part of the new key.
              qx::ui::SetControlText(dialog, IDC_SERVER_KEY, u"******Z******");
              EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_KEY), u"Z");
              // From here on the field holds ordinary text, and this change is left as typed.
              qx::ui::SetControlText(dialog, IDC_SERVER_KEY, u"Zanother-key");
              EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_KEY), u"Zanother-key") << "only the first change";
              qx::ui::ClickButton(dialog, IDOK);
            }),
            IDOK);
  EXPECT_EQ(Hex(entry.Ferrogate_nEncryptionKey, kFerrogateKeySize), Sha1sum("Zanother-key"));
}

TEST_F(RoutePagesTest, KeysThatAreShortOrNotPlainAsciiAreRefused) {
  // One key is too short; the others contain a double quote, a letter outside ASCII and a tab.
  for (const char16_t* key : {u"short", u"has\"quote", u"caf\u00E9-latte", u"tab\there!!"}) {
    FerrogateServerEntry entry = Server(4);
    qx::ui::ResetMessageBoxes();
    EditServer(entry, false, [&](HWND dialog) {
      qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
      qx::ui::SetControlText(dialog, IDC_SERVER_KEY, key);
      qx::ui::ClickButton(dialog, IDOK);
      EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)), dialog);
      EXPECT_EQ(qx::ui::FocusedControl(dialog), IDC_SERVER_KEY);
      // Queued just before Cancel, it answers the question about discarding changes, which the
      // ticked box and the typed key bring up. Without leaving this way the dialog would stay open
      // on the refused key.
      qx::ui::QueueMessageBoxAnswer(IDYES);
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, u"Custom Encryption Error");
    // A refused key must not leave the entry marked as encrypted.
    EXPECT_EQ(entry.Ferrogate_nEncryptionType, 0);
  }
}

TEST_F(RoutePagesTest, SslAndCustomEncryptionExcludeEachOtherAndSslMovesTheTelnetPort) {
  CSslExtensionInterface ssl;
  // The global points to a local object, so it is set back to null once the dialog has closed and
  // before the object goes out of scope.
  g_pSslExtension = &ssl;
  FerrogateServerEntry entry = Server(4);
  // Server() gives 4430; the test needs the Telnet default, which ticking SSL turns into 992.
  entry.Ferrogate_nPort = 23;
  EditServer(entry, true, [](HWND dialog) {
    EXPECT_TRUE(qx::ui::ControlVisible(dialog, IDC_SERVER_SSL));
    qx::ui::ClickButton(dialog, IDC_SERVER_SSL);
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_PORT), u"992");
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_SERVER_ENCRYPTION));
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_SERVER_SSL_CHECK)) << "no valid certificate list";
    qx::ui::ClickButton(dialog, IDC_SERVER_SSL);
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_SERVER_PORT), u"23");
    qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
    EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_SERVER_SSL));
    // Encryption has to be switched off first, because the SSL box is disabled while it is on.
    qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
    qx::ui::ClickButton(dialog, IDC_SERVER_SSL);
    qx::ui::ClickButton(dialog, IDOK);
  });
  g_pSslExtension = nullptr;
  const auto boxes = qx::ui::TakeMessageBoxes();
  // One message for each move of the port: 23 to 992, back to 23, and to 992 again with the last
  // tick.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"The port was changed to 992 (the SSL default).");
  EXPECT_EQ(boxes[1].text, u"The port was changed to 23 (the Telnet default).");
  EXPECT_EQ(entry.Ferrogate_nSslSupport, 1) << "SSL without the certificate check";
  EXPECT_EQ(entry.Ferrogate_nPort, 992);
  EXPECT_EQ(entry.Ferrogate_nEncryptionType, 0);
}

TEST_F(RoutePagesTest, AnSshProfilesServerNeedsSslOrEncryption) {
  FerrogateServerEntry entry = Server(4);
  EditServer(entry, true, [](HWND dialog) {
    // The entry has neither SSL nor encryption, so this OK is refused; the `true` passed to
    // EditServer is what makes that a rule.
    qx::ui::ClickButton(dialog, IDOK);
    EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER)), dialog);
    qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
    qx::ui::SetControlText(dialog, IDC_SERVER_KEY, u"long-enough-key");
    qx::ui::ClickButton(dialog, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  // A single box shows that the second OK, with a key in place, raised no objection.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Custom Encryption or SSL must be used when connecting to a SSH server using Ferrogate.");
  EXPECT_EQ(boxes[0].caption, u"SSH Error");
  EXPECT_EQ(entry.Ferrogate_nEncryptionType, 1);
}

TEST_F(RoutePagesTest, ServersCountFromTheFirstAndAreCheckedBeforeThePageIsLeft) {
  HostProfile profile = Profile(false);
  profile.servers[1] = Server(2);  // server 2 without server 1
  profile.serverCount = 2;
  EXPECT_EQ(Edit(profile, [](HWND sheet) {
              HWND page = PageOf(sheet, IDD_PAGE_FERROGATE);
              ASSERT_NE(page, nullptr);
              // Server 2 can be chosen only once server 1 has a type, and using Ferrogate
              // exclusively makes no sense without a server.
              EXPECT_FALSE(qx::ui::ControlEnabled(page, IDC_SERVER2_TYPE));
              EXPECT_FALSE(qx::ui::ControlEnabled(page, IDC_FERROGATE_ONLY));
              qx::ui::ClickButton(sheet, IDOK);
            }),
            1);
  // With no first server the second one does not count, so OK stores an empty list.
  EXPECT_EQ(profile.serverCount, 0);

  Edit(profile, [](HWND sheet) {
    HWND page = PageOf(sheet, IDD_PAGE_FERROGATE);
    qx::ui::ChooseItemByText(page, IDC_SERVER1_TYPE, u"Version 3.x");
    EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_SERVER2_TYPE));
    // Leaving the page checks the servers. The refused change shows up as a false result from
    // SelectPage, with the focus on the button that opens the faulty server's settings.
    EXPECT_FALSE(qx::ui::SelectPage(sheet, 0)) << "server 1 has no address";
    EXPECT_EQ(qx::ui::FocusedControl(page), IDC_SERVER1_SETTINGS);
    // Registered from inside the sheet's callback, ahead of the click on the settings button,
    // because that click opens a second modal dialog on top of the sheet.
    OnDialog(qx::ui::ByTemplate(IDD_FERROGATE_SERVER), [](HWND dialog) {
      EXPECT_EQ(qx::ui::ItemText(dialog, IDC_SERVER_DISCONNECT, qx::ui::SelectedItem(dialog, IDC_SERVER_DISCONNECT)),
                u"On Session Exit");
      qx::ui::SetControlText(dialog, IDC_SERVER_ADDRESS, u"gate.example");
      qx::ui::ClickButton(dialog, IDOK);
    });
    qx::ui::ClickButton(page, IDC_SERVER1_SETTINGS);
    qx::ui::ClickButton(page, IDC_FERROGATE_ONLY);
    qx::ui::ClickButton(sheet, IDOK);
  });
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, u"The settings for Ferrogate Server 1 are not valid.");
  EXPECT_EQ(profile.serverCount, 1);
  EXPECT_EQ(profile.bUseFerrogateOnly, 1);
  EXPECT_EQ(profile.servers[0].Ferrogate_nType, 3);
  // Neither the port nor the disconnect choice was touched: 4430 and 2, the number stored for "On
  // Session Exit", are what a new server gets.
  EXPECT_EQ(profile.servers[0].Ferrogate_nPort, 4430);
  EXPECT_EQ(profile.servers[0].Ferrogate_nDisconnect, 2);
}

TEST_F(RoutePagesTest, AnSshProfileIsOfferedNoneAndVersionFourOnly) {
  HostProfile profile = Profile(true);
  Edit(profile, [](HWND sheet) {
    HWND page = PageOf(sheet, IDD_PAGE_FERROGATE);
    ASSERT_NE(page, nullptr);
    // The list is shorter than for a profile without SSH, which could pick "Version 3.x" in the
    // test above.
    ASSERT_EQ(qx::ui::ItemCount(page, IDC_SERVER1_TYPE), 2);
    EXPECT_EQ(qx::ui::ItemText(page, IDC_SERVER1_TYPE, 1), u"Version 4.x");
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
}

TEST_F(RoutePagesTest, ThePagesFieldsComeBackFromProfilesDat) {
  HostProfile profile = Profile(true);
  profile.bSshTunnel = 1;
  FerrogateServerEntry server = Server(4);
  // The server is edited on its own first and then placed in the profile. Its encryption is
  // switched on because an SSH profile's server is refused without it or SSL.
  EXPECT_EQ(EditServer(server, true, [](HWND dialog) {
              qx::ui::SetControlText(dialog, IDC_SERVER_RECONNECT, u"go%0D");
              qx::ui::ClickButton(dialog, IDC_SERVER_ENCRYPTION);
              qx::ui::SetControlText(dialog, IDC_SERVER_KEY, u"secret-key-1");
              qx::ui::ClickButton(dialog, IDOK);
            }),
            IDOK);
  profile.servers[0] = server;
  ASSERT_EQ(Edit(profile, [](HWND sheet) {
              // Each PageOf call turns the sheet to another page, so the values typed on the
              // earlier pages also have to survive being left before OK stores them all.
              HWND tunnel = PageOf(sheet, IDD_PAGE_SSH_TUNNEL);
              ASSERT_NE(tunnel, nullptr);
              EXPECT_EQ(qx::ui::ControlText(tunnel, IDC_SSH_PORT), u"22");
              qx::ui::SetControlText(tunnel, IDC_SSH_ADDRESS, u"tunnel.example");
              qx::ui::SetControlText(tunnel, IDC_SSH_PORT, u"2222");
              HWND options = PageOf(sheet, IDD_PAGE_SSH_OPTIONS);
              qx::ui::ClickButton(options, IDC_SSH_SAVE_PASSWORDS);
              HWND proxy = PageOf(sheet, IDD_PAGE_PROXY);
              qx::ui::ChooseItemByText(proxy, IDC_PROXY_TYPE, u"SOCKS 5");
              qx::ui::SetControlText(proxy, IDC_PROXY_HOST, u"socks.example");
              qx::ui::SetControlText(proxy, IDC_PROXY_USERNAME, u"bob");
              qx::ui::SetControlText(proxy, IDC_PROXY_PASS, u"pw");
              qx::ui::ClickButton(sheet, IDOK);
            }),
            1);
  EXPECT_EQ(profile.bSshNoSavePasswords, 1);
  char path[kFolderPathSize];
  ASSERT_TRUE(Config_folder_path("profiles.dat", path, sizeof path));
  HostProfileNode* head = nullptr;
  // The list is made just to give the writer something to walk: one appended record, overwritten
  // with the edited profile and freed after the file is written.
  HostProfile* written = Append_host_profile(&head, "VT100");
  *written = profile;
  ASSERT_EQ(Write_host_profiles(path, head), 0);
  Free_profile_list(&head);
  const std::vector<HostProfile> read = ReadBack();
  ASSERT_EQ(read.size(), 1u);
  const HostProfile& back = read[0];
  EXPECT_STREQ(back.szSshTunnelAddress, "tunnel.example");
  EXPECT_EQ(back.nSshTunnelPort, 2222);
  EXPECT_EQ(back.bSshNoSavePasswords, 1);
  EXPECT_EQ(back.nProxyType, 2);
  EXPECT_STREQ(back.szProxyHost, "socks.example");
  // Not typed anywhere: 1080 was filled in when SOCKS 5 was chosen.
  EXPECT_EQ(back.nProxyPort, 1080);
  EXPECT_STREQ(back.szProxyUsername, "bob");
  EXPECT_STREQ(back.szProxyPassword, "pw");
  EXPECT_EQ(back.servers[0].Ferrogate_nType, 4);
  EXPECT_EQ(back.servers[0].reconnectLength, 3);
  // The carriage return from "%0D" is part of the value and must come back as such, although lines
  // in the file end with that same character.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.servers[0].Ferrogate_nReconnectString), 3), "go\r");
  EXPECT_EQ(back.servers[0].Ferrogate_nEncryptionType, 1);
  EXPECT_EQ(back.servers[0].Ferrogate_nEncryptionKeyLength, 12);
  // The digest is binary and may contain zero bytes, so it is compared over its full size and not
  // as a string.
  EXPECT_EQ(std::memcmp(back.servers[0].Ferrogate_nEncryptionKey, server.Ferrogate_nEncryptionKey, kFerrogateKeySize), 0);
}

}  // namespace
