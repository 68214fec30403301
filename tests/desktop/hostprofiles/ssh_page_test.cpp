// The SSH page: the address host keys are fetched from, the page without
// the SSH extension, and with the tests' extension over real programs:
// the host keys of an sshd of the test's own (ssh-keyscan), private keys
// made by puttygen, and what the working copy of SSHAUTH.DAT keeps for the
// client.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/hostprofiles/pages.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"
#include "tests/peers/sshd_peer.h"
#include "tests/support/device_test.h"

namespace yarrowby::test {
namespace {

using qx::ui::ButtonCheck;
using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;

TEST(FetchAddress, TakesTheLeadingBitsFromTheDevicesOwnAddress) {
  qx::net::FakeAdapter unplugged;
  unplugged.name = "eth0";
  // Comes first and has no address, so it must be passed over in favour of the second adapter.
  unplugged.ipAddresses = {{"0.0.0.0", "0.0.0.0"}};
  qx::net::FakeAdapter wired;
  wired.name = "eth1";
  wired.ipAddresses = {{"10.1.2.3", "255.0.0.0"}};
  wired.dhcpEnabled = true;
  wired.dhcpServer = "10.0.0.254";
  qx::net::SetAdapters({unplugged, wired});
  qx::net::AddHostName("box", htonl(0xC0A8094D));  // 192.168.9.77
  // A name that cannot be resolved has to come back untouched, bit count included.
  qx::net::FailNameResolution("nosuch", WSAHOST_NOT_FOUND);
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"0.0.0.7", u"10.1.2.7"},         {u"0.0.5.7", u"10.1.5.7"},     {u"0.9.5.7", u"10.9.5.7"},
      {u"0.0.0.7/16", u"10.1.0.7"},      {u"0.0.0.7|8", u"10.0.0.7"},   {u"192.168.1.1/0", u"192.168.1.1"},
      {u"172.16.4.4/40", u"10.1.2.3"},   {u"box|24", u"10.1.2.77"},     {u"%dhcpserver%", u"10.0.0.254"},
      {u"nosuch/8", u"nosuch/8"},        {u"host.example", u"host.example"},
      {u"192.168.1.1", u"192.168.1.1"},  {u"", u""},
  };
  for (const auto& [given, used] : cases) EXPECT_EQ(Resolve_fetch_address(given), used) << qx::NarrowUtf8(given);
  wired.dhcpEnabled = false;
  qx::net::SetAdapters({wired});
  EXPECT_EQ(Resolve_fetch_address(u"%DHCPServer%"), u"0.0.0.0");
  // Name rules and adapters outlive this test, so both are put back for the ones that follow. The
  // checks above are EXPECTs, which means a failure still gets here.
  qx::net::ClearNameRules();
  qx::net::UseHostAdapters();
}

// Low byte first: 258 becomes the bytes 02 01. The braces build the string from two characters, so
// a zero byte is kept. Only 16 bits fit; anything higher is lost.
std::string U16(size_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; }

// An SSHAUTH.DAT image.
std::string Image(const std::vector<std::string>& hostKeys, const std::vector<std::pair<int, std::string>>& keys) {
  // Counts and lengths come before what they measure: the number of host keys, each with its
  // length, then the number of private keys, each with its id and length. Texts have no
  // terminator, so a wrong length would shift all that follows.
  std::string image = U16(1) + U16(hostKeys.size());
  for (const std::string& key : hostKeys) image += U16(key.size()) + key;
  image += U16(keys.size());
  for (const auto& [id, text] : keys) image += U16(size_t(id)) + U16(text.size()) + text;
  return image + U16(0);
}

