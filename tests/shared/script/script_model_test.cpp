#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/script/script_model.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::Add_exchange;
using qx::test::ScriptBuilder;
using qx::test::ScriptPtr;
using qx::test::Set_boolean;
using qx::test::Set_nested;
using qx::test::Set_number;
using qx::test::Set_text;
using qx::test::Set_variable;

// A chain of `depth` actions nested one inside the other below `top`.
void Nest(QX_Macro_Action* top, int depth) {
  QX_Macro_Action* action = top;
  for (int level = 1; level <= depth; ++level) action = Set_nested(action->values[0], 36);
  Set_boolean(action->values[0], true);
}

int Depth_of(const QX_Macro_Action* action) {
  int depth = 0;
  while (action && action->values[0].valueKind == VALUE_BOOLEAN_ACTION) {
    action = action->values[0].payload.action;
    ++depth;
  }
  return depth;
}

TEST(ScriptModel, ACopyIsDeepEqualAndPointsIntoItself) {
  ScriptBuilder source("Copy me");
  QX_Macro_Variable* text = source.String("Text", true);
  QX_Macro_Variable* count = source.Number("Count");
  source.Boolean("Done");
  source.Host("HOST1");
  source.Parameter('!', "Text");
  source->scanDataVariable = text;
  source->scanTypeVariable = count;
  source->hotKey = 0x72;
  source->hotKeyModifier = kScriptModifierAlt;
  QX_Macro_Action* combine = source.Action(66);
  combine->assigned = text;
  Set_variable(combine->values[0], text);
  Set_text(combine->values[1], "tail");
  QX_Macro_Action* left = Set_nested(combine->values[2], 67);
  Set_text(left->values[0], "abcdef");
  Set_variable(left->values[1], count);
  Set_text(combine->values[3], "");
  Set_text(combine->values[4], "");
  QX_Macro_Action* call = source.Action(30);
  Set_text(call->values[0], "Other");
  Set_number(Add_exchange(call, nullptr, false)->value, 5, 1);
  Set_variable(Add_exchange(call, "Back", true)->value, text);
  source.Action(4);
  Mark_parameter_variables(source.get());
  EXPECT_EQ(text->parameter, 1);

  ScriptPtr copy(New_script_record());
  copy->next = reinterpret_cast<QX_Macro*>(0x1);  // a copy keeps its own place in a list
  Copy_script_record(copy.get(), source.get());
  EXPECT_EQ(copy->next, reinterpret_cast<QX_Macro*>(0x1));
  copy->next = nullptr;
  EXPECT_TRUE(Scripts_equal(copy.get(), source.get()));
  // Every reference points at the copy's own variables.
  QX_Macro_Action* copied = copy->actions;
  EXPECT_EQ(copied->assigned, copy->strings);
  EXPECT_EQ(copied->values[0].payload.variable, copy->strings);
  EXPECT_EQ(copied->values[2].payload.action->values[1].payload.variable, copy->numbers);
  EXPECT_NE(copied->values[1].payload.text, combine->values[1].payload.text);
  EXPECT_EQ(copy->scanDataVariable, copy->strings);
  EXPECT_EQ(copy->scanTypeVariable, copy->numbers);
  EXPECT_EQ(copied->next->exchanges->next->value.payload.variable, copy->strings);

  // Any one difference is seen.
  copy->numbers->persistent = 1;
  EXPECT_FALSE(Scripts_equal(copy.get(), source.get()));
  copy->numbers->persistent = 0;
  copied->values[2].payload.action->values[0].payload.text[0] = 'X';
  EXPECT_FALSE(Scripts_equal(copy.get(), source.get()));
}

