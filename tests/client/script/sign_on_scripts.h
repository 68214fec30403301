// Scripts that sign on to the recorded hosts as a person would: a
// run-at-connect script waits for each screen (While_Not Search_Screen,
// Wait_For_Screen_Update and its timed form), types with Keypress_String and
// named Keypress_Key keys, and logs what it does from its first action.
#pragma once

#include <string>

#include "shared/script/scripts_file.h"
#include "tests/shared/script/script_builder.h"

namespace qx::test::sign_on {

enum Code : uint32_t {
  kReturnAction = 4, kWhileNot = 14, kEndWhile = 15, kKeypressString = 19, kKeypressKey = 20,
  kWaitForUpdate = 26, kLoggingOn = 28, kLoggingOff = 29, kSearchScreen = 56, kWaitWithTimeout = 158,
};
// Keypress_Key values: the terminal type index in the top byte (0 a 5250
// type, 10 a 3270 type), the key's name id below.
constexpr int32_t k5250FieldExit = 0x0001001B;
constexpr int32_t k5250EnterSend = 0x00010018;
constexpr int32_t k3270Backtab = 0x0A01000D;
constexpr int32_t k3270EnterSend = 0x0A010018;

// Waits until the screen shows the text: a screen update at a time, or
// (timed) at most 20 s each.
inline void Wait_for_text(ScriptBuilder& script, const char* text, bool timed) {
  QX_Macro_Action* loop = script.Action(kWhileNot);
  QX_Macro_Action* search = Set_nested(loop->values[0], kSearchScreen);
  Set_text(search->values[0], text);
  Set_number(search->values[1], 1);
  Set_number(search->values[2], 0);
  Set_boolean(search->values[3], false);
  if (timed) {
    Set_number(script.Action(kWaitWithTimeout)->values[0], 20000);
  } else {
    script.Action(kWaitForUpdate);
  }
  script.Action(kEndWhile);
}
inline void Type(ScriptBuilder& script, const char* text) { Set_text(script.Action(kKeypressString)->values[0], text); }
inline void Press(ScriptBuilder& script, int32_t key) { Set_number(script.Action(kKeypressKey)->values[0], key); }

// Makes the script run at connect, log to `log` (a device path) from its
// first action and stop logging at its end; the bytes of a SCRIPTS.BIN
// that holds it (empty when it cannot be written).
inline std::string Scripts_file_of(ScriptBuilder& script, const char* log) {
  script->runAtConnect = 1;
  script.Action(kLoggingOff);
  script.Action(kReturnAction);
  QX_Macro_Action* on = New_script_action();
  on->code = kLoggingOn;
  Set_text(on->values[0], log);
  Set_boolean(on->values[1], true);
  on->next = script->actions;
  script->actions = on;
  std::string bytes;
  return Append_script_record(bytes, script.get()) ? bytes : std::string();
}

// The recorded 5250 sign-on: the user, Field Exit, the password, Enter.
inline std::string Sign_on_5250(const char* log) {
  ScriptBuilder script("SignOn");
  Wait_for_text(script, "Sign On", false);
  Type(script, "TESTUSR");
  Press(script, k5250FieldExit);
  Type(script, "TESTPSW");
  Press(script, k5250EnterSend);
  Wait_for_text(script, "IBM i Main Menu", true);
  return Scripts_file_of(script, log);
}

// The recorded 3270 logon: Back Tab, the user, Enter, the password, Enter.
inline std::string Logon_3270(const char* log) {
  ScriptBuilder script("Logon");
  Wait_for_text(script, "ENTER USERID", false);
  Press(script, k3270Backtab);
  Type(script, "testusr");
  Press(script, k3270EnterSend);
  Wait_for_text(script, "TSO/E LOGON", true);
  Type(script, "testpsw");
  Press(script, k3270EnterSend);
  Wait_for_text(script, " READY ", true);
  return Scripts_file_of(script, log);
}

}  // namespace qx::test::sign_on
