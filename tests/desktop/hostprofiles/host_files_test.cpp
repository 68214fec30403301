// The editor's host files, read back by the client's own readers.
#include "desktop/hostprofiles/host_files.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client/config/host_config_files.h"
#include "client/config/host_profile_files.h"
#include "client/config/host_profile_list.h"
#include "client/config/s24cfg_file.h"
#include "client/net/auto_login.h"
#include "desktop/hostprofiles/login_text.h"
#include "platform/fs/fs.h"
#include "shared/hostprofile/ferrogate_text.h"
#include "shared/hostprofile/host_profile_fields.h"
#include "shared/terminal/terminal_types.h"
#include "tests/client/config/hostcfg_fixture.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/desktop/hostprofiles/profile_sections.h"

namespace {

using namespace yarrowby;

// The size is asserted before the copy, so a text that is too long fails the test without
// overrunning the field. The assertion leaves only this helper, and the calling test goes on with
// the field unchanged.
template <size_t N>
void Set(WCHAR (&field)[N], const char16_t* text) {
  std::u16string value(text);
  ASSERT_LT(value.size(), N);
  std::memcpy(field, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
}
// The same for the narrow fields; the type of the field decides which of the two is called.
template <size_t N>
void Set(char (&field)[N], const char* text) {
  ASSERT_LT(std::strlen(text), N);
  std::strcpy(field, text);
}

class YarrowbyFilesTest : public qx::test::HostConfigTest {
 protected:
  // The hosts and blobs are freed before the base class tears down its own part. Tests that
  // replace or empty the lists leave them in a state that can be freed here.
  void TearDown() override {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostConfigTest::TearDown();
  }
  std::string Path(const char* name) const { return ConfigPath(name); }
  // Returns the body inside the new list node, so later changes through the reference are changes
  // to the host in hosts_. It ends with the list: a test that frees hosts_ has to add its host
  // again.
  HostBody& Add(const char16_t* alias, const char16_t* type, const char16_t* address) {
    HostBody* body = Append_host(&hosts_, type);
    Set(body->server_alias_name, alias);
    Set(body->server_ip_address, address);
    return *body;
  }
  // Uses the stored length, so zero bytes inside a blob are kept. A blob without data counts as an
  // empty text.
  std::vector<std::string> Blobs() const {
    std::vector<std::string> out;
    for (const BlockNode* node = blobs_.head; node; node = node->next)
      out.emplace_back(node->data ? reinterpret_cast<const char*>(node->data) : "", node->length);
    return out;
  }
  // A terminal host, a web host and an IBM host with every kind of field.
  void AddTypicalHosts() {
    // The accented letter lies in code page 1252, so it must survive the way into the narrow
    // profile and back.
    HostBody& vt = Add(u"Dock \u00e9", u"VT220", u"10.1.2.3");
    vt.port_number = 2323;
    vt.bSshEnable = 1;
    vt.connection.nSshPrivateKeyID = 7;
    vt.connection.bSshTunnel = 1;
    Set(vt.connection.szSshTunnelAddress, u"tunnel.example");
    Set(vt.connection.szSshLoginName, "sshuser");
    Set(vt.connection.szSshPassword, "ssh secret");
    vt.connection.nProxyType = 3;
    Set(vt.connection.szProxyHost, "proxy.example");
    vt.connection.nProxyPort = 8080;
    Set(vt.connection.szProxyPassword, "proxypw");
    Set(vt.password_to_use, u"pw\r");
    Set(vt.name_to_use, u"*TERM*");
    vt.nSslSupport = 2;
    vt.nCodePage = 1252;
    vt.nConversionType = 37;
    vt.nAutoLaunchSession = 2;
    Set(vt.szKeyboardType, "USA");
    vt.serverCount = 2;
    for (int n = 0; n < 2; ++n) {
      // The two servers differ in type, address, port and key filler, so a pair that was swapped
      // or read twice would show. The reconnect string holds a zero byte, which ends it early for
      // code that looks for a terminator and ignores the length.
      ServerEntry& s = vt.servers[n];
      s.Ferrogate_nType = BYTE(n + 1);
      s.Ferrogate_nDisconnect = 2;
      Set(s.Ferrogate_szAddr, n ? u"fg2.example" : u"fg1.example");
      s.Ferrogate_nPort = WORD(7000 + n);
      s.reconnectLength = 3;
      std::memcpy(s.Ferrogate_nReconnectString, "a\0b", 3);
      s.Ferrogate_nEncryptionType = 1;
      std::memset(s.Ferrogate_nEncryptionKey, 0x5A + n, kFerrogateKeySize);
      s.Ferrogate_nEncryptionKeyLength = 9;
    }
    HostBody& web = Add(u"Web", u"WEB", u"");
    Set(web.connection.szWebAddress, "http://intranet.example/");
    web.connection.nHttpAccessType = 3;
    Set(web.connection.szHttpProxyServer, "webproxy");
    web.connection.nHttpProxyPort = 3128;
    Set(web.connection.szHttpsProxyPassword, "httpspw");
    // Two filters, each with its own terminator, and an empty one that ends the list: 10 + 10
    // bytes, and the literal's own zero as the 21st.
    std::memcpy(web.connection.szWebFilters, "a.example\0b.example\0", 21);
    HostBody& ibm = Add(u"Store", u"IBM-3179-2", u"as400.example");
    Set(ibm.LU_ID, u"LU01");
    Set(ibm.szAutologinProgram, "PGM");
    Set(ibm.szWanConnectionName, "GPRS");
    Set(ibm.szWanPassword, "wanpw");
    ibm.bWanSpecificNameServers = 1;
    Set(ibm.szWanAltWinsAddr, "10.9.9.9");
  }
  // The client's record of each host, as the editor means it.
  std::vector<std::vector<BYTE>> Expected() const {
    // Turns each body into a profile and that into its flat image, so whole records can be
    // compared byte for byte. It reads hosts_ at the time of the call, on which one test relies
    // when it swaps another list in.
    std::vector<std::vector<BYTE>> images;
    for (const HostNode* node = hosts_; node; node = node->next) {
      HostProfile profile;
      Host_body_to_profile(*Host_body(node), &profile);
      images.emplace_back(kHostProfileImageSize);
      Host_profile_to_image(&profile, images.back().data());
    }
    return images;
  }
  static std::vector<std::vector<BYTE>> Images(const HostProfileNode* list) {
    std::vector<std::vector<BYTE>> images;
    for (; list; list = list->next) {
      images.emplace_back(kHostProfileImageSize);
      Host_profile_to_image(Host_profile_record(list), images.back().data());
    }
    return images;
  }
  // A long list as a person's file holds it: hosts of every kind, secrets,
  // proxy servers, and texts with the high half of code page 1252, its
  // five undefined bytes among them.
  void AddManyHosts(int count) {
    static const char16_t* const kTypes[] = {u"VT220", u"WEB", u"IBM-3179-2", u"KOV-CHAR"};
    // The remainders spread the features over the list so that they meet in many mixtures: the
    // type repeats every 4 hosts, a password comes every 3, an LU_ID every 5 and a proxy server
    // every 7.
    for (int i = 0; i < count; ++i) {
      const std::string digits = std::to_string(i);
      const std::u16string n(digits.begin(), digits.end());
      // The euro sign is one of the characters that code page 1252 keeps at another value than
      // Unicode does, 0x80 for U+20AC, so a plain cut to one byte would not bring it back.
      HostBody& host = Add((u"Host \u00e9\u20ac " + n).c_str(), kTypes[i % 4], (u"h" + n + u".example").c_str());
      host.port_number = WORD(1000 + i);
      if (i % 3 == 0) Set(host.password_to_use, (u"pw\u0081" + n).c_str());
      if (i % 5 == 0) Set(host.LU_ID, u"LU\u008d\u00ff\u0178");
      if (Is_web_host(host)) {
        Set(host.connection.szWebAddress, ("http://w" + digits + ".example/").c_str());
        std::memcpy(host.connection.szWebFilters, "a.example\0b.example\0", 21);
      } else if (i % 2) {
        // Even rows are VT220 or IBM hosts and row 1 of each four is a web host, so this branch
        // takes rows 3, 7, 11 and so on, the KOV-CHAR hosts. Host 147 gets the password "secret
        // 147", which a later test looks for.
        host.bSshEnable = 1;
        Set(host.connection.szSshPassword, ("secret " + digits).c_str());
        Set(host.connection.szSshTunnelAddress, u"tunnel\u00e4");
      }
      if (i % 7 == 0) {
        host.serverCount = 1;
        ServerEntry& server = host.servers[0];
        server.Ferrogate_nType = 2;
        Set(server.Ferrogate_szAddr, u"fg.example");
        server.Ferrogate_nPort = 4430;
        server.reconnectLength = 4;
        // Four bytes with a zero and two above 0x7F among them, so neither a search for a
        // terminator nor a signed char may come into play on the way to the file.
        std::memcpy(server.Ferrogate_nReconnectString, "r\0\xff\x81", 4);
        server.Ferrogate_nEncryptionType = 1;
        std::memset(server.Ferrogate_nEncryptionKey, 0xA5, kFerrogateKeySize);
      }
    }
  }
  HostNode* hosts_ = nullptr;
  BlockList blobs_ = {};
};

// ---- blobs ----

TEST_F(YarrowbyFilesTest, MovingBlobsRelinksThemAndRefusesIndicesOutsideTheList) {
  // The moved blob ends up at index `to` as counted after the move: 0 to 4 turns 01234 into 12340.
  // An index outside the list at either end gives -2 and changes nothing.
  struct Case {
    int from, to, result;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {3, 0, 0, {"3", "0", "1", "2", "4"}}, {0, 4, 0, {"1", "2", "3", "4", "0"}},
      {2, 2, 0, {"0", "1", "2", "3", "4"}}, {1, 2, 0, {"0", "2", "1", "3", "4"}},
      {5, 0, -2, {"0", "1", "2", "3", "4"}}, {0, 5, -2, {"0", "1", "2", "3", "4"}},
      {-1, 0, -2, {"0", "1", "2", "3", "4"}}};
  for (const Case& c : cases) {
    Free_block_list(&blobs_);
    // Every blob is loaded from the same file, rewritten each time. The order check therefore also
    // shows that a blob keeps the bytes and not the file's name.
    for (int n = 0; n < 5; ++n) {
      WriteDeviceFile(u"\\one.bin", std::to_string(n));
      ASSERT_EQ(LoadHostCfgBlob(&blobs_, n, "\\one.bin"), 0);
    }
    EXPECT_EQ(MoveHostCfgBlob(&blobs_, c.from, c.to), c.result) << c.from << "->" << c.to;
    EXPECT_EQ(Blobs(), c.order) << c.from << "->" << c.to;
  }
  EXPECT_EQ(MoveHostCfgBlob(nullptr, 0, 0), -6);
}

TEST_F(YarrowbyFilesTest, BlobsLoadAndSaveWithTheirCodes) {
  // A short list grows by empty blobs up to the one written.
  WriteDeviceFile(u"\\cfg.bin", "TERMINAL");
  // Loading into index 2 of an empty list first puts empty blobs at 0 and 1, so a blob's index
  // always matches its host's.
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 2, "\\cfg.bin"), 0);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"", "", "TERMINAL"}));
  // The negative results differ by cause: -4 for a file that is not there, -6 for no list, -5
  // below for a file that is too long.
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 0, "\\missing.bin"), -4);
  EXPECT_EQ(LoadHostCfgBlob(nullptr, 0, "\\cfg.bin"), -6);
  // A 0-byte file and no file at all both empty the blob.
  WriteDeviceFile(u"\\empty.bin", "");
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 2, "\\empty.bin"), 0);
  EXPECT_EQ(Blobs()[2], "");
  ASSERT_EQ(LoadHostCfgBlob(&blobs_, 2, "\\cfg.bin"), 0);
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 2, nullptr), 0);
  EXPECT_EQ(Blobs()[2], "");

  // A file a 16-bit length cannot hold is refused and the blob kept.
  ASSERT_EQ(LoadHostCfgBlob(&blobs_, 1, "\\cfg.bin"), 0);
  WriteDeviceFile(u"\\big.bin", std::string(65536, 'x'));
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 1, "\\big.bin"), -5);
  EXPECT_EQ(Blobs()[1], "TERMINAL");
  // 65535 is the largest length 16 bits can hold, so this is the last size accepted; one byte more
  // was refused above with the old blob still in place.
  WriteDeviceFile(u"\\max.bin", std::string(65535, 'y'));
  EXPECT_EQ(LoadHostCfgBlob(&blobs_, 1, "\\max.bin"), 0);
  EXPECT_EQ(Blobs()[1].size(), 65535u);

  EXPECT_EQ(SaveHostCfgBlob(&blobs_, 1, "\\out.bin"), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\out.bin"), std::string(65535, 'y'));
  // An empty blob is saved as a file of 0 bytes, replacing the 65535 bytes written just before,
  // and not by leaving the file as it was.
  EXPECT_EQ(SaveHostCfgBlob(&blobs_, 0, "\\out.bin"), 0);
  EXPECT_TRUE(DeviceFileExists(u"\\out.bin"));
  EXPECT_EQ(ReadDeviceFile(u"\\out.bin"), "");
  WriteDeviceFile(u"\\out.bin", "old");
  // An index outside the list is reported with -2, but the target is emptied all the same: the old
  // content must not pass for the blob that was asked for.
  EXPECT_EQ(SaveHostCfgBlob(&blobs_, 9, "\\out.bin"), -2);
  EXPECT_EQ(ReadDeviceFile(u"\\out.bin"), "");
  EXPECT_EQ(SaveHostCfgBlob(&blobs_, 0, "\\no\\such\\folder\\out.bin"), -1);
  EXPECT_EQ(SaveHostCfgBlob(nullptr, 0, "\\out.bin"), -6);
}

