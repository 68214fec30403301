// The proxy server pages: the types a host may use, the port filled in,
// the pages of servers 2 and 3, the reconnect string's escapes and checks,
// the masked custom key and its digest, SSL against encryption, and what
// the client reads of it all from profiles.dat.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "desktop/hostprofiles/plugins.h"
#include "platform/ui/messagebox.h"
#include "shared/crypto/hashes.h"
#include "shared/hostprofile/host_profile_files.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ButtonCheck;
using qx::ui::ChooseItem;
using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;
using ::testing::ElementsAre;

// Rows of the type list when every type is offered.
constexpr int kRowNone = 0, kRowVersion2 = 1, kRowVersion3 = 2, kRowVersion4 = 3, kRowAlternate = 4;

// Copies the text with its terminator, two bytes for each unit, so the text must have at most N -
// 1 units. Whatever stood behind the terminator stays in the field.
template <size_t N>
void Set(WCHAR (&field)[N], const char16_t* text) {
  std::u16string s(text);
  std::memcpy(field, s.c_str(), (s.size() + 1) * 2);
}

// Goes by the stored length and not by a terminator, because a reconnect string is a run of bytes
// in which any value may occur.
std::string Bytes_of(const ServerEntry& server) {
  return std::string(reinterpret_cast<const char*>(server.Ferrogate_nReconnectString), server.reconnectLength);
}

// A template because the same key field is read from the editor's ServerEntry and from the
// client's FerrogateServerEntry.
template <typename Server>
std::vector<BYTE> Key_of(const Server& server) {
  return std::vector<BYTE>(server.Ferrogate_nEncryptionKey, server.Ferrogate_nEncryptionKey + kFerrogateKeySize);
}

// The digest a stored key is compared with, worked out from the characters alone: the terminator
// is not part of what is hashed.
std::vector<BYTE> Sha1(const std::string& text) {
  Sha1Context context;
  Sha1_init(&context);
  Sha1_update(&context, reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size()));
  std::vector<BYTE> digest(kSha1DigestSize);
  Sha1_final(digest.data(), &context);
  return digest;
}

// The tests set up hosts in hosts_, drive one server page of the first host through OnServer, and
// look at the same host body once the dialog has closed. References from AddHost and Host are used
// across several dialogs, so a test that frees the host list has to take a new one.
class FerrogatePageTest : public YarrowbyTest {
 protected:
  // Tests assign to the count through the reference Certificate_count() returns, so it would carry
  // over into the next test if it were not put back to -1 here.
  void TearDown() override {
    Certificate_count() = -1;
    YarrowbyTest::TearDown();
  }
  // A terminal host whose first server is of `type` at fg.example.
  HostBody& Host(const char16_t* type = u"VT220", BYTE serverType = 4) {
    // Servers 2 and 3 are left as AddHost makes them. The defaults give a VT220 host with a
    // version 4 server, the type that the page still offers when the host uses SSL, or SSH without
    // a tunnel.
    HostBody& host = AddHost(u"h", type);
    ServerEntry& server = host.servers[0];
    server.Ferrogate_nType = serverType;
    server.Ferrogate_nPort = 4430;
    server.Ferrogate_nDisconnect = 2;
    Set(server.Ferrogate_szAddr, u"fg.example");
    return host;
  }
  // Shows the page of server `n` (0 to 2) of the first host, runs `drive`
  // on it and presses OK (which `drive` may already have done).
  void OnServer(int n, const std::function<void(HWND dialog, HWND page, CYarrowbyDlg& dlg)>& drive,
                const PageOptions& options = {}) {
    // One test may call OnServer several times, and a cancel in an earlier dialog must not keep a
    // later one from being confirmed.
    cancelled_ = false;
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          // The host is chosen before the page, because the choice decides which server pages the
          // sheet holds. If the page cannot be shown, the assertion leaves this lambda alone, so
          // neither `drive` nor the OK below runs, and the failure prints the messages shown so
          // far.
          ChooseItem(dialog, kHostList, 0);
          ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageServer[n])) << ::testing::PrintToString(Boxes());
          // The page window is looked up after the switch, so that `drive` gets the server page
          // and not the one shown before it.
          drive(dialog, PageWindow(dialog), dlg);
          // OK is what makes the page check and store its values. It is skipped after Cancel(),
          // and also when `drive` has already closed the dialog.
          if (!cancelled_ && ::IsWindow(dialog)) ClickButton(dialog, kOkButton);
        },
        options);
  }
  // A test whose input was refused leaves through here. The flag tells OnServer not to press OK
  // afterwards, which would run the refused check again and add a second message.
  void Cancel(HWND dialog) {
    cancelled_ = true;
    ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  bool cancelled_ = false;
  // The server pages share one class name, so the count of that name in the sheet tells how many
  // of them are shown: 1 to 3 in these tests.
  static long Servers(CYarrowbyDlg& dlg) {
    const std::vector<std::string> pages = Pages(dlg);
    return long(std::count(pages.begin(), pages.end(), "CPropertiesFerrogate"));
  }
  static std::vector<std::u16string> Types(HWND page) {
    std::vector<std::u16string> texts;
    for (int k = 0; k < qx::ui::ItemCount(page, 1029); ++k) texts.push_back(qx::ui::ItemText(page, 1029, k));
    return texts;
  }
};

