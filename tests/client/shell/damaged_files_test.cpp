// Damaged files the client reads at start-up or on demand are told to the
// person once each, naming the file and what is in use instead.
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "client/config/config_file.h"
#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard_state.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/runtime_folders.h"
#include "tests/support/device_test.h"

namespace {

using ::testing::HasSubstr;

class DamagedFilesTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_problems();
    Free_folder_names();
    g_pszConfigFolder = static_cast<char*>(std::calloc(260, 1));
    std::strcpy(g_pszConfigFolder, "\\Program Files\\Sablirox\\Config");
    Free_host_profiles();
  }
  void TearDown() override {
    Free_host_profiles();
    Free_all_scripts();
    Free_folder_names();
    Reset_problems();
    DeviceTest::TearDown();
  }
  // The texts of the boxes shown so far.
  static std::vector<std::string> Told() {
    std::vector<std::string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(qx::NarrowUtf8(box.text));
    return texts;
  }
};

void LoadTermcfg() {
  TerminalConfig* config = Create_terminal_config();
  Load_terminal_config(config, u"\\Program Files\\Sablirox\\Config\\TERMCFG.BIN");
  Destroy_terminal_config(config);
}

void LoadScripts() {
  Free_all_scripts();
  Load_scripts_file(u"\\Program Files\\Sablirox\\Config\\SCRIPTS.BIN", 1);
}

void LoadProfiles() {
  Free_host_profiles();
  Load_host_profiles();
}

void LoadKeyboard() { Load_kbb_keyboard(u"\\Program Files\\Sablirox\\Config\\EmVT.KBB"); }

TEST_F(DamagedFilesTest, EachDamagedFileIsToldOnceWithWhatIsInUseInstead) {
  const std::string termcfgHeader = std::string(kTermCfgHeaderText) + "1.00 \x1a";
  struct Case {
    const char16_t* file;
    std::string bytes;
    std::function<void()> load;
    std::string told;  // after the file's host path
  } cases[] = {
      {u"TERMCFG.BIN", "", LoadTermcfg,
       " is damaged (it is empty): none of its settings are used; the built-in settings stay in use."},
      {u"TERMCFG.BIN", "NOT A CONFIGURATION FILE AT ALL, REALLY", LoadTermcfg,
       " is damaged (its header is not a terminal configuration's): none of its settings are used"},
      {u"TERMCFG.BIN", termcfgHeader + "010\x00\x01", LoadTermcfg,
       " is damaged (it ends before the 10 bytes of settings its header names)"},
      {u"SCRIPTS.BIN", "\x01\xff\xff garbage", LoadScripts,
       " is damaged (reading stopped at byte 0): the 0 scripts before it are loaded."},
      {u"EmVT.KBB", "not a keyboard", LoadKeyboard, " is damaged ("},
      {u"profiles.dat",
       "[profile]\r\nserver_alias_name=kept\r\ntelnet_terminal_type=VT220\r\n"
       "[profile]\r\nserver_alias_name=typeless\r\n[profile]\r\nserver_alias_name=long\r\n"
       "telnet_terminal_type=VT100\r\nserver_ip_address=" + std::string(3000, 'x') + "\r\n",
       LoadProfiles,
       " is damaged (1 profile lacks a server_alias_name or telnet_terminal_type line, and 1 line is longer than "
       "1998 characters): the 2 profiles read whole are offered: kept, long."},
      {u"profiles.dat", "\x89PNG\r\n\x1a\n\x01\x02garbage", LoadProfiles,
       " is damaged (it holds no [profile] section): no host profile from it is offered."},
  };
  for (const Case& c : cases) {
    const std::u16string device = std::u16string(u"\\Program Files\\Sablirox\\Config\\") + c.file;
    SCOPED_TRACE(qx::NarrowUtf8(device) + ": " + c.told);
    const std::string host = WriteDeviceFile(device.c_str(), c.bytes);
    Told();
    c.load();
    c.load();  // a second read of the same damage says nothing more
    const auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], HasSubstr(host + c.told));
  }
}

// The profile editor writes an empty list as an empty file.
TEST_F(DamagedFilesTest, AnEmptyOrWholeProfilesFileIsNotDamage) {
  for (const char* bytes : {"", "\r\n", "[profile]\r\nserver_alias_name=a\r\ntelnet_terminal_type=VT220\r\n"}) {
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\profiles.dat", bytes);
    LoadProfiles();
    EXPECT_TRUE(Told().empty()) << bytes;
  }
}

// Not damage (the editors write an empty file for an empty list), but a
// file that lost its scripts, profiles or keyboards looks the same: the log
// says it, naming the file, once for each load of it, and the client goes
// on without what the file would have given.
TEST_F(DamagedFilesTest, AnEmptyScriptsProfilesOrKeyboardFileIsNotDamageButIsLogged) {
  const struct {
    const char16_t* file;
    std::function<void()> load;
    std::string logged;
    int lines;  // in the log after two loads
  } cases[] = {
      {u"SCRIPTS.BIN", LoadScripts,
       "Scripts file \\Program Files\\Sablirox\\Config\\SCRIPTS.BIN is empty: no scripts loaded", 2},
      // An empty profile list is looked for again at each use: said once.
      {u"profiles.dat", LoadProfiles,
       "Host profiles file \\Program Files\\Sablirox\\Config\\profiles.dat is empty: no host profile from it is "
       "offered",
       1},
      {u"EmVT.KBB", LoadKeyboard,
       "Keyboard file \\Program Files\\Sablirox\\Config\\EmVT.KBB is empty: the on-screen keyboard shows no keys", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.file));
    Reset_logging_state();
    Set_log_options(LOG_WARNING, kLogOff, "\\damaged-files.log", 1 << 20, 1);
    WriteDeviceFile((std::u16string(u"\\Program Files\\Sablirox\\Config\\") + c.file).c_str(), "");
    c.load();
    c.load();
    EXPECT_TRUE(Told().empty());
    const std::string log = ReadDeviceFile(u"\\damaged-files.log");
    int lines = 0;
    for (size_t at = log.find(c.logged); at != std::string::npos; at = log.find(c.logged, at + 1)) ++lines;
    EXPECT_EQ(lines, c.lines) << log;
    Reset_logging_state();
  }
  EXPECT_EQ(g_pLoadedScripts, nullptr);
  EXPECT_EQ(g_nHostProfileCount, 0);
  EXPECT_TRUE(Osk().loaded);
  EXPECT_TRUE(Osk().file.keyboards.empty());
}

// A host's own file starts empty (a new host, the working HostDff.bin): a
// host without settings of its own, said to nobody.
TEST_F(DamagedFilesTest, AnEmptyHostFileIsNotDamage) {
  const char16_t* path = u"\\Program Files\\Sablirox\\Config\\HostDff.bin";
  WriteDeviceFile(path, "");
  TerminalConfig* config = Create_terminal_config();
  Load_terminal_config(config, path);
  Destroy_terminal_config(config);
  EXPECT_TRUE(Told().empty());
}

}  // namespace
