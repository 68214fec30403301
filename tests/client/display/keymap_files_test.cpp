// The device's key-map files: the key-map text grammar, the character file,
// the display character files, which file wins, and the writer with its
// backups, against the tables the client then keys with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/display/key_translation.h"
#include "client/display/keymap_files.h"
#include "client/emulation/translation_tables.h"
#include "client/peripherals/extension_interfaces.h"
#include "tests/client/shell/shell_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Marks a table entry as a Unicode value: U+00E4 is stored as 0x800000E4, while an entry without
// this bit is an ordinary key value such as 0x000D.
constexpr DWORD kUnicode = 0x80000000u;

// The WEB table has defaults of its own, so comparing it with the other tables' defaults would
// report changes that no key map made.
KeyTable Default_table(KeyTableScope scope) {
  KeyTable table;
  if (scope == kKeyScopeWeb) Init_web_key_table(&table);
  else Init_key_table(&table);
  return table;
}

// The entries of the six tables that differ from their defaults, as
// "scope/array/key=value".
std::vector<std::string> Changes(const KeyTable* tables) {
  // Both name lists are indexed by the scope and array numbers, so their order has to follow the
  // order of those constants.
  static const char* const kScopes[] = {"common", "VT", "HP", "5250", "3270", "WEB"};
  static const char* const kArrays[] = {"plain", "shift", "ctrl", "alt"};
  std::vector<std::string> changes;
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    const KeyTable defaults = Default_table(static_cast<KeyTableScope>(scope));
    for (int array = 0; array < kKeyArrayCount; ++array) {
      for (int key = 0; key < kVirtualKeyCount; ++key) {
        const DWORD entry = tables[scope].keys[array][key];
        if (entry == defaults.keys[array][key]) continue;
        char line[64];
        // The key always takes two hex digits and the value none to spare, so 0x09 holding 9 reads
        // "VT/shift/09=9". The longest line, "common/plain/FF=FFFFFFFF", has 24 characters and
        // fits the buffer.
        std::snprintf(line, sizeof line, "%s/%s/%02X=%X", kScopes[scope], kArrays[array], key, entry);
        changes.push_back(line);
      }
    }
  }
  return changes;
}

// What one parse left behind: the table entries that moved away from their defaults, the sticky
// flags and the description.
struct Parsed {
  std::vector<std::string> changes;
  DWORD sticky;
  std::string description;
};

// Runs the parser on fresh defaults. The tables are static and keep the entries of the previous
// call, so the loop resets all six first; otherwise one case would leak into the next.
Parsed Parse(const std::string& text) {
  static KeyTable tables[kKeyScopeCount];
  for (int scope = 0; scope < kKeyScopeCount; ++scope) tables[scope] = Default_table(static_cast<KeyTableScope>(scope));
  DWORD sticky = 0;
  // The preset shows whether the parser writes the description at all: a bare comment line must
  // give an empty text, and a text without comments the default one, never "unset".
  char description[kKeymapDescriptionSize] = "unset";
  Parse_keymap_text(text.data(), text.size(), tables, &sticky, description);
  return {Changes(tables), sticky, description};
}

struct GrammarCase {
  const char* what;
  const char* text;
  std::vector<std::string> changes;
};