TEST_F(YarrowbyFilesTest, TheClientTakesAHostsBlobAsItsConfigurationAfterTermcfg) {
  using qx::test::ConfigRecord;
  AddTypicalHosts();
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({ConfigRecord{0, 1, "\x01"}}));
  WriteDeviceFile(u"\\hostcfg.bin", qx::test::Termcfg_file({ConfigRecord{0, 84, "\x01"}}));
  // Loading at index 1 makes an empty blob for host 0 on the way. With the one appended below, the
  // list has one blob for each of the three hosts.
  ASSERT_EQ(LoadHostCfgBlob(&blobs_, 1, "\\hostcfg.bin"), 0);
  // Host 2 never had its blob written to: it goes out empty too.
  ASSERT_TRUE(Append_empty_block(&blobs_));
  // The result is the number of blobs written. Each goes out behind its 16-bit length, so the
  // empty blobs at the start and the end of the file are two zero bytes each.
  EXPECT_EQ(WriteHostCfgsFile(Path("HostCfgs.bin").c_str(), &blobs_), 3);
  const std::string file = ReadConfigFile("HostCfgs.bin");
  EXPECT_EQ(file.substr(0, 2), std::string(2, '\0'));
  EXPECT_EQ(file.substr(file.size() - 2), std::string(2, '\0'));

  // For host 1 both settings are in force: the one from TERMCFG.BIN and the one from the host's
  // own blob.
  EXPECT_EQ(Apply_host_settings(1), 1);
  EXPECT_EQ(g_BaseSettings.SwapCrLfKeys, 1);
  EXPECT_EQ(g_BaseSettings.Ibm3270KeySetting, 1);
  // Host 0 has an empty blob, which gives 0. The setting that host 1's blob made must be gone
  // again, so settings do not pile up from one host to the next.
  EXPECT_EQ(Apply_host_settings(0), 0);
  EXPECT_EQ(g_BaseSettings.Ibm3270KeySetting, 0);
}

