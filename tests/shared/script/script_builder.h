// Scripts made in memory for the tests, owned by a smart pointer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "shared/script/action_table.h"
#include "shared/script/script_model.h"
#include "shared/script/scripts_file.h"
#include "tests/support/hex_file.h"

namespace qx::test {

// Codes of a few ordinary actions the tests build scripts from.
constexpr uint32_t kActionMessage = 23;
constexpr uint32_t kActionMessageClear = 24;
constexpr uint32_t kActionGetScreenText = 59;
constexpr uint32_t kActionGetTime = 92;
constexpr uint32_t kActionStringLength = 96;
constexpr uint32_t kActionStringFindFirst = 97;
constexpr uint32_t kActionNumberPlus = 100;
constexpr uint32_t kActionWebNavigate = 136;

// Passing true releases the record itself as well as its contents, so a ScriptPtr must hold a
// record from the script allocator, not one on the stack.
struct ScriptDeleter {
  void operator()(QX_Macro* script) const { Clear_script_record(script, true); }
};
using ScriptPtr = std::unique_ptr<QX_Macro, ScriptDeleter>;

// Adds a zeroed node at the end of a list, so the list keeps the order of the calls. Node needs
// the fields kind, name and next. The node belongs to the list from then on, and the returned
// pointer is for filling in the rest.
template <class Node>
Node* Append_node(Node*& head, uint32_t kind, const char* name) {
  Node* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
  node->kind = kind;
  Copy_script_name(node->name, name);
  // Following the address of the link, not the node, makes an empty list no special case: the head
  // itself is then the link to set.
  Node** tail = &head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return node;
}

// Builds one script through calls that append to its lists. The pointers handed out stay valid
// while the script lives, because nodes are allocated one by one and do not move. Nothing is
// checked for duplicates or validity, so tests can also build scripts that the program would turn
// down.
class ScriptBuilder {
 public:
  explicit ScriptBuilder(const char* name) : script_(New_script_record()) {
    Copy_script_name(script_->name, name);
  }

  // The kind picks the list as well as marking the node. A second variable of the same name is
  // simply added after the first.
  QX_Macro_Variable* Variable(uint32_t kind, const char* name, bool persistent = false) {
    QX_Macro_Variable** list = Script_variable_list(script_.get(), kind);
    QX_Macro_Variable* variable = Append_node(*list, kind, name);
    variable->persistent = persistent ? 1 : 0;
    return variable;
  }
  QX_Macro_Variable* String(const char* name, bool persistent = false) {
    return Variable(SCRIPT_NODE_STRING_VARIABLE, name, persistent);
  }
  QX_Macro_Variable* Number(const char* name, bool persistent = false) {
    return Variable(SCRIPT_NODE_NUMBER_VARIABLE, name, persistent);
  }
  QX_Macro_Variable* Boolean(const char* name, bool persistent = false) {
    return Variable(SCRIPT_NODE_BOOLEAN_VARIABLE, name, persistent);
  }
  void Host(const char* name) { Append_node(script_->hosts, SCRIPT_NODE_HOST, name); }
  void Parameter(char type, const char* name) {
    QX_Macro_Parameter* parameter = Append_node(script_->parameters, SCRIPT_NODE_PARAMETER, name);
    parameter->typeCharacter = static_cast<uint8_t>(type);
    // The character gives the kind of variable: '!' is 1 for a string, '"' is 2 for a number and
    // '$' is 3 for a boolean. Any other, such as '?', gives 0 and so matches no variable.
    parameter->variableKind = type == '!' ? 1 : type == '"' ? 2 : type == '$' ? 3 : 0;
  }
  // A new action at the end of the body.
  QX_Macro_Action* Action(uint32_t code) {
    QX_Macro_Action* action = New_script_action();
    // The code is not looked up in the action table, so a code such as 200 is accepted.
    action->code = code;
    QX_Macro_Action** tail = &script_->actions;
    while (*tail) tail = &(*tail)->next;
    *tail = action;
    return action;
  }
  QX_Macro* operator->() { return script_.get(); }
  QX_Macro* get() { return script_.get(); }
  // Hands the script over and leaves the builder empty; it must not be used to add anything
  // afterwards.
  ScriptPtr Take() { return std::move(script_); }

