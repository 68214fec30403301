// The SSH settings block, proxy addresses with the device's own address,
// the tunnel's local port, and the three prompts the SSH library calls
// back for, answered through the client's input dialog and message box.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/net/monitor_server.h"
#include "client/net/link_io.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/ssh_connection.h"
#include "client/runtime/input_dialog.h"
#include "platform/windows.h"
#include "tests/support/fake_network.h"
#include "tests/client/net/net_test_extension_control.h"
#include "tests/client/resource_module.h"
#include "tests/support/device_test.h"

namespace {

// Answer finds the input dialog by this template id and reads or fills its two controls by the ids
// below, so all three must match the dialog in the resources the prompt tests load.
constexpr int kInputDialog = 3005;
constexpr int kPromptText = 1160;
constexpr int kValueEdit = 1161;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gives each test a fresh configuration and a direct session with one server entry. Tests change
// single fields and read the outcome through Block, so whatever a test leaves alone keeps the
// value SetUp gave it.
class SshConnectionTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    config_ = Create_terminal_config();
    qx::test::Use_fake_network();
    // The member has no initialiser, so this zeroing is what makes untouched fields mean no
    // tunnel, no proxy, no private key and empty strings. It has to come before the fields set
    // below.
    memset(&telnet_, 0, sizeof telnet_);
    telnet_.terminal_type_index = 21;  // VT100
    strcpy(telnet_.server_entries[0].Ferrogate_szAddr, "host.example");
    telnet_.server_entries[0].Ferrogate_nPort = 23;
  }
  void TearDown() override {
    qx::net::ResetForTest();
    Destroy_terminal_config(config_);
    DeviceTest::TearDown();
  }
  // Builds the settings block and splits it back into key and value pairs, in the order written
  // and with repeated keys kept. A build that returns length 0 gives an empty list. The buffer
  // starts full of 0x7f rather than zeros, so a terminator the builder forgot cannot be supplied
  // by the buffer itself.
  Pairs Block(int session, WORD tunnelPort, size_t size = kSshSettingsSize) {
    std::vector<char> block(size, '\x7f');
    const size_t length = Build_ssh_settings_block(session, &telnet_, config_, tunnelPort, block.data(), size);
    Pairs pairs;
    if (!length) return pairs;
    EXPECT_LE(length, size);
    EXPECT_EQ(block[length - 1], '\0');
    // Keys and values are zero-terminated strings laid end to end, and an empty key ends the list.
    // "Port" then "23" moves at from 0 to 5 to 8, where the next key or the end stands.
    for (size_t at = 0; at < length && block[at];) {
      std::string key = block.data() + at;
      at += key.size() + 1;
      std::string value = block.data() + at;
      at += value.size() + 1;
      pairs.emplace_back(key, value);
    }
    return pairs;
  }
  // Returns "(none)" for a key that is absent, which keeps it apart from a key with an empty
  // value.
  static std::string Value(const Pairs& pairs, const std::string& key) {
    std::string found = "(none)";
    for (const auto& [k, v] : pairs)
      if (k == key) found = v;  // the last one counts
    return found;
  }
  TerminalConfig* config_ = nullptr;
  TelnetSession telnet_;
};

TEST_F(SshConnectionTest, ADirectSessionsBlock) {
  strcpy(telnet_.szSshLoginName, "alice");
  strcpy(telnet_.szSshPassword, "secret");
  telnet_.bSshSavePasswords = 1;
  config_->SshBugHmac2 = 1;
  // The vectors are compared whole, so this fixes the order of the keys as well as their values,
  // and an extra key would fail the test too. With no tunnel, HostName and Port come from the
  // first server entry.
  const Pairs expected = {{"WithProfileOnly", "0"}, {"SavePasswords", "1"},   {"UserName", "alice"},
                          {"Password", "secret"},   {"TCPKeepalives", "1"},   {"SshProt", "2"},
                          {"Compression", "0"},     {"RekeyTime", "60"},      {"RekeyBytes", "1G"},
                          {"AuthTIS", "0"},         {"AuthKI", "1"},          {"ChangeUsername", "0"},
                          {"BugHMAC2", "1"},        {"HostName", "host.example"}, {"Port", "23"},
                          {"TerminalType", "VT100"}};
  EXPECT_EQ(Block(0, 0), expected);
}

