// The key-name lists: which list a terminal type uses, what each family
// names and lacks, the common and character lists, and the names of the
// virtual keys in key-map texts.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "shared/terminal/key_names.h"

namespace {

TEST(KeyNames, TheTerminalTypeChoosesTheList) {
  // The types are picked at the edges of each range, where a wrong limit would show: 9 is still
  // 5250 and 10 already 3270. VT220 is not one unbroken range, as 21 between 20 and 22 is VT100.
  struct Case {
    int terminalType;
    KeyNameFamily family;
  } cases[] = {
      {0, kKeyNames5250},   {9, kKeyNames5250},   {10, kKeyNames3270},  {17, kKeyNames3270},
      {18, kKeyNamesHp},    {19, kKeyNamesVt220}, {20, kKeyNamesVt220}, {21, kKeyNamesVt100},
      {22, kKeyNamesVt220}, {25, kKeyNamesVt220}, {26, kKeyNamesWeb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminalType);
    const KeyNameList* list = Key_name_list_for_terminal_type(c.terminalType);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->family, c.family);
  }
  // The numbers just outside 0 to 26 give no list, so a caller must check for null before using
  // the result.
  EXPECT_EQ(Key_name_list_for_terminal_type(-1), nullptr);
  EXPECT_EQ(Key_name_list_for_terminal_type(27), nullptr);
}

// Name number n is stored as id 0x10000 + n.
TEST(KeyNames, EachFamilyNamesItsKeys) {
  // One number can have another name and another code in each family: 0x18 is "Enter/Send" with
  // code 0x000A for 5250 but 0x000D for 3270, and plain "Enter" for VT220. The function keys count
  // up from 0x3E, so F24 is 0x3E + 23 = 0x55. Their codes jump after F10: F1 is 0x3B00 and F8
  // 0x4200, but F11 is 0x5400.
  struct Case {
    KeyNameFamily family;
    int number;
    const char* name;
    KeyCode code;
  } cases[] = {
      {kKeyNames5250, 0x18, "Enter/Send", 0x000A},      {kKeyNames3270, 0x18, "Enter/Send", 0x000D},
      {kKeyNamesVt220, 0x18, "Enter", 0x000D},          {kKeyNamesWeb, 0x18, "Enter", 0x000D},
      {kKeyNames5250, 0x0F, "Clear", 0x0003},           {kKeyNames3270, 0x0F, "Clear", 0x001B},
      {kKeyNames5250, 0x2C, "Reset", 0x001B},           {kKeyNames3270, 0x2C, "Reset", 0x0012},
      {kKeyNames3270, 0x3C, "PA2", 0xCE32},             {kKeyNames5250, 0x79, "Field Plus", 0x8400},
      {kKeyNames5250, 0x1B, "Field Exit", 0x000D},      {kKeyNames3270, 0x7F, "Scroll Left", 0x9B00},
      {kKeyNamesHp, 0x12, "Clear Line", 0x5600},        {kKeyNamesHp, 0x31, "Scroll Up", 0x5B00},
      {kKeyNamesHp, 0x1F, "Hard Terminal Reset", 0x2300}, {kKeyNamesVt220, 0x33, "Soft Terminal Reset", 0x1F00},
      {kKeyNamesVt100, 0x27, "Line Feed", 0x000A},      {kKeyNamesVt220, 0x32, "Select", 0x4F00},
      {kKeyNamesWeb, 0x74, "Browser Back", 0xB101},     {kKeyNamesWeb, 0x78, "Browser Stop", 0xB105},
      {kKeyNames5250, 0x3E, "F1", 0x3B00},              {kKeyNames5250, 0x48, "F11", 0x5400},
      {kKeyNames5250, 0x55, "F24", 0x6100},             {kKeyNamesHp, 0x45, "F8", 0x4200},
      {kKeyNamesVt100, 0x41, "F4", 0x3E00},             {kKeyNamesVt220, 0x51, "F20", 0x5D00},
      {kKeyNamesVt220, 0x56, "Ctrl-A", 0x0001},         {kKeyNamesHp, 0x6F, "Ctrl-Z", 0x001A},
      {kKeyNamesHp, 0x73, "Ctrl-;", 0x001F},            {kKeyNamesVt100, 0x70, "Ctrl-\\", 0x001C},
      {kKeyNames3270, 0x05, "Message Recall", 0x3200},  {kKeyNamesHp, 0x0A, "VT/HP Terminal Setup", 0x2F00},
      {kKeyNamesWeb, 0x7C, "Current Config", 0xB221},   {kKeyNamesVt100, 0x09, "Next Session", 0x8300},
      {kKeyNamesCommon, 0x13, "Delete", 0x5300},        {kKeyNamesCommon, 0x3A, "Cursor Down", 0x5000},
  };
  for (const Case& c : cases) {
    const KeyNameList& list = Key_name_list(c.family);
    SCOPED_TRACE(std::string(list.label) + " " + c.name);
    const KeyNameEntry* entry = Find_key_name_by_id(list, Key_name_id(c.number));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, c.name);
    EXPECT_EQ(entry->code, c.code);
  }
}

