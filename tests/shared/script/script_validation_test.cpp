// Script validation: every check of the script, variable, action, value,
// exchange, label and block walks, each in its message box and its
// build-log line, with the places (labels and lines) they name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/script/script_text.h"
#include "shared/script/script_validation.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace {

using namespace qx::test;

// An action that takes one boolean and gives one, so a chain of any depth can be built through
// values[0] alone with a single constant at the bottom.
constexpr uint32_t kBooleanNot = 36;

// A body of bare actions; block openers and cases get the test value they
// need, and the body ends with Return.
void Body(ScriptBuilder& b, std::initializer_list<uint32_t> codes) {
  // An empty list still yields a complete script: Return alone. Cases that add their own actions
  // first call Body(b, {}) just for that ending.
  for (uint32_t code : codes) {
    QX_Macro_Action* action = b.Action(code);
    // Without a constant here the missing test value would be reported, and a case about block
    // structure would see the wrong finding.
    if (code == ACTION_IF || code == ACTION_IF_NOT || code == ACTION_WHILE || code == ACTION_WHILE_NOT)
      Set_boolean(action->values[0], true);
    if (code == ACTION_SWITCH || code == ACTION_CASE) Set_number(action->values[0], 1);
  }
  // A script whose last action is something like a message clear or a blank line is refused, so
  // Return keeps that finding out of cases about something else.
  b.Action(ACTION_RETURN);
}

struct Reports {
  // 1 means the script is usable, even when warnings were given; 0 means an error was found.
  int result;
  std::u16string text;                           // list form: the output text
  std::vector<qx::ui::MessageBoxRecord> boxes;  // box form, or what the list form still shows in boxes
};

// The source name, first line number and host lookup are set through free functions and not held
// by the fixture, so a test that changes them relies on TearDown to put them back before the next
// one runs.
class ScriptValidation : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Every log line starts with this name, which is why the expected lines begin with "T.qxt".
    // The boxes do not show it.
    Set_validation_source_name(u"T.qxt");
  }
  void TearDown() override {
    Set_validation_source_name(nullptr);
    Set_validation_first_line(1);
    Set_script_host_lookup(nullptr);
    // The base goes last, the reverse of SetUp, so the resets above run while the device is still
    // set up.
    DeviceTest::TearDown();
  }
  using Check = std::function<int(WCHAR* output, int size)>;
  // A buffer with a size selects the log form. Boxes are collected as well, because findings in
  // nested actions are shown in a box even in this form.
  static Reports List(const Check& check) {
    std::vector<WCHAR> output(8000, 0);
    // Braced initializers are evaluated left to right, so the check has filled the buffer before
    // the text is copied out of it. With parentheses or another member order the text could be
    // read too early.
    Reports r{check(output.data(), static_cast<int>(output.size())), output.data(), {}};
    r.boxes = qx::ui::TakeMessageBoxes();
    return r;
  }
  // A null buffer with size 0 selects the box form; the text stays empty because there is nowhere
  // to write it.
  static Reports Box(const Check& check) {
    Reports r{check(nullptr, 0), u"", {}};
    r.boxes = qx::ui::TakeMessageBoxes();
    return r;
  }
  // The raw pointer is captured, so the script must outlive the returned check.
  static Check Whole(QX_Macro* script) {
    return [script](WCHAR* output, int size) { return ValidateScript(script, nullptr, output, size); };
  }
};

// One finding in both forms: the build-log line and the box (text and
// caption); an empty box text means no box.
struct Finding {
  const char* what;
  // Gets a fresh, empty script named "S"; the case adds its actions, and Return where the end of
  // the script is not the point.
  std::function<void(ScriptBuilder&)> build;
  // 1 for a valid script and also for one that merely warns, 0 for an error.
  int result;
  // The whole log text, compared exactly. A warning ends in a line break because the walk goes on
  // after it; an error ends the text without one.
  std::u16string line;
  std::u16string box;
  // Stated for each case because it does not follow from the result: a missing host profile keeps
  // the result at 1 and still has the caption "Error".
  std::u16string caption;
};

// Runs the same script twice, first into a buffer and then into boxes, so it also relies on
// validation leaving the script as it was.
void Expect_both_forms(const Finding& f, const std::function<int(QX_Macro*, WCHAR*, int)>& run) {
  SCOPED_TRACE(f.what);
  ScriptBuilder b("S");
  f.build(b);
  // Zeroed, so a script without findings compares equal to an empty line.
  WCHAR output[2000] = {};
  EXPECT_EQ(run(b.get(), output, 2000), f.result);
  EXPECT_EQ(std::u16string(output), f.line);
  // Taking the boxes also empties the record, so the boxes taken after the second run belong to
  // that run alone.
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  EXPECT_EQ(run(b.get(), nullptr, 0), f.result);
  const auto boxes = qx::ui::TakeMessageBoxes();
  if (f.box.empty()) {
    EXPECT_TRUE(boxes.empty());
    return;
  }
  // Must stop here when the count is wrong, since boxes[0] is read next. ASSERT leaves just this
  // function, so the caller's loop still goes on to its remaining findings.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, f.box);
  EXPECT_EQ(boxes[0].caption, f.caption);
  // The mask keeps the button bits, so the style must be a plain OK box while its icon is left
  // unchecked.
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_OK);
}

// Gives ValidateScript the signature that Expect_both_forms wants, with its second argument fixed
// to null.
int Validate_whole(QX_Macro* script, WCHAR* output, int size) { return ValidateScript(script, nullptr, output, size); }

