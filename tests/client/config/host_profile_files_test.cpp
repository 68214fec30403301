/*
 * The tests here save host profiles to profiles.dat, read them back and compare the result with
 * what went in. The fixture holds one list to write and one that the reader fills. Round-trip
 * tests build the first list with Add, change its records, call RoundTrip and compare flat byte
 * images. Reader tests pass handwritten file text to ReadText instead, and writer tests look at
 * the raw file. Refused input and failed saves are judged by the return value, the file left
 * behind and the log.
 */
#include "client/config/host_profile_files.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/config/host_profile_fields.h"
#include "client/config/host_profile_list.h"
#include "client/runtime/helpers.h"
#include "tests/client/config/hostcfg_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using qx::test::Make_profile;

// The fixture owns both lists. Records handed to a test belong to a list and must not be used
// after that list is freed.
class ProfileFileTest : public qx::test::HostConfigTest {
 protected:
  void TearDown() override {
    // Freeing goes by the address of the head. Tests that free a list and then call Add rely on
    // the head being null again, because Add walks the list from there.
    Free_profile_list(&written_);
    Free_profile_list(&read_);
    HostConfigTest::TearDown();
  }

  // Appends at the tail, so the profiles are written in the order of the Add calls and the first
  // one added is expected first in read_.
  HostProfile* Add(const char* alias, const char* type) {
    HostProfileNode* node = New_host_profile_node();
    Make_profile(Host_profile_record(node), alias, type);
    // Walking a pointer to the link, not to the node, lets an empty list need no case of its own:
    // the loop then stops at once and the node is stored in written_ itself.
    HostProfileNode** tail = &written_;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return Host_profile_record(node);
  }

  // Writes the list and reads it back; the number read.
  int RoundTrip() {
    // This is EXPECT because the ASSERT macros return without a value and cannot stand in a
    // function that returns int. After a failed write the read still runs, so its count alone does
    // not prove the save.
    EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), written_), 0);
    return Read_host_profiles(ConfigPath("profiles.dat").c_str(), &read_);
  }

  int ReadText(const std::string& text) {
    WriteConfigFile("profiles.dat", text);
    return Read_host_profiles(ConfigPath("profiles.dat").c_str(), &read_);
  }

  HostProfileNode* written_ = nullptr;
  HostProfileNode* read_ = nullptr;
};

// Comparing images checks more than the fields a test has set: a field it never touched must also
// come back with the value it had before writing.
std::vector<BYTE> Image(const HostProfile& profile) {
  std::vector<BYTE> image(kHostProfileImageSize);
  Host_profile_to_image(&profile, image.data());
  return image;
}

// An unknown key throws, so a misspelled name or a key dropped from the table fails the test and
// does not quietly pick another field.
const ProfileField& FieldNamed(const char* key) {
  for (size_t k = 0; k < kProfileFieldCount; ++k)
    if (std::strcmp(kProfileFields[k].key, key) == 0) return kProfileFields[k];
  throw std::invalid_argument(key);
}

// The copy has no bound of its own: the caller must pass at most field.size - 1 characters.
// Clearing the field first removes the tail of a longer old text, which would otherwise differ in
// the image, and supplies the terminator.
void SetText(HostProfile* profile, const ProfileField& field, const std::string& value) {
  char* text = reinterpret_cast<char*>(Field_bytes(profile, field));
  std::memset(text, 0, field.size);
  std::memcpy(text, value.data(), value.size());
}

// Values the reader would mangle if they were written as plain or quoted
// text: blanks at the ends, double quotes, line breaks; and the longest
// text each field takes.
std::vector<std::string> AwkwardValues(const ProfileField& field) {
  std::vector<std::string> values = {
      "two words",      " leading",      "trailing ",     "\ttabs inside\t", "   ",
      "say \"hi\" now", "\"quoted\"",    " \"edge",       "inner\"quote",  "back\\slash\\",
      "line1\r\nline2", "cr\ronly",      "a=b=c",         "[profile]",     "%41%%",
      "\xE9t\xE9",      "12345678",      "1234567",       "",
  };
  values.push_back(std::string(field.size - 1, 'x'));
  // Both this value and the next come to field.size - 1 characters: for a 16-byte field, 1 + 13 +
  // 1 and 1 + 14 are both 15. The field must have at least 3 bytes for the subtraction to hold.
  values.push_back(" " + std::string(field.size - 3, 'y') + " ");
  values.push_back("\"" + std::string(field.size - 2, 'z'));
  return values;
}