TEST(ScriptModel, AReferenceToAVariableTheTargetLacksBecomesNone) {
  ScriptBuilder source("Source");
  QX_Macro_Variable* name = source.String("Name");
  ScriptBuilder target("Target");
  target.Number("Name");  // the same name, another type
  QX_Macro_Value value = {SCRIPT_NODE_VALUE, 0, {}, 0};
  Set_variable(value, name);
  QX_Macro_Value copy = {SCRIPT_NODE_VALUE, 0, {}, 0};
  Copy_script_value(&copy, &value, target.get());
  EXPECT_EQ(copy.valueKind, VALUE_STRING_VARIABLE);
  EXPECT_EQ(copy.payload.variable, nullptr);
  QX_Macro_Variable* upper = target.String("NAME");
  Copy_script_value(&copy, &value, target.get());
  EXPECT_EQ(copy.payload.variable, upper);  // found without regard to case
  Clear_script_value(&value);
}

TEST(ScriptModel, ExchangeEntriesCompareWithThePositionalNameLeftOpen) {
  ScriptBuilder script("S");
  QX_Macro_Action* a = script.Action(30);
  QX_Macro_Action* b = script.Action(30);
  Set_text(a->values[0], "Called");
  Set_text(b->values[0], "Called");
  Set_number(Add_exchange(a, nullptr, false)->value, 1);
  QX_Macro_Exchange* named = Add_exchange(b, "Count", false);
  Set_number(named->value, 1);
  named->positional = 1;  // a positional entry that a Call has named
  EXPECT_TRUE(Actions_equal(a, b));
  named->returnFlag = 1;
  EXPECT_FALSE(Actions_equal(a, b));
  named->returnFlag = 0;
  named->positional = 0;  // a named entry is not a positional one
  EXPECT_FALSE(Actions_equal(a, b));
}

TEST(ScriptModel, TheReturnKindIsThatOfTheLastReturn) {
  ScriptBuilder script("S");
  Set_number(script.Action(4)->values[0], 3);
  EXPECT_EQ(Get_script_return_kind(script.get()), VALUE_CONSTANT_NUMBER);
  script.Action(0);
  script.Action(4);  // no value
  EXPECT_EQ(Get_script_return_kind(script.get()), 0u);
  EXPECT_EQ(Get_script_return_kind(nullptr), 0u);
}

TEST(ScriptModel, NestingStopsAtTheLimitInCopiesAndComparisons) {
  ScriptBuilder script("Deep");
  QX_Macro_Action* deepest = script.Action(35);
  Nest(deepest, kScriptNestingLimit);
  QX_Macro_Action* tooDeep = script.Action(35);
  Nest(tooDeep, kScriptNestingLimit + 1);

  QX_Macro_Action* copy = New_script_action();
  Copy_script_action(copy, deepest, script.get());
  EXPECT_EQ(Depth_of(copy), kScriptNestingLimit);
  EXPECT_TRUE(Actions_equal(copy, deepest));
  Copy_script_action(copy, tooDeep, script.get());
  EXPECT_EQ(Depth_of(copy), kScriptNestingLimit);  // the level past the limit is left out
  EXPECT_FALSE(Actions_equal(tooDeep, tooDeep));
  Free_script_action(copy, true);
}

TEST(ScriptModel, FreeingAnyDepthOfNestingDoesNotRecurse) {
  // Far deeper than any stack would take frame by frame.
  QX_Macro_Action* top = New_script_action();
  Nest(top, 200000);
  Set_text(top->values[1], "text");
  Free_script_action(top, false, false);
  EXPECT_EQ(top->values[0].valueKind, VALUE_NONE);
  EXPECT_EQ(top->values[1].valueKind, VALUE_NONE);
  EXPECT_EQ(top->kind, SCRIPT_NODE_ACTION);
  Free_script_action(top, true);
  Free_script_action(nullptr, true);
  Clear_script_record(nullptr, true);
}

TEST(ScriptModel, VariablesAreFoundWithoutCaseAndParametersMarkThem) {
  ScriptBuilder script("S");
  QX_Macro_Variable* total = script.Number("Total");
  QX_Macro_Variable* label = script.String("Label");
  script.Boolean("Total");  // a boolean of the same name is another variable
  script.Parameter('"', "TOTAL");
  script.Parameter('?', "Label");  // an unknown type character names no variable
  EXPECT_EQ(Find_script_variable(script->numbers, "tOtAl"), total);
  EXPECT_EQ(Find_script_variable(script->numbers, "Tota"), nullptr);
  Mark_parameter_variables(script.get());
  EXPECT_EQ(total->parameter, 1);
  EXPECT_EQ(script->booleans->parameter, 0);
  EXPECT_EQ(label->parameter, 0);
}

