// Scripts that cover the model: every constant, variable kind, nesting to
// the limit, Call entries, hosts, parameters and activations. Each file and
// text form must read back what it wrote of them.
#pragma once

#include <functional>
#include <string>

#include "tests/shared/script/script_builder.h"

namespace qx::test {

// One script to build. The name identifies the case when it fails, and build fills a builder that
// the caller has made.
struct RoundTripCase {
  const char* name;
  std::function<void(ScriptBuilder&)> build;
};

// Being inline, the table is one object however many tests include it.
inline const RoundTripCase kRoundTrips[] = {
    {"a body of one Return", [](ScriptBuilder& s) { s.Action(4); }},
    {"every constant",
     [](ScriptBuilder& s) {
       QX_Macro_Action* message = s.Action(23);
       Set_text(message->values[0], "caf\xC3\xA9 \"quoted\"\r\n");
       // Written as a difference because 2147483648 does not fit an int, so its negation would not
       // be an int constant either.
       Set_number(message->values[1], -2147483647 - 1);
       Set_text(s.Action(1)->values[0], "");  // an empty text
       // The largest number, this time with numberFlag set, so the flag has to survive along with
       // the value.
       Set_number(s.Action(99)->values[0], 0x7FFFFFFF, 1);
       Set_boolean(s.Action(35)->values[0], true);
       Set_boolean(s.Action(35)->values[0], false);
       // 4299 characters is the most the wide text buffers hold; a longer text would be cut there.
       Set_text(s.Action(1)->values[0], std::string(4299, 'x').c_str());
     }},
    {"every variable kind and assignment",
     [](ScriptBuilder& s) {
       QX_Macro_Variable* text = s.String("Text");
       QX_Macro_Variable* count = s.Number("Count");
       QX_Macro_Variable* done = s.Boolean("Done");
       QX_Macro_Action* set = s.Action(65);
       Set_variable(set->values[0], text);
       // The assigned variable and the value refer to the same node in the script's list. Neither
       // owns it.
       set->assigned = text;
       QX_Macro_Action* plus = s.Action(100);
       Set_variable(plus->values[0], count);
       Set_number(plus->values[1], 1);
       plus->assigned = count;
       QX_Macro_Action* flag = s.Action(36);
       Set_variable(flag->values[0], done);
       flag->assigned = done;
       Set_variable(s.Action(4)->values[0], count);
     }},
    {"nested actions of every result type",
     [](ScriptBuilder& s) {
       QX_Macro_Action* combine = s.Action(66);
       // Set_nested returns the inner action, so the next line fills that action's own values and
       // not those of combine.
       QX_Macro_Action* upper = Set_nested(combine->values[0], 70);  // string
       Set_text(upper->values[0], "abc");
       QX_Macro_Action* text = Set_nested(combine->values[1], 79);   // number to string
       QX_Macro_Action* length = Set_nested(text->values[0], 96);    // number
       Set_text(length->values[0], "four");
       // Values 2 to 4 become empty text constants, which is not the same as leaving them without
       // a value.
       for (int i = 2; i < 5; ++i) Set_text(combine->values[i], "");
       QX_Macro_Action* test = s.Action(9);
       QX_Macro_Action* empty = Set_nested(test->values[0], 41);     // boolean
       Set_text(empty->values[0], "");
     }},
    {"nesting to the limit",
     [](ScriptBuilder& s) {
       QX_Macro_Action* action = s.Action(35);
       // Each turn steps into the action just made, so the loop ends at the innermost one,
       // kScriptNestingLimit levels below the first. One level more would be left out by a copy.
       // The innermost value is then a plain constant.
       for (int level = 0; level < kScriptNestingLimit; ++level)
         action = Set_nested(action->values[0], 36);
       Set_boolean(action->values[0], true);
     }},
    {"a Call with positional and named entries",
     [](ScriptBuilder& s) {
       QX_Macro_Variable* result = s.Number("Result");
       QX_Macro_Variable* name = s.String("Name");
       QX_Macro_Action* call = s.Action(30);
       Set_text(call->values[0], "Called");
       // A null name makes the entry positional, so the first two entries are told by their order
       // and the next two by name.
       Set_number(Add_exchange(call, nullptr, false)->value, 12, 1);
       Set_variable(Add_exchange(call, nullptr, false)->value, name);
       // The return flag is set on this entry, whose value is a variable and not a constant.
       Set_variable(Add_exchange(call, "Answer", true)->value, name);
       Set_nested(Add_exchange(call, "Size", false)->value, 88);
       call->assigned = result;
       QX_Macro_Action* bare = s.Action(30);  // no entries and no result
       Set_text(bare->values[0], "Other");
       s.Action(4);
     }},
    {"hosts, parameters and persistent variables",
     [](ScriptBuilder& s) {
       s.Host("AS400");
       s.Host("Mainframe 3270");
       s.String("Kept", true);
       // The temporary string lives until the call ends, which is enough because the name is
       // copied into the node.
       s.Number(std::string(98, 'n').c_str(), true);  // the longest persistent name
       s.Boolean(std::string(99, 'b').c_str());       // the longest name
       s.String("Who");
       s.Parameter('!', "Who");
       s.Parameter('"', "Kept");
       s.Parameter('$', std::string(99, 'b').c_str());
       s.Action(4);
     }},
    {"every activation",
     [](ScriptBuilder& s) {
       QX_Macro_Variable* data = s.String("ScanData");
       QX_Macro_Variable* type = s.Number("ScanType");
       s->runFromMenu = 1;
       s->runAtConnect = 1;
       s->runOnScreenUpdate = 1;
       s->callable = 1;
       s->hotKey = 0xFFFF;
       s->hotKeyModifier = kScriptModifierControl;
       // These two point into the script's own variable lists, so the variables have to be made
       // first: a string for the data and a number for the type.
       s->scanDataVariable = data;
       s->scanTypeVariable = type;
       s.Action(4);
     }},
    {"an action code past the table", [](ScriptBuilder& s) { s.Action(200); }},
};

}  // namespace qx::test