TEST_F(YarrowbyFilesTest, AFailedWriteLeavesTheOldFiles) {
  AddTypicalHosts();
  WriteConfigFile("HostCfgs.bin", "old blobs");
  WriteConfigFile("profiles.dat", "old profiles");
  WriteConfigFile("s24cfg.dat", "old s24cfg");
  // Long enough that the blob file cannot fit under the limit set below.
  WriteDeviceFile(u"\\hostcfg.bin", std::string(100, 'c'));
  ASSERT_EQ(LoadHostCfgBlob(&blobs_, 0, "\\hostcfg.bin"), 0);
  S24cfgRecord* records = ConvertToS24CfgList(hosts_);
  qx::fs::SetWriteLimit(10);
  EXPECT_LT(WriteHostCfgsFile(Path("HostCfgs.bin").c_str(), &blobs_), 1);
  EXPECT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), -1);
  EXPECT_EQ(WriteS24CfgFile(Path("s24cfg.dat").c_str(), records), -1);
  // Lifts the limit again. It holds for the whole process, so a later test would otherwise fail to
  // write its files.
  qx::fs::SetWriteLimit(-1);
  Free_s24cfg_records(&records);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), "old blobs");
  EXPECT_EQ(ReadConfigFile("profiles.dat"), "old profiles");
  EXPECT_EQ(ReadConfigFile("s24cfg.dat"), "old s24cfg");
  for (const char* name : {"HostCfgs.bin.new", "profiles.dat.new", "s24cfg.dat.new"})
    EXPECT_FALSE(ConfigFileExists(name)) << name;
  // A folder that does not exist gives -3, which tells a file that could not be opened from a
  // write that failed part of the way.
  EXPECT_EQ(WriteS24CfgFile("\\no\\such\\folder\\s24cfg.dat", nullptr), -3);
  EXPECT_EQ(WriteHostCfgsFile("\\no\\such\\folder\\hostcfgs.bin", &blobs_), -3);
}

// ---- termtype.dat ----

TEST_F(YarrowbyFilesTest, TermTypesAreTheNonEmptyLines) {
  struct Case {
    std::string file;
    bool keepEmpty;
    std::vector<std::string> types;
  };
  // The line end after the last type adds no empty type, even when empty lines are kept. A line of
  // 300 characters is cut to 255, and its rest is dropped and does not become a type of its own.
  const std::vector<Case> cases = {
      {"VT100\n\nVT220\r\n\r\nWEB", false, {"VT100", "VT220", "WEB"}},
      {"VT100\n\nWEB\n", true, {"VT100", "", "WEB"}},
      {"\n\n\r\n", false, {}},
      {"", false, {}},
      {std::string(300, 'L') + "\nIBM-3179-2\n", false, {std::string(255, 'L'), "IBM-3179-2"}},
  };
  for (const Case& c : cases) {
    WriteDeviceFile(u"\\termtype.dat", c.file);
    char** types = ReadTermTypeFile("\\termtype.dat", c.keepEmpty);
    std::vector<std::string> got;
    // In the cases without types the list is null, so this count has to take null and answer 0.
    for (int n = 0; n < Term_type_count(types); ++n) got.emplace_back(types[n]);
    EXPECT_EQ(got, c.types) << c.file;
    EXPECT_EQ(types == nullptr, c.types.empty());
    Free_term_types(&types);
    EXPECT_EQ(types, nullptr);
  }
  EXPECT_EQ(ReadTermTypeFile("\\missing.dat", false), nullptr);
}

