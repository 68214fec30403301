// The executor: one action of a running script at a time. It evaluates the
// action's argument values, checks their types against the action table,
// warns about actions that mean nothing in a WEB session, performs the
// action, logs what it did to the script's log, assigns the result and
// says how the scheduler goes on.
#pragma once

#include "client/script/script_instance.h"

// Results of Execute_script_action.
enum ScriptResult : int {
  SCRIPT_NEXT = 0,        // go on with the next action
  SCRIPT_YIELD = 1,       // go on, but end this script's turn
  SCRIPT_WAIT = 2,        // execute the same action again later
  SCRIPT_CALLED = 3,      // a Call started: the called script runs in the slot
  SCRIPT_END = 4,         // this script ends
  SCRIPT_ABORT = 5,       // every script of the session ends
  SCRIPT_DISCONNECT = 6,  // the same, and the session is disconnected
};

// Results of Evaluate_script_value.
enum ScriptEvaluation : int { EVALUATION_DONE = 0, EVALUATION_FAILED = 1, EVALUATION_WAIT = 2 };

// Executes `action` (none: the script's first action) of the instance in
// slot `slot` (0-9) of the session. `next` receives the action to go on
// with (none at the end of the script), `value` the action's result. The
// scheduler calls it with indent 0; value evaluation calls it for nested
// actions, deeper.
int Execute_script_action(QX_Macro_Instance* instance, QX_Macro_Action* action,
                          QX_Macro_Action** next, ScriptEvaluatedValue* value, int session,
                          int slot, int indent);
// Evaluates one value into `out` (cleared first), logging it at `indent`
// under `label`.
int Evaluate_script_value(QX_Macro_Instance* instance, const QX_Macro_Value* value,
                          ScriptEvaluatedValue* out, int session, int slot, int indent,
                          const char* label);

// "TRUE" or "FALSE".
inline const char* Script_boolean_text(int value) { return value ? "TRUE" : "FALSE"; }

// Test control: the log's time stamps leave out the milliseconds again
// until a time with nonzero milliseconds is seen.
void Reset_script_time_stamps();
