// Call with its variable exchange, and the actions that end scripts.
#include <cstring>
#include <memory>
#include <new>

#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "client/script/script_requests.h"
#include "client/script/script_state.h"
#include "client/script/script_texts.h"
#include "client/script/script_values.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/script/action_table.h"

namespace {

// Instances nested in one slot at most: a script that calls itself stops
// there.
constexpr int kScriptCallLimit = 200;

enum EndingCode : uint32_t {
  RETURN = 4,
  ABORT = 5,
  ABORT_ALL = 6,
  DISCONNECT = 7,
  EXIT_APPLICATION = 8,
};

const char* Type_name(uint32_t typeNibble) {
  switch (typeNibble) {
    case VALUE_TYPE_STRING: return "String";
    case VALUE_TYPE_NUMBER: return "Number";
    case VALUE_TYPE_BOOLEAN: return "Boolean";
    default: return "Unknown";
  }
}

// As the exchange messages name them.
const char* Variable_word(uint32_t typeNibble) {
  switch (typeNibble) {
    case VALUE_TYPE_STRING: return "string";
    case VALUE_TYPE_NUMBER: return "number";
    default: return "boolean";
  }
}

// Turns a parameter's kind 1 to 3 into the type bits that values carry; other kinds give 0, which
// Type_name shows as Unknown.
uint32_t Parameter_type(const QX_Macro_Parameter* parameter) {
  static const uint32_t kTypes[] = {0, VALUE_TYPE_STRING, VALUE_TYPE_NUMBER, VALUE_TYPE_BOOLEAN};
  return parameter->variableKind <= 3 ? kTypes[parameter->variableKind] : 0;
}

// The refusal of a call, shown in a box of the slot; the caller ends (5)
// once it is answered.
int Refuse_call(ScriptActionCall& call, const WCHAR* text) {
  // Normally returns SCRIPT_WAIT; the Call then runs again and Perform_call_action looks for the
  // answer first. If the box cannot be shown, the result is SCRIPT_ABORT at once.
  return Show_action_box(call, text, u"Script Error", MB_OK);
}

QX_Macro* Find_callable(int session, const char* wanted) {
  // The display form is tried against the whole list before the name as written, so it wins if the
  // two match different scripts. The comparison is exact, including case.
  const char* display = Script_display_text1(session, wanted);
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next)
    if (std::strcmp(script->name, display) == 0) return script;
  // Names are UTF-8: one outside the display code page is still found.
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next)
    if (std::strcmp(script->name, wanted) == 0) return script;
  return nullptr;
}

// Positional entries take the called script's parameters in turn.
void Match_parameters(const ScriptActionCall& call, const QX_Macro* target) {
  // Works on the action's own exchange entries: the names stored here are what Exchange_values and
  // later Copy_back look up, so it has to run before both. Named entries use up no parameter.
  const QX_Macro_Parameter* parameter = target->parameters;
  int parameters = 0;
  for (const QX_Macro_Parameter* counted = parameter; counted; counted = counted->next) ++parameters;
  int passed = 0;
  for (QX_Macro_Exchange* entry = call.action->exchanges; entry; entry = entry->next) {
    if (!entry->positional) continue;
    // Counted before the check for a parameter, so surplus entries still show in the message:
    // three passed to a script with two parameters are logged as 2 and 3.
    ++passed;
    if (!parameter) continue;
    const uint32_t valueType = entry->value.valueKind & VALUE_TYPE_MASK;
    if (Parameter_type(parameter) == valueType) {
      Copy_script_name(entry->name, parameter->name);
    } else {
      // An empty name makes Exchange_values pass over the entry. The parameter is used up all the
      // same, so later entries keep their places: for parameters (string a, number b), passing 1,
      // 2 drops the first and still sets b to 2.
      entry->name[0] = 0;
      Script_log(call.Log(), call.indent + 1,
                 "Called script \"%hs\" parameter-%d type(%hs) doesn't match type passed(%hs) - Ignoring!",
                 target->name, passed, Type_name(Parameter_type(parameter)), Type_name(valueType));
    }
    parameter = parameter->next;
  }
  if (passed != parameters)
    Script_log(call.Log(), call.indent + 1,
               "Called script \"%hs\" number of parameters(%d) doesn't match number passed(%d) - Ignoring!",
               target->name, parameters, passed);
}