TEST_F(SshConnectionTest, KeysThatDependOnTheProfile) {
  EXPECT_EQ(Value(Block(0, 0), "UserName"), "(none)") << "no user name, no key";
  EXPECT_EQ(Value(Block(0, 0), "Password"), "(none)");
  // An SSH-1 key writes "1", an SSH-2 key writes nothing, and the configured choice is then added
  // if there is no key or the choice is 0 or 3. So key 7 of the SSH-1 kind with choice 3 gives "1"
  // and then "3": two entries, of which "3" counts. With choice 2 the same key gives only "1".
  struct Case {
    WORD key;
    BYTE ssh2Key, protocol;
    const char* sshProt;  // the value that counts (the last written)
    int sshProtKeys;
  } cases[] = {
      {0, 0, 2, "2", 1},   // no key: the configuration's choice
      {7, 0, 2, "1", 1},   // an SSH-1 key
      {7, 1, 2, "(none)", 0},
      {7, 0, 3, "3", 2},   // the choices 0 and 3 always follow
      {7, 1, 0, "0", 1},
  };
  for (const Case& c : cases) {
    telnet_.nSshPrivateKeyID = c.key;
    telnet_.bSsh2PrivateKey = c.ssh2Key;
    config_->SshProt = c.protocol;
    const Pairs pairs = Block(0, 0);
    int count = 0;
    // Value hides repeats because it returns the last match, so the entries are counted
    // separately.
    for (const auto& pair : pairs) count += pair.first == "SshProt";
    EXPECT_EQ(Value(pairs, "SshProt"), c.sshProt) << c.key << " " << int(c.ssh2Key) << " " << int(c.protocol);
    EXPECT_EQ(count, c.sshProtKeys);
    EXPECT_EQ(Value(pairs, "PrivateKeyID"), c.key ? std::to_string(c.key) : "(none)");
  }
}

TEST_F(SshConnectionTest, TheProxyKeys) {
  // The stored values 0 and 1 are written swapped, 2 is written as it is, and the out-of-range 9
  // is written like 0.
  struct Case {
    BYTE dns;
    const char* written;
  } cases[] = {{0, "1"}, {1, "0"}, {2, "2"}, {9, "1"}};
  telnet_.nProxyType = 2;
  // The leading zero octets are filled from the device's own address, which is why ProxyHost below
  // is 10.1.2.7.
  strcpy(telnet_.szProxyHost, "0.0.0.7");
  telnet_.nProxyPort = 1080;
  strcpy(telnet_.szProxyUsername, "p");
  for (const Case& c : cases) {
    telnet_.nProxyDNS = c.dns;
    const Pairs pairs = Block(0, 0);
    EXPECT_EQ(Value(pairs, "ProxyMethod"), "2");
    EXPECT_EQ(Value(pairs, "ProxyDNS"), c.written) << int(c.dns);
    EXPECT_EQ(Value(pairs, "ProxyHost"), "10.1.2.7");
    EXPECT_EQ(Value(pairs, "ProxyPort"), "1080");
    EXPECT_EQ(Value(pairs, "ProxyUsername"), "p");
    EXPECT_EQ(Value(pairs, "ProxyPassword"), "(none)");
  }
  // Host, port and user name are still filled in here, so the type alone decides whether proxy
  // keys are written.
  telnet_.nProxyType = 0;
  EXPECT_EQ(Value(Block(0, 0), "ProxyHost"), "(none)") << "no proxy, no proxy keys";
}

TEST_F(SshConnectionTest, ATunnelsBlock) {
  telnet_.bSshTunnel = 1;
  strcpy(telnet_.szSshTunnelAddress, "0.0.0.9");
  telnet_.nSshTunnelPort = 2222;
  strcpy(telnet_.server_entries[0].Ferrogate_szAddr, "0.0.0.8");
  // In a tunnel the SSH host and port come from the tunnel fields, and the server entry becomes
  // the far end of the forwarding. The expected 29183 is kSshTunnelFirstPort plus the session
  // number 2. Both addresses have their zero octets filled from the device's address.
  const Pairs pairs = Block(2, kSshTunnelFirstPort + 2);
  EXPECT_EQ(Value(pairs, "HostName"), "10.1.2.9");
  EXPECT_EQ(Value(pairs, "Port"), "2222");
  EXPECT_EQ(Value(pairs, "PortForwardings"), "L29183=10.1.2.8:23");
  EXPECT_EQ(Value(pairs, "SshNoShell"), "1");
  EXPECT_EQ(Value(pairs, "TerminalType"), "(none)");
}

