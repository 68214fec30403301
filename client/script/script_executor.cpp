/*
 * Runs one script action at a time and evaluates the values it takes. Execute and
 * Evaluate_script_value call each other, since an argument may itself be an action whose result
 * fills that argument. Execute evaluates and checks the arguments, lets Perform choose the handler
 * by code, then checks, logs and assigns the result and names the next action. An action that
 * waits for the user returns SCRIPT_WAIT up through the nesting and is run again later; the
 * arguments kept in its request then replace a second evaluation. Each step goes to the instance's
 * log, indented by its depth.
 */
#include "client/script/script_executor.h"

#include <memory>
#include <new>

#include "client/net/tcp_session.h"
#include "client/script/script_actions.h"
#include "client/script/script_log.h"
#include "client/script/script_requests.h"
#include "client/script/script_state.h"
#include "client/script/script_values.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/script/action_table.h"

namespace {

// One flag for the logs of all instances: set by the first non-zero millisecond value, cleared by
// Reset_script_time_stamps.
bool g_millisecondsSeen = false;

enum ActionFamily { FLOW, ENDING, CALL, DIALOG, VALUE, DEVICE, SERVICE };

struct FamilyRange {
  uint32_t first;
  uint32_t last;
  ActionFamily family;
};

// Every code 0-182 in exactly one range.
constexpr FamilyRange kFamilies[] = {
    {0, 3, FLOW},        {4, 8, ENDING},      {9, 17, FLOW},       {18, 18, DIALOG},
    {19, 22, DEVICE},    {23, 29, DIALOG},    {30, 30, CALL},      {31, 34, DEVICE},
    {35, 53, VALUE},     {54, 55, DIALOG},    {56, 64, DEVICE},    {65, 81, VALUE},
    {82, 85, DIALOG},    {86, 86, VALUE},     {87, 94, DEVICE},    {95, 95, DIALOG},
    {96, 108, VALUE},    {109, 109, DIALOG},  {110, 110, VALUE},   {111, 130, DEVICE},
    {131, 131, DIALOG},  {132, 135, DEVICE},  {136, 157, SERVICE}, {158, 158, DIALOG},
    {159, 159, DEVICE},  {160, 160, SERVICE}, {161, 164, DEVICE},  {165, 170, SERVICE},
    {171, 174, VALUE},   {175, 175, SERVICE}, {176, 179, FLOW},    {180, 180, DEVICE},
    {181, 182, SERVICE},
};

// Both ends belong to a range: code 109 meets {109, 109, DIALOG} and goes to
// Perform_dialog_action, while 183 meets none and aborts as unknown. A new action code needs a
// range in the table as well as a case in its family's handler.
int Perform(ScriptActionCall& call) {
  const uint32_t code = call.action->code;
  for (const FamilyRange& range : kFamilies) {
    if (code < range.first || code > range.last) continue;
    switch (range.family) {
      case FLOW: return Perform_flow_action(call);
      case ENDING: return Perform_ending_action(call);
      case CALL: return Perform_call_action(call);
      case DIALOG: return Perform_dialog_action(call);
      case VALUE: return Perform_value_action(call);
      case DEVICE: return Perform_device_action(call);
      case SERVICE: return Perform_service_action(call);
    }
  }
  return Perform_unknown_action(call);
}

void Log_time_stamp(FILE* log) {
  if (!log) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // On a clock without milliseconds the fraction would read .000 on every stamp, so it is left out
  // until a non-zero value turns up. From then on a true 0 is printed as well.
  if (now.wMilliseconds) g_millisecondsSeen = true;
  if (g_millisecondsSeen) {
    Script_log(log, 0, "[%04u-%02u-%02u %02u:%02u:%02u.%03u]", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  } else {
    Script_log(log, 0, "[%04u-%02u-%02u %02u:%02u:%02u]", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
  }
}

// The actions that read the host screen, which a WEB session has not.
bool Reads_host_screen(uint32_t code) {
  switch (code) {
    case 22: case 56: case 59: case 60: case 61: case 87: case 88: case 89: case 90:
      return true;
    default:
      return false;
  }
}

// 0 to go on, 4 when the user ended the script.
int Web_warning(const ScriptActionCall& call, const char* name) {
  const TcpSocketRecord* record = Get_socket_record(call.session);
  QX_Macro_Instance* instance = call.instance;
  // The switch is kept in the instance, so a No silences the warning for later actions of that
  // instance and not for other scripts.
  if (!record || !record->web_session || instance->noWebWarnings || !Reads_host_screen(call.action->code))
    return SCRIPT_NEXT;
  WCHAR text[512];
  StringCchPrintfW(text, std::size(text),
                   u"The action \"%hs\" is not valid when using WEB emulation.\n\n"
                   u"Select \"Yes\" to continue executing the script with warnings.\n"
                   u"Select \"No\" to continue executing the script without warnings.\n"
                   u"Select \"Cancel\" to exit the script.",
                   name);
  // The answer comes back from this call itself, unlike those of the dialog actions, so the action
  // need not wait and run again. Cancel is the default button.
  const int answer = Message_box(Get_terminal_window(), text, u"WEB Emulation Warning",
                                 MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3);
  if (answer == IDYES) {
    Script_log(call.Log(), call.indent + 1, "User Ignored WEB Emulation Warning.");
    return SCRIPT_NEXT;
  }
  // Reached for No and for Cancel, and also when the box returned something else; whatever is
  // neither Yes nor No ends the script.
  instance->noWebWarnings = 1;
  if (answer == IDNO) {
    Script_log(call.Log(), call.indent + 1, "User Turned Off WEB Emulation Warnings.");
    return SCRIPT_NEXT;
  }
  Script_log(call.Log(), call.indent + 1, "User Aborted Script After WEB Emulation Warning.");
  return SCRIPT_END;
}

// The arguments saved by the slot's pending request when this very action
// made it; false when it has none.
bool Saved_arguments(const ScriptActionCall& call, ScriptEvaluatedValue* arguments, int count) {
  // A slot outside the session's range has no place in the request arrays, so they must not be
  // indexed with it.
  if (call.slot < 0 || call.slot >= kScriptSlotsPerSession) return false;
  const ScriptEvaluatedValue* saved = nullptr;
  int savedCount = 0;
  if (const ScriptMessageBoxRequest* box = g_apScriptMessageBoxes[call.SlotIndex()];
      box && box->action == call.action) {
    saved = box->arguments;
    savedCount = box->argumentCount;
  } else if (const ScriptInputRequest* input = g_apScriptInputs[call.SlotIndex()];
             input && input->action == call.action) {
    saved = input->arguments;
    savedCount = input->argumentCount;
  } else {
    return false;
  }
  // Arguments beyond the saved ones keep their cleared values.
  for (int i = 0; i < count && i < savedCount; ++i) arguments[i] = saved[i];
  return true;
}

// An argument the action may go without: Return's value, and the
// temporary settings of Speech_From_Text.
bool Absent_optional(const ScriptActionCall& call, int index) {
  if (call.action->values[index].valueKind != VALUE_NONE) return false;
  const uint32_t code = call.action->code;
  return code == ACTION_RETURN || (code == ACTION_SPEECH_FROM_TEXT && index == 2);
}

// 0, or 2 or 5 to return at once.
int Evaluate_arguments(ScriptActionCall& call, const ScriptActionInfo& info) {
  // Arguments that are skipped below must read as empty, not as whatever the fresh array held.
  for (int i = 0; i < call.argumentCount; ++i) Clear_evaluated_value(&call.arguments[i]);
  // On the second pass of a waiting action the saved values are taken as they are, so nested
  // actions are not performed again.
  if (Saved_arguments(call, call.arguments, call.argumentCount)) return SCRIPT_NEXT;
  const uint32_t code = call.action->code;
  for (int i = 0; i < call.argumentCount; ++i) {
    // Just the first argument of a call is evaluated here; the others keep their cleared values.
    if (code == ACTION_CALL && i > 0) break;
    if (Absent_optional(call, i)) continue;
    const char* name = info.argumentNames[i] ? info.argumentNames[i] : "";
    const int evaluated = Evaluate_script_value(call.instance, &call.action->values[i], &call.arguments[i],
                                                call.session, call.slot, call.indent + 1, name);
    // An inner action is waiting. The outer one gives up this pass before its handler is reached
    // and is run again later.
    if (evaluated == EVALUATION_WAIT) return SCRIPT_WAIT;
    if (evaluated != EVALUATION_DONE) {
      Script_log(call.Log(), call.indent + 1, "Error Getting Value \"%s\" - Aborting!", name);
      return SCRIPT_ABORT;
    }
  }
  return SCRIPT_NEXT;
}

// Values are never converted: each must be of a type its argument allows.
bool Argument_types_fit(const ScriptActionCall& call, const uint32_t* types) {
  const uint32_t code = call.action->code;
  for (int i = 0; i < call.argumentCount; ++i) {
    // Types are bit flags. An argument that allows two types has both bits set in types[i], and
    // one bit in common within the mask is enough.
    if (call.arguments[i].type & types[i] & VALUE_TYPE_MASK) continue;
    // An empty value after the first argument ends the list of a call, so nothing behind it is
    // checked.
    if (code == ACTION_CALL && i > 0 && call.action->values[i].valueKind == VALUE_NONE) return true;
    // Return passes with whatever type its value has, or with none.
    if (code == ACTION_RETURN) return true;
    if (Absent_optional(call, i)) continue;
    Script_log(call.Log(), call.indent + 1, "Value %d is the wrong type - Aborting!", i + 1);
    return false;
  }
  return true;
}

void Log_result(FILE* log, int indent, const ScriptEvaluatedValue& value) {
  switch (value.type) {
    case kEvaluatedString:
      Script_log(log, indent, "String Returned: \"%s\"", value.text);
      break;
    case kEvaluatedNumber:
      Script_log(log, indent, "Number Returned: %d", value.number);
      break;
    case kEvaluatedBoolean:
      Script_log(log, indent, "Boolean Returned: %s", Script_boolean_text(value.boolean));
      break;
    default:
      break;
  }
}

// The type of the value must agree with the kind of the variable, and the instance must hold a
// slot for it. If not, the failure is logged and the script goes on, since the caller learns
// nothing of it.
void Assign_result(const ScriptActionCall& call, const ScriptEvaluatedValue& value) {
  QX_Macro_Variable* variable = call.action->assigned;
  bool assigned = false;
  if (value.type == kEvaluatedString && variable->kind == SCRIPT_NODE_STRING_VARIABLE) {
    if (ScriptStringValue* slot = Find_string_slot(call.instance, variable)) {
      Set_string_value(slot, value.text, kScriptTextMax);
      assigned = true;
    }
  } else if (value.type == kEvaluatedNumber && variable->kind == SCRIPT_NODE_NUMBER_VARIABLE) {
    if (ScriptNumberValue* slot = Find_number_slot(call.instance, variable)) {
      Set_number_value(slot, value.number);
      assigned = true;
    }
  } else if (value.type == kEvaluatedBoolean && variable->kind == SCRIPT_NODE_BOOLEAN_VARIABLE) {
    if (ScriptBooleanValue* slot = Find_boolean_slot(call.instance, variable)) {
      Set_boolean_value(slot, value.boolean);
      assigned = true;
    }
  }
  Script_log(call.Log(), call.indent + 1,
             assigned ? "Value assigned to variable %s" : "Unable to assign value to variable %s",
             variable->name);
}

// The common path of top-level and nested actions. *next is set just on the way out at the end; a
// wait, a stop or an abort leaves it null. jumped may be null and tells a nested caller that the
// action moved the script's position.
int Execute(QX_Macro_Instance* instance, QX_Macro_Action* action, QX_Macro_Action** next,
            ScriptEvaluatedValue* value, int session, int slot, int indent, bool* jumped) {
  if (!instance || !next || !value) {
    if (instance) Script_log(instance->logFile, indent, "PerformAction Internal Error - Aborting!");
    return SCRIPT_ABORT;
  }
  *next = nullptr;
  // A null action means the start of the script. A script without actions still has none after
  // this and aborts below.
  if (!action && instance->script) action = instance->script->actions;
  if (!action) {
    Script_log(instance->logFile, indent, "PerformAction Internal Error - Aborting!");
    return SCRIPT_ABORT;
  }

  const ScriptActionInfo* info = Script_action_info(action->code);
  // Nested actions have an indent above 0 and go under the time stamp of the outermost one.
  if (indent == 0) Log_time_stamp(instance->logFile);
  Script_log(instance->logFile, indent, "Action \"%s\":", info ? info->name : "Unknown");

  uint32_t resultType = 0;
  uint32_t types[kScriptValueCount] = {};
  // A code without a table entry gets no arguments and skips the checks below, so it is left to
  // Perform to deal with it.
  const int count = info ? Get_action_signature(action->code, &resultType, types) : 0;
  // On the heap because Execute recurses: on the stack, each nesting level would add
  // kScriptValueCount values. With nothrow a failed allocation becomes a logged abort instead of
  // an exception.
  std::unique_ptr<ScriptEvaluatedValue[]> arguments(
      new (std::nothrow) ScriptEvaluatedValue[kScriptValueCount]);
  if (!arguments) {
    Script_log(instance->logFile, indent + 1, "Out of memory!");
    return SCRIPT_ABORT;
  }
  ScriptActionCall call{instance, action, arguments.get(), count, value, session, slot, indent,
                        false, nullptr};
  Clear_evaluated_value(value);
  if (info) {
    // The order matters: the types can be checked once the values are there, and the user is asked
    // about WEB emulation last, so not for an action that would abort anyway.
    if (const int stop = Evaluate_arguments(call, *info)) return stop;
    if (!Argument_types_fit(call, types)) return SCRIPT_ABORT;
    if (const int stop = Web_warning(call, info->name)) return stop;
  }

  const int result = Perform(call);
  FILE* log = instance->logFile;  // the action may have opened or closed it
  // The result is not looked at and *next stays null, because the action is not finished; its
  // handler sees the answer on a later pass.
  if (result == SCRIPT_WAIT) {
    Script_log(log, indent + 1, "Waiting for a response from the user.");
    Script_log(log, 0, "");
    return result;
  }
  // SCRIPT_END and the codes above it stop the script, so nothing is checked, logged or assigned
  // for them.
  if (result >= SCRIPT_END) return result;
  // The handler must leave exactly the type that the signature names, so a handler that forgets
  // its result is caught here. A call is exempt from this and from the assignment below.
  if (action->code != ACTION_CALL && (value->type & VALUE_TYPE_MASK) != (resultType & VALUE_TYPE_MASK)) {
    Script_log(log, indent + 1, "Wrong type returned by the action - Aborting!");
    return SCRIPT_ABORT;
  }
  Log_result(log, indent + 1, *value);
  if (action->assigned && action->code != ACTION_CALL) Assign_result(call, *value);
  Script_log(log, 0, "");
  *next = call.jumped ? call.jumpTarget : action->next;
  // A jump has replaced the action's own successor in *next; the flag lets Evaluate_script_value
  // refuse that for a nested action.
  if (jumped) *jumped = call.jumped;
  return result;
}

}  // namespace

// At this level a jump is allowed and *next already holds its target, so the flag is not asked
// for.
int Execute_script_action(QX_Macro_Instance* instance, QX_Macro_Action* action,
                          QX_Macro_Action** next, ScriptEvaluatedValue* value, int session,
                          int slot, int indent) {
  return Execute(instance, action, next, value, session, slot, indent, nullptr);
}

// Constants are copied, variables are looked up in the instance and actions are performed, with
// out serving as their result buffer. A variable without a slot leaves the switch for the error
// line at the end.
int Evaluate_script_value(QX_Macro_Instance* instance, const QX_Macro_Value* value,
                          ScriptEvaluatedValue* out, int session, int slot, int indent,
                          const char* label) {
  if (!instance || !value || !out) return EVALUATION_FAILED;
  Clear_evaluated_value(out);
  FILE* log = instance->logFile;
  if (!label) label = "";
  switch (value->valueKind) {
    case VALUE_CONSTANT_STRING:
      Set_evaluated_text(out, value->payload.text);
      Script_log(log, indent, "\"%s\" - Constant String: \"%s\"", label, out->text);
      return EVALUATION_DONE;
    case VALUE_CONSTANT_NUMBER:
      Set_evaluated_number(out, value->payload.number);
      Script_log(log, indent, "\"%s\" - Constant Number: %d", label, out->number);
      return EVALUATION_DONE;
    case VALUE_CONSTANT_BOOLEAN:
      Set_evaluated_boolean(out, value->payload.boolean);
      Script_log(log, indent, "\"%s\" - Constant Boolean: %s", label, Script_boolean_text(out->boolean));
      return EVALUATION_DONE;
    case VALUE_STRING_VARIABLE:
      if (ScriptStringValue* slotValue = Find_string_slot(instance, value->payload.variable)) {
        Set_evaluated_text(out, Get_string_value(slotValue));
        Script_log(log, indent, "\"%s\" - Variable (%s) String: \"%s\"", label,
                   value->payload.variable->name, out->text);
        return EVALUATION_DONE;
      }
      break;
    case VALUE_NUMBER_VARIABLE:
      if (ScriptNumberValue* slotValue = Find_number_slot(instance, value->payload.variable)) {
        Set_evaluated_number(out, Get_number_value(slotValue));
        Script_log(log, indent, "\"%s\" - Variable (%s) Number: %d", label,
                   value->payload.variable->name, out->number);
        return EVALUATION_DONE;
      }
      break;
    case VALUE_BOOLEAN_VARIABLE:
      if (ScriptBooleanValue* slotValue = Find_boolean_slot(instance, value->payload.variable)) {
        Set_evaluated_boolean(out, Get_boolean_value(slotValue));
        Script_log(log, indent, "\"%s\" - Variable (%s) Boolean: %s", label,
                   value->payload.variable->name, Script_boolean_text(out->boolean));
        return EVALUATION_DONE;
      }
      break;
    case VALUE_STRING_ACTION:
    case VALUE_NUMBER_ACTION:
    case VALUE_BOOLEAN_ACTION: {
      // A value sits one level below its action, a nested action one more.
      if ((indent + 1) / 2 > kScriptNestingLimit) {
        // The arguments of a top-level action have indent 1 and count as level (1 + 1) / 2 = 1.
        // Those of an action nested in them have indent 3 and count as level 2. The limit also
        // bounds the recursion between this method and Execute.
        Script_log(log, indent, "\"%s\" - ERROR: Actions nested more than %d levels deep", label,
                   kScriptNestingLimit);
        return EVALUATION_FAILED;
      }
      Script_log(log, indent, "\"%s\" - Getting Value From Action:", label);
      QX_Macro_Action* next = nullptr;
      bool jumped = false;
      const int result = value->payload.action
                             ? Execute(instance, value->payload.action, &next, out, session, slot,
                                       indent + 1, &jumped)
                             : SCRIPT_ABORT;
      // The wait is passed up so that the outer action is run again and comes back here for the
      // answer.
      if (result == SCRIPT_WAIT) return EVALUATION_WAIT;
      // A nested action must finish with SCRIPT_NEXT and leave the script's position alone.
      // Everything else fails, so a nested SCRIPT_END reaches the outer action as a failed
      // argument and becomes SCRIPT_ABORT there.
      if (result == SCRIPT_NEXT && !jumped) return EVALUATION_DONE;
      // The file is read from the instance again because the nested action may have closed or
      // replaced the log that was fetched at the start.
      Script_log(instance->logFile, indent, "Error Performing Action");
      return EVALUATION_FAILED;
    }
    default:
      Script_log(log, indent, "\"%s\" - ERROR: Invalid Value Type %d", label, value->valueKind);
      return EVALUATION_FAILED;
  }
  Script_log(log, indent, "\"%s\" - ERROR: Variable Not Found!", label);
  return EVALUATION_FAILED;
}

// Also the way out for a family handler, such as Perform_dialog_action, that has no case for the
// code it was given.
int Perform_unknown_action(ScriptActionCall& call) {
  Script_log(call.Log(), call.indent + 1, "Action value %d not supported - Aborting!",
             call.action->code);
  return SCRIPT_ABORT;
}

// After this, stamps leave out the milliseconds again until a non-zero value is read.
void Reset_script_time_stamps() { g_millisecondsSeen = false; }
