// Scripts started and ended by real connections: recorded TN5250 sessions
// replayed on loopback, the client's idle passes running the scheduler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/script/connect_scripts.h"
#include "client/script/script_instance.h"
#include "client/script/script_log.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/shell/key_input.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/display/recorded_client_steps.h"
#include "tests/client/script/sign_on_scripts.h"
#include "tests/shared/script/script_builder.h"
#include "tests/tools/qxreplay/trace.h"

namespace {

using qx::test::ScriptBuilder;
using qx::test::Set_boolean;
using qx::test::Set_text;
using namespace qx::test::recorded;

constexpr const char* kWithoutPython = "python3 with yaml is not installed (apt-get install python3-yaml)";

class ScriptPeersTest : public qx::test::LoopbackHostTest {
 protected:
  void TearDown() override {
    Free_all_scripts();
    Abort_script_capture(0);
    LoopbackHostTest::TearDown();
  }
  // A run-at-connect script that loops for ever.
  static void Load_connect_script() {
    ScriptBuilder script("OnConnect");
    script->runAtConnect = 1;
    Set_boolean(script.Action(13)->values[0], true);  // While TRUE
    Set_text(script.Action(1)->values[0], "tick");    // Comment
    script.Action(15);                                // End_While
    script.Action(4);                                 // Return
    g_pLoadedScripts = script.Take().release();
  }
  static QX_Macro_Instance* Running() { return g_apScriptSlots[0]; }
  // The log the script writes from now on.
  void Log_running(const char* path) {
    Copy_script_name(Running()->logPath, path);
    Running()->logFile = Open_script_log_file(path, true);
    ASSERT_NE(Running()->logFile, nullptr);
  }
  std::vector<std::string> Log_lines(const char16_t* path) {
    std::string bytes = ReadDeviceFile(path);
    std::vector<std::string> lines;
    size_t start = 3;  // the byte order mark
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }
};

// TCP event 0 of the session starts the run-at-connect script; it loops
// without end, yet the keys typed meanwhile reach the host screen: each
// idle pass gives the script 100 actions, no more.
TEST_F(ScriptPeersTest, TheConnectStartsTheScriptAndKeysStillReachTheSession) {
  if (!Serve_flow("tn5250/login.yml")) GTEST_SKIP() << kWithoutPython;
  Load_connect_script();
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until([] { return Running() != nullptr; })) << Peer_output();
  EXPECT_STREQ(Running()->script->name, "OnConnect");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  Log_running("\\connect.log");
  for (char character : std::string("TESTUSR")) {
    ASSERT_EQ(AddKey(static_cast<WORD>(character)), 1);
    Idle_until_keys_taken();
  }
  EXPECT_TRUE(Idle_until_view_shows("TESTUSR")) << qx::test::View_rows(*view_);
  int actions = 0;
  for (const std::string& line : Log_lines(u"\\connect.log")) actions += line.rfind("Action \"", 0) == 0;
  EXPECT_GT(actions, 0);
  EXPECT_EQ(actions % kScriptActionsPerTurn, 0) << actions;
  EXPECT_NE(Running(), nullptr);
}

// When the replay closes the link, the session's close marks it
// unconnected and the script ends at the next pass.
TEST_F(ScriptPeersTest, TheHostClosingTheLinkEndsTheScript) {
  if (!Serve_flow("tn5250/login-and-disconnect.yml")) GTEST_SKIP() << kWithoutPython;
  Load_connect_script();
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until([] { return Running() != nullptr; })) << Peer_output();
  Log_running("\\disconnect.log");
  ASSERT_TRUE(Idle_until([] { return Running() == nullptr; })) << Peer_output();
  EXPECT_EQ(g_abSessionConnected[0], 0);
  const std::vector<std::string> lines = Log_lines(u"\\disconnect.log");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Session Disconnected");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back().rfind("Logging Terminated for script \"OnConnect\" at ", 0), 0u);
}

