/*
 * Checks how persistent script variables are shared, compared, cut to size and written to their
 * file, on a manual clock. Each test builds variables and value slots by hand and passes them to
 * the set and get functions, which work on the process-wide lists and a changed mark. A changed
 * value sets the mark and raises the active session's update trigger; a later get writes the file
 * once 120000 ms have gone by since the last attempt. The clock therefore has to be moved before
 * the get that is meant to save, and the file is parsed afresh to tell saved values from those in
 * memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "tests/client/script/script_client_fixture.h"

namespace {

using qx::test::kConfigPersistent;
using qx::test::kConfigScripts;
using qx::test::kStartTick;

// The struct is zeroed first, so fields not set here are 0. The name is copied without a length
// check and has to fit the field.
QX_Macro_Variable Variable(uint32_t kind, const char* name, bool persistent = true) {
  QX_Macro_Variable variable = {};
  variable.kind = kind;
  std::strcpy(variable.name, name);
  variable.persistent = persistent ? 1 : 0;
  return variable;
}

class PersistentValuesTest : public qx::test::ScriptClientTest {
 protected:
  void SetUp() override {
    ScriptClientTest::SetUp();
    Load_scripts_file(kConfigScripts, 1);  // no files: empty lists, saved "now"
  }

  // Moves the clock to `ms` after the load.
  static void At(DWORD ms) {
    // Times are counted from the load, not from the previous call, so calls have to go forward.
    // The assertion guards the unsigned subtraction, which would wrap to a huge step if `ms` were
    // already past.
    const DWORD now = GetTickCount() - kStartTick;
    ASSERT_GE(ms, now);
    qx::time::AdvanceManualClock(ms - now);
  }

  // The number the file holds for a name; -1 when the file or the name is
  // missing.
  int32_t Saved_number(const char* name) {
    const std::string bytes = ReadDeviceFile(kConfigPersistent);
    PersistentLists lists;
    Parse_persistent_variables(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), lists);
    const PersistentNumber* entry = Find_persistent_number(lists, name);
    // The value is copied out before the lists are freed, because `entry` points into them.
    const int32_t value = entry ? entry->value : -1;
    Free_persistent_lists(lists);
    return value;
  }
};

TEST_F(PersistentValuesTest, TenChangesInTwoMinutesSaveOnceAt120000AndOnceMoreWhenFreed) {
  QX_Macro_Variable count = Variable(SCRIPT_NODE_NUMBER_VARIABLE, "Count");
  ScriptNumberValue slot = {nullptr, &count, 0};
  for (int change = 1; change <= 10; ++change) {
    // The changes fall at 11000, 22000 and so on to 110000, all before the first save is due at
    // 120000.
    At(static_cast<DWORD>(change) * 11000);
    Set_number_value(&slot, change);
  }
  At(119999);
  // A get is also what checks whether a save is due. At 119999 it returns the value from memory
  // and writes nothing, so the file doesn't exist yet.
  EXPECT_EQ(Get_number_value(&slot), 10);
  EXPECT_FALSE(DeviceFileExists(kConfigPersistent));
  At(120000);
  EXPECT_EQ(Get_number_value(&slot), 10);
  EXPECT_EQ(Saved_number("Count"), 10);
  EXPECT_EQ(g_bPersistentVariablesChanged, 0);

  Set_number_value(&slot, 11);
  At(200000);
  Get_number_value(&slot);
  EXPECT_EQ(Saved_number("Count"), 10);  // the next save is due at 240000
  // Freeing the scripts writes the pending 11 without waiting for 240000.
  Free_all_scripts();
  EXPECT_EQ(Saved_number("Count"), 11);
}

TEST_F(PersistentValuesTest, AnEqualValueNeitherMarksNorTriggers) {
  // Triggers are counted for the active session, so this test looks at entry 2 of the array.
  g_nActiveSession = 2;
  QX_Macro_Variable number = Variable(SCRIPT_NODE_NUMBER_VARIABLE, "N");
  QX_Macro_Variable text = Variable(SCRIPT_NODE_STRING_VARIABLE, "T");
  QX_Macro_Variable flag = Variable(SCRIPT_NODE_BOOLEAN_VARIABLE, "F");
  ScriptNumberValue n = {nullptr, &number, 0};
  ScriptStringValue t = {nullptr, &text, {}};
  ScriptBooleanValue f = {nullptr, &flag, 0};
  Set_number_value(&n, 5);
  // A length of -1 takes the text up to its terminator.
  Set_string_value(&t, "same", -1);
  Set_boolean_value(&f, 7);  // stored as 1
  EXPECT_EQ(g_adwScreenUpdateTriggers[2], 3u);
  EXPECT_EQ(Get_boolean_value(&f), 1);
  At(120000);
  Get_number_value(&n);  // the due save clears the mark
  ASSERT_EQ(g_bPersistentVariablesChanged, 0);

  Set_number_value(&n, 5);
  // Only the first 4 bytes count, which gives "same" again, so nothing has changed.
  Set_string_value(&t, "same and more", 4);
  Set_boolean_value(&f, 1);
  EXPECT_EQ(g_bPersistentVariablesChanged, 0);
  EXPECT_EQ(g_adwScreenUpdateTriggers[2], 3u);
  Set_number_value(&n, 6);
  EXPECT_EQ(g_bPersistentVariablesChanged, 1);
  EXPECT_EQ(g_adwScreenUpdateTriggers[2], 4u);

  // Variables that are not persistent keep their values to themselves.
  QX_Macro_Variable own = Variable(SCRIPT_NODE_NUMBER_VARIABLE, "N", false);
  ScriptNumberValue mine = {nullptr, &own, 0};
  Set_number_value(&mine, 99);
  EXPECT_EQ(Get_number_value(&mine), 99);
  EXPECT_EQ(Get_number_value(&n), 6);
  EXPECT_EQ(g_adwScreenUpdateTriggers[2], 4u);
}

TEST_F(PersistentValuesTest, NamesThatDifferOnlyInCaseShareOneValue) {
  QX_Macro_Variable first = Variable(SCRIPT_NODE_BOOLEAN_VARIABLE, "Ready");
  QX_Macro_Variable second = Variable(SCRIPT_NODE_BOOLEAN_VARIABLE, "READY");
  QX_Macro_Variable number = Variable(SCRIPT_NODE_NUMBER_VARIABLE, "ready");
  ScriptBooleanValue a = {nullptr, &first, 0};
  ScriptBooleanValue b = {nullptr, &second, 0};
  ScriptNumberValue c = {nullptr, &number, 0};
  EXPECT_EQ(Get_boolean_value(&b), 0);  // none yet: FALSE
  Set_boolean_value(&a, 1);
  EXPECT_EQ(Get_boolean_value(&b), 1);
  EXPECT_EQ(b.value, 0);  // the script's own value is not the one it sees
  EXPECT_EQ(Get_number_value(&c), 0);  // another type is another value
  Set_boolean_value(&b, 0);
  EXPECT_EQ(Get_boolean_value(&a), 0);
  // Walking the list shows that "Ready" and "READY" made a single entry rather than two that
  // happen to agree.
  int booleans = 0;
  for (PersistentBoolean* entry = g_PersistentVariables.booleans; entry; entry = entry->next)
    ++booleans;
  EXPECT_EQ(booleans, 1);
}

TEST_F(PersistentValuesTest, AFailedSaveKeepsTheOldFileAndTriesAgainWhenNextDue) {
  QX_Macro_Variable count = Variable(SCRIPT_NODE_NUMBER_VARIABLE, "Count");
  ScriptNumberValue slot = {nullptr, &count, 0};
  Set_number_value(&slot, 1);
  At(120000);
  Get_number_value(&slot);
  ASSERT_EQ(Saved_number("Count"), 1);

  Set_number_value(&slot, 2);
  At(240000);
  FILE* told = std::tmpfile();
  ASSERT_NE(told, nullptr);
  // The message to the person goes to a temporary file so that it can be read back. The stream is
  // set back to stderr before the file is closed, so nothing is left pointing at a closed stream.
  qx::display::SetTellingStream(told);
  qx::fs::SetWriteLimit(3);  // the disk fills up during the save
  Get_number_value(&slot);
  qx::fs::SetWriteLimit(-1);
  qx::display::SetTellingStream(stderr);
  EXPECT_EQ(Saved_number("Count"), 1);
  // The mark stays set after the failure; that is what makes a later get try again.
  EXPECT_EQ(g_bPersistentVariablesChanged, 1);
  std::rewind(told);
  char line[512] = {};
  EXPECT_NE(std::fgets(line, sizeof line, told), nullptr);
  std::fclose(told);
  EXPECT_NE(std::strstr(line, "persistent variables could not be saved"), nullptr) << "the person is not told: " << line;
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\PersistentVars.bin.new"));
  // The failed attempt at 240000 starts a new interval all the same: 300000 is too early, and
  // 360000 is the next due time.
  At(300000);
  Get_number_value(&slot);
  EXPECT_EQ(Saved_number("Count"), 1);  // tried again only when due
  At(360000);
  Get_number_value(&slot);
  EXPECT_EQ(Saved_number("Count"), 2);
  EXPECT_EQ(g_bPersistentVariablesChanged, 0);
}

TEST_F(PersistentValuesTest, StringsKeep4299BytesWithoutHalfACharacter) {
  QX_Macro_Variable text = Variable(SCRIPT_NODE_STRING_VARIABLE, "Long");
  ScriptStringValue slot = {nullptr, &text, {}};
  std::string value(4298, 'x');
  // These two bytes are one UTF-8 character. With 4298 bytes before it the text is 4300 long, one
  // over the limit; cutting at 4299 would keep half the character, so it is dropped whole and 4298
  // remain.
  value += "\xC3\xA9";
  Set_string_value(&slot, value.c_str(), static_cast<int>(value.size()));
  EXPECT_EQ(std::strlen(slot.text), 4298u);
  EXPECT_EQ(std::strlen(Get_string_value(&slot)), 4298u);
  // The length covers all 7 bytes, but the stored text ends at the embedded zero. A null text
  // stores an empty string, and reading a null slot gives one too.
  Set_string_value(&slot, "abc\0def", 7);
  EXPECT_STREQ(Get_string_value(&slot), "abc");
  Set_string_value(&slot, nullptr, 3);
  EXPECT_STREQ(Get_string_value(&slot), "");
  EXPECT_STREQ(Get_string_value(nullptr), "");
}

}  // namespace
