/*
 * Turns script actions, values, variables and exchange entries into readable UTF-16 text, either
 * as one inline string or as an expanded group of lines. Value_text and Action_inline call each
 * other to walk nested actions, with a depth counter that bounds the recursion. Action_lines,
 * Value_line and Exchange_line put a label and an indent before such text and pass it to Add_line,
 * which feeds a list box or an output text. The Fill functions run a chain of records through
 * these builders in order, since the action indent depends on the actions before. Text is normally
 * cut to a fixed room; Whole_line lifts that through the shared flag g_whole.
 */
#include "shared/script/script_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/terminal/key_names.h"
#include "shared/terminal/terminal_types.h"
#include "shared/text/text.h"

namespace {

using Text = std::u16string;

bool Is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Set while a text is formatted whole (the script text writer): no room
// cuts anything then, so that what is written reads back the same.
bool g_whole = false;

// Cuts the text to what a room of `room` units holds with its terminator;
// a text too long ends in "..." one unit short of the room.
void Fit_room(Text& text, int room) {
  if (g_whole) return;
  if (room <= 0) {
    text.clear();
    return;
  }
  const size_t most = static_cast<size_t>(room - 1);
  if (text.size() <= most) return;
  // With fewer than three units to fill there is no place for text before the dots, so a room of 3
  // gives just "..".
  if (most < 3) {
    text.assign(most, u'.');
    return;
  }
  // With a room of 10, most is 9 and keep is 6: six units of text and three dots. If the sixth
  // unit is the first half of a surrogate pair it goes too, because its second half has been cut
  // off.
  size_t keep = most - 3;
  if (keep > 0 && Is_high_surrogate(text[keep - 1])) --keep;
  text.resize(keep);
  text += u"...";
}

// Takes the text by value because it is cut in place. The copy relies on Fit_room leaving at most
// room - 1 units, so this must not be called while g_whole is set. The returned length does not
// count the terminator.
int Put(Text text, WCHAR* target, int room) {
  if (!target || room <= 0) return 0;
  Fit_room(text, room);
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = 0;
  return static_cast<int>(text.size());
}

// Appends UTF-8 bytes, at most `most` units in all, never half a character.
void Append_utf8(Text& out, const char* text, size_t length, size_t most = SIZE_MAX) {
  if (out.size() >= most || !length) return;
  // Valid UTF-8 never gives more UTF-16 units than it has bytes, so the byte length is a
  // sufficient upper bound for the buffer. With 10 units in `out`, a `most` of 12 and 6 bytes to
  // add, the room is 2, plus one for the terminator.
  const size_t room = std::min(most - out.size(), length);
  std::vector<WCHAR> wide(room + 1);
  const int written = Utf8_to_utf16(wide.data(), static_cast<int>(room + 1), text, static_cast<int>(length));
  out.append(wide.data(), static_cast<size_t>(written));
}

Text Widen(const char* text) {
  Text out;
  if (text) Append_utf8(out, text, std::strlen(text));
  return out;
}

// A name of a 100-byte field (terminated or not), shown with at most 199
// characters.
Text Name_text(const char* field) {
  Text out;
  // The field may be filled to its last byte with no terminator, so the length is bounded by the
  // field size and not taken with strlen.
  Append_utf8(out, field, strnlen(field, kScriptNameSize));
  Fit_room(out, kShownNameMax + 1);
  return out;
}

bool Has_name(const char* field) { return field[0] != 0; }

Text Decimal(long long number) {
  std::string digits = std::to_string(number);
  return Text(digits.begin(), digits.end());
}

Text Number_text(const QX_Macro_Value& value) {
  if (!value.numberFlag) return Decimal(value.payload.number);
  char hex[16];
  // The cast to 32 unsigned bits makes a negative number print as its bit pattern: 10 gives 0x0A
  // and -1 gives 0xFFFFFFFF, whose ten characters fit the buffer.
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<uint32_t>(value.payload.number));
  return Widen(hex);
}

Text Spaces(int levels) {
  // The clamp turns a negative indent into none and stops a very deep one at kScriptNestingLimit
  // levels, also when a text is formatted whole.
  return Text(static_cast<size_t>(std::clamp(levels, 0, kScriptNestingLimit)) * kScriptIndentWidth, u' ');
}