// Stands in for the list of host profiles: exactly "Known" exists, compared with case.
bool Known_host(const char* name) { return std::strcmp(name, "Known") == 0; }

TEST_F(ScriptValidation, ScriptNameHostsModifierAndScanVariables) {
  // Needed for the host case below, where one name must be found and the other must not.
  Set_script_host_lookup(Known_host);
  const Finding findings[] = {
      {"empty name", [](ScriptBuilder& b) { b->name[0] = 0; Body(b, {}); }, 0,
       u"T.qxt : error QX2039: The script name cannot be empty.", u"Script \"\":\n\nThe name cannot be empty.", u"Error"},
      {"name without its end",
       [](ScriptBuilder& b) {
         // Fills the array to its last byte with no terminator, so the check has to stop at the
         // array's size. The box still quotes the name, as 100 letters.
         std::memset(b->name, 'n', sizeof b->name);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: The script name is too long.",
       u"Script \"" + std::u16string(100, u'n') + u"\":\n\nThe name is too long.", u"Error"},
      {"a host profile that does not exist warns and the script stays valid",
       [](ScriptBuilder& b) {
         b.Host("Known");
         b.Host("Gon\xC3\xA9");
         Body(b, {});
       },
       1, u"T.qxt : warning QX1007: The host profile \"Gon\u00e9\" does not exist.\r\n",
       u"Script \"S\":\n\nThe host profile \"Gon\u00e9\" does not exist.", u"Error"},
      {"modifier", [](ScriptBuilder& b) { b->hotKeyModifier = 5; Body(b, {}); }, 0,
       u"T.qxt : error QX2039: The key combination modifier is not valid.",
       u"Script \"S\":\n\nThe key combination modifier is not valid.", u"Error"},
      {"scan variables of the wrong kinds",
       [](ScriptBuilder& b) {
         // Both scan variables are numbers and both are set, which is what makes the pair
         // examined. The report names "n" and stops there; "m" is not mentioned.
         b->scanDataVariable = b.Number("n");
         b->scanTypeVariable = b.Number("m");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: The variable \"n\" is not valid.", u"Script \"S\":\n\nThe variable \"n\" is not valid.",
       u"Error"},
      {"one scan variable alone is not examined", [](ScriptBuilder& b) { b->scanDataVariable = b.Number("n"); Body(b, {}); },
       1, u"", u"", u""},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);
}

TEST_F(ScriptValidation, Variables) {
  // The longest name a persistent variable may have. It is captured by reference below, so it has
  // to be declared before the table and live as long as it.
  const std::string longest(kPersistentNameMax, 'p');
  const Finding findings[] = {
      {"empty name", [](ScriptBuilder& b) { b.String(""); Body(b, {}); }, 0,
       u"T.qxt : error QX2039: A variable has an invalid name.", u"Script \"S\":\n\nA variable has an invalid name.",
       u"Error"},
      {"kind other than its list's",
       [](ScriptBuilder& b) {
         // The node stays in the list of strings while its kind says number, so the check must
         // compare the kind with the list the variable was found in.
         b.String("v")->kind = SCRIPT_NODE_NUMBER_VARIABLE;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: The variable \"v\" is not valid.", u"Script \"S\":\n\nThe variable \"v\" is not valid.",
       u"Error"},
      {"same name in its own list, without case",
       [](ScriptBuilder& b) {
         // The comparison ignores case. The report quotes "Name", the earlier of the two, because
         // the walk reaches that one first and finds the later one as its rival.
         b.String("Name");
         b.String("nAME");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: The variable \"Name\" is already in use by a string variable.",
       u"Script \"S\":\n\nThe variable name \"Name\" is already in use by a string variable.", u"Error"},
      {"same name in another list",
       [](ScriptBuilder& b) {
         // The string is examined first and the clash is found in the list of booleans, so the
         // message ends with the kind of the other variable, not its own.
         b.String("Name");
         b.Boolean("NAME");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: The variable \"Name\" is already in use by a boolean variable.",
       u"Script \"S\":\n\nThe variable name \"Name\" is already in use by a boolean variable.", u"Error"},
      {"a persistent name of 99 bytes cannot be kept",
       [](ScriptBuilder& b) {
         // One byte over the limit. The same length without the persistent flag passes in the next
         // case, so the limit is tied to persistence and not to names in general.
         b.Number(std::string(99, 'p').c_str(), true);
         Body(b, {});
       },
       0,
       u"T.qxt : error QX2039: The name of the persistent variable \"" + std::u16string(99, u'p') +
           u"\" is too long; a persistent variable can have a name of at most 98 bytes.",
       u"Script \"S\":\n\nThe name of the persistent variable \"" + std::u16string(99, u'p') +
           u"\" is too long; a persistent variable can have a name of at most 98 bytes.",
       u"Error"},
      {"98 bytes persistent, 99 plain: both kept",
       [&](ScriptBuilder& b) {
         b.Number(longest.c_str(), true);
         b.Number(std::string(99, 'q').c_str());
         Body(b, {});
       },
       1, u"", u"", u""},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);

  // Called alone, with pieces missing.
  ScriptBuilder b("S");
  // A missing variable is an internal error in the log form, returned before anything is read
  // through the null pointer.
  Reports r = List([&](WCHAR* o, int n) { return ValidateVariable(nullptr, b.get(), 1, nullptr, o, n); });
  EXPECT_EQ(r.text, u"T.qxt : error QX2039: ValidateVariable internal error.");
  // The variable "s" is added to the script inside this lambda, and the calls further down use
  // b->strings, so this line must run before them. Without a script the box names it "null".
  r = Box([&](WCHAR* o, int n) { return ValidateVariable(b.String("s"), nullptr, 1, nullptr, o, n); });
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, u"Script \"null\":\n\nValidateVariable internal error!");
  // The variable is skipped in its own list only.
  EXPECT_EQ(ValidateVariable(b->strings, b.get(), 1, nullptr, nullptr, 0), 1);
  // With no source name the log line starts directly with " : error", as the expected text below
  // shows.
  Set_validation_source_name(nullptr);
  // "S" as a number against "s" as a string: the search through the other lists ignores case too.
  b.Number("S");
  r = List([&](WCHAR* o, int n) { return ValidateVariable(b->strings, b.get(), 1, nullptr, o, n); });
  EXPECT_EQ(r.text, u" : error QX2039: The variable \"s\" is already in use by a number variable.");
}

TEST_F(ScriptValidation, Actions) {
  // 183 is 0xB7, the form the first case expects. That script has no Return, yet the unknown code
  // is what gets reported, so the type is checked before the ending. "Action N" counts from the
  // first action of the script.
  const Finding findings[] = {
      {"unknown code", [](ScriptBuilder& b) { b.Action(183); }, 0, u"T.qxt : error QX2039: Action 1: Invalid type (0xB7)",
       u"Action 1:\n\nInvalid type (0xB7)", u"Error"},
      {"Goto without its label text",
       [](ScriptBuilder& b) {
         // The text is allocated but empty, and a Goto needs a constant string with at least one
         // character.
         Set_text(b.Action(ACTION_GOTO)->values[0], "");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Action 1: Value 1 must be a non-empty constant string.",
       u"Action 1:\n\nValue 1 must be a non-empty constant string.", u"Error"},
      {"division by the constant 0 warns",
       [](ScriptBuilder& b) {
         QX_Macro_Action* divide = b.Action(ACTION_NUMBER_DIVIDE);
         divide->assigned = b.Number("n");
         Set_number(divide->values[0], 4);
         // The divisor is the second value. Since it is a constant the division can be judged
         // without running the script, but it is a warning and the result stays 1.
         Set_number(divide->values[1], 0);
         Body(b, {});
       },
       1, u"T.qxt : warning QX1004: Action 1: Division by 0 is not allowed.\r\n",
       u"Action 1:\n\nDivision by 0 is not allowed.", u"Warning"},
      {"Get_Time without a variable warns; Web_Navigate may drop its result",
       [](ScriptBuilder& b) {
         // Get_Time is action 1 and is warned about. Web_Navigate, action 2, also has no variable
         // and adds no line, so the expected log holds one warning.
         b.Action(kActionGetTime);
         Set_text(b.Action(kActionWebNavigate)->values[0], "http://h/");
         Body(b, {});
       },
       1, u"T.qxt : warning QX1005: Action 1: No variable assigned the value for this action.\r\n",
       u"Action 1:\n\nNo variable assigned the value for this action.", u"Warning"},
      {"a variable for an action without a result",
       [](ScriptBuilder& b) {
         // The opposite of the case above: here there is a variable but nothing to put in it,
         // which is an error and not a warning.
         b.Action(kActionMessageClear)->assigned = b.String("s");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Action 1: Variable assigned the value for an action with no return value.",
       u"Action 1:\n\nVariable assigned the value for an action with no return value.", u"Error"},
      {"a trailing Blank_Line ends the script",
       [](ScriptBuilder& b) {
         // Return becomes action 1 and the blank line action 2, and the report names action 2.
         // Blank lines at the end are not skipped when looking for the last action.
         Body(b, {});
         b.Action(ACTION_BLANK_LINE);
       },
       0,
       u"T.qxt : error QX2039: Action 2: Script ends with an invalid action. Try adding \"Return\" or deleting "
       u"blank lines at the end.",
       u"Action 2:\n\nScript ends with an invalid action. Try adding \"Return\" or deleting blank lines at the end.",
       u"Error"},
      {"the variable of the wrong type",
       [](ScriptBuilder& b) {
         QX_Macro_Action* text = b.Action(kActionGetScreenText);
         // Both arguments are valid, so the kind of the assigned variable is the one thing left to
         // report.
         text->assigned = b.Number("n");
         Set_number(text->values[0], 1);
         Set_number(text->values[1], 1);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Action 1: The assignment variable is the wrong type.",
       u"Action 1:\n\nThe assignment variable is the wrong type.", u"Error"},
      {"a value past the arguments",
       [](ScriptBuilder& b) {
         // Index 2 is reported as "Value 3". The values before it stay empty, so the check must
         // look at every slot after the arguments and not stop at the first empty one.
         Set_number(b.Action(kActionMessageClear)->values[2], 1);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Action 1: Value 3 is not empty", u"Action 1:\n\nValue 3 is not empty", u"Error"},
      {"exchange entries on another action",
       [](ScriptBuilder& b) {
         // Exchange entries, called optionals in the messages, belong to a Call; on this action a
         // single one is an error.
         Add_exchange(b.Action(kActionMessageClear), "x", false);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Action 1: Optionals not supported for this action.",
       u"Action 1:\n\nOptionals not supported for this action.", u"Error"},
      {"a Call's variable may be of any kind",
       [](ScriptBuilder& b) {
         QX_Macro_Action* call = b.Action(ACTION_CALL);
         Set_text(call->values[0], "Sub");
         // Unlike the wrong-type case above, a boolean passes here: what the called script returns
         // is not known when the Call is checked.
         call->assigned = b.Boolean("b");
         Body(b, {});
       },
       1, u"", u"", u""},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);
}

TEST_F(ScriptValidation, Values) {
  ScriptBuilder other("Other");
  // Belongs to the other script, which is declared first so that the variable stays alive while
  // the cases run.
  QX_Macro_Variable* stranger = other.Number("n");
  // A sum with a valid target and first value. Each case spoils the second value, hence the label
  // 1.2: action 1, value 2.
  const auto plus = [](ScriptBuilder& b) {
    QX_Macro_Action* action = b.Action(kActionNumberPlus);
    action->assigned = b.Number("sum");
    Set_number(action->values[0], 1);
    return action;
  };
  const Finding findings[] = {
      {"a string constant without its text",
       [&](ScriptBuilder& b) {
         QX_Macro_Action* length = b.Action(kActionStringLength);
         length->assigned = b.Number("n");
         // Sets the kind without giving a text, a state that Set_text would not leave behind.
         length->values[0].valueKind = VALUE_CONSTANT_STRING;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.1: Constant string not allocated.",
       u"Value 1.1:\n\nConstant string not allocated.", u"Error"},
      {"a string of 4300 bytes",
       [](ScriptBuilder& b) {
         // The comment of 4299 bytes is action 1 and passes; the one of 4300 bytes is action 2 and
         // is refused, so the label 2.1 proves both sides of the limit.
         Set_text(b.Action(ACTION_COMMENT)->values[0], std::string(4299, 'c').c_str());
         Set_text(b.Action(ACTION_COMMENT)->values[0], std::string(4300, 'c').c_str());
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 2.1: Constant string exceeds maximum length.",
       u"Value 2.1:\n\nConstant string exceeds maximum length.", u"Error"},
      {"a variable reference without its variable",
       [&](ScriptBuilder& b) {
         // The kind promises a variable while the pointer is still null, which has to be caught
         // before the variable is looked up in the script.
         plus(b)->values[1].valueKind = VALUE_NUMBER_VARIABLE;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2: Number variable not initialized.",
       u"Value 1.2:\n\nNumber variable not initialized.", u"Error"},
      {"another script's variable",
       [&](ScriptBuilder& b) {
         // The pointer is valid but leads into another script. This script's list of numbers holds
         // just "sum", so the lookup fails.
         Set_variable(plus(b)->values[1], stranger);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2: Number variable not found.", u"Value 1.2:\n\nNumber variable not found.",
       u"Error"},
      {"a nested action missing",
       [&](ScriptBuilder& b) {
         plus(b)->values[1].valueKind = VALUE_NUMBER_ACTION;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2: Action not initialized.", u"Value 1.2:\n\nAction not initialized.",
       u"Error"},
      {"a kind no value has: named in the log, a type mismatch in the box",
       [&](ScriptBuilder& b) {
         plus(b)->values[1].valueKind = 0x88;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2: Invalid type (0x88)",
       u"Value 1.2:\n\nType 0x88 does not match allowed type of 0xF2", u"Error"},
      {"a constant of another type",
       [&](ScriptBuilder& b) {
         // A boolean constant is a kind that exists, so here the log and the box agree on the
         // mismatch, unlike the 0x88 case before it.
         Set_boolean(plus(b)->values[1], true);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2: Type 0x14 does not match allowed type of 0xF2",
       u"Value 1.2:\n\nType 0x14 does not match allowed type of 0xF2", u"Error"},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);

  // Without a script only an allowed type of 0xFF gets past the first check.
  QX_Macro_Value value{};
  value.kind = SCRIPT_NODE_VALUE;
  Set_number(value, 3);
  EXPECT_EQ(ValidateValue(&value, nullptr, ARG_ANY, u"9", nullptr, nullptr, 0), 1);
  // The same value now fails although a number is allowed and a number is given. The label "9" is
  // the caller's text, used as it was passed.
  Reports r = List([&](WCHAR* o, int n) { return ValidateValue(&value, nullptr, ARG_NUMBER, u"9", nullptr, o, n); });
  EXPECT_EQ(r.text, u"T.qxt : error QX2039: Value 9: ValidateValue internal error!");
}

TEST_F(ScriptValidation, NestedActionsReportInBoxesUnderTheirOwnLabels) {
  ScriptBuilder b("S");
  QX_Macro_Action* plus = b.Action(kActionNumberPlus);
  plus->assigned = b.Number("sum");
  Set_number(plus->values[0], 1);
  QX_Macro_Action* find = Set_nested(plus->values[1], kActionStringFindFirst);
  Set_text(find->values[0], "abc");
  Set_text(find->values[1], "b");
  // A number where the third value has to be of another kind; the boolean set further down is
  // accepted.
  Set_number(find->values[2], 5);
  Body(b, {});
  const Reports r = List(Whole(b.get()));
  // The result is what tells a caller that something failed here, since the log text stays empty.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.text, u"");  // the log has nothing: the nested finding is a box
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].text, u"Value 1.2.1.3:\n\nType 0x12 does not match allowed type of 0xF4");

  // A nested action with a follower.
  find->values[2].valueKind = VALUE_NONE;
  Set_boolean(find->values[2], false);
  // A value holds a single action. Linking a second one behind it makes a list, which is reported
  // under the nested action's own label, 1.2.1.
  find->next = New_script_action();
  find->next->code = kActionMessageClear;
  const Reports follower = List(Whole(b.get()));
  ASSERT_EQ(follower.boxes.size(), 1u);
  EXPECT_EQ(follower.boxes[0].text, u"Action 1.2.1:\n\nA value can only have one action.");
  Free_script_action(find->next, true);
  // The pointer would otherwise lead to freed memory, and both the next validation and the release
  // of the script would follow it.
  find->next = nullptr;
  // With both faults undone the script passes, which shows that the two findings above came from
  // them alone.
  EXPECT_EQ(ValidateScript(b.get(), nullptr, nullptr, 0), 1);
}

TEST_F(ScriptValidation, ActionsNestedPastTheLimitAreRefusedInEitherForm) {
  // Tests both sides of the limit: the deepest nesting that is accepted and one level more.
  for (int levels : {kScriptNestingLimit, kScriptNestingLimit + 1}) {
    SCOPED_TRACE(levels);
    ScriptBuilder b("S");
    QX_Macro_Action* top = b.Action(kBooleanNot);
    top->assigned = b.Boolean("b");
    QX_Macro_Action* at = top;
    // The top action is not counted as a level. With a limit of 30, the top and 30 nested actions,
    // 31 in all, are accepted, and a 32nd is refused.
    for (int i = 0; i < levels; ++i) at = Set_nested(at->values[0], kBooleanNot);
    // The innermost action needs a real value, or the accepted chain would fail for a missing
    // argument.
    Set_boolean(at->values[0], true);
    Body(b, {});
    const Reports r = List(Whole(b.get()));
    if (levels == kScriptNestingLimit) {
      EXPECT_EQ(r.result, 1);
      EXPECT_TRUE(r.boxes.empty());
      continue;
    }
    EXPECT_EQ(r.result, 0);
    // Unlike other findings in nested actions, this one is written to the log, and under the
    // outermost value, 1.1, rather than under a label of more than thirty steps.
    EXPECT_EQ(r.text, u"T.qxt : error QX2039: Value 1.1: Actions are nested more than 30 levels deep.");
    const Reports box = Box(Whole(b.get()));
    ASSERT_EQ(box.boxes.size(), 1u);
    EXPECT_EQ(box.boxes[0].text, u"Value 1.1:\n\nActions are nested more than 30 levels deep.");
  }
}

TEST_F(ScriptValidation, CallExchangeEntries) {
  const auto call = [](ScriptBuilder& b) {
    QX_Macro_Action* action = b.Action(ACTION_CALL);
    Set_text(action->values[0], "Sub");
    return action;
  };
  const Finding findings[] = {
      {"a return into a constant",
       [&](ScriptBuilder& b) {
         // The last argument of Add_exchange marks an entry that takes a value back from the
         // called script. A constant cannot receive one.
         Set_number(Add_exchange(call(b), "x", true)->value, 5);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Optional 1.1: Called script cannot return the value.",
       u"Optional 1.1:\n\nCalled script cannot return the value.", u"Error"},
      {"one name twice: no blank after the colon",
       [&](ScriptBuilder& b) {
         QX_Macro_Action* action = call(b);
         // An entry without a name comes first, so the pair are entries 2 and 3. It is no
         // duplicate itself, and the report gives the earlier of the pair, 1.2.
         Set_number(Add_exchange(action, nullptr, false)->value, 1);
         Set_number(Add_exchange(action, "x", false)->value, 1);
         Set_number(Add_exchange(action, "x", false)->value, 2);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Optional 1.2:Called script variable \"x\" is assigned a value more than once.",
       u"Optional 1.2:\n\nCalled script variable \"x\" is assigned a value more than once.", u"Error"},
      {"one variable returned twice",
       [&](ScriptBuilder& b) {
         QX_Macro_Action* action = call(b);
         // The names differ but the receiving variable is the same, so this check goes by the
         // variable. The earlier entry is the one reported.
         QX_Macro_Variable* v = b.String("v");
         Set_variable(Add_exchange(action, "x", true)->value, v);
         Set_variable(Add_exchange(action, "y", true)->value, v);
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Optional 1.1: Variable \"v\" is assigned a return value more than once.",
       u"Optional 1.1:\n\nVariable \"v\" is assigned a return value more than once.", u"Error"},
      {"an entry of another node kind",
       [&](ScriptBuilder& b) {
         // The message prints the kind as a number; 9 is the value of this constant.
         Add_exchange(call(b), "x", false)->kind = SCRIPT_NODE_PARAMETER;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Optional 1.1: Unrecognized optional type 9.",
       u"Optional 1.1:\n\nUnrecognized optional type 9.", u"Error"},
      {"an entry's value is labelled under the entry",
       [&](ScriptBuilder& b) {
         Set_number(Add_exchange(call(b), "x", false)->value, 1);
         // The Call is the first action, so b->actions reaches it again. The bad value is in the
         // second entry, which gives 1.2.1: action 1, entry 2, value 1.
         Add_exchange(b->actions, "y", false)->value.valueKind = 0x88;
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Value 1.2.1: Invalid type (0x88)",
       u"Value 1.2.1:\n\nType 0x88 does not match allowed type of 0xF7", u"Error"},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);
}

TEST_F(ScriptValidation, GotoLabels) {
  const auto label = [](ScriptBuilder& b, uint32_t code, const char* text) { Set_text(b.Action(code)->values[0], text); };
  const Finding findings[] = {
      {"A and a are two labels",
       [&](ScriptBuilder& b) {
         // Labels are compared with case, the opposite of variable names, so these two can stand
         // side by side.
         label(b, ACTION_LABEL, "A");
         label(b, ACTION_LABEL, "a");
         label(b, ACTION_GOTO, "a");
         Body(b, {});
       },
       1, u"", u"", u""},
      {"a Goto whose label differs in case only",
       [&](ScriptBuilder& b) {
         // The log line carries no place for a missing label; the box does, as "Action 2", the
         // position of the Goto.
         label(b, ACTION_LABEL, "A");
         label(b, ACTION_GOTO, "a");
         Body(b, {});
       },
       0, u"T.qxt : error QX2039: Goto action Label \"a\" not specified.",
       u"Script \"S\"; Action 2:\n\nGoto action Label \"a\" not specified.", u"Error"},
      {"the first label used twice, with the first repeat",
       [&](ScriptBuilder& b) {
         // "y" repeats at 1 and 5, "x" at 2, 4 and 6. Although the repeat of "x" at 4 comes
         // sooner, "y" is reported because it is the first label that has a repeat. The label at 3
         // begins with "x" but is longer, so it is no match.
         label(b, ACTION_LABEL, "y");
         label(b, ACTION_LABEL, "x");
         label(b, ACTION_LABEL, "x\xC3\xA9");
         label(b, ACTION_LABEL, "x");
         label(b, ACTION_LABEL, "y");
         label(b, ACTION_LABEL, "x");
         Body(b, {});
       },
       0, u"T.qxt(1), (5) : error QX2039: Both Goto Labels have the same value (\"y\").",
       u"Script \"S\"; Action 1 and Action 5:\n\nBoth Goto Labels have the same value (\"y\").", u"Error"},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);

  // A label text far longer than a message: the message ends in "..." one
  // character short of its 1000.
  ScriptBuilder b("S");
  // Below the limit of 4300 bytes for a constant string, so the text itself is accepted and the
  // Goto without a label is what gets reported.
  label(b, ACTION_GOTO, std::string(2000, 'g').c_str());
  Body(b, {});
  const Reports list = List(Whole(b.get()));
  EXPECT_EQ(list.result, 0);
  const std::u16string start = u"T.qxt : error QX2039: Goto action Label \"";
  // The start is 41 characters, so 999 - 41 - 3 leaves 955 letters before the three dots. With its
  // terminator the message fills 1000.
  EXPECT_EQ(list.text, start + std::u16string(999 - start.size() - 3, u'g') + u"...");
  const Reports box = Box(Whole(b.get()));
  ASSERT_EQ(box.boxes.size(), 1u);
  EXPECT_EQ(box.boxes[0].text.size(), 999u);
  EXPECT_EQ(box.boxes[0].text.substr(996), u"...");
}

TEST_F(ScriptValidation, Blocks) {
  // The head shared by the boxes of all block findings. They name the line in the sentence, while
  // the log puts it in parentheses after the source name.
  const std::u16string S = u"Script \"S\":\n\n";
  const Finding findings[] = {
      {"Else twice", [](ScriptBuilder& b) { Body(b, {ACTION_IF, ACTION_ELSE, ACTION_ELSE, ACTION_END_IF}); }, 0,
       u"T.qxt(3) : error QX2039: The Else action is not valid.", S + u"The Else action on line 3 is not valid.", u"Error"},
      {"If and While crossing",
       [](ScriptBuilder& b) { Body(b, {ACTION_IF, ACTION_WHILE, ACTION_END_IF, ACTION_END_WHILE}); }, 0,
       u"T.qxt(2) : error QX2039: The While action is missing an End_While action.",
       S + u"The While action on line 2 is missing an End_While action.", u"Error"},
      {"If_Not without its end", [](ScriptBuilder& b) { Body(b, {kActionMessageClear, ACTION_IF_NOT}); }, 0,
       u"T.qxt(2) : error QX2039: The If_Not action is missing an End_If action.",
       S + u"The If_Not action on line 2 is missing an End_If action.", u"Error"},
      {"a stray End_Switch", [](ScriptBuilder& b) { Body(b, {ACTION_END_SWITCH}); }, 0,
       u"T.qxt(1) : error QX2039: The End_Switch action does not have a matching Switch action.",
       S + u"The End_Switch action on line 1 does not have a matching Switch action.", u"Error"},
      {"Default before Case",
       [](ScriptBuilder& b) {
         // Default need not come last, and a Break directly in a Switch is allowed.
         Body(b, {ACTION_SWITCH, ACTION_DEFAULT, ACTION_BREAK, ACTION_CASE, ACTION_BREAK, ACTION_END_SWITCH});
       },
       1, u"", u"", u""},
      {"two Defaults",
       [](ScriptBuilder& b) { Body(b, {ACTION_SWITCH, ACTION_DEFAULT, ACTION_DEFAULT, ACTION_END_SWITCH}); }, 0,
       u"T.qxt(3) : error QX2039: Too many Default actions for the Switch action. There can only be one.",
       S + u"Too many Default actions for the Switch action, on line 3. There can only be one.", u"Error"},
      {"Case outside a Switch", [](ScriptBuilder& b) { Body(b, {ACTION_IF, ACTION_CASE, ACTION_END_IF}); }, 0,
       u"T.qxt(2) : error QX2039: The Case action cannot be outside of a Switch action block.",
       S + u"The Case action on line 2 cannot be outside of a Switch action block.", u"Error"},
      {"Continue outside a loop", [](ScriptBuilder& b) { Body(b, {ACTION_SWITCH, ACTION_CONTINUE, ACTION_END_SWITCH}); },
       0, u"T.qxt(2) : error QX2039: The Continue action is not inside a While loop.",
       S + u"The Continue action on line 2 is not inside a While loop.", u"Error"},
      {"Break outside a loop or Switch", [](ScriptBuilder& b) { Body(b, {ACTION_IF, ACTION_BREAK, ACTION_END_IF}); }, 0,
       u"T.qxt(2) : error QX2039: The Break action is not inside a While loop or a Switch block.",
       S + u"The Break action on line 2 is not inside a While loop or a Switch block.", u"Error"},
      {"flags carry into inner blocks",
       [](ScriptBuilder& b) {
         Body(b, {ACTION_IF, ACTION_WHILE, ACTION_ELSE, ACTION_BREAK, ACTION_END_WHILE, ACTION_ELSE, ACTION_END_IF,
                  ACTION_SWITCH, ACTION_IF, ACTION_CASE, ACTION_END_IF, ACTION_END_SWITCH});
       },
       1, u"", u"", u""},
      {"an Else of the outer block after an inner one",
       [](ScriptBuilder& b) { Body(b, {ACTION_IF, ACTION_ELSE, ACTION_IF, ACTION_END_IF, ACTION_ELSE, ACTION_END_IF}); },
       0, u"T.qxt(5) : error QX2039: The Else action is not valid.", S + u"The Else action on line 5 is not valid.",
       u"Error"},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);
}

TEST_F(ScriptValidation, BlocksOfARangeCountFromTheOpeningLine) {
  ScriptBuilder b("S");
  // Else is the third action, inside a While with no If around it, so it is refused unless the
  // caller says an Else is allowed.
  Body(b, {ACTION_WHILE, kActionMessageClear, ACTION_ELSE, ACTION_END_WHILE});
  QX_Macro_Action* opening = b->actions;
  QX_Macro_Action* closing = opening->next->next->next;
  const Reports r = List([&](WCHAR* o, int n) {
    return ValidateBlocks(b.get(), nullptr, opening, closing, 10, 0, 1, 0, o, n);
  });
  EXPECT_EQ(r.text, u"T.qxt(12) : error QX2039: The Else action is not valid.");
  // The argument after the line number is now 1 instead of 0. It tells the walk that an Else is
  // allowed from outside, and the same range passes.
  EXPECT_EQ(ValidateBlocks(b.get(), nullptr, opening, closing, 10, 1, 1, 0, nullptr, 0), 1);
}

TEST_F(ScriptValidation, TheFirstLineNumbersActionsBlocksAndLabels) {
  Set_validation_first_line(7);
  const Finding findings[] = {
      {"an action", [](ScriptBuilder& b) { b.Action(kActionMessageClear); }, 0,
       u"T.qxt : error QX2039: Action 7: Script ends with an invalid action. Try adding \"Return\" or deleting blank "
       u"lines at the end.",
       u"Action 7:\n\nScript ends with an invalid action. Try adding \"Return\" or deleting blank lines at the end.",
       u"Error"},
      {"a block", [](ScriptBuilder& b) { Body(b, {kActionMessageClear, ACTION_ELSE}); }, 0,
       u"T.qxt(8) : error QX2039: The Else action is not valid.",
       u"Script \"S\":\n\nThe Else action on line 8 is not valid.", u"Error"},
  };
  for (const Finding& f : findings) Expect_both_forms(f, Validate_whole);
}

TEST_F(ScriptValidation, WarningsGoOnAndTheLogIsCutToItsRoom) {
  ScriptBuilder b("S");
  // Three warnings in one script show that a warning does not end the walk.
  for (int i = 0; i < 3; ++i) b.Action(kActionGetTime);
  Body(b, {});
  WCHAR small[100] = {};
  EXPECT_EQ(ValidateScript(b.get(), nullptr, small, 100), 1);
  const std::u16string lines =
      u"T.qxt : warning QX1005: Action 1: No variable assigned the value for this action.\r\n"
      u"T.qxt : warning QX1005: Action 2: No variable assigned the value for this action.\r\n";
  // Of the 100 characters one is the terminator. The first line takes 83, so 16 of the second fit,
  // up to "T.qxt : warning ". The third warning finds no room, and the result is still 1.
  EXPECT_EQ(std::u16string(small), lines.substr(0, 99));
}

TEST_F(ScriptValidation, ScriptsReadFromAFileAreCheckedAndListed) {
  bool ok = false;
  const std::string bytes =
      qx::test::Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fuzz/corpus/script_texts/blocks_and_faults.hex", &ok);
  ASSERT_TRUE(ok);
  ScriptReader in(bytes);
  // The reader keeps its position, so the order of these two reads decides which script is which.
  const ScriptPtr blocks(Read_script(in));
  const ScriptPtr faults(Read_script(in));
  ASSERT_TRUE(blocks && faults);
  // Both scripts together must use up the bytes; a rest would mean that the reader and the file
  // disagree about the format.
  EXPECT_TRUE(in.AtEnd());
  Set_script_host_lookup(Known_host);
  Reports r = List(Whole(blocks.get()));
  EXPECT_EQ(r.result, 1);
  // The host profile is listed before the division, so the hosts are checked ahead of the actions.
  EXPECT_EQ(r.text,
            u"T.qxt : warning QX1007: The host profile \"Gone\" does not exist.\r\n"
            u"T.qxt : warning QX1004: Action 2: Division by 0 is not allowed.\r\n");
  r = List(Whole(faults.get()));
  EXPECT_EQ(r.result, 0);
  // The warning on action 2 stays in the log in front of the error on value 2.1. The walk goes on
  // after the first and ends at the second.
  EXPECT_EQ(r.text,
            u"T.qxt : warning QX1005: Action 2: No variable assigned the value for this action.\r\n"
            u"T.qxt : error QX2039: Value 2.1: Type 0x14 does not match allowed type of 0xF2");

  // The same body in an output text, as a script text writes it.
  std::vector<WCHAR> text(4000, 0);
  // Remembers the depth between calls, so it has to see each action once and in order; skipping
  // one would shift the lines after it.
  ActionIndenter indenter;
  for (const QX_Macro_Action* a = blocks->actions; a; a = a->next) {
    // Four blanks for each level. The expected text has the body of a Case one level deeper than
    // the Case, and a Label at the left edge.
    const std::u16string indent(static_cast<size_t>(indenter.Next(a->code)) * 4, u' ');
    Append_script_output(text.data(), 4000, indent.c_str());
    Format_action_text(a, nullptr, 0, false, nullptr, text.data(), 4000);
    Append_script_output(text.data(), 4000, u"\r\n");
  }
  EXPECT_EQ(std::u16string(text.data()),
            u"    If( b )\r\n"
            u"        n = Number_Divide( n, 0 )\r\n"
            u"    Else\r\n"
            u"        Keypress_Key( \"5250\", \"Enter/Send\" )\r\n"
            u"    End_If\r\n"
            u"    Switch( n )\r\n"
            u"    Case( 1 )\r\n"
            u"        s = String_Combine( \"a\\09b\", s )\r\n"
            u"        Break\r\n"
            u"    Default\r\n"
            u"Label: x\"\"y\r\n"
            u"    End_Switch\r\n"
            u"    Goto: x\"\"y\r\n"
            u"    b = Boolean_And( b, FALSE )\r\n"
            u"    n = Number_Plus( 0xFF, String_Length( \"ab\" ) )\r\n"
            u"    Call( \"Sub\", n )\r\n"
            u"    Comment: C:\\dir \\01\r\n"
            u"    Return\r\n");
}

TEST_F(ScriptValidation, ALargeScriptIsCheckedInOnePass) {
  // Blocks nested far deeper than any stack, and many labels and
  // variables: the walks are linear and do not recurse.
  ScriptBuilder b("S");
  // Points at the link where the next action goes, so adding one costs the same at any length.
  // Searching for the end each time would make building this script quadratic.
  QX_Macro_Action** tail = &b->actions;
  const auto add = [&](uint32_t code) {
    *tail = New_script_action();
    (*tail)->code = code;
    // Kept before tail moves on, since *tail is the empty next link afterwards.
    QX_Macro_Action* action = *tail;
    tail = &action->next;
    return action;
  };
  constexpr int kDepth = 200000;
  // All the Ifs are opened before the first is closed, giving 200000 open blocks at once. One
  // stack frame for each would be far too many.
  for (int i = 0; i < kDepth; ++i) Set_boolean(add(ACTION_IF)->values[0], true);
  for (int i = 0; i < kDepth; ++i) add(ACTION_END_IF);
  constexpr int kLabels = 20000;
  for (int i = 0; i < kLabels; ++i) {
    // Each label has a name of its own and a Goto that follows it, so the searches for repeats and
    // for targets both have to go through all 20000 without a finding.
    const std::string name = "L" + std::to_string(i);
    Set_text(add(ACTION_LABEL)->values[0], name.c_str());
    Set_text(add(ACTION_GOTO)->values[0], name.c_str());
  }
  // The same method as for the actions: the link after the newest variable is kept, so the list is
  // not walked for each addition.
  QX_Macro_Variable** variables = &b->strings;
  for (int i = 0; i < kLabels; ++i) {
    qx::test::Append_node(*variables, SCRIPT_NODE_STRING_VARIABLE, ("s" + std::to_string(i)).c_str());
    variables = &(*variables)->next;
  }
  add(ACTION_RETURN);
  EXPECT_EQ(ValidateScript(b.get(), nullptr, nullptr, 0), 1);
  // The script now ends in End_If, which is not a valid last action. It is also a stray block end,
  // but the ending is what gets reported.
  add(ACTION_END_IF);
  WCHAR output[200] = {};
  EXPECT_EQ(ValidateScript(b.get(), nullptr, output, 200), 0);
  // 400000 block actions and 40000 labels and Gotos, then Return as 440001 and the added End_If as
  // 440002.
  const std::string line = std::to_string(2 * kDepth + 2 * kLabels + 2);
  // Widens the digits one by one, which is enough because they are plain ASCII.
  EXPECT_EQ(std::u16string(output), u"T.qxt : error QX2039: Action " + std::u16string(line.begin(), line.end()) +
                                        u": Script ends with an invalid action. Try adding \"Return\" or deleting "
                                        u"blank lines at the end.");
}

}  // namespace