// The name table finds what the list walk finds, for every name of a
// script far larger than its first size, in any case, and no other.
TEST(ScriptModel, TheNameTableFindsWhatTheWalkFinds) {
  ScriptBuilder script("S");
  ScriptVariableNames names;
  for (int i = 0; i < 5000; ++i) {
    QX_Macro_Variable* variable = script.String(("Name" + std::to_string(i)).c_str());
    EXPECT_TRUE(names.Add(variable));
  }
  // Second names without case, and a field of 100 bytes with no end.
  QX_Macro_Variable* again = script.String("NAME17");
  QX_Macro_Variable* unended = script.String("");
  std::memset(unended->name, 'u', sizeof unended->name);
  EXPECT_FALSE(names.Add(again));
  EXPECT_TRUE(names.Add(unended));
  const std::string longest(99, 'u');
  const struct {
    std::string name;
    bool found;
  } cases[] = {{"Name0", true},     {"name4999", true}, {"NAME17", true},   {"nAmE2500", true},
               {"Name5000", false}, {"Name", false},    {"Name17 ", false}, {"", false},
               {longest, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QX_Macro_Variable* walked = Find_script_variable(script->strings, c.name.c_str());
    EXPECT_EQ(names.Find(c.name.c_str()), c.found ? walked : nullptr);
    EXPECT_EQ(walked != nullptr, c.found);
  }
  // The field that has no end is read to its 100th byte and no further.
  EXPECT_EQ(names.Find((longest + "U").c_str()), unended);
  EXPECT_EQ(names.Find(("U" + longest + "x").c_str()), unended);
  EXPECT_EQ(names.Find("name17"), Find_script_variable(script->strings, "Name17"));
  EXPECT_NE(names.Find("name17"), again);
  EXPECT_EQ(names.Find(nullptr), nullptr);
}

// A list added at once keeps, like single adds, the first variable of a
// name: of names met before the list, and of names repeated in it near
// each other and far apart, in any case. Clear forgets every name.
TEST(ScriptModel, TheNameTableTakesAListInOrderAndForgetsOnClear) {
  ScriptBuilder before("B");
  ScriptBuilder listed("L");
  ScriptVariableNames names;
  QX_Macro_Variable* kept = before.String("Kept");
  ASSERT_TRUE(names.Add(kept));
  listed.String("KEPT");
  std::vector<QX_Macro_Variable*> firsts;
  for (int i = 0; i < 300; ++i) {
    firsts.push_back(listed.String(("Name" + std::to_string(i)).c_str()));
    if (i == 3) listed.String("name2");    // just after its first
    if (i == 150) listed.String("NAME1");  // far after its first
  }
  names.Add_list(listed->strings);
  EXPECT_EQ(names.Find("kept"), kept);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(names.Find(("nAmE" + std::to_string(i)).c_str()), firsts[i]);
  }
  EXPECT_EQ(names.Find("Name300"), nullptr);
  names.Clear();
  EXPECT_EQ(names.Find("Kept"), nullptr);
  EXPECT_EQ(names.Find("Name0"), nullptr);
  EXPECT_TRUE(names.Add(listed->strings->next));  // Name0
  EXPECT_EQ(names.Find("name0"), firsts[0]);
  EXPECT_EQ(names.Find("Name1"), nullptr);
  names.Release();
  EXPECT_EQ(names.Find("name0"), nullptr);
}

// V61174 and V92034 have one hash: the table, and the place after the
// last variable found, tell them apart by their bytes.
TEST(ScriptModel, NamesOfOneHashAreToldApartByTheirBytes) {
  ScriptBuilder script("S");
  QX_Macro_Variable* a = script.String("A");
  QX_Macro_Variable* first = script.String("V61174");
  QX_Macro_Variable* second = script.String("V92034");
  ScriptVariableNames names;
  names.Add_list(script->strings);
  const struct {
    const char* name;
    QX_Macro_Variable* found;
  } cases[] = {{"a", a},           {"v92034", second}, {"A", a},
               {"V61174", first},  {"V92034", second}, {"v61174", first},
               {"V61175", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names.Find(c.name), c.found);
  }
}

