#include "shared/script/scripts_file.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/script/action_table.h"

namespace {

// ---------------------------------------------------------------- writing

void Put_u16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put_u32(std::string& out, uint32_t value) {
  Put_u16(out, value & 0xFFFF);
  Put_u16(out, value >> 16);
}

// A name behind its length byte, with the persistent marker when asked;
// the length must come out 1-99.
bool Put_name(std::string& out, const char* name, bool persistent = false) {
  const size_t length = strnlen(name, kScriptNameSize);
  const size_t counted = length + (persistent ? 1 : 0);
  if (length == 0 || counted > kScriptNameMax) return false;
  out += static_cast<char>(counted);
  out.append(name, length);
  if (persistent) out += static_cast<char>(kPersistentMarker);
  return true;
}

bool Put_action(std::string& out, const QX_Macro_Action* action, int depth);

bool Put_value(std::string& out, const QX_Macro_Value* value, int depth) {
  const uint32_t kind = value->valueKind;
  out += static_cast<char>(kind);
  switch (kind) {
    case VALUE_CONSTANT_STRING: {
      const char* text = value->payload.text ? value->payload.text : "";
      const size_t length = std::strlen(text);
      if (length > 0xFFFF) return false;
      Put_u16(out, static_cast<uint32_t>(length));
      out.append(text, length);
      return true;
    }
    case VALUE_CONSTANT_NUMBER:
      Put_u32(out, static_cast<uint32_t>(value->payload.number));
      out += static_cast<char>(value->numberFlag);
      return true;
    case VALUE_CONSTANT_BOOLEAN:
      out += static_cast<char>(value->payload.boolean ? 1 : 0);
      return true;
    case VALUE_STRING_VARIABLE:
    case VALUE_NUMBER_VARIABLE:
    case VALUE_BOOLEAN_VARIABLE:
      return value->payload.variable && Put_name(out, value->payload.variable->name);
    case VALUE_STRING_ACTION:
    case VALUE_NUMBER_ACTION:
    case VALUE_BOOLEAN_ACTION:
      return value->payload.action && depth < kScriptNestingLimit &&
             Put_action(out, value->payload.action, depth + 1);
    default:
      return false;
  }
}

bool Put_action(std::string& out, const QX_Macro_Action* action, int depth) {
  if (action->code > 0xFF) return false;
  out += static_cast<char>(action->code);
  int count = Get_action_signature(action->code);
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) {
    const QX_Macro_Value* value = &action->values[i];
    // Return and Call end their values at the first absent one; the reader
    // takes the next item's byte for the end of them.
    if ((action->code == ACTION_RETURN || action->code == ACTION_CALL) &&
        value->valueKind == VALUE_NONE)
      break;
    if (!Put_value(out, value, depth)) return false;
  }
  if (action->assigned) {
    out += static_cast<char>(kActionItemAssigned);
    if (!Put_name(out, action->assigned->name)) return false;
  }
  for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next) {
    if (entry->kind != SCRIPT_NODE_EXCHANGE) return false;
    out += static_cast<char>(kActionItemExchange);
    if (!Put_value(out, &entry->value, depth)) return false;
    // A positional entry is one without a name in the file.
    const size_t length = entry->positional ? 0 : strnlen(entry->name, kScriptNameSize);
    if (length > kScriptNameMax) return false;
    out += static_cast<char>(length);
    out.append(entry->name, length);
    out += static_cast<char>(entry->returnFlag ? 1 : 0);
  }
  out += static_cast<char>(kActionItemEnd);
  return true;
}

bool Put_variables(std::string& out, BYTE tag, const QX_Macro_Variable* variable) {
  for (; variable; variable = variable->next) {
    out += static_cast<char>(tag);
    if (!Put_name(out, variable->name, variable->persistent != 0)) return false;
  }
  return true;
}

