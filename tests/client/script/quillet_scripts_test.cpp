// What the desktop script editor saves, the client runs: a sign-on script
// written as script text, built by Quillet and saved with Done into
// SCRIPTS.BIN (with its group block) in a desktop root, then loaded by the
// client in a device root, where it signs on to the recorded TN5250 host
// replayed on loopback.
#include <gtest/gtest.h>

#include <string>

#include "client/script/connect_scripts.h"
#include "client/script/script_activation.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "shared/log/logging.h"
#include "platform/ui/automation.h"
#include "client/script/script_state.h"
#include "desktop/scriptedit/script_store.h"
#include "desktop/scriptedit/script_text_form.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/support/desktop_test.h"

namespace {

constexpr const char* kWithoutPython = "python3 with yaml is not installed (apt-get install python3-yaml)";

const char kSignOnText[] =
    "Script( SignOn )\r\n"
    "Activate( Connection )\r\n"
    "While_Not( Search_Screen( \"Sign On\", 1, 0, FALSE ) )\r\n"
    "    Wait_For_Screen_Update\r\n"
    "End_While\r\n"
    "Keypress_String( \"TESTUSR\" )\r\n"
    "Keypress_Key( \"5250\", \"Field Exit\" )\r\n"
    "Keypress_String( \"TESTPSW\" )\r\n"
    "Keypress_Key( \"5250\", \"Enter/Send\" )\r\n"
    "Return\r\n";

const char kMenuText[] =
    "Script( Hello )\r\n"
    "Activate( From_Menu )\r\n"
    "Wait_For_Screen_Update\r\n"
    "Return\r\n";

// The bytes of the SCRIPTS.BIN that Quillet saves after the script text
// is built and added to the group "Logons", as Done saves it.
std::string Saved_by_quillet(const char* text = kSignOnText, const char* name = "SignOn") {
  qx::test::DesktopWorld desktop;
  ScriptStore store;
  QX_Macro* script = Build_script_text_bytes(std::string("\xEF\xBB\xBF") + text, u"signon.qxt");
  EXPECT_NE(script, nullptr);
  if (!script) return {};
  store.scripts = script;
  Append_group_entry(store.groups, "Main", false, true);
  Append_group_entry(store.groups, "Logons", false, true);
  Append_group_entry(store.groups, (std::string("Logons\\") + name).c_str(), true, false);
  store.scriptsPath = u"C:\\SCRIPTS.BIN";  // in the desktop root's drive
  SaveFailure failure;
  EXPECT_EQ(Save_scripts_file(store, &failure), 1) << qx::NarrowUtf8(Save_failure_message(failure));
  std::string bytes;
  EXPECT_TRUE(Read_file_bytes(u"C:\\SCRIPTS.BIN", bytes, 1 << 20));
  Free_store_contents(store);
  return bytes;
}

class QuilletScriptsTest : public qx::test::LoopbackHostTest {
 protected:
  void TearDown() override {
    Free_all_scripts();
    LoopbackHostTest::TearDown();
  }
};

TEST_F(QuilletScriptsTest, AScriptBuiltFromTextAndSavedWithDoneSignsOn) {
  const std::string bytes = Saved_by_quillet();
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(bytes.find("Logons\\SignOn"), std::string::npos);  // the group block follows the script
  EXPECT_EQ(bytes.back(), '\0');
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  WriteDeviceFile(u"\\SCRIPTS.BIN", bytes);
  Load_scripts_file(u"\\SCRIPTS.BIN", 1);
  ASSERT_NE(g_pLoadedScripts, nullptr);
  EXPECT_STREQ(g_pLoadedScripts->name, "SignOn");
  EXPECT_EQ(g_pLoadedScripts->next, nullptr);  // the group block is no script
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << Peer_output();
}

// Quillet's group block closes the file: the client reads the script
// before it whole, says nothing of damage, and Run Script starts it (the
// only menu script, so without the chooser).
TEST_F(QuilletScriptsTest, AMenuScriptSavedWithItsGroupsIsLoadedWholeAndRunScriptStartsIt) {
  const std::string bytes = Saved_by_quillet(kMenuText, "Hello");
  ASSERT_FALSE(bytes.empty());
  Reset_logging_state();
  Set_log_options(LOG_VERBOSE, kLogOff, "\\quillet-scripts.log", 1 << 20, 1);
  WriteDeviceFile(u"\\SCRIPTS.BIN", bytes);
  Load_scripts_file(u"\\SCRIPTS.BIN", 1);
  ASSERT_NE(g_pLoadedScripts, nullptr);
  EXPECT_STREQ(g_pLoadedScripts->name, "Hello");
  EXPECT_EQ(g_pLoadedScripts->next, nullptr);
  const std::string log = ReadDeviceFile(u"\\quillet-scripts.log");
  EXPECT_NE(log.find("1 script(s) loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("stopped"), std::string::npos) << log;
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "no damage told";
  Start_connect_scripts(0);
  EXPECT_EQ(Count_menu_scripts(0), 1);
  Choose_menu_script(0);
  EXPECT_TRUE(Is_script_running_in_session(0, g_pLoadedScripts));
  Reset_logging_state();
}

}  // namespace
