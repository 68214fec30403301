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
#include "tests/shared/script/script_builder.h"

namespace {

using qx::test::ScriptBuilder;
using qx::test::Set_boolean;
using qx::test::Set_text;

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

}  // namespace