// The termtype.dat the build installs: the editor offers the client's own
// terminal types, and the client, which reads it by position, keeps them.
TEST_F(YarrowbyFilesTest, TheInstalledTermTypesAreTheClientsOwn) {
  std::ifstream in(QX_BUILT_BIN_DIR "/termtype.dat", std::ios::binary);
  ASSERT_TRUE(in) << "termtype.dat is not installed";
  WriteDeviceFile(u"\\termtype.dat", std::string(std::istreambuf_iterator<char>(in), {}));
  char** types = ReadTermTypeFile("\\termtype.dat", false);
  std::vector<std::string> offered, named;
  for (int n = 0; n < Term_type_count(types); ++n) offered.emplace_back(types[n]);
  Free_term_types(&types);
  // Entries without a name are passed over, as the editor's reader was told to leave out empty
  // lines; the two lists then have to agree in order as well.
  for (const TerminalTypeEntry& entry : g_TerminalTypes)
    if (entry.name[0]) named.emplace_back(entry.name);
  EXPECT_EQ(offered, named);
  const auto before = g_TerminalTypes;
  EXPECT_EQ(Read_termtype_file("\\termtype.dat"), kTerminalTypeCount);
  for (int n = 0; n < kTerminalTypeCount; ++n) EXPECT_STREQ(g_TerminalTypes[n].name, before[n].name) << n;
  // Reading the file changed the client's table of type names, which outlives the test.
  Reset_terminal_type_names();
}

// ---- profiles.dat ----

TEST_F(YarrowbyFilesTest, TheClientLoadsTheProfilesFieldForField) {
  AddTypicalHosts();
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  ASSERT_EQ(Load_host_profiles(), 3);
  std::vector<std::vector<BYTE>> loaded;
  for (int n = 0; n < 3; ++n) {
    loaded.emplace_back(kHostProfileImageSize);
    Host_profile_to_image(Get_host_profile(n), loaded.back().data());
  }
  // Comparing images covers all the fields that go into the client's record, without naming each.
  // A mismatch means that the file lost something between the two sides.
  EXPECT_EQ(loaded, Expected());
  // The client's text is one byte for each character in code page 1252, where the accented letter
  // is 0xE9. The editor's reader below turns the same byte back into U+00E9.
  EXPECT_STREQ(Get_host_profile(0)->server_alias_name, "Dock \xe9");

  // And the editor reads back what it wrote.
  HostNode* again = nullptr;
  EXPECT_EQ(Read_host_list(Path("profiles.dat").c_str(), &again), 3);
  EXPECT_EQ(std::u16string(Host_body(again)->server_alias_name), u"Dock \u00e9");
  EXPECT_EQ(std::u16string(Host_body(again)->connection.szSshTunnelAddress), u"tunnel.example");
  Free_host_list(&again);
}

// A long list read back keeps each host packed, and each gives back the
// body it was written from, field for field, whether copied or made.
TEST_F(YarrowbyFilesTest, ALongListIsKeptPackedAndEachHostGivesBackItsBody) {
  AddManyHosts(240);
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  // And two written by another hand, with settings of the other kind that
  // the editor does not keep.
  WriteConfigFile("profiles.dat",
                  ReadConfigFile("profiles.dat") +
                      "[profile]\r\nserver_alias_name=stray web\r\ntelnet_terminal_type=WEB\r\nbSshEnable=1\r\nszProxyHost=proxy\r\n"
                      "szWebAddress=http://w/\r\n"
                      "[profile]\r\nserver_alias_name=stray vt\r\ntelnet_terminal_type=VT220\r\nszWebAddress=http://w/\r\n");
  // Each host as it was taken before the list was kept packed: its profile
  // read by the shared reader, made into a body.
  HostProfileNode* profiles = nullptr;
  // The shared reader gives the profiles the comparison starts from, and the editor's reader gives
  // the list under test. Both have to find the 240 hosts and the two added by hand.
  ASSERT_EQ(Read_host_profiles(Path("profiles.dat").c_str(), &profiles), 242);
  HostNode* read = nullptr;
  ASSERT_EQ(Read_host_list(Path("profiles.dat").c_str(), &read), 242);
  HostProfile profile;
  HostBody expected, copy;
  // What a save writes: the profile each body makes, as before.
  HostProfileNode* saved = nullptr;
  // Always points at the null link at the end of the saved list, so each new node is appended
  // without a walk through the list and the file keeps the order of the hosts.
  HostProfileNode** tail = &saved;
  int index = 0;
  for (HostNode* node = read; node && profiles; node = node->next, ++index) {
    SCOPED_TRACE(index);
    // The profile goes into a body and back out again. The way back matters for the two stray
    // hosts: settings of the other kind that the body does not keep must be missing from the
    // expected file too.
    Copy_host_profile(profiles, &profile);
    Host_body_from_profile(profile, &expected);
    Host_body_to_profile(expected, &profile);
    *tail = New_packed_host_profile_node(profile);
    ASSERT_NE(*tail, nullptr);
    tail = &(*tail)->next;
    // The order of these checks counts. A host fresh from the file has only its packed form, and
    // copying the body or the alias must leave it so; Host_body() further down makes the body and
    // drops the packed form for good.
    EXPECT_EQ(node->body, nullptr);
    ASSERT_NE(node->packed, nullptr);
    Copy_host_body(node, &copy);
    EXPECT_TRUE(Same_host_body(copy, expected));
    WCHAR alias[51];
    Copy_host_alias(node, alias);
    EXPECT_EQ(std::u16string(alias), std::u16string(expected.server_alias_name));
    const HostBody* made = Host_body(node);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(node->packed, nullptr);
    EXPECT_TRUE(Same_host_body(*made, expected));
    // The node is cut off from the rest first, because Free_profile_list frees the whole chain it
    // is given. In this way each profile is gone as soon as it has been compared.
    HostProfileNode* next = profiles->next;
    profiles->next = nullptr;
    Free_profile_list(&profiles);
    profiles = next;
  }
  // The loop ends at the end of the shorter list, so the count is what shows that both were walked
  // to the end.
  EXPECT_EQ(index, 242);
  EXPECT_EQ(std::u16string(expected.server_alias_name), u"stray vt") << "the last host compared";
  Free_profile_list(&profiles);
  ASSERT_EQ(Write_host_profiles(Path("expected.dat").c_str(), saved), 0);
  Free_profile_list(&saved);
  // Packed as read or made into bodies, the hosts are written as before.
  HostNode* again = nullptr;
  // This list is written straight after reading, with its hosts still packed, while `read`,
  // written next, has been turned into bodies by the loop. Both files have to equal the one made
  // from the expected profiles.
  ASSERT_EQ(Read_host_list(Path("profiles.dat").c_str(), &again), 242);
  ASSERT_EQ(Write_host_list(Path("again.dat").c_str(), again), 0);
  EXPECT_EQ(ReadConfigFile("again.dat"), ReadConfigFile("expected.dat"));
  Free_host_list(&again);
  ASSERT_EQ(Write_host_list(Path("again.dat").c_str(), read), 0);
  EXPECT_EQ(ReadConfigFile("again.dat"), ReadConfigFile("expected.dat"));
  Free_host_list(&read);
}