TEST(KeyNames, AFamilyListLacksTheKeysOfOtherFamilies) {
  // Several numbers lie just past the last key a family has: VT100 ends with F4 at 0x41, so 0x42
  // must be missing, as must 0x52 after F20 of VT220 and 0x46 after F8 of HP. The name serves only
  // the failure message, since the search goes by id.
  struct Case {
    KeyNameFamily family;
    int number;
    const char* name;
  } cases[] = {
      {kKeyNamesVt100, 0x42, "F5"},        {kKeyNamesVt100, 0x33, "Soft Terminal Reset"},
      {kKeyNamesVt100, 0x1E, "Find"},      {kKeyNamesVt220, 0x52, "F21"},
      {kKeyNamesHp, 0x46, "F9"},           {kKeyNamesHp, 0x13, "Delete"},
      {kKeyNamesHp, 0x27, "Line Feed"},    {kKeyNamesWeb, 0x05, "Message Recall"},
      {kKeyNamesWeb, 0x0A, "VT/HP Terminal Setup"}, {kKeyNames5250, 0x0A, "VT/HP Terminal Setup"},
      {kKeyNames3270, 0x1B, "Field Exit"}, {kKeyNames5250, 0x3B, "PA1"},
      {kKeyNames5250, 0x56, "Ctrl-A"},     {kKeyNamesWeb, 0x56, "Ctrl-A"},
      {kKeyNamesVt220, 0x74, "Browser Back"}, {kKeyNamesVt220, 0x7D, "Scroll Up"},
  };
  for (const Case& c : cases) {
    const KeyNameList& list = Key_name_list(c.family);
    SCOPED_TRACE(std::string(list.label) + " " + c.name);
    EXPECT_EQ(Find_key_name_by_id(list, Key_name_id(c.number)), nullptr);
  }
  // The WEB list's Ctrl digits have no ids.
  const KeyNameEntry* ctrl5 = Find_key_name_by_code(Key_name_list(kKeyNamesWeb), 0xCC35);
  // Stops the test here if the entry is missing, because the next lines read through the pointer.
  ASSERT_NE(ctrl5, nullptr);
  EXPECT_STREQ(ctrl5->name, "Ctrl-5");
  EXPECT_EQ(ctrl5->id, 0u);
}

