// The texts of scripts as the editors show and write them: an action, a
// value, a variable-exchange entry, a variable, a parameter and a script
// as a line, and the list boxes filled with those lines.
//
// A line goes either to a list box (its item data points at the record it
// shows) or to an output text (appended, cut to the room left). A list box
// shows lines in display mode; an output text is the form a script text is
// written in, where double quotes inside string constants are doubled and
// Boolean_And and Boolean_Or keep their names and commas.
//
// Every text is bounded: an action line has 5000 characters, a value's
// inline form 13398, an escaped text 12897, a name shows at most 199. A
// text that does not fit its room ends in "..." one character short of it.
// Actions nested past kScriptNestingLimit show as "..." and no deeper.
// Main thread only (list boxes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "shared/script/script_model.h"

constexpr int kScriptIndentWidth = 4;      // blanks per level
constexpr int kActionLineSize = 5000;      // label, indent and text of one action line
constexpr int kValueTextSize = 13398;      // a value's inline form
constexpr int kEscapedTextMax = 12897;     // three times the longest script text
constexpr int kShownNameMax = 199;         // variable, script and parameter names

// Copies the UTF-8 text byte by byte into UTF-16 with three rewrites: a
// backslash becomes two (unless `rawBackslashes`), a byte below 0x20 and
// 0x7F become a backslash and two upper-case hexadecimal digits, a double
// quote becomes two when `doubleQuotes`. At most `capacity` - 1 units and
// never more than kEscapedTextMax, cut between whole rewrites and
// characters; the units written (terminated).
int Escape_script_text(const char* text, WCHAR* target, int capacity, bool doubleQuotes,
                       bool rawBackslashes);

// The inline text of a value and the one-line text of an action into
// `target` of `room` units; the units written (terminated).
int Format_value_inline(const QX_Macro_Value* value, WCHAR* target, int room, bool displayMode);
int Format_action_inline(const QX_Macro_Action* action, WCHAR* target, int room,
                         bool displayMode);

// The line targets below: a list box (`list`), else an output text of
// `outputSize` units. Each returns the list index of its first line, a
// negative number when the list refused it, or -1 for an output text.
// A `label` (none or empty: no label) starts the line, followed by a tab.

// The action's line (compact) or its header with a line per argument and
// per exchange entry below it (expanded). In an output text the lines after
// the first start with a line break.
int Format_action_text(const QX_Macro_Action* action, const WCHAR* label, int indent, bool expanded,
                       HWND list, WCHAR* output, int outputSize);
// The same line in the output form with nothing cut (the text form's
// writer: the room the action needs), four blanks per indent level first;
// and a named exchange entry's line "name  <-->  value" likewise.
std::u16string Format_action_text_whole(const QX_Macro_Action* action, int indent);
std::u16string Format_exchange_text_whole(const QX_Macro_Exchange* entry, int indent);
// "<argument name> -> " and the value; a nested action follows expanded.
int Add_value_line(const QX_Macro_Value* value, const char* argumentName, const WCHAR* label,
                   int indent, HWND list, WCHAR* output, int outputSize);
// One named entry: "name  <--->  value" (compact) or a heading and a value
// line (expanded); a positional entry is not shown (-1). In an output text
// the label is written as it is: it is the caller's line break.
int Add_exchange_line(const QX_Macro_Exchange* entry, const WCHAR* label, int indent, bool expanded,
                      HWND list, WCHAR* output, int outputSize);
int Add_variable_line(const QX_Macro_Variable* variable, const WCHAR* label, int indent, HWND list,
                      WCHAR* output, int outputSize, bool showPersistent);
int Add_script_line(const QX_Macro* script, const WCHAR* label, int indent, HWND list);
// "<number>\t<name>  (String)" and the like.
int Add_parameter_line(const QX_Macro_Parameter* parameter, int number, HWND list);

// The list fillers: each empties the list, adds its lines, sets the
// horizontal extent, selects the line of `select` (the first line when
// none is given; a multiple-selection list adds it to the selection) and
// scrolls the line of `centre` to the middle.
void Fill_script_list(HWND list, const QX_Macro* scripts, const QX_Macro* select,
                      const QX_Macro* centre);
// The body numbered from 1 and indented by its blocks.
void Fill_action_list(HWND list, const QX_Macro* script, bool expanded,
                      const QX_Macro_Action* select, const QX_Macro_Action* centre);
// The variables of one kind (1, 2, 3) that are not a parameter's, marked
// " (Persistent)".
void Fill_variable_list(HWND list, uint32_t kind, const QX_Macro* script,
                        const QX_Macro_Variable* select, const QX_Macro_Variable* centre);
void Fill_parameter_list(HWND list, const QX_Macro* script, const QX_Macro_Parameter* select,
                         const QX_Macro_Parameter* centre);
void Fill_exchange_list(HWND list, const QX_Macro_Exchange* first, const QX_Macro_Exchange* select,
                        const QX_Macro_Exchange* centre);

// Lets the list scroll sideways as far as its widest line (with its font):
// the line's width and one average character, fifteen for a line with a
// tab.
void Set_list_horizontal_extent(HWND list);

// The indentation of action lines by block structure, one action after
// the other from the first of a body: If and While open a level, End_If
// and End_While close it, Case and Default open one inside their Switch
// that the next Break closes; openers and Else stand a level out, Blank
// lines and Labels at the edge. Indents stop growing at
// kScriptNestingLimit levels.
class ActionIndenter {
 public:
  int Next(uint32_t code);  // the indent of the next action, in levels

 private:
  static constexpr int kOpenerSlots = 31;  // deeper levels share the last
  int level_ = 1;
  int caseLevel_ = 1;
  int switches_ = 0;
  uint32_t openers_[kOpenerSlots] = {};
};