// The rewrites of Escape_script_text appended to `out` until it holds
// `most` units; a rewrite or a character that would not fit stops it.
void Escape_into(Text& out, const char* text, bool doubleQuotes, bool rawBackslashes, size_t most) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  if (!text) return;
  for (const char* at = text; *at && out.size() < most;) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x80 && g_whole) {
      // Written whole, a byte that starts no character keeps its value as
      // an escape, so that the text reads back to the same bytes.
      uint32_t code = 0;
      // The strnlen bound keeps the decoder from reading past the terminator when a text ends in
      // the middle of a character. A byte that decodes to nothing, such as FF, is written as a
      // backslash and FF, and the scan moves on by that one byte.
      const int length = Utf8_decode(reinterpret_cast<const BYTE*>(at), static_cast<int>(strnlen(at, 4)), &code);
      if (length <= 0) {
        const Text piece = {u'\\', kHex[byte >> 4], kHex[byte & 15]};
        if (out.size() + piece.size() > most) break;
        out += piece;
        ++at;
      } else {
        Append_utf8(out, at, static_cast<size_t>(length), most);
        at += length;
      }
      continue;
    }
    if (byte >= 0x80) {
      // A run of non-ASCII bytes is converted in one call, because decoding it byte by byte would
      // tear its characters apart.
      const char* run = at;
      while (static_cast<unsigned char>(*at) >= 0x80) ++at;
      Append_utf8(out, run, static_cast<size_t>(at - run), most);
      continue;
    }
    // Each rewrite is built as one piece and added only if all of it fits, so an escape is never
    // cut in half. A newline becomes a backslash and 0A. With rawBackslashes a backslash falls
    // through to the last case and is copied as it is.
    Text piece;
    if (byte == '\\' && !rawBackslashes) piece = u"\\\\";
    else if (byte < 0x20 || byte == 0x7F) piece = {u'\\', kHex[byte >> 4], kHex[byte & 15]};
    else if (byte == '"' && doubleQuotes) piece = u"\"\"";
    else piece = Text(1, static_cast<char16_t>(byte));
    if (out.size() + piece.size() > most) break;
    out += piece;
    ++at;
  }
}

Text Escaped(const char* text, bool doubleQuotes, bool rawBackslashes) {
  Text out;
  // A text written whole has no limit here, since a cut would change what is read back; other
  // texts stop at kEscapedTextMax units.
  Escape_into(out, text, doubleQuotes, rawBackslashes, g_whole ? SIZE_MAX : kEscapedTextMax);
  return out;
}

// A text as it stands, but for control characters other than a tab,
// which become a backslash and two hexadecimal digits.
Text Verbatim(const char* text) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  Text out;
  // Each pass copies the longest run of printable bytes, tabs and non-ASCII bytes. Only when that
  // run is empty does `byte` hold a control character, which is then escaped alone, so every pass
  // moves forward. Backslashes are not doubled here, unlike in Escape_into. The text must not be
  // null; Is_one_string_action checks that for the caller.
  for (const char* at = text; *at;) {
    const auto byte = static_cast<unsigned char>(*at);
    const char* start = at;
    while (*at && (static_cast<unsigned char>(*at) >= 0x20 || *at == '\t') && *at != 0x7F) ++at;
    Append_utf8(out, start, static_cast<size_t>(at - start));
    if (at == start) {
      out += {u'\\', kHex[byte >> 4], kHex[byte & 15]};
      ++at;
    }
  }
  return out;
}

Text Quoted(const char* text, bool doubleQuotes) {
  // Backslashes are doubled whatever the mode; `doubleQuotes` decides only whether a quote inside
  // the text is doubled too. A null text gives an empty pair of quotes.
  return u"\"" + Escaped(text, doubleQuotes, false) + u"\"";
}

Text Invalid_kind(uint32_t kind) { return u"<Invalid Value Type " + Decimal(kind) + u">"; }

bool Is_variable_kind(uint32_t kind) {
  return kind == VALUE_STRING_VARIABLE || kind == VALUE_NUMBER_VARIABLE || kind == VALUE_BOOLEAN_VARIABLE;
}
bool Is_action_kind(uint32_t kind) {
  return kind == VALUE_STRING_ACTION || kind == VALUE_NUMBER_ACTION || kind == VALUE_BOOLEAN_ACTION;
}

bool Is_empty_string(const QX_Macro_Value& value) {
  return value.valueKind == VALUE_CONSTANT_STRING && (!value.payload.text || !value.payload.text[0]);
}

bool Is_and_or(uint32_t code) { return code == ACTION_BOOLEAN_AND || code == ACTION_BOOLEAN_OR; }

// A later operand of Boolean_And or Boolean_Or that changes nothing: the
// constant the text form fills in for a missing one (TRUE for And, FALSE
// for Or). Any other constant is a real operand and stays visible, so that
// the text reads back as the same action.
bool Is_spare_operand(uint32_t code, const QX_Macro_Value& value) {
  if (!Is_and_or(code) || value.valueKind != VALUE_CONSTANT_BOOLEAN) return false;
  // TRUE under And makes both sides true, and FALSE under Or makes both sides false, so either
  // counts as spare. TRUE under Or leaves the sides unequal and is shown.
  return (value.payload.boolean != 0) == (code == ACTION_BOOLEAN_AND);
}

// Values a text leaves out: spare And/Or operands, an empty third value of
// Speech_From_Text, and (inline only) empty later strings of String_Combine.
bool Left_out(uint32_t code, int index, const QX_Macro_Value& value, bool inlineForm) {
  // The first operand is kept even when it equals the spare constant, so that a Boolean_And of
  // TRUE and TRUE still shows one TRUE and not an empty list.
  if (index >= 1 && Is_spare_operand(code, value)) return true;
  if (code == ACTION_SPEECH_FROM_TEXT && index == 2)
    return value.valueKind == VALUE_NONE || Is_empty_string(value);
  return inlineForm && code == ACTION_STRING_COMBINE && index >= 2 && Is_empty_string(value);
}

bool Shows_name(uint32_t code, bool display) {
  // For the three Set actions the assigned variable and its " = " already tell what happens, so
  // only the value follows them. Action_inline also drops the parentheses when the name is hidden.
  if (code == ACTION_BLANK_LINE || code == ACTION_BOOLEAN_SET || code == ACTION_STRING_SET ||
      code == ACTION_NUMBER_SET)
    return false;
  return !(display && Is_and_or(code));
}