// Each case opens a host that differs in SSL, SSH and tunnel alone and compares the whole list of
// offered types. SSL shortens the list, and so does SSH, unless the SSH connection goes through a
// tunnel.
TEST_F(FerrogatePageTest, AHostWithSslOrSshWithoutTunnelIsOfferedOnlyNoneAndVersion4) {
  struct Case {
    BYTE ssl, ssh;
    WORD tunnel;
    std::vector<std::u16string> types;
  };
  const std::vector<std::u16string> all = {u"None", u"Version 2.x", u"Version 3.x", u"Version 4.x",
                                           u"Alternate telnet host"};
  const std::vector<Case> cases = {
      {0, 0, 0, all},
      {1, 0, 0, {u"None", u"Version 4.x"}},
      {0, 1, 0, {u"None", u"Version 4.x"}},
      {0, 1, 1, all},
  };
  for (const Case& c : cases) {
    // OnServer opens the host in row 0, so the host of the case before has to go; a new one would
    // otherwise be added behind it and never be shown.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = Host();
    host.nSslSupport = c.ssl;
    host.bSshEnable = c.ssh;
    host.connection.bSshTunnel = c.tunnel;
    Set(host.connection.szSshTunnelAddress, u"tunnel.example");
    host.servers[0].Ferrogate_nEncryptionType = 1;  // SSH without tunnel wants it
    host.servers[0].Ferrogate_nEncryptionKeyLength = 8;
    OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
      EXPECT_EQ(Types(page), c.types) << int(c.ssl) << int(c.ssh) << c.tunnel;
      // The text is compared and not the row, because version 4 stands in row 3 of the full list
      // but in row 1 of the short one.
      EXPECT_EQ(ControlText(page, 1029), u"Version 4.x");
    });
  }
  // A stored type the host may no longer use shows as none.
  Free_host_list(&hosts_);
  Free_block_list(&blobs_);
  // Type 3 is version 3, which a host with SSL is not offered. The page then behaves as for an
  // unused server: the address field is off as well.
  Host(u"VT220", 3).nSslSupport = 1;
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
    EXPECT_EQ(ControlText(page, 1029), u"None");
    EXPECT_FALSE(ControlEnabled(page, 1015));
  });
}

