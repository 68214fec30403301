#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/script/scripts_file.h"
#include "tests/shared/script/round_trip_scripts.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace {

using qx::test::Add_exchange;
using qx::test::Read_one;
using qx::test::Script_bytes;
using qx::test::ScriptBuilder;
using qx::test::ScriptPtr;
using qx::test::Set_boolean;
using qx::test::Set_nested;
using qx::test::Set_number;
using qx::test::Set_text;
using qx::test::Set_variable;

std::string Fixture(const char* name) { return qx::test::Script_fixture(name); }

// Every script of the bytes, as the client reads a file.
std::vector<ScriptPtr> Read_all(const std::string& bytes, ScriptGroupList* groups = nullptr) {
  std::vector<ScriptPtr> scripts;
  ScriptReader in(bytes);
  while (!in.AtEnd()) {
    QX_Macro* script = Read_script(in, nullptr, groups);
    if (!script) break;
    scripts.emplace_back(script);
  }
  return scripts;
}

using qx::test::kRoundTrips;
using qx::test::RoundTripCase;

TEST(ScriptsFile, ScriptsReadBackEqualAndWriteTheSameBytes) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    ScriptBuilder script("Round trip");
    c.build(script);
    Mark_parameter_variables(script.get());
    const std::string bytes = Script_bytes(script.get());
    ASSERT_FALSE(bytes.empty());
    ScriptReader in(bytes);
    ScriptPtr read(Read_script(in));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(in.position, bytes.size());
    EXPECT_TRUE(Scripts_equal(read.get(), script.get()));
    EXPECT_EQ(Script_bytes(read.get()), bytes);
  }
}

TEST(ScriptsFile, TheBytesOfARecordFollowTheLayout) {
  ScriptBuilder script("Ab");
  QX_Macro_Variable* name = script.String("N", true);
  QX_Macro_Action* set = script.Action(65);
  Set_text(set->values[0], "x");
  set->assigned = name;
  script->hotKey = 0x1234;
  script->hotKeyModifier = kScriptModifierShift;
  script.Parameter('!', "N");
  const std::string expected(
      "\x08"                      // format
      "\x01\x02" "Ab"             // name
      "\x03\x02" "N\x09"          // a persistent string variable
      "\x06\x41\x11\x01\x00x"     // String_Set "x"
      "\x07\x01N\x00"             //   assigned to N; end
      "\x0C\x34\x12\x10"          // hot key 0x1234, Shift
      "\x0F!\x01N"                // parameter
      "\x00",
      28);
  EXPECT_EQ(Script_bytes(script.get()), expected);
}