// A block that does not fit fails whole; every text field is read within
// its width even without a terminator.
TEST_F(SshConnectionTest, ABlockThatDoesNotFitFails) {
  // These two fills leave no terminator in either field, so a plain string read would run on into
  // the memory behind it.
  memset(telnet_.szSshLoginName, 'u', sizeof telnet_.szSshLoginName);
  memset(telnet_.szSshPassword, 'p', sizeof telnet_.szSshPassword);
  const Pairs pairs = Block(0, 0);
  EXPECT_EQ(Value(pairs, "UserName"), std::string(31, 'u'));
  EXPECT_EQ(Value(pairs, "Password"), std::string(101, 'p'));
  // The two values alone take 31 + 101 = 132 characters, so 100 bytes cannot hold the block, and
  // no shortened block may come back.
  EXPECT_TRUE(Block(0, 0, 100).empty());
  std::vector<char> block(4, 'x');
  EXPECT_EQ(Build_ssh_settings_block(0, &telnet_, config_, 0, block.data(), 1), 0u);
}

// An empty value would end the block where it stands: its key is left out
// and the keys behind it stay.
TEST_F(SshConnectionTest, AnEmptyValueLeavesItsKeyOut) {
  config_->SshRekeyBytes[0] = '\0';
  telnet_.server_entries[0].Ferrogate_szAddr[0] = '\0';
  // In the block's order AuthTIS comes after RekeyBytes, and TerminalType after HostName. Finding
  // both shows that neither gap ended the list early.
  const Pairs pairs = Block(0, 0);
  EXPECT_EQ(Value(pairs, "RekeyBytes"), "(none)");
  EXPECT_EQ(Value(pairs, "HostName"), "(none)");
  EXPECT_EQ(Value(pairs, "AuthTIS"), "0") << "a key behind the empty value";
  EXPECT_EQ(Value(pairs, "TerminalType"), "VT100") << "the last key";
}