bool Put_script(std::string& out, const QX_Macro* script) {
  out += static_cast<char>(kScriptFormat);
  out += static_cast<char>(SCRIPT_TAG_NAME);
  if (!Put_name(out, script->name)) return false;
  for (const QX_Macro_Host* host = script->hosts; host; host = host->next) {
    out += static_cast<char>(SCRIPT_TAG_HOST);
    if (!Put_name(out, host->name)) return false;
  }
  if (!Put_variables(out, SCRIPT_TAG_STRING_VARIABLE, script->strings) ||
      !Put_variables(out, SCRIPT_TAG_NUMBER_VARIABLE, script->numbers) ||
      !Put_variables(out, SCRIPT_TAG_BOOLEAN_VARIABLE, script->booleans))
    return false;
  for (const QX_Macro_Action* action = script->actions; action; action = action->next) {
    out += static_cast<char>(SCRIPT_TAG_ACTION);
    if (!Put_action(out, action, 0)) return false;
  }
  if (script->runFromMenu) out += static_cast<char>(SCRIPT_TAG_RUN_FROM_MENU);
  if (script->runAtConnect) out += static_cast<char>(SCRIPT_TAG_RUN_AT_CONNECT);
  if (script->runOnScreenUpdate) out += static_cast<char>(SCRIPT_TAG_RUN_ON_SCREEN_UPDATE);
  if (script->hotKey) {
    out += static_cast<char>(SCRIPT_TAG_HOT_KEY);
    Put_u16(out, script->hotKey);
    out += static_cast<char>(script->hotKeyModifier);
  }
  if (script->scanDataVariable && script->scanTypeVariable) {
    out += static_cast<char>(SCRIPT_TAG_SCAN_DATA);
    if (!Put_name(out, script->scanDataVariable->name) ||
        !Put_name(out, script->scanTypeVariable->name))
      return false;
  }
  if (script->callable) out += static_cast<char>(SCRIPT_TAG_CALLABLE);
  for (const QX_Macro_Parameter* parameter = script->parameters; parameter;
       parameter = parameter->next) {
    out += static_cast<char>(SCRIPT_TAG_PARAMETER);
    out += static_cast<char>(parameter->typeCharacter);
    if (!Put_name(out, parameter->name)) return false;
  }
  out += static_cast<char>(SCRIPT_TAG_END);
  return true;
}

// Runs a writer; on failure `out` is given back as it was.
template <class Writer>
bool Append_or_undo(std::string& out, Writer writer) {
  const size_t before = out.size();
  if (writer()) return true;
  out.resize(before);
  return false;
}

int Write_bytes(const std::string& bytes, HANDLE file) {
  DWORD written = 0;
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    return 0;
  return static_cast<int>(written);
}

// ---------------------------------------------------------------- reading

bool Get(ScriptReader& in, BYTE& byte) {
  if (in.AtEnd()) return false;
  byte = in.data[in.position++];
  return true;
}

bool Get_u16(ScriptReader& in, uint32_t& value) {
  if (in.Left() < 2) return false;
  value = in.data[in.position] | in.data[in.position + 1] << 8;
  in.position += 2;
  return true;
}

bool Get_u32(ScriptReader& in, uint32_t& value) {
  uint32_t low = 0, high = 0;
  if (in.Left() < 4) return false;
  Get_u16(in, low);
  Get_u16(in, high);
  value = low | high << 16;
  return true;
}

// `length` bytes of a name into a 100-byte field. A name holds no NUL.
bool Get_name_bytes(ScriptReader& in, size_t length, char* field) {
  if (length > kScriptNameMax || in.Left() < length) return false;
  std::memcpy(field, in.data + in.position, length);
  field[length] = 0;
  in.position += length;
  return std::memchr(field, 0, length) == nullptr;
}

// A name of 1-99 bytes behind its length byte.
bool Get_name(ScriptReader& in, char* field) {
  BYTE length = 0;
  return Get(in, length) && length >= 1 && Get_name_bytes(in, length, field);
}

// A variable name, with the persistent marker as its last byte where set.
// Earlier writers counted the marker of a 99-byte name as the 100th byte;
// such files load.
bool Get_variable_name(ScriptReader& in, char* field, uint8_t& persistent) {
  BYTE length = 0;
  if (!Get(in, length) || length < 1 || length > kScriptNameMax + 1 || in.Left() < length)
    return false;
  persistent = in.data[in.position + length - 1] == kPersistentMarker;
  if (length == kScriptNameMax + 1 && !persistent) return false;
  const size_t kept = length - (persistent ? 1 : 0);
  if (kept == 0 || !Get_name_bytes(in, kept, field)) return false;
  in.position += persistent ? 1 : 0;
  return true;
}

// Appends to a list through its tail pointer.
template <class Node>
void Append(Node**& tail, Node* node) {
  *tail = node;
  tail = &node->next;
}

template <class Node>
Node* New_node(uint32_t kind) {
  Node* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
  if (node) node->kind = kind;
  return node;
}