// Load, edit one host, save: the file is the one read but for that host's
// section, and a save without an edit writes the file read byte for byte.
TEST_F(YarrowbyFilesTest, EditingOneOfManyHostsLeavesEveryOtherSectionByteForByte) {
  AddManyHosts(240);
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  const std::string before = ReadConfigFile("profiles.dat");
  HostNode* read = nullptr;
  ASSERT_EQ(Read_host_list(Path("profiles.dat").c_str(), &read), 240);
  // Saves the list as read, over the file it came from. The bytes have to match, secrets included,
  // so saving unchanged hosts must not encipher them in another form.
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), read), 0);
  EXPECT_EQ(ReadConfigFile("profiles.dat"), before);

  // Asking for the body unpacks this host alone. Its row, 151, leaves 3 when divided by 4, so it
  // is one of the hosts that were given an SSH password.
  HostBody* edited = Host_body(Host_at(read, 151));
  ASSERT_NE(edited, nullptr);
  Set(edited->server_ip_address, u"edited.example");
  Set(edited->connection.szSshPassword, "new secret");
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), read), 0);
  // Holds for a node when it either has no body or is the edited one. It shows that saving did not
  // unpack the other hosts, which is what keeps a long list small.
  for (const HostNode* node = read; node; node = node->next) EXPECT_EQ(node->body != nullptr, node->body == edited);
  using yarrowby::test::Profile_sections;
  const std::vector<std::string> was = Profile_sections(before), is = Profile_sections(ReadConfigFile("profiles.dat"));
  ASSERT_EQ(was.size(), 240u);
  ASSERT_EQ(is.size(), was.size());
  // Section k belongs to host k, since the file is written in the order of the list.
  for (size_t k = 0; k < is.size(); ++k) {
    if (k == 151) {
      EXPECT_NE(is[k], was[k]);
      EXPECT_THAT(is[k], ::testing::HasSubstr("server_ip_address=edited.example"));
    } else {
      EXPECT_EQ(is[k], was[k]) << k;
    }
  }
  Free_host_list(&read);
  ASSERT_EQ(Read_host_list(Path("profiles.dat").c_str(), &read), 240);
  EXPECT_STREQ(Host_body(Host_at(read, 151))->connection.szSshPassword, "new secret");
  // An untouched neighbour of the same kind still deciphers to the password AddManyHosts gave it.
  EXPECT_STREQ(Host_body(Host_at(read, 147))->connection.szSshPassword, "secret 147");
  Free_host_list(&read);
}

