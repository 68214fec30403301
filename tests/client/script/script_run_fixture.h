// Running scripts in memory: scripts built by the tests are loaded as if
// read from SCRIPTS.BIN, sessions are connected through the connect
// trigger, and scheduler passes run on the manual clock. A script's log is
// a device file the test opens for the instance and reads back line by
// line.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/net/telnet_session.h"
#include "client/script/connect_scripts.h"
#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "client/script/script_log.h"
#include "client/shell/startup.h"
#include "tests/client/script/resource_module.h"
#include "tests/client/script/script_client_fixture.h"
#include "tests/shared/script/script_builder.h"

namespace qx::test {

// The time stamp of the manual clock's start in a script log.
constexpr const char* kStartStamp = "[2023-11-14 22:13:20]";

class ScriptRunTest : public ScriptClientTest {
 protected:
  void SetUp() override {
    ScriptClientTest::SetUp();
    Reset_script_time_stamps();
    Reset_telnet_sessions();
  }
  void TearDown() override {
    if (module_) {
      FreeLibrary(module_);
      g_hResInstance = module_ = nullptr;
    }
    Free_all_scripts();
    for (int session = 0; session < kMaxSessions; ++session) Abort_script_capture(session);
    g_dwScriptMessageTimeout = 0;
    ScriptClientTest::TearDown();
  }

 public:
  // The resource module the build made, as the client's.
  void Load_resource_module() {
    module_ = Load_built_resource_module(
        [this](const char16_t* path, const std::string& bytes) { WriteDeviceFile(path, bytes); });
    ASSERT_NE(module_, nullptr);
  }
  // The script joins the loaded ones, after those loaded before.
  QX_Macro* Load(ScriptBuilder& builder) {
    QX_Macro* script = builder.Take().release();
    QX_Macro** tail = &g_pLoadedScripts;
    while (*tail) tail = &(*tail)->next;
    *tail = script;
    return script;
  }
  static void Pass() { Run_session_scripts(1); }
  static QX_Macro_Instance* Slot(int session, int slot) {
    return g_apScriptSlots[Script_slot_index(session, slot)];
  }
  // A log file of that name for the instance, as Logging_On opens one.
  std::u16string Log_to(QX_Macro_Instance* instance, const char* name) {
    std::string path = std::string("\\") + name;
    Copy_script_name(instance->logPath, path.c_str());
    instance->logFile = Open_script_log_file(instance->logPath, true);
    EXPECT_NE(instance->logFile, nullptr);
    return std::u16string(path.begin(), path.end());
  }
  // The log's lines, without the byte order mark and the line ends.
  std::vector<std::string> Log_lines(const std::u16string& path) {
    std::string bytes = ReadDeviceFile(path.c_str());
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }
  // The log's lines joined, each followed by a line feed.
  std::string Log_text(const std::u16string& path) {
    std::string all;
    for (const std::string& line : Log_lines(path)) all += line + "\n";
    return all;
  }
  // Closes the instance's log, so that all of it can be read.
  static void Close_log(QX_Macro_Instance* instance) {
    if (instance->logFile) fclose(instance->logFile);
    instance->logFile = nullptr;
  }
  // How many actions of the script body the log shows.
  static int Body_actions(const std::vector<std::string>& lines) {
    int count = 0;
    for (const std::string& line : lines) count += line.rfind("Action \"", 0) == 0;
    return count;
  }

 private:
  HMODULE module_ = nullptr;
};

// Action codes of the language the tests use.
enum TestActionCode : uint32_t {
  kComment = 1, kGoto = 2, kLabel = 3, kReturn = 4, kAbort = 5, kAbortAll = 6, kDisconnect = 7,
  kExitApplication = 8, kIf = 9, kIfNot = 10, kElse = 11, kEndIf = 12, kWhile = 13, kWhileNot = 14,
  kEndWhile = 15, kContinue = 16, kBreak = 17, kCall = 30, kBooleanSet = 35,
  kSetCursorPosition = 22, kSwitch = 176, kCase = 177, kDefault = 178, kEndSwitch = 179,
};

// Builders of common actions.
inline QX_Macro_Action* Add_text_action(ScriptBuilder& script, uint32_t code, const char* text) {
  QX_Macro_Action* action = script.Action(code);
  Set_text(action->values[0], text);
  return action;
}
inline QX_Macro_Action* Add_test_action(ScriptBuilder& script, uint32_t code, bool test) {
  QX_Macro_Action* action = script.Action(code);
  Set_boolean(action->values[0], test);
  return action;
}

// A script that loops for ever: While TRUE, a comment, End_While.
inline ScriptBuilder Looping_script(const char* name) {
  ScriptBuilder script(name);
  Add_test_action(script, kWhile, true);
  Add_text_action(script, kComment, "tick");
  script.Action(kEndWhile);
  script.Action(kReturn);
  return script;
}

}  // namespace qx::test