bool Read_action_at(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script, int depth);

// The variables of the script being read, by name without case: a file
// with many variables and references loads in linear time. The first
// variable of a name wins, as a walk of the list finds it. Variables are
// taken as they are read and put in the table at the first lookup after
// them, all at once, so that the table is sized once for the variables a
// file declares before its actions.
//
// In a stretch of actions, a reference to a table too large for the
// caches that is not to the variable after the last one found waits to be
// looked up with the next few, so that their fetches overlap (a small
// table's lookup costs less than the wait). The stretch is resolved
// before any other record item, at its end and at any failure; the first
// reference not found, in file order, is where the read stops, as it
// would have been read by itself.
constexpr int kPendingReferences = 32;
constexpr int kFetchBehind = 8;
// From about 13,000 variables of a kind; a smaller table stays in the
// caches, and 10,000 shuffled references load faster one by one.
constexpr size_t kWaitingTableSlots = size_t{1} << 15;
struct PendingReference {
  QX_Macro_Variable** target;
  ScriptVariableNames::Lookup lookup;
  size_t position;  // where the read stops when there is no such variable
  int table;
  char name[kScriptNameSize];
};

struct VariableIndex {
  const QX_Macro* script = nullptr;
  ScriptVariableNames byName[3];
  // Made at the first wait: the index is kept in every thread's storage,
  // and few threads read a large script.
  std::vector<PendingReference> pending;
  int pendingCount = 0;
};

thread_local VariableIndex* t_variableIndex = nullptr;
// The table's storage is kept for the next script read on the thread, so
// that a read takes no large allocation (one would make the allocator
// first sort through every small block freed before it), up to this size
// a kind: some 100,000 short names; long names reach it sooner.
thread_local VariableIndex t_kept;
constexpr size_t kKeptNameBytes = size_t{8} << 20;

// What a waiting reference points at until it is resolved: not null, so
// that a second assigned variable is still refused.
QX_Macro_Variable g_unresolved{};

void Index_variable(QX_Macro_Variable* variable) {
  if (!t_variableIndex || variable->kind < SCRIPT_NODE_STRING_VARIABLE ||
      variable->kind > SCRIPT_NODE_BOOLEAN_VARIABLE)
    return;
  t_variableIndex->byName[variable->kind - SCRIPT_NODE_STRING_VARIABLE].Take(variable);
}

// The index while `script` is being read, for a variable kind it holds.
VariableIndex* Index_of(const QX_Macro* script, uint32_t kind) {
  return t_variableIndex && t_variableIndex->script == script && kind >= SCRIPT_NODE_STRING_VARIABLE &&
                 kind <= SCRIPT_NODE_BOOLEAN_VARIABLE
             ? t_variableIndex
             : nullptr;
}

// The variable of that kind and name (without regard to case) in the
// script; through the index while that script is being read.
QX_Macro_Variable* Find_variable(QX_Macro* script, uint32_t kind, const char* name) {
  if (VariableIndex* index = Index_of(script, kind)) {
    ScriptVariableNames& names = index->byName[kind - SCRIPT_NODE_STRING_VARIABLE];
    names.Add_taken();
    return names.Find(name);
  }
  QX_Macro_Variable** list = Script_variable_list(script, kind);
  return list ? Find_script_variable(*list, name) : nullptr;
}

// Looks every waiting reference up, in the order read: false at the first
// one not found, with `in` put where reading stopped at it. Without
// `bind` (after a failure, when their records may be gone) only that.
bool Resolve_pending(ScriptReader& in, VariableIndex& index, bool bind) {
  const int count = index.pendingCount;
  index.pendingCount = 0;
  for (int i = count > kFetchBehind ? count - kFetchBehind : 0; i < count; ++i)
    index.byName[index.pending[i].table].Fetch(index.pending[i].lookup);
  for (int i = 0; i < count; ++i) {
    const PendingReference& reference = index.pending[i];
    QX_Macro_Variable* variable = index.byName[reference.table].Finish(reference.lookup, reference.name);
    if (!variable) {
      in.position = reference.position;
      return false;
    }
    if (bind) *reference.target = variable;
  }
  return true;
}