TEST(KeymapText, AssignmentsGoToTheirSectionAndScope) {
  // The expected lists follow the walk of Changes: scope, then array, then key. That is why {HP}
  // before {VT} in the text still gives the VT entry first. A list names every changed entry, so a
  // line that should have been skipped shows up as an extra one.
  const GrammarCase cases[] = {
      {"{5250} then [SHIFT]: the 5250 Shift array only", "{5250}\n[SHIFT]\n0x41 = 0x0061\n", {"5250/shift/41=61"}},
      {"before any scope: all six tables", "[CONTROL]\n0x70 = 0x2000\n",
       {"common/ctrl/70=2000", "VT/ctrl/70=2000", "HP/ctrl/70=2000", "5250/ctrl/70=2000", "3270/ctrl/70=2000",
        "WEB/ctrl/70=2000"}},
      {"headers without regard to case, the rest of their line ignored", "{vthp} HP keys\n[alt] here\n41=1F00\n",
       {"HP/alt/41=1F00"}},
      {"{HP} and {VT}", "[DEFAULT]\n{HP}\n0x70 = 0x1900\n{VT}\n0x70=0x1000\n", {"VT/plain/70=1000", "HP/plain/70=1900"}},
      {"[CTRL] and [CONTROL] are one section", "{WEB}\n[CTRL]\n0x42 = 0x0002\n", {"WEB/ctrl/42=2"}},
      {"before the first section nothing counts", "0x41 = 0x0062\n{3270}\n[DEFAULT]\n0x41 = 0x0063\n",
       {"3270/plain/41=63"}},
      {"a Unicode value has bit 31", "{5250}\n[DEFAULT]\n0x41 = U+00E4\n0x42 = u00F6 // o\n0x43 = U+0x00FC\n",
       {"5250/plain/41=800000E4", "5250/plain/42=800000F6", "5250/plain/43=800000FC"}},
      {"prefixes and blanks", "{3270}\n[DEFAULT]\n  041=0x0062\n\t0X42\t=\t00063\n43 =64\n",
       {"3270/plain/41=62", "3270/plain/42=63", "3270/plain/43=64"}},
      {"malformed lines are skipped one by one",
       "{3270}\n[DEFAULT]\n0x141 = 0x0061\n0x41 = 0x00061\n0x41 = 0\n0x41 = 0x0\n0 = 0x0062\n0x41x = 0x61\n"
       "0x41 0x62\n0x41 = -1\n=0x41\n0x42 = 0x0063\n",
       {"3270/plain/42=63"}},
      {"zero written with two digits or more", "{3270}\n[DEFAULT]\n0x41 = 00\n0x42 = 0x0000\n",
       {"3270/plain/41=0", "3270/plain/42=0"}},
      {"lines end with LF and optional CR", "{VT}\r\n[SHIFT]\r\n0x09 = 0x0009\r\n", {"VT/shift/09=9"}},
  };
  // Small differences in spelling decide: "0x41 = 0" is skipped but "0x41 = 00" stores zero, and
  // "0x00061" is skipped while "00063" without a prefix gives 0x63. The last line of the malformed
  // text is valid and must still arrive, which shows that a bad line does not end the parse.
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse(c.text).changes, c.changes);
  }
}