// The first dialog starts from a server without a type and follows what choosing one fills in and
// enables; the second starts from two used servers and follows what giving up the first takes
// away.
TEST_F(FerrogatePageTest, ChoosingATypeFillsInThePortAndServerOneToNoneTakesPagesTwoAndThree) {
  HostBody& host = AddHost(u"h", u"VT220");
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg& dlg) {
    EXPECT_EQ(ControlText(page, 1021), u"");
    for (int id : {1015, 1021, 1002, 1099, 1038, 1028, 1104}) EXPECT_FALSE(ControlEnabled(page, id)) << id;
    EXPECT_EQ(Pages(dlg), (std::vector<std::string>{"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesVT",
                                                    "CPropertiesAutoLogin", "CPropertiesAutoLaunch",
                                                    "CPropertiesWan"}));
    // Choosing a type for server 1 brings in the page of server 2 at once, without a change of
    // page. The third page stays out, as server 2 is still unused.
    ChooseItem(page, 1029, kRowVersion3);
    EXPECT_EQ(ControlText(page, 1021), u"4430");
    EXPECT_EQ(Servers(dlg), 2) << "server 2 came";
    EXPECT_EQ(dlg.m_sheet.GetActivePage(), &dlg.m_pageServer[0]);
    for (int id : {1015, 1021, 1002, 1038, 1028, 1104}) EXPECT_TRUE(ControlEnabled(page, id)) << id;
    EXPECT_FALSE(ControlEnabled(page, 1099)) << "encryption is for version 4";
    EXPECT_TRUE(ButtonCheck(page, 1104)) << "reconnecting by itself is the default";
    EXPECT_EQ(ControlText(page, 1038), u"When the session ends");
    SetControlText(page, 1015, u"fg1.example");
    // A port of 0 counts as not filled in, so the next choice of a type writes 4430 over it.
    SetControlText(page, 1021, u"0");
    ChooseItem(page, 1029, kRowVersion4);
    EXPECT_EQ(ControlText(page, 1021), u"4430") << "a port of 0 is filled in too";
  });
  // The dialog wrote into the body that `host` refers to. Port, disconnect and reconnect values
  // were never typed for good here: they come from the choice of a type.
  EXPECT_EQ(host.servers[0].Ferrogate_nType, 4);
  EXPECT_EQ(host.servers[0].Ferrogate_nPort, 4430);
  EXPECT_EQ(host.servers[0].Ferrogate_nDisconnect, 2);
  EXPECT_EQ(host.servers[0].Ferrogate_nNoClientAutoReconnect, 0);
  EXPECT_EQ(std::u16string(host.servers[0].Ferrogate_szAddr), u"fg1.example");

  // Server 2 is filled in behind the editor's back, so the next dialog finds two used servers and
  // shows three pages: the two, and one for the next server.
  host.servers[1].Ferrogate_nType = 2;
  Set(host.servers[1].Ferrogate_szAddr, u"fg2.example");
  host.servers[1].Ferrogate_nPort = 5000;
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg& dlg) {
    EXPECT_EQ(Servers(dlg), 3);
    ChooseItem(page, 1029, kRowNone);
    // With server 1 unused the pages of servers 2 and 3 leave, while the user stays on the type
    // list. Their values stay in the body, as the check after the dialog shows.
    EXPECT_EQ(Servers(dlg), 1);
    EXPECT_EQ(qx::ui::FocusedControl(page), 1029);
    EXPECT_FALSE(ControlEnabled(page, 1015));
  });
  EXPECT_EQ(host.servers[0].Ferrogate_nType, 0);
  EXPECT_EQ(host.servers[1].Ferrogate_nType, 2) << "a server behind an unused one keeps its values";
}