TEST_F(ProfileFileTest, EveryWrittenTextReadsBackUnchanged) {
  const char* fields[] = {"server_ip_address", "server_alias_name",   "LU_ID",
                          "login_name_prompt", "password_prompt",     "password_to_use",
                          "name_to_use",       "szSshPassword",       "szProxyTelnetCommand",
                          "szWanDomain",       "szAutologinProgram",  "szKeyboardType"};
  for (const char* key : fields) {
    const ProfileField& field = FieldNamed(key);
    for (const std::string& value : AwkwardValues(field)) {
      // The fixed values can be longer than a small field. A value of exactly field.size - 1 still
      // goes through, since it leaves the one byte for the terminator.
      if (value.size() > field.size - 1u) continue;
      // The reader drops a section without an alias, so an empty alias would read back as 0
      // profiles and not 1.
      if (value.empty() && field.offset == offsetof(HostProfile, server_alias_name)) continue;
      Free_profile_list(&written_);
      HostProfile* profile = Add("Dock 7", "VT220");
      profile->bSshEnable = 1;
      std::strcpy(profile->szWanConnectionName, "GPRS");
      // The tested value goes in last, because the field may be the alias, which Add has already
      // filled.
      SetText(profile, field, value);
      // ASSERT is needed here: with nothing read there would be no record for the next line to
      // take an image of.
      ASSERT_EQ(RoundTrip(), 1) << key << " = [" << value << "]";
      EXPECT_EQ(Image(*Host_profile_record(read_)), Image(*profile)) << key << " = [" << value << "]";
    }
  }
}

TEST_F(ProfileFileTest, WebProfileRoundTripsItsFieldsAndFilters) {
  // The type is in lower case on purpose. The checks on the file at the end show that it is still
  // handled as a WEB profile.
  HostProfile* web = Add("Intranet", "web");
  std::strcpy(web->szWebAddress, "http://intra.example/start?a=1&b=\"2\"");
  web->nHttpAccessType = 3;
  std::strcpy(web->szHttpProxyServer, "proxy.example");
  web->nHttpProxyPort = 8080;
  std::strcpy(web->szHttpsProxyPassword, "p@ss word");
  // The filters are names that each end in a zero, with an empty name closing the list. The
  // written \0 ends the last name and the literal's own terminator closes the list; sizeof counts
  // both, so the copy includes them.
  const char filters[] = "http://a.example/x\0with blank\0\"quoted\"\0";
  std::memcpy(web->szWebFilters, filters, sizeof filters);
  web->servers[0].Ferrogate_nType = 1;  // a WEB profile has no proxy servers
  HostProfile* leading = Add("Filters", "WEB");
  const char edgeFilters[] = " leading\0trailing \0";
  std::memcpy(leading->szWebFilters, edgeFilters, sizeof edgeFilters);

  ASSERT_EQ(RoundTrip(), 2);
  // The file is already written, so web can now be turned into what reading should give: the
  // server set above must not have been saved.
  web->servers[0].Ferrogate_nType = 0;
  web->serverCount = 0;
  EXPECT_EQ(Image(*Host_profile_record(read_)), Image(*web));
  EXPECT_EQ(std::memcmp(Host_profile_record(read_)->szWebFilters, filters, sizeof filters), 0);
  // Blanks at the ends of a filter name belong to the name and must not be trimmed.
  EXPECT_EQ(std::memcmp(Host_profile_record(read_->next)->szWebFilters, edgeFilters, sizeof edgeFilters), 0);
  const std::string file = ReadConfigFile("profiles.dat");
  EXPECT_THAT(file, Not(HasSubstr("bSshEnable")));
  EXPECT_THAT(file, Not(HasSubstr("[Ferrogate]")));
}