TEST(ScriptsFile, RecordsThatCannotBeWrittenFailWhole) {
  struct Case {
    const char* name;
    std::function<void(ScriptBuilder&)> build;
  } cases[] = {
      {"a persistent name of 99 bytes",
       [](ScriptBuilder& s) { s.String(std::string(99, 'p').c_str(), true); }},
      {"an absent argument", [](ScriptBuilder& s) { Set_text(s.Action(23)->values[0], "m"); }},
      {"a missing variable",
       [](ScriptBuilder& s) {
         QX_Macro_Action* set = s.Action(65);
         set->values[0].valueKind = VALUE_STRING_VARIABLE;
       }},
      {"an unknown value kind",
       [](ScriptBuilder& s) { s.Action(65)->values[0].valueKind = 0x31; }},
      {"nesting past the limit",
       [](ScriptBuilder& s) {
         QX_Macro_Action* action = s.Action(35);
         for (int level = 0; level <= kScriptNestingLimit; ++level)
           action = Set_nested(action->values[0], 36);
         Set_boolean(action->values[0], true);
       }},
      {"an empty script name", [](ScriptBuilder& s) { s->name[0] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptBuilder script("Bad");
    c.build(script);
    std::string out = "kept";
    EXPECT_FALSE(Append_script_record(out, script.get()));
    EXPECT_EQ(out, "kept");
  }
}

TEST(ScriptsFile, ReadingRefusesBadRecordsWithoutCrashing) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no name", std::string("\x08\x06\x04\x00\x00", 5)},
      {"cut short", std::string("\x08\x01\x02" "Ab\x06\x41\x11\x05\x00" "ab", 12)},
      {"no end byte", std::string("\x08\x01\x02" "Ab", 5)},
      {"an unknown tag", std::string("\x08\x01\x02" "Ab\x07\x00", 7)},
      {"a name of 100 bytes without the marker",
       std::string("\x08\x03\x64", 3) + std::string(100, 'v') + std::string("\x00", 1)},
      {"a name of 0 bytes", std::string("\x08\x01\x00\x00", 4)},
      {"a name holding a zero byte", std::string("\x08\x01\x02" "A\x00\x00", 6)},
      {"an unknown variable", std::string("\x08\x01\x01" "A\x06\x41\x21\x01V\x00\x00", 11)},
      {"a second assigned variable",
       std::string("\x08\x01\x01" "A\x03\x01V\x06\x41\x11\x00\x00\x07\x01V\x07\x01V\x00\x00",
                   20)},
      {"an assigned variable of an action without a result",
       std::string("\x08\x01\x01" "A\x03\x01V\x06\x18\x07\x01V\x00\x00", 14)},
      {"scan variables that do not exist",
       std::string("\x08\x01\x01" "A\x03\x01S\x0D\x01S\x01N\x00", 13)},
      {"a malformed group entry", std::string("\x08\x01\x01" "A\x10\x00\x00\x00\x00\x00", 10)},
      {"a group entry longer than 1040 bytes",
       std::string("\x08\x10\x00\x00\x11\x04", 6) + std::string(1041, 'g') +
           std::string("\x00", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE result = 9;
    EXPECT_EQ(Read_one(c.bytes, &result), nullptr);
    EXPECT_EQ(result, kReadScriptFailed);
  }
}

TEST(ScriptsFile, AReferenceFindsTheFirstVariableOfItsNameAndTypeInAnyCase) {
  const std::string bytes(
      "\x08\x01\x01" "A"
      "\x03\x02" "Vx"              // string Vx
      "\x03\x02" "VX"              // string VX, the same name
      "\x04\x02" "vx"              // number vx
      "\x06\x41\x11\x01\x00x"      // String_Set "x"
      "\x07\x02" "vX\x00"          //   assigned to the string Vx
      "\x06\x60\x21\x02" "VX"      // String_Length of the string Vx
      "\x07\x02" "VX\x00"          //   assigned to the number vx
      "\x0D\x02" "vx\x02" "VX"     // scan data Vx, type vx
      "\x00",
      46);
  ScriptReader in(bytes);
  ScriptPtr script(Read_script(in));
  ASSERT_NE(script, nullptr);
  QX_Macro_Variable* first = script->strings;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  const QX_Macro_Action* set = script->actions;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->assigned, first);
  const QX_Macro_Action* length = set->next;
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->values[0].payload.variable, first);
  EXPECT_EQ(length->assigned, script->numbers);
  EXPECT_EQ(script->scanDataVariable, first);
  EXPECT_EQ(script->scanTypeVariable, script->numbers);
  // A variable is known from where it is declared on, as before.
  const std::string early(
      "\x08\x01\x01" "A"
      "\x06\x41\x11\x01\x00x\x07\x01" "V\x00"
      "\x03\x01" "V"
      "\x00",
      18);
  EXPECT_EQ(Read_one(early, nullptr), nullptr);
}

// Record bytes put together by hand, for orders the writer never makes.
std::string Record_start(const std::string& name) {
  return std::string("\x08\x01", 2) + static_cast<char>(name.size()) + name;
}
std::string String_variable(const std::string& name) {
  return std::string("\x03", 1) + static_cast<char>(name.size()) + name;
}
// String_Set "x" assigned to the variable.
std::string Set_to(const std::string& name) {
  return std::string("\x06\x41\x11\x01\x00x\x07", 7) + static_cast<char>(name.size()) + name +
         std::string("\x00", 1);
}