// OnSshPage opens the dialog on row 0 and hands over to the test; Stored then reads back the file
// that OK wrote. Whatever the page is to find, be it hosts, the extension or SSHAUTH.DAT, must be
// in place before OnSshPage is called.
class SshPageTest : public YarrowbyTest {
 protected:
  void SetUp() override {
    YarrowbyTest::SetUp();
    Free_ssh_extension(&unused_);
  }
  // The tests' SSH extension, found as the editor finds the real one.
  void UseTestExtension() {
    // Written to the machine's settings, so it has to come before the dialog. A test that leaves
    // it out runs without an extension.
    SetMachineText(u"SOFTWARE\\Quorvane\\SSH", u"ExtensionDllPath", u"yarrowby_sshtest.dll");
  }
  HostBody& SshHost(const char16_t* address = u"127.0.0.1", WORD port = 22) {
    // The count so far makes the alias unique: the first host is s0, the second s1.
    const std::u16string alias = u"s" + qx::WidenUtf8(std::to_string(Host_count(hosts_)));
    HostBody& host = AddHost(alias.c_str(), u"VT220", address);
    host.bSshEnable = 1;
    host.port_number = port;
    return host;
  }
  // Runs the dialog on the first host's SSH page.
  INT_PTR OnSshPage(const std::function<void(HWND dialog, HWND page)>& drive) {
    // Does not click OK, unlike the helpers of the other pages: a drive that wants its changes
    // stored must click it itself.
    return RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageSsh));
      drive(dialog, PageWindow(dialog));
    });
  }
  SshAuthContents Stored() {
    const std::string bytes = ReadHostFile(CurrentFile("SSHAUTH.DAT"));
    SshAuthBytes input(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    SshAuthContents contents;
    // An EXPECT, since ASSERT can't be used in a function that returns a value; after a failure
    // the test goes on with whatever contents were read.
    EXPECT_TRUE(Read_ssh_auth_contents(input, &contents));
    return contents;
  }
  // A key file made by puttygen in the current folder; false without it.
  bool MakeKey(const std::string& name, const std::string& comment, const std::string& passphrase) {
    if (qx::test::Find_program("puttygen").empty()) return false;
    // An empty pass phrase leaves just the line break in the file, and puttygen then writes a key
    // without one.
    WriteHostFile(CurrentFile("pw.txt"), passphrase + "\n");
    // The arguments stand in single quotes for the shell, so neither a name nor a comment may
    // contain one. Input comes from /dev/null, so puttygen can't stop the test by waiting for an
    // answer.
    const std::string command = "puttygen -q -t ed25519 -C '" + comment + "' --new-passphrase '" +
                                CurrentFile("pw.txt") + "' -o '" + CurrentFile(name.c_str()) + "' </dev/null";
    return std::system(command.c_str()) == 0;
  }
  SshExtension unused_;
};

const char16_t kNoExtension[] =
    u"SSH: The SSH extension is not installed; host keys and private keys cannot be handled.";