TEST_F(ProfileFileTest, ProxyServersRoundTripWithEveryReconnectByte) {
  for (const char* type : {"VT100", "IBM-3278-2"}) {
    // The second type must start from empty lists, as Add appends: with the first profile still
    // there, RoundTrip would read 2.
    Free_profile_list(&written_);
    Free_profile_list(&read_);
    HostProfile* profile = Add("Proxied", type);
    for (int n = 0; n < kFerrogateServerCount; ++n) {
      FerrogateServerEntry& server = profile->servers[n];
      server.Ferrogate_nType = BYTE(n + 1);
      server.Ferrogate_nDisconnect = 2;
      server.Ferrogate_nSslSupport = BYTE(n);
      std::snprintf(server.Ferrogate_szAddr, sizeof server.Ferrogate_szAddr, "fg%d.example", n);
      server.Ferrogate_nPort = WORD(7000 + n);
      // Server 0 gets 256 bytes holding the values 0 to 255 once each, zero included, so the
      // length must come from reconnectLength and not from a terminator. Servers 1 and 2 get 5 and
      // 10 bytes of the repeating pattern.
      server.reconnectLength = n == 0 ? 256 : WORD(n * 5);
      for (int k = 0; k < server.reconnectLength; ++k)
        server.Ferrogate_nReconnectString[k] = BYTE(n == 0 ? k : " \"%A"[k % 4]);
      server.Ferrogate_nEncryptionType = n == 2 ? 0 : 1;
      for (int k = 0; k < kFerrogateKeySize; ++k) server.Ferrogate_nEncryptionKey[k] = BYTE(k * 13 + n);
      server.Ferrogate_nEncryptionKeyLength = n == 2 ? 0 : 12;
      server.Ferrogate_nNoClientAutoReconnect = 1;
    }
    profile->servers[2].Ferrogate_nEncryptionKeyLength = 0;
    std::memset(profile->servers[2].Ferrogate_nEncryptionKey, 0, kFerrogateKeySize);
    profile->serverCount = 3;
    ASSERT_EQ(RoundTrip(), 1) << type;
    EXPECT_EQ(Image(*Host_profile_record(read_)), Image(*profile)) << type;
    const std::string file = ReadConfigFile("profiles.dat");
    EXPECT_THAT(file, HasSubstr("enc_Ferrogate_nEncryptionKeyLength="));
    // Server 1 holds the five bytes blank, quote, percent, A, blank. For the IBM type the A is
    // escaped too, as %41; for the VT type it stays a plain A while the other four are escaped.
    if (type[0] == 'I') {
      EXPECT_THAT(file, HasSubstr("Ferrogate_nReconnectString=%20%22%25%41%20\r\n"));
    } else {
      EXPECT_THAT(file, HasSubstr("Ferrogate_nReconnectString=%20%22%25A%20\r\n"));
    }
  }
}

// profiles_writer is made of shared/ and qxplatform only, as the desktop
// host profile editor is.
TEST_F(ProfileFileTest, AProfilesFileWrittenByADesktopProgramReads) {
  // The helper is looked for beside the running test binary, so the working directory does not
  // matter.
  const std::filesystem::path writer =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "profiles_writer";
  if (!std::filesystem::exists(writer)) GTEST_FAIL() << "profiles_writer is not built";
  std::string host;
  // The helper is a separate program and is given the host path, while the reader below takes the
  // device path of the same file.
  ASSERT_TRUE(qx::fs::MapPath(qx::Widen(ConfigPath("profiles.dat").c_str()).c_str(), host));
  const std::string command = "'" + writer.string() + "' '" + host + "'";
  // A result of 0 means both that the shell could start the helper and that the helper itself
  // reported success.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The count and the values below are the ones profiles_writer puts in the file, so the two must
  // be changed together.
  ASSERT_EQ(Read_host_profiles(ConfigPath("profiles.dat").c_str(), &read_), 2);
  EXPECT_STREQ(Host_profile_record(read_)->server_alias_name, "Warehouse");
  EXPECT_STREQ(Host_profile_record(read_)->telnet_terminal_type, "VT220");
  EXPECT_STREQ(Host_profile_record(read_)->password_to_use, "s3cret!");
  ASSERT_NE(read_->next, nullptr);
  EXPECT_STREQ(Host_profile_record(read_->next)->server_ip_address, "ledger.example");
  EXPECT_EQ(Host_profile_record(read_->next)->port_number, 992);
}

TEST_F(ProfileFileTest, SecretValuesAreWrittenEnciphered) {
  HostProfile* profile = Add("Alias", "VT100");
  std::strcpy(profile->password_to_use, "12345678");
  std::strcpy(profile->name_to_use, "operator");
  ASSERT_EQ(RoundTrip(), 1);
  const std::string file = ReadConfigFile("profiles.dat");
  EXPECT_THAT(file, Not(HasSubstr("12345678")));
  EXPECT_THAT(file, Not(HasSubstr("operator")));
  // Eight characters take 16 bytes: 32 digits.
  const size_t at = file.find("enc_password_to_use=");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the key, so it finds the end of that same line; taking off the start and
  // the key's length leaves the number of digits.
  EXPECT_EQ(file.find("\r\n", at) - at - std::strlen("enc_password_to_use="), 32u);
  EXPECT_STREQ(Host_profile_record(read_)->password_to_use, "12345678");
  EXPECT_STREQ(Host_profile_record(read_)->name_to_use, "operator");
}