// Puts a reference to a large table aside for Resolve_pending, its slot
// on its way; false when the references put aside before it hold one to
// no variable.
[[gnu::noinline]] bool Wait_for_variable(ScriptReader& in, VariableIndex& index, int table,
                                         const char (&name)[kScriptNameSize],
                                         QX_Macro_Variable*& target) {
  if (index.pending.empty()) index.pending.resize(kPendingReferences);
  if (index.pendingCount == kPendingReferences && !Resolve_pending(in, index, true)) return false;
  PendingReference& reference = index.pending[index.pendingCount++];
  reference.target = &target;
  reference.lookup = index.byName[table].Start(name);
  reference.position = in.position;
  reference.table = table;
  std::memcpy(reference.name, name, kScriptNameSize);
  target = &g_unresolved;
  // The slot of a reference a few before this one has come in by now: its
  // entry is fetched.
  if (index.pendingCount > kFetchBehind) {
    PendingReference& earlier = index.pending[index.pendingCount - 1 - kFetchBehind];
    index.byName[earlier.table].Fetch(earlier.lookup);
  }
  return true;
}

// Sets `target` to the variable of that kind and name in the script, now
// or when the stretch of actions being read is resolved; false when there
// is none (`in` then where the read stops).
[[gnu::always_inline]] inline bool Bind_variable(ScriptReader& in, QX_Macro* script, uint32_t kind,
                                               const char (&name)[kScriptNameSize],
                                               QX_Macro_Variable*& target) {
  VariableIndex* index = Index_of(script, kind);
  if (index) {
    const int table = static_cast<int>(kind - SCRIPT_NODE_STRING_VARIABLE);
    ScriptVariableNames& names = index->byName[table];
    names.Add_taken();
    if (names.Slots() >= kWaitingTableSlots) {
      if ((target = names.Find_next(name))) return true;
      return Wait_for_variable(in, *index, table, name, target);
    }
    target = names.Find(name);
  } else {
    target = Find_variable(script, kind, name);
  }
  return target != nullptr;
}

// Values that older writers left out: the byte read belongs to the next
// item and is given back.
bool Is_optional_argument(uint32_t code, int argument) {
  return (code == ACTION_SPEECH_FROM_TEXT && argument == 2) ||
         (code == ACTION_STRING_COMBINE && argument >= 2);
}

bool Read_value_at(ScriptReader& in, QX_Macro_Value* target, QX_Macro* script,
                   const QX_Macro_Action* owner, int argument, int depth) {
  Clear_script_value(target);
  BYTE kind = 0;
  if (!Get(in, kind)) return false;
  switch (kind) {
    case VALUE_CONSTANT_STRING: {
      uint32_t length = 0;
      if (!Get_u16(in, length) || in.Left() < length) return false;
      if (!Set_script_text_value(target, reinterpret_cast<const char*>(in.data + in.position),
                                 static_cast<int>(length)))
        return false;
      in.position += length;
      return true;
    }
    case VALUE_CONSTANT_NUMBER: {
      uint32_t number = 0;
      BYTE flag = 0;
      if (!Get_u32(in, number) || !Get(in, flag)) return false;
      target->valueKind = kind;
      target->payload.number = static_cast<int32_t>(number);
      target->numberFlag = flag;
      return true;
    }
    case VALUE_CONSTANT_BOOLEAN: {
      BYTE flag = 0;
      if (!Get(in, flag)) return false;
      target->valueKind = kind;
      target->payload.boolean = flag ? 1 : 0;
      return true;
    }
    case VALUE_STRING_VARIABLE:
    case VALUE_NUMBER_VARIABLE:
    case VALUE_BOOLEAN_VARIABLE: {
      char name[kScriptNameSize];
      if (!Get_name(in, name)) return false;
      if (!Bind_variable(in, script, Variable_kind_of_type(kind & 0x0F), name, target->payload.variable))
        return false;
      target->valueKind = kind;
      return true;
    }
    case VALUE_STRING_ACTION:
    case VALUE_NUMBER_ACTION:
    case VALUE_BOOLEAN_ACTION: {
      if (depth >= kScriptNestingLimit) return false;
      QX_Macro_Action* nested = New_script_action();
      if (!nested) return false;
      if (!Read_action_at(in, nested, script, depth + 1)) {
        Free_script_action(nested, true);
        return false;
      }
      target->valueKind = kind;
      target->payload.action = nested;
      return true;
    }
    default:
      break;
  }
  if (argument < 0 || !owner) return false;
  if (Is_optional_argument(owner->code, argument)) {
    --in.position;
    return Set_script_text_value(target, "") != 0;
  }
  if (owner->code == ACTION_RETURN || owner->code == ACTION_CALL) {
    --in.position;
    return true;
  }
  return false;
}

