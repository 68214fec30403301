/*
 * Checks the table of script actions against expectations written out by hand, so that a slip in
 * the table cannot confirm itself. One test walks all codes and compares result type, argument
 * types and names; another pins chosen signatures and the answers for a code past the end. The
 * last two compare the flags with listed sets of actions, and a few help texts and names word for
 * word. The code is the index that ties everything together, so inserting an action in the middle
 * would shift most of these expectations.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "shared/script/action_table.h"

namespace {

// Both ends belong to the range.
struct ResultRange {
  uint32_t first, last, type;
};

// The codes that return a value, written out apart from the table's own.
constexpr ResultRange kBooleanStringNumber[] = {
    {35, 56, 0x14},   {121, 127, 0x14}, {135, 145, 0x14}, {151, 152, 0x14}, {157, 158, 0x14},
    {168, 170, 0x14}, {181, 182, 0x14}, {57, 86, 0x11},   {128, 130, 0x11}, {150, 150, 0x11},
    {154, 156, 0x11}, {159, 159, 0x11}, {166, 167, 0x11}, {87, 120, 0x12},  {146, 149, 0x12},
    {165, 165, 0x12}, {171, 175, 0x12}, {180, 180, 0x12},
};

// Returns the type of the first range that holds the code, or 0 for an action without a result.
// Code 56 gives 0x14 and 57 gives 0x11, while 131 lies between two ranges and gives 0.
uint32_t Expected_result(uint32_t code) {
  for (const ResultRange& range : kBooleanStringNumber)
    if (code >= range.first && code <= range.last) return range.type;
  return 0;
}

TEST(ActionTable, EveryCodeHasItsResultTypeAndASignatureThatMatchesItsNames) {
  const std::set<uint32_t> allowedTypes = {0x11, 0x21, 0x24, 0x33, 0xF1, 0xF2, 0xF4, 0xFF};
  std::set<std::string> names;
  for (uint32_t code = 0; code < kScriptActionCount; ++code) {
    SCOPED_TRACE(code);
    const ScriptActionInfo* info = Script_action_info(code);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(names.insert(info->name).second) << info->name << " twice";
    // The starting values 99 and 9 are no valid answers, so an output that the call leaves unset
    // fails the comparisons below.
    uint32_t result = 99, types[5] = {};
    uint8_t exchange = 9;
    const int count = Get_action_signature(code, &result, types, &exchange);
    EXPECT_EQ(result, Expected_result(code));
    EXPECT_EQ(Get_action_result_type(code), result);
    EXPECT_EQ(exchange, code == 30 ? 1 : 0);
    ASSERT_GE(count, 0);
    for (int i = 0; i < 5; ++i) {
      // Arguments come first and each has a name; no type after the last.
      EXPECT_EQ(i < count, types[i] != 0);
      EXPECT_EQ(i < count, info->argumentNames[i] != nullptr);
      if (i < count) {
        EXPECT_TRUE(allowedTypes.count(types[i])) << std::hex << types[i];
      }
    }
    EXPECT_TRUE(info->help && std::strlen(info->help) > 10);
  }
  // No name was dropped as a duplicate, so the size also fixes the number of actions: codes 0 to
  // 182.
  EXPECT_EQ(names.size(), 183u);
}

TEST(ActionTable, SignaturesOfTheActionsTheFileFormatSinglesOut) {
  struct Case {
    uint32_t code;
    const char* name;
    int count;
  } cases[] = {{0, "Blank_Line", 0},      {5, "Abort", 0},   {11, "Else", 0},
               {37, "Boolean_And", 5},    {30, "Call", 5},   {4, "Return", 1},
               {66, "String_Combine", 5}, {141, "Speech_From_Text", 3},
               {20, "Keypress_Key", 1},   {182, "Restart_Supporting_Actions", 2}};
  for (const Case& c : cases) {
    EXPECT_STREQ(Script_action_info(c.code)->name, c.name);
    EXPECT_EQ(Get_action_signature(c.code), c.count) << c.name;
  }
  uint32_t types[5] = {};
  uint8_t exchange = 0;
  // The result may be null when only the argument types are wanted. Call takes a constant string
  // first and then four arguments of any type, which makes its count 5.
  Get_action_signature(30, nullptr, types, &exchange);
  EXPECT_EQ(exchange, 1);
  EXPECT_EQ(types[0], ARG_CONSTANT_STRING);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(types[i], ARG_ANY);
  // Switch and Case take a string or a number, never a boolean.
  Get_action_signature(176, nullptr, types);
  EXPECT_EQ(types[0], 0x33u);
  Get_action_signature(177, nullptr, types);
  EXPECT_EQ(types[0], 0x33u);

  uint32_t untouched = 77;
  // 183 is the first code past the table. The call returns -1 and leaves the output as it was, so
  // a caller must check the count before using the result.
  EXPECT_EQ(Get_action_signature(183, &untouched), -1);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(Script_action_info(183), nullptr);
  EXPECT_EQ(Get_action_flags(183), 0);
}

TEST(ActionTable, FlagsMarkTheEndingTheWaitingAndTheOptionalResults) {
  // These sets go by name, the optional one below by code. Each flag is compared for equality with
  // membership, so a flagged action that is not listed fails just like a listed one without its
  // flag.
  const std::set<std::string> ending = {"Return", "Abort", "Abort_All", "Disconnect",
                                        "Exit_Application"};
  const std::set<std::string> waiting = {
      "Ask_OK",         "Call",   "Ask_OK_Cancel",        "Ask_Yes_No",           "Ask_String",
      "Ask_String_Password", "Ask_String_Uppercase", "Ask_String_Lowercase", "Ask_Number",
      "Ask_Yes_No_Cancel"};
  const std::set<uint32_t> optional = {64,  121, 122, 124, 125, 126, 135, 136, 137, 138, 139, 141,
                                       143, 145, 146, 152, 157, 158, 165, 170, 181, 182};
  for (uint32_t code = 0; code < kScriptActionCount; ++code) {
    const ScriptActionInfo* info = Script_action_info(code);
    EXPECT_EQ((info->flags & ACTION_ENDS_SCRIPT) != 0, ending.count(info->name) == 1) << info->name;
    EXPECT_EQ((info->flags & ACTION_WAITS) != 0, waiting.count(info->name) == 1) << info->name;
    EXPECT_EQ((info->flags & ACTION_RESULT_OPTIONAL) != 0, optional.count(code) == 1)
        << info->name;
  }
}

TEST(ActionTable, HelpTextsAndArgumentNamesAreTheSystemsOwn) {
  // The texts are compared byte for byte, including the \r\n line ends and the two spaces between
  // sentences.
  EXPECT_STREQ(Script_action_info(4)->help,
               "Exits the script normally.\r\n\r\nIf this script was started by another script, "
               "the calling script's variables are updated and the calling script resumes.");
  EXPECT_STREQ(Script_action_info(6)->help, "Exits all scripts for the session");
  EXPECT_STREQ(Script_action_info(23)->help,
               "Displays the message on the Telnet screen.  If the timeout value is greater than "
               "0, the message is removed after that number of seconds elapses.");
  // Argument names are indexed from 0, so this is the third argument.
  EXPECT_STREQ(Script_action_info(54)->argumentNames[2], "Make \"Cancel\" Default");
  EXPECT_STREQ(Script_action_info(25)->argumentNames[1], "Duration (Milliseconds)");
  EXPECT_STREQ(Script_action_info(149)->argumentNames[1], "Value Desc.");
  EXPECT_STREQ(Script_action_info(159)->name, "Get_Oskerwind_Property_Value");
}

}  // namespace