QX_Macro_Variable* Nth(QX_Macro_Variable* list, int n) {
  for (; list && n > 0; --n) list = list->next;
  return list;
}

// Variables declared in stretches between actions: each reference finds
// the first of its name among all declared before it, when the stretch
// after a reference is far larger than the ones before.
TEST(ScriptsFile, VariablesDeclaredBetweenActionsAreFoundByTheFirstOfTheirName) {
  std::string bytes = Record_start("A");
  for (int i = 0; i < 100; ++i) bytes += String_variable("S" + std::to_string(i));
  bytes += String_variable("s7");  // a second S7 in the same stretch
  bytes += Set_to("s5");
  for (int i = 0; i < 400; ++i) bytes += String_variable("T" + std::to_string(i));
  bytes += String_variable("S8");  // a second S8 in a later stretch
  bytes += Set_to("t399") + Set_to("S7") + Set_to("s8") + Set_to("S0");
  bytes += std::string("\x00", 1);
  const ScriptPtr script = qx::test::Read_one(bytes);
  ASSERT_NE(script, nullptr);
  QX_Macro_Variable* expected[] = {Nth(script->strings, 5), Nth(script->strings, 101 + 399),
                                   Nth(script->strings, 7), Nth(script->strings, 8),
                                   Nth(script->strings, 0)};
  const QX_Macro_Action* action = script->actions;
  for (QX_Macro_Variable* variable : expected) {
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->assigned, variable);
    action = action->next;
  }
  EXPECT_EQ(action, nullptr);
}

// A script read after another knows none of the other's variables, after
// a larger script, after a smaller one, and after one whose table was too
// large to keep.
TEST(ScriptsFile, AScriptReadAfterAnotherKnowsOnlyItsOwnVariables) {
  std::string large = Record_start("Large");
  for (int i = 0; i < 500; ++i) large += String_variable("V" + std::to_string(i));
  large += Set_to("V499") + std::string("\x00", 1);
  const std::string small = Record_start("Small") + String_variable("V9") + Set_to("V9") +
                            std::string("\x00", 1);
  const std::string stranger = Record_start("Stranger") + String_variable("W") + Set_to("V1") +
                               std::string("\x00", 1);
  EXPECT_EQ(Read_all(large + stranger).size(), 1u);
  EXPECT_EQ(Read_all(small + stranger).size(), 1u);
  const std::vector<ScriptPtr> scripts = Read_all(large + small + large);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[1]->actions->assigned, scripts[1]->strings);
  EXPECT_EQ(scripts[2]->actions->assigned, Nth(scripts[2]->strings, 499));
  std::string huge = Record_start("Huge");
  for (int i = 0; i < 210000; ++i) huge += String_variable("V" + std::to_string(i));
  huge += Set_to("V209999") + std::string("\x00", 1);
  const std::string two = Record_start("Two") + String_variable("A") + String_variable("V9") +
                          Set_to("V9") + std::string("\x00", 1);
  const std::vector<ScriptPtr> after = Read_all(huge + two + stranger);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]->actions->assigned, Nth(after[0]->strings, 209999));
  EXPECT_EQ(after[1]->actions->assigned, Nth(after[1]->strings, 1));
}

// What a thread keeps between reads is bounded by bytes, not by names:
// 70,000 names of the longest size are let go, a small script's are kept.
TEST(ScriptsFile, AThreadKeepsLittleAfterReadingAScriptOfManyLongNames) {
  const std::string small = Record_start("Small") + String_variable("V9") + Set_to("V9") +
                            std::string("\x00", 1);
  ASSERT_EQ(Read_all(small).size(), 1u);
  const size_t before = Script_read_storage_kept();
  EXPECT_GT(before, 0u);
  std::string lengthy = Record_start("Lengthy");
  const std::string padding(kScriptNameMax - 6, 'n');
  for (int i = 0; i < 70000; ++i) lengthy += String_variable(padding + std::to_string(100000 + i));
  lengthy += Set_to(padding + "169999") + std::string("\x00", 1);
  const std::vector<ScriptPtr> scripts = Read_all(lengthy);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0]->actions->assigned, Nth(scripts[0]->strings, 69999));
  EXPECT_LE(Script_read_storage_kept(), before);
  ASSERT_EQ(Read_all(small).size(), 1u);
  EXPECT_GT(Script_read_storage_kept(), 0u);
}