bool Read_assigned(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script) {
  char name[kScriptNameSize];
  if (target->assigned || !Get_name(in, name)) return false;
  const uint32_t type = Get_action_result_type(target->code) & VALUE_TYPE_MASK;
  if (target->code != ACTION_CALL)
    return Bind_variable(in, script, Variable_kind_of_type(type), name, target->assigned);
  target->assigned = Find_variable(script, Variable_kind_of_type(type), name);
  // A Call's result type comes from the called script, unknown here.
  if (!target->assigned) {
    for (uint32_t kind = SCRIPT_NODE_STRING_VARIABLE;
         !target->assigned && kind <= SCRIPT_NODE_BOOLEAN_VARIABLE; ++kind)
      target->assigned = Find_variable(script, kind, name);
  }
  return target->assigned != nullptr;
}

bool Read_exchange(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script, int depth,
                   QX_Macro_Exchange**& tail) {
  auto* entry = New_node<QX_Macro_Exchange>(SCRIPT_NODE_EXCHANGE);
  if (!entry) return false;
  entry->value.kind = SCRIPT_NODE_VALUE;
  Append(tail, entry);  // owned by the action from here on
  BYTE length = 0, returned = 0;
  if (!Read_value_at(in, &entry->value, script, target, -1, depth) || !Get(in, length) ||
      !Get_name_bytes(in, length, entry->name) || !Get(in, returned))
    return false;
  entry->positional = length == 0;
  entry->returnFlag = returned ? 1 : 0;
  return true;
}

bool Read_action_at(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script, int depth) {
  Free_script_action(target, false, true);
  BYTE code = 0;
  if (!Get(in, code)) return false;
  target->code = code;
  const int count = Get_action_signature(code);
  for (int i = 0; i < count; ++i)
    if (!Read_value_at(in, &target->values[i], script, target, i, depth)) return false;
  QX_Macro_Exchange** tail = &target->exchanges;
  for (;;) {
    BYTE item = 0;
    if (!Get(in, item)) return false;
    if (item == kActionItemAssigned) {
      if (!Read_assigned(in, target, script)) return false;
    } else if (item == kActionItemExchange) {
      if (!Read_exchange(in, target, script, depth, tail)) return false;
    } else {
      break;  // writers put 0 here
    }
  }
  QX_Macro_Value& key = target->values[0];
  if (target->code == ACTION_KEYPRESS_KEY && key.valueKind == VALUE_CONSTANT_NUMBER &&
      (static_cast<uint32_t>(key.payload.number) & 0xFFFFFF) == kOldKeyNameId) {
    const uint32_t high = static_cast<uint32_t>(key.payload.number) & 0xFF000000u;
    key.payload.number = static_cast<int32_t>(high | kEnterKeyNameId);
  }
  return true;
}

// The tail pointers of a script being read, so that each list keeps file
// order without walking it.
struct ScriptTails {
  QX_Macro_Host** hosts;
  QX_Macro_Variable** variables[3];
  QX_Macro_Action** actions;
  QX_Macro_Parameter** parameters;
};

uint32_t Parameter_variable_kind(uint32_t character) {
  switch (character) {
    case kParameterString: return SCRIPT_NODE_STRING_VARIABLE;
    case kParameterNumber: return SCRIPT_NODE_NUMBER_VARIABLE;
    case kParameterBoolean: return SCRIPT_NODE_BOOLEAN_VARIABLE;
    default: return 0;
  }
}

bool Read_variable(ScriptReader& in, QX_Macro* script, ScriptTails& tails, BYTE tag) {
  const uint32_t kind = tag - SCRIPT_TAG_STRING_VARIABLE + SCRIPT_NODE_STRING_VARIABLE;
  auto* variable = New_node<QX_Macro_Variable>(kind);
  if (!variable) return false;
  if (!Get_variable_name(in, variable->name, variable->persistent)) {
    std::free(variable);
    return false;
  }
  Append(tails.variables[kind - SCRIPT_NODE_STRING_VARIABLE], variable);
  Index_variable(variable);
  return true;
}