// The whole file is compared, so this pins the blank line before the section, the CRLF line ends
// and quotes only around the value with a blank. The port comes before LU_ID although it is set
// later here: the order is the writer's own.
TEST_F(ProfileFileTest, TheWriterFollowsTheFileLayout) {
  HostProfile* profile = Add("Plain", "VT100");
  std::strcpy(profile->LU_ID, "with blank");
  profile->port_number = 2323;
  ASSERT_EQ(RoundTrip(), 1);
  EXPECT_EQ(ReadConfigFile("profiles.dat"),
            "\r\n[profile]\r\nserver_ip_address=10.0.0.1\r\nserver_alias_name=Plain\r\n"
            "port_number=2323\r\ntelnet_terminal_type=VT100\r\nLU_ID=\"with blank\"\r\n");
}

struct NumberCase {
  const char* key;
  const char* value;
  DWORD expected;  // the port or the SSL setting afterwards
};

TEST_F(ProfileFileTest, NumbersThatDoNotFitAreRefusedNotCut) {
  // Refused means the old value stays: 70000 cut to 16 bits would give 4464, and 256 cut to a byte
  // would give 0. Leading blanks and a plus sign are accepted, reading stops at the first
  // non-digit, and key names match in either case.
  const NumberCase cases[] = {
      {"port_number", "70000", 23},        {"port_number", "65535", 65535},
      {"port_number", "-1", 23},           {"port_number", "  +8023xyz", 8023},
      {"port_number", "99999999999999999999999", 23}, {"PORT_NUMBER", "24", 24},
      {"nSslSupport", "256", 1},           {"nSslSupport", "255", 255},
  };
  for (const NumberCase& test : cases) {
    HostProfile profile;
    Init_host_profile(&profile);
    // The start values differ from what a cut number would give, so a refused one can be told from
    // a shortened one.
    profile.port_number = 23;
    profile.nSslSupport = 1;
    Set_profile_key(&profile, test.key, test.value);
    const DWORD actual = Compare_no_case(test.key, "nSslSupport") == 0 ? profile.nSslSupport
                                                                       : profile.port_number;
    EXPECT_EQ(actual, test.expected) << test.key << "=" << test.value;
  }
  EXPECT_THAT(Log(), HasSubstr("port_number=70000 does not fit"));
}

TEST_F(ProfileFileTest, ReaderKeepsValidProfilesAndAppliesItsDefaults) {
  const int count = ReadText(
      "server_alias_name=before any section\r\n"
      "[profile]\r\n"
      "server_alias_name=NoType\r\n"
      "login_name_prompt=changed\r\n"
      "  [profile]\r\n"
      "server_alias_name = Second \r\n"
      "telnet_terminal_type=VT100\r\n"
      "\"LU_ID\"=\"quoted value\" trailing\r\n"
      "command_prompt=\"unclosed\r\n"
      "no equals sign\r\n"
      "1key=ignored\r\n"
      "unknown_key=7\r\n"
      "[profile]\r\n"
      "server_alias_name=Cellular\r\n"
      "telnet_terminal_type=VT220\r\n"
      "szWanConnectionName=APN\r\n");
  // Two of the three sections count, as the first has no terminal type. The indented header, the
  // blanks around the equals sign and the unusable lines in the second section do not cost it its
  // place.
  ASSERT_EQ(count, 2);
  const HostProfile& second = *Host_profile_record(read_);
  EXPECT_STREQ(second.server_alias_name, "Second");
  // The changed prompt belonged to the dropped section and must not carry over; the next section
  // starts from the defaults again.
  EXPECT_STREQ(second.login_name_prompt, "login:");
  EXPECT_STREQ(second.password_prompt, "password:");
  EXPECT_STREQ(second.LU_ID, "quoted value");
  EXPECT_STREQ(second.command_prompt, "");
  // One sum checks three flags: 3 when the section names no szWanConnectionName, 0 for the
  // Cellular section, which does.
  EXPECT_EQ(second.bWanAutoDisconnect + second.bWanUseWlanIfAvailable + second.bWanSwCompression, 3);
  const HostProfile& cellular = *Host_profile_record(read_->next);
  EXPECT_EQ(cellular.bWanAutoDisconnect + cellular.bWanUseWlanIfAvailable + cellular.bWanSwCompression, 0);
  EXPECT_THAT(Log(), HasSubstr("profile section 1 has no alias or no terminal type"));
}