Text Separator(uint32_t code, bool display) {
  if (display && code == ACTION_BOOLEAN_AND) return u" AND ";
  if (display && code == ACTION_BOOLEAN_OR) return u" OR ";
  return u", ";
}

// The argument count as the texts see it: a Return without a value has none.
int Shown_argument_count(const QX_Macro_Action& action, uint32_t* types) {
  // The call also fills `types`, which Is_one_string_action reads afterwards. A negative count is
  // raised to 0 so that the loops over the values do not run.
  const int count = Get_action_signature(action.code, nullptr, types);
  if (action.code == ACTION_RETURN && action.values[0].valueKind == VALUE_NONE) return 0;
  return std::max(count, 0);
}

// Comment, Goto and Label with their text: "Name: text".
bool Is_one_string_action(const QX_Macro_Action& action, int count, const uint32_t* types) {
  // The null check on the text matters to the callers, which go on to read it. An action whose
  // text is null takes the ordinary argument path instead and shows "<Invalid String>".
  return count == 1 && types[0] == ARG_CONSTANT_STRING &&
         action.values[0].valueKind == VALUE_CONSTANT_STRING && action.values[0].payload.text;
}

// A Keypress_Key value that names a key: the terminal type index in the
// top byte and the name id in the low 17 bits.
const KeyNameEntry* Named_key(uint32_t number, const KeyNameList** list);

// Written whole, a key is named only when its name reads back to the same
// value: one of the six emulations the text form names, and the first key
// of that name.
bool Names_back(uint32_t number) {
  const uint32_t emulation = number >> 24;
  if (emulation != 7 && emulation != 17 && emulation != 18 && emulation != 20 && emulation != 21 && emulation != 26)
    return false;
  const KeyNameList* list = nullptr;
  const KeyNameEntry* key = Named_key(number, &list);
  // Named_key looks up only the low 17 bits, so the id is compared with the low 24 bits here. A
  // value of 0x07020041 would find id 0x41, but 0x41 differs from 0x20041, so the value is written
  // as a number and bit 17 is not lost.
  if (!key || key->id != (number & 0xFFFFFF) || std::strlen(key->name) > 30) return false;
  // The first entry with this name, ignoring case, must be the very key that was found. If an
  // earlier entry shares the name, reading the name back would give that entry's id. Entries with
  // id 0 do not count.
  for (int i = 0; i < list->count; ++i)
    if (list->entries[i].id && Compare_no_case(list->entries[i].name, key->name) == 0) return &list->entries[i] == key;
  return false;
}

bool Is_named_key(const QX_Macro_Action& action) {
  const QX_Macro_Value& value = action.values[0];
  // Numbers below 0x10000 are not treated as named keys and are shown as plain numbers. The cast
  // makes the comparison unsigned, as the top byte may set the sign bit.
  const bool named = action.code == ACTION_KEYPRESS_KEY && value.valueKind == VALUE_CONSTANT_NUMBER &&
                     static_cast<uint32_t>(value.payload.number) >= 0x10000;
  return named && (!g_whole || Names_back(static_cast<uint32_t>(value.payload.number)));
}

const KeyNameEntry* Named_key(uint32_t number, const KeyNameList** list) {
  *list = Key_name_list_for_terminal_type(static_cast<int>(number >> 24));
  // `*list` is set even when no key is found, so that Key_item can still show the list's label
  // next to "<Invalid Key>".
  return *list ? Find_key_name_by_id(**list, number & 0x1FFFF) : nullptr;
}

Text Key_name_text(uint32_t number) {
  const KeyNameList* list = nullptr;
  const KeyNameEntry* key = Named_key(number, &list);
  return key ? u"\"" + Widen(key->name) + u"\"" : Text(u"<Invalid Key>");
}

Text Key_item(uint32_t number) {
  // This test has to come before the lookup, because the label is read straight from the list.
  // Each terminal type below kTerminalTypeCount must therefore have a list.
  if ((number >> 24) >= static_cast<uint32_t>(kTerminalTypeCount)) return u"<Invalid Emulation>, <Invalid>";
  const KeyNameList* list = nullptr;
  Named_key(number, &list);
  return u"\"" + Widen(list->label) + u"\", " + Key_name_text(number);
}

Text Action_inline(const QX_Macro_Action* action, int room, bool display, int depth);

// The inline form of a value of an action at `depth`, fitted to the work
// buffer.
Text Value_text(const QX_Macro_Value* value, bool display, int depth) {
  // Problems in a value become a visible "<Invalid ...>" text and not a failure, so a damaged
  // action can still be listed. A kind that matches none of the branches is shown with its number.
  if (!value) return u"<Invalid Value>";
  Text text;
  const uint32_t kind = value->valueKind;
  if (kind == VALUE_CONSTANT_STRING) {
    text = value->payload.text ? Quoted(value->payload.text, !display) : Text(u"<Invalid String>");
  } else if (kind == VALUE_CONSTANT_NUMBER) {
    text = Number_text(*value);
  } else if (kind == VALUE_CONSTANT_BOOLEAN) {
    text = value->payload.boolean ? u"TRUE" : u"FALSE";
  } else if (Is_variable_kind(kind)) {
    text = value->payload.variable ? Name_text(value->payload.variable->name) : Text(u"<Invalid Variable>");
  } else if (Is_action_kind(kind)) {
    // The depth test ends the recursion, also for actions that refer back to themselves. It holds
    // when a text is formatted whole too, since g_whole lifts the rooms but not the nesting limit.
    if (!value->payload.action) text = u"<Invalid Action>";
    else if (depth >= kScriptNestingLimit) text = u"...";
    else text = Action_inline(value->payload.action, kValueTextSize, display, depth + 1);
  } else {
    text = Invalid_kind(kind);
  }
  Fit_room(text, kValueTextSize);
  return text;
}

