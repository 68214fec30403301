/*
 * Exercises the client's list of host profiles from profiles.dat text to an attached telnet
 * session. A typical test writes the file into the fixture's config folder, calls
 * Load_host_profiles, then asks by index, alias or address. The loaded list stays in memory until
 * Free_host_profiles, so a test that changes the file must free the list before it can see the
 * change. The terminal type table, which termtype.dat can rename, decides whether a profile counts
 * as IBM or VT. Session and login state is shared between tests too, so the fixture clears it on
 * both sides of each one.
 */
#include "client/config/host_profile_list.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/host_profile_files.h"
#include "client/config/host_profile_lookup.h"
#include "client/net/auto_login.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "shared/script/script_validation.h"
#include "tests/client/config/hostcfg_fixture.h"

namespace {

using ::testing::HasSubstr;

class ProfileListTest : public qx::test::HostConfigTest {
 protected:
  void SetUp() override {
    // The base fixture comes up first and, in TearDown, goes down last, so both resets run while
    // its environment is in place.
    HostConfigTest::SetUp();
    Reset_telnet_sessions();
    Reset_login_pairs();
  }
  void TearDown() override {
    Reset_telnet_sessions();
    Reset_login_pairs();
    HostConfigTest::TearDown();
  }
};

std::string Profile(const std::string& alias, const std::string& type,
                    const std::string& address = "") {
  // The section is left open at its end: a caller can append more "key=value" lines and they
  // belong to this profile. Without an address the key is left out altogether rather than written
  // empty.
  std::string text = "[profile]\r\nserver_alias_name=" + alias + "\r\ntelnet_terminal_type=" + type + "\r\n";
  if (!address.empty()) text += "server_ip_address=" + address + "\r\n";
  return text;
}

// Comparing std::u16string objects compares characters; two WCHAR pointers in EXPECT_EQ would
// compare addresses. The pointer must not be null.
std::u16string Text(const WCHAR* text) { return text; }

TEST_F(ProfileListTest, OnlyTheFirstHundredProfilesAreOffered) {
  std::string file;
  // 120 sections are 20 more than the list takes, so host99 at index 99 is the last one offered
  // and host110, though in the file, is not found.
  for (int n = 0; n < 120; ++n) file += Profile("host" + std::to_string(n), "VT100");
  WriteConfigFile("profiles.dat", file);
  EXPECT_EQ(Load_host_profiles(), 100);
  EXPECT_EQ(Text(Host_profile_display_name(99)), u"host99");
  // One past the end is a legal question: the name comes back as an empty string, the record as
  // null.
  EXPECT_EQ(Text(Host_profile_display_name(100)), u"");
  EXPECT_EQ(Get_host_profile(100), nullptr);
  EXPECT_EQ(Find_host_profile(u"host110"), -1);
  EXPECT_THAT(Log(), HasSubstr("120 host profiles found; only the first 100 are used"));
  // A web profile added to a full list cannot be offered, so none is made.
  EXPECT_EQ(Set_web_host_profile(u"new web", u"http://x.example/"), 0);
  EXPECT_EQ(Load_host_profiles(), 100);
}

TEST_F(ProfileListTest, WithoutFilesNothingLoadsAndTheNextCallTriesAgain) {
  // A load that finds no file does not count as loaded, which is why the file written below is
  // picked up without a call to Free_host_profiles.
  EXPECT_EQ(Load_host_profiles(), 0);
  EXPECT_EQ(Get_host_profile(0), nullptr);
  EXPECT_EQ(Text(Host_profile_display_name(0)), u"");
  WriteConfigFile("profiles.dat", Profile("later", "VT220"));
  EXPECT_EQ(Load_host_profiles(), 1);
  // The file now has two profiles, but the list in memory still has one until it is freed.
  WriteConfigFile("profiles.dat", Profile("a", "VT220") + Profile("b", "VT220"));
  EXPECT_EQ(Load_host_profiles(), 1);  // loaded once
  Free_host_profiles();
  EXPECT_EQ(Load_host_profiles(), 2);
}

TEST_F(ProfileListTest, ScriptsNameHostsByAliasLoadedOnDemand) {
  WriteConfigFile("profiles.dat", Profile("shared", "IBM-3477-FC", "alpha") + Profile("other", "VT220", "addr"));
  // Nothing loaded yet: the question loads the list.
  EXPECT_TRUE(Script_host_profile_exists("shared"));
  EXPECT_FALSE(Script_host_profile_exists("alpha"));  // an address counts only without an alias
  // Aliases are compared with case.
  EXPECT_FALSE(Script_host_profile_exists("SHARED"));
  // Blanking the alias in the loaded record leaves "other" with its address alone, so "addr" now
  // names it.
  Get_host_profile(1)->server_alias_name[0] = 0;
  EXPECT_TRUE(Script_host_profile_exists("addr"));
  EXPECT_FALSE(Script_host_profile_exists(nullptr));

  // The validator asks the client's list.
  QX_Macro* script = Create_named_script("S");
  // Each node is pushed at the head, so the script lists "shared" before "gone"; just the missing
  // one may produce a warning.
  for (const char* name : {"gone", "shared"}) {
    auto* host = static_cast<QX_Macro_Host*>(std::calloc(1, sizeof(QX_Macro_Host)));
    host->kind = SCRIPT_NODE_HOST;
    Copy_script_name(host->name, name);
    host->next = script->hosts;
    script->hosts = host;
  }
  // The lookup is a global hook. It is set back to null below so that later tests do not validate
  // against this list.
  Set_script_host_lookup(Script_host_profile_exists);
  WCHAR output[200] = {};
  EXPECT_EQ(ValidateScript(script, nullptr, output, 200), 1);
  EXPECT_EQ(std::u16string(output), u" : warning QX1007: The host profile \"gone\" does not exist.\r\n");
  Set_script_host_lookup(nullptr);
  Clear_script_record(script, true);
}

TEST_F(ProfileListTest, LookupsAndClassification) {
  // The first two profiles cross over: the alias of each is the address of the other. That makes
  // the lookups below tell which field is tried first: "shared" gives 1 by address, although
  // profile 0 has it as alias.
  WriteConfigFile("profiles.dat", Profile("shared", "IBM-3477-FC", "alpha") +
                                      Profile("alpha", "vt220", "shared") +
                                      Profile("Web \xE9", "WEB") + Profile("odd", "NOSUCH", "x") +
                                      "[profile]\r\nserver_alias_name=Auto\r\ntelnet_terminal_type=HP\r\n"
                                      "nAutoLaunchSession=3\r\n");
  ASSERT_EQ(Load_host_profiles(), 5);
  EXPECT_EQ(Find_host_profile(u"shared"), 1);  // an address wins over an alias
  EXPECT_EQ(Find_host_profile(u"alpha"), 0);
  EXPECT_EQ(Find_host_profile(u"ALPHA"), -1);
  // The file holds the single byte E9 and the caller asks with U+00E9, so the name is converted
  // before it is compared.
  EXPECT_EQ(Find_host_profile(u"Web \u00E9"), 2);
  EXPECT_EQ(Text(Host_profile_display_name(2)), u"Web \u00E9");
  EXPECT_EQ(Text(Host_profile_alias_text(0)), u"shared");

  // Row 1 shows that "vt220" in lower case is still a VT type, and row 4 that HP counts as VT.
  // NOSUCH belongs to no family, and indexes 5 and -1, outside the list, answer 0 to all three
  // questions.
  struct Case {
    int index;
    int ibm, vt, web;
  } cases[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 0, 0}, {4, 0, 1, 0}, {5, 0, 0, 0}, {-1, 0, 0, 0}};
  for (const Case& test : cases) {
    EXPECT_EQ(Host_profile_is_ibm(test.index), test.ibm) << test.index;
    EXPECT_EQ(Host_profile_is_vt(test.index), test.vt) << test.index;
    EXPECT_EQ(Host_profile_is_web(test.index), test.web) << test.index;
  }
  // The file says nAutoLaunchSession=3, and that matches the argument 2, not 3: the stored number
  // is one higher than the one asked about.
  EXPECT_TRUE(Host_profile_autolaunch_is(4, 2));
  EXPECT_FALSE(Host_profile_autolaunch_is(4, 3));
  EXPECT_FALSE(Host_profile_autolaunch_is(9, 2));
}

