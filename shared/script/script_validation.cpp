/*
 * Checks a script, or one value, action, variable or block range of it, and reports what it finds
 * through Report_script_message, to an output text or in message boxes. Check carries the target,
 * the script and an optional index through the walk. Action_at and Value_at call each other for
 * nested actions, and Exchanges_at checks the entries of a Call. The first error ends a check with
 * 0, while warnings let it go on. A whole script has its actions checked before Labels and Blocks,
 * because Labels reads texts that only Action_at has proved present. Source name, first line
 * number and host lookup are globals that outlast a call.
 */
#include "shared/script/script_validation.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/format.h"
#include "shared/script/action_table.h"
#include "shared/text/text.h"

namespace {

using Text = std::u16string;

// Starts the list form of the messages below. It stays empty until Set_validation_source_name
// fills it.
WCHAR g_sourceName[kValidationSourceNameSize];
// The number shown for the first action of a body. The setter turns 0 into 1, so numbering starts
// at 1 or higher.
unsigned g_firstLine = 1;
// While this is null, the host profiles of a script are not looked up and give no warning.
ScriptHostLookup g_hostLookup = nullptr;

constexpr const char16_t* kErrorCaption = u"Error";
constexpr const char16_t* kWarningCaption = u"Warning";

// One message, formatted in the message buffer; one that does not fit (a
// label text can hold 4299 bytes) ends in "..." one character short of it.
Text Format(const char16_t* format, ...) {
  WCHAR buffer[kValidationMessageSize];
  va_list args;
  va_start(args, format);
  const int whole = qx_vsnwprintf(buffer, kValidationMessageSize, format, args);
  va_end(args);
  Text text = buffer;
  if (whole >= kValidationMessageSize) {
    size_t keep = std::min(text.size(), static_cast<size_t>(kValidationMessageSize - 4));
    // A cut after the first half of a surrogate pair would leave half a character before the dots,
    // so that half goes too.
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    text.resize(keep);
    text += u"...";
  }
  return text;
}

Text Widen(std::string_view text) {
  // One unit per byte is room enough, as a UTF-8 sequence needs no more UTF-16 units than it has
  // bytes. The extra unit is for the terminator.
  std::vector<WCHAR> wide(text.size() + 1);
  const int written = Utf8_to_utf16(wide.data(), static_cast<int>(wide.size()), text.data(), static_cast<int>(text.size()));
  return Text(wide.data(), static_cast<size_t>(written));
}

// A 100-byte name field, terminated or not.
std::string_view Field(const char* field) { return {field, strnlen(field, kScriptNameSize)}; }
Text Name(const char* field) { return Widen(Field(field)); }

Text Sub_label(const Text& label, int number) { return label + u"." + Format(u"%d", number); }

// The variables of the lists by address: one probe of a flat table.
class VariableSet {
 public:
  void Add(const QX_Macro_Variable* variable) {
    // Keeps the table at most half full, so Probe always meets an empty slot and ends. The first
    // variable makes 64 slots; the 33rd gives 66 > 64 and doubles them to 128. The size must stay
    // a power of two, because Probe uses size - 1 as a mask.
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<const QX_Macro_Variable*> old(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
      // After the swap `old` holds the former entries and slots_ the empty larger table. Each
      // entry is placed anew because its position depends on the mask.
      old.swap(slots_);
      for (const QX_Macro_Variable* kept : old)
        if (kept) slots_[Probe(kept)] = kept;
    }
    const QX_Macro_Variable*& slot = slots_[Probe(variable)];
    // A variable added twice lands on its own slot and is counted once.
    if (!slot) ++count_;
    slot = variable;
  }
  bool Contains(const QX_Macro_Variable* variable) const {
    // A null pointer would equal an empty slot, so callers must turn null away first, as Is_member
    // does.
    return !slots_.empty() && slots_[Probe(variable)] == variable;
  }