Text Action_name(const QX_Macro_Action& action, bool display) {
  Text text;
  // The caller must have checked that Script_action_info knows the code, because the name is read
  // from its result without a test.
  if (action.assigned) text = Name_text(action.assigned->name) + u" = ";
  if (Shows_name(action.code, display)) text += Widen(Script_action_info(action.code)->name);
  return text;
}

Text Action_inline(const QX_Macro_Action* action, int room, bool display, int depth) {
  Text text;
  // This check guards the later calls, which read the action's info and signature by its code.
  if (!action || !Script_action_info(action->code)) {
    text = u"<Invalid Action>";
    Fit_room(text, room);
    return text;
  }
  const uint32_t code = action->code;
  uint32_t types[kScriptValueCount] = {};
  const int count = Shown_argument_count(*action, types);
  text = Action_name(*action, display);
  if (Is_one_string_action(*action, count, types)) {
    // This compares the whole prefix built so far, so it has to come before the colon is added.
    // Backslashes stay single only for an action whose prefix is exactly "Comment", with no
    // assigned variable before it.
    const bool raw = text == u"Comment";
    text += u": ";
    if (g_whole && (code == ACTION_COMMENT || code == ACTION_GOTO || code == ACTION_LABEL)) {
      // The text form reads these texts as they stand: only what would
      // break the line is escaped.
      text += Verbatim(action->values[0].payload.text);
      return text;
    }
    // No quotes surround this text, but in the text form a quote inside it is still doubled,
    // except in a comment.
    text += Escaped(action->values[0].payload.text, !display && code != ACTION_COMMENT, raw);
    Fit_room(text, room);
    return text;
  }
  if (count == 0) {
    Fit_room(text, room);
    return text;
  }
  const bool named = Shows_name(code, display);
  if (named) text += u"( ";
  std::vector<const QX_Macro_Value*> items;
  // A Call shows its first value only, and its further arguments come from the positional exchange
  // entries. Exchange_line skips exactly those entries, so the two sides must agree on the
  // positional flag.
  for (int i = 0; i < count; ++i) {
    if (Left_out(code, i, action->values[i], true)) continue;
    items.push_back(&action->values[i]);
    if (code == ACTION_CALL) break;
  }
  if (code == ACTION_CALL)
    for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next)
      if (entry->positional) items.push_back(&entry->value);
  const Text separator = Separator(code, display);
  for (size_t i = 0; i < items.size(); ++i) {
    // Stops early once nothing useful fits. With a room of 20 and 17 units written, " AND " makes
    // 22, so the room for the item is -2 and Fit_room empties it; the last Fit_room then cuts the
    // line to 19 units ending in dots.
    if (!g_whole && text.size() + 2 >= static_cast<size_t>(room)) break;
    if (i) text += separator;
    // A named key takes the place of the first value and shows as two items, the terminal label
    // and the key name.
    Text item = i == 0 && Is_named_key(*action) ? Key_item(static_cast<uint32_t>(items[0]->payload.number))
                                                : Value_text(items[i], display, depth);
    Fit_room(item, room - static_cast<int>(text.size()));
    text += item;
  }
  if (named) text += u" )";
  // The cut comes after the closing parenthesis, so a text that is too long ends in dots and not
  // in " )".
  Fit_room(text, room);
  return text;
}

// ---------------------------------------------------------------- lines

struct Target {
  // The list box has precedence: when `list` is set, `output` and `size` are not used. The same
  // choice picks the wording, since a list gets the display form and an output text the form with
  // doubled quotes.
  HWND list;
  WCHAR* output;
  int size;
  bool Display() const { return list != nullptr; }
};