TEST_F(ProfileListTest, TermtypeFileRenamesTheTableThatClassifiesProfiles) {
  // Each line replaces the row of the same number. The empty second line blanks row 1, the third
  // is cut to 17 characters, and row 3, which has no line, keeps its name.
  WriteConfigFile("termtype.dat", "MY-5250\r\n\r\nThis name is far too long for the table\r\n");
  EXPECT_EQ(Read_termtype_file(ConfigPath("termtype.dat").c_str()), 3);
  EXPECT_STREQ(g_TerminalTypes[0].name, "MY-5250");
  EXPECT_STREQ(g_TerminalTypes[1].name, "");
  EXPECT_STREQ(g_TerminalTypes[2].name, "This name is far ");
  EXPECT_STREQ(g_TerminalTypes[3].name, "IBM-3179-2");
  EXPECT_EQ(Terminal_type_index("my-5250"), 0);
  EXPECT_EQ(Terminal_type_index("NONE"), 1);  // the first row without a name
  EXPECT_EQ(Terminal_type_index("IBM-3477-FC"), -1);
  EXPECT_THAT(Log(), HasSubstr("termtype.dat: line 3 is longer than 17 characters"));

  // Classification goes by row, not by spelling: the new name in row 0 is IBM, while a name that
  // was overwritten no longer is.
  WriteConfigFile("profiles.dat", Profile("renamed", "My-5250") + Profile("old", "IBM-3477-FC"));
  ASSERT_EQ(Load_host_profiles(), 2);
  EXPECT_EQ(Host_profile_is_ibm(0), 1);
  EXPECT_EQ(Host_profile_is_ibm(1), 0);

  std::string many;
  // The table has 27 rows, so of T0 to T29 the last three lines are dropped.
  for (int n = 0; n < 30; ++n) many += "T" + std::to_string(n) + "\n";
  WriteConfigFile("termtype.dat", many);
  EXPECT_EQ(Read_termtype_file(ConfigPath("termtype.dat").c_str()), 27);
  EXPECT_STREQ(g_TerminalTypes[26].name, "T26");
  EXPECT_EQ(Read_termtype_file("\\missing.dat"), 0);
}

