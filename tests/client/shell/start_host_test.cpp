// The host a session starts with: the command line's "profile" and "url"
// switches, the profile named for automatic start, the stored resume host,
// and the idle pass that attaches it.
#include "client/shell/session_emulation.h"
#include "client/shell/start_host.h"
#include "tests/client/net/resume_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/config/host_profile_files.h"
#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/net/network_status.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/shell/app.h"
#include "client/runtime/folder_paths.h"
#include "client/shell/idle.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/core/codepage.h"
#include "platform/display/display.h"
#include "tests/client/shell/shell_test_support.h"

// Checks how a session gets its first host: the switch parser is tried alone, the rest against a
// fixture that writes a two-profile profiles.dat and builds an application object. Tests plant a
// command line in that object, call Start_profile_or_url or Resume_session_host, or run an idle
// pass, and compare the profile index, where -1 means no host, and the message boxes left behind.
// The answers depend on process-wide state: the loaded profiles, the record of sessions already
// asked, the settings and g_pApp. A test that wants a second answer for the same session or file
// must reset that state first.
class CSabliroxTestAccess {
 public:
  // Frees the old copy with free and makes the new one with _wcsdup, so both stay with the C
  // allocator. A null line leaves the application without a command line.
  static void SetCommandLineCopy(CSablirox& app, const WCHAR* line) {
    free(app.m_pszCommandLineCopy);
    app.m_pszCommandLineCopy = line ? _wcsdup(line) : nullptr;
  }
};

namespace {

TEST(StartSwitch, TheFirstProfileOrUrlSwitchCounts) {
  // A quoted value loses its quotes and keeps its blanks, while an unquoted one ends at the next
  // blank, so "plain next" gives "plain". Switch names match in either case after "/" or "-", and
  // other switches are passed over. A bare "/profile" still has kind PROFILE with an empty value,
  // which differs from NONE.
  struct Case {
    const char16_t* line;
    StartSwitch::Kind kind;
    const char16_t* value;
  } cases[] = {
      {u"/PROFILE \"Local Host\"", StartSwitch::PROFILE, u"Local Host"},
      {u"-profile   plain next", StartSwitch::PROFILE, u"plain"},
      {u"/nohost /Profile x", StartSwitch::PROFILE, u"x"},
      {u"/url http://a.example/ /profile x", StartSwitch::URL, u"http://a.example/"},
      {u"/tr -URL \"http://b/ c\"", StartSwitch::URL, u"http://b/ c"},
      {u"/nohost /tcpconnecttest:3", StartSwitch::NONE, u""},
      {u"", StartSwitch::NONE, u""},
      {u"/profile", StartSwitch::PROFILE, u""},
  };
  for (const Case& c : cases) {
    const StartSwitch start = Parse_start_switch(c.line);
    EXPECT_EQ(start.kind, c.kind) << qx::Narrow(c.line);
    EXPECT_EQ(start.value, std::u16string(c.value)) << qx::Narrow(c.line);
    EXPECT_FALSE(start.tooLong);
  }
  // One character more than the limit, the shortest name that must be refused.
  const std::u16string longName = u"/profile " + std::u16string(kStartProfileNameMax + 1, u'n');
  EXPECT_TRUE(Parse_start_switch(longName.c_str()).tooLong);
  // The "h:" counts as part of the value, so this URL is two characters over kStartUrlMax.
  const std::u16string longUrl = u"/url h:" + std::u16string(kStartUrlMax, u'u');
  EXPECT_TRUE(Parse_start_switch(longUrl.c_str()).tooLong);
}

class StartHostTest : public qx::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Reset_start_host_state();
    Reset_terminal_config();
    Reset_session_runtime();
    Reset_telnet_sessions();
    Free_host_profiles();
    // -1 marks a session without a host; 0 would stand for the first profile.
    for (int& host : g_anSessionHostIndex) host = -1;
    // The list was freed above, so the next lookup has to read the file written here.
    WriteProfiles();
    app_ = new CSablirox(nullptr, nullptr, nullptr, SW_SHOW);
    g_pApp = app_;
  }
  void TearDown() override {
    // Cleared before the delete, so the global does not point at a destroyed object.
    g_pApp = nullptr;
    delete app_;
    Free_host_profiles();
    Reset_start_host_state();
    Reset_session_runtime();
    Reset_telnet_sessions();
    for (int& host : g_anSessionHostIndex) host = -1;
    RuntimeTest::TearDown();
  }

  // Two hosts on this machine; the second starts with session 2.
  void WriteProfiles() {
    HostProfileNode* head = nullptr;
    HostProfile* first = Append_host_profile(&head, "IBM-3179-2");
    std::strcpy(first->server_ip_address, "127.0.0.1");
    std::strcpy(first->server_alias_name, "Local Host");
    first->port_number = 23;
    HostProfile* second = Append_host_profile(&head, "VT220");
    std::strcpy(second->server_ip_address, "127.0.0.1");
    std::strcpy(second->server_alias_name, "Second");
    second->port_number = 2323;
    // Counted from one, unlike the index given to Resume_session_host: 2 here answers for index 1.
    second->nAutoLaunchSession = 2;
    char path[kFolderPathSize];
    ASSERT_TRUE(Config_folder_path("profiles.dat", path, sizeof path));
    ASSERT_EQ(Write_host_profiles(path, head), 0);
    // The nodes are needed just for writing; the tests get their profiles by reading the file
    // back.
    Free_profile_list(&head);
  }

  void CommandLine(const char16_t* line) { CSabliroxTestAccess::SetCommandLineCopy(*app_, line); }
  // Gives the path as the host system sees it, which the std file functions need and which the
  // message boxes quote. An empty string means the path could not be mapped.
  static std::string ProfilesFile() {
    char path[kFolderPathSize];
    std::string host;
    if (!Config_folder_path("profiles.dat", path, sizeof path) || !qx::fs::MapPath(path, host)) return {};
    return host;
  }

  CSablirox* app_ = nullptr;
};