// What is typed, A%0D%%, stands for the three bytes 41 0D 25. A VT220 host shows the letter as
// itself, an IBM host shows it as %41, and both show the percent sign as %25 and not as the %%
// that was typed.
TEST_F(FerrogatePageTest, TheReconnectStringShowsInTheHostsFormAndReadsBackToTheSameBytes) {
  struct Case {
    const char16_t* type;
    const char16_t* shown;
  };
  for (const Case& c : {Case{u"VT220", u"A%0D%25"}, Case{u"IBM-3179-2", u"%41%0D%25"}}) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = Host(c.type, 3);
    OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { SetControlText(page, 1028, u"A%0D%%"); });
    EXPECT_EQ(Bytes_of(host.servers[0]), "A\r%");
    // This dialog is also closed with OK, so the text the page made from the bytes is read back
    // into bytes. The check after it fails if the two directions disagree.
    OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { EXPECT_EQ(ControlText(page, 1028), c.shown); });
    EXPECT_EQ(Bytes_of(host.servers[0]), "A\r%") << "shown and stored again unchanged";
  }
  // Blanks at the ends survive the trimmed edit.
  HostBody& host = *Host_body(hosts_);
  // The plain blanks at the ends are trimmed away and the ones written as %20 are kept, which
  // leaves the four bytes of " go ".
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { SetControlText(page, 1028, u"  %20go%20 "); });
  EXPECT_EQ(Bytes_of(host.servers[0]), " go ");
  // The host left over from the loop is the IBM one. As a VT220 host it would show a blank as
  // itself, yet at the ends it must show %20, or the next trim would lose it.
  Set(host.telnet_terminal_type, u"VT220");
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { EXPECT_EQ(ControlText(page, 1028), u"%20go%20"); });
  EXPECT_EQ(Bytes_of(host.servers[0]), " go ");
}

// Each case types a string that cannot be read, expects its one message with the focus back on the
// field, and then checks that the two stored bytes are still there.
TEST_F(FerrogatePageTest, AReconnectStringThatDoesNotReadKeepsThePageAndTheStoredBytes) {
  struct Case {
    std::u16string typed;
    std::u16string message;
  };
  // Positions count from 1 and name the character that fails: the G of %0G is the third. In "ok%"
  // the position is 4, one past the end, where the first digit is missing.
  const auto bad = [](int at) {
    return u"The reconnect string holds an invalid character at position " + qx::WidenUtf8(std::to_string(at)) +
           u". Write %XX for a byte of hexadecimal value XX, and %% for a percent sign.";
  };
  // The last case makes 515 bytes, 510 plain ones and five escapes, which is 3 over the limit:
  // escapes count as the byte they stand for and not as three characters.
  const std::vector<Case> cases = {
      {u"%0G", bad(3)},
      {u"%G0", bad(2)},
      {u"ok%", bad(4)},
      {u"ab\u0394", u"The reconnect string holds a character at position 3 that does not fit in one byte. Write it as "
                    u"%XX bytes."},
      {std::u16string(510, u'x') + u"%41%42%43%44%45",
       u"The reconnect string is 3 bytes too long; it can hold at most 512 bytes."},
  };
  HostBody& host = Host(u"VT220", 3);
  host.servers[0].reconnectLength = 2;
  std::memcpy(host.servers[0].Ferrogate_nReconnectString, "hi", 2);
  for (const Case& c : cases) {
    OnServer(0, [&](HWND dialog, HWND page, CYarrowbyDlg&) {
      SetControlText(page, 1028, c.typed);
      ClickButton(dialog, kOkButton);
      ASSERT_TRUE(::IsWindow(dialog)) << "the page keeps the user";
      EXPECT_EQ(qx::ui::FocusedControl(page), 1028);
      EXPECT_THAT(Boxes(), ElementsAre(c.message));
      // Stored without checks on the way to another page, it changes
      // nothing either.
      ChooseItem(page, 1029, kRowNone);
      // OK would be accepted now, since an unused server is not checked, so the dialog has to be
      // cancelled for the old bytes to be compared.
      Cancel(dialog);
    });
    EXPECT_EQ(Bytes_of(host.servers[0]), "hi");
    // Each case has to begin as a version 3 server, whatever the dialog before it left in the
    // type.
    host.servers[0].Ferrogate_nType = 3;
  }
  // 512 bytes exactly are accepted.
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { SetControlText(page, 1028, std::u16string(512, u'y')); });
  EXPECT_EQ(Bytes_of(host.servers[0]), std::string(512, 'y'));
  EXPECT_THAT(Boxes(), ElementsAre());
}