bool Read_tag(ScriptReader& in, QX_Macro* script, ScriptTails& tails, BYTE tag,
              ScriptGroupList* groups) {
  switch (tag) {
    case SCRIPT_TAG_NAME:
      return Get_name(in, script->name);
    case SCRIPT_TAG_HOST: {
      auto* host = New_node<QX_Macro_Host>(SCRIPT_NODE_HOST);
      if (!host) return false;
      Append(tails.hosts, host);
      return Get_name(in, host->name);
    }
    case SCRIPT_TAG_STRING_VARIABLE:
    case SCRIPT_TAG_NUMBER_VARIABLE:
    case SCRIPT_TAG_BOOLEAN_VARIABLE:
      return Read_variable(in, script, tails, tag);
    case SCRIPT_TAG_ACTION: {
      QX_Macro_Action* action = New_script_action();
      if (!action) return false;
      Append(tails.actions, action);
      return Read_action_at(in, action, script, 0);
    }
    case SCRIPT_TAG_RUN_FROM_MENU:
      script->runFromMenu = 1;
      return true;
    case SCRIPT_TAG_RUN_AT_CONNECT:
      script->runAtConnect = 1;
      return true;
    case SCRIPT_TAG_RUN_ON_SCREEN_UPDATE:
      script->runOnScreenUpdate = 1;
      return true;
    case SCRIPT_TAG_CALLABLE:
      script->callable = 1;
      return true;
    case SCRIPT_TAG_HOT_KEY: {
      uint32_t key = 0;
      BYTE modifier = 0;
      if (!Get_u16(in, key) || !Get(in, modifier)) return false;
      script->hotKey = static_cast<uint16_t>(key);
      script->hotKeyModifier = key ? modifier : 0;  // no key, no hot key
      return true;
    }
    case SCRIPT_TAG_SCAN_DATA: {
      char data[kScriptNameSize], type[kScriptNameSize];
      if (!Get_name(in, data) || !Get_name(in, type)) return false;
      script->scanDataVariable = Find_variable(script, SCRIPT_NODE_STRING_VARIABLE, data);
      script->scanTypeVariable = Find_variable(script, SCRIPT_NODE_NUMBER_VARIABLE, type);
      return script->scanDataVariable && script->scanTypeVariable;
    }
    case SCRIPT_TAG_PARAMETER: {
      BYTE character = 0;
      if (!Get(in, character)) return false;
      auto* parameter = New_node<QX_Macro_Parameter>(SCRIPT_NODE_PARAMETER);
      if (!parameter) return false;
      Append(tails.parameters, parameter);
      parameter->typeCharacter = character;
      parameter->variableKind = Parameter_variable_kind(character);
      return Get_name(in, parameter->name);
    }
    case SCRIPT_TAG_GROUP: {
      // A malformed entry ends the record: what follows it is not a tag.
      ScriptGroupEntry* entry = Read_group_entry(in);
      if (!entry) return false;
      if (!groups) {
        Free_group_entries(entry);
        return true;
      }
      if (groups->last) groups->last->next = entry;
      else groups->first = entry;
      groups->last = entry;
      groups->seen = 1;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- writers

bool Append_script_record(std::string& out, const QX_Macro* script) {
  return script && Append_or_undo(out, [&] { return Put_script(out, script); });
}

bool Append_script_action(std::string& out, const QX_Macro_Action* action) {
  return action && Append_or_undo(out, [&] { return Put_action(out, action, 0); });
}

bool Append_script_value(std::string& out, const QX_Macro_Value* value) {
  return value && Append_or_undo(out, [&] { return Put_value(out, value, 0); });
}

int Write_script(const QX_Macro* script, HANDLE file) {
  std::string bytes;
  return Append_script_record(bytes, script) ? Write_bytes(bytes, file) : 0;
}

int Write_script_action(const QX_Macro_Action* action, HANDLE file) {
  std::string bytes;
  return Append_script_action(bytes, action) ? Write_bytes(bytes, file) : 0;
}

int Write_script_value(const QX_Macro_Value* value, HANDLE file) {
  std::string bytes;
  return Append_script_value(bytes, value) ? Write_bytes(bytes, file) : 0;
}

// ---------------------------------------------------------------- readers

size_t Script_read_storage_kept() {
  size_t bytes = 0;
  for (const ScriptVariableNames& names : t_kept.byName) bytes += names.Bytes_kept();
  return bytes;
}

QX_Macro* Read_script(ScriptReader& in, BYTE* result, ScriptGroupList* groups, HWND owner) {
  if (result) *result = kReadScriptFailed;
  if (groups) groups->seen = 0;
  const size_t start = in.position;
  BYTE format = 0;
  if (!Get(in, format)) return nullptr;
  if (format > kScriptFormat) {
    if (MessageBoxW(owner,
                    u"The script was created by a newer version of Telnet.  Do you still want "
                    u"to try loading it?",
                    u"Import Warning", MB_YESNO) != IDYES) {
      if (result) *result = kReadScriptRefused;
      return nullptr;
    }
  }
  QX_Macro* script = New_script_record();
  if (!script) return nullptr;
  ScriptTails tails = {&script->hosts,
                       {&script->strings, &script->numbers, &script->booleans},
                       &script->actions,
                       &script->parameters};
  VariableIndex nested;
  VariableIndex& index = t_variableIndex ? nested : t_kept;
  index.script = script;
  struct Active {
    VariableIndex* outer;
    VariableIndex& index;
    explicit Active(VariableIndex& kept) : outer(t_variableIndex), index(kept) { t_variableIndex = &kept; }
    ~Active() {
      t_variableIndex = outer;
      index.script = nullptr;
      index.pendingCount = 0;
      for (int k = 0; k < 3; ++k) {
        if (index.byName[k].Bytes_kept() > kKeptNameBytes) index.byName[k].Release();
        else index.byName[k].Clear();
      }
    }
  } active(index);
  for (;;) {
    BYTE tag = 0;
    if (!Get(in, tag)) break;
    if (tag != SCRIPT_TAG_ACTION && index.pendingCount && !Resolve_pending(in, index, true)) break;
    if (tag == SCRIPT_TAG_END) {
      if (!script->name[0]) {
        // The desktop editor's group block, empty when it has no groups.
        if (groups && result && (groups->seen || in.position == start + 2)) *result = kReadScriptGroups;
        break;
      }
      if (!script->actions) script->actions = New_return_action();
      if (!script->actions) break;
      Mark_parameter_variables(script);
      return script;
    }
    if (!Read_tag(in, script, tails, tag, groups)) break;
  }
  if (index.pendingCount) Resolve_pending(in, index, false);
  Clear_script_record(script, true);
  return nullptr;
}

int Read_script_action(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script) {
  return target && Read_action_at(in, target, script, 0) ? 1 : 0;
}

int Read_script_value(ScriptReader& in, QX_Macro_Value* target, QX_Macro* script,
                      QX_Macro_Action* owner) {
  if (!target) return 0;
  // The argument position decides which absent values older files may
  // leave out; a value of an exchange entry is never one of them.
  int argument = -1;
  if (owner && target >= owner->values && target < owner->values + kScriptValueCount)
    argument = static_cast<int>(target - owner->values);
  return Read_value_at(in, target, script, owner, argument, 0) ? 1 : 0;
}

ScriptGroupEntry* Read_group_entry(ScriptReader& in) {
  BYTE isScript = 0, expanded = 0;
  uint32_t length = 0;
  // A text holding a NUL could not be written back as it was read.
  if (!Get(in, isScript) || !Get(in, expanded) || !Get_u16(in, length) || length < 1 ||
      length > kScriptGroupTextMax || in.Left() < length || std::memchr(in.data + in.position, 0, length))
    return nullptr;
  auto* entry = New_node<ScriptGroupEntry>(SCRIPT_NODE_GROUP);
  char* text = static_cast<char*>(std::malloc(length + 1));
  if (!entry || !text) {
    std::free(entry);
    std::free(text);
    return nullptr;
  }
  std::memcpy(text, in.data + in.position, length);
  text[length] = 0;
  in.position += length;
  entry->text = text;
  entry->isScript = isScript;
  entry->expanded = expanded;
  return entry;
}

void Free_group_entries(ScriptGroupEntry* first) {
  while (first) {
    ScriptGroupEntry* next = first->next;
    std::free(first->text);
    std::free(first);
    first = next;
  }
}

bool Read_file_bytes(const WCHAR* path, std::string& bytes, size_t limit) {
  bytes.clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  bool ok = low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
  if (ok) {
    const uint64_t size = static_cast<uint64_t>(high) << 32 | low;
    bytes.resize(static_cast<size_t>(size < limit ? size : limit));
    DWORD read = 0;
    ok = bytes.empty() ||
         ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(ok ? read : 0);
  }
  CloseHandle(file);
  return ok;
}
