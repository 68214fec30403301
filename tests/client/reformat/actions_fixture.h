// The reformatter's actions on the recorded 5250 sign-on screen: REFORMAT.BIN
// loaded from the program folder, scripts built in memory and loaded as if
// read from SCRIPTS.BIN, the session connected for them, the manual clock,
// the test window as the terminal window, and what the actions did read
// back: keys typed (from the key log), message boxes, scripts started.
#pragma once

#include <string>
#include <vector>

#include "client/reformat/local_actions.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_actions.h"
#include "client/script/script_activation.h"
#include "client/script/script_instance.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/key_queue.h"
#include "client/shell/startup.h"
#include "platform/ui/messagebox.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/reformat/speech_fakes.h"
#include "tests/shared/reformat/reformat_fixture.h"
#include "tests/shared/script/script_builder.h"

namespace qx::test {

constexpr const char16_t* kReformatFile = u"\\Program Files\\Sablirox\\REFORMAT.BIN";
// The sign-on screen's test: "Sign On" at row 0, column 35.
inline std::string Sign_on_test() { return reformat::Text_matches(0, 35, u"Sign On"); }

class ReformatActionsTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseManualClock(1700000000000LL, 5000);
    Reset_reformat_runtime();
    Reset_beep_counts();
    Reset_key_queue();
    qx::ui::ResetMessageBoxes();
    savedTerminal_ = g_hTerminalWnd;
    g_hTerminalWnd = window_;
  }
  void TearDown() override {
    Reset_reformat_runtime();
    Free_all_scripts();
    Set_session_connected(0, 0);
    g_hTerminalWnd = savedTerminal_;
    HostViewTest::TearDown();
  }

  int Load(const std::string& bytes) {
    WriteDeviceFile(kReformatFile, bytes);
    return Load_reformat_file(kReformatFile);
  }
  // The recorded sign-on screen of a connected 5250 session.
  void Sign_on() {
    StartSession(EMULATION_5250, kTerminalType5250);
    Set_session_connected(0, 1);
    ReplayFlow("tn5250/login.yml", true, 4);
  }
  // The sign-on screen shown: a screen of the file may be entered.
  void Show_sign_on() {
    Sign_on();
    Display();
  }
  // A script joins the loaded ones.
  QX_Macro* Add_script(ScriptBuilder& builder) {
    QX_Macro* script = builder.Take().release();
    QX_Macro** tail = &g_pLoadedScripts;
    while (*tail) tail = &(*tail)->next;
    *tail = script;
    return script;
  }
  // A script of that name that runs until cancelled, or ends at once.
  QX_Macro* Add_script(const char* name, bool endless = false) {
    ScriptBuilder script(name);
    if (endless) {
      Set_boolean(script.Action(13)->values[0], true);  // While TRUE
      Set_text(script.Action(1)->values[0], "tick");    // Comment
      script.Action(15);                                // End_While
    }
    script.Action(4);  // Return
    return Add_script(script);
  }
  // The scripts running in session 0, by name, slot order.
  static std::vector<std::string> Running() {
    std::vector<std::string> names;
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
      if (const QX_Macro_Instance* instance = g_apScriptSlots[Script_slot_index(0, slot)])
        names.push_back(instance->script->name);
    return names;
  }
  // The value of a string variable of the script running in that slot.
  static std::string Variable_text(int slot, const char* name) {
    QX_Macro_Instance* instance = g_apScriptSlots[Script_slot_index(0, slot)];
    if (!instance) return "(no script)";
    const QX_Macro_Variable* variable = Find_script_variable(instance->script->strings, name);
    const ScriptStringValue* value = variable ? Find_string_slot(instance, variable) : nullptr;
    return value ? value->text : "(no variable)";
  }
  // Scheduler passes until the session's scripts ended.
  static void End_scripts() {
    for (int pass = 0; pass < 10; ++pass) Run_session_scripts(1);
  }
  static void Cancel_scripts() {
    Cancel_session_scripts(0, nullptr, nullptr);
    End_scripts();
  }

  // The message boxes shown since the last call, as "caption: text".
  static std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const qx::ui::MessageBoxRecord& box : qx::ui::TakeMessageBoxes())
      boxes.push_back(Narrow(box.caption) + ": " + Narrow(box.text));
    return boxes;
  }
  static std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
  }

  // What was typed since the last call, from the key log: "U61" for a
  // character through AddUnicodeKey, "K0D" for a key code through AddKey
  // (hexadecimal, without leading zeros), separated by blanks.
  std::string Typed() {
    const std::string log = Log();
    std::string typed;
    std::string pendingUnicode;
    for (size_t at = log.find("Add", logRead_); at != std::string::npos; at = log.find("Add", at + 1)) {
      unsigned value = 0;
      if (std::sscanf(log.c_str() + at, "AddUnicodeKey(0x%x)", &value) == 1) {
        typed += (typed.empty() ? "" : " ") + Hex("U", value);
        pendingUnicode = Hex("", value);
      } else if (std::sscanf(log.c_str() + at, "AddKey(0x%x)", &value) == 1) {
        // A character below 0x80 goes on through AddKey.
        if (pendingUnicode != Hex("", value)) typed += (typed.empty() ? "" : " ") + Hex("K", value);
        pendingUnicode.clear();
      }
    }
    logRead_ = log.size();
    return typed;
  }
  static std::string Hex(const char* prefix, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%X", prefix, value);
    return text;
  }
  void Skip_log() {
    Typed();
    logRead_ = Log().size();
  }

  size_t logRead_ = 0;
  HWND savedTerminal_ = nullptr;
};

// The same with a speaker the tests script, for the sign-on screen
// recognised with support actions.
class ReformatSpeechTest : public ReformatActionsTest {
 protected:
  using Said = std::vector<std::string>;

  // The sign-on screen recognised with these support actions (and speech
  // results).
  void Enter_with(const std::vector<std::string>& actions, const std::vector<std::string>& results = {}) {
    using namespace reformat;
    ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                         Verification({Sign_on_test()}), Support(actions),
                         results.empty() ? std::string() : Speech_results(results), End()})),
              1);
    if (Get_session_record(0)->type != EMULATION_5250) Sign_on();
    Display();
    ASSERT_TRUE(Reformatted_screen_active());
  }
  // What the speaker was told since the last call; the speaker is idle
  // again.
  Said Heard() {
    Said said = std::move(speaker_.said);
    speaker_.said.clear();
    speaker_.busy = false;
    return said;
  }
  // Idle steps of the support actions.
  static void Step(int count = 1) {
    for (int i = 0; i < count; ++i) Continue_screen_actions();
  }

  FakeSpeaker speaker_;
};

}  // namespace qx::test