// The page never has the key itself, only its digest and its length, so it shows a mask of that
// length. The dialogs here leave the mask alone, type over it, and switch encryption off, and each
// checks what becomes of digest and length.
TEST_F(FerrogatePageTest, TheMaskedKeyIsKeptOrReplacedAndOnlyItsDigestIsStored) {
  HostBody& host = Host();
  ServerEntry& server = host.servers[0];
  server.Ferrogate_nEncryptionType = 1;
  server.Ferrogate_nEncryptionKeyLength = 12;
  // A filler that stands for the digest of a key nobody knows: it can come out unchanged only if
  // the page left it alone, not by hashing the asterisks.
  std::memset(server.Ferrogate_nEncryptionKey, 0xAB, kFerrogateKeySize);
  const std::vector<BYTE> old = Key_of(server);
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
    EXPECT_EQ(ControlText(page, 1100), u"************");
    EXPECT_TRUE(ButtonCheck(page, 1099));
    EXPECT_FALSE(ControlEnabled(page, 1002)) << "encryption keeps SSL off";
  });
  EXPECT_EQ(Key_of(server),
            old);
  EXPECT_EQ(server.Ferrogate_nEncryptionKeyLength, 12);
  // Typing into the mask leaves only what was typed.
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
    ::SendMessageW(::GetDlgItem(page, 1100), EM_SETSEL, 12, 12);
    // The first character typed takes the place of the whole mask, though the caret stood behind
    // its twelfth asterisk. Otherwise asterisks would end up in the new key.
    qx::ui::TypeText(page, 1100, u"k");
    EXPECT_EQ(ControlText(page, 1100), u"k");
    // An asterisk that the user types is part of the key. Once the mask is gone, the text is not
    // taken for a mask again, and the nine characters are hashed as they stand.
    qx::ui::TypeText(page, 1100, u"ey*4dock");
    EXPECT_EQ(ControlText(page, 1100), u"key*4dock") << "later typing is left alone";
  });
  EXPECT_EQ(server.Ferrogate_nEncryptionKeyLength, 9);
  EXPECT_EQ(Key_of(server),
            Sha1("key*4dock"));
  // Switched off, the digest and the length go.
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) { ClickButton(page, 1099); });
  EXPECT_EQ(server.Ferrogate_nEncryptionType, 0);
  EXPECT_EQ(server.Ferrogate_nEncryptionKeyLength, 0);
  EXPECT_EQ(Key_of(server),
            std::vector<BYTE>(kFerrogateKeySize, 0));
}

// Keys are checked when OK is pressed. A refused key keeps the dialog open with the focus on the
// key, and after the cancel the host has no encryption.
TEST_F(FerrogatePageTest, ShortOrQuotedKeysAreRefused) {
  HostBody& host = Host();
  const std::u16string rules =
      u"Custom Encryption: The encryption key must have at least 8 characters, each a letter, digit, blank or sign "
      u"of plain ASCII other than the double quote (\").";
  // One key for each rule: seven characters, one too few; eight with a double quote among them;
  // and nine with a letter outside ASCII.
  for (const std::u16string key : {u"1234567", u"1234\"678", u"caf\u00E9 1234"}) {
    OnServer(0, [&](HWND dialog, HWND page, CYarrowbyDlg&) {
      // The stored server has encryption off at the start of each round, so this click switches it
      // on; a round that had stored something would make the next click switch it off.
      ClickButton(page, 1099);
      SetControlText(page, 1100, key);
      ClickButton(dialog, kOkButton);
      ASSERT_TRUE(::IsWindow(dialog));
      EXPECT_EQ(qx::ui::FocusedControl(page), 1100);
      // With true, each box comes with its title before the text, as in "Custom Encryption: ...".
      EXPECT_THAT(Boxes(true), ElementsAre(rules));
      Cancel(dialog);
    });
  }
  EXPECT_EQ(host.servers[0].Ferrogate_nEncryptionType, 0);
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
    ClickButton(page, 1099);
    SetControlText(page, 1100, u"12345678");
  });
  EXPECT_EQ(host.servers[0].Ferrogate_nEncryptionType, 1);
  // Eight characters is the shortest key accepted.
  EXPECT_EQ(host.servers[0].Ferrogate_nEncryptionKeyLength, 8);
}