int Add_line(const Target& target, const Text& text, const void* data) {
  if (target.list) {
    // The message answers a negative number on failure, and then no data is set. The item data is
    // the bare record pointer and not a copy, so it is valid only as long as the record lives.
    const auto index = static_cast<int>(SendMessageW(target.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    if (index >= 0) SendMessageW(target.list, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(data));
    return index;
  }
  if (target.output) Append_script_output(target.output, target.size, text.data(), static_cast<int>(text.size()));
  // An output text has no line index, so callers get -1 here even though the text was appended.
  return -1;
}

// How a line starts. A first line: its label and a tab. A line below it
// (`below`): the same in a list box; in an output text the label is the
// line break and is written as it is.
Text Line_start(const Target& target, const Text& label, bool below, int indent) {
  // With label "3.1" and indent 2, a list line starts with "3.1", a tab and two levels of spaces.
  // In an output text a line below starts with the line break and goes straight on to the spaces.
  Text start = label;
  if (!label.empty() && (target.list || !below)) start += u'\t';
  start += Spaces(indent);
  Fit_room(start, kActionLineSize);
  return start;
}

// The label of the line `number` below a line: dotted in a list box (none
// under an unlabelled line), a line break in an output text.
Text Child_label(const Target& target, const Text& label, int number) {
  if (!target.list) return u"\r\n";
  // Labels grow by one number per level: line "3" has a second child "3.2", whose own first child
  // is "3.2.1".
  return label.empty() ? Text() : label + u"." + Decimal(number);
}

Text Label_text(const WCHAR* label) { return label ? Text(label) : Text(); }

int Action_lines(const QX_Macro_Action* action, const Text& label, bool below, int indent, bool expanded,
                 const Target& target, int depth);

int Value_line(const QX_Macro_Value* value, const char* argumentName, const Text& label, bool below, int indent,
               const Target& target, int depth) {
  Text line = Line_start(target, label, below, indent) + Widen(argumentName) + u" -> ";
  const QX_Macro_Action* nested = nullptr;
  // A null value gets the kind VALUE_NONE so that the later tests need not touch the pointer.
  const uint32_t kind = value ? value->valueKind : VALUE_NONE;
  if (!value) {
    line += u"<Invalid Value>";
  } else if (kind == VALUE_CONSTANT_STRING) {
    line += value->payload.text ? Quoted(value->payload.text, false) : Text(u"<Invalid String>");
  } else if (kind == VALUE_CONSTANT_NUMBER || kind == VALUE_CONSTANT_BOOLEAN) {
    line += Value_text(value, target.Display(), depth);
  } else if (Is_variable_kind(kind)) {
    line += value->payload.variable ? u"Variable: " + Name_text(value->payload.variable->name)
                                    : Text(u"<Invalid Variable>");
  } else if (Is_action_kind(kind)) {
    nested = value->payload.action;
    // At the nesting limit the line still says that an action is there, but `nested` is cleared so
    // that no further lines follow.
    line += !nested ? u"<Invalid Action>" : depth >= kScriptNestingLimit ? u"Action: ..." : u"Action: ";
    if (depth >= kScriptNestingLimit) nested = nullptr;
  } else {
    line += Invalid_kind(kind);
  }
  Fit_room(line, kValueTextSize);
  // The value's own line must be added before the lines of its nested action, which belong below
  // it. The index of this first line is what the caller gets, not that of the last line added.
  const int index = Add_line(target, line, value);
  if (nested) Action_lines(nested, Child_label(target, label, 1), true, indent + 1, true, target, depth + 1);
  return index;
}

int Exchange_line(const QX_Macro_Exchange* entry, const Text& label, int indent, bool expanded, const Target& target,
                  int depth) {
  const Text start = Line_start(target, label, true, indent);
  if (!entry || entry->kind != SCRIPT_NODE_EXCHANGE) return Add_line(target, start + u"<Invalid Optional>", entry);
  // Action_inline shows positional entries among the arguments of a Call, so they get no line of
  // their own. The -1 makes Fill_list pass over them.
  if (entry->positional) return -1;
  const Text head = start + Name_text(entry->name) + (entry->returnFlag ? u"  <-->  " : u"  <---  ");
  if (!expanded) {
    Text value = Value_text(&entry->value, target.Display(), depth);
    // In the collapsed form the value is cut as short as a name, to kShownNameMax units.
    Fit_room(value, kShownNameMax + 1);
    return Add_line(target, head + value, entry);
  }
  const int index = target.list ? Add_line(target, head + u"Value:", entry) : -1;
  const int valueIndex =
      Value_line(&entry->value, "Value", Child_label(target, label, 1), true, indent + 1, target, depth);
  return target.list ? index : valueIndex;
}

// The expanded header: assigned variable, name, then the argument names in
// parentheses or the one constant text.
Text Expanded_header(const QX_Macro_Action& action, int count, const uint32_t* types, bool display) {
  Text text = Action_name(action, display);
  if (count == 0) return text;
  if (Is_one_string_action(action, count, types))
    return text + u": " + Escaped(action.values[0].payload.text, !display, false);
  const ScriptActionInfo* info = Script_action_info(action.code);
  const Text separator = Separator(action.code, display);
  text += u"( ";
  bool first = true;
  for (int i = 0; i < count; ++i) {
    // Skips the same spare operands whose value lines are left out below, so the header names no
    // And/Or operand that has no line.
    if (i >= 1 && Is_spare_operand(action.code, action.values[i])) continue;
    if (!first) text += separator;
    text += Widen(info->argumentNames[i]);
    first = false;
  }
  return text + u" )";
}

int Action_lines(const QX_Macro_Action* action, const Text& label, bool below, int indent, bool expanded,
                 const Target& target, int depth) {
  Text line = Line_start(target, label, below, indent);
  // What is left of the line after label and indent; at least 1, so that Fit_room works with a
  // positive room even after a very long start.
  const int room = std::max(1, kActionLineSize - static_cast<int>(line.size()));
  if (!action || !Script_action_info(action->code)) return Add_line(target, line + u"<Invalid Action>", action);
  if (!expanded) return Add_line(target, line + Action_inline(action, room, target.Display(), depth), action);

  uint32_t types[kScriptValueCount] = {};
  const int count = Shown_argument_count(*action, types);
  Text header = Expanded_header(*action, count, types, target.Display());
  Fit_room(header, room);
  // The header goes out before the value lines, and its index is returned at the end so that
  // selecting an action selects its header.
  const int first = Add_line(target, line + header, action);
  const ScriptActionInfo* info = Script_action_info(action->code);
  if (!Is_one_string_action(*action, count, types)) {
    // The conditional applies to the whole test: a nested action, or the last one of its chain,
    // indents its values by one level, and a top-level action with a follower by two.
    const int valueIndent = indent + (depth > 0 || !action->next ? 1 : 2);
    if (action->code == ACTION_CALL) {
      Value_line(&action->values[0], info->argumentNames[0], Child_label(target, label, count + 1), true, valueIndent,
                 target, depth);
    } else if (Is_named_key(*action)) {
      // The key name alone is shown here, without the terminal label that Key_item adds in the
      // inline form.
      Text keyLine = Line_start(target, Child_label(target, label, 1), true, indent + 2) + Widen(info->argumentNames[0]) +
                     u" -> " + Key_name_text(static_cast<uint32_t>(action->values[0].payload.number));
      Add_line(target, keyLine, &action->values[0]);
    } else {
      // A label follows the argument's position and not the count of lines shown. When the second
      // value is left out, the third is still labelled with 3.
      for (int i = 0; i < count; ++i)
        if (!Left_out(action->code, i, action->values[i], false))
          Value_line(&action->values[i], info->argumentNames[i], Child_label(target, label, i + 1), true, valueIndent,
                     target, depth);
    }
  }
  // Entries are numbered on from the argument count, from 0 for Call.
  int number = action->code == ACTION_CALL ? 0 : std::max(0, Get_action_signature(action->code));
  // The number goes up for positional entries too, though they add no line. If a Call has a
  // positional entry and then a named one, the named one gets number 2.
  for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next)
    Exchange_line(entry, Child_label(target, label, ++number), indent + 1, true, target, depth);
  return first;
}

// ---------------------------------------------------------------- fillers

bool Multiple_selection(HWND list) {
  // The two kinds of list need different messages, because LB_SETCURSEL works only on
  // single-selection lists.
  return (GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Selects the line `select` (the first when `anySelect` is false) and
// scrolls the line `centre` to the middle of the list.
void Select_and_centre(HWND list, bool anySelect, int select, int centre) {
  // When a selection was asked for but its record got no line, `select` arrives as -1 and nothing
  // is selected; the first line is the default only when none was asked for.
  if (!anySelect) select = 0;
  if (select >= 0) {
    if (Multiple_selection(list)) SendMessageW(list, LB_SETSEL, TRUE, select);
    else SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
  }
  if (centre < 0) return;
  RECT client{};
  GetClientRect(list, &client);
  const int height = std::max(1, static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)));
  const int lines = (client.bottom - client.top) / height;
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, centre - lines / 2)), 0);
}