// Each named entry's value goes into the called script's variable of that
// name and type.
void Exchange_values(ScriptActionCall& call, QX_Macro* target, QX_Macro_Instance* called) {
  FILE* log = call.Log();
  const int deeper = call.indent + 2;
  // One value serves all entries in turn. If it cannot be allocated, each named entry is logged
  // and skipped, and the call goes on without the values.
  std::unique_ptr<ScriptEvaluatedValue> evaluated(new (std::nothrow) ScriptEvaluatedValue);
  ScriptEvaluatedValue* value = evaluated.get();
  for (QX_Macro_Exchange* entry = call.action->exchanges; entry; entry = entry->next) {
    if (!entry->name[0]) continue;
    // Evaluated in the caller's instance, where the entry's variables live; the result goes into
    // the called instance below.
    if (!value || Evaluate_script_value(call.instance, &entry->value, value, call.session, call.slot,
                              call.indent + 1, "Variable Exchange") != EVALUATION_DONE) {
      Script_log(log, call.indent + 1, "Error Getting Variable Exchange Value - Ignoring!");
      continue;
    }
    // The type picks the variable list below, whose result is dereferenced, so unknown types have
    // to stop here.
    if (value->type != kEvaluatedString && value->type != kEvaluatedNumber &&
        value->type != kEvaluatedBoolean) {
      Script_log(log, call.indent + 1, "Internal error value type %d not recognized - Ignoring!",
                 value->type);
      continue;
    }
    const char* word = Variable_word(value->type);
    // The search covers just the list of the value's type: a number for a string variable of the
    // same name is logged as missing, not converted.
    QX_Macro_Variable* variable =
        Find_script_variable(*Script_variable_list(target, value->type), entry->name);
    if (!variable) {
      Script_log(log, call.indent + 1, "Called script \"%hs\" does not have a %s variable \"%hs\" - Ignoring!",
                 target->name, word, entry->name);
      continue;
    }
    bool set = false;
    if (value->type == kEvaluatedString) {
      if (ScriptStringValue* slot = Find_string_slot(called, variable)) {
        Set_string_value(slot, value->text, -1);
        set = true;
      }
    } else if (value->type == kEvaluatedNumber) {
      if (ScriptNumberValue* slot = Find_number_slot(called, variable)) {
        Set_number_value(slot, value->number);
        set = true;
      }
    } else if (ScriptBooleanValue* slot = Find_boolean_slot(called, variable)) {
      Set_boolean_value(slot, value->boolean);
      set = true;
    }
    if (set) {
      Script_log(log, deeper, "Value assigned to %s variable \"%hs\".", word, entry->name);
    } else {
      Script_log(log, call.indent + 1, "Internal error getting %s variable \"%hs\" value - Ignoring!",
                 word, entry->name);
    }
  }
}

// Return gives its value as written: a constant, or a variable's value now.
void Keep_return_value(QX_Macro_Instance* instance, const QX_Macro_Value& written) {
  // Variables are reduced to constants here, because their slots belong to an instance that is
  // about to end. The kept value is cleared first, so the kinds not handled below leave it without
  // a result.
  QX_Macro_Value& kept = instance->returnValue;
  Clear_script_value(&kept);
  kept.kind = SCRIPT_NODE_VALUE;
  // Read before the kind is known, so it is meaningful just in the three variable cases.
  const QX_Macro_Variable* variable = written.payload.variable;
  switch (written.valueKind) {
    case VALUE_CONSTANT_STRING:
      Set_script_text_value(&kept, written.payload.text);
      break;
    case VALUE_CONSTANT_NUMBER:
      kept.valueKind = VALUE_CONSTANT_NUMBER;
      kept.payload.number = written.payload.number;
      kept.numberFlag = written.numberFlag;
      break;
    case VALUE_CONSTANT_BOOLEAN:
      kept.valueKind = VALUE_CONSTANT_BOOLEAN;
      kept.payload.boolean = written.payload.boolean;
      break;
    case VALUE_STRING_VARIABLE:
      Set_script_text_value(&kept, Get_string_value(Find_string_slot(instance, variable)));
      break;
    case VALUE_NUMBER_VARIABLE:
      kept.valueKind = VALUE_CONSTANT_NUMBER;
      kept.payload.number = Get_number_value(Find_number_slot(instance, variable));
      break;
    case VALUE_BOOLEAN_VARIABLE:
      kept.valueKind = VALUE_CONSTANT_BOOLEAN;
      kept.payload.boolean = Get_boolean_value(Find_boolean_slot(instance, variable));
      break;
    default:
      break;  // a nested action gives nothing back
  }
}