// One dialog walks through the switches in an order where each step depends on the one before, and
// the boxes are compared after it, in the order they came up. A second dialog then shows
// verification being stored.
TEST_F(FerrogatePageTest, SslAndEncryptionAreNeverBothOn) {
  HostBody& host = Host();
  ServerEntry& server = host.servers[0];
  // A stored entry with both keeps SSL and loses encryption.
  server.Ferrogate_nSslSupport = 1;
  server.Ferrogate_nEncryptionType = 1;
  server.Ferrogate_nEncryptionKeyLength = 8;
  OnServer(0, [&](HWND dialog, HWND page, CYarrowbyDlg&) {
    EXPECT_TRUE(ButtonCheck(page, 1002));
    EXPECT_FALSE(ButtonCheck(page, 1099));
    EXPECT_FALSE(ControlEnabled(page, 1099));
    EXPECT_FALSE(ControlEnabled(page, 1100));
    EXPECT_TRUE(ControlEnabled(page, 1003));
    EXPECT_FALSE(ControlEnabled(page, 1004)) << "the list only with verification";
    // Switching SSL off frees the encryption box and takes the verification box away with it.
    ClickButton(page, 1002);
    EXPECT_TRUE(ControlEnabled(page, 1099));
    EXPECT_FALSE(ControlEnabled(page, 1003));
    // Encryption on locks the SSL box. The next click takes encryption off again, without which
    // the click on SSL after it would have no effect.
    ClickButton(page, 1099);
    EXPECT_FALSE(ControlEnabled(page, 1002));
    ClickButton(page, 1099);
    ClickButton(page, 1002);  // on again: the SSL note, since the platform is not WINDOWS
    ChooseItem(page, 1029, kRowVersion2);
    EXPECT_FALSE(ButtonCheck(page, 1002)) << "version 2 has no SSL";
    EXPECT_FALSE(ControlEnabled(page, 1002));
    // The alternate host allows SSL again, but the box was cleared by version 2, so it has to be
    // clicked anew. That click brings the second of the two equal notes.
    ChooseItem(page, 1029, kRowAlternate);
    ClickButton(page, 1002);
    ClickButton(page, 1003);
    // Verification is on with no certificate in the list, so OK is refused and the focus goes to
    // the button that opens the list.
    ClickButton(dialog, kOkButton);
    ASSERT_TRUE(::IsWindow(dialog));
    EXPECT_EQ(qx::ui::FocusedControl(page), 1004);
    Cancel(dialog);
  });
  EXPECT_THAT(Boxes(true), ElementsAre(u"SSL: SSL connections need the certificate manager, which is not installed on "
                                       u"this device.",
                                       u"SSL: SSL connections need the certificate manager, which is not installed on "
                                       u"this device.",
                                       u"Certificates: Verifying the server's certificate needs at least one "
                                       u"certificate in the certificate list."));
  // Refused without certificates and cancelled; with one, verification is
  // stored.
  EXPECT_EQ(server.Ferrogate_nType, 4);
  // A type with SSL, and the value 2, which is SSL with verification: the certificate button is on
  // from the start.
  server.Ferrogate_nType = 1;
  server.Ferrogate_nSslSupport = 2;
  OnServer(0, [&](HWND, HWND page, CYarrowbyDlg&) {
    EXPECT_TRUE(ControlEnabled(page, 1004));
    // Sets the count directly, as no certificate manager is installed in this test. One
    // certificate is enough for the OK that OnServer presses next.
    Certificate_count() = 1;
  });
  EXPECT_EQ(server.Ferrogate_nSslSupport, 2);
  EXPECT_EQ(server.Ferrogate_nEncryptionType, 0);
}