// A body that its profile cannot hold as it is stays the body; one it can
// is packed. Either way the host gives back the body and writes the
// profile the body makes.
TEST_F(YarrowbyFilesTest, AHostIsPackedOnlyWhenItsProfileHoldsTheWholeBody) {
  HostProfile every;
  Init_host_profile(&every);
  // Every byte but the terminator, over texts of both widths.
  char* texts[] = {every.server_alias_name, every.server_ip_address, every.LU_ID, every.command_prompt,
                   every.login_name_prompt};
  const size_t widths[] = {sizeof every.server_alias_name, sizeof every.server_ip_address, sizeof every.LU_ID,
                           sizeof every.command_prompt, sizeof every.login_name_prompt};
  // Lays the bytes 1 to 255 one after another into the five texts and goes on to the next text
  // when only the terminator's place is left. The test on `field` comes into the loop condition so
  // that the walk cannot run past the last text.
  for (int byte = 1, field = 0, at = 0; byte < 256 && field < 5; ++byte) {
    texts[field][at++] = char(byte);
    if (size_t(at) + 1 == widths[field]) ++field, at = 0;
  }
  std::strcpy(every.telnet_terminal_type, "VT220");
  HostBody fromEvery;
  Host_body_from_profile(every, &fromEvery);
  struct Case {
    const char* name;
    // The second case's function refers to fromEvery and does not copy it, so fromEvery has to be
    // filled in before the cases run and live as long as they do.
    std::function<void(HostBody&)> change;
    bool packed;
  } cases[] = {
      {"a terminal host", [](HostBody&) {}, true},
      {"every byte of the code page", [&](HostBody& body) { body = fromEvery; }, true},
      {"a character outside the code page", [](HostBody& body) { Set(body.LU_ID, u"LU\u4e2d"); }, false},
      {"a surrogate pair", [](HostBody& body) { Set(body.server_alias_name, u"a\U0001F600"); }, false},
      {"the web fields of a terminal host", [](HostBody& body) { Set(body.connection.szWebAddress, "http://x/"); },
       false},
      {"the terminal fields of a web host",
       [](HostBody& body) {
         Set(body.telnet_terminal_type, u"WEB");
         Set(body.connection.szProxyHost, "proxy");
       },
       false},
      {"a proxy server count past three", [](HostBody& body) { body.serverCount = 4; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Free_host_list(&hosts_);
    HostBody& body = Add(u"alias", u"VT220", u"host.example");
    c.change(body);
    // Makes a second node from the body; the one in hosts_ keeps its own and serves as the
    // original to compare with.
    HostNode* node = New_host_node(body);
    ASSERT_NE(node, nullptr);
    // A node has one form or the other and never both: the packed one when nothing would be lost
    // by it, otherwise the body.
    EXPECT_EQ(node->packed != nullptr, c.packed);
    EXPECT_EQ(node->body != nullptr, !c.packed);
    HostBody copy;
    Copy_host_body(node, &copy);
    EXPECT_TRUE(Same_host_body(copy, body));
    HostProfile written, expected;
    Copy_host_profile_of(node, &written);
    Host_body_to_profile(body, &expected);
    // Compares the whole record, including what lies behind the terminators and between the
    // fields. The two ways to a profile must therefore also fill the unused bytes alike.
    EXPECT_EQ(std::memcmp(&written, &expected, sizeof written), 0);
    // Puts the node in front of the list, so that the next round or TearDown frees it, also when a
    // check failed.
    node->next = hosts_;
    hosts_ = node;
  }
}

TEST_F(YarrowbyFilesTest, TheClientAnswersTheLoginPromptsWithWhatTheLoginPageStored) {
  HostBody& host = Add(u"vt", u"VT220", u"10.0.0.1");
  // As the login page stores what a person typed: the name literally with
  // its return, the password and command through their escapes.
  const std::u16string name = StoredLoginName(u"me\\x");
  // The escapes stand for a return and a line feed, so the stored password is "pw" and those two
  // characters. The name is not read for escapes: its backslash arrives at the client as typed.
  const std::u16string password = DecodeLoginText(u"pw\\0D\\0A", true);
  const std::u16string command = DecodeLoginText(u"menu", false);
  // The byte counts include the terminator: "login:" is 7 units or 14 bytes, "password:" 10 or 20,
  // and "$" 2 or 4.
  std::memcpy(host.login_name_prompt, u"login:", 14);
  std::memcpy(host.name_to_use, name.c_str(), (name.size() + 1) * 2);
  std::memcpy(host.password_prompt, u"password:", 20);
  std::memcpy(host.password_to_use, password.c_str(), (password.size() + 1) * 2);
  std::memcpy(host.command_prompt, u"$", 4);
  std::memcpy(host.command_to_use, command.c_str(), (command.size() + 1) * 2);
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  ASSERT_EQ(Load_host_profiles(), 1);
  // The login pairs are kept outside the profiles, so what an earlier test left armed has to go
  // before the host is attached.
  Reset_login_pairs();
  ASSERT_EQ(Attach_host_profile(1, 0), 1);
  const LoginPair* pairs = Get_login_pairs(1);
  EXPECT_STREQ(pairs[0].prompt, "login:");
  // The return at the end was not typed: it came from StoredLoginName.
  EXPECT_STREQ(pairs[0].reply, "me\\x\r");
  EXPECT_STREQ(pairs[1].reply, "pw\r\n");
  EXPECT_STREQ(pairs[2].prompt, "$");
  EXPECT_STREQ(pairs[2].reply, "menu");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(pairs[k].armed, 1) << k;
  Free_host_profiles();
}

TEST_F(YarrowbyFilesTest, EmptyLoginAnswersArmNothingInTheClient) {
  // A VT host whose login page a person left alone, stored in the page's
  // forms: nothing may be sent at the host's first prompt.
  HostBody& host = Add(u"vt", u"VT220", u"10.0.0.1");
  const std::u16string name = StoredLoginName(u"");
  const std::u16string password = DecodeLoginText(u"", true);
  std::memcpy(host.name_to_use, name.c_str(), (name.size() + 1) * 2);
  std::memcpy(host.password_to_use, password.c_str(), (password.size() + 1) * 2);
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  // No enciphered field is written for an answer that is empty. The file is printed on failure, to
  // show which one was.
  EXPECT_EQ(ReadConfigFile("profiles.dat").find("enc_"), std::string::npos) << ReadConfigFile("profiles.dat");
  ASSERT_EQ(Load_host_profiles(), 1);
  Reset_login_pairs();
  ASSERT_EQ(Attach_host_profile(1, 0), 1);
  const LoginPair* pairs = Get_login_pairs(1);
  // An armed pair without a reply would still answer the host, so none of the three may be armed.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(pairs[k].armed, 0) << k;
  Free_host_profiles();
}

TEST_F(YarrowbyFilesTest, TheClientTakesTheProxyServersAsThePagesStoredThem) {
  // As the proxy server pages store what a person typed: the reconnect
  // string through its escapes, the key as its digest.
  auto store = [](ServerEntry& server, BYTE type, BYTE ssl, const char16_t* reconnect, const char* key) {
    server.Ferrogate_nType = type;
    server.Ferrogate_nPort = 4430;
    server.Ferrogate_nDisconnect = 2;
    server.Ferrogate_nSslSupport = ssl;
    Set(server.Ferrogate_szAddr, u"fg.example");
    int length = 0, position = 0;
    // The bytes go straight into the server's field and their number comes back separately, to be
    // stored below. A string that does not parse ends this lambda only, and the later checks then
    // fail on the missing values.
    ASSERT_EQ(Parse_reconnect_string(reconnect, server.Ferrogate_nReconnectString, &length, &position),
              ReconnectParse::kOk);
    server.reconnectLength = WORD(length);
    // Without a key, encryption stays off and the key field as it was. With one, its length is
    // stored beside the digest, because the digest does not tell how long the key was.
    if (key) {
      server.Ferrogate_nEncryptionType = 1;
      server.Ferrogate_nEncryptionKeyLength = BYTE(std::strlen(key));
      Custom_key_digest(key, int(std::strlen(key)), server.Ferrogate_nEncryptionKey);
    }
  };
  // Two hosts of different kinds get the same two servers, since the stored bytes must not depend
  // on how a kind of host shows its reconnect string. The type also serves as the alias.
  for (const char16_t* type : {u"VT220", u"IBM-3179-2"}) {
    HostBody& host = Add(type, type, u"10.0.0.9");
    // One server with encryption and no SSL, and one with SSL and no key, so each client record
    // shows one of the two on and the other off.
    store(host.servers[0], 4, 0, u"A%0D%%", "dock key 1");
    store(host.servers[1], 3, 2, u"%20go%20", nullptr);
  }
  ASSERT_EQ(Write_host_list(Path("profiles.dat").c_str(), hosts_), 0);
  ASSERT_EQ(Load_host_profiles(), 2);
  BYTE digest[kFerrogateKeySize];
  Custom_key_digest("dock key 1", 10, digest);
  for (int n = 0; n < 2; ++n) {
    const HostProfile* host = Get_host_profile(n);
    const FerrogateServerEntry& first = host->servers[0];
    const FerrogateServerEntry& second = host->servers[1];
    EXPECT_EQ(first.Ferrogate_nType, 4) << n;
    EXPECT_EQ(first.Ferrogate_nPort, 4430) << n;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.Ferrogate_nReconnectString), first.reconnectLength),
              "A\r%") << n;
    EXPECT_EQ(first.Ferrogate_nEncryptionType, 1) << n;
    EXPECT_EQ(first.Ferrogate_nEncryptionKeyLength, 10) << n;
    // Compared over the key field's full size and not as a text, as a digest may hold zero bytes.
    EXPECT_EQ(std::memcmp(first.Ferrogate_nEncryptionKey, digest, kFerrogateKeySize), 0) << n;
    EXPECT_EQ(first.Ferrogate_nSslSupport, 0) << n;
    EXPECT_EQ(second.Ferrogate_nType, 3) << n;
    EXPECT_EQ(second.Ferrogate_nSslSupport, 2) << n;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.Ferrogate_nReconnectString), second.reconnectLength),
              " go ") << n;
    EXPECT_EQ(second.Ferrogate_nEncryptionType, 0) << n;
    EXPECT_EQ(host->servers[2].Ferrogate_nType, 0) << n;
  }
  Free_host_profiles();
}