std::string Named(const std::string& name) { return static_cast<char>(name.size()) + name; }
std::string Number_variable(const std::string& name) { return "\x04" + Named(name); }
// String_Length of the string variable, assigned to the number variable.
std::string Length_of(const std::string& text, const std::string& length) {
  return "\x06\x60\x21" + Named(text) + "\x07" + Named(length) + std::string("\x00", 1);
}
// A script of string and number variables S0.. and N0.., enough of each
// that their references are looked up together, as in a large table.
constexpr int kManyVariables = 14000;
std::string Declared_many() {
  std::string bytes = Record_start("A");
  for (int i = 0; i < kManyVariables; ++i) bytes += String_variable("S" + std::to_string(i));
  for (int i = 0; i < kManyVariables; ++i) bytes += Number_variable("N" + std::to_string(i));
  return bytes;
}
// The i-th variable in an order far from the declared one.
int Scattered(int i) { return i * 1237 % kManyVariables; }

// References in any order and case, more of them than are looked up
// together, between declarations and around a Call: each finds the first
// variable of its name and kind declared before it, as the list's walk
// finds it.
TEST(ScriptsFile, ReferencesInAnyOrderFindWhatTheWalkFinds) {
  std::string bytes = Declared_many();
  bytes += String_variable("s5");  // a repeat, never found
  for (int i = 0; i < 90; ++i) {
    const int k = Scattered(i);
    bytes += Length_of((i % 2 ? "s" : "S") + std::to_string(k),
                       (i % 3 ? "N" : "n") + std::to_string(kManyVariables - 1 - k));
  }
  // A Call's result may be of any kind; it is looked up at once.
  bytes += std::string("\x06\x1E\x11\x01\x00" "C\x07", 7) + Named("n42") + std::string("\x00", 1);
  bytes += Length_of("S1", "N2") + Number_variable("Late") + Length_of("S3", "late");
  bytes += Length_of("S13999", "N0") + Length_of("S0", "N13999");
  bytes += std::string("\x0D", 1) + Named("s77") + Named("n7") + std::string("\x00", 1);
  const ScriptPtr script = Read_one(bytes);
  ASSERT_NE(script, nullptr);
  int actions = 0;
  for (const QX_Macro_Action* action = script->actions; action; action = action->next, ++actions) {
    SCOPED_TRACE(actions);
    const QX_Macro_Value& text = action->values[0];
    if (action->code == 96) {
      ASSERT_NE(text.payload.variable, nullptr);
      EXPECT_EQ(text.payload.variable, Find_script_variable(script->strings, text.payload.variable->name));
    }
    ASSERT_NE(action->assigned, nullptr);
    EXPECT_EQ(action->assigned, Find_script_variable(script->numbers, action->assigned->name));
  }
  EXPECT_EQ(actions, 95);
  const QX_Macro_Action* action = script->actions;
  for (int i = 0; i < 90; ++i, action = action->next) {
    const int k = Scattered(i);
    EXPECT_EQ(action->values[0].payload.variable, Nth(script->strings, k)) << i;
    EXPECT_EQ(action->assigned, Nth(script->numbers, kManyVariables - 1 - k)) << i;
  }
  EXPECT_EQ(action->assigned, Nth(script->numbers, 42));
  action = action->next->next;
  EXPECT_EQ(action->assigned, Nth(script->numbers, kManyVariables));
  EXPECT_EQ(script->scanDataVariable, Nth(script->strings, 77));
  EXPECT_EQ(script->scanTypeVariable, Nth(script->numbers, 7));
  const ScriptPtr again = Read_one(Script_bytes(script.get()));
  EXPECT_TRUE(Scripts_equal(again.get(), script.get()));
}