TEST_F(SshConnectionTest, ProxyAddresses) {
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {
      {"0.0.0.7", "10.1.2.7"},       {"0.0.5.7/16", "10.1.5.7"}, {"0.0.5.7|16", "10.1.5.7"},
      {"0.5.6.7", "10.5.6.7"},       {"1.2.3.4/8", "10.2.3.4"},  {"192.168.1.5", "192.168.1.5"},
      {"proxy.example", "proxy.example"}, {"0.0.0.0", "0.0.0.0"},  {"0.0.0.7/40", "0.0.0.7/40"},
      {"0abc", "0abc"},              {"1.2.3.4/", "1.2.3.4/"},   {"1.2.3.4/32", "10.1.2.3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[32];
    Format_proxy_host_address(out, sizeof out, c.given);
    EXPECT_EQ(std::string(out), c.written) << c.given;
  }
  char tiny[5];
  Format_proxy_host_address(tiny, sizeof tiny, "0.0.0.7");
  EXPECT_EQ(std::string(tiny), "10.1") << "cut to the buffer";
}

TEST_F(SshConnectionTest, WithoutTheSshLibraryNoLinkIsMade) {
  // Starts nonzero to show that the port is set to 0 even when no link is made.
  WORD port = 77;
  EXPECT_EQ(Build_ssh_connection_settings(0, &telnet_, config_, &port), nullptr);
  EXPECT_EQ(port, 0);
}

// Opening the SSH library's connection: a direct session at once, a
// tunnel once the library's stream says "*** Connected ***"; the test
// library (qxnettestext) stands in for it.
class SshOpenTest : public SshConnectionTest {
 protected:
  void SetUp() override {
    SshConnectionTest::SetUp();
    ASSERT_NE(extension_.module, nullptr);
    set_ = extension_.set;
    get_ = extension_.get;
    block_ = extension_.sessionText;
    ASSERT_TRUE(ssh_.Initialize(extension_.module, FALSE));
    // The code under test finds the library through this global. It points at a member of the
    // fixture, so TearDown must clear it before the fixture is destroyed.
    g_pSshExtension = &ssh_;
    telnet_.bSshTunnel = 1;
    strcpy(telnet_.szSshTunnelAddress, "127.0.0.1");
    telnet_.nSshTunnelPort = 22;
    // A tunnel is waited for while its session connects.
    telnet_.connect_state = kTelnetConnecting;
  }
  void TearDown() override {
    g_pSshExtension = nullptr;
    SshConnectionTest::TearDown();
  }
  void Incoming(const std::string& text) { extension_.Incoming(text); }
  TunnelLink* Open(int session, WORD* port) { return Build_ssh_connection_settings(session, &telnet_, config_, port); }

  // Declared before ssh_ and so destroyed after it, because ssh_ is initialised with this object's
  // module.
  qx::test::NetTestExtension extension_;
  CSshExtensionInterface ssh_;
  void (*set_)(const char*, intptr_t) = nullptr;
  intptr_t (*get_)(const char*) = nullptr;
  const char* (*block_)() = nullptr;
};

TEST_F(SshOpenTest, ADirectSessionGetsOnlyTheMessageBox) {
  telnet_.bSshTunnel = 0;
  WORD port = 99;
  TunnelLink* link = Open(0, &port);
  ASSERT_NE(link, nullptr);
  EXPECT_NE(link->ssh_connection, nullptr);
  EXPECT_EQ(link->ssl_connection, nullptr);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(get_("sshMessageBox"), 1);
  EXPECT_EQ(get_("sshUserName"), 0);
  EXPECT_EQ(get_("sshPassphrase"), 0);
  EXPECT_NE(std::string(block_()).find("|HostName|host.example|Port|23|TerminalType|VT100|"), std::string::npos)
      << block_();
  // The link belongs to the caller and is released with free.
  free(link);
  set_("sshRefuse", 1);
  EXPECT_EQ(Open(0, &port), nullptr);
}

// The marker may come in pieces; the local port is session 2's.
TEST_F(SshOpenTest, ATunnelIsReadyWhenItSaysSo) {
  // The 17-character marker is split here and is also longer than one chunk of 8, so it is found
  // only if text is carried over from one read to the next.
  Incoming("Authenticating...\r\n*** Conn");
  set_("sshReceiveChunk", 8);
  WORD port = 0;
  // The rest may arrive before or during the wait, and both orders must work. The thread is joined
  // before the first ASSERT, since a return with it still joinable would end the program.
  std::thread later([&] { Incoming("ected ***\r\n"); });
  TunnelLink* link = Open(2, &port);
  later.join();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(port, kSshTunnelFirstPort + 2);
  EXPECT_EQ(get_("sshUserName"), 1);
  EXPECT_EQ(get_("sshPassphrase"), 1);
  EXPECT_NE(std::string(block_()).find("|PortForwardings|L29183=host.example:23|SshNoShell|1|"), std::string::npos)
      << block_();
  EXPECT_EQ(get_("sshCloses"), 0);
  free(link);
}

TEST_F(SshOpenTest, ATunnelThatDoesNotComeIsClosed) {
  struct Case {
    const char* why;
    const char* text;
    const char* value;
    intptr_t setting;
  } cases[] = {{"aborted", "*** Aborted ***\r\nAccess denied\r\n", "", 0},
               {"a failed test", "", "sshTest", 1003},
               {"a failed read", "", "sshReceive", 1003}};
  for (const Case& c : cases) {
    // Clears what the previous case set and counted, so that each case expects exactly one close.
    extension_.Reset();
    Incoming(c.text);
    if (c.value[0]) set_(c.value, c.setting);
    WORD port = 5;
    EXPECT_EQ(Open(0, &port), nullptr) << c.why;
    EXPECT_EQ(port, 0) << c.why;
    EXPECT_EQ(get_("sshCloses"), 1) << c.why;
  }
  EXPECT_EQ(Build_ssh_connection_settings(0, &telnet_, config_, nullptr), nullptr) << "a tunnel needs its port";
}

// Without the marker the wait ends 120 s after it began (on the manual
// clock, moved by another thread while the client waits).
TEST_F(SshOpenTest, ATunnelIsGivenUpAfter120Seconds) {
  qx::time::UseManualClock(1700000000000, 5000);
  std::atomic<bool> done{false};
  // A non-null start value, so the null expected below can only have come from Open.
  TunnelLink* link = reinterpret_cast<TunnelLink*>(1);
  DWORD waited = 0;
  std::thread client([&] {
    const DWORD start = GetTickCount();
    WORD port = 0;
    link = Open(0, &port);
    waited = GetTickCount() - start;
    done = true;
  });
  // The client's timeout runs on the manual clock, so without these steps of 10 ms it would never
  // end. The clock may move on before the client reads it again, hence the check for at least the
  // wait time.
  while (!done) {
    qx::time::AdvanceManualClock(10);
    std::this_thread::yield();
  }
  client.join();
  EXPECT_EQ(link, nullptr);
  EXPECT_GE(waited, kSshTunnelWaitMs);
  EXPECT_EQ(get_("sshCloses"), 1);
}

class SshPromptTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  }
  // The input dialog answered with `typed` (OK), or cancelled when null;
  // what it showed is kept.
  void Answer(const char16_t* typed) {
    // The handler must be in place before the callback is called, because the callback returns
    // only once its dialog has been answered.
    qx::ui::OnDialog(qx::ui::ByTemplate(kInputDialog), [this, typed](HWND dialog) {
      prompt_ = qx::ui::ControlText(dialog, kPromptText);
      caption_.resize(64);
      caption_.resize(size_t(GetWindowTextW(dialog, caption_.data(), 64)));
      shownValue_ = qx::ui::ControlText(dialog, kValueEdit);
      if (!typed) {
        qx::ui::ClickButton(dialog, IDCANCEL);
        return;
      }
      // The edit control opens with the caller's default text, so it is emptied before typing.
      qx::ui::SetControlText(dialog, kValueEdit, u"");
      qx::ui::TypeText(dialog, kValueEdit, typed);
      qx::ui::ClickButton(dialog, IDOK);
    });
  }
  std::u16string prompt_, caption_, shownValue_;
};