TEST_F(YarrowbyFilesTest, CharactersOutsideCodePage1252BecomeQuestionMarks) {
  // Each of the two characters becomes one mark, so the text keeps its length though not its
  // content.
  Add(u"\u4e2d\u6587", u"VT100", u"host");
  HostProfile profile;
  Host_body_to_profile(*Host_body(hosts_), &profile);
  EXPECT_STREQ(profile.server_alias_name, "??");
}

// A host whose type passes through the other kind keeps that kind's
// settings: each kind's are cleared alone.
TEST_F(YarrowbyFilesTest, EachKindsConnectionSettingsAreClearedAlone) {
  for (const bool web : {false, true}) {
    // Each round adds a host of its own with settings of both kinds filled in, so nothing cleared
    // in the first round can help the second to pass.
    HostBody& host = Add(u"H", u"VT100", u"h");
    Set(host.connection.szProxyHost, "p");
    Set(host.connection.szWebAddress, "http://x/");
    Set(host.connection.szWebFilters, "a.example");
    host.connection.nSshTunnelPort = 22;
    if (web)
      host.ClearWebConnection();
    else
      host.ClearTerminalConnection();
    // The comparison with `web` checks both directions in one line: clearing the web settings has
    // to empty the last two fields and keep the first two, and clearing the terminal settings the
    // reverse.
    EXPECT_EQ(host.connection.szProxyHost[0] == 0, !web);
    EXPECT_EQ(host.connection.nSshTunnelPort == 0, !web);
    EXPECT_EQ(host.connection.szWebAddress[0] == 0, web);
    EXPECT_EQ(host.connection.szWebFilters[0] == 0, web);
  }
}

// ---- s24cfg.dat ----

TEST_F(YarrowbyFilesTest, TheOlderClientReadsS24cfgFieldForField) {
  AddTypicalHosts();
  // The records are a separate copy in the older layout. Writing must encipher the secrets in the
  // file and not in these records, as the check at offset 528 shows.
  S24cfgRecord* records = ConvertToS24CfgList(hosts_);
  ASSERT_EQ(WriteS24CfgFile(Path("s24cfg.dat").c_str(), records), 0);
  // The records in memory are still plain text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records->body + 528)), "ssh secret");
  Free_s24cfg_records(&records);

  const std::string file = ReadConfigFile("s24cfg.dat");
  // The length is given because the header has a zero byte in it, at which a plain literal would
  // end.
  EXPECT_EQ(file.substr(0, 19), std::string("HOSTCFG VER 1.00\0\x1a\x0e", 19));
  // Two entries, none, none: 2068 + 593 n each.
  EXPECT_EQ(Get_le16(reinterpret_cast<const BYTE*>(file.data()) + 19), 2068 + 2 * 593);
  // The header of 19 bytes, three record heads of 5 bytes, and the three bodies of 3254, 2068 and
  // 2068: 7424 bytes in all.
  EXPECT_EQ(file.size(), size_t(19 + 3 * 5 + (2068 + 2 * 593) + 2068 + 2068));
  EXPECT_EQ(file.find("ssh secret"), std::string::npos);  // enciphered

  // The client's own older-format reader (with profiles.dat missing).
  ASSERT_EQ(Load_host_profiles(), 3);
  std::vector<std::vector<BYTE>> loaded;
  for (int n = 0; n < 3; ++n) {
    loaded.emplace_back(kHostProfileImageSize);
    Host_profile_to_image(Get_host_profile(n), loaded.back().data());
  }
  EXPECT_EQ(loaded, Expected());

  // And the editor converts them back to the same hosts.
  S24cfgRecord* read = nullptr;
  ASSERT_EQ(Read_s24cfg_file(Path("s24cfg.dat").c_str(), &read), 3);
  HostNode* back = ConvertS24CfgList(read);
  Free_s24cfg_records(&read);
  // Expected() works on hosts_, so the converted list is swapped in for the comparison. The
  // original list is freed below and the converted one in TearDown.
  std::swap(back, hosts_);
  EXPECT_EQ(Expected(), loaded);
  Free_host_list(&back);
}

TEST_F(YarrowbyFilesTest, TextsAreCutToTheOlderRecordsWidths) {
  HostBody& host = Add(u"An alias of thirty characters!", u"VT100", u"h");
  Set(host.LU_ID, u"LU-NAME-LONGER-THAN-TWENTY");
  S24cfgRecord* records = ConvertToS24CfgList(hosts_);
  ASSERT_EQ(WriteS24CfgFile(Path("s24cfg.dat").c_str(), records), 0);
  Free_s24cfg_records(&records);
  ASSERT_EQ(Load_host_profiles(), 1);
  // Both texts are cut after 20 characters: the alias ends in the middle of "thirty characters",
  // the LU_ID right after its fourth hyphen.
  EXPECT_STREQ(Get_host_profile(0)->server_alias_name, "An alias of thirty c");
  EXPECT_STREQ(Get_host_profile(0)->LU_ID, "LU-NAME-LONGER-THAN-");
}