TEST(KeyNames, NoListNamesOneIdTwiceAndEveryListStartsAGroup) {
  // Walks the families by number, so one added to the enum before the count is tested without a
  // change here.
  for (int family = 0; family < kKeyNameFamilyCount; ++family) {
    const KeyNameList& list = Key_name_list(static_cast<KeyNameFamily>(family));
    SCOPED_TRACE(list.label);
    ASSERT_GT(list.count, 0);
    std::set<DWORD> ids;
    for (int i = 0; i < list.count; ++i) {
      const KeyNameEntry& entry = list.entries[i];
      // An id of 0 means that the entry has none. Many entries may share it, so only real ids have
      // to be unique.
      if (entry.id) {
        // insert reports false in its second part when the id is already in the set, which is how
        // a repeated id is noticed.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.name;
      }
      EXPECT_TRUE(entry.group == kKeyGroupFirst || entry.group == kKeyGroupSame || entry.group == kKeyGroupHidden);
    }
    // Hidden entries at the head are passed over, because the rule is about the first entry that
    // can be seen. In the common list "* Ctrl", "* Alt" and "* Shift" are hidden, so the check
    // falls on index 3, "Program Information".
    int first = 0;
    while (first < list.count && list.entries[first].group == kKeyGroupHidden) ++first;
    // Without this a list of hidden entries only would be read past its end on the next line.
    ASSERT_LT(first, list.count);
    EXPECT_EQ(list.entries[first].group, kKeyGroupFirst);
  }
}

// Collects the names in list order, so the comparisons below also fail when hidden entries change
// places.
std::vector<std::string> Hidden_names(const KeyNameList& list) {
  std::vector<std::string> hidden;
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i].group == kKeyGroupHidden) hidden.emplace_back(list.entries[i].name);
  }
  return hidden;
}

// The character list has hidden entries too, but they are not covered here; the test of that list
// checks some of them by code.
TEST(KeyNames, OnlyTheNamedKeysAreKeptFromTheKeyTest) {
  EXPECT_EQ(Hidden_names(Key_name_list(kKeyNamesCommon)),
            (std::vector<std::string>{"* Ctrl", "* Alt", "* Shift", "VT/HP Terminal Setup", "Message Recall",
                                      "Free Cursor Mode", "Ignore"}));
  for (KeyNameFamily family : {kKeyNamesVt100, kKeyNamesVt220, kKeyNamesHp})
    EXPECT_EQ(Hidden_names(Key_name_list(family)), std::vector<std::string>{"Ctrl-^"});
  for (KeyNameFamily family : {kKeyNames5250, kKeyNames3270, kKeyNamesWeb})
    EXPECT_TRUE(Hidden_names(Key_name_list(family)).empty());
}

TEST(KeyNames, TheCommonListKeepsItsOrder) {
  // The order is part of what is tested: 31 names, then F1 to F24, then "Ignore", 56 entries in
  // all. A key added to the common list has to be added here at the same place.
  std::vector<std::string> expected = {
      "* Ctrl", "* Alt", "* Shift", "Program Information", "Diagnostics", "Keyclicks On/Off",
      "Quiet Mode On/Off", "VT/HP Terminal Setup", "Close Session", "Host Profiles Config", "Terminal Config",
      "Message Recall", "Free Cursor Mode", "Previous Session", "Next Session", "Current Config", "Backspace",
      "Backtab", "Delete", "Enter", "Escape", "Tab", "Cursor Left", "Cursor Right", "Cursor Up", "Cursor Down",
      "End", "Home", "Insert", "Page Down", "Page Up"};
  for (int number = 1; number <= 24; ++number) expected.push_back("F" + std::to_string(number));
  expected.push_back("Ignore");
  const KeyNameList& list = Key_name_list(kKeyNamesCommon);
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.emplace_back(list.entries[i].name);
  EXPECT_EQ(names, expected);
  // Names alone would not show a wrong code, so the two ends of the list are also checked by code.
  EXPECT_EQ(list.entries[0].code, kKeyPseudoCtrl);
  EXPECT_EQ(list.entries[list.count - 1].code, kKeyNone);
  const KeyNameEntry* end = Find_key_name_by_code(list, kKeyEnd);
  ASSERT_NE(end, nullptr);
  // End can be found by its code but carries no id, so it cannot be told from other entries
  // without one by id.
  EXPECT_EQ(end->id, 0u);
}

