// Scripts started and ended by real connections: recorded TN5250 sessions
// replayed on loopback, the client's idle passes running the scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/script/connect_scripts.h"
#include "client/script/script_instance.h"
#include "client/script/script_log.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/net/telnet_layer.h"
#include "client/display/display_types.h"
#include "client/script/screen_capture.h"
#include "shared/text/text.h"
#include "client/runtime/resource_ids.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/resource_module.h"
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
  if (!Serve_flow("tn5250/login.yml")) GTEST_FAIL() << kWithoutPython;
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
  if (!Serve_flow("tn5250/login-and-disconnect.yml")) GTEST_FAIL() << kWithoutPython;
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
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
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
  if (!Serve_flow("tn3270/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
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

// ---- capture over the recorded sessions

// A capture file's screens rebuilt, each row as the user sees it (hidden
// cells blank), to compare with the recorded pages.
std::vector<std::vector<std::string>> Captured_pages(const std::string& bytes) {
  ReformatMemoryStream in(bytes.data(), bytes.size());
  const CaptureFileContents file = Read_capture_file(in, nullptr);
  EXPECT_TRUE(file.complete);
  std::vector<std::vector<std::string>> pages;
  for (const CapturedScreen& screen : file.screens) {
    std::vector<std::string> rows;
    for (int r = 0; r < screen.rows; ++r) {
      std::string row;
      for (int c = 0; c < screen.columns; ++c) {
        const size_t at = static_cast<size_t>(r) * screen.columns + c;
        const WORD character = screen.characters[at];
        if (character < kFirstCellCharacter || (screen.attributes[at] & kAttrNonDisplay)) {
          row += ' ';
        } else {
          char bytes8[8];
          const WCHAR unit = character;
          const int length = Utf16_to_utf8(bytes8, sizeof bytes8, &unit, 1);
          row.append(bytes8, static_cast<size_t>(length > 0 ? length : 0));
        }
      }
      rows.push_back(row);
    }
    pages.push_back(rows);
  }
  return pages;
}

class CapturedSessionTest : public ScriptedSignOnTest {
 protected:
  void SetUp() override {
    ScriptedSignOnTest::SetUp();
    capture_ = static_cast<ScreenCapture*>(calloc(1, sizeof(ScreenCapture)));
    capture_->file = INVALID_HANDLE_VALUE;
  }
  void TearDown() override {
    Close_screen_capture_file(capture_);
    free(capture_);
    ScriptedSignOnTest::TearDown();
  }
  // Idle passes, each followed by the capture's look at the screen, as the
  // display update of the active session gives it.
  bool Capture_until(const std::function<bool()>& done) {
    return Idle_until([&] {
      Write_captured_screen(capture_, view_.get());
      return done();
    });
  }
  bool Capture_until_view_shows(const std::string& text) {
    return Capture_until([&] { return qx::test::View_rows(*view_).find(text) != std::string::npos; });
  }
  void Expect_captured(const std::vector<std::vector<std::string>>& pages, const char* page) {
    const std::vector<std::string> recorded = qx::replay::Recorded_page_rows(qx::test::Fixture_file(page));
    std::string kept;
    for (const auto& rows : pages) {
      kept += "----\n";
      for (const std::string& row : rows) kept += row + "\n";
    }
    EXPECT_NE(std::find(pages.begin(), pages.end(), recorded), pages.end()) << page << ", the capture kept:\n" << kept;
  }

  ScreenCapture* capture_ = nullptr;
};

struct RecordedCapture {
  const char* flow;
  const char* terminalType;
  const char* script;
  const char* name;
  const char* last;
  std::vector<const char*> pages;
};

// The whole recorded sign-on captured into a file while a script types it:
// read back and rebuilt from the changed rows, the file holds the pages the
// emulation tests match.
TEST_F(CapturedSessionTest, ACapturedSessionRebuildsTheRecordedPages) {
  const RecordedCapture cases[] = {
      {"tn5250/login.yml", "IBM-3477-FC", "5250", "SignOn", "IBM i Main Menu",
       {"tn5250/login-welcome-screen.html", "tn5250/user-menu-screen.html"}},
      {"tn3270/login.yml", "IBM-3278-2", "3270", "Logon", " READY ",
       {"tn3270/login-welcome-screen.html", "tn3270/login-success-screen.html"}},
  };
  for (const RecordedCapture& c : cases) {
    SCOPED_TRACE(c.flow);
    // The host answers the person as a person types, so its next screen
    // never comes unasked while the test still captures: one that came
    // within a second of the last screen kept, with no key between, would
    // take that screen's place, as a capture keeps it.
    if (!Serve_flow(c.flow, {"--full", "--patience", "120"})) GTEST_FAIL() << kWithoutPython;
    const bool is5250 = std::string(c.script) == "5250";
    Install(is5250 ? qx::test::sign_on::Sign_on_5250("\\capture.log") : qx::test::sign_on::Logon_3270("\\capture.log"),
            c.name);
    if (HasFatalFailure()) return;
    WriteDeviceFile(u"\\Screens.qxtsc", "");
    qx::ui::QueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(Open_screen_capture_file(capture_, u"\\Screens.qxtsc", nullptr));
    Connect(c.terminalType);
    ASSERT_TRUE(Capture_until_view_shows(c.last)) << qx::test::View_rows(*view_) << Peer_output();
    ASSERT_TRUE(Capture_until([] { return Running() == nullptr; })) << Peer_output();
    Close_screen_capture_file(capture_);
    const auto pages = Captured_pages(ReadDeviceFile(u"\\Screens.qxtsc"));
    EXPECT_GE(pages.size(), 2u);
    for (const char* page : c.pages) Expect_captured(pages, page);
    // The next flow on a fresh connection.
    Telnet_close_session(0, 1, 0);
    Free_all_scripts();
    peer_.Stop();
    qx::ui::ResetMessageBoxes();
  }
}

// A person captures the sign-on: a check of the "Sign On" screen, the keys
// typed through the key path, Stop and a name in the sheet. The saved
// SCRIPTS.BIN then signs on by itself in a fresh session.
TEST_F(CapturedSessionTest, ACapturedSignOnSignsOnAgain) {
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  HMODULE module = qx::test::Load_built_resource_module(
      [this](const char16_t* path, const std::string& bytes) { WriteDeviceFile(path, bytes); });
  ASSERT_NE(module, nullptr);
  WriteDeviceFile(u"\\SCRIPTS.BIN", "");
  Load_scripts_file(u"\\SCRIPTS.BIN", 1);
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until([] { return g_abSessionConnected[0] != 0; }));

  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_CAPTURE_SCREEN_CHECK), [](HWND dialog) {
    for (int i = 0; i < qx::ui::ItemCount(dialog, IDC_CAPTURE_SCREEN_TEXTS); ++i) {
      const std::u16string text = qx::ui::ItemText(dialog, IDC_CAPTURE_SCREEN_TEXTS, i);
      if (text.size() > 7 && text.compare(text.size() - 7, 7, u"Sign On") == 0)
        qx::ui::ChooseItem(dialog, IDC_CAPTURE_SCREEN_TEXTS, i);
    }
    qx::ui::ClickButton(dialog, IDOK);
  });
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Start_script_capture(0);
  ASSERT_TRUE(Script_capture_active(0));
  for (char character : std::string("TESTUSR")) ASSERT_EQ(AddKey(static_cast<WORD>(character)), 1);
  ASSERT_EQ(AddKey(0x000D), 1);  // Field Exit
  for (char character : std::string("TESTPSW")) ASSERT_EQ(AddKey(static_cast<WORD>(character)), 1);
  ASSERT_EQ(AddKey(0x000A), 1);  // Enter
  Idle_until_keys_taken();
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [](HWND sheet) {
    qx::ui::SelectPage(sheet, 0);
    qx::ui::SetControlText(qx::ui::CurrentPage(sheet), 1208, u"CapturedSignOn");
    qx::ui::ClickButton(sheet, IDOK);
  });
  Stop_script_capture(0);
  ASSERT_FALSE(Script_capture_active(0));
  FreeLibrary(module);
  g_hResInstance = nullptr;

  // A fresh session, with the scripts as SCRIPTS.BIN holds them.
  Telnet_close_session(0, 1, 0);
  Free_all_scripts();
  peer_.Stop();
  Load_scripts_file(u"\\SCRIPTS.BIN", 1);
  ASSERT_NE(g_pLoadedScripts, nullptr);
  ASSERT_STREQ(g_pLoadedScripts->name, "CapturedSignOn");
  EXPECT_TRUE(g_pLoadedScripts->runOnScreenUpdate);
  std::vector<std::string> typed;
  for (const QX_Macro_Action* action = g_pLoadedScripts->actions; action; action = action->next) {
    if (action->code == qx::test::sign_on::kKeypressString) typed.push_back(action->values[0].payload.text);
    if (action->code == qx::test::sign_on::kKeypressKey) typed.push_back(std::to_string(action->values[0].payload.number));
  }
  EXPECT_EQ(typed, (std::vector<std::string>{"TESTUSR", std::to_string(qx::test::sign_on::k5250FieldExit), "TESTPSW",
                                             std::to_string(qx::test::sign_on::k5250EnterSend)}));
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(qx::test::Shown_rows(*view_),
            qx::replay::Recorded_page_rows(qx::test::Fixture_file("tn5250/user-menu-screen.html")))
      << qx::test::View_rows(*view_);
}

}  // namespace
