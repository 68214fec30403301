// What the executor hands an action once its arguments are evaluated and
// checked, and the functions that perform the actions, one per family.
// Each returns an executor result (script_executor.h) and leaves its
// result, when it has one, in `result`.
#pragma once

#include <cstdio>

#include "client/script/script_instance.h"
#include "client/script/script_state.h"

struct ScriptActionCall {
  QX_Macro_Instance* instance;
  QX_Macro_Action* action;
  ScriptEvaluatedValue* arguments;  // argumentCount evaluated values
  int argumentCount;
  ScriptEvaluatedValue* result;     // cleared before the action runs
  int session;
  int slot;    // 0-9 in the session
  int indent;  // of the action's own log line
  // A jump: the action to go on with (none: the end of the script).
  // Without one the next action of the list follows.
  bool jumped;
  QX_Macro_Action* jumpTarget;

  FILE* Log() const { return instance->logFile; }
  int SlotIndex() const { return Script_slot_index(session, slot); }
  void JumpTo(QX_Macro_Action* target) {
    jumped = true;
    jumpTarget = target;
  }
};

// The language itself: Blank_Line, Comment, Goto, Label, If, If_Not, Else,
// End_If, While, While_Not, End_While, Continue, Break, Switch, Case,
// Default, End_Switch.
int Perform_flow_action(ScriptActionCall& call);
// Return, Abort, Abort_All, Disconnect, Exit_Application.
int Perform_ending_action(ScriptActionCall& call);
// Call, with its variable exchange.
int Perform_call_action(ScriptActionCall& call);

// The families of the other actions.
// Dialogs, messages, sounds, waits and the script's log.
int Perform_dialog_action(ScriptActionCall& call);
// Booleans, strings, numbers and bits.
int Perform_value_action(ScriptActionCall& call);
// Screen, keys, fields, buttons and the device.
int Perform_device_action(ScriptActionCall& call);
// Speech, WEB, printer, programs and the other scripts.
int Perform_service_action(ScriptActionCall& call);
// A code the executor does not know: logs "Action value %d not supported -
// Aborting!" and aborts (5).
int Perform_unknown_action(ScriptActionCall& call);

// A message box an action shows and waits for, through the slot's request
// (the action runs again until it is answered). `Show_action_box` starts it
// and returns 2 (wait), or 5 when neither the monitor nor a thread of its
// own can show it.
int Show_action_box(ScriptActionCall& call, const WCHAR* text, const WCHAR* caption, UINT style);
// The box this very action asked for: -1 none, 0 not answered yet, 1
// answered (the button in `pressed`; the request is freed and the slot's
// entry cleared).
int Take_action_box_answer(ScriptActionCall& call, int* pressed);

// Texts as the character actions see them: UTF-16 units of the UTF-8 text,
// at most 4300; and back to UTF-8 (at most 4299 bytes, never half a
// character) as the action's string result.
constexpr int kScriptUnitsMax = 4300;
int Script_text_units(const char* text, WCHAR* units);  // units[kScriptUnitsMax + 1]
void Set_result_units(ScriptActionCall& call, const WCHAR* units, int count);
// A text in the session's display code page as the action's string.
void Set_result_display_text(ScriptActionCall& call, const char* bytes, int length);
