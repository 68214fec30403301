// The SSH library's reading of the settings block, the tunnel's forwarding,
// rekey amounts, the telnet proxy's command and the host lists of known
// host keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/sshext/ssh_host_patterns.h"
#include "extensions/sshext/ssh_proxy.h"
#include "extensions/sshext/ssh_settings.h"

namespace {

TEST(SshSettingsBlock, KeysAndTheirLastValues) {
  // The literal is split after a "\0" that comes before a digit, because "\02222" would be read as
  // the octal escape \022 followed by "22". sizeof also counts the literal's own ending NUL, so
  // the block has one byte after its closing empty string and must still parse.
  const char block[] = "HostName\0host\0Port\0" "2222\0SshProt\0" "1\0SshProt\0" "3\0\0";
  SshSettings settings;
  ASSERT_TRUE(Parse_ssh_settings(block, sizeof block, settings));
  EXPECT_EQ(settings.Text("HostName"), "host");
  EXPECT_EQ(settings.Number("Port", 22), 2222);
  EXPECT_EQ(settings.Number("SshProt", 2), 3) << "the last value counts";
  // A key that is absent gives the caller's fallback, as does one whose text is no number.
  EXPECT_EQ(settings.Number("Compression", 7), 7);
  EXPECT_EQ(settings.Number("HostName", 7), 7) << "not a number";
}

// Host lists as known_hosts files hold them: wildcards in names (a name
// without a port on the default port, or the whole "[host]:port"), negated
// patterns, and patterns not understood, which match nothing and are told.
TEST(SshHostLists, PatternsNameTheServersTheyMatch) {
  struct Case {
    const char* list;
    const char* host;
    int port;
    bool names;
    // The refused patterns as written, in list order; one of them does not stop the rest of the
    // list from matching.
    std::vector<std::string> notUnderstood;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", 22, true, {}},
      {"127.0.0.1", "127.0.0.1", 2222, false, {}},
      {"127.0.0.1:2222", "127.0.0.1", 2222, true, {}},
      {"other,[127.0.0.1]:2222", "127.0.0.1", 2222, true, {}},
      {"Host.Example", "host.example", 22, true, {}},
      {"*", "127.0.0.1", 2222, true, {}},
      {"*", "host.example", 22, true, {}},
      {"127.0.0.*", "127.0.0.1", 22, true, {}},
      {"127.0.0.*", "127.0.0.1", 2222, false, {}},
      {"127.0.0.*", "127.0.1.1", 22, false, {}},
      {"[127.0.0.*]:2222", "127.0.0.9", 2222, true, {}},
      {"*.example:2222", "a.host.example", 2222, true, {}},
      {"host?", "host1", 22, true, {}},
      {"host?", "host12", 22, false, {}},
      {"!127.0.0.1,127.0.0.*", "127.0.0.1", 22, false, {}},
      {"!127.0.0.1,127.0.0.*", "127.0.0.2", 22, true, {}},
      {"fe80::1", "fe80::1", 22, true, {}},
      {"|1|abc=|def=,127.0.0.1", "127.0.0.1", 22, true, {"|1|abc=|def="}},
      {"[127.0.0.1:2222,host:port,[]:22", "127.0.0.1", 2222, false, {"[127.0.0.1:2222", "host:port", "[]:22"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host + ":" + std::to_string(c.port));
    std::vector<std::string> notUnderstood;
    EXPECT_EQ(Host_list_names_server(c.list, c.host, c.port, &notUnderstood), c.names);
    EXPECT_EQ(notUnderstood, c.notUnderstood);
  }
}

TEST(SshSettingsBlock, BlocksThatBreakTheForm) {
  struct Case {
    const char* why;
    // Built with explicit lengths, since a plain conversion would stop at the first NUL. The 14 of
    // the first case is 8 + 1 + 4 + 1, which leaves out the literal's own NUL; counting it would
    // supply the missing ending.
    std::string block;
  } cases[] = {
      {"no ending empty string", std::string("HostName\0host\0", 14)},
      {"a key without a value", std::string("HostName\0\0", 10)},
      {"cut inside a key", std::string("Host", 4)},
      {"nothing", std::string()},
  };
  for (const Case& c : cases) {
    SshSettings settings;
    EXPECT_FALSE(Parse_ssh_settings(c.block.data(), c.block.size(), settings)) << c.why;
  }
  SshSettings settings;
  // One NUL is the closing empty string by itself, so a block with no settings is valid, while one
  // of zero bytes is not.
  EXPECT_TRUE(Parse_ssh_settings("\0", 1, settings)) << "an empty block";
  EXPECT_FALSE(Parse_ssh_settings(nullptr, 10, settings));
}

TEST(SshSettingsBlock, Forwardings) {
  struct Case {
    const char* text;
    bool ok;
    // Ports run from 1 to 65535, so both 0 and 70000 are refused.
    unsigned local;
    const char* host;
    unsigned port;
  } cases[] = {
      {"L29181=10.1.2.3:23", true, 29181, "10.1.2.3", 23},
      {"L29183=host.example:992", true, 29183, "host.example", 992},
      {"R29181=10.1.2.3:23", false, 0, "", 0},
      {"L0=10.1.2.3:23", false, 0, "", 0},
      {"L29181=10.1.2.3:70000", false, 0, "", 0},
      {"L29181=:23", false, 0, "", 0},
      {"L29181", false, 0, "", 0},
  };
  for (const Case& c : cases) {
    SshForwarding forwarding;
    EXPECT_EQ(Parse_ssh_forwarding(c.text, forwarding), c.ok) << c.text;
    // For refused texts the expected fields are mere fillers, and the output is not compared.
    if (!c.ok) continue;
    EXPECT_EQ(forwarding.localPort, c.local);
    EXPECT_EQ(forwarding.host, c.host);
    EXPECT_EQ(forwarding.port, c.port);
  }
}

TEST(SshSettingsBlock, RekeyAmounts) {
  struct Case {
    const char* text;
    // 0 stands for text that gives no amount: empty, a unit without digits, or anything after the
    // unit. 99999999999999 would fit in 64 bits, so the parser's own limit is lower. "64k" gives
    // 64 * 1024 = 65536.
    uint64_t bytes;
  } cases[] = {{"1G", 1ull << 30}, {"500M", 500ull << 20}, {"64k", 64ull << 10}, {"4096", 4096},
               {"", 0},            {"G", 0},               {"1GB", 0},          {"99999999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(Parse_rekey_bytes(c.text), c.bytes) << c.text;
}

TEST(SshSettingsBlock, KnownKeys) {
  EXPECT_TRUE(Ssh_setting_is_known("PortForwardings"));
  EXPECT_TRUE(Ssh_setting_is_known("BugRekey2"));
  EXPECT_FALSE(Ssh_setting_is_known("X11Forwarding"));
}

TEST(SshTelnetProxy, TheCommandWithItsFieldsAndEscapes) {
  struct Case {
    // Doubled backslashes reach the function as single ones, so it decodes the escapes itself.
    // "%x" is no field and stays as it is, "\x41" becomes "A", an unknown "\q" loses its
    // backslash, and a lone backslash at the end is kept.
    const char* pattern;
    const char* command;
  } cases[] = {
      {"", "connect host.example 22\n"},
      {"open %host %port\\r\\n", "open host.example 22\r\n"},
      {"%user:%pass@%host\\n", "ada:pw@host.example\n"},
      {"100%% %x\\x41\\\\", "100% %xA\\"},
      {"\\q\\", "q\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ssh_telnet_proxy_command(c.pattern, "host.example", 22, "ada", "pw"), c.command) << c.pattern;
}

TEST(SshProxyConnect, AMethodOutsideTheFourAndAMissingProxyFail) {
  std::atomic<bool> stop{false};
  std::string why;
  SshProxy proxy;
  // Address and port are filled in, so the method is the only thing wrong here.
  proxy.method = 7;
  proxy.host = "127.0.0.1";
  proxy.port = 1080;
  EXPECT_EQ(Ssh_connect_socket("127.0.0.1", 22, proxy, 1000, stop, why), -1);
  EXPECT_EQ(why, "The proxy method 7 is not one this library can use");
  proxy.method = kProxySocks5;
  // The port stays set, so the empty address alone must cause the failure; the new reason replaces
  // the one left in why.
  proxy.host.clear();
  EXPECT_EQ(Ssh_connect_socket("127.0.0.1", 22, proxy, 1000, stop, why), -1);
  EXPECT_EQ(why, "The proxy's address or port is missing");
}

}  // namespace
