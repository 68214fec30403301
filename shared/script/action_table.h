// The scripting language's 183 actions, numbered 0 to 182. Codes are
// stored in SCRIPTS.BIN, so each keeps its meaning. One row per action:
// its name and argument names, argument types with the exchange flag, and
// its help (text and the E, W, I flags); the result type is a fixed
// function of the code.
#pragma once

#include <cstdint>

constexpr int kScriptActionCount = 183;

// Codes the file format and the model single out.
enum ScriptActionCode : uint32_t {
  ACTION_BLANK_LINE = 0,
  ACTION_COMMENT = 1,
  ACTION_GOTO = 2,
  ACTION_LABEL = 3,
  ACTION_RETURN = 4,
  ACTION_ABORT = 5,
  ACTION_IF = 9,
  ACTION_IF_NOT = 10,
  ACTION_ELSE = 11,
  ACTION_END_IF = 12,
  ACTION_WHILE = 13,
  ACTION_WHILE_NOT = 14,
  ACTION_END_WHILE = 15,
  ACTION_CONTINUE = 16,
  ACTION_BREAK = 17,
  ACTION_KEYPRESS_KEY = 20,
  ACTION_CALL = 30,
  ACTION_BOOLEAN_SET = 35,
  ACTION_BOOLEAN_AND = 37,
  ACTION_BOOLEAN_OR = 38,
  ACTION_STRING_SET = 65,
  ACTION_STRING_COMBINE = 66,
  ACTION_NUMBER_SET = 99,
  ACTION_NUMBER_DIVIDE = 103,
  ACTION_NUMBER_DIVIDE_REMAINDER = 104,
  ACTION_SPEECH_FROM_TEXT = 141,
  ACTION_SWITCH = 176,
  ACTION_CASE = 177,
  ACTION_DEFAULT = 178,
  ACTION_END_SWITCH = 179,
  ACTION_RESTART_SUPPORTING_ACTIONS = 182,
};

// Argument type codes: allowed sources in the high nibble (0x10 constant,
// 0x20 variable, 0xF0 any, nested actions included), allowed types in the
// low one (1 string, 2 number, 4 boolean, 3 string or number, 0xF any).
enum ScriptArgumentType : uint32_t {
  ARG_NONE = 0,
  ARG_CONSTANT_STRING = 0x11,
  ARG_STRING_VARIABLE = 0x21,
  ARG_BOOLEAN_VARIABLE = 0x24,
  ARG_STRING_OR_NUMBER = 0x33,
  ARG_STRING = 0xF1,
  ARG_NUMBER = 0xF2,
  ARG_BOOLEAN = 0xF4,
  ARG_ANY = 0xFF,
  // What a variable exchange entry of a Call may pass: a string, number or
  // boolean from any source.
  ARG_EXCHANGE_VALUE = 0xF7,
};

// Help flags.
enum ScriptActionFlag : uint8_t {
  ACTION_ENDS_SCRIPT = 1,      // E: may be the last action of a script
  ACTION_WAITS = 2,            // W: suspends the script until answered
  ACTION_RESULT_OPTIONAL = 4,  // I: no warning when no variable takes the result
};

struct ScriptActionInfo {
  const char* name;
  const char* argumentNames[5];  // null where the action has no argument
  uint32_t argumentTypes[5];     // ScriptArgumentType; 0: no such argument
  uint8_t exchange;              // 1: carries a variable-exchange list (Call)
  uint8_t flags;                 // ScriptActionFlag
  const char* help;
};

// The row of a code; null above 182.
const ScriptActionInfo* Script_action_info(uint32_t code);
// 0x11, 0x12, 0x14 or 0 (none, also above 182).
uint32_t Get_action_result_type(uint32_t code);
// The argument count (position of the last non-zero argument type, 0-5),
// or -1 above 182; the outputs are filled only for a known code.
int Get_action_signature(uint32_t code, uint32_t* resultType = nullptr,
                         uint32_t* argumentTypes = nullptr, uint8_t* exchange = nullptr);
// The action help flags, 0 above 182.
uint8_t Get_action_flags(uint32_t code);