// A record as an earlier editor wrote it: byte images of its UTF-16 host.
std::string Image_record_file() {
  // One record body with room for one server entry, all zero at first, so the texts below need no
  // terminators of their own.
  std::string body(2068 + 593, '\0');
  auto put_wide = [&](size_t at, const std::u16string& text) {
    // Writes each unit low byte first, one byte at a time. Some of the offsets are odd, such as
    // 139 and 261, so the texts cannot be stored as aligned 16-bit units.
    for (size_t k = 0; k < text.size(); ++k) {
      body[at + 2 * k] = char(text[k] & 0xFF);
      body[at + 2 * k + 1] = char(text[k] >> 8);
    }
  };
  put_wide(0, u"10.0.0.9");
  body[72] = char(0x17);  // port 23
  put_wide(74, u"VT100");
  put_wide(139, u"login:");
  put_wide(261, u"me");
  body[124] = 3;
  std::memcpy(&body[125], "GER", 3);
  body[437] = 1;  // SSH on
  body[440] = 5;  // key 5
  std::memcpy(&body[445], "sshname", 7);
  std::memcpy(&body[1249], "WANNAME", 7);
  body[436] = 1;
  // The server entry begins where the fixed part of 2068 bytes ends, and the offsets inside it are
  // added to that.
  body[2068] = 2;
  put_wide(2068 + 3, u"fg.example");
  body[2068 + 105] = char(0x50);
  std::string header("HOSTCFG VER 1.00\0\x1a\x0e", 19);
  const size_t length = body.size();
  // The record head begins with the body's length, low byte first: 2661 is 0x0A65, so it starts
  // with 65 and 0A.
  std::string record = {char(length & 0xFF), char(length >> 8), 0, 0, 14};
  return header + record + body;
}

TEST_F(YarrowbyFilesTest, AFileOfAnEarlierEditorIsDecodedFromItsImages) {
  WriteConfigFile("s24cfg.dat", Image_record_file());
  S24cfgRecord* records = nullptr;
  ASSERT_EQ(Read_s24cfg_file(Path("s24cfg.dat").c_str(), &records), 1);
  HostNode* hosts = ConvertS24CfgList(records);
  Free_s24cfg_records(&records);
  ASSERT_NE(hosts, nullptr);
  const HostBody& h = *Host_body(hosts);
  EXPECT_EQ(std::u16string(h.server_ip_address), u"10.0.0.9");
  // The single text at offset 0 of the image comes out both as the address and as the alias.
  EXPECT_EQ(std::u16string(h.server_alias_name), u"10.0.0.9");
  EXPECT_EQ(std::u16string(h.telnet_terminal_type), u"VT100");
  EXPECT_EQ(h.port_number, 23);
  EXPECT_EQ(std::u16string(h.login_name_prompt), u"login:");
  EXPECT_EQ(std::u16string(h.name_to_use), u"me");
  EXPECT_EQ(h.nAutoLaunchSession, 3);
  EXPECT_STREQ(h.szKeyboardType, "GER");
  EXPECT_EQ(h.bSshEnable, 1);
  EXPECT_EQ(h.connection.nSshPrivateKeyID, 5);
  EXPECT_STREQ(h.connection.szSshLoginName, "sshname");
  EXPECT_STREQ(h.szWanConnectionName, "WANNAME");
  EXPECT_EQ(h.serverCount, 1);
  EXPECT_EQ(std::u16string(h.servers[0].Ferrogate_szAddr), u"fg.example");
  EXPECT_EQ(h.servers[0].Ferrogate_nPort, 0x50);
  Free_host_list(&hosts);
}

TEST_F(YarrowbyFilesTest, ACurrentRecordWithAShortTerminalTypeIsNotTakenForAnImage) {
  for (const char16_t* type : {u"", u"X"}) {
    Free_host_list(&hosts_);
    Add(u"short", type, u"10.0.0.1");
    S24cfgRecord* records = ConvertToS24CfgList(hosts_);
    // In an image this byte is the high half of the type's first letter, and zero for any plain
    // letter. A current record whose type has one letter or none also has zero here, so this byte
    // alone cannot tell the two apart.
    ASSERT_EQ(records->body[75], 0);
    HostNode* back = ConvertS24CfgList(records);
    Free_s24cfg_records(&records);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(Host_body(back)->server_alias_name), u"short");
    EXPECT_EQ(std::u16string(Host_body(back)->telnet_terminal_type), type);
    Free_host_list(&back);
  }
}

TEST_F(YarrowbyFilesTest, HostListOperationsCheckTheirIndices) {
  for (const char16_t* alias : {u"a", u"b", u"c"}) Add(alias, u"VT100", u"h");
  // Joins the one-letter aliases, so the order of the list can be read as a single word.
  auto order = [&] {
    std::u16string text;
    for (HostNode* node = hosts_; node; node = node->next) text += Host_body(node)->server_alias_name;
    return text;
  };
  HostBody* b = Host_body(Host_at(hosts_, 1));
  // The third host goes to the front and the others move back by one, which makes "cab" of "abc".
  EXPECT_TRUE(Move_host(&hosts_, 2, 0));
  EXPECT_EQ(order(), u"cab");
  EXPECT_EQ(Host_body(Host_at(hosts_, 2)), b);  // relinked, not copied
  EXPECT_FALSE(Move_host(&hosts_, 3, 0));
  EXPECT_FALSE(Move_host(&hosts_, 0, -1));
  EXPECT_EQ(Host_at(hosts_, 3), nullptr);
  EXPECT_EQ(Host_at(hosts_, -1), nullptr);
  // The body is found by its address, which still holds after the move because the nodes were
  // relinked.
  EXPECT_EQ(Host_index_of(hosts_, b), 2);
  EXPECT_TRUE(Remove_host(&hosts_, b));
  // The pointer is no longer in the list, so the second call finds nothing and reports false. The
  // body must not be read through `b` from here on.
  EXPECT_FALSE(Remove_host(&hosts_, b));
  EXPECT_EQ(order(), u"ca");
  HostBody* kov = Append_host(&hosts_, u"KOV-CHAR");
  // Append_host fills in defaults by type: nothing was set on this host, yet it has a port, a
  // login prompt and the disconnect switch.
  EXPECT_EQ(kov->port_number, 8892);
  EXPECT_EQ(std::u16string(kov->login_name_prompt), u"login:");
  EXPECT_EQ(kov->bWanAutoDisconnect, 1);
}

}  // namespace