// Fills a list from a chain of records: `add` adds one record's line and
// answers its index.
template <class Node, class Add>
void Fill_list(HWND list, const Node* first, const Node* select, const Node* centre, Add add) {
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int selectIndex = -1, centreIndex = -1;
  // `add` is called exactly once per record and in chain order, and callers rely on that, because
  // their callbacks count lines and track indents. A negative index means that the record has no
  // line and cannot be selected or centred.
  for (const Node* node = first; node; node = node->next) {
    const int index = add(node);
    if (index < 0) continue;
    if (node == select) selectIndex = index;
    if (node == centre) centreIndex = index;
  }
  // Comes after the loop because it measures the lines that are in the list at that time.
  Set_list_horizontal_extent(list);
  Select_and_centre(list, select != nullptr, selectIndex, centreIndex);
}

}  // namespace

// ---------------------------------------------------------------- interface

int Escape_script_text(const char* text, WCHAR* target, int capacity, bool doubleQuotes, bool rawBackslashes) {
  if (!target || capacity <= 0) return 0;
  Text out;
  // One unit is kept for the terminator. With a capacity of 4, the text "ab" followed by a
  // backslash gives only "ab", since the doubled backslash would need a fourth unit. No dots mark
  // the cut.
  Escape_into(out, text, doubleQuotes, rawBackslashes,
              std::min(static_cast<size_t>(capacity - 1), static_cast<size_t>(kEscapedTextMax)));
  std::copy(out.begin(), out.end(), target);
  target[out.size()] = 0;
  return static_cast<int>(out.size());
}

int Format_value_inline(const QX_Macro_Value* value, WCHAR* target, int room, bool displayMode) {
  // Value_text has already cut the text to kValueTextSize, so a larger room does not give a longer
  // result.
  return Put(Value_text(value, displayMode, 0), target, room);
}

int Format_action_inline(const QX_Macro_Action* action, WCHAR* target, int room, bool displayMode) {
  return Put(Action_inline(action, room, displayMode, 0), target, room);
}

int Format_action_text(const QX_Macro_Action* action, const WCHAR* label, int indent, bool expanded, HWND list,
                       WCHAR* output, int outputSize) {
  // A null label leaves out the tab as well, so the line starts with its indent. With a null list
  // the text is appended to `output` and the answer is -1.
  return Action_lines(action, Label_text(label), false, indent, expanded, Target{list, output, outputSize}, 0);
}