TEST_F(ProfileListTest, AppendAndRemoveProfiles) {
  HostProfileNode* list = nullptr;
  struct Case {
    const char* type;
    // The types that start on port 8892 are matched without case but as whole names: "KOV-CHARS"
    // has one letter too many and gets 23.
    WORD port;
  } cases[] = {{"kov-char", 8892}, {"KOV-Block", 8892}, {"VT100", 23}, {"KOV-CHARS", 23}};
  for (const Case& test : cases) {
    HostProfile* profile = Append_host_profile(&list, test.type);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->port_number, test.port) << test.type;
    EXPECT_STREQ(profile->telnet_terminal_type, test.type);
    EXPECT_STREQ(profile->login_name_prompt, "login:");
    EXPECT_STREQ(profile->password_prompt, "password:");
    EXPECT_EQ(profile->bWanAutoDisconnect + profile->bWanUseWlanIfAvailable + profile->bWanSwCompression, 3);
  }
  // Records are appended in order, so the second is "KOV-Block"; once it is gone, VT100 follows
  // the head.
  HostProfile* second = Host_profile_record(list->next);
  Remove_host_profile(&list, second);
  EXPECT_STREQ(Host_profile_record(list->next)->telnet_terminal_type, "VT100");
  // A record that is not in the list must change nothing, which leaves 4 - 1 = 3 nodes.
  HostProfile outside;
  Remove_host_profile(&list, &outside);
  int count = 0;
  for (HostProfileNode* node = list; node; node = node->next) ++count;
  EXPECT_EQ(count, 3);
  Free_profile_list(&list);
}

TEST_F(ProfileListTest, SetWebHostProfileTurnsAnExistingProfileIntoWeb) {
  WriteConfigFile("profiles.dat",
                  Profile("Shop", "VT220", "10.9.8.7") + "bSshEnable=1\r\nszSshPassword=x\r\n");
  ASSERT_EQ(Set_web_host_profile(u"Shop", u"http://shop.example/"), 1);
  // No profile has this name, so one is added, while the call above reused "Shop".
  ASSERT_EQ(Set_web_host_profile(u"Command-Line URL", u"https://other.example/"), 1);
  EXPECT_EQ(Load_host_profiles(), 2);
  // Freeing the list forces a read from disk, so the checks below are on what was written, not on
  // what was in memory.
  Free_host_profiles();
  ASSERT_EQ(Load_host_profiles(), 2);
  const HostProfile* shop = Get_host_profile(0);
  EXPECT_STREQ(shop->server_alias_name, "Shop");
  EXPECT_STREQ(shop->server_ip_address, "10.9.8.7");
  EXPECT_STREQ(shop->telnet_terminal_type, "WEB");
  EXPECT_EQ(shop->bSshEnable, 0);
  EXPECT_STREQ(shop->szWebAddress, "http://shop.example/");
  EXPECT_STREQ(Get_host_profile(1)->server_alias_name, "Command-Line URL");
  EXPECT_STREQ(Get_host_profile(1)->szWebAddress, "https://other.example/");
}