TEST(ScriptModel, NamesAreCutAtACharacterBoundary) {
  std::string name(98, 'n');
  name += "\xC3\xA9";  // 100 bytes; the last character does not fit
  ScriptPtr script(Create_named_script(name.c_str()));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::strlen(script->name), 98u);
  ASSERT_NE(script->actions, nullptr);
  EXPECT_EQ(script->actions->code, 4u);
  EXPECT_EQ(script->actions->next, nullptr);
}

TEST(ScriptModel, TheEditorsOrderIsByNameWithoutCaseEqualNamesAsListed) {
  const char* names[] = {"beta", "Alpha", "", "gamma", "alpha"};
  std::vector<ScriptPtr> scripts;
  for (const char* name : names) {
    scripts.emplace_back(New_script_record());
    std::strcpy(scripts.back()->name, name);
    if (scripts.size() > 1) scripts[scripts.size() - 2]->next = scripts.back().get();
  }
  std::vector<std::string> order;
  for (const QX_Macro* script : Scripts_sorted_by_name(scripts.front().get())) order.push_back(script->name);
  EXPECT_EQ(order, (std::vector<std::string>{"", "Alpha", "alpha", "beta", "gamma"}));
  EXPECT_TRUE(Scripts_sorted_by_name(nullptr).empty());
  for (ScriptPtr& script : scripts) script->next = nullptr;  // each frees only itself
}

TEST(ScriptModel, TheThreeWideBuffersHoldTheirTextsApart) {
  const WCHAR* a = Script_wide_text1("caf\xC3\xA9");
  const WCHAR* b = Script_wide_text2("b");
  const WCHAR* c = Script_wide_text3(nullptr);
  EXPECT_EQ(std::u16string(a), u"caf\u00e9");
  EXPECT_EQ(std::u16string(b), u"b");
  EXPECT_EQ(std::u16string(c), u"");
  const std::string longText(5000, 'x');
  EXPECT_EQ(std::u16string(Script_wide_text1(longText.c_str())).size(), 4299u);
}

class ReportScriptMessageTest : public qx::test::DeviceTest {};

TEST_F(ReportScriptMessageTest, AppendsWithTheFirstEmptyLineFoldedOrShowsABox) {
  char output[32] = "A:";
  EXPECT_EQ(Report_script_message(nullptr, "one\n\ntwo\n\nthree", output, sizeof output, "T"), 0);
  EXPECT_STREQ(output, "A:one two\n\nthree");
  // Only what fits, and never half a character.
  char small[8] = "ab";
  Report_script_message(nullptr, "cdef\xC3\xA9", small, sizeof small, "T");
  EXPECT_STREQ(small, "abcdef");
  Report_script_message(nullptr, "more", small, sizeof small, "T");
  EXPECT_STREQ(small, "abcdefm");
  Report_script_message(nullptr, "full", small, sizeof small, "T");
  EXPECT_STREQ(small, "abcdefm");

  // Wide texts, as the validator reports: the room counts units, and a
  // character of two units goes whole or not at all.
  WCHAR wide[8] = u"ab";
  EXPECT_EQ(Report_script_message(nullptr, u"c\n\nd", wide, 8, u"T"), 0);
  EXPECT_EQ(std::u16string(wide), u"abc d");
  Report_script_message(nullptr, u"\U0001F600", wide, 7, u"T");
  EXPECT_EQ(std::u16string(wide), u"abc d");
  Report_script_message(nullptr, u"e\U0001F600", wide, 7, u"T");
  EXPECT_EQ(std::u16string(wide), u"abc de");

  qx::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(Report_script_message(nullptr, "Line\n\nnext", nullptr, 0, "Script Error"), IDOK);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Line\n\nnext");
  EXPECT_EQ(boxes[0].caption, u"Script Error");
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_OK);
}

}  // namespace