// An address both profiles have connects to the first of them, and the
// person is told which (nothing said of it was told) and how to name the
// other; a profile named by its alias is not told of.
TEST_F(StartHostTest, TheProfileSwitchNamesAProfileByAliasOrAddress) {
  FILE* told = std::tmpfile();
  ASSERT_NE(told, nullptr);
  qx::display::SetTellingStream(told);
  CommandLine(u"/PROFILE \"Local Host\"");
  EXPECT_EQ(Start_profile_or_url(), 0);
  EXPECT_EQ(Start_profile_or_url(), -1) << "the command line is read once";
  CommandLine(u"/profile Second");
  EXPECT_EQ(Start_profile_or_url(), 1);
  // The write position after the two starts by alias; 0 shows that neither told the person
  // anything.
  const long byAlias = std::ftell(told);
  CommandLine(u"-profile 127.0.0.1");
  EXPECT_EQ(Start_profile_or_url(), 0) << "by address first";
  // Detached before the file is read and closed, so later output cannot go to a closed stream.
  qx::display::SetTellingStream(nullptr);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  EXPECT_EQ(byAlias, 0) << "an alias names one profile";
  std::rewind(told);
  char text[1000] = {};
  text[std::fread(text, 1, sizeof text - 1, told)] = 0;
  std::fclose(told);
  EXPECT_EQ(std::string(text),
            "Sablirox: /profile 127.0.0.1 is the address of 2 profiles: the first, \"Local Host\", connects. To "
            "connect to another, name it by its alias (/profile \"ALIAS\").\n");
}

TEST_F(StartHostTest, AnUnknownProfileIsReportedOnce) {
  // Differs from the stored "Local Host" in case alone, which is enough for the lookup to fail.
  CommandLine(u"/profile \"local host\"");
  EXPECT_EQ(Start_profile_or_url(), -1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The profile \"local host\" is not valid.\n(Profile names are case-sensitive.)\n\n" +
                               qx::WidenUtf8(ProfilesFile()) + u" holds 2 profiles: Local Host, Second.");
  EXPECT_EQ(boxes[0].caption, u"Profile Start Error");
}