// A flag once set stays set: SHIFT = TRUE followed by SHIFT = FALSE leaves the Shift flag on.
// Shortened forms of true such as "Tr" and "t" count, "yes" does not, and the shortened name CON
// matches nothing.
TEST(KeymapText, TheStickySectionOnlySetsFlags) {
  struct Case {
    const char* text;
    DWORD sticky;
  } cases[] = {
      {"[STICKY]\nSHIFT = TRUE\nSHIFT = FALSE\n", kDeviceStickyShift},
      {"[STICKY]\nCONTROL = true\nALT = Tr\nFUNCTION = TRUE\n",
       kDeviceStickyCtrl | kDeviceStickyAlt | kDeviceStickyFunction},
      {"[sticky]\nCtrl = T\nFunc = t\nshift=yes\n", kDeviceStickyCtrl | kDeviceStickyFunction},
      {"[STICKY]\nCON = TRUE\n0x41 = 0x0062\n", 0},
      {"[DEFAULT]\nSHIFT = TRUE\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.sticky, c.sticky);
    // Key assignments inside [STICKY] must not reach the tables, and flag names under [DEFAULT]
    // must not be taken for keys.
    EXPECT_THAT(parsed.changes, IsEmpty());
  }
}

// Text before the first "//" is dropped and later slashes are kept, so " ;;// Semi //" gives "Semi
// //". The blank after the marker and the line end are not part of the description, and an
// overlong line is cut to fit the buffer.
TEST(KeymapText, TheDescriptionIsTheFirstCommentLine) {
  struct Case {
    const char* text;
    const char* description;
    std::vector<std::string> changes;
  } cases[] = {
      {"// My device\r\n{3270}\n[DEFAULT]\n0x41 = 0x0062\n", "My device", {"3270/plain/41=62"}},
      {"\n\n ;;// Semi //\n", "Semi //", {}},
      {"[DEFAULT]\n", kDefaultKeymapDescription, {}},
      // A bare comment line does not take the next line (a header) with it.
      {"//\n{5250}\n[DEFAULT]\n0x41 = 0x0062\n", "", {"5250/plain/41=62"}},
      {"// 0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789XX\n",
       "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.description, c.description);
    EXPECT_EQ(parsed.changes, c.changes);
  }
}

// Key-map lines as the writer gives them.
TEST(KeymapText, LinesNameTheKeyAndTheValue) {
  struct Case {
    BYTE key;
    DWORD value;
    const char* modifier;
    KeyTableScope scope;
    const char* line;
  } cases[] = {
      {0x70, 0x000D, "Shift", kKeyScope5250, "0x70 = 0x000D // Shift + F1 -> Field Exit\r\n"},
      {0x70, 0x000D, "Shift", kKeyScopeCommon, "0x70 = 0x000D // Shift + F1 -> Enter\r\n"},
      {0x41, kUnicode | 0xE4, nullptr, kKeyScopeCommon, "0x41 = U+0x00E4 // A -> Unicode Value 0x00E4\r\n"},
      {0x0D, 0x4700, nullptr, kKeyScopeVt, "0x0D = 0x4700 // RETURN -> Find\r\n"},
      {0xC1, 0xCDC1, "Alt", kKeyScopeHp, "0xC1 = 0xCDC1 // Alt + Key 0xC1 -> Key 0xC1\r\n"},
      {0x41, 0xCC70, "Ctrl", kKeyScopeCommon, "0x41 = 0xCC70 // Ctrl + A -> Ctrl + F1\r\n"},
      {0x41, 0xCB0D, nullptr, kKeyScopeCommon, "0x41 = 0xCB0D // A -> Shift + RETURN\r\n"},
      {0x41, 0xCA41, nullptr, kKeyScopeCommon, "0x41 = 0xCA41 // A -> Alt + A\r\n"},
      {0x41, 0xAB00, nullptr, kKeyScopeCommon, "0x41 = 0xAB00 // A -> Value 0xAB00\r\n"},
      {0x41, 0x0000, nullptr, kKeyScopeCommon, "0x41 = 0x0000 // A -> Ignore\r\n"},
  };
  // The scope picks the name of a value: 0x000D is Field Exit for 5250 but Enter for the common
  // table. A value can also stand for another key, with the key in its low byte: 0xCC70 reads Ctrl
  // + F1, 0xCB0D Shift + RETURN and 0xCA41 Alt + A. A value without a name is printed as a number.
  for (const Case& c : cases) {
    // The zeroed buffer is one byte larger than the stream may fill, so the text stays terminated
    // whatever its length.
    char buffer[256] = {};
    FILE* memory = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_EQ(Format_keymap_line(memory, c.key, c.value, c.modifier, c.scope), 1);
    // Closing flushes the stream; before that the buffer may not hold the line yet.
    std::fclose(memory);
    EXPECT_STREQ(buffer, c.line);
  }
}

// ---------------------------------------------------------------------------
// Files on the device

class KeymapFilesTest : public qx::test::RuntimeTest {
 protected:
  // The base class comes first, since the tables and flags are globals that an earlier test in the
  // same process may have changed.
  void SetUp() override {
    RuntimeTest::SetUp();
    Init_all_key_tables();
    g_dwDeviceStickyKeys = 0;
  }
  void TearDown() override {
    // A test may hand its extension over and leave it to be deleted here. A test that deletes it
    // itself must also clear the pointer, or it would be deleted twice.
    if (g_pDeviceExtension) {
      delete g_pDeviceExtension;
      g_pDeviceExtension = nullptr;
    }
    Init_all_key_tables();
    g_dwDeviceStickyKeys = 0;
    // The display tables are globals too, and the display character test writes to them.
    Reset_display_tables();
    RuntimeTest::TearDown();
  }

  void Program(const char* name, const std::string& text) { PutProgramFile(name, text); }
  // Puts a file into the Config subfolder, which the loader searches before the program folder for
  // the same name and to which the writer saves.
  void Config(const char* name, const std::string& text) {
    WriteDeviceFile((std::u16string(qx::test::kProgramFolder) + u"\\Config\\" + qx::Widen(name)).c_str(), text);
  }
  std::string Config_file(const char* name) {
    return ReadDeviceFile((std::u16string(qx::test::kProgramFolder) + u"\\Config\\" + qx::Widen(name)).c_str());
  }

  // The device extension, answering a key count and a layout name.
  void Use_device(int keyCount, const char16_t* layout) {
    auto* device = new CDeviceExtensionInterface;
    ASSERT_TRUE(device->Initialize(u"qxtestext.dll"));
    using Keyboard = void (*)(int32_t, const char16_t*);
    // The cast must match the signature of the exported function, as nothing checks it.
    auto keyboard = reinterpret_cast<Keyboard>(GetProcAddress(device->m_hModule, "QxTestExtKeyboard"));
    ASSERT_NE(keyboard, nullptr);
    keyboard(keyCount, layout);
    // Installed only after every step has succeeded, so the loader never sees a half-prepared
    // extension.
    g_pDeviceExtension = device;
  }

  // The message boxes shown since the last look, as "caption: text".
  std::vector<std::string> Boxes() {
    // Taking the boxes also removes them, so a loop can compare the full list in each round
    // without seeing those of the round before.
    std::vector<std::string> boxes;
    for (const auto& box : qx::ui::TakeMessageBoxes())
      boxes.push_back(qx::NarrowUtf8(box.caption) + ": " + qx::NarrowUtf8(box.text));
    return boxes;
  }

  // A key map that assigns just one entry, 5250 plain 'A' (0x41). Giving each file its own value
  // lets Marker tell which file was loaded.
  static std::string Map(const char* marker) { return std::string("{5250}\n[DEFAULT]\n0x41 = ") + marker + "\n"; }
  // Reads the entry that Map assigns; with no key map loaded it is the default 'a'.
  static DWORD Marker() { return g_KeyTables[kKeyScope5250].keys[kKeysPlain]['A']; }
};

// The name counts before the folder. With a key count of 3 the order is KeyMap3.asc, 3KeyMap.asc,
// KeyMap.asc, and each name is tried in the configuration folder before the program folder. A
// layout file comes before all of them.
TEST_F(KeymapFilesTest, TheFirstFileThatOpensWinsInTheOrderOfTheDevice) {
  struct Case {
    const char* what;
    int keyCount;
    const char16_t* layout;
    std::vector<std::pair<const char*, const char*>> program, config;  // file, marker
    DWORD marker;
    const char* path;
    std::vector<std::string> boxes;
  } cases[] = {
      {"GetDeviceKeyCount 3: KeyMap3.asc of the program folder before KeyMap.asc of the configuration",
       3, nullptr, {{"KeyMap3.asc", "0x0031"}}, {{"KeyMap.asc", "0x0032"}}, 0x31,
       "\\Program Files\\Sablirox\\KeyMap3.asc", {}},
      {"the configuration folder's copy of a name before the program folder's", 3, nullptr,
       {{"KeyMap3.asc", "0x0031"}}, {{"KeyMap3.asc", "0x0033"}}, 0x33,
       "\\Program Files\\Sablirox\\Config\\KeyMap3.asc", {}},
      {"3KeyMap.asc after KeyMap3.asc", 3, nullptr, {{"3KeyMap.asc", "0x0034"}, {"KeyMap.asc", "0x0035"}}, {},
       0x34, "\\Program Files\\Sablirox\\3KeyMap.asc", {}},
      {"the layout's .kmp first", 3, u"German", {{"KeyMap3.asc", "0x0031"}}, {{"German.kmp", "0x0036"}}, 0x36,
       "\\Program Files\\Sablirox\\Config\\German.kmp", {}},
      {"a missing layout file is told, and the search goes on", 3, u"German", {{"KeyMap3.asc", "0x0031"}}, {},
       0x31, "\\Program Files\\Sablirox\\KeyMap3.asc",
       {"Keymap Error: Keymap file German.kmp not found, the default keymap will be used."}},
      {"without a key count only KeyMap.asc", -1, nullptr, {{"KeyMap3.asc", "0x0031"}, {"KeyMap.asc", "0x0037"}},
       {}, 0x37, "\\Program Files\\Sablirox\\KeyMap.asc", {}},
      {"no key map at all: the defaults and a message", 3, nullptr, {}, {}, 'a',
       "\\Program Files\\Sablirox\\KeyMap.asc", {"Keymap Error: Keymap file KeyMap.asc not found.\nNo keymap file loaded."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four names are removed from both folders, or a file left by an earlier case could win
    // the search.
    for (const char* name : {"KeyMap3.asc", "3KeyMap.asc", "KeyMap.asc", "German.kmp"}) {
      for (const char16_t* folder : {u"\\Program Files\\Sablirox\\", u"\\Program Files\\Sablirox\\Config\\"})
        DeleteFileW((std::u16string(folder) + qx::Widen(name)).c_str());
    }
    for (const auto& [name, marker] : c.program) Program(name, Map(marker));
    for (const auto& [name, marker] : c.config) Config(name, Map(marker));
    Use_device(c.keyCount, c.layout);
    Load_keymap_files();
    EXPECT_EQ(Marker(), c.marker);
    // The path is set even when nothing was found: it then names KeyMap.asc in the program folder.
    EXPECT_STREQ(Keymap_path(), c.path);
    EXPECT_EQ(Boxes(), c.boxes);
    // Each case installs its own extension, so this one has to go first; the cleared pointer keeps
    // TearDown from deleting it again.
    delete g_pDeviceExtension;
    g_pDeviceExtension = nullptr;
  }
}

// Builds a character file: a count, then records of array, key and value, all as 32-bit numbers.
// The count is passed separately so that it can disagree with the records that follow.
std::string Char_data(const std::vector<std::array<DWORD, 3>>& records, DWORD count) {
  std::string bytes;
  auto put = [&bytes](DWORD value) {
    // Lowest byte first: 0x141 becomes the bytes 41 01 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  };
  put(count);
  for (const auto& record : records)
    for (DWORD value : record) put(value);
  return bytes;
}

TEST_F(KeymapFilesTest, TheCharacterFileGoesToAllSixTablesUnderTheKeyMap) {
  Use_device(3, nullptr);
  Program("CharData.bin", Char_data({{0, 0x41, 0x61}}, 1));
  Program("3CharData.bin", Char_data({{0, 0x41, 0x62}}, 1));
  // The first number of a record picks the array, so 0xBA lands in Shift and the other two in the
  // plain array.
  Program("CharData3.bin", Char_data({{1, 0xBA, kUnicode | 0xF6}, {0, 0x42, 0x0078}, {0, 0x43, 0x0079}}, 3));
  Program("KeyMap.asc", "{5250}\n[DEFAULT]\n0x43 = 0x007A\n");
  Load_keymap_files();
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    EXPECT_EQ(g_KeyTables[scope].keys[kKeysShift][0xBA], kUnicode | 0xF6) << scope;
    EXPECT_EQ(g_KeyTables[scope].keys[kKeysPlain]['B'], 0x78u) << scope;
    // 3CharData.bin would have put 0x62 here, so this shows that CharData3.bin is preferred to it.
    EXPECT_EQ(g_KeyTables[scope].keys[kKeysPlain]['A'], 0x61u) << scope;
  }
  // The character file gives 'C' the value 0x79 in all six tables, and the key map then replaces
  // it for 5250 alone. Were the two applied the other way round, 0x7A would be lost.
  EXPECT_EQ(g_KeyTables[kKeyScope5250].keys[kKeysPlain]['C'], 0x7Au);
  EXPECT_EQ(g_KeyTables[kKeyScopeVt].keys[kKeysPlain]['C'], 0x79u);
}

// The size check must not wrap: 0x40000000 records of 12 bytes come to 0 in 32 bits, which would
// seem to fit any file. Key 0x141 must be skipped rather than cut to a byte, since that would
// change plain 'A' (0x41), while the good record after it still applies.
TEST_F(KeymapFilesTest, ACharacterFileThatLiesAboutItsSizeIsRefusedAndFarKeysAreNotApplied) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> changes;
  } cases[] = {
      {"a count whose records do not fit", Char_data({{0, 0x41, 0x62}}, 0x40000000), {}},
      {"a count one record short of the bytes", Char_data({{0, 0x41, 0x62}}, 2), {}},
      {"a record beyond the 256 keys", Char_data({{0, 0x141, 0x62}, {1, 0x41, 0x63}}, 2),
       {"common/shift/41=63", "VT/shift/41=63", "HP/shift/41=63", "5250/shift/41=63", "3270/shift/41=63",
        "WEB/shift/41=63"}},
      {"three bytes", std::string("\x01\x00\x00", 3), {}},
      {"no record", Char_data({}, 0), {}},
  };
  // A key map without assignments, so every change found below comes from the character file.
  Program("KeyMap.asc", "// nothing\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program("CharData.bin", c.bytes);
    // Each load has to start from the defaults: the entries set by the third case must be gone
    // when the fourth is compared.
    Load_keymap_files();
    EXPECT_EQ(Changes(g_KeyTables), c.changes);
  }
}

TEST_F(KeymapFilesTest, TheDisplayCharacterFilesFillTheirTablesFromTheIdentity) {
  // An entry spoiled beforehand and not named in the file; it must come back as 0x30, which shows
  // that loading resets the table before applying the lines.
  g_awIbmDisplayTable[0x30] = 0x1234;
  Program("IBMUni.asc", "// IBM\n0x41 = 0x00C4\n5B = 00C4 trailing\n0x142 = 0x0001\nrubbish\n");
  Program("VTUni.asc", "0x7C = 0x2502\n");
  Load_unicode_value_files();
  EXPECT_EQ(g_awIbmDisplayTable[0x41], 0x00C4);
  EXPECT_EQ(g_awIbmDisplayTable[0x5B], 0x00C4);
  // Code 0x142 is out of range and must be dropped, not cut to 0x42.
  EXPECT_EQ(g_awIbmDisplayTable[0x42], 0x42);
  EXPECT_EQ(g_awIbmDisplayTable[0x30], 0x30);
  // The line for 0x7C stands in VTUni.asc and must reach only the VT and HP table.
  EXPECT_EQ(g_awIbmDisplayTable[0x7C], 0x7C);
  EXPECT_EQ(g_awVthpDisplayTable[0x7C], 0x2502);
  EXPECT_EQ(g_awVthpDisplayTable[0x41], 0x41);
  EXPECT_THAT(Boxes(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(KeymapFilesTest, SavingWritesTheConfigurationFolderAndKeepsNumberedBackups) {
  Use_device(3, nullptr);
  Program("KeyMap3.asc", "// Three keys\n{5250}\n[DEFAULT]\n0x41 = 0x0031\n");
  Load_keymap_files();
  ASSERT_STREQ(Keymap_path(), "\\Program Files\\Sablirox\\KeyMap3.asc");
  // The path names the program folder, but the save goes to the configuration folder under the
  // same file name.
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  const std::string first = Config_file("KeyMap3.asc");
  EXPECT_THAT(first, HasSubstr("// Three keys\r\n"));
  EXPECT_THAT(first, HasSubstr("\r\n{5250}\r\n[DEFAULT]\r\n0x41 = 0x0031 // A -> Digit 1\r\n"));
  // There was no earlier copy in the configuration folder, so there was nothing to back up.
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\KeyMap3.asc.bak"));

  g_KeyTables[kKeyScope5250].keys[kKeysPlain]['A'] = 0x32;
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  // The backup is the replaced file byte for byte, not a fresh text made from the tables.
  EXPECT_EQ(Config_file("KeyMap3.asc.bak"), first);
  g_KeyTables[kKeyScope5250].keys[kKeysPlain]['A'] = 0x33;
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  // The name .bak is already taken by the first version, so the second one, with 0x32, gets the
  // next number.
  EXPECT_THAT(Config_file("KeyMap3.asc.bak1"), HasSubstr("0x41 = 0x0032"));
  EXPECT_THAT(Config_file("KeyMap3.asc"), HasSubstr("0x41 = 0x0033"));
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\QXTEKMTF.kmp"));
  // The original in the program folder keeps its old value through all three saves.
  EXPECT_THAT(ReadDeviceFile(u"\\Program Files\\Sablirox\\KeyMap3.asc"), HasSubstr("0x41 = 0x0031"));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(KeymapFilesTest, AFailedSaveLeavesTheTargetAsItWas) {
  Program("KeyMap.asc", "// Mine\n");
  Load_keymap_files();
  // Written after the load, so the path still names the program folder while the save already has
  // a target that a failure could damage.
  Config("KeyMap.asc", "// the saved one\n");
  g_KeyTables[kKeyScopeCommon].keys[kKeysShift][0x70] = 0x000D;
  // The save fails at different depths: at the first byte, within the comment above [STICKY], and,
  // counted from the start of the text, within the line for key 0x70.
  for (int64_t limit : {0, 40, 150}) {
    SCOPED_TRACE(limit);
    qx::fs::SetWriteLimit(limit);
    EXPECT_EQ(Save_keymap_file(Keymap_path()), 0);
    // Takes the limit off again, so that the next steps and the final save can write.
    qx::fs::SetWriteLimit(-1);
    EXPECT_EQ(Config_file("KeyMap.asc"), "// the saved one\n");
    EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\QXTEKMTF.kmp"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Keymap Editor: An error occurred while saving the updated keymap file."});
  }
  // Once the disk takes it again, the save goes through.
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  EXPECT_THAT(Config_file("KeyMap.asc"), HasSubstr("0x70 = 0x000D"));
  // The failed tries must not have used up a backup name or moved the target: the first backup
  // still gets the plain .bak name.
  EXPECT_EQ(Config_file("KeyMap.asc.bak"), "// the saved one\n");
}

TEST_F(KeymapFilesTest, EmulationSectionsAreWrittenOnlyWhereTheyDifferFromTheCommonOne) {
  Program("KeyMap.asc", "// Mine\n");
  Load_keymap_files();
  // "All": every table the same; 5250 on its own; WEB back to the common
  // default where its own default differs.
  for (KeyTable& table : g_KeyTables) table.keys[kKeysShift][0x70] = 0x000D;
  g_KeyTables[kKeyScope5250].keys[kKeysAlt][0x71] = 0x0007;
  // This entry now equals the common table and still needs a line, because a load starts the WEB
  // table from its own default, which would otherwise come back. WEB entries left at their own
  // defaults get no line.
  g_KeyTables[kKeyScopeWeb].keys[kKeysCtrl]['B'] = 0xCC42;
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  const std::string saved = Config_file("KeyMap.asc");
  // The Shift + F1 line stands once, ahead of any scope header, where it applies to all six
  // tables; {5250} lists only what it adds.
  EXPECT_EQ(saved,
            "// Mine\r\n\r\n"
            "// Does the keyboard have built-in sticky key support?\r\n[STICKY]\r\nCONTROL = FALSE\r\nALT = "
            "FALSE\r\nSHIFT = FALSE\r\n"
            "\r\n[SHIFT]\r\n0x70 = 0x000D // Shift + F1 -> Enter\r\n"
            "\r\n{5250}\r\n[ALT]\r\n0x71 = 0x0007 // Alt + F2 -> Help\r\n"
            "\r\n{WEB}\r\n[CONTROL]\r\n0x42 = 0xCC42 // Ctrl + B -> Ctrl + B\r\n");
}

TEST_F(KeymapFilesTest, WhatWasSavedLoadsAsTheSameTables) {
  Program("KeyMap.asc", "// Round\n");
  Load_keymap_files();
  // A spread of changes over every scope and array, Unicode values and the
  // sticky flags among them.
  uint32_t seed = 7;
  // The unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped because
  // they repeat after short cycles in this kind of generator, and the draws are used with small
  // remainders. The first draw is 13397077, which modulo six scopes gives 1, the VT table.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 400; ++i) {
    const int scope = static_cast<int>(next() % kKeyScopeCount);
    const int array = static_cast<int>(next() % kKeyArrayCount);
    const int key = static_cast<int>(next() % kVirtualKeyCount);
    const DWORD value = next() % 3 == 0 ? (kUnicode | (next() & 0xFFFF)) : (next() & 0xFFFF);
    // About half of the changes go to all tables and the rest to one, so the writer meets both
    // common entries and entries that differ by scope.
    if (next() % 2) {
      for (KeyTable& table : g_KeyTables) table.keys[array][key] = value;
    } else {
      g_KeyTables[scope].keys[array][key] = value;
    }
  }
  // The Function flag has no line in the file when it is off, so this also checks that it is
  // written when on.
  g_dwDeviceStickyKeys = kDeviceStickyShift | kDeviceStickyFunction;
  KeyTable before[kKeyScopeCount];
  std::memcpy(before, g_KeyTables, sizeof before);
  ASSERT_EQ(Save_keymap_file(Keymap_path()), 1);
  Load_keymap_files();
  // The second load must find the saved copy, which comes before the original of the same name;
  // with the original, the comparison below would say nothing about the writer.
  EXPECT_STREQ(Keymap_path(), "\\Program Files\\Sablirox\\Config\\KeyMap.asc");
  EXPECT_STREQ(Keymap_description(), "Round");
  EXPECT_EQ(g_dwDeviceStickyKeys, kDeviceStickyShift | kDeviceStickyFunction);
  // This comparison lists the differing entries by name if the round trip fails; the one after it
  // compares every byte of the tables.
  EXPECT_EQ(Changes(g_KeyTables), Changes(before));
  EXPECT_EQ(std::memcmp(before, g_KeyTables, sizeof before), 0);
}

// Keeps the shipped files and the built-in defaults in step: a default changed in only one of the
// two places shows up here by scope, array and key.
TEST_F(KeymapFilesTest, TheShippedKeyMapIsTheBuiltInTables) {
  InstallShippedFiles();
  Load_keymap_files();
  EXPECT_THAT(Changes(g_KeyTables), IsEmpty());
  EXPECT_EQ(g_dwDeviceStickyKeys, 0u);
  EXPECT_STREQ(Keymap_description(), kDefaultKeymapDescription);
  EXPECT_THAT(Boxes(), IsEmpty());
}

}  // namespace