int Add_value_line(const QX_Macro_Value* value, const char* argumentName, const WCHAR* label, int indent, HWND list,
                   WCHAR* output, int outputSize) {
  return Value_line(value, argumentName, Label_text(label), false, indent, Target{list, output, outputSize}, 0);
}

int Add_exchange_line(const QX_Macro_Exchange* entry, const WCHAR* label, int indent, bool expanded, HWND list,
                      WCHAR* output, int outputSize) {
  // An exchange entry is treated as a line below another one: in an output text its label is
  // written as it stands with no tab after it, so a line break can be passed as the label.
  return Exchange_line(entry, Label_text(label), indent, expanded, Target{list, output, outputSize}, 0);
}

int Add_variable_line(const QX_Macro_Variable* variable, const WCHAR* label, int indent, HWND list, WCHAR* output,
                      int outputSize, bool showPersistent) {
  const Target target{list, output, outputSize};
  Text line = Line_start(target, Label_text(label), false, indent);
  // A record with an empty name counts as invalid, just like a null one, but its line still
  // carries the pointer as item data.
  if (!variable || !Has_name(variable->name)) return Add_line(target, line + u"<Invalid Variable>", variable);
  line += Name_text(variable->name);
  if (showPersistent && variable->persistent) line += u" (Persistent)";
  return Add_line(target, line, variable);
}

int Add_script_line(const QX_Macro* script, const WCHAR* label, int indent, HWND list) {
  // There is no output text here, so with a null list nothing is written and the answer is -1.
  const Target target{list, nullptr, 0};
  const Text line = Line_start(target, Label_text(label), false, indent);
  if (!script || !Has_name(script->name)) return Add_line(target, line + u"<Invalid Script>", script);
  return Add_line(target, line + Name_text(script->name), script);
}

int Add_parameter_line(const QX_Macro_Parameter* parameter, int number, HWND list) {
  const Target target{list, nullptr, 0};
  // The number and the tab are written directly and not through Line_start, giving for example
  // "1", a tab, the name and "  (String)". An unknown type character adds no suffix.
  Text line = Decimal(number) + u"\t";
  if (!parameter || !Has_name(parameter->name)) return Add_line(target, line + u"<Invalid Parameter>", parameter);
  line += Name_text(parameter->name);
  if (parameter->typeCharacter == kParameterString) line += u"  (String)";
  else if (parameter->typeCharacter == kParameterNumber) line += u"  (Number)";
  else if (parameter->typeCharacter == kParameterBoolean) line += u"  (Boolean)";
  return Add_line(target, line, parameter);
}

namespace {

// Formats one line into a text, with every room lifted.
template <class Format>
std::u16string Whole_line(Format format) {
  // The flag is a plain global read by the helpers above, so `format` must do all its formatting
  // before it returns. Calls must not be nested, because the inner one would clear the flag for
  // the rest of the outer one.
  g_whole = true;
  Text line;
  format(line);
  g_whole = false;
  return line;
}

}  // namespace

std::u16string Format_action_text_whole(const QX_Macro_Action* action, int indent) {
  return Whole_line([&](Text& line) {
    line = Spaces(indent);
    // The room of INT32_MAX never takes effect while g_whole is set. Display mode is off, so
    // And/Or keep their names and commas, and quotes inside strings are doubled.
    line += action && Script_action_info(action->code) ? Action_inline(action, INT32_MAX, false, 0)
                                                       : Text(u"<Invalid Action>");
  });
}

std::u16string Format_exchange_text_whole(const QX_Macro_Exchange* entry, int indent) {
  return Whole_line([&](Text& line) {
    line = Spaces(indent);
    if (!entry || entry->kind != SCRIPT_NODE_EXCHANGE) {
      line += u"<Invalid Optional>";
      return;
    }
    // Positional entries are written here like the others; leaving them out is up to the caller,
    // unlike in Exchange_line.
    line += Name_text(entry->name) + (entry->returnFlag ? u"  <-->  " : u"  <---  ") +
            Value_text(&entry->value, false, 0);
  });
}

void Fill_script_list(HWND list, const QX_Macro* scripts, const QX_Macro* select, const QX_Macro* centre) {
  Fill_list(list, scripts, select, centre,
            [&](const QX_Macro* script) { return Add_script_line(script, nullptr, 0, list); });
}

void Fill_action_list(HWND list, const QX_Macro* script, bool expanded, const QX_Macro_Action* select,
                      const QX_Macro_Action* centre) {
  // The indenter and the number live for one fill and are shared by its callbacks, so both start
  // anew each time. The label counts actions and not list lines, which differ when an expanded
  // action takes several lines.
  ActionIndenter indenter;
  int number = 0;
  Fill_list(list, script ? script->actions : nullptr, select, centre, [&](const QX_Macro_Action* action) {
    const Text label = Decimal(++number);
    return Format_action_text(action, label.c_str(), indenter.Next(action->code), expanded, list, nullptr, 0);
  });
}