 private:
  ScriptPtr script_;
};

inline void Set_text(QX_Macro_Value& value, const char* text) { Set_script_text_value(&value, text); }
inline void Set_number(QX_Macro_Value& value, int32_t number, uint8_t flag = 0) {
  // The old value may own a text or a nested action, which has to be freed before the payload is
  // overwritten.
  Clear_script_value(&value);
  value.valueKind = VALUE_CONSTANT_NUMBER;
  value.payload.number = number;
  value.numberFlag = flag;
}
inline void Set_boolean(QX_Macro_Value& value, bool flag) {
  Clear_script_value(&value);
  value.valueKind = VALUE_CONSTANT_BOOLEAN;
  value.payload.boolean = flag ? 1 : 0;
}
inline void Set_variable(QX_Macro_Value& value, QX_Macro_Variable* variable) {
  Clear_script_value(&value);
  // Indexed by the variable's kind, 1 to 3; entry 0 just fills the unused place. A number variable
  // has kind 2 and gives VALUE_NUMBER_VARIABLE.
  static const uint32_t kinds[] = {0, VALUE_STRING_VARIABLE, VALUE_NUMBER_VARIABLE,
                                   VALUE_BOOLEAN_VARIABLE};
  value.valueKind = kinds[variable->kind];
  value.payload.variable = variable;
}
// A nested action of `code` as the value; its kind follows the result type.
inline QX_Macro_Action* Set_nested(QX_Macro_Value& value, uint32_t code) {
  Clear_script_value(&value);
  QX_Macro_Action* nested = New_script_action();
  nested->code = code;
  // The source bits say that an action supplies the value, and the type bits come from what that
  // action returns. Code 36 returns a boolean, so the kind becomes VALUE_BOOLEAN_ACTION.
  value.valueKind = VALUE_SOURCE_ACTION | (Get_action_result_type(code) & VALUE_TYPE_MASK);
  value.payload.action = nested;
  return nested;
}
inline QX_Macro_Exchange* Add_exchange(QX_Macro_Action* action, const char* name,
                                       bool returnFlag) {
  auto* entry = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
  entry->kind = SCRIPT_NODE_EXCHANGE;
  // The embedded value is a node of its own and calloc leaves its kind at zero. The Set functions
  // change only valueKind and the payload, so the kind is set here.
  entry->value.kind = SCRIPT_NODE_VALUE;
  Copy_script_name(entry->name, name ? name : "");
  entry->positional = name ? 0 : 1;
  entry->returnFlag = returnFlag ? 1 : 0;
  QX_Macro_Exchange** tail = &action->exchanges;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

// The bytes of a script record; empty when it cannot be written.
inline std::string Script_bytes(const QX_Macro* script) {
  std::string bytes;
  // Whatever was appended before a failure is dropped, so a caller never gets part of a record.
  return Append_script_record(bytes, script) ? bytes : std::string();
}

#ifdef QX_SOURCE_DIR
// A hand-made fixture of tests/fixtures/scripts/.
inline std::string Script_fixture(const char* name) {
  bool ok = false;
  std::string bytes = Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/scripts/" + name, &ok);
  // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a string;
  // a failed read is reported and the test goes on.
  EXPECT_TRUE(ok) << name;
  return bytes;
}
#endif

// Reads one record from the start of the bytes and does not look at what follows it. The pointer
// is null when no script comes out.
inline ScriptPtr Read_one(const std::string& bytes, BYTE* result = nullptr) {
  ScriptReader in(bytes);
  return ScriptPtr(Read_script(in, result));
}

}  // namespace qx::test