// The entries of the caller's Call marked for return get the values of
// the called script's variables of their names.
void Copy_back(const ScriptActionCall& call) {
  // The running instance is the called script; its caller stands at the Call, which is where the
  // exchange entries come from. For an entry named total whose value is the caller's number
  // variable sum, total is read here and stored in sum.
  QX_Macro_Instance* called = call.instance;
  QX_Macro_Instance* caller = called->caller;
  const QX_Macro_Action* callAction = caller->currentAction;
  if (!callAction) return;
  FILE* log = call.Log();
  for (const QX_Macro_Exchange* entry = callAction->exchanges; entry; entry = entry->next) {
    // Not dereferenced until the switch has confirmed a variable kind; for a constant the payload
    // holds something else.
    const QX_Macro_Variable* target = entry->value.payload.variable;
    if (!entry->returnFlag || !target) continue;
    const uint32_t type = entry->value.valueKind & VALUE_TYPE_MASK;
    switch (entry->value.valueKind) {
      case VALUE_STRING_VARIABLE:
      case VALUE_NUMBER_VARIABLE:
      case VALUE_BOOLEAN_VARIABLE:
        break;
      default:
        continue;
    }
    const QX_Macro_Variable* source =
        Find_script_variable(*Script_variable_list(called->script, type), entry->name);
    // The called script must have the name with the caller's type; otherwise the caller's variable
    // silently keeps its value.
    if (!source) continue;
    if (type == VALUE_TYPE_STRING) {
      const char* text = Get_string_value(Find_string_slot(called, source));
      Set_string_value(Find_string_slot(caller, target), text, -1);
      Script_log(log, call.indent + 1, "Returning value \"%hs\" to calling script variable \"%hs\".",
                 text, target->name);
    } else if (type == VALUE_TYPE_NUMBER) {
      const int32_t number = Get_number_value(Find_number_slot(called, source));
      Set_number_value(Find_number_slot(caller, target), number);
      Script_log(log, call.indent + 1, "Returning value %d to calling script variable \"%hs\".",
                 number, target->name);
    } else {
      const uint8_t flag = Get_boolean_value(Find_boolean_slot(called, source));
      Set_boolean_value(Find_boolean_slot(caller, target), flag);
      Script_log(log, call.indent + 1, "Returning value %hs to calling script variable \"%hs\".",
                 Script_boolean_text(flag), target->name);
    }
  }
}

}  // namespace

int Perform_call_action(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // Comes first because a refused Call runs again: -1 means a fresh call, 0 keeps waiting and 1
  // ends the script, so the refusal is not raised twice.
  if (const int refused = Take_action_box_answer(call, nullptr); refused >= 0)
    return refused ? SCRIPT_ABORT : SCRIPT_WAIT;
  const char* wanted = call.arguments[0].text;
  WCHAR text[600];
  if (Script_call_depth(instance) >= kScriptCallLimit) {
    StringCchPrintfW(text, std::size(text),
                     u"Recursion limit was exceeded when script \"%ls\" called script \"%ls\".",
                     Script_wide_text1(instance->script->name), Script_wide_text2(wanted));
    Script_log(call.Log(), call.indent + 1, "Script nesting threshold (%d) passed.", kScriptCallLimit);
    return Refuse_call(call, text);
  }
  QX_Macro* target = Find_callable(call.session, wanted);
  if (!target) {
    StringCchPrintfW(text, std::size(text),
                     u"Script \"%ls\" tried to call script \"%ls\", but that script is not available.",
                     Script_wide_text1(instance->script->name), Script_wide_text2(wanted));
    Script_log(call.Log(), call.indent + 1, "Error: Script \"%s\" not available.  Script aborted.",
               wanted);
    return Refuse_call(call, text);
  }
  QX_Macro_Instance* called = Create_script_instance(call.session, target);
  if (!called) {
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return Refuse_call(call, u"Out of memory!");
  }
  // The order matters: matching supplies the names that the exchange uses, and both write to the
  // log closed below.
  Match_parameters(call, target);
  Exchange_values(call, target, called);
  if (instance->logFile) {
    Script_log(instance->logFile, 0, "");
    Script_log_event(instance->logFile, "Suspended", instance->script->name);
    fclose(instance->logFile);
    // Log() returns this pointer, so it is cleared with the close to keep later messages off the
    // closed file.
    instance->logFile = nullptr;
  }
  // The link is set before the slot is handed over, as the slot then holds the called instance and
  // the caller is reached through it.
  called->caller = instance;
  Store_script_slot(call.SlotIndex(), called);
  call.JumpTo(call.action);  // the caller goes on past the Call when it returns
  return SCRIPT_CALLED;
}

int Perform_ending_action(ScriptActionCall& call) {
  switch (call.action->code) {
    case RETURN:
      if (call.instance->caller) {
        // Both steps read the called script's variables, so they come before SCRIPT_END is
        // returned. Without a caller nothing is kept.
        Keep_return_value(call.instance, call.action->values[0]);
        Copy_back(call);
      }
      return SCRIPT_END;
    case ABORT:
      // Ends like Return but passes nothing back, so the caller's variables stay as they were.
      return SCRIPT_END;
    case ABORT_ALL:
      return SCRIPT_ABORT;
    case DISCONNECT:
      return SCRIPT_DISCONNECT;
    case EXIT_APPLICATION:
      // The exit code is set before the message is posted. PostMessageW does not wait for the main
      // window, so the script is aborted here rather than left to run on until the shutdown.
      g_nExitCode = call.arguments[0].number;
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCRIPT, "Scripting Shutdown initiated.");
      PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
      return SCRIPT_ABORT;
    default:
      return Perform_unknown_action(call);
  }
}