 private:
  size_t Probe(const QX_Macro_Variable* variable) const {
    const size_t mask = slots_.size() - 1;
    // The low four address bits are dropped because alignment makes them tell little. The
    // multiplication spreads the rest, and the bits from 20 up choose the start slot. Collisions
    // step on to the next slot and wrap round at the end.
    size_t at = static_cast<size_t>((reinterpret_cast<uintptr_t>(variable) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (slots_[at] && slots_[at] != variable) at = (at + 1) & mask;
    return at;
  }
  std::vector<const QX_Macro_Variable*> slots_;
  size_t count_ = 0;
};

// What a whole-script check knows of the variable lists, so that every
// membership and name test is one look-up instead of a walk: each list's
// members, the first of each name in it, and the second where a name is
// there twice.
struct VariableIndex {
  // The three arrays share one numbering: 0 for strings, 1 for numbers, 2 for booleans, as in
  // List_of. They hold pointers into the script, so its lists must not change while the index is
  // in use.
  VariableSet members[3];
  ScriptVariableNames first[3];
  ScriptVariableNames second[3];

  explicit VariableIndex(const QX_Macro& script) {
    const QX_Macro_Variable* lists[3] = {script.strings, script.numbers, script.booleans};
    for (int k = 0; k < 3; ++k)
      for (const QX_Macro_Variable* v = lists[k]; v; v = v->next) {
        members[k].Add(v);
        // Looked up only, never written through.
        auto* named = const_cast<QX_Macro_Variable*>(v);
        // A name refused by `first` is there already, so this variable goes to `second`. One entry
        // there is enough to prove that the name is repeated.
        if (!first[k].Add(named)) second[k].Add(named);
      }
  }
  // Whether list k holds a variable of that name other than `variable`.
  bool Taken(int k, const QX_Macro_Variable* variable, const char* name) const {
    // If the first holder of the name is another variable, the name is taken. If it is `variable`
    // itself, only an entry in `second` proves another holder. In a list that `variable` is not
    // part of, a hit is therefore always a clash.
    const QX_Macro_Variable* found = first[k].Find(name);
    return found && (found != variable || second[k].Find(name));
  }
};

// Where a check reports and what it knows.
struct Check {
  // May be null when a single value, action or variable is checked. The functions that need it
  // test it and report an internal error.
  const QX_Macro* script;
  HWND owner;
  // Null means message boxes. Otherwise messages take the list form and go to this text of `size`
  // units.
  WCHAR* output;
  int size;
  // Set only by ValidateScript. Without it, membership and name tests walk the lists and give the
  // answer at a higher cost.
  const VariableIndex* index;

  bool List() const { return output != nullptr; }
  // The same check reporting in message boxes (nested actions do).
  Check Boxed() const { return {script, owner, nullptr, 0, index}; }
  // Takes both wordings and reports the one that suits the target. The constant 0 lets a caller
  // report and fail in one return statement.
  int Error(const Text& box, const Text& list) const {
    Report_script_message(owner, (List() ? list : box).c_str(), output, size, kErrorCaption);
    return 0;
  }
  // Returns nothing, so a warning cannot end a check or change its result.
  void Warning(const char16_t* caption, const Text& box, const Text& list) const {
    Report_script_message(owner, (List() ? list : box).c_str(), output, size, caption);
  }
  Text Script_name() const { return script ? Name(script->name) : Text(u"null"); }
};

const WCHAR* Source() { return g_sourceName; }

// The variable list of a kind index 0-2 (string, number, boolean).
const QX_Macro_Variable* List_of(const QX_Macro* script, int k) {
  // A null script gives an empty list, so loops over the result end at once.
  if (!script) return nullptr;
  return k == 0 ? script->strings : k == 1 ? script->numbers : script->booleans;
}

int Kind_index_of_type(uint32_t typeNibble) {
  // Gives -1 for anything but exactly one of the three types. Is_member answers false for -1, so
  // such a type matches no variable.
  return typeNibble == VALUE_TYPE_STRING ? 0 : typeNibble == VALUE_TYPE_NUMBER ? 1 : typeNibble == VALUE_TYPE_BOOLEAN ? 2 : -1;
}

bool Is_member(const Check& check, const QX_Macro_Variable* variable, int k) {
  // Membership goes by address, not by name: a variable of another script with the same name does
  // not count.
  if (k < 0 || !variable) return false;
  if (check.index) return check.index->members[k].Contains(variable);
  for (const QX_Macro_Variable* v = List_of(check.script, k); v; v = v->next)
    if (v == variable) return true;
  return false;
}

bool Is_action_kind(uint32_t kind) {
  return kind == VALUE_STRING_ACTION || kind == VALUE_NUMBER_ACTION || kind == VALUE_BOOLEAN_ACTION;
}
bool Is_variable_kind(uint32_t kind) {
  return kind == VALUE_STRING_VARIABLE || kind == VALUE_NUMBER_VARIABLE || kind == VALUE_BOOLEAN_VARIABLE;
}

// An unknown code has a negative signature and counts as having no arguments, so the nesting walk
// can pass over it. Action_at reports it later.
int Argument_count(uint32_t code) { return std::max(0, Get_action_signature(code)); }

// How many levels of actions nest below this one in what validation
// walks (its arguments and exchange entries), counted to `limit` + 1 at
// most so that the walk itself stays shallow.
int Nesting_below(const QX_Macro_Action* action, int limit) {
  int deepest = 0;
  const auto visit = [&](const QX_Macro_Value& value) {
    // Once `deepest` exceeds `limit` the answer is settled, and the remaining values are skipped.
    // With a limit of -1 that holds from the start, so nothing is walked and the result is 0.
    if (!Is_action_kind(value.valueKind) || !value.payload.action || deepest > limit) return;
    // At limit 0 a nested action counts as 1 without being entered. This bounds the recursion even
    // for a chain far deeper than the limit.
    deepest = std::max(deepest, limit == 0 ? 1 : 1 + Nesting_below(value.payload.action, limit - 1));
  };
  // The cap keeps the index inside the values array whatever the signature says.
  const int count = std::min(Argument_count(action->code), kScriptValueCount);
  for (int i = 0; i < count; ++i) visit(action->values[i]);
  for (const QX_Macro_Exchange* entry = action->exchanges; entry && deepest <= limit; entry = entry->next)
    visit(entry->value);
  return deepest;
}

Text Nesting_sentence() { return Format(u"Actions are nested more than %d levels deep.", kScriptNestingLimit); }

// Declared ahead because Value_at and Action_at call each other.
int Action_at(const QX_Macro_Action* action, bool topLevel, const Text& label, const Check& check, int depth);

// ---------------------------------------------------------------- values

int Value_at(const QX_Macro_Value* value, uint32_t allowed, const Text& label, const Check& check, int depth) {
  // Words an error for both targets: the box puts the sentence below a heading, and the list form
  // puts all on one line after the source name and error number.
  const auto fail = [&](const Text& sentence) {
    return check.Error(Format(u"Value %s:\n\n%s", label.c_str(), sentence.c_str()),
                       Format(u"%s : error QX%u: Value %s: %s", Source(), kValidationErrorNumber, label.c_str(),
                              sentence.c_str()));
  };
  // A null value always fails. With ARG_ANY neither the node kind nor a script is required.
  if (!value || (allowed != ARG_ANY && (value->kind != SCRIPT_NODE_VALUE || !check.script)))
    return fail(u"ValidateValue internal error!");
  const uint32_t kind = value->valueKind;
  static const char16_t* const kTypeNames[] = {u"String", u"Number", u"Boolean"};
  if (kind == VALUE_CONSTANT_STRING) {
    if (!value->payload.text) return fail(u"Constant string not allocated.");
    // Looks at most one byte past the maximum, which is enough to tell a text that is too long
    // without reading all of it. A text of exactly kScriptTextMax bytes passes.
    if (strnlen(value->payload.text, kScriptTextMax + 1) > static_cast<size_t>(kScriptTextMax))
      return fail(u"Constant string exceeds maximum length.");
  } else if (Is_variable_kind(kind)) {
    const int k = Kind_index_of_type(kind & VALUE_TYPE_MASK);
    if (!value->payload.variable) return fail(Text(kTypeNames[k]) + u" variable not initialized.");
    // Membership is tested without following the pointer, so one that is in no list is refused
    // before its record is read.
    if (!Is_member(check, value->payload.variable, k)) return fail(Text(kTypeNames[k]) + u" variable not found.");
  } else if (Is_action_kind(kind)) {
    // The nesting test comes before the descent, so Action_at is not entered below the limit. At a
    // depth equal to the limit, Nesting_below returns 0 and the sum is already one too many.
    // Otherwise its highest result, its own limit + 1, is just enough to exceed.
    if (!value->payload.action) return fail(u"Action not initialized.");
    // Deeper than the limit is refused here, in this value's own form.
    if (depth + 1 + Nesting_below(value->payload.action, kScriptNestingLimit - depth - 1) > kScriptNestingLimit)
      return fail(Nesting_sentence());
    // A nested action always reports in message boxes.
    if (!Action_at(value->payload.action, false, Sub_label(label, 1), check.Boxed(), depth + 1)) return 0;
  } else if (kind != VALUE_CONSTANT_NUMBER && kind != VALUE_CONSTANT_BOOLEAN && kind != VALUE_NONE &&
             check.List() && allowed != ARG_ANY) {
    // An unknown kind has a message of its own only in the list form and when a type is demanded.
    // Elsewhere the mask test below decides alone.
    return fail(Format(u"Invalid type (0x%02X)", kind));
  }
  // Each bit of the kind must be among the allowed bits: 0x12 passes an allowed 0x32, while 0x42
  // leaves 0x40 and fails. As this comes last, an error inside a nested action is reported before
  // a type mismatch of the value that holds it.
  if ((kind & ~allowed) != 0) return fail(Format(u"Type 0x%02X does not match allowed type of 0x%02X", kind, allowed));
  return 1;
}

// ---------------------------------------------------------------- actions

int Exchanges_at(const QX_Macro_Action& action, int count, const Text& label, const Check& check, int depth) {
  // Entries of a Call are numbered from 1, so the first one of action 7 is "7.1". For other codes
  // the number continues after the arguments: with two of them the first entry is "7.3".
  int number = action.code == ACTION_CALL ? 0 : count;
  for (const QX_Macro_Exchange* entry = action.exchanges; entry; entry = entry->next) {
    const Text place = Format(u"%s.%d", label.c_str(), ++number);
    // `gap` is what follows the colon in the list form. The message on a repeated name passes an
    // empty one; the others keep the blank.
    const auto fail = [&](const Text& sentence, const char16_t* gap = u" ") {
      return check.Error(Format(u"Optional %s:\n\n%s", place.c_str(), sentence.c_str()),
                         Format(u"%s : error QX%u: Optional %s:%s%s", Source(), kValidationErrorNumber, place.c_str(),
                                gap, sentence.c_str()));
    };
    if (entry->kind != SCRIPT_NODE_EXCHANGE) return fail(Format(u"Unrecognized optional type %d.", entry->kind));
    if (action.code != ACTION_CALL) return fail(u"Variable Exchange requires a Call action.");
    if (!Value_at(&entry->value, ARG_EXCHANGE_VALUE, Sub_label(place, 1), check, depth)) return 0;
    // A returned value needs a variable to be stored in, so a constant or an action cannot take
    // it.
    if (entry->returnFlag && !Is_variable_kind(entry->value.valueKind))
      return fail(u"Called script cannot return the value.");
    // Without a name there is nothing to compare, so the search through the later entries is left
    // out.
    if (entry->positional || !entry->name[0]) continue;
    // Looking only ahead compares a pair once. A later entry of a wrong kind is passed over here
    // and refused when its own turn comes.
    for (const QX_Macro_Exchange* later = entry->next; later; later = later->next) {
      if (later->kind != SCRIPT_NODE_EXCHANGE) continue;
      // Names are compared here as exact bytes, so two that differ only in case are different.
      if (Field(later->name) == Field(entry->name))
        return fail(Format(u"Called script variable \"%s\" is assigned a value more than once.", Name(entry->name).c_str()),
                    u"");
      // Two entries may pass the same variable in, but only one may return into it, or one result
      // would overwrite the other.
      if (entry->returnFlag && later->returnFlag && Is_variable_kind(entry->value.valueKind) &&
          Is_variable_kind(later->value.valueKind) && entry->value.payload.variable &&
          entry->value.payload.variable == later->value.payload.variable)
        return fail(Format(u"Variable \"%s\" is assigned a return value more than once.",
                           Name(entry->value.payload.variable->name).c_str()));
    }
  }
  return 1;
}

int Action_at(const QX_Macro_Action* action, bool topLevel, const Text& label, const Check& check, int depth) {
  const auto box = [&](const Text& sentence) { return Format(u"Action %s:\n\n%s", label.c_str(), sentence.c_str()); };
  // `end` is empty for an error, which is the last message of a check. A warning passes a line
  // break, so the next message starts on a line of its own.
  const auto line = [&](const char16_t* kind, unsigned number, const Text& sentence, const char16_t* end) {
    return Format(u"%s : %s QX%u: Action %s: %s%s", Source(), kind, number, label.c_str(), sentence.c_str(), end);
  };
  const auto fail = [&](const Text& sentence) {
    return check.Error(box(sentence), line(u"error", kValidationErrorNumber, sentence, u""));
  };
  const auto warn = [&](unsigned number, const Text& sentence) {
    check.Warning(kWarningCaption, box(sentence), line(u"warning", number, sentence, u"\r\n"));
  };
  if (!action || action->kind != SCRIPT_NODE_ACTION || !check.script) return fail(u"ValidateAction internal error!");
  const uint32_t code = action->code;
  uint32_t result = 0;
  uint32_t types[kScriptValueCount] = {};
  uint8_t exchange = 0;
  // Fills in the result type, the type mask of each argument and whether exchange entries are
  // allowed. The tests below rest on these, so an unknown code has to be refused first.
  const int count = Get_action_signature(code, &result, types, &exchange);
  if (count < 0) return fail(Format(u"Invalid type (0x%02X)", code));
  const QX_Macro_Value* values = action->values;
  // Labels reads the text of a Label or Goto without a test of its own and relies on this one. The
  // kind is tested first because the payload is read as text only for a constant string.
  if ((code == ACTION_GOTO || code == ACTION_LABEL || code == ACTION_CALL) &&
      (values[0].valueKind != VALUE_CONSTANT_STRING || !values[0].payload.text || !values[0].payload.text[0]))
    return fail(u"Value 1 must be a non-empty constant string.");
  // Only a constant divisor can be judged here; one held in a variable or given by an action is
  // not looked at. The action still passes.
  if ((code == ACTION_NUMBER_DIVIDE || code == ACTION_NUMBER_DIVIDE_REMAINDER) &&
      values[1].valueKind == VALUE_CONSTANT_NUMBER && values[1].payload.number == 0)
    warn(kWarningDivisionByZero, u"Division by 0 is not allowed.");
  const uint8_t flags = Get_action_flags(code);
  // These rules hold for the actions of a body. A nested action hands its result to the value
  // around it, so it needs no assigned variable, and it must stand alone, without a next action.
  if (topLevel) {
    if (result && !action->assigned && !(flags & ACTION_RESULT_OPTIONAL))
      warn(kWarningResultNotAssigned, u"No variable assigned the value for this action.");
    if (!result && action->assigned && code != ACTION_CALL)
      return fail(u"Variable assigned the value for an action with no return value.");
    // Only the last action has no next one, so this test concerns the end of the script.
    if (!action->next && !(flags & ACTION_ENDS_SCRIPT))
      return fail(u"Script ends with an invalid action. Try adding \"Return\" or deleting blank lines at the end.");
  } else if (action->next) {
    return fail(u"A value can only have one action.");
  }
  // A Call's variable takes whatever the called script returns.
  if (action->assigned && code != ACTION_CALL &&
      !Is_member(check, action->assigned, Kind_index_of_type(result & VALUE_TYPE_MASK)))
    return fail(u"The assignment variable is the wrong type.");
  for (int i = 0; i < count; ++i)
    if (!Value_at(&values[i], types[i], Sub_label(label, i + 1), check, depth)) return 0;
  // Slots past the argument count must be empty, so a value left over from another action code is
  // an error.
  for (int i = count; i < kScriptValueCount; ++i)
    if (values[i].valueKind != VALUE_NONE) return fail(Format(u"Value %d is not empty", i + 1));
  if (action->exchanges && !exchange) return fail(u"Optionals not supported for this action.");
  return Exchanges_at(*action, count, label, check, depth);
}

// ---------------------------------------------------------------- variables

int Variable_at(const QX_Macro_Variable* variable, uint32_t expectedKind, const Check& check) {
  // For a missing script this is the text "null", so the internal error below can still be worded.
  const Text script = check.Script_name();
  const auto fail = [&](const Text& boxSentence, const Text& listSentence) {
    return check.Error(Format(u"Script \"%s\":\n\n%s", script.c_str(), boxSentence.c_str()),
                       Format(u"%s : error QX%u: %s", Source(), kValidationErrorNumber, listSentence.c_str()));
  };
  // Must come before the first use of `variable`, whose name is read next.
  if (!variable || !check.script)
    return fail(u"ValidateVariable internal error!", u"ValidateVariable internal error.");
  const std::string_view name = Field(variable->name);
  if (name.empty() || name.size() > static_cast<size_t>(kScriptNameMax))
    return fail(u"A variable has an invalid name.", u"A variable has an invalid name.");
  const Text shown = Widen(name);
  // The limit counts UTF-8 bytes, so a name with non-ASCII letters reaches it with fewer
  // characters.
  if (variable->persistent && name.size() > static_cast<size_t>(kPersistentNameMax)) {
    const Text sentence = Format(
        u"The name of the persistent variable \"%s\" is too long; a persistent variable can have a name of at "
        u"most %d bytes.",
        shown.c_str(), kPersistentNameMax);
    return fail(sentence, sentence);
  }
  if (variable->kind != expectedKind)
    return fail(Format(u"The variable \"%s\" is not valid.", shown.c_str()),
                Format(u"The variable \"%s\" is not valid.", shown.c_str()));
  static const char16_t* const kListNames[] = {u"string", u"number", u"boolean"};
  // A string_view has no terminator, and both ways of comparing names below take a C string.
  const std::string terminated(name);
  // A name must be free in all three lists, not just in the variable's own. The message names the
  // list where the clash was found.
  for (int k = 0; k < 3; ++k) {
    bool taken = false;
    if (check.index) {
      taken = check.index->Taken(k, variable, terminated.c_str());
    } else {
      for (const QX_Macro_Variable* other = List_of(check.script, k); other && !taken; other = other->next)
        taken = other != variable && Compare_no_case(std::string(Field(other->name)).c_str(), terminated.c_str()) == 0;
    }
    if (taken)
      return fail(Format(u"The variable name \"%s\" is already in use by a %s variable.", shown.c_str(), kListNames[k]),
                  Format(u"The variable \"%s\" is already in use by a %s variable.", shown.c_str(), kListNames[k]));
  }
  return 1;
}

// ---------------------------------------------------------------- blocks

enum BlockFamily { kIfBlock, kWhileBlock, kSwitchBlock, kNoBlock };

// The families 0 to 2 index the stacks and the name tables in Blocks, so their order must match
// those tables, and kNoBlock must be tested for before it is used as an index.
BlockFamily Opens(uint32_t code) {
  switch (code) {
    case ACTION_IF:
    case ACTION_IF_NOT: return kIfBlock;
    case ACTION_WHILE:
    case ACTION_WHILE_NOT: return kWhileBlock;
    case ACTION_SWITCH: return kSwitchBlock;
    default: return kNoBlock;
  }
}

// Else, Case, Default, Break and Continue neither open nor close a block. Blocks checks them
// against the flags of the frame they stand in.
BlockFamily Closes(uint32_t code) {
  switch (code) {
    case ACTION_END_IF: return kIfBlock;
    case ACTION_END_WHILE: return kWhileBlock;
    case ACTION_END_SWITCH: return kSwitchBlock;
    default: return kNoBlock;
  }
}

const char* Action_name(uint32_t code) { return Script_action_info(code)->name; }

// The walk of a block range without recursion: each opener's matching
// closer is the first one of its family after it at the same depth, found
// for all openers in one pass; a frame per open block keeps its flags.
int Blocks(const Check& check, const QX_Macro_Action* opening, const QX_Macro_Action* closing, unsigned firstLine,
           bool insideIf, bool insideWhile, bool insideSwitch) {
  // Holds the actions strictly between `opening` and `closing`. A null `opening` starts at the
  // first action of the script, and a null `closing` runs to its end.
  std::vector<const QX_Macro_Action*> range;
  for (const QX_Macro_Action* a = opening ? opening->next : check.script->actions; a && a != closing; a = a->next)
    range.push_back(a);
  // SIZE_MAX marks an opener without a closer. It exceeds every index, so one comparison covers
  // this case and a closer that lies too far on.
  std::vector<size_t> match(range.size(), SIZE_MAX);
  // The families are matched apart, so crossed blocks get past this pass. In If, While, End_If,
  // End_While the If at 0 ends at 2 and the While at 1 ends at 3. The walk then refuses the While,
  // because 3 lies beyond the If's end.
  std::vector<size_t> open[3];
  for (size_t i = 0; i < range.size(); ++i) {
    const uint32_t code = range[i]->code;
    if (Opens(code) != kNoBlock) open[Opens(code)].push_back(i);
    const BlockFamily family = Closes(code);
    if (family != kNoBlock && !open[family].empty()) {
      match[open[family].back()] = i;
      open[family].pop_back();
    }
  }
  const Text script = check.Script_name();
  const auto fail = [&](unsigned line, const Text& box, const Text& list) {
    return check.Error(Format(u"Script \"%s\":\n\n%s", script.c_str(), box.c_str()),
                       Format(u"%s(%u) : error QX%u: %s", Source(), line, kValidationErrorNumber, list.c_str()));
  };
  static const char* const kClosers[] = {"End_If", "End_While", "End_Switch"};
  static const char* const kOpeners[] = {"If", "While", "Switch"};
  struct Frame {
    size_t end;  // the index of the closer, or the end of the range
    // Inherited from the enclosing block, so a Break inside an If inside a While still counts as
    // being in the loop.
    bool inIf, inWhile, inSwitch;
    // Start false in each frame, so a nested block can have an Else or Default of its own.
    bool elseSeen = false, defaultSeen = false;
  };
  // The outermost frame covers the whole range and takes its flags from the caller, who knows
  // which blocks surround a partial range.
  std::vector<Frame> frames{{range.size(), insideIf, insideWhile, insideSwitch}};
  for (size_t i = 0; !frames.empty();) {
    if (i >= frames.back().end) {
      // Read before the pop destroys the frame. Stepping over the closer means that the walk does
      // not meet a properly matched one. For the outermost frame the pop empties the stack and
      // ends the loop.
      i = frames.back().end + 1;  // on after the block's closer
      frames.pop_back();
      continue;
    }
    // push_back can move the frames and leave this reference dangling. For that reason `inner` is
    // complete before the push, and the loop continues right after it.
    Frame& frame = frames.back();
    const uint32_t code = range[i]->code;
    const char* name = Action_name(code);
    const auto line = static_cast<unsigned>(firstLine + i);
    const BlockFamily opens = Opens(code);
    if (opens != kNoBlock) {
      // True when there is no closer at all, or when it lies at or past the end of the enclosing
      // block.
      if (match[i] >= frame.end)
        return fail(line, Format(u"The %hs action on line %d is missing an %hs action.", name, line, kClosers[opens]),
                    Format(u"The %hs action is missing an %hs action.", name, kClosers[opens]));
      Frame inner{match[i], frame.inIf || opens == kIfBlock, frame.inWhile || opens == kWhileBlock,
                  frame.inSwitch || opens == kSwitchBlock};
      frames.push_back(inner);
      ++i;
      continue;
    }
    const BlockFamily closes = Closes(code);
    // Matched closers are stepped over when their frame ends, so one that turns up here has no
    // opener in the range.
    if (closes != kNoBlock)
      return fail(line,
                  Format(u"The %hs action on line %d does not have a matching %hs action.", name, line, kOpeners[closes]),
                  Format(u"The %hs action does not have a matching %hs action.", name, kOpeners[closes]));
    if (code == ACTION_ELSE) {
      if (!frame.inIf || frame.elseSeen)
        return fail(line, Format(u"The %hs action on line %d is not valid.", name, line),
                    Format(u"The %hs action is not valid.", name));
      frame.elseSeen = true;
    } else if (code == ACTION_CASE || code == ACTION_DEFAULT) {
      if (!frame.inSwitch)
        return fail(line, Format(u"The %hs action on line %d cannot be outside of a %hs action block.", name, line, "Switch"),
                    Format(u"The %hs action cannot be outside of a %hs action block.", name, "Switch"));
      if (code == ACTION_DEFAULT && frame.defaultSeen)
        return fail(line,
                    Format(u"Too many %hs actions for the %hs action, on line %d. There can only be one.", name, "Switch", line),
                    Format(u"Too many %hs actions for the %hs action. There can only be one.", name, "Switch"));
      if (code == ACTION_DEFAULT) frame.defaultSeen = true;
    } else if (code == ACTION_CONTINUE && !frame.inWhile) {
      return fail(line, Format(u"The %hs action on line %d is not inside a While loop.", name, line),
                  Format(u"The %hs action is not inside a While loop.", name));
    } else if (code == ACTION_BREAK && !frame.inWhile && !frame.inSwitch) {
      return fail(line, Format(u"The %hs action on line %d is not inside a While loop or a Switch block.", name, line),
                  Format(u"The %hs action is not inside a While loop or a Switch block.", name));
    }
    ++i;
  }
  return 1;
}

// ---------------------------------------------------------------- script

// Every Label's text against the later ones, then every Goto's against
// all Labels (exact bytes).
int Labels(const Check& check) {
  struct Seen {
    size_t first, second;
  };
  // The keys are views of the texts in the script, not copies, so the script must stay unchanged
  // during the check.
  std::unordered_map<std::string_view, Seen> labels;
  std::vector<std::pair<std::string_view, size_t>> gotos;
  size_t line = 0;
  for (const QX_Macro_Action* a = check.script->actions; a; a = a->next, ++line) {
    if (a->code != ACTION_LABEL && a->code != ACTION_GOTO) continue;
    // Action_at has already refused a Label or Goto with a null or empty text. Calling Labels
    // without that pass could read a null pointer.
    const std::string_view text = a->values[0].payload.text;
    // Gotos are kept until all Labels are known, since one may jump forward to a Label further
    // down.
    if (a->code == ACTION_GOTO) {
      gotos.push_back({text, line});
      continue;
    }
    auto [found, added] = labels.try_emplace(text, Seen{line, SIZE_MAX});
    // Only the first two places of a text are kept: a Label at indexes 2, 5 and 9 is reported for
    // 2 and 5.
    if (!added && found->second.second == SIZE_MAX) found->second.second = line;
  }
  const Seen* twice = nullptr;
  std::string_view twiceText;
  // The map has no fixed order. Choosing the repeated text that appears earliest makes the message
  // the same on every run.
  for (const auto& [text, seen] : labels)
    if (seen.second != SIZE_MAX && (!twice || seen.first < twice->first)) {
      twice = &seen;
      twiceText = text;
    }
  const Text script = check.Script_name();
  if (twice) {
    const auto first = static_cast<unsigned>(g_firstLine + twice->first);
    const auto second = static_cast<unsigned>(g_firstLine + twice->second);
    const Text label = Widen(twiceText);
    return check.Error(Format(u"Script \"%s\"; Action %d and Action %d:\n\nBoth Goto Labels have the same value (\"%s\").",
                              script.c_str(), first, second, label.c_str()),
                       Format(u"%s(%u), (%u) : error QX%u: Both Goto Labels have the same value (\"%s\").", Source(),
                              first, second, kValidationErrorNumber, label.c_str()));
  }
  // The gotos are in script order, so the first one without a Label is the one reported.
  for (const auto& [text, at] : gotos) {
    if (labels.count(text)) continue;
    const Text label = Widen(text);
    return check.Error(Format(u"Script \"%s\"; Action %d:\n\nGoto action Label \"%s\" not specified.", script.c_str(),
                              static_cast<unsigned>(g_firstLine + at), label.c_str()),
                       Format(u"%s : error QX%u: Goto action Label \"%s\" not specified.", Source(),
                              kValidationErrorNumber, label.c_str()));
  }
  return 1;
}

int Script_at(const QX_Macro& macro, const Check& check) {
  const Text script = Name(macro.name);
  const auto fail = [&](const char16_t* boxSentence, const char16_t* listSentence) {
    return check.Error(Format(u"Script \"%s\":\n\n%s", script.c_str(), boxSentence),
                       Format(u"%s : error QX%u: %s", Source(), kValidationErrorNumber, listSentence));
  };
  const std::string_view name = Field(macro.name);
  // The field is read up to its size at most, so a name without a terminator is measured without
  // reading past it.
  if (name.empty()) return fail(u"The name cannot be empty.", u"The script name cannot be empty.");
  if (name.size() > static_cast<size_t>(kScriptNameMax)) return fail(u"The name is too long.", u"The script name is too long.");
  for (const QX_Macro_Host* host = macro.hosts; host && g_hostLookup; host = host->next) {
    // The lookup takes a C string, and the field may lack its terminator, hence the copy.
    const std::string hostName(Field(host->name));
    if (g_hostLookup(hostName.c_str())) continue;
    const Text shown = Widen(hostName);
    // The box of this warning carries the caption "Error".
    check.Warning(kErrorCaption,
                  Format(u"Script \"%s\":\n\nThe host profile \"%s\" does not exist.", script.c_str(), shown.c_str()),
                  Format(u"%s : warning QX%u: The host profile \"%s\" does not exist.\r\n", Source(),
                         kWarningHostProfileMissing, shown.c_str()));
  }
  for (int k = 0; k < 3; ++k)
    for (const QX_Macro_Variable* v = List_of(&macro, k); v; v = v->next)
      if (!Variable_at(v, static_cast<uint32_t>(k + 1), check)) return 0;
  const uint8_t modifier = macro.hotKeyModifier;
  // Exactly one modifier or none is accepted; a value that combines several fails.
  if (modifier != kScriptModifierNone && modifier != kScriptModifierShift && modifier != kScriptModifierControl &&
      modifier != kScriptModifierAlt)
    return fail(u"The key combination modifier is not valid.", u"The key combination modifier is not valid.");
  // Checked only when both are set. With just one of them, neither is looked at here.
  if (macro.scanDataVariable && macro.scanTypeVariable) {
    // The scan variables need not be in their lists; they are checked on
    // their own.
    const Check single{check.script, check.owner, check.output, check.size, nullptr};
    if (!Variable_at(macro.scanDataVariable, SCRIPT_NODE_STRING_VARIABLE, single) ||
        !Variable_at(macro.scanTypeVariable, SCRIPT_NODE_NUMBER_VARIABLE, single))
      return 0;
  }
  // Counts only the actions of the body. Nested ones get dotted labels and do not move the number
  // on.
  unsigned line = g_firstLine;
  for (const QX_Macro_Action* action = macro.actions; action; action = action->next, ++line)
    if (!Action_at(action, true, Format(u"%u", line), check, 0)) return 0;
  // Both passes need every action to have passed Action_at. An error in Labels keeps Blocks from
  // running, so one run reports one error at most.
  return Labels(check) && Blocks(check, nullptr, nullptr, g_firstLine, false, false, false);
}

}  // namespace

void Set_script_host_lookup(ScriptHostLookup lookup) { g_hostLookup = lookup; }

void Set_validation_source_name(const WCHAR* name) {
  // Emptied first because the call below appends to what is there. A null name leaves the source
  // name empty.
  g_sourceName[0] = 0;
  if (name) Append_script_output(g_sourceName, kValidationSourceNameSize, name);
}

// Hands out the shared buffer itself, so the text changes with the next
// Set_validation_source_name.
const WCHAR* Validation_source_name() { return g_sourceName; }

void Set_validation_first_line(unsigned line) { g_firstLine = line ? line : 1; }

unsigned Validation_first_line() { return g_firstLine; }

int ValidateScript(const QX_Macro* script, HWND owner, WCHAR* output, int outputSize) {
  // Nothing is reported for a null script; the caller sees only the 0.
  if (!script) return 0;
  // Built once for the whole check and gone when it ends, so no later call can see outdated lists.
  const VariableIndex index(*script);
  return Script_at(*script, Check{script, owner, output, outputSize, &index});
}

int ValidateVariable(const QX_Macro_Variable* variable, const QX_Macro* script, uint32_t expectedKind, HWND owner,
                     WCHAR* output, int outputSize) {
  // With no index the three lists are walked, which suits the check of a single variable.
  return Variable_at(variable, expectedKind, Check{script, owner, output, outputSize, nullptr});
}

int ValidateAction(const QX_Macro_Action* action, const QX_Macro* script, int topLevel, const WCHAR* label, HWND owner,
                   WCHAR* output, int outputSize) {
  // A null label counts as an empty one. Depth 0 gives the action the full nesting allowance, so
  // it should be the outermost one.
  return Action_at(action, topLevel != 0, label ? label : u"", Check{script, owner, output, outputSize, nullptr}, 0);
}

int ValidateValue(const QX_Macro_Value* value, const QX_Macro* script, uint32_t allowedType, const WCHAR* label,
                  HWND owner, WCHAR* output, int outputSize) {
  return Value_at(value, allowedType, label ? label : u"", Check{script, owner, output, outputSize, nullptr}, 0);
}

int ValidateBlocks(const QX_Macro* script, HWND owner, const QX_Macro_Action* opening, const QX_Macro_Action* closing,
                   int openingLine, int insideIf, int insideWhile, int insideSwitch, WCHAR* output, int outputSize) {
  if (!script) return 0;
  const unsigned first = opening ? static_cast<unsigned>(openingLine) + 1 : g_firstLine;
  return Blocks(Check{script, owner, output, outputSize, nullptr}, opening, closing, first, insideIf != 0,
                insideWhile != 0, insideSwitch != 0);
}
