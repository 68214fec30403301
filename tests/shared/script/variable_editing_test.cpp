// Where a variable is used, unusual names, moving a variable to another
// type and the removal of every parameter.
#include <gtest/gtest.h>

#include "shared/script/script_editor.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"

namespace {

using namespace qx::test;

class VariableEditingTest : public DeviceTest {};

// Gives the path as text so that one EXPECT_EQ checks both answers at once: whether a use was
// found and where. "none" cannot be mistaken for a path, since the paths here start with a line
// number.
std::u16string Use(const QX_Macro* script, const QX_Macro_Variable* variable) {
  WCHAR location[64] = {};
  return Find_variable_use(script, variable, location, 64) ? std::u16string(location) : u"none";
}

TEST_F(VariableEditingTest, UsesAreFoundWithTheirPathDownToTheValue) {
  ScriptBuilder script("Self");
  QX_Macro_Variable* count = script.Number("Count");
  QX_Macro_Variable* total = script.Number("Total");
  QX_Macro_Variable* name = script.String("Name");
  QX_Macro_Variable* flag = script.Boolean("Flag");
  QX_Macro_Variable* unused = script.Number("Unused");
  QX_Macro_Variable* passed = script.Number("Passed");
  for (int i = 0; i < 6; ++i) script.Action(ACTION_BLANK_LINE);
  // Line 7: Number_Plus(1, Number_Plus(2, String_Length(Name)))... with
  // Count inside the second value's nested action, after a nested action
  // searched before it that holds nothing.
  QX_Macro_Action* plus = script.Action(kActionNumberPlus);
  // This first nested sum holds only plain numbers. The search has to go into it, find nothing and
  // come back out, or it would miss Count in the second value.
  QX_Macro_Action* first = Set_nested(plus->values[0], kActionNumberPlus);
  Set_number(first->values[0], 1);
  Set_number(first->values[1], 2);
  QX_Macro_Action* second = Set_nested(plus->values[1], kActionNumberPlus);
  Set_number(second->values[0], 3);
  Set_variable(second->values[1], count);
  // Line 8: Total = String_Length(Name).
  QX_Macro_Action* length = script.Action(kActionStringLength);
  // The target of an assignment is not one of the action's values, so a use there has no value
  // number and its path is the line alone, "8".
  length->assigned = total;
  Set_variable(length->values[0], name);
  // Line 9: a call of the script to itself passing Flag second and naming Passed.
  QX_Macro_Action* call = script.Action(ACTION_CALL);
  Set_text(call->values[0], "Self");
  // Entries count from 1 in the order they are added: "Other" is 1, "X" with Flag is 2, "Passed"
  // is 3. The entry "Passed" gets no value here; its name alone makes it a use, because the script
  // called is this one.
  Add_exchange(call, "Other", false);
  Set_variable(Add_exchange(call, "X", false)->value, flag);
  Add_exchange(call, "Passed", false);
  script.Action(ACTION_RETURN);

  EXPECT_EQ(Use(script.get(), count), u"7.2.2");
  EXPECT_EQ(Use(script.get(), total), u"8");
  EXPECT_EQ(Use(script.get(), name), u"8.1");
  EXPECT_EQ(Use(script.get(), flag), u"9.2");
  EXPECT_EQ(Use(script.get(), passed), u"9.3");
  EXPECT_EQ(Use(script.get(), unused), u"none");
  // A call of another script does not use a variable by its entry's name.
  Set_text(call->values[0], "Another");
  EXPECT_EQ(Use(script.get(), passed), u"none");
  // A location that does not fit is cut, never overrun.
  WCHAR small[2] = {};
  // Two units hold one character and the ending zero, so "7.2.2" is cut to "7". The result is
  // still 1: it tells that a use was found, not that its path fitted.
  EXPECT_EQ(Find_variable_use(script.get(), count, small, 2), 1);
  EXPECT_EQ(std::u16string(small), u"7");
}

TEST_F(VariableEditingTest, UnusualNames) {
  struct Case {
    const char* name;
    int unusual;
  } cases[] = {{"Count_1", 0}, {"a-b.c", 0}, {"K\xC3\xA4se", 0}, {"two words", 1}, {"a$", 1}, {"", 0}};
  // The bytes of a UTF-8 letter count as ordinary, a space or a dollar sign does not. The empty
  // name also gives 0, so a 0 does not prove that there is a name.
  for (const Case& c : cases) EXPECT_EQ(Is_unusual_name(c.name), c.unusual) << c.name;
}

TEST_F(VariableEditingTest, AVariableMovesToTheFrontOfItsNewType) {
  ScriptBuilder script("S");
  script.String("First");
  script.Number("Keep");
  script.Number("abc");
  // "ABC" differs from "abc" only in case and must move nothing.
  Move_variable_to_type(script.get(), kParameterNumber, kParameterString, "ABC");
  EXPECT_STREQ(script->numbers->next->name, "abc") << "the exact name only";
  Move_variable_to_type(script.get(), kParameterNumber, kParameterString, "abc");
  ASSERT_NE(script->strings, nullptr);
  EXPECT_STREQ(script->strings->name, "abc");
  EXPECT_EQ(script->strings->kind, static_cast<uint32_t>(SCRIPT_NODE_STRING_VARIABLE));
  EXPECT_STREQ(script->strings->next->name, "First");
  EXPECT_EQ(script->numbers->next, nullptr);
}

TEST_F(VariableEditingTest, ParametersAreRemovedOnlyWhenNoneIsUsed) {
  ScriptBuilder script("S");
  script.Parameter('"', "Count");
  script.Parameter('!', "Text");
  QX_Macro_Variable* count = script.Number("Count");
  // A parameter is recorded twice, as an entry in the script's parameter list and as this mark on
  // the variable of the same name. The removal has to deal with both.
  count->parameter = 1;
  script.String("Text")->parameter = 1;
  script.String("Other");
  QX_Macro_Action* plus = script.Action(kActionNumberPlus);
  Set_variable(plus->values[0], count);
  script.Action(ACTION_RETURN);
  EXPECT_EQ(Remove_all_parameters(nullptr, script.get(), true), 0);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Activation \"On Screen Update\" cancels \"Called from Another Script\" and removes all parameters.\n\n"
            u"The parameter \"Count\" cannot be deleted because it is being used by the action on line 1.1.");
  EXPECT_EQ(boxes[0].caption, u"Parameter Deletion Error");
  ASSERT_NE(script->parameters, nullptr);
  // Clearing the value's kind is enough to end the use; the action itself stays. Now the entries
  // go together with the marked variables Count and Text, while the unmarked "Other" is kept.
  script->actions->values[0].valueKind = VALUE_NONE;
  EXPECT_EQ(Remove_all_parameters(nullptr, script.get(), false), 1);
  EXPECT_EQ(script->parameters, nullptr);
  EXPECT_EQ(script->numbers, nullptr);
  ASSERT_NE(script->strings, nullptr);
  EXPECT_STREQ(script->strings->name, "Other");
  EXPECT_EQ(script->strings->next, nullptr);
}

}  // namespace
