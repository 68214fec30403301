// The flow of a script: jumps, conditions, loops and switches. Blocks are
// found by scanning the script's action list, counting the blocks nested
// inside; a missing end aborts the session's scripts.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "shared/script/action_table.h"

namespace {

enum FlowCode : uint32_t {
  BLANK_LINE = 0,
  COMMENT = 1,
  GOTO = 2,
  LABEL = 3,
  IF = 9,
  IF_NOT = 10,
  ELSE = 11,
  END_IF = 12,
  WHILE = 13,
  WHILE_NOT = 14,
  END_WHILE = 15,
  CONTINUE = 16,
  BREAK = 17,
  SWITCH = 176,
  CASE = 177,
  DEFAULT = 178,
  END_SWITCH = 179,
};

bool Is_while(const QX_Macro_Action* action) {
  return action->code == WHILE || action->code == WHILE_NOT;
}

int Not_found(const ScriptActionCall& call, uint32_t missing) {
  Script_log(call.Log(), call.indent + 1, "%s Not Found - Aborting!",
             Script_action_info(missing)->name);
  return SCRIPT_ABORT;
}

// The first Else or End_If at the level of `from` (an If or an Else).
QX_Macro_Action* Else_or_end_if(const QX_Macro_Action* from) {
  int depth = 0;
  for (QX_Macro_Action* action = from->next; action; action = action->next) {
    if (action->code == IF || action->code == IF_NOT) {
      ++depth;
    } else if (action->code == END_IF) {
      if (depth == 0) return action;
      --depth;
    } else if (action->code == ELSE && depth == 0) {
      return action;
    }
  }
  return nullptr;
}

// The End_While that closes the loop `from` is in (or begins, for a While).
QX_Macro_Action* Closing_end_while(const QX_Macro_Action* from) {
  int depth = 0;
  for (QX_Macro_Action* action = from->next; action; action = action->next) {
    if (Is_while(action)) {
      ++depth;
    } else if (action->code == END_WHILE) {
      if (depth == 0) return action;
      --depth;
    }
  }
  return nullptr;
}

// The While whose closing End_While is `end`: one pass from the first
// action, pairing each End_While with the innermost open While.
QX_Macro_Action* Opening_while(QX_Macro_Action* first, const QX_Macro_Action* end) {
  std::vector<QX_Macro_Action*> open;
  for (QX_Macro_Action* action = first; action; action = action->next) {
    if (Is_while(action)) {
      open.push_back(action);
    } else if (action->code == END_WHILE) {
      if (action == end) return open.empty() ? nullptr : open.back();
      if (!open.empty()) open.pop_back();
    }
  }
  return nullptr;
}

// The next Case, Default or End_Switch of the switch `from` is in, nested
// switches skipped.
QX_Macro_Action* Next_case(const QX_Macro_Action* from) {
  int depth = 0;
  for (QX_Macro_Action* action = from->next; action; action = action->next) {
    if (action->code == SWITCH) {
      ++depth;
    } else if (action->code == END_SWITCH) {
      if (depth == 0) return action;
      --depth;
    } else if ((action->code == CASE || action->code == DEFAULT) && depth == 0) {
      return action;
    }
  }
  return nullptr;
}

int Go_to_label(ScriptActionCall& call) {
  const QX_Macro_Value& wanted = call.action->values[0];
  const char* text = wanted.valueKind == VALUE_CONSTANT_STRING ? wanted.payload.text : "";
  for (QX_Macro_Action* action = call.instance->script->actions; action; action = action->next) {
    const QX_Macro_Value& label = action->values[0];
    if (action->code == LABEL && label.valueKind == VALUE_CONSTANT_STRING &&
        std::strcmp(label.payload.text, text) == 0) {
      call.JumpTo(action->next);
      return SCRIPT_NEXT;
    }
  }
  Script_log(call.Log(), call.indent + 1, "Label \"%s\" Not Found - Aborting!", text);
  return SCRIPT_ABORT;
}

int Skip_to_else(ScriptActionCall& call) {
  QX_Macro_Action* target = Else_or_end_if(call.action);
  if (!target) return Not_found(call, END_IF);
  call.JumpTo(target->next);
  return SCRIPT_NEXT;
}

int Leave_loop(ScriptActionCall& call) {
  QX_Macro_Action* end = Closing_end_while(call.action);
  if (!end) return Not_found(call, END_WHILE);
  call.JumpTo(end->next);
  return SCRIPT_NEXT;
}

int Back_to_while(ScriptActionCall& call, const QX_Macro_Action* end) {
  QX_Macro_Action* start = Opening_while(call.instance->script->actions, end);
  if (!start) return Not_found(call, WHILE);
  call.JumpTo(start);
  return SCRIPT_NEXT;
}

int Break_out(ScriptActionCall& call) {
  int loops = 0;
  int switches = 0;
  for (QX_Macro_Action* action = call.action->next; action; action = action->next) {
    if (Is_while(action)) {
      ++loops;
    } else if (action->code == SWITCH) {
      ++switches;
    } else if (action->code == END_WHILE) {
      if (loops == 0) {
        call.JumpTo(action->next);
        return SCRIPT_NEXT;
      }
      --loops;
    } else if (action->code == END_SWITCH) {
      if (switches == 0) {
        call.JumpTo(action);  // it closes the switch
        return SCRIPT_NEXT;
      }
      --switches;
    }
  }
  Script_log(call.Log(), call.indent + 1, "%s or %s Not Found - Aborting!",
             Script_action_info(END_WHILE)->name, Script_action_info(END_SWITCH)->name);
  return SCRIPT_ABORT;
}

int Open_switch(ScriptActionCall& call) {
  auto* entry = static_cast<ScriptSwitchEntry*>(std::calloc(1, sizeof(ScriptSwitchEntry)));
  if (!entry) {
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return SCRIPT_ABORT;
  }
  entry->opening = call.action;
  entry->test = call.arguments[0];
  entry->next = call.instance->switches;
  call.instance->switches = entry;
  return SCRIPT_NEXT;
}

bool Case_matches(const ScriptEvaluatedValue& test, const ScriptEvaluatedValue& value) {
  if (value.type == kEvaluatedNumber) return test.type == kEvaluatedNumber && test.number == value.number;
  if (value.type == kEvaluatedString) return test.type == kEvaluatedString && std::strcmp(test.text, value.text) == 0;
  return false;
}

int Test_case(ScriptActionCall& call) {
  ScriptSwitchEntry* open = call.instance->switches;
  if (!open) return SCRIPT_NEXT;
  if (open->matched || Case_matches(open->test, call.arguments[0])) {
    open->matched = 1;
    return SCRIPT_NEXT;
  }
  QX_Macro_Action* target = Next_case(call.action);
  if (!target) return Not_found(call, END_SWITCH);
  call.JumpTo(target);
  return SCRIPT_NEXT;
}

void Close_switch(QX_Macro_Instance* instance) {
  ScriptSwitchEntry* open = instance->switches;
  if (!open) return;
  instance->switches = open->next;
  std::free(open);
}

// Whether `target` lies in the block of the switch `opening` begins: after
// it, up to and with its End_Switch. The end of the script (none) is
// outside, and so is the Switch itself, which opens a new entry.
bool Inside_switch(const QX_Macro_Action* opening, const QX_Macro_Action* target) {
  if (!target) return false;
  int depth = 0;
  for (const QX_Macro_Action* action = opening->next; action; action = action->next) {
    if (action == target) return true;
    if (action->code == SWITCH) {
      ++depth;
    } else if (action->code == END_SWITCH) {
      if (depth == 0) return false;
      --depth;
    }
  }
  return false;
}

// A jump that leaves switches (Continue, Goto, a loop's end or exit) closes
// them as their End_Switch would: their entries would pile up in a loop,
// and a Case met later outside them would be tested against them.
void Close_switches_left(QX_Macro_Instance* instance, const QX_Macro_Action* target) {
  while (instance->switches && !Inside_switch(instance->switches->opening, target)) Close_switch(instance);
}

int Perform_flow(ScriptActionCall& call) {
  const ScriptEvaluatedValue& test = call.arguments[0];
  switch (call.action->code) {
    case BLANK_LINE:
    case COMMENT:
    case LABEL:
    case END_IF:
      return SCRIPT_NEXT;
    case GOTO:
      return Go_to_label(call);
    case IF:
    case IF_NOT:
      return (test.boolean != 0) == (call.action->code == IF) ? SCRIPT_NEXT : Skip_to_else(call);
    case ELSE:
      return Skip_to_else(call);
    case WHILE:
    case WHILE_NOT:
      return (test.boolean != 0) == (call.action->code == WHILE) ? SCRIPT_NEXT : Leave_loop(call);
    case END_WHILE:
      return Back_to_while(call, call.action);
    case CONTINUE: {
      const QX_Macro_Action* end = Closing_end_while(call.action);
      return end ? Back_to_while(call, end) : Not_found(call, END_WHILE);
    }
    case BREAK:
      return Break_out(call);
    case SWITCH:
      return Open_switch(call);
    case CASE:
      return Test_case(call);
    case DEFAULT:
      if (call.instance->switches) call.instance->switches->matched = 1;
      return SCRIPT_NEXT;
    case END_SWITCH:
      Close_switch(call.instance);
      return SCRIPT_NEXT;
    default:
      return Perform_unknown_action(call);
  }
}

}  // namespace

int Perform_flow_action(ScriptActionCall& call) {
  const int result = Perform_flow(call);
  if (call.jumped) Close_switches_left(call.instance, call.jumpTarget);
  return result;
}