// A read stops at its first fault in file order, as a read of one item
// after another does: at a reference to no variable, with the cursor just
// past its name and nothing of what follows read, even when the references
// of a stretch of actions are looked up together and a later item is
// malformed, declares the name or is a group entry.
TEST(ScriptsFile, AReadStopsAtItsFirstFaultInFileOrder) {
  const std::string end("\x00", 1);
  const std::string group = std::string("\x10\x00\x01\x01\x00", 5) + "G";
  struct Case {
    const char* name;
    int knownBefore;          // scattered references read before it
    std::string stopper;      // the record item holding the unknown name, up to its end
    std::string rest;         // the items after it
  } cases[] = {
      {"then the data ends", 3, "\x06\x60\x21" + Named("S1") + "\x07" + Named("Nothing"), end + "\x06\x41"},
      {"then a value of an unknown kind", 3, "\x06\x60\x21" + Named("Nothing"),
       "\x07" + Named("N1") + end + "\x06\x41\x77" + end},
      {"then its variable is declared", 5, "\x06\x60\x21" + Named("Later"),
       "\x07" + Named("N1") + end + String_variable("Later") + Length_of("Later", "N2") + end},
      {"then a group entry", 5, "\x06\x60\x21" + Named("Nothing"), "\x07" + Named("N1") + end + group + end},
      {"then another reference to no variable", 2, "\x06\x60\x21" + Named("S1") + "\x07" + Named("First"),
       end + Length_of("Second", "N1") + end},
      {"past a stretch of references", 70, "\x06\x60\x21" + Named("S1") + "\x07" + Named("Nothing"),
       end + Length_of("S2", "N3")},
      {"in a nested action that is then malformed", 4, "\x06\x60\x41\x60\x21" + Named("Nothing"),
       "\x07" + Named("N1") + "\x07" + Named("N2") + end + end + end},
      {"a second assigned variable", 3, "\x06\x60\x21" + Named("S4") + "\x07" + Named("N4") + "\x07",
       Named("N5") + end + "\x06"},
      {"then a Call's result of no kind", 3, "\x06\x60\x21" + Named("S1") + "\x07" + Named("Nothing"),
       end + std::string("\x06\x1E\x11\x01\x00" "C\x07", 7) + Named("Other") + end + end},
      {"then scan variables of no kind", 3, "\x06\x60\x21" + Named("Nothing"),
       "\x07" + Named("N1") + end + "\x0D" + Named("Other") + Named("N1") + end},
      {"at the end", 40, "\x06\x60\x21" + Named("S1") + "\x07" + Named("Nothing"), end + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Declared_many();
    for (int i = 0; i < c.knownBefore; ++i)
      bytes += Length_of("S" + std::to_string(Scattered(i)), "N" + std::to_string(Scattered(i + 1)));
    bytes += c.stopper;
    const size_t stop = bytes.size();
    bytes += c.rest;
    // Read twice, so that the second read meets the storage the first kept.
    for (int pass = 0; pass < 2; ++pass) {
      ScriptReader in(bytes);
      BYTE result = 9;
      ScriptGroupList groups;
      EXPECT_EQ(Read_script(in, &result, &groups), nullptr);
      EXPECT_EQ(result, kReadScriptFailed);
      EXPECT_EQ(in.position, stop);
      EXPECT_EQ(groups.first, nullptr);
      EXPECT_EQ(groups.seen, 0);
      Free_group_entries(groups.first);
    }
  }
}

TEST(ScriptsFile, ADeeperNestingIsABadRecordAndEndsTheLoad) {
  // First a script nested to the limit, then one a level deeper, then one
  // more that is never reached.
  std::string bytes;
  for (int extra : {0, 1}) {
    bytes += std::string("\x08\x01\x01", 3) + static_cast<char>('A' + extra) + "\x06\x23";
    for (int level = 0; level < kScriptNestingLimit + extra; ++level) bytes += "\x44\x24";
    bytes += std::string("\x14\x01", 2) +
             std::string(static_cast<size_t>(kScriptNestingLimit + extra) + 1, '\0') +
             std::string("\x00", 1);
  }
  bytes += std::string("\x08\x01\x01" "C\x00", 5);
  std::vector<ScriptPtr> scripts = Read_all(bytes);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_STREQ(scripts[0]->name, "A");
}

TEST(ScriptsFile, APersistentNameOfEarlierWritersReadsButIsNotWrittenAgain) {
  // Earlier writers counted the marker of a 99-byte name as the 100th byte.
  const std::string name(99, 'v');
  const std::string bytes = std::string("\x08\x01\x01" "A\x03\x64", 6) + name +
                            std::string("\x09\x00", 2) +
                            std::string("\x08\x01\x01" "B\x00", 5);
  std::vector<ScriptPtr> scripts = Read_all(bytes);
  ASSERT_EQ(scripts.size(), 2u);
  ASSERT_NE(scripts[0]->strings, nullptr);
  EXPECT_EQ(scripts[0]->strings->name, name);
  EXPECT_EQ(scripts[0]->strings->persistent, 1);
  EXPECT_EQ(Script_bytes(scripts[0].get()), "");
  // An empty body has been given a Return.
  ASSERT_NE(scripts[1]->actions, nullptr);
  EXPECT_EQ(scripts[1]->actions->code, 4u);
}

TEST(ScriptsFile, TheDesktopGroupBlockEndsTheClientsLoadAndFillsTheEditorsList) {
  const std::string bytes = Fixture("scripts_groups_after_scripts.hex");
  std::vector<ScriptPtr> scripts = Read_all(bytes);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_STREQ(scripts[0]->name, "Logon");
  EXPECT_EQ(scripts[0]->runFromMenu, 1);
  EXPECT_STREQ(scripts[0]->actions->values[0].payload.text, "user");
  EXPECT_STREQ(scripts[1]->name, "Report");
  EXPECT_EQ(scripts[1]->actions->assigned, scripts[1]->numbers);

  ScriptGroupList groups;
  ScriptReader in(bytes);
  int count = 0;
  for (;;) {
    QX_Macro* script = Read_script(in, nullptr, &groups);
    if (!script) break;
    Clear_script_record(script, true);
    ++count;
    EXPECT_EQ(groups.seen, 0);
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(groups.seen, 1);  // the record without a name was the group block
  EXPECT_TRUE(in.AtEnd());
  ASSERT_NE(groups.first, nullptr);
  EXPECT_STREQ(groups.first->text, "Tools");
  EXPECT_EQ(groups.first->kind, SCRIPT_NODE_GROUP);
  EXPECT_EQ(groups.first->isScript, 0);
  EXPECT_EQ(groups.first->expanded, 1);
  ASSERT_NE(groups.first->next, nullptr);
  EXPECT_STREQ(groups.first->next->text, "Tools\\Logon");
  EXPECT_EQ(groups.first->next->isScript, 1);
  EXPECT_EQ(groups.last, groups.first->next);
  Free_group_entries(groups.first);
}

TEST(ScriptsFile, OldShortRecordsReadWithTheirMissingValues) {
  std::vector<ScriptPtr> scripts = Read_all(Fixture("scripts_old_short_records.hex"));
  ASSERT_EQ(scripts.size(), 1u);
  const QX_Macro_Action* combine = scripts[0]->actions;
  ASSERT_EQ(combine->code, 66u);
  const char* combined[] = {"a", "b", "", "", ""};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(combine->values[i].valueKind, VALUE_CONSTANT_STRING) << i;
    EXPECT_STREQ(combine->values[i].payload.text, combined[i]) << i;
  }
  EXPECT_EQ(combine->assigned, scripts[0]->strings);

  const QX_Macro_Action* speech = combine->next;
  ASSERT_EQ(speech->code, 141u);
  EXPECT_STREQ(speech->values[0].payload.text, "hi");
  EXPECT_EQ(speech->values[1].payload.boolean, 1);
  EXPECT_EQ(speech->values[2].valueKind, VALUE_CONSTANT_STRING);
  EXPECT_STREQ(speech->values[2].payload.text, "");

  const QX_Macro_Action* call = speech->next;
  ASSERT_EQ(call->code, 30u);
  EXPECT_STREQ(call->values[0].payload.text, "Other");
  for (int i = 1; i < 5; ++i) EXPECT_EQ(call->values[i].valueKind, VALUE_NONE);
  EXPECT_EQ(call->assigned, scripts[0]->strings);

  const QX_Macro_Action* back = call->next;
  ASSERT_EQ(back->code, 4u);
  EXPECT_EQ(back->values[0].valueKind, VALUE_NONE);
  EXPECT_EQ(back->next, nullptr);
  // Written again they keep their meaning.
  ScriptPtr again = Read_one(Script_bytes(scripts[0].get()));
  EXPECT_TRUE(Scripts_equal(again.get(), scripts[0].get()));
}

TEST(ScriptsFile, TheOldEnterNameIdReadsAsEnterKeepingItsHighByte) {
  std::vector<ScriptPtr> scripts = Read_all(Fixture("scripts_old_enter_key.hex"));
  ASSERT_EQ(scripts.size(), 1u);
  const QX_Macro_Action* key = scripts[0]->actions;
  EXPECT_EQ(key->values[0].payload.number, 0x00010018);
  EXPECT_EQ(key->next->values[0].payload.number, 0x07010018);
  EXPECT_EQ(key->next->values[0].numberFlag, 1);
  EXPECT_EQ(key->next->next->values[0].payload.number, 0x0001002E);
}

class ScriptsFileOnDevice : public qx::test::DeviceTest {};

TEST_F(ScriptsFileOnDevice, ANewerFormatAnsweredNoStopsAtThatScript) {
  const std::string bytes = Fixture("scripts_newer_format.hex");
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ScriptReader in(bytes);
  BYTE result = 9;
  ScriptPtr first(Read_script(in, &result));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(result, kReadScriptFailed);
  EXPECT_EQ(Read_script(in, &result), nullptr);
  EXPECT_EQ(result, kReadScriptRefused);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"The script was created by a newer version of Telnet.  Do you still want to try "
            u"loading it?");
  EXPECT_EQ(boxes[0].caption, u"Import Warning");
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_YESNO);

  qx::ui::QueueMessageBoxAnswer(IDYES);
  std::vector<ScriptPtr> all = Read_all(bytes);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_STREQ(all[1]->name, "Second");
  EXPECT_EQ(all[1]->format, kScriptFormat);
}