void Fill_variable_list(HWND list, uint32_t kind, const QX_Macro* script, const QX_Macro_Variable* select,
                        const QX_Macro_Variable* centre) {
  QX_Macro_Variable* const* variables = Script_variable_list(script, kind);
  Fill_list(list, variables ? *variables : nullptr, select, centre, [&](const QX_Macro_Variable* variable) {
    // Variables that belong to a parameter are passed over by answering -1.
    return variable->parameter ? -1 : Add_variable_line(variable, nullptr, 0, list, nullptr, 0, true);
  });
}

void Fill_parameter_list(HWND list, const QX_Macro* script, const QX_Macro_Parameter* select,
                         const QX_Macro_Parameter* centre) {
  int number = 0;
  Fill_list(list, script ? script->parameters : nullptr, select, centre,
            [&](const QX_Macro_Parameter* parameter) { return Add_parameter_line(parameter, ++number, list); });
}

void Fill_exchange_list(HWND list, const QX_Macro_Exchange* first, const QX_Macro_Exchange* select,
                        const QX_Macro_Exchange* centre) {
  Fill_list(list, first, select, centre, [&](const QX_Macro_Exchange* entry) {
    return Add_exchange_line(entry, nullptr, 0, false, list, nullptr, 0);
  });
}

void Set_list_horizontal_extent(HWND list) {
  if (!list) return;
  HDC dc = GetDC(list);
  if (!dc) return;
  // The text must be measured in the font the list draws with. A null answer means that the list
  // uses the system font, and then the device context is left as it is.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  int widest = 0;
  const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  std::vector<WCHAR> text;
  for (int i = 0; i < count; ++i) {
    const auto length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    if (length < 0) continue;
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra unit.
    text.assign(static_cast<size_t>(length) + 1, 0);
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), length, &size);
    const bool tab = std::find(text.begin(), text.end(), u'\t') != text.end();
    // The measuring call does not expand tabs, so a line with a tab gets an allowance of 15
    // average characters and other lines get 1. With an average width of 7, a line measured at 100
    // counts as 205 with a tab and 107 without.
    widest = std::max<int>(widest, size.cx + (tab ? 15 : 1) * metric.tmAveCharWidth);
  }
  // The old font has to be back in the device context before that is released.
  if (previous) SelectObject(dc, previous);
  ReleaseDC(list, dc);
  SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
}

// Takes the actions strictly in script order, one call each, and answers the indent for the line
// of `code`. `level_` is the current body level, `caseLevel_` the level at which a Case of the
// current switch stands, and `openers_` remembers what opened each level. From level 1, an If
// answers 1, its body 2, Else 1 and End_If 1.
int ActionIndenter::Next(uint32_t code) {
  // Levels beyond the array share its last slot, so deep nesting stays in bounds, though openers
  // there overwrite each other.
  const auto slot = [](int level) { return std::clamp(level, 0, kOpenerSlots - 1); };
  if (level_ < 0) level_ = 0;
  bool opener = false, closesCase = false;
  switch (code) {
    case ACTION_IF:
    case ACTION_IF_NOT:
    case ACTION_WHILE:
    case ACTION_WHILE_NOT:
      // Both levels go up together, so a Case outside the block keeps its distance and is not
      // mistaken for one opened inside it.
      openers_[slot(++level_)] = code;
      ++caseLevel_;
      opener = true;
      break;
    case ACTION_END_IF:
    case ACTION_END_WHILE:
      --level_;
      --caseLevel_;
      break;
    case ACTION_CASE:
    case ACTION_DEFAULT:
      opener = true;
      // Opens a level only if no Case is open. With both levels at 1, the first Case raises
      // `level_` to 2 and answers 1; a second Case without a Break between finds 2 against 1,
      // opens nothing and answers 1 as well.
      if (level_ == caseLevel_) openers_[slot(++level_)] = code;
      break;
    case ACTION_BREAK:
      // A Break closes a Case only when the Case is the innermost opener. Inside an If within a
      // Case the slot holds ACTION_IF, so the Case stays open. When it does close one, the Break
      // itself still stands with the body: the level drops from 2 to 1 and the answer is 2.
      if (level_ > caseLevel_ && (openers_[slot(level_)] == ACTION_CASE || openers_[slot(level_)] == ACTION_DEFAULT)) {
        --level_;
        closesCase = true;
      }
      break;
    case ACTION_SWITCH:
      // A switch inside an open Case moves the case level up to the current level. With `level_` 2
      // and `caseLevel_` 1 it becomes 2, so the inner Case opens level 3.
      if (++switches_ >= 2) ++caseLevel_;
      break;
    case ACTION_END_SWITCH:
      // Closes a last Case that had no Break. This must come before `caseLevel_` is lowered: after
      // an inner Break both are 2, and comparing with the lowered 1 would close the outer Case by
      // mistake.
      if (level_ > caseLevel_) --level_;
      if (--switches_ >= 1) --caseLevel_;
      break;
    default:
      break;
  }
  // Surplus closing actions cannot pull the level below 1, so the answers below are never
  // negative.
  if (level_ < 1) level_ = 1;
  // These two stand at the left edge, but the levels are kept for the lines that follow.
  if (code == ACTION_BLANK_LINE || code == ACTION_LABEL) return 0;
  if (opener || code == ACTION_ELSE) return level_ - 1;
  return closesCase ? level_ + 1 : level_;
}