// The client rewrites profiles.dat whole when it turns one profile into a
// WEB one: the profiles it does not offer (past the first 100) and those it
// never opened are written back as they were read.
TEST_F(ProfileListTest, RewritingOneProfileKeepsEveryOtherSectionByteForByte) {
  HostProfileNode* list = nullptr;
  // Each record gets its own alias, address, password and port, so a section that is swapped or
  // rebuilt from another shows up in the comparison.
  for (int n = 0; n < 150; ++n) {
    HostProfile* profile = Append_host_profile(&list, n % 3 ? "VT220" : "IBM-3179-2");
    ASSERT_NE(profile, nullptr);
    std::snprintf(profile->server_alias_name, sizeof profile->server_alias_name, "host%d", n);
    std::snprintf(profile->server_ip_address, sizeof profile->server_ip_address, "10.0.%d.%d", n / 256, n % 256);
    std::snprintf(profile->password_to_use, sizeof profile->password_to_use, "pw %d", n);
    profile->port_number = WORD(2300 + n);
  }
  ASSERT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), list), 0);
  Free_profile_list(&list);
  const std::string before = ReadConfigFile("profiles.dat");
  // The mark starts with the line break before the header, so the 150 matches expected below also
  // require a line ahead of the first section.
  const std::string mark = "\r\n[profile]\r\n";
  const auto sections = [&mark](const std::string& bytes) {
    std::vector<std::string> found;
    // A section runs up to the next mark; the last one takes the rest of the bytes, since substr
    // accepts npos as a length.
    for (size_t at = bytes.find(mark); at != std::string::npos;) {
      const size_t next = bytes.find(mark, at + mark.size());
      found.push_back(bytes.substr(at, next == std::string::npos ? next : next - at));
      at = next;
    }
    return found;
  };

  ASSERT_EQ(Load_host_profiles(), 100);
  ASSERT_EQ(Set_web_host_profile(u"host3", u"http://shop.example/"), 1);
  const std::vector<std::string> was = sections(before);
  const std::vector<std::string> now = sections(ReadConfigFile("profiles.dat"));
  ASSERT_EQ(was.size(), 150u);
  ASSERT_EQ(now.size(), 150u);
  for (size_t k = 0; k < now.size(); ++k) {
    if (k == 3) continue;
    EXPECT_EQ(now[k], was[k]) << k;
  }
  EXPECT_THAT(now[3], HasSubstr("telnet_terminal_type=WEB\r\n"));
  EXPECT_THAT(now[3], HasSubstr("szWebAddress=http://shop.example/\r\n"));

  // Loaded again, the list gives the file's profiles.
  Free_host_profiles();
  ASSERT_EQ(Load_host_profiles(), 100);
  EXPECT_STREQ(Get_host_profile(3)->szWebAddress, "http://shop.example/");
  EXPECT_STREQ(Get_host_profile(99)->password_to_use, "pw 99");
  EXPECT_EQ(Get_host_profile(99)->port_number, 2399);
}

TEST_F(ProfileListTest, AttachingAProfileSetsTheSessionsHost) {
  // The name_to_use line comes before the second header and so belongs to "vt".
  WriteConfigFile("profiles.dat", Profile("vt", "VT220") + "name_to_use=me\r\n" +
                                      Profile("bad", "NOSUCH"));
  ASSERT_EQ(Load_host_profiles(), 2);
  EXPECT_EQ(Attach_host_profile(1, 0), 1);
  EXPECT_EQ(g_anSessionHostIndex[1], 0);
  EXPECT_EQ(Get_telnet_session(1)->terminal_type_index, 20);
  // The profile has a login name but no password, so the first pair is armed and the second is
  // not.
  EXPECT_STREQ(Get_login_pairs(1)[0].reply, "me");
  EXPECT_EQ(Get_login_pairs(1)[0].armed, 1);
  EXPECT_EQ(Get_login_pairs(1)[1].armed, 0);
  // Both refusals return 0: profile 1 has an unknown terminal type, and index 7 is past the end of
  // the list.
  EXPECT_EQ(Attach_host_profile(2, 1), 0);
  EXPECT_EQ(Attach_host_profile(2, 7), 0);
}

}  // namespace