// Why no profile of the name is there: the person learns what the file
// held, and a file that cannot be read is told once on its own.
TEST_F(StartHostTest, AnUnknownProfileSaysWhatProfilesDatHeld) {
  // Each row spoils profiles.dat through make, then states the reason given in the profile's box
  // and, where the file itself is at fault, the text of an earlier box.
  struct Case {
    const char* what;
    void (*make)(const std::string& file);
    std::string said;        // behind the file's path, or before it
    std::string toldFirst;   // a box of the file's own before, behind its path
  } cases[] = {
      {"missing", [](const std::string& file) { std::remove(file.c_str()); }, "There is no ", ""},
      {"without a valid profile",
       [](const std::string& file) { std::ofstream(file) << "[profile]\r\nserver_alias_name=x\r\n"; },
       " holds no valid profile (each needs server_alias_name and telnet_terminal_type).",
       " is damaged (1 profile lacks a server_alias_name or telnet_terminal_type line): no host profile from it is "
       "offered."},
      {"a folder",
       [](const std::string& file) {
         std::remove(file.c_str());
         std::filesystem::create_directory(file);
       },
       " cannot be read (it is a folder).", " cannot be read (it is a folder).\nNo host profile is offered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list must go so that the changed file is read, and the problem record must go so that
    // trouble told in the last round can be told again.
    Free_host_profiles();
    Reset_start_host_state();
    Reset_problems();
    c.make(ProfilesFile());
    CommandLine(u"/profile nobody");
    EXPECT_EQ(Start_profile_or_url(), -1);
    auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), c.toldFirst.empty() ? 1u : 2u);
    if (!c.toldFirst.empty()) {
      EXPECT_EQ(boxes[0].text, qx::WidenUtf8(ProfilesFile() + c.toldFirst));
      // With the file's own box removed, the profile's box is at index 0 in all three cases.
      boxes.erase(boxes.begin());
    }
    // The missing file reads "There is no PATH.", with the path last; the other two put the path
    // first, as in "PATH cannot be read (it is a folder)."
    const std::string detail = c.said.rfind("There", 0) == 0 ? c.said + ProfilesFile() + "." : ProfilesFile() + c.said;
    EXPECT_EQ(boxes[0].text, u"The profile \"nobody\" is not valid.\n(Profile names are case-sensitive.)\n\n" +
                                 qx::WidenUtf8(detail));
    // Loading again finds no profiles and must add no second box about the same file.
    EXPECT_EQ(Load_host_profiles(), 0);
    EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "the file's trouble is told once";
    // remove_all because the last case leaves a folder in the file's place; it also accepts a path
    // that is already gone.
    std::filesystem::remove_all(ProfilesFile());
  }
}

// A section of the name that was left out for what it lacks is said to lack
// it, not to be a matter of case.
TEST_F(StartHostTest, AProfileLeftOutSaysWhatItLacks) {
  // The wanted name is "nobody" in both rows, once as the alias and once as the address, so a
  // section can be recognised by whichever of the two it has.
  struct Case {
    const char* what;
    const char* section;
    const char* said;
  } cases[] = {
      {"no terminal type", "[profile]\r\nserver_alias_name=nobody\r\nserver_ip_address=127.0.0.1\r\n",
       "Its terminal type is missing: give it a line telnet_terminal_type=TYPE, with one of IBM-3477-FC, "},
      {"no alias, named by its address", "[profile]\r\nserver_ip_address=nobody\r\ntelnet_terminal_type=VT220\r\n",
       "Its name is missing: give it a line server_alias_name=NAME."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Free_host_profiles();
    Reset_start_host_state();
    Reset_problems();
    std::ofstream(ProfilesFile()) << c.section;
    CommandLine(u"/profile nobody");
    EXPECT_EQ(Start_profile_or_url(), -1);
    // The file's damage is told first, once.
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(qx::NarrowUtf8(boxes[0].text).find("profiles.dat is damaged (1 profile lacks"), std::string::npos);
    const std::string text = qx::NarrowUtf8(boxes[1].text);
    // rfind from position 0 tests for a prefix, so the list of terminal types that follows "with
    // one of" is left open beyond its first name.
    EXPECT_EQ(text.rfind("The profile \"nobody\" is not valid.\n\n" + std::string(c.said), 0), 0u) << text;
    EXPECT_EQ(text.find("case-sensitive"), std::string::npos) << text;
  }
}

TEST_F(StartHostTest, TheUrlSwitchMakesTheCommandLineWebProfile) {
  CommandLine(u"/url http://127.0.0.1:8080/start");
  // The URL becomes a profile in the list, and the test accepts whatever index it gets.
  const int index = Start_profile_or_url();
  ASSERT_GE(index, 0);
  const HostProfile* profile = Get_host_profile(index);
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->server_alias_name, "Command-Line URL");
  EXPECT_STREQ(profile->szWebAddress, "http://127.0.0.1:8080/start");

  // Without a scheme the address is refused and no index comes back, though the same text would do
  // for /profile.
  CommandLine(u"/url 127.0.0.1");
  EXPECT_EQ(Start_profile_or_url(), -1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"The URL \"127.0.0.1\" is not valid.\nURLs should start with \"http://\" or \"https://\".");
  EXPECT_EQ(boxes[0].caption, u"URL Start Error");
}