TEST_F(SshPromptTest, TheUserNamePrompt) {
  char buffer[32] = "old";
  Answer(u"alice");
  EXPECT_EQ(Ssh_user_name_callback(buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(std::string(buffer), "alice");
  EXPECT_EQ(prompt_, u"SSH Tunnel Username:");
  EXPECT_EQ(caption_, u"Quorvane SSH");
  EXPECT_EQ(shownValue_, u"old") << "the buffer's text as the default";

  Answer(nullptr);
  EXPECT_EQ(Ssh_user_name_callback(buffer, sizeof buffer, "login as:"), 0);
  EXPECT_EQ(std::string(buffer), "alice") << "a cancel leaves the buffer";
  EXPECT_EQ(prompt_, u"login as:") << "the library's prompt";
}

TEST_F(SshPromptTest, ThePassphraseIsHiddenAndEndsWithinTheBuffer) {
  // Six bytes leave room for five characters and the terminator, so "correct horse" is cut to
  // "corre".
  char buffer[6] = "";
  Answer(u"correct horse");
  EXPECT_EQ(Ssh_passphrase_callback(buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(std::string(buffer), "corre") << "at most the buffer's length less one";
  EXPECT_EQ(prompt_, u"SSH Tunnel Passphrase:");
  char one[1] = {'z'};
  EXPECT_EQ(Ssh_passphrase_callback(one, 1, nullptr), 0) << "no room for an answer";
  EXPECT_EQ(one[0], 'z');
  // An unterminated buffer's text is read within its length.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  Answer(u"xy");
  EXPECT_EQ(Ssh_passphrase_callback(unterminated, 4, "Passphrase for key:"), 1);
  EXPECT_EQ(shownValue_, u"abc");
  EXPECT_EQ(std::string(unterminated), "xy");
}

// While the session monitor holds the device but its console cannot be
// asked, the question is asked on the device.
TEST_F(SshPromptTest, ThePromptsFallBackToTheDeviceWhenTheConsoleCannotBeAsked) {
  // The mode outlives the test's own objects. The results are therefore kept in locals and the
  // mode is set back before any assertion, as a failed ASSERT would return early and leave it on
  // for later tests.
  Set_monitor_control_mode(1);
  char buffer[16] = "";
  Answer(u"bob");
  const int answered = Ssh_user_name_callback(buffer, sizeof buffer, nullptr);
  qx::ui::QueueMessageBoxAnswer(IDNO);
  const int button = Ssh_message_box_callback(nullptr, "Trust this host?", "Quorvane SSH", MB_YESNO);
  Set_monitor_control_mode(0);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(std::string(buffer), "bob");
  EXPECT_EQ(button, IDNO);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Trust this host?");
  EXPECT_EQ(boxes[0].caption, u"Quorvane SSH");
  EXPECT_EQ(boxes[0].style, UINT(MB_YESNO));
}

}  // namespace