TEST_F(ProfileFileTest, FerrogateSectionsPastTheThirdAreIgnored) {
  std::string text = "[profile]\r\nserver_alias_name=A\r\ntelnet_terminal_type=VT100\r\n";
  // With 300 sections, a section count held in one byte would wrap and begin to fill the first
  // servers again. Port 1 in servers[0] shows that this does not happen.
  for (int n = 1; n <= 300; ++n)
    text += "[Ferrogate]\r\nFerrogate_nPort=" + std::to_string(n) + "\r\n";
  text += "[Ferrogate]\r\nFerrogate_nReconnectString=%%A%41%4G%\r\n";
  ASSERT_EQ(ReadText(text), 1);
  const HostProfile& profile = *Host_profile_record(read_);
  EXPECT_EQ(profile.servers[0].Ferrogate_nPort, 1);
  EXPECT_EQ(profile.servers[2].Ferrogate_nPort, 3);
  EXPECT_EQ(profile.servers[0].reconnectLength, 0);
  EXPECT_EQ(profile.serverCount, 3);

  // The same string now sits in the first section and is decoded: %% gives %, A stays, %41 gives
  // A, while %4G and the lone % at the end are no valid escapes and stay as they are.
  ASSERT_EQ(ReadText("[profile]\r\nserver_alias_name=A\r\ntelnet_terminal_type=VT100\r\n"
                     "[Ferrogate]\r\nFerrogate_nReconnectString=%%A%41%4G%\r\n"), 1);
  const FerrogateServerEntry& server = Host_profile_record(read_)->servers[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(server.Ferrogate_nReconnectString),
                        server.reconnectLength),
            "%AA%4G%");
}

TEST_F(ProfileFileTest, TruncatedAndOverlongInputLoadsWhatIsValid) {
  std::string text = "[profile]\r\nserver_alias_name=First\r\ntelnet_terminal_type=VT100\r\n";
  // This line has 3006 characters, over the limit of 1998. It is dropped whole, not shortened, so
  // LU_ID stays empty, and the line after it is read as usual.
  text += "LU_ID=" + std::string(3000, 'L') + "\r\n";
  text += "server_ip_address=after the long line\r\n";
  // The text ends in the middle of a key, so the second section has an alias but no type and is
  // dropped, while the first one still loads.
  text += "[profile]\r\nserver_alias_name=Cut\r\ntelnet_terminal_ty";
  ASSERT_EQ(ReadText(text), 1);
  EXPECT_STREQ(Host_profile_record(read_)->LU_ID, "");
  EXPECT_STREQ(Host_profile_record(read_)->server_ip_address, "after the long line");
  EXPECT_THAT(Log(), HasSubstr("line 4 is longer than 1998 characters"));
  EXPECT_THAT(Log(), HasSubstr("profile section 2 has no alias or no terminal type"));

  // Twenty characters reach only to "server_al", so the section has no alias.
  ASSERT_EQ(ReadText(text.substr(0, 20)), 0);
  // The list read before was not empty, so null here shows that the reader resets the pointer even
  // when it finds no profile.
  EXPECT_EQ(read_, nullptr);
}

TEST_F(ProfileFileTest, UnwritableProfilesLeaveTheFileAlone) {
  WriteConfigFile("profiles.dat", "old content");
  HostProfile* web = Add("Web", "WEB");
  // The comma inside the name is what the writer refuses. It returns -1 before it touches the
  // existing file.
  const char filters[] = "a,b\0";
  std::memcpy(web->szWebFilters, filters, sizeof filters);
  EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), written_), -1);
  EXPECT_EQ(ReadConfigFile("profiles.dat"), "old content");
  EXPECT_THAT(Log(), HasSubstr("szWebFilters cannot be written"));

  // The name leaves room for its own zero but not for the empty name that closes the list.
  std::memset(web->szWebFilters, 'f', sizeof web->szWebFilters - 1);  // one name filling the field
  EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), written_), -1);
  // The filters are cleared so that the next refusal can only come from LU_ID.
  std::memset(web->szWebFilters, 0, sizeof web->szWebFilters);
  std::memset(web->LU_ID, 'u', sizeof web->LU_ID);  // no terminator
  EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), written_), -1);
  EXPECT_EQ(ReadConfigFile("profiles.dat"), "old content");
}