TEST_F(StartHostTest, EachSessionIsAskedOnce) {
  CommandLine(u"/profile Second");
  // Session index 0 takes the command line's host, even though Second is set to start with another
  // session.
  EXPECT_EQ(Resume_session_host(0), 1) << "the command line";
  EXPECT_EQ(Resume_session_host(0), -1) << "asked before";
  EXPECT_EQ(Resume_session_host(1), 1) << "the profile that starts with session 2";
  EXPECT_EQ(Resume_session_host(2), -1) << "nothing for session 3";
}

TEST_F(StartHostTest, TheStoredResumeHostWhenTheOptionAsks) {
  // The value name counts sessions from one, so "Session 3" belongs to index 2.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Telnet\\Resume", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string name = u"Local Host";
  // The size is in bytes and includes the terminator: 10 characters and the null make 22 bytes.
  RegSetValueExW(key, u"Session 3", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  EXPECT_EQ(Resume_session_host(2), -1) << "the option is off";
  // The call above already marked this session as asked; without the reset the next answer would
  // be -1 whatever the option says.
  Reset_start_host_state();
  g_pSettings->ResumeSetting = 1;
  EXPECT_EQ(Resume_session_host(2), 0);
}

TEST_F(StartHostTest, TheResumeListGivesTheHostALiveProxySessionHad) {
  using qx::test::Resume_record;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Joins the two 32-bit halves of the file time into one 64-bit count, so the list is dated to
  // the present moment.
  const uint64_t saved = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  // The text of a record holds the session index, the terminal type and the alias. Type 3 fits
  // Local Host and type 20 fits Second.
  const std::string records = Resume_record(u"0;3;Local Host", 0, "a", 1, 0) +   // the user disconnected
                              Resume_record(u"0;20;Local Host", 0, "b", 1, 1) +  // not its terminal type
                              Resume_record(u"3;20;Gone", 0, "c", 1, 1) +        // no such profile
                              Resume_record(u"3;3;Local Host", 0, "d", 1, 1) +
                              Resume_record(u"2;20;Second", 0, "e", 1, 1);
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\sessions.dat", qx::test::Sessions_file(saved, records));
  Read_sessions_file();
  g_pSettings->ResumeSetting = 2;
  // Both records for session 0 fall out, one by its last field and one by its terminal type.
  EXPECT_EQ(Resume_session_host(0), -1);
  EXPECT_EQ(Resume_session_host(2), 1);
  // The record naming "Gone" is passed over and the next one for session 3 supplies profile 0, so
  // one bad record does not end the search.
  EXPECT_EQ(Resume_session_host(3), 0);
  Reset_start_host_state();
  g_pSettings->ResumeSetting = 1;
  EXPECT_EQ(Resume_session_host(3), -1) << "the list only with its option";
  // The fixture does not call this itself, so the list is dropped here before other tests run.
  Reset_resume_list();
}

TEST_F(StartHostTest, WithoutTheApplicationObjectNoHostIsChosen) {
  // The check for the application object must come before the session is marked as asked, or the
  // second call below would give -1.
  g_pApp = nullptr;
  EXPECT_EQ(Resume_session_host(1), -1);
  g_pApp = app_;
  EXPECT_EQ(Resume_session_host(1), 1) << "not counted as asked";
}

// The idle pass attaches the host of an unconnected active session and
// starts its connection.
TEST_F(StartHostTest, TheIdlePassAttachesTheStartHost) {
  InstallShippedFiles();
  const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", "/nohost"};
  ASSERT_EQ(Setup_emulation(2, arguments), 0);
  CommandLine(u"/profile \"Local Host\"");
  // Raised for just this one idle pass and lowered again before the results are read.
  g_NetworkStatus.pingConnected = 1;
  Process_idle_routines();
  g_NetworkStatus.pingConnected = 0;
  EXPECT_EQ(Get_telnet_session(0)->host_profile_index, 0);
  EXPECT_EQ(Get_telnet_session(0)->terminal_type_index, Terminal_type_index("IBM-3179-2"));
  EXPECT_EQ(Get_telnet_session(0)->connect_state, 0) << "no host connection with /nohost";
  // Undoes Setup_emulation while the application object still exists; TearDown deletes it next.
  Shutdown_emulation();
}

}  // namespace