// The first OK is refused, and the same dialog then goes on: encryption is switched on with a key,
// and the OK that OnServer presses after `drive` succeeds.
TEST_F(FerrogatePageTest, AServerOfAnSshHostWithoutTunnelNeedsSslOrEncryption) {
  HostBody& host = Host();
  host.bSshEnable = 1;
  OnServer(0, [&](HWND dialog, HWND page, CYarrowbyDlg&) {
    ClickButton(dialog, kOkButton);
    ASSERT_TRUE(::IsWindow(dialog));
    EXPECT_THAT(Boxes(true), ElementsAre(u"SSH Keys: A proxy server of a host that uses SSH without a tunnel needs "
                                         u"SSL or custom encryption."));
    ClickButton(page, 1099);
    SetControlText(page, 1100, u"a key for ssh");
  });
  EXPECT_EQ(host.servers[0].Ferrogate_nEncryptionType, 1);
  // Boxes() hands over what has come up since the last call, so an empty answer means that the
  // second OK raised no message.
  EXPECT_THAT(Boxes(), ElementsAre());
}

// The test's certificate manager appends certtest_add.pem to the list it is given and notes the
// call. The count going from 0 to 1 therefore shows that the picker ran on the working list and
// that the page counted again afterwards.
TEST_F(FerrogatePageTest, TheCertificateButtonOpensThePickerOnTheWorkingList) {
  SetMachineText(u"SOFTWARE\\Quorvane\\SSL", u"CertManagerPath", u"yarrowby_certtest.dll");
  WriteHostFile(CurrentFile("certtest_add.pem"), "-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n");
  HostBody& host = Host(u"VT220", 1);
  // SSL with verification, so that the certificate button can be pressed as soon as the page
  // opens.
  host.servers[0].Ferrogate_nSslSupport = 2;
  PageOptions windows;
  windows.platform = u"WINDOWS";
  OnServer(
      0,
      [&](HWND, HWND page, CYarrowbyDlg&) {
        EXPECT_EQ(Certificate_count(), 0);
        ClickButton(page, 1004);
        EXPECT_EQ(Certificate_count(), 1);
      },
      windows);
  // One line for one call, holding the last part of the path: the picker was given the temporary
  // list.
  EXPECT_EQ(ReadHostFile(CurrentFile("certtest_calls.txt")), "Temp_CERTLIST.PEM\n");
  EXPECT_EQ(host.servers[0].Ferrogate_nSslSupport, 2);
  EXPECT_THAT(Boxes(), ElementsAre());
}

TEST_F(FerrogatePageTest, SwitchingHostsChecksNoPageOnTheWayOut) {
  // Server 1 of an SSH host without SSL or encryption, as a file may hold
  // it: the sheet shows for a moment each page it takes away.
  HostBody& host = Host();
  host.bSshEnable = 1;
  host.servers[1].Ferrogate_nType = 4;
  Set(host.servers[1].Ferrogate_szAddr, u"x.example");
  host.servers[1].Ferrogate_nEncryptionType = 1;
  host.servers[1].Ferrogate_nEncryptionKeyLength = 8;
  AddHost(u"other", u"VT220");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    ChooseItem(dialog, kHostList, 0);
    // The page of server 2 is in front when the host changes, and it goes away because the other
    // host has no used server. Server 1, which would not pass the check on OK, must not raise a
    // message on the way.
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageServer[1]));
    ChooseItem(dialog, kHostList, 1);
    EXPECT_EQ(Pages(dlg), (std::vector<std::string>{"CPropertiesHost", "CPropertiesFerrogate", "CPropertiesVT",
                                                    "CPropertiesAutoLogin", "CPropertiesAutoLaunch",
                                                    "CPropertiesWan"}));
    // The server page that stays has to point at the new host's body, or edits would go into the
    // host that was left.
    EXPECT_EQ(dlg.m_pageServer[0].m_pBody, Host_body(hosts_->next));
  });
  EXPECT_THAT(Boxes(), ElementsAre());
}