// An empty list is a valid save and replaces the old content with nothing. For a missing folder
// the two sides differ: the writer reports -1, the reader just finds 0 profiles.
TEST_F(ProfileFileTest, EmptyListWritesAnEmptyFileAndAMissingFolderFails) {
  WriteConfigFile("profiles.dat", "old content");
  EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), nullptr), 0);
  EXPECT_EQ(ReadConfigFile("profiles.dat"), "");
  Add("A", "VT100");
  EXPECT_EQ(Write_host_profiles("\\No Such Folder\\profiles.dat", written_), -1);
  EXPECT_EQ(Read_host_profiles("\\No Such Folder\\profiles.dat", &read_), 0);
}

// A save that fails partway (the disk full, the new file not made) leaves
// the old profiles whole and nothing beside them; the WEB profile that a
// start adds says so to the person.
TEST_F(ProfileFileTest, AFailedSaveLeavesTheOldFileWholeAndIsTold) {
  const std::string live = WriteDeviceFile(u"\\Sablirox\\Config\\profiles.dat", "old content");
  // The writer fills this second file before it replaces the live one, so blocking this name makes
  // a save fail while the old file is still in place.
  const std::string fresh = live + ".new";
  struct Case {
    const char* name;
    bool (*inject)(const std::string& fresh);
  };
  // A link to /dev/full opens normally but its writes fail for lack of space. A directory under
  // the same name cannot be opened for writing at all. The two cases thus fail at different steps.
  const Case cases[] = {
      {"the disk is full", [](const std::string& at) { return symlink("/dev/full", at.c_str()) == 0; }},
      {"the new file cannot be made", [](const std::string& at) { return mkdir(at.c_str(), 0700) == 0; }},
  };
  Add("A", "VT100");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.inject(fresh));
    EXPECT_EQ(Write_host_profiles(ConfigPath("profiles.dat").c_str(), written_), -1);
    EXPECT_EQ(ReadConfigFile("profiles.dat"), "old content");
    // The call returns 1 although its save fails, because the profile is kept in memory; only the
    // log tells of the failure.
    EXPECT_EQ(Set_web_host_profile(u"Started", u"http://example.test/"), 1) << "the profile holds for the run";
    EXPECT_EQ(ReadConfigFile("profiles.dat"), "old content");
    EXPECT_THAT(Log(), HasSubstr("The host profiles could not be saved"));
    // This clears the obstacle for the next case. It removes the link and not /dev/full, handles a
    // directory as well, and does no harm if the writer has already removed it.
    std::filesystem::remove_all(fresh);
  }
  // With room again the save goes through.
  EXPECT_EQ(Set_web_host_profile(u"Started", u"http://example.test/"), 1);
  EXPECT_THAT(ReadConfigFile("profiles.dat"), HasSubstr("Started"));
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(ProfileFileTest, FieldCipherIsItsOwnInverseAndKeyedByTheFirstEightAliasBytes) {
  const std::string plain = "secret value";
  // The cipher works in place, so each call gets its own copy of plain and results for different
  // aliases can be compared.
  auto cipher = [&](const char* alias) {
    std::string data = plain;
    Profile_field_cipher(reinterpret_cast<BYTE*>(data.data()), DWORD(data.size()), alias);
    return data;
  };
  const std::string once = cipher("Warehouse");
  EXPECT_NE(once, plain);
  std::string twice = once;
  // There is no separate deciphering call: a second pass with the same alias restores the text.
  // The 12 bytes show that the length need not be a multiple of eight.
  Profile_field_cipher(reinterpret_cast<BYTE*>(twice.data()), DWORD(twice.size()), "Warehouse");
  EXPECT_EQ(twice, plain);
  // Both aliases begin with the eight bytes "Warehous", and what follows has no effect. A change
  // within those eight bytes gives another result, as the next check shows.
  EXPECT_EQ(cipher("WarehouseNorth"), cipher("Warehous"));
  EXPECT_NE(cipher("Warehouse"), cipher("Xarehouse"));
  EXPECT_NE(cipher(""), cipher("A"));
  EXPECT_EQ(Profile_hex_digit_value('b'), 11);
  EXPECT_EQ(Profile_hex_digit_value('F'), 15);
  // A character that is no hex digit gives 0, the same as '0', so a caller that must tell them
  // apart has to test the character itself.
  EXPECT_EQ(Profile_hex_digit_value('g'), 0);
}

}  // namespace