// A sign-on typed by a script: SCRIPTS.BIN in the device root holds it.
class ScriptedSignOnTest : public ScriptPeersTest {
 protected:
  // The scripts file written into the device root and loaded.
  void Install(const std::string& bytes, const char* name) {
    ASSERT_FALSE(bytes.empty());
    WriteDeviceFile(u"\\SCRIPTS.BIN", bytes);
    Load_scripts_file(u"\\SCRIPTS.BIN", 1);
    ASSERT_NE(g_pLoadedScripts, nullptr);
    ASSERT_STREQ(g_pLoadedScripts->name, name);
  }
  // The names of the actions the script log shows, in order.
  std::vector<std::string> Logged_actions(const char16_t* path) {
    std::vector<std::string> names;
    for (const std::string& line : Log_lines(path)) {
      if (line.rfind("Action \"", 0) == 0) names.push_back(line.substr(8, line.size() - 10));
    }
    return names;
  }
  // The actions that typed, in the order they ran.
  std::vector<std::string> Typing(const char16_t* path) {
    std::vector<std::string> typing;
    for (const std::string& name : Logged_actions(path))
      if (name.rfind("Keypress", 0) == 0) typing.push_back(name);
    return typing;
  }
};

constexpr size_t kSignOnStep = 6;
constexpr size_t kQueryStep = 7;

TEST_F(ScriptedSignOnTest, TheRecorded5250SignOnIsTypedByAScript) {
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_SKIP() << kWithoutPython;
  Install(qx::test::sign_on::Sign_on_5250("\\signon5250.log"), "SignOn");
  if (HasFatalFailure()) return;
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until([] { return Running() == nullptr; })) << Peer_output();
  ASSERT_TRUE(Idle_until([&] { return qx::test::Replay_client_steps(Peer_output(), "   want").size() > kQueryStep; }))
      << Peer_output();
  {
    SCOPED_TRACE("sign-on reply");
    Expect_step_as_recorded(Peer_output(), kSignOnStep, Aid_reply_fields,
                            {{"opcode", "03", "00",
                              "a reply carries the host's last opcode: the sign-on screen came with Put/Get (3); "
                              "the recorded client answered with 0"}});
  }
  EXPECT_EQ(Typing(u"\\signon5250.log"),
            (std::vector<std::string>{"Keypress_String", "Keypress_Key", "Keypress_String", "Keypress_Key"}));
  const std::vector<std::string> lines = Log_lines(u"\\signon5250.log");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Keypress key is \"Field Exit\" (Value 0x000D)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Keypress key is \"Enter/Send\" (Value 0x000A)"), lines.end());
  EXPECT_EQ(lines.back().rfind("Logging Terminated for script \"SignOn\" at ", 0), 0u);
}

constexpr size_t kUser3270Step = 6;
constexpr size_t kPassword3270Step = 7;

TEST_F(ScriptedSignOnTest, TheRecorded3270LogonIsTypedByAScript) {
  if (!Serve_flow("tn3270/login.yml", {"--full"})) GTEST_SKIP() << kWithoutPython;
  Install(qx::test::sign_on::Logon_3270("\\logon3270.log"), "Logon");
  if (HasFatalFailure()) return;
  Connect("IBM-3278-2");
  ASSERT_TRUE(Idle_until_view_shows(" READY ")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until([] { return Running() == nullptr; })) << Peer_output();
  ASSERT_TRUE(Idle_until([&] { return qx::test::Replay_client_steps(Peer_output(), "   want").size() > kPassword3270Step; }))
      << Peer_output();
  for (size_t step : {kUser3270Step, kPassword3270Step}) {
    SCOPED_TRACE(step);
    Expect_step_as_recorded(Peer_output(), step, Aid_reply_3270_fields, {});
  }
  EXPECT_EQ(qx::test::Shown_rows(*view_),
            qx::replay::Recorded_page_rows(qx::test::Fixture_file("tn3270/login-success-screen.html")))
      << qx::test::View_rows(*view_);
  EXPECT_EQ(Typing(u"\\logon3270.log"),
            (std::vector<std::string>{"Keypress_Key", "Keypress_String", "Keypress_Key", "Keypress_String",
                                      "Keypress_Key"}));
}

}  // namespace