// Fills in two servers as a user would, saves the list, and reads the file with the shared reader
// that gives the client's records. The checks compare what was typed with what arrives there.
TEST_F(FerrogatePageTest, TheClientReadsWhatThePagesStored) {
  HostBody& host = Host(u"IBM-3179-2", 0);
  OnServer(0, [&](HWND dialog, HWND page, CYarrowbyDlg& dlg) {
    ChooseItem(page, 1029, kRowVersion4);
    SetControlText(page, 1015, u"fg1.example");
    SetControlText(page, 1028, u"A%0D%%");
    // Row 3 of the disconnect list is stored as the value 3.
    ChooseItem(page, 1038, 3);
    // The box is on by default and the field has the opposite sense, so clearing it stores 1 in
    // Ferrogate_nNoClientAutoReconnect.
    ClickButton(page, 1104);
    ClickButton(page, 1099);
    SetControlText(page, 1100, u"dock key 1");
    // Leaving the first page stores its values, and only then is there a window for the second;
    // the old page handle must not be used for it.
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageServer[1]));
    HWND second = PageWindow(dialog);
    ChooseItem(second, 1029, kRowAlternate);
    SetControlText(second, 1015, u"10.1.2.3");
    SetControlText(second, 1021, u"2323");
    ClickButton(second, 1002);
  });
  EXPECT_THAT(Boxes(), ElementsAre(u"SSL connections need the certificate manager, which is not installed on this "
                                   u"device."));
  ASSERT_EQ(Write_host_list(CurrentFile("profiles.dat").c_str(), hosts_), 0);
  HostProfileNode* read = nullptr;
  ASSERT_EQ(Read_host_profiles(CurrentFile("profiles.dat").c_str(), &read), 1);
  const FerrogateServerEntry& first = Host_profile_record(read)->servers[0];
  EXPECT_EQ(first.Ferrogate_nType, 4);
  EXPECT_STREQ(first.Ferrogate_szAddr, "fg1.example");
  // The port was never typed: choosing version 4 filled it in.
  EXPECT_EQ(first.Ferrogate_nPort, 4430);
  EXPECT_EQ(first.Ferrogate_nDisconnect, 3);
  EXPECT_EQ(first.Ferrogate_nNoClientAutoReconnect, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.Ferrogate_nReconnectString), first.reconnectLength),
            "A\r%");
  EXPECT_EQ(first.Ferrogate_nSslSupport, 0);
  EXPECT_EQ(first.Ferrogate_nEncryptionType, 1);
  EXPECT_EQ(first.Ferrogate_nEncryptionKeyLength, 10);
  EXPECT_EQ(Key_of(first),
            Sha1("dock key 1"));
  const FerrogateServerEntry& second = Host_profile_record(read)->servers[1];
  EXPECT_EQ(second.Ferrogate_nType, 1);
  EXPECT_STREQ(second.Ferrogate_szAddr, "10.1.2.3");
  EXPECT_EQ(second.Ferrogate_nPort, 2323);
  EXPECT_EQ(second.Ferrogate_nSslSupport, 1);
  EXPECT_EQ(second.Ferrogate_nEncryptionType, 0);
  EXPECT_EQ(Host_profile_record(read)->servers[2].Ferrogate_nType, 0);
  // `first` and `second` refer into the list, so it is freed after the last check that uses them.
  Free_profile_list(&read);
  EXPECT_EQ(host.servers[1].Ferrogate_nType, 1);
}

}  // namespace
}  // namespace yarrowby::test