TEST_F(SshPageTest, WithoutTheExtensionBothButtonsExplainAndAnEmptyListAcceptsEveryHost) {
  HostBody& host = SshHost();
  // Listed hosts only, but with no list: taken literally, the host could never connect. The page
  // shows the box ticked and disabled, and OK stores 0.
  host.connection.bSshHostListOnly = 1;
  EXPECT_EQ(OnSshPage([&](HWND dialog, HWND page) {
              EXPECT_FALSE(ControlEnabled(page, 1047));
              EXPECT_EQ(ButtonCheck(page, 1051), UINT(BST_CHECKED));
              EXPECT_FALSE(ControlEnabled(page, 1051));
              EXPECT_FALSE(ControlEnabled(page, 1050));
              // Ticking the private key box is what enables the button 1047.
              ClickButton(page, 1058);
              EXPECT_TRUE(ControlEnabled(page, 1047));
              ClickButton(page, 1047);
              ClickButton(page, 1049);
              EXPECT_THAT(Boxes(true), ::testing::ElementsAre(kNoExtension, kNoExtension));
              // Ticked without a key: OK is refused.
              ClickButton(dialog, kOkButton);
              // A refused OK leaves the dialog open; had it closed, the clicks below would go to a
              // window that is gone.
              ASSERT_TRUE(::IsWindow(dialog));
              EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"SSH Keys: Please choose a private key with Private Key, "
                                                          u"or untick Log in with a private key."));
              ClickButton(page, 1058);
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  EXPECT_EQ(Host_body(hosts_)->connection.bSshHostListOnly, 0);
  EXPECT_EQ(Host_body(hosts_)->connection.nSshPrivateKeyID, 0);
}

TEST_F(SshPageTest, ProxyOnlyWithoutTunnelDisablesTheHostKeysButNotThePrivateKey) {
  SshHost().bUseFerrogateOnly = 1;
  // One host key is in the file, so the controls are disabled because of the host's setting and
  // not because the list is empty.
  WriteHostFile(CurrentFile("SSHAUTH.DAT"), Image({"ssh-ed25519 AAAA"}, {}));
  OnSshPage([](HWND, HWND page) {
    for (int id : {1048, 1049, 1050, 1051, 1059, 1102}) EXPECT_FALSE(ControlEnabled(page, id)) << id;
    EXPECT_TRUE(ControlEnabled(page, 1058));
    EXPECT_EQ(qx::ui::ItemCount(page, 1048), 1);
  });
}

TEST_F(SshPageTest, FetchesTheServersRealHostKeyOnceAndRemovesIt) {
  // Lives until the end of the test, as the server has to answer every fetch made from the dialog.
  qx::test::SshdPeer sshd;
  const std::string why = sshd.Start(qx::test::MakeScratchFolder("yarrowby_sshd"));
  if (!why.empty()) GTEST_FAIL() << "no sshd to fetch host keys from: " << why;
  if (qx::test::Find_program("ssh-keyscan").empty()) GTEST_FAIL() << "ssh-keyscan is not installed (openssh-client)";
  UseTestExtension();
  // The server's own public host key: type and data.
  std::string published;
  {
    // Greeting holds a path inside the server's folder; cutting it at the last slash leads to the
    // public key lying next to it.
    FILE* file = std::fopen((sshd.Greeting().substr(0, sshd.Greeting().rfind('/')) + "/host_key.pub").c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[1024] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    published = line;
    // Cuts at the second space and so drops the comment: "ssh-ed25519 AAAA me" becomes
    // "ssh-ed25519 AAAA", the form in which the page lists a key.
    published = published.substr(0, published.find(' ', published.find(' ') + 1));
  }
  SshHost(u"127.0.0.1", sshd.Port());
  const std::u16string port = qx::WidenUtf8(std::to_string(sshd.Port()));
  const std::u16string fetched = u"SSH Keys: The host keys of 127.0.0.1 (port " + port + u") have been fetched.";
  EXPECT_EQ(OnSshPage([&](HWND dialog, HWND page) {
              // Fetched twice in a row: each fetch reports success, but the key may be listed only
              // once.
              ClickButton(page, 1049);
              ClickButton(page, 1049);
              ASSERT_EQ(qx::ui::ItemCount(page, 1048), 1) << "a second fetch adds nothing";
              EXPECT_EQ(qx::NarrowUtf8(qx::ui::ItemText(page, 1048, 0)), published);
              EXPECT_THAT(Boxes(true), ::testing::ElementsAre(fetched, fetched));
              // GetModuleHandleW finds only a module that is already loaded, so this has to come
              // after a fetch has brought the extension in.
              HMODULE extension = GetModuleHandleW(u"yarrowby_sshtest.dll");
              auto lastRequest = reinterpret_cast<const char* (*)()>(GetProcAddress(extension, "SshTest_LastRequest"));
              ASSERT_NE(lastRequest, nullptr);
              EXPECT_EQ(std::string(lastRequest()), "HostName|127.0.0.1|Port|" + std::to_string(sshd.Port()) +
                                                        "|SshProt|3||");
              EXPECT_TRUE(ControlEnabled(page, 1051));
              // Remove works on the chosen row, so the key is selected first.
              qx::ui::ChooseItem(page, 1048, 0);
              ClickButton(page, 1050);
              EXPECT_EQ(qx::ui::ItemCount(page, 1048), 0);
              EXPECT_FALSE(ControlEnabled(page, 1051));
              // The list is empty after the removal and the box for listed hosts disabled; a new
              // fetch fills the one and enables the other, so that OK has both to store.
              ClickButton(page, 1049);
              ClickButton(page, 1051);  // only listed hosts
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  EXPECT_THAT(Stored().hostKeys, ::testing::ElementsAre(published));
  EXPECT_EQ(app_.m_strSshLicense, u"The tests' SSH extension, free to use.");
  EXPECT_EQ(Host_body(hosts_)->connection.bSshHostListOnly, 1);

  // Nobody listens on port 1.
  Free_host_list(&hosts_);
  Free_block_list(&blobs_);
  SshHost(u"127.0.0.1", 1);
  // Throws away the message of the third fetch, which nobody has read yet; the comparison at the
  // end expects a single one.
  qx::ui::TakeMessageBoxes();
  OnSshPage([&](HWND, HWND page) {
    ClickButton(page, 1049);
    EXPECT_EQ(qx::ui::ItemCount(page, 1048), 1) << "the stored key stays";
  });
  EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"SSH Keys: No host key could be fetched from 127.0.0.1 (port 1)."));
}

TEST_F(SshPageTest, APuttygenKeyWithItsPassPhraseIsStoredForTheClient) {
  if (!MakeKey("locked.ppk", "locked", "sesame")) GTEST_FAIL() << "puttygen is not installed (putty-tools)";
  UseTestExtension();
  SshHost();
  // Filled by the two dialog handlers and compared after the main dialog has closed.
  std::u16string prompt, publicKey, type, label;
  // Both handlers are set up before anything is clicked, because the click that opens a modal
  // dialog doesn't return until that dialog is closed. This one answers the question for the pass
  // phrase that loading the locked file brings up.
  qx::ui::OnDialog(qx::ui::ByTemplate(116), [&](HWND ask) {
    prompt = ControlText(ask, 1057);
    SetControlText(ask, 1055, u"sesame");
    ClickButton(ask, IDOK);
  });
  qx::ui::OnDialog(qx::ui::ByTemplate(115), [&](HWND key) {
    EXPECT_FALSE(ControlEnabled(key, IDOK)) << "no key yet";
    // Queued before the click, which opens the file dialog and waits for its answer.
    qx::ui::QueueFileDialogAnswer(DevicePath(u"locked.ppk"));
    ClickButton(key, 3);
    type = ControlText(key, 1053);
    label = ControlText(key, 1073);
    // The key's own comment and the pass phrase just given are already filled in.
    EXPECT_EQ(ControlText(key, 1054), u"locked");
    EXPECT_EQ(ControlText(key, 1055), u"sesame");
    // Changed before the public key is read, so the text in 1052 must follow the edit and end in
    // "work key".
    SetControlText(key, 1054, u"work key");
    publicKey = ControlText(key, 1052);
    // Differing pass phrases are refused; an empty one is asked about.
    SetControlText(key, 1056, u"other");
    // The first field still holds "sesame" and the second "other", so the key dialog has to stay
    // open.
    ClickButton(key, IDOK);
    ASSERT_TRUE(::IsWindow(key));
    SetControlText(key, 1055, u"");
    SetControlText(key, 1056, u"");
    // No to storing the key without a pass phrase also returns to the dialog, where a new one can
    // be entered.
    qx::ui::QueueMessageBoxAnswer(IDNO);
    ClickButton(key, IDOK);
    ASSERT_TRUE(::IsWindow(key));
    SetControlText(key, 1055, u"open sesame");
    SetControlText(key, 1056, u"open sesame");
    ClickButton(key, IDOK);
  });
  EXPECT_EQ(OnSshPage([&](HWND dialog, HWND page) {
              ClickButton(page, 1058);
              ClickButton(page, 1047);
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  // The prompt names the key by its comment, which can be read while the private part is still
  // locked.
  EXPECT_EQ(prompt, u"Pass phrase for \"locked\":");
  EXPECT_EQ(type, u"ssh-ed25519");
  EXPECT_EQ(label, u"SSH-2 key");
  EXPECT_THAT(qx::NarrowUtf8(publicKey), ::testing::MatchesRegex("ssh-ed25519 AAAA[^ ]+ work key"));
  EXPECT_THAT(Boxes(true), ::testing::ElementsAre(
                           u"Pass Phrase: The two pass phrases differ; please enter the same pass phrase twice.",
                           u"No Pass Phrase: The private key is stored without a pass phrase, so anybody who can read "
                           u"the file can use it. Store it so?"));
  // The number is given out by the editor, so the test asks only that it isn't 0, the value for no
  // key.
  const WORD id = Host_body(hosts_)->connection.nSshPrivateKeyID;
  ASSERT_NE(id, 0);
  EXPECT_EQ(Host_body(hosts_)->connection.bSsh2PrivateKey, 1);
  // The client finds the key by its number; puttygen opens it with the new
  // pass phrase and finds the same public key.
  std::vector<BYTE> key;
  ASSERT_TRUE(Find_ssh_auth_key_in_file(u"SSHAUTH.DAT", id, key));
  WriteHostFile(CurrentFile("stored.ppk"), std::string(key.begin(), key.end()));
  // Replaces "sesame", left behind by MakeKey, with the pass phrase entered in the dialog.
  WriteHostFile(CurrentFile("pw.txt"), "open sesame\n");
  const std::string check = "puttygen '" + CurrentFile("stored.ppk") + "' -O public-openssh --old-passphrase '" +
                            CurrentFile("pw.txt") + "' -o '" + CurrentFile("stored.pub") + "' </dev/null 2>/dev/null";
  ASSERT_EQ(std::system(check.c_str()), 0);
  // Public key and comment must both match what the dialog showed; puttygen adds the line break.
  EXPECT_EQ(ReadHostFile(CurrentFile("stored.pub")), qx::NarrowUtf8(publicKey) + "\n");
  // The counter-check: the same file with the former pass phrase has to make puttygen fail. The
  // new pass phrase is passed from a file as well, so nothing is left to ask for.
  WriteHostFile(CurrentFile("pw.txt"), "sesame\n");
  const std::string old = "puttygen '" + CurrentFile("stored.ppk") + "' -O private --old-passphrase '" +
                          CurrentFile("pw.txt") + "' --new-passphrase '" + CurrentFile("pw.txt") + "' -o '" +
                          CurrentFile("again.ppk") + "' </dev/null 2>/dev/null";
  EXPECT_NE(std::system(old.c_str()), 0) << "the old pass phrase no longer opens it";
}

TEST_F(SshPageTest, AStoredKeyIsShownUntickingDropsItAndAnUnreadableOneCanBeRefused) {
  if (!MakeKey("plain.ppk", "plain", "")) GTEST_FAIL() << "puttygen is not installed (putty-tools)";
  UseTestExtension();
  const std::string plain = ReadHostFile(CurrentFile("plain.ppk"));
  // 77 is a real key and 78 is text that no program can open; each is used by one of the two
  // hosts.
  WriteHostFile(CurrentFile("SSHAUTH.DAT"), Image({}, {{77, plain}, {78, "not a key"}}));
  SshHost().connection.nSshPrivateKeyID = 77;
  SshHost().connection.nSshPrivateKeyID = 78;
  std::u16string comment;
  qx::ui::OnDialog(qx::ui::ByTemplate(115), [&](HWND key) {
    comment = ControlText(key, 1054);
    // Cancel leaves the stored key as it is. The dialog is opened only to see that key 77 is shown
    // with its comment.
    ClickButton(key, IDCANCEL);
  });
  EXPECT_EQ(OnSshPage([&](HWND dialog, HWND page) {
              EXPECT_EQ(ButtonCheck(page, 1058), UINT(BST_CHECKED));
              ClickButton(page, 1047);
              EXPECT_EQ(comment, u"plain");
              // Clears the number of the first host, and with that the key 77 loses its last user.
              ClickButton(page, 1058);
              // The second host's key cannot be opened: No cancels, and
              // nothing changes.
              qx::ui::ChooseItem(dialog, kHostList, 1);
              // OnSshPage doesn't pass the dialog object on. The permanent handle map gives back
              // the real object, where a temporary wrapper would fail the cast.
              auto* dlg = dynamic_cast<CYarrowbyDlg*>(CWnd::FromHandlePermanent(dialog));
              ASSERT_TRUE(dlg && dlg->m_sheet.SetActivePage(&dlg->m_pageSsh));
              // Another host and page are showing now, so the window handle from before is
              // replaced.
              page = PageWindow(dialog);
              qx::ui::QueueMessageBoxAnswer(IDNO);
              ClickButton(page, 1047);
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"SSH Keys: The stored private key cannot be opened. Do you want to "
                                              u"remove it and choose another one?"));
  EXPECT_EQ(Host_body(hosts_)->connection.nSshPrivateKeyID, 0);
  EXPECT_EQ(Host_body(hosts_->next)->connection.nSshPrivateKeyID, 78);
  const SshAuthContents stored = Stored();
  // OK keeps the keys that some host still refers to: 77 is gone, while 78 stays even though it
  // can't be opened.
  ASSERT_EQ(stored.privateKeys.size(), 1u);
  EXPECT_EQ(stored.privateKeys[0].id, 78);
}

TEST_F(SshPageTest, ADeletedHostsKeyLeavesTheFile) {
  // Id 5 appears twice, and both entries must go with their host. Key 6 and the host key don't
  // belong to that host and stay.
  WriteHostFile(CurrentFile("SSHAUTH.DAT"), Image({"ssh-rsa AAAA"}, {{5, "five"}, {6, "six"}, {5, "again"}}));
  SshHost().connection.nSshPrivateKeyID = 5;
  SshHost().connection.nSshPrivateKeyID = 6;
  EXPECT_EQ(RunDialog([](HWND dialog, CYarrowbyDlg&) {
              // Row 0 is the host with key 5, as the hosts are listed in the order they were
              // added.
              qx::ui::ChooseItem(dialog, kHostList, 0);
              ClickButton(dialog, kDeleteButton);
              ClickButton(dialog, kOkButton);
            }),
            IDOK);
  const SshAuthContents stored = Stored();
  EXPECT_THAT(stored.hostKeys, ::testing::ElementsAre("ssh-rsa AAAA"));
  ASSERT_EQ(stored.privateKeys.size(), 1u);
  EXPECT_EQ(stored.privateKeys[0].id, 6);
}

TEST_F(SshPageTest, WhenEveryKeyNumberIsUsedANewKeyIsRefused) {
  if (!MakeKey("plain.ppk", "plain", "")) GTEST_FAIL() << "puttygen is not installed (putty-tools)";
  UseTestExtension();
  std::vector<std::pair<int, std::string>> keys;
  // Fills 1 to 65535; 0 is left out because it means no key. The counter is an int, since a 16-bit
  // one would wrap round and never end the loop, and 65535 is also the largest count that Image
  // can write.
  for (int id = 1; id <= 0xFFFF; ++id) keys.emplace_back(id, "k");
  WriteHostFile(CurrentFile("SSHAUTH.DAT"), Image({}, keys));
  SshHost();
  qx::ui::OnDialog(qx::ui::ByTemplate(115), [&](HWND key) {
    qx::ui::QueueFileDialogAnswer(DevicePath(u"plain.ppk"));
    ClickButton(key, 3);
    // The key has no pass phrase, so the question about it is answered with Yes; otherwise the
    // test would not get as far as the search for a free number.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    ClickButton(key, IDOK);
  });
  OnSshPage([&](HWND, HWND page) {
    ClickButton(page, 1058);
    ClickButton(page, 1047);
  });
  // Contains and not ElementsAre, because the question about the missing pass phrase is among the
  // messages too.
  EXPECT_THAT(Boxes(true), ::testing::Contains(
                           u"SSH Keys: Every private key number is in use; no further private key can be stored."));
  EXPECT_EQ(Host_body(hosts_)->connection.nSshPrivateKeyID, 0);
}

}  // namespace
}  // namespace yarrowby::test