TEST(KeyNames, TheCharacterListNamesEveryPrintableCharacter) {
  const KeyNameList& list = Key_name_list(kKeyNamesCharacters);
  // From the space to the tilde, 95 codes, and each must have an entry under its own character
  // code.
  for (int code = 0x20; code <= 0x7E; ++code) {
    SCOPED_TRACE(code);
    const KeyNameEntry* entry = Find_key_name_by_code(list, static_cast<KeyCode>(code));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 0u);
    // Space is left out because its name is the word "Space", and letters and digits are named in
    // words as well. The others start with the character itself: 0x21 gives "! - ", the four
    // characters compared below.
    const bool punctuation = code > 0x20 && !isalnum(code);
    if (punctuation) {
      EXPECT_EQ(std::string(entry->name).substr(0, 4), std::string(1, static_cast<char>(code)) + " - ");
    }
  }
  // Besides characters the list holds codes above the ASCII range. Ctrl with a digit is 0xCC00
  // plus the digit's character, so Ctrl-0 is 0xCC30. Being hidden does not follow from the code's
  // range: 0xCE37 and 0xCE38 are hidden while their neighbours 0xCE36 and 0xCE39 are not.
  struct Case {
    const char* name;
    KeyCode code;
    bool hidden;
  } cases[] = {
      {"Lower-Case A", 'a', false},           {"Upper-Case Z", 'Z', false},
      {"Digit 0", '0', false},                {"Space", ' ', false},
      {"! - Exclamation Point", '!', false},  {"Ctrl-0", 0xCC30, false},
      {"Ctrl-9", 0xCC39, false},              {"Ctrl-Backspace", 0x7F, false},
      {"Euro Sign (U+20AC)", 0xCE36, false},  {"Cents (U+00A2)", 0xCE39, false},
      {"Bracket (U+00AC)", 0xCE37, true},     {"Vertical Bar (U+2502)", 0xCE38, true},
      {"Default Scanner", 0xB201, true},      {"Wave Volume Down", 0xB233, true},
      {"Scanner Clipboard Paste", 0xB291, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyNameEntry* entry = Find_key_name_by_code(list, c.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, c.name);
    EXPECT_EQ(entry->group == kKeyGroupHidden, c.hidden);
  }
}

TEST(KeyNames, VirtualKeysAreNamedAsInKeyMapTexts) {
  // 0x07 and 0xFF have no name of their own and get a text made from the number, always with two
  // hex digits.
  struct Case {
    BYTE key;
    const char* name;
  } cases[] = {
      {0x08, "BACK"},     {0x0D, "RETURN"},      {0x10, "SHIFT"},        {0x11, "CONTROL"},
      {0x12, "MENU"},     {0x1B, "ESCAPE"},      {0x20, "SPACE"},        {0x21, "PAGE_UP"},
      {0x22, "PAGE_DOWN"}, {0x25, "LEFT"},       {0x30, "0"},            {0x41, "A"},
      {0x5A, "Z"},        {0x60, "NUMPAD_0"},    {0x69, "NUMPAD_9"},     {0x70, "F1"},
      {0x87, "F24"},      {0xBA, "SEMICOLON"},   {0xA6, "BROWSER_BACK"}, {0xF9, "EREOF"},
      {0xFD, "PA1"},      {0xFE, "OEM_CLEAR"},   {0x07, "Key 0x07"},     {0xFF, "Key 0xFF"},
  };
  for (const Case& c : cases) {
    char name[32];
    EXPECT_TRUE(Format_virtual_key_name(c.key, name, sizeof name));
    EXPECT_STREQ(name, c.name);
  }
  // The plain lookup gives null for such a key; the made-up text comes from the formatting
  // function alone.
  EXPECT_EQ(Virtual_key_name(0x07), nullptr);
  // "RETURN" needs 7 bytes with its ending zero and only 4 are there. The old content shows that a
  // failure empties the buffer and leaves neither "xyz" nor a cut "RET".
  char tiny[4] = "xyz";
  EXPECT_FALSE(Format_virtual_key_name(0x0D, tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "");
  // The made-up text obeys the same limit: "Key 0x07" needs 9 bytes.
  EXPECT_FALSE(Format_virtual_key_name(0x07, tiny, sizeof tiny));
  // A missing buffer is refused even when the size claims that there is room.
  EXPECT_FALSE(Format_virtual_key_name(0x0D, nullptr, 8));
}

}  // namespace