TEST_F(ScriptsFileOnDevice, WriteScriptGoesThroughAFileAndFailsOnAFullDisk) {
  ScriptBuilder script("On disk");
  Set_text(script.Action(19)->values[0], "typed");
  script.Action(4);
  const std::string bytes = Script_bytes(script.get());
  HANDLE file = CreateFileW(u"\\Temp\\SCRIPTS.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Write_script(script.get(), file), static_cast<int>(bytes.size()));
  EXPECT_EQ(Write_script_action(script->actions, file), 10);
  EXPECT_EQ(Write_script_value(&script->actions->values[0], file), 8);
  qx::fs::SetWriteLimit(static_cast<int64_t>(bytes.size()) - 1);
  EXPECT_EQ(Write_script(script.get(), file), 0);
  qx::fs::SetWriteLimit(-1);
  CloseHandle(file);

  std::string read;
  ASSERT_TRUE(Read_file_bytes(u"\\Temp\\SCRIPTS.BIN", read, 1 << 20));
  EXPECT_EQ(read.substr(0, bytes.size()), bytes);
  EXPECT_EQ(read.size(), 2 * bytes.size() + 10 + 8 - 1);  // what fitted of the last
  ScriptReader in(read);
  ScriptPtr back(Read_script(in));
  EXPECT_TRUE(Scripts_equal(back.get(), script.get()));
  ASSERT_TRUE(Read_file_bytes(u"\\Temp\\SCRIPTS.BIN", read, 5));
  EXPECT_EQ(read.size(), 5u);
  EXPECT_FALSE(Read_file_bytes(u"\\Temp\\none.bin", read, 5));
}

}  // namespace
