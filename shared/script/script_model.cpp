/*
 * Builds, frees, copies, compares and searches the in-memory form of scripts: linked lists of
 * hosts, variables, parameters and actions, whose values may own texts or further actions. Values
 * and actions refer to variables by pointer without owning them, so a copy must have its variable
 * lists before its actions, which are then bound by name to the new script. Freeing puts nested
 * actions on a pending list instead of recursing, while copying and comparing recurse down to a
 * fixed depth. A hashed name table serves repeated variable lookups: names are taken, added in a
 * batch and then found, with a shortcut for names asked for in the order they were added. The last
 * part turns texts into UTF-16, reports messages to a box or a buffer and sorts scripts by name.
 */
#include "shared/script/script_model.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/text/text.h"

namespace {

// ASCII upper case, as Compare_no_case folds names.
unsigned char Fold_name_byte(char c) {
  // The cast keeps bytes of 0x80 and above positive. They pass through unchanged, so accented
  // letters are not folded.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// For these kinds the payload is an action that the value owns, and it is freed and copied along
// with the value.
bool Is_action_kind(uint32_t valueKind) {
  return valueKind == VALUE_STRING_ACTION || valueKind == VALUE_NUMBER_ACTION ||
         valueKind == VALUE_BOOLEAN_ACTION;
}

// For these kinds the payload points to a variable in one of the script's lists. The value does
// not own it, so it is rebound on copy and left alone on release.
bool Is_variable_kind(uint32_t valueKind) {
  return valueKind == VALUE_STRING_VARIABLE || valueKind == VALUE_NUMBER_VARIABLE ||
         valueKind == VALUE_BOOLEAN_VARIABLE;
}

void Reset_value(QX_Macro_Value* value) {
  // Clearing wipes the node kind too, so it is put back. Values_equal_at compares it, and a value
  // without it would differ from every proper one.
  std::memset(value, 0, sizeof *value);
  value->kind = SCRIPT_NODE_VALUE;
}

void Reset_action(QX_Macro_Action* action, QX_Macro_Action* next) {
  std::memset(action, 0, sizeof *action);
  action->kind = SCRIPT_NODE_ACTION;
  action->next = next;
  // The values lie inside the action and were zeroed with it, so each needs its node kind again.
  for (QX_Macro_Value& value : action->values) value.kind = SCRIPT_NODE_VALUE;
}

// Frees what the value owns. A nested action is not freed here but put on
// `pending` through its next link, so that freeing never recurses however
// deep the nesting.
void Release_value(QX_Macro_Value* value, QX_Macro_Action** pending) {
  if (value->valueKind == VALUE_CONSTANT_STRING) {
    std::free(value->payload.text);
  } else if (Is_action_kind(value->valueKind) && value->payload.action) {
    // The nested action's own `next` is overwritten here. That loses nothing as long as an action
    // inside a value stands alone, which is how Copy_value_at makes it.
    value->payload.action->next = *pending;
    *pending = value->payload.action;
  }
  Reset_value(value);
}

void Release_action_parts(QX_Macro_Action* action, QX_Macro_Action** pending) {
  for (QX_Macro_Value& value : action->values) Release_value(&value, pending);
  for (QX_Macro_Exchange* entry = action->exchanges; entry;) {
    // The successor is read before the entry is freed. The entry's value is released first, since
    // it may own a text or an action.
    QX_Macro_Exchange* next = entry->next;
    Release_value(&entry->value, pending);
    std::free(entry);
    entry = next;
  }
  action->exchanges = nullptr;
}

// Works as a stack: releasing one action may push the actions nested in it, and the loop goes on
// until none is left. The order of freeing does not matter, since no action looks at another one
// here.
void Free_pending_actions(QX_Macro_Action* pending) {
  while (pending) {
    QX_Macro_Action* action = pending;
    pending = action->next;
    Release_action_parts(action, &pending);
    std::free(action);
  }
}

template <class Node>
void Free_node_list(Node* node) {
  while (node) {
    Node* next = node->next;
    std::free(node);
    node = next;
  }
}

// For actions linked as a list. Each one is freed through Free_script_action, so what its values
// and exchanges own goes with it.
void Free_action_list(QX_Macro_Action* action) {
  while (action) {
    QX_Macro_Action* next = action->next;
    Free_script_action(action, true);
    action = next;
  }
}

// Copies a list of plain nodes (hosts, variables, parameters) in order; a
// node that cannot be allocated is left out.
template <class Node>
Node* Copy_node_list(const Node* source) {
  Node* first = nullptr;
  Node** tail = &first;
  for (; source; source = source->next) {
    Node* copy = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!copy) continue;
    *copy = *source;
    // The assignment also copied the source's link. It is cut at once, or the copy would run on
    // into the source's list.
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  return first;
}

// Finds the variable of the same kind and name in the target script. Without a script, or when it
// has no such variable, the result is null, so a copy does not point into the source's lists.
QX_Macro_Variable* Rebind_variable(const QX_Macro_Variable* variable, const QX_Macro* script) {
  if (!variable || !script) return nullptr;
  QX_Macro_Variable* const* list = Script_variable_list(script, variable->kind);
  return list ? Find_script_variable(*list, variable->name) : nullptr;
}

int Argument_count(uint32_t code) {
  int count = Get_action_signature(code);
  // A negative signature becomes 0, so the loops over arguments do nothing for such a code.
  return count < 0 ? 0 : count;
}

void Copy_action_at(QX_Macro_Action* target, const QX_Macro_Action* source,
                    const QX_Macro* targetScript, int depth);

void Copy_value_at(QX_Macro_Value* target, const QX_Macro_Value* source,
                   const QX_Macro* targetScript, int depth) {
  // The target is emptied first, which frees what it owned. The source must therefore not lie
  // inside the target. A null source leaves the target empty.
  Clear_script_value(target);
  if (!source) return;
  const uint32_t kind = source->valueKind;
  if (kind == VALUE_CONSTANT_STRING) {
    // A null text is copied as an empty string. Same_text treats the two as equal, so the copy
    // still compares equal to its source.
    Set_script_text_value(target, source->payload.text ? source->payload.text : "");
  } else if (kind == VALUE_CONSTANT_NUMBER) {
    target->valueKind = kind;
    target->payload.number = source->payload.number;
    target->numberFlag = source->numberFlag;
  } else if (kind == VALUE_CONSTANT_BOOLEAN) {
    target->valueKind = kind;
    target->payload.boolean = source->payload.boolean;
  } else if (Is_variable_kind(kind)) {
    target->valueKind = kind;
    target->payload.variable = Rebind_variable(source->payload.variable, targetScript);
  } else if (Is_action_kind(kind) && source->payload.action && depth < kScriptNestingLimit) {
    // Each nested action is one level deeper. At kScriptNestingLimit the branch is not taken and
    // the value stays empty, which bounds the recursion.
    QX_Macro_Action* copy = New_script_action();
    if (!copy) return;
    Copy_action_at(copy, source->payload.action, targetScript, depth + 1);
    // Kind and payload are set only once the copy exists. If the allocation fails, the value stays
    // empty and does not claim an action it lacks.
    target->valueKind = kind;
    target->payload.action = copy;
  }
}

void Copy_exchange_at(QX_Macro_Exchange* target, const QX_Macro_Exchange* source,
                      const QX_Macro* targetScript, int depth) {
  Clear_script_exchange(target, true);
  Copy_value_at(&target->value, &source->value, targetScript, depth);
  std::memcpy(target->name, source->name, sizeof target->name);
  // Forces a terminator, in case the source's field was filled to its last byte.
  target->name[kScriptNameMax] = 0;
  target->returnFlag = source->returnFlag;
  target->positional = source->positional;
}

void Copy_action_at(QX_Macro_Action* target, const QX_Macro_Action* source,
                    const QX_Macro* targetScript, int depth) {
  // Empties the target but keeps its `next`, so an action can be overwritten in place within its
  // list.
  Free_script_action(target, false, true);
  if (!source) return;
  target->code = source->code;
  target->lineNumber = source->lineNumber;
  target->assigned = Rebind_variable(source->assigned, targetScript);
  const int count = Argument_count(source->code);
  // Only the arguments this action code uses are copied. Any values beyond the count stay empty.
  for (int i = 0; i < count; ++i)
    Copy_value_at(&target->values[i], &source->values[i], targetScript, depth);
  QX_Macro_Exchange** tail = &target->exchanges;
  for (const QX_Macro_Exchange* entry = source->exchanges; entry; entry = entry->next) {
    auto* copy = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
    if (!copy) continue;
    // The zeroed entry gets its node kinds before Copy_exchange_at clears and fills it, so that it
    // is a proper node from the start.
    copy->kind = SCRIPT_NODE_EXCHANGE;
    copy->value.kind = SCRIPT_NODE_VALUE;
    Copy_exchange_at(copy, entry, targetScript, depth);
    *tail = copy;
    tail = &copy->next;
  }
}

bool Same_text(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

bool Same_variable_name(const QX_Macro_Variable* a, const QX_Macro_Variable* b) {
  // Two missing variables are equal; one missing and one present are not. Otherwise the exact
  // names decide, since the pointers of two scripts differ even for matching variables.
  if (!a || !b) return a == b;
  return std::strcmp(a->name, b->name) == 0;
}

int Actions_equal_at(const QX_Macro_Action* a, const QX_Macro_Action* b, int depth);

int Values_equal_at(const QX_Macro_Value* a, const QX_Macro_Value* b, int depth) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind || a->valueKind != b->valueKind) return 0;
  const uint32_t kind = a->valueKind;
  if (kind == VALUE_CONSTANT_STRING) return Same_text(a->payload.text, b->payload.text);
  if (kind == VALUE_CONSTANT_NUMBER)
    return a->payload.number == b->payload.number && a->numberFlag == b->numberFlag;
  if (kind == VALUE_CONSTANT_BOOLEAN) return a->payload.boolean == b->payload.boolean;
  if (Is_variable_kind(kind)) return Same_variable_name(a->payload.variable, b->payload.variable);
  if (Is_action_kind(kind)) {
    // Nesting beyond the limit counts as different, even if the two sides would match. The answer
    // errs towards "not equal" and the recursion stays bounded.
    if (depth >= kScriptNestingLimit) return 0;
    return Actions_equal_at(a->payload.action, b->payload.action, depth + 1);
  }
  // Values of the remaining kinds, such as an empty one, have no payload to compare, so the equal
  // kinds settle it.
  return 1;
}

int Exchanges_equal_at(const QX_Macro_Exchange* a, const QX_Macro_Exchange* b, int depth) {
  if (!a || !b) return a == b;
  // A positional entry learns its parameter's name when the Call runs.
  const bool names = std::strcmp(a->name, b->name) == 0 || (a->positional && !a->name[0]) ||
                     (b->positional && !b->name[0]);
  // A positional entry whose name is still empty matches any name, so a script that has run can
  // still equal one that has not. The value and both flags must agree in any case.
  return Values_equal_at(&a->value, &b->value, depth) && names &&
         a->returnFlag == b->returnFlag && a->positional == b->positional;
}

int Actions_equal_at(const QX_Macro_Action* a, const QX_Macro_Action* b, int depth) {
  if (!a || !b) return a == b;
  // The line number is not compared, so the same action at another line is still equal.
  if (a->code != b->code || !Same_variable_name(a->assigned, b->assigned)) return 0;
  const int count = Argument_count(a->code);
  for (int i = 0; i < count; ++i)
    if (!Values_equal_at(&a->values[i], &b->values[i], depth)) return 0;
  const QX_Macro_Exchange* x = a->exchanges;
  const QX_Macro_Exchange* y = b->exchanges;
  for (; x && y; x = x->next, y = y->next)
    if (!Exchanges_equal_at(x, y, depth)) return 0;
  // Equal only if both exchange lists ended together. A longer list on either side makes the
  // actions differ.
  return !x && !y;
}

template <class Node, class Same>
int Lists_equal(const Node* a, const Node* b, Same same) {
  // Compares position by position, so the same names in another order are not equal. Names count
  // with case here, unlike in Find_script_variable.
  for (; a && b; a = a->next, b = b->next)
    if (a->kind != b->kind || std::strcmp(a->name, b->name) != 0 || !same(a, b)) return 0;
  return !a && !b;
}

WCHAR* Wide_buffer(int which) {
  // Static storage: a returned text is valid until the same buffer is filled again. Two texts
  // needed at once must come from different buffers.
  static WCHAR buffers[3][kScriptTextBufferSize];
  return buffers[which];
}

const WCHAR* Convert_into(int which, const char* text) {
  WCHAR* buffer = Wide_buffer(which);
  Utf8_to_utf16(buffer, kScriptTextBufferSize, text ? text : "", -1);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------- construction

QX_Macro* New_script_record() {
  // The zeroed memory already means empty lists and no links, so only the format needs a value.
  auto* script = static_cast<QX_Macro*>(std::calloc(1, sizeof(QX_Macro)));
  if (script) script->format = kScriptFormat;
  return script;
}

QX_Macro_Action* New_script_action() {
  auto* action = static_cast<QX_Macro_Action*>(std::calloc(1, sizeof(QX_Macro_Action)));
  if (action) Reset_action(action, nullptr);
  return action;
}

QX_Macro_Action* New_return_action() {
  QX_Macro_Action* action = New_script_action();
  if (action) action->code = ACTION_RETURN;
  return action;
}

QX_Macro* Create_named_script(const char* name) {
  QX_Macro* script = New_script_record();
  if (!script) return nullptr;
  Copy_script_name(script->name, name);
  script->actions = New_return_action();
  if (!script->actions) {
    // A script without its closing Return is not handed out: the half-built record is freed and
    // the caller gets null.
    Clear_script_record(script, true);
    return nullptr;
  }
  return script;
}

void Copy_script_name(char* field, const char* name, int length) {
  // The name is cut to fit kScriptNameMax bytes, which leaves room for the zero. A null name gives
  // an empty field.
  const int kept = name ? Utf8_fit_length(name, length, kScriptNameMax) : 0;
  if (kept) std::memcpy(field, name, static_cast<size_t>(kept));
  field[kept] = 0;
}

int Set_script_text_value(QX_Macro_Value* value, const char* text, int length) {
  // The old content is freed before `text` is read, so `text` must not be the value's own string.
  // If the allocation then fails, the value stays empty and 0 is returned.
  Clear_script_value(value);
  // A negative length means the text is zero-terminated. Otherwise exactly that many bytes are
  // copied and a zero is added after them.
  const size_t size = length < 0 ? std::strlen(text ? text : "") : static_cast<size_t>(length);
  char* copy = static_cast<char*>(std::malloc(size + 1));
  if (!copy) return 0;
  if (size) std::memcpy(copy, text, size);
  copy[size] = 0;
  value->valueKind = VALUE_CONSTANT_STRING;
  value->payload.text = copy;
  return 1;
}

// ---------------------------------------------------------------- freeing

void Clear_script_value(QX_Macro_Value* value) {
  if (!value) return;
  QX_Macro_Action* pending = nullptr;
  Release_value(value, &pending);
  Free_pending_actions(pending);
}

void Free_script_value(QX_Macro_Value* value) {
  if (!value) return;
  Clear_script_value(value);
  std::free(value);
}

// Frees what the action owns, then either the action itself or nothing more. An action that stays
// is reset to an empty one and keeps its place in a list only if `keepNext` is set; otherwise the
// caller must have saved the link.
void Free_script_action(QX_Macro_Action* action, bool freeItself, bool keepNext) {
  if (!action) return;
  QX_Macro_Action* pending = nullptr;
  Release_action_parts(action, &pending);
  Free_pending_actions(pending);
  if (freeItself) {
    std::free(action);
    return;
  }
  Reset_action(action, keepNext ? action->next : nullptr);
}

void Clear_script_exchange(QX_Macro_Exchange* entry, bool keepNext) {
  if (!entry) return;
  Clear_script_value(&entry->value);
  // The link is read before the memset wipes it.
  QX_Macro_Exchange* next = entry->next;
  std::memset(entry, 0, sizeof *entry);
  entry->kind = SCRIPT_NODE_EXCHANGE;
  entry->value.kind = SCRIPT_NODE_VALUE;
  if (keepNext) entry->next = next;
}

void Free_script_exchange(QX_Macro_Exchange* entry, bool freeItself) {
  if (!entry) return;
  // An entry that stays keeps its link, so it can be emptied within its list. An entry about to be
  // freed does not need it.
  Clear_script_exchange(entry, !freeItself);
  if (freeItself) std::free(entry);
}

// The variables go before the actions that point to them. This works because releasing a value
// does not follow its variable pointer.
void Clear_script_record(QX_Macro* script, bool freeItself) {
  if (!script) return;
  Free_node_list(script->hosts);
  Free_node_list(script->strings);
  Free_node_list(script->numbers);
  Free_node_list(script->booleans);
  Free_action_list(script->actions);
  Free_node_list(script->parameters);
  if (freeItself) {
    std::free(script);
    return;
  }
  // A record that stays keeps its place in the script list and its format; everything else becomes
  // empty.
  QX_Macro* next = script->next;
  std::memset(script, 0, sizeof *script);
  script->format = kScriptFormat;
  script->next = next;
}

void Free_script_list(QX_Macro* scripts) {
  while (scripts) {
    QX_Macro* next = scripts->next;
    Clear_script_record(scripts, true);
    scripts = next;
  }
}

// ---------------------------------------------------------------- copies

void Copy_script_value(QX_Macro_Value* target, const QX_Macro_Value* source,
                       const QX_Macro* targetScript) {
  if (target) Copy_value_at(target, source, targetScript, 0);
}

void Copy_script_action(QX_Macro_Action* target, const QX_Macro_Action* source,
                        const QX_Macro* targetScript) {
  if (target) Copy_action_at(target, source, targetScript, 0);
}

void Copy_script_exchange(QX_Macro_Exchange* target, const QX_Macro_Exchange* source,
                          const QX_Macro* targetScript) {
  if (target && source) Copy_exchange_at(target, source, targetScript, 0);
}

void Copy_script_record(QX_Macro* target, const QX_Macro* source) {
  // Copying a script onto itself must stop here, as clearing the target would destroy the source.
  if (!target || target == source) return;
  Clear_script_record(target, false);
  if (!source) return;
  target->format = source->format;
  std::memcpy(target->name, source->name, sizeof target->name);
  target->name[kScriptNameMax] = 0;
  target->hosts = Copy_node_list(source->hosts);
  // The variable lists have to be complete before the actions are copied, because each copied
  // action looks its variables up by name in `target`. In the other order all those references
  // would become null.
  target->strings = Copy_node_list(source->strings);
  target->numbers = Copy_node_list(source->numbers);
  target->booleans = Copy_node_list(source->booleans);
  QX_Macro_Action** tail = &target->actions;
  for (const QX_Macro_Action* action = source->actions; action; action = action->next) {
    QX_Macro_Action* copy = New_script_action();
    if (!copy) continue;
    Copy_script_action(copy, action, target);
    *tail = copy;
    tail = &copy->next;
  }
  target->runFromMenu = source->runFromMenu;
  target->runAtConnect = source->runAtConnect;
  target->runOnScreenUpdate = source->runOnScreenUpdate;
  target->hotKey = source->hotKey;
  target->hotKeyModifier = source->hotKeyModifier;
  // The two scan variables are taken as a pair: if the source lacks one, the target gets neither.
  if (source->scanDataVariable && source->scanTypeVariable) {
    target->scanDataVariable = Rebind_variable(source->scanDataVariable, target);
    target->scanTypeVariable = Rebind_variable(source->scanTypeVariable, target);
  }
  target->callable = source->callable;
  target->parameters = Copy_node_list(source->parameters);
}

// ---------------------------------------------------------------- comparisons

int Values_equal(const QX_Macro_Value* a, const QX_Macro_Value* b) {
  return Values_equal_at(a, b, 0);
}

int Actions_equal(const QX_Macro_Action* a, const QX_Macro_Action* b) {
  return Actions_equal_at(a, b, 0);
}

int Exchanges_equal(const QX_Macro_Exchange* a, const QX_Macro_Exchange* b) {
  return Exchanges_equal_at(a, b, 0);
}

int Variables_equal(const QX_Macro_Variable* a, const QX_Macro_Variable* b) {
  return Lists_equal(a, b, [](const QX_Macro_Variable* x, const QX_Macro_Variable* y) {
    return x->persistent == y->persistent && x->parameter == y->parameter;
  });
}

int Hosts_equal(const QX_Macro_Host* a, const QX_Macro_Host* b) {
  return Lists_equal(a, b, [](const QX_Macro_Host*, const QX_Macro_Host*) { return true; });
}

int Parameters_equal(const QX_Macro_Parameter* a, const QX_Macro_Parameter* b) {
  return Lists_equal(a, b, [](const QX_Macro_Parameter* x, const QX_Macro_Parameter* y) {
    return x->typeCharacter == y->typeCharacter && x->variableKind == y->variableKind;
  });
}

int Scripts_equal(const QX_Macro* a, const QX_Macro* b) {
  if (!a || !b) return a == b;
  // The script's name counts with case. A caller that wants to ignore case must bring the names
  // into line first.
  if (a->format != b->format || std::strcmp(a->name, b->name) != 0) return 0;
  if (!Hosts_equal(a->hosts, b->hosts) || !Variables_equal(a->strings, b->strings) ||
      !Variables_equal(a->numbers, b->numbers) || !Variables_equal(a->booleans, b->booleans))
    return 0;
  const QX_Macro_Action* x = a->actions;
  const QX_Macro_Action* y = b->actions;
  for (; x && y; x = x->next, y = y->next)
    if (!Actions_equal(x, y)) return 0;
  // One list still has actions left, so the scripts differ although the common part matched.
  if (x || y) return 0;
  return a->runFromMenu == b->runFromMenu && a->runAtConnect == b->runAtConnect &&
         a->runOnScreenUpdate == b->runOnScreenUpdate && a->hotKey == b->hotKey &&
         a->hotKeyModifier == b->hotKeyModifier &&
         Same_variable_name(a->scanDataVariable, b->scanDataVariable) &&
         Same_variable_name(a->scanTypeVariable, b->scanTypeVariable) &&
         a->callable == b->callable && Parameters_equal(a->parameters, b->parameters);
}

// ---------------------------------------------------------------- lookups

QX_Macro_Variable* Find_script_variable(QX_Macro_Variable* list, const char* name) {
  if (!name) return nullptr;
  // Walks the list and returns the first match, ignoring ASCII case. The cost grows with the list,
  // which is what ScriptVariableNames avoids for many lookups.
  for (; list; list = list->next)
    if (Compare_no_case(list->name, name) == 0) return list;
  return nullptr;
}

namespace {

constexpr uint64_t kNameHashStart = 14695981039346656037ull;

uint64_t Hash_name_byte(uint64_t hash, unsigned char folded) { return (hash ^ folded) * 1099511628211ull; }

// Names that differ in their last digits alone still spread over the
// table's low bits.
uint32_t End_name_hash(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  return static_cast<uint32_t>(hash ^ hash >> 33);
}

}  // namespace

// Names are read no further than their 100-byte field, terminated or not.
uint32_t ScriptVariableNames::Hash(const char* name) {
  uint64_t hash = kNameHashStart;
  // Folds each byte before hashing, so "Total" and "TOTAL" give the same hash. Take does the same
  // steps inline, and the two must stay in step or stored names would not be found.
  for (int i = 0; i < kScriptNameSize && name[i]; ++i) hash = Hash_name_byte(hash, Fold_name_byte(name[i]));
  return End_name_hash(hash);
}

bool ScriptVariableNames::Same_name(const char* folded, const char* name) {
  // `folded` is already in upper case, so only `name` is folded. Equality is decided at the common
  // zero, or after all 100 bytes for a name that fills its field.
  for (int i = 0; i < kScriptNameSize; ++i) {
    if (static_cast<unsigned char>(folded[i]) != Fold_name_byte(name[i])) return false;
    if (!folded[i]) return true;
  }
  return true;
}

QX_Macro_Variable* ScriptVariableNames::Entry_variable(size_t offset) const {
  QX_Macro_Variable* variable;
  // The pointer is kept as raw bytes at the head of the entry, so it is copied out. It is null for
  // a repeated name.
  std::memcpy(&variable, entries_.data() + offset, sizeof variable);
  return variable;
}

// The slot holding the name, or the free slot where it would go.
size_t ScriptVariableNames::Probe_from(size_t at, uint32_t hash, const char* name) const {
  // The slot count is a power of two, so the mask wraps the index round to the start. The search
  // ends because Reserve keeps some slots free. Comparing hashes first spares most name
  // comparisons.
  const size_t mask = slots_.size() - 1;
  for (;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.entry || (slot.hash == hash && Same_name(Entry_name((slot.entry - 1) * 8), name))) return at;
  }
}

// Room for `count` names with a fifth of the slots free, so that a probe
// ends soon; a table of names seen so far is laid out again, an empty one
// within its kept storage.
void ScriptVariableNames::Reserve(size_t count) {
  // 64 slots hold up to 51 names, since 51 * 5 = 255 is within 64 * 4 = 256. With 52 the product
  // is 260 and the table doubles to 128.
  size_t size = slots_.empty() ? 64 : slots_.size();
  while (count * 5 > size * 4) size *= 2;
  if (size == slots_.size()) return;
  std::vector<Slot> old;
  if (kept_) old.swap(slots_);
  slots_.assign(size, Slot{0, 0});
  const size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (!slot.entry) continue;
    // The new mask uses more bits of the hash, so each slot finds its place anew. The stored hash
    // is enough, and no name is read or compared because the old names are all distinct.
    size_t at = slot.hash & mask;
    while (slots_[at].entry) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool ScriptVariableNames::Add(QX_Macro_Variable* variable) {
  Take(variable);
  const size_t before = kept_;
  Add_taken();
  // True if the name was new. For a repeat, the variable added first stays the one that is found.
  return kept_ > before;
}

// The name is folded into its entry and hashed in one pass.
void ScriptVariableNames::Take(QX_Macro_Variable* variable) {
  // Remembered as an offset, not a pointer, because the resize may move the storage.
  const size_t start = entries_.size();
  const size_t length = strnlen(variable->name, kScriptNameSize);
  // The head, the name and its zero, padded with zeros to eight bytes.
  entries_.resize(start + ((kEntryHead + length + 1 + 7) & ~size_t{7}));
  std::memcpy(entries_.data() + start, &variable, sizeof variable);
  char* folded = entries_.data() + start + kEntryHead;
  const char* name = variable->name;
  uint64_t hash = kNameHashStart;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char byte = Fold_name_byte(name[i]);
    folded[i] = static_cast<char>(byte);
    hash = Hash_name_byte(hash, byte);
  }
  takenOffsets_.push_back(start);
  takenHashes_.push_back(End_name_hash(hash));
}

void ScriptVariableNames::Add_taken() {
  const size_t taken = takenOffsets_.size();
  if (!taken) return;
  // Makes room for the whole batch as if it held no repeats. It must come before the mask is
  // computed, since it can change the number of slots.
  Reserve(kept_ + taken);
  const size_t mask = slots_.size() - 1;
  // A large table's slots lie far apart: each name's slot is fetched a few
  // names before it is probed, so that the fetches overlap. A name is
  // read only where a slot of its hash is met. A repeat stays in entries_
  // with no variable.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < taken && i < kAhead; ++i) __builtin_prefetch(&slots_[takenHashes_[i] & mask], 1);
  for (size_t i = 0; i < taken; ++i) {
    if (i + kAhead < taken) __builtin_prefetch(&slots_[takenHashes_[i + kAhead] & mask], 1);
    const uint32_t hash = takenHashes_[i];
    const size_t offset = takenOffsets_[i];
    Slot& slot = slots_[Probe(hash, Entry_name(offset))];
    if (slot.entry) {
      // Zeroing the head clears the variable pointer, which is how Next_named recognises a repeat
      // and passes over the shortcut.
      std::memset(entries_.data() + offset, 0, kEntryHead);
      continue;
    }
    // Entries start at multiples of eight, and the one added keeps 0 free to mean an empty slot.
    // Offset 0 is stored as 1 and offset 24 as 4, and (4 - 1) * 8 gives 24 again.
    slot = Slot{hash, static_cast<uint32_t>(offset / 8 + 1)};
    ++kept_;
  }
  takenOffsets_.clear();
  takenHashes_.clear();
}

void ScriptVariableNames::Add_list(QX_Macro_Variable* first) {
  // All names are taken first and added together, so the table is sized once and the prefetching
  // has a batch to work on.
  for (QX_Macro_Variable* v = first; v; v = v->next) Take(v);
  Add_taken();
}

// Empties the table but keeps its storage for the next use, while Release gives the memory back.
// The variables themselves belong to their script and are not touched.
void ScriptVariableNames::Clear() {
  slots_.clear();
  entries_.clear();
  takenOffsets_.clear();
  takenHashes_.clear();
  kept_ = 0;
  next_ = 0;
}

void ScriptVariableNames::Release() {
  // Swapping with an empty temporary frees the storage, which clear() alone would not do.
  std::vector<Slot>().swap(slots_);
  std::vector<char>().swap(entries_);
  std::vector<uint32_t>().swap(takenHashes_);
  std::vector<size_t>().swap(takenOffsets_);
  kept_ = 0;
  next_ = 0;
}

// The entry after the one at `offset`.
static size_t Entry_after(const std::vector<char>& entries, size_t offset, size_t head) {
  const size_t length = strnlen(entries.data() + offset + head, entries.size() - offset - head);
  // Repeats the rounding used in Take: head, name and zero, up to the next multiple of eight. If
  // one changes, the other must too, or the walk would land in the middle of an entry.
  return offset + ((head + length + 1 + 7) & ~size_t{7});
}

// The variable after the last one found, when it has the name.
inline QX_Macro_Variable* ScriptVariableNames::Next_named(const char* name) const {
  // Entries taken and not yet added lie past the table's; they are not
  // found until added.
  const size_t added = takenOffsets_.empty() ? entries_.size() : takenOffsets_.front();
  if (next_ >= added) return nullptr;
  QX_Macro_Variable* variable = Entry_variable(next_);
  // On a mismatch `next_` stays where it is and the caller can fall back on the hash. A match
  // moves it on, so names asked for in the order they were added are found without hashing.
  if (!variable || !Same_name(Entry_name(next_), name)) return nullptr;
  next_ = Entry_after(entries_, next_, kEntryHead);
  return variable;
}

// The variable of a slot Probe gave, or none for a free slot.
inline QX_Macro_Variable* ScriptVariableNames::Found_at(size_t at) const {
  const Slot& slot = slots_[at];
  if (!slot.entry) return nullptr;
  const size_t offset = (slot.entry - 1) * 8;
  // A hit by hash also sets the position, so the lookups that follow can go on in order from
  // there.
  next_ = Entry_after(entries_, offset, kEntryHead);
  return Entry_variable(offset);
}

QX_Macro_Variable* ScriptVariableNames::Find(const char* name) const {
  if (!name || slots_.empty()) return nullptr;
  // The guess costs one comparison. If it fails, the name is hashed and probed.
  if (QX_Macro_Variable* variable = Next_named(name)) return variable;
  return Found_at(Probe(Hash(name), name));
}

QX_Macro_Variable* ScriptVariableNames::Find_next(const char* name) const {
  // Tries just the next position and does not fall back on the hash, so null here does not mean
  // that the name is absent.
  return name && !slots_.empty() ? Next_named(name) : nullptr;
}

ScriptVariableNames::Lookup ScriptVariableNames::Start(const char* name) const {
  if (!name || slots_.empty()) return Lookup{};
  const uint32_t hash = Hash(name);
  // Start, Fetch and Finish split one lookup, so that several can be in progress while memory is
  // fetched. The slot index is valid only for the present table, so no names may be added between
  // the steps.
  const Lookup lookup{hash, hash & (slots_.size() - 1)};
  __builtin_prefetch(&slots_[lookup.at]);
  return lookup;
}

// Skips the slots of other hashes, which a lookup never compares.
void ScriptVariableNames::Fetch(Lookup& lookup) const {
  if (slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  while (slots_[lookup.at].entry && slots_[lookup.at].hash != lookup.hash) lookup.at = (lookup.at + 1) & mask;
  // Stopping at a free slot means the name is absent and there is no entry to fetch.
  if (slots_[lookup.at].entry) __builtin_prefetch(entries_.data() + (slots_[lookup.at].entry - 1) * 8);
}

QX_Macro_Variable* ScriptVariableNames::Finish(const Lookup& lookup, const char* name) const {
  // Resumes at the slot where Fetch stopped. The names are compared here, because an equal hash
  // does not yet prove an equal name.
  return name && !slots_.empty() ? Found_at(Probe_from(lookup.at, lookup.hash, name)) : nullptr;
}

uint32_t Variable_kind_of_type(uint32_t typeNibble) {
  switch (typeNibble) {
    case VALUE_TYPE_STRING: return SCRIPT_NODE_STRING_VARIABLE;
    case VALUE_TYPE_NUMBER: return SCRIPT_NODE_NUMBER_VARIABLE;
    case VALUE_TYPE_BOOLEAN: return SCRIPT_NODE_BOOLEAN_VARIABLE;
    default: return 0;
  }
}

QX_Macro_Variable** Script_variable_list(QX_Macro* script, uint32_t variableKind) {
  if (!script) return nullptr;
  switch (variableKind) {
    case SCRIPT_NODE_STRING_VARIABLE: return &script->strings;
    case SCRIPT_NODE_NUMBER_VARIABLE: return &script->numbers;
    case SCRIPT_NODE_BOOLEAN_VARIABLE: return &script->booleans;
    // An unknown kind has no list, so callers must test the result before reading through it.
    default: return nullptr;
  }
}

QX_Macro_Variable* const* Script_variable_list(const QX_Macro* script, uint32_t variableKind) {
  // The cast lets both versions share one switch. The list's head is handed back as const, so the
  // script is not changed through it.
  return Script_variable_list(const_cast<QX_Macro*>(script), variableKind);
}

void Mark_parameter_variables(QX_Macro* script) {
  if (!script) return;
  for (const QX_Macro_Parameter* parameter = script->parameters; parameter;
       parameter = parameter->next) {
    QX_Macro_Variable** list = Script_variable_list(script, parameter->variableKind);
    QX_Macro_Variable* variable = list ? Find_script_variable(*list, parameter->name) : nullptr;
    // The mark is set but not removed from other variables. A parameter without a variable of its
    // kind and name is skipped.
    if (variable) variable->parameter = 1;
  }
}

uint32_t Get_script_return_kind(const QX_Macro* script) {
  const QX_Macro_Action* last = nullptr;
  for (const QX_Macro_Action* action = script ? script->actions : nullptr; action;
       action = action->next)
    if (action->code == ACTION_RETURN) last = action;
  return last ? last->values[0].valueKind : 0;
}

// ---------------------------------------------------------------- texts

const WCHAR* Script_wide_text1(const char* text) { return Convert_into(0, text); }
const WCHAR* Script_wide_text2(const char* text) { return Convert_into(1, text); }
const WCHAR* Script_wide_text3(const char* text) { return Convert_into(2, text); }

int Report_script_message(HWND owner, const char* message, char* output, int outputSize,
                          const char* caption) {
  const char* text = message ? message : "";
  if (!output) {
    const int length = static_cast<int>(std::strlen(text));
    // UTF-8 never needs more UTF-16 units than it has bytes, so one unit per byte and one for the
    // terminator is enough.
    std::vector<WCHAR> wideText(static_cast<size_t>(length) + 1);
    Utf8_to_utf16(wideText.data(), length + 1, text, length);
    const char* title = caption ? caption : "";
    const int titleLength = static_cast<int>(std::strlen(title));
    std::vector<WCHAR> wideCaption(static_cast<size_t>(titleLength) + 1);
    Utf8_to_utf16(wideCaption.data(), titleLength + 1, title, titleLength);
    return MessageBoxW(owner, wideText.data(), wideCaption.data(), MB_OK);
  }
  if (outputSize <= 0) return 0;
  std::string folded(text);
  const size_t pair = folded.find("\n\n");
  if (pair != std::string::npos) {
    // One of the two line breaks is removed and the other becomes a space: "Action 3:\n\nBad name"
    // turns into "Action 3: Bad name". Only the first pair is treated.
    folded.erase(pair, 1);
    folded[pair] = ' ';
  }
  const int used = static_cast<int>(strnlen(output, static_cast<size_t>(outputSize)));
  // A buffer that is full, or has no terminator within its size, is left as it is.
  if (used >= outputSize - 1) return 0;
  // New text goes after what the buffer holds. With a size of 10 and 4 bytes used, 5 more fit and
  // the last one is for the zero.
  const int room = outputSize - 1 - used;
  const int kept = Utf8_fit_length(folded.c_str(), static_cast<int>(folded.size()), room);
  std::memcpy(output + used, folded.data(), static_cast<size_t>(kept));
  output[used + kept] = 0;
  return 0;
}

int Append_script_output(WCHAR* output, int outputSize, const WCHAR* text, int length) {
  if (!output || outputSize <= 0 || !text) return 0;
  int used = 0;
  while (used < outputSize && output[used]) ++used;
  if (used >= outputSize - 1) return 0;
  if (length < 0) length = static_cast<int>(wcslen(text));
  // Keeps what fits and leaves one unit for the terminator. The return value is the number of
  // units appended, so a caller can see that the text was cut.
  int kept = std::min(length, outputSize - 1 - used);
  // A high surrogate whose partner does not fit stays out too.
  if (kept < length && kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
  std::memcpy(output + used, text, static_cast<size_t>(kept) * sizeof(WCHAR));
  output[used + kept] = 0;
  return kept;
}

int Report_script_message(HWND owner, const WCHAR* message, WCHAR* output, int outputSize,
                          const WCHAR* caption) {
  const WCHAR* text = message ? message : u"";
  // Without a buffer the message is shown and the box's answer returned. With one, the text is
  // appended and the result is 0, whether or not all of it fitted.
  if (!output) return MessageBoxW(owner, text, caption ? caption : u"", MB_OK);
  std::u16string folded(text);
  const size_t pair = folded.find(u"\n\n");
  if (pair != std::u16string::npos) {
    folded.erase(pair, 1);
    folded[pair] = u' ';
  }
  Append_script_output(output, outputSize, folded.data(), static_cast<int>(folded.size()));
  return 0;
}

std::vector<const QX_Macro*> Scripts_sorted_by_name(const QX_Macro* scripts) {
  std::vector<const QX_Macro*> sorted;
  std::vector<std::u16string> names;
  for (const QX_Macro* script = scripts; script; script = script->next) {
    const int length = static_cast<int>(strnlen(script->name, kScriptNameSize));
    WCHAR wide[kScriptNameSize + 1] = {};
    const int written = Utf8_to_utf16(wide, kScriptNameSize + 1, script->name, length);
    sorted.push_back(script);
    // A negative result from the conversion is treated as an empty name, because as a size it
    // would become enormous.
    names.emplace_back(wide, static_cast<size_t>(std::max(written, 0)));
  }
  std::vector<size_t> order(sorted.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted, not the scripts, so that `sorted` and `names` stay matched by index. The
  // sort is stable, so names that compare equal keep the order of the script list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, names[a].c_str(), -1, names[b].c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  std::vector<const QX_Macro*> result;
  result.reserve(order.size());
  for (size_t i : order) result.push_back(sorted[i]);
  return result;
}
