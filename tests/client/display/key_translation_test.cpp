// Key translation: which table the active session's keys use, the modifier
// precedence (Alt, then Ctrl, then Shift; Caps Lock on letters only), the
// built-in defaults against the PC scan codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/display/key_translation.h"
#include "client/display/terminal_display.h"
#include "client/emulation/vt_screen.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/session.h"

namespace {

// The held bits get short names here. Latched modifiers appear in the cases under their own
// constants, such as kShiftStickyBit, so a case shows at once which of the two kinds it sends.
constexpr WORD kShift = kShiftHeldBit;
constexpr WORD kCtrl = kCtrlHeldBit;
constexpr WORD kAlt = kAltHeldBit;
constexpr WORD kCaps = kCapsLockBit;

// The emulation of the active session as key translation sees it.
struct SessionSetup {
  const char* label;
  DWORD emulation;
  // Class 0 selects the HP table and 1 or 2 the VT table. With -1, g_pVthpScreens[0] stays null,
  // and a VT/HP session then falls back to the VT table.
  int vtClass;  // VT/HP record's terminal class; -1: no record
  // Index into g_KeyTables of the table that this setup has to use.
  KeyTableScope scope;
};

constexpr SessionSetup kSessionSetups[] = {
    {"no emulation", EMULATION_NONE, -1, kKeyScopeCommon},
    {"5250", EMULATION_5250, -1, kKeyScope5250},
    {"3270", EMULATION_3270, -1, kKeyScope3270},
    {"VT220", EMULATION_VTHP, 2, kKeyScopeVt},
    {"VT100", EMULATION_VTHP, 1, kKeyScopeVt},
    {"HP", EMULATION_VTHP, 0, kKeyScopeHp},
    {"VT/HP without a record", EMULATION_VTHP, -1, kKeyScopeVt},
    {"WEB", EMULATION_WEB, -1, kKeyScopeWeb},
};

// The tables, the session records and the key test's choice are globals that translation reads on
// its own, so the fixture saves or resets them around each test. A test describes session 0 with
// Use and then translates keys through Translate.
class KeyTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCount_ = g_nSessionCount;
    savedActive_ = g_nActiveSession;
    // The count is 1 before the records are allocated, and TearDown frees them before it puts the
    // old count back, so both calls run under the same count.
    g_nSessionCount = 1;
    Alloc_session_records();
    g_nActiveSession = 0;
    // An empty choice means that no key test is running. A choice left running would decide the
    // table in place of the session.
    g_KeyTestChoice = {};
    // The tests overwrite entries of the global tables, so each test begins with the defaults, and
    // TearDown puts them back for whatever runs next.
    Init_all_key_tables();
  }
  void TearDown() override {
    // The global holds a plain pointer to the screen that vt_ owns. It is cleared here because the
    // screen dies with the fixture, after TearDown.
    g_pVthpScreens[0] = nullptr;
    Free_session_records();
    g_nSessionCount = savedCount_;
    g_nActiveSession = savedActive_;
    g_KeyTestChoice = {};
    Init_all_key_tables();
  }

  // Turns session 0 into the given setup. It may be called several times in one test, since it
  // replaces both the emulation and the VT/HP record.
  void Use(const SessionSetup& setup) {
    Get_session_record(0)->type = setup.emulation;
    // Without this reset the screen of an earlier setup would stay in force: "VT/HP without a
    // record" comes after "HP" and would still find class 0. It also means the global no longer
    // points at the old screen when vt_ is given a new one.
    g_pVthpScreens[0] = nullptr;
    if (setup.vtClass >= 0) {
      vt_ = std::make_unique<ScreenVthp>();
      vt_->settings.terminal_class = static_cast<int16_t>(setup.vtClass);
      g_pVthpScreens[0] = vt_.get();
    }
  }
  // A value only the given scope's table holds for F1 without modifier.
  static DWORD Marker(int scope) { return 0xE000u + static_cast<DWORD>(scope); }
  // Puts a different value in the plain F1 entry of each table, for example 0xE002 in scope 2, so
  // that one translated F1 tells which table was read. The other entries keep their defaults.
  static void MarkTables() {
    for (int scope = 0; scope < kKeyScopeCount; ++scope) g_KeyTables[scope].keys[kKeysPlain][VK_F1] = Marker(scope);
  }
  static DWORD Translate(WORD key, WORD modifiers) {
    // The odd start value makes a call that succeeds without writing its result fail the
    // comparison that follows.
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(TranslateVirtualKey(key, modifiers, &value), 1);
    return value;
  }

  // Owns the screen that g_pVthpScreens[0] points to, and has to outlive that pointer.
  std::unique_ptr<ScreenVthp> vt_;
  int savedCount_ = 0;
  int savedActive_ = 0;
};

TEST_F(KeyTranslationTest, TheActiveSessionsEmulationChoosesTheTable) {
  MarkTables();
  for (const SessionSetup& setup : kSessionSetups) {
    SCOPED_TRACE(setup.label);
    Use(setup);
    // The address shows which table is chosen, and the marker shows that translating a key goes
    // through the same choice.
    EXPECT_EQ(Get_key_tables(), &g_KeyTables[setup.scope]);
    EXPECT_EQ(Translate(VK_F1, 0), Marker(setup.scope));
  }
  // A session number without a record uses the common table.
  g_nActiveSession = 3;
  // Only record 0 exists here, so session 3 has none. The last setup was WEB, and its table must
  // not stay in use.
  EXPECT_EQ(Get_key_tables(), &g_KeyTables[kKeyScopeCommon]);
}

TEST_F(KeyTranslationTest, AVtSessionSwitchedToHpUsesTheHpTableForItsNextKey) {
  MarkTables();
  Use({"VT220", EMULATION_VTHP, 2, kKeyScopeVt});
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeVt));
  // The class is changed in the record itself, with no call to tell key translation about it. The
  // next key must follow, so the choice may not be remembered from the key before.
  vt_->settings.terminal_class = 0;
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeHp));
  // Class 3 stands in none of the setups above and still gives the VT table: of the classes tried
  // here, 0 alone means HP.
  vt_->settings.terminal_class = 3;
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeVt));
}

TEST_F(KeyTranslationTest, TheRunningKeyTestChoosesTheTableInsteadOfTheSession) {
  MarkTables();
  Use({"5250", EMULATION_5250, -1, kKeyScope5250});
  // The session remains 5250 throughout. For VT/HP the last member picks the table, true for HP
  // and false for VT, and no screen record is needed.
  g_KeyTestChoice = {true, EMULATION_VTHP, true};
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeHp));
  g_KeyTestChoice = {true, EMULATION_VTHP, false};
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeVt));
  // A running test with no emulation means the common table and does not fall back to the
  // session's 5250 table.
  g_KeyTestChoice = {true, EMULATION_NONE, false};
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScopeCommon));
  // Only the running flag is cleared. The rest of the choice stays as it was and must no longer
  // count.
  g_KeyTestChoice.running = false;
  EXPECT_EQ(Translate(VK_F1, 0), Marker(kKeyScope5250));
}

// The same precedence holds in every emulation's table.
TEST_F(KeyTranslationTest, AltBeatsCtrlBeatsShiftAndCapsLockInvertsShiftForLettersOnly) {
  struct Case {
    const char* label;
    WORD key;
    WORD modifiers;
    // A letter with Shift and Caps Lock comes out lower case because the two cancel out, while '1'
    // with both is still '!'. Alt+A is 0x1E00, the scan code 0x1E in the high byte, whatever
    // Shift, Ctrl or Caps Lock add. An unmapped key gives the base value of its modifier plus the
    // virtual key, so a failure still tells which key it was.
    DWORD expected;
  } cases[] = {
      {"A", 'A', 0, 'a'},
      {"Shift A", 'A', kShift, 'A'},
      {"Caps A", 'A', kCaps, 'A'},
      {"held Shift, Caps, A", 'A', kShift | kCaps, 'a'},
      {"latched Shift, Caps, A", 'A', kShiftStickyBit | kCaps, 'a'},
      {"Shift, Caps, 1", '1', kShift | kCaps, '!'},
      {"Caps 1", '1', kCaps, '1'},
      {"Caps Space", VK_SPACE, kCaps, ' '},
      {"Alt Shift A", 'A', kAlt | kShift, 0x1E00},
      {"latched Alt, held Ctrl, A", 'A', kAltStickyBit | kCtrl, 0x1E00},
      {"Alt Caps A", 'A', kAlt | kCaps, 0x1E00},
      {"Ctrl Shift A", 'A', kCtrl | kShift, 0x01},
      {"latched Ctrl, Caps, A", 'A', kCtrlStickyBit | kCaps, 0x01},
      {"Shift F3", VK_F3, kShift, 0x5600},
      {"F13", VK_F13, 0, 0x5600},
      {"Ctrl F11 (unmapped)", VK_F11, kCtrl, kKeyUnmappedCtrl + VK_F11},
      {"Ctrl 1 (unmapped)", '1', kCtrl, kKeyUnmappedCtrl + '1'},
      {"Shift F12 (unmapped)", VK_F12, kShift, kKeyUnmappedShift + VK_F12},
      {"Alt F24 (unmapped)", VK_F24, kAlt, kKeyUnmappedAlt + VK_F24},
      {"Apps (unmapped)", VK_APPS, 0, kKeyUnmappedPlain + VK_APPS},
      {"mode bits alone", 'Q', kFunctionModeBit | kAlphaModeBit, 'q'},
  };
  // One set of expected values serves all the setups, WEB included, because the keys that WEB
  // changes, such as Ctrl+B, are not among the cases.
  for (const SessionSetup& setup : kSessionSetups) {
    Use(setup);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(setup.label) + ": " + c.label);
      EXPECT_EQ(Translate(c.key, c.modifiers), c.expected);
    }
  }
}

TEST_F(KeyTranslationTest, AVirtualKeyBeyondTheTablesIsNoKey) {
  // 0x100 is the first number that no longer fits in a byte. The call still returns 1, which
  // Translate checks, and the value 0 is what says that there is no key.
  EXPECT_EQ(Translate(0x100, 0), 0u);
  EXPECT_EQ(Translate(0xFFFF, kShift), 0u);
}

// The defaults against the PC keyboard's scan codes and the US layout.
TEST_F(KeyTranslationTest, TheDefaultTableFollowsThePcKeyboard) {
  // A local table keeps this test to what the initialiser writes, apart from the global tables.
  KeyTable table;
  Init_key_table(&table);
  struct Case {
    const char* label;
    int array;
    BYTE key;
    // Keys without a character hold a code in the high byte, as F1 does with 0x3B00, and
    // characters stand in the low byte. The unmapped entries add the virtual key to a base:
    // Alt+Delete is 0xCA00 + 0x2E = 0xCA2E, and Shift with pad 1 is 0xCB00 + 0x61 = 0xCB61.
    DWORD expected;
  } cases[] = {
      {"F1", kKeysPlain, VK_F1, 0x3B00},           {"F10", kKeysPlain, VK_F10, 0x4400},
      {"F11", kKeysPlain, VK_F11, 0x5400},         {"F24", kKeysPlain, VK_F24, 0x6100},
      {"Shift F1", kKeysShift, VK_F1, 0x5400},     {"Shift F10", kKeysShift, VK_F10, 0x5D00},
      {"Ctrl F1", kKeysCtrl, VK_F1, 0x5E00},       {"Ctrl F10", kKeysCtrl, VK_F10, 0x6700},
      {"Alt F1", kKeysAlt, VK_F1, 0x6800},         {"Alt F10", kKeysAlt, VK_F10, 0x7100},
      {"Tab", kKeysPlain, VK_TAB, 0x09},           {"Shift Tab", kKeysShift, VK_TAB, 0x0F00},
      {"Enter", kKeysPlain, VK_RETURN, 0x0D},      {"Ctrl Enter", kKeysCtrl, VK_RETURN, 0x0A},
      {"Alt Enter", kKeysAlt, VK_RETURN, 0x1C00},  {"Escape", kKeysPlain, VK_ESCAPE, 0x1B},
      {"Alt Escape", kKeysAlt, VK_ESCAPE, 0x0100}, {"Backspace", kKeysPlain, VK_BACK, 0x08},
      {"Ctrl Backspace", kKeysCtrl, VK_BACK, 0x7F},
      {"Home", kKeysPlain, VK_HOME, 0x4700},       {"End", kKeysPlain, VK_END, 0x4F00},
      {"Ctrl Home", kKeysCtrl, VK_HOME, 0x7700},   {"Ctrl End", kKeysCtrl, VK_END, 0x7500},
      {"Page Up", kKeysPlain, VK_PRIOR, 0x4900},   {"Page Down", kKeysPlain, VK_NEXT, 0x5100},
      {"Ctrl Page Up", kKeysCtrl, VK_PRIOR, 0x8400}, {"Ctrl Page Down", kKeysCtrl, VK_NEXT, 0x7600},
      {"Up", kKeysPlain, VK_UP, 0x4800},           {"Down", kKeysPlain, VK_DOWN, 0x5000},
      {"Left", kKeysPlain, VK_LEFT, 0x4B00},       {"Right", kKeysPlain, VK_RIGHT, 0x4D00},
      {"Ctrl Up", kKeysCtrl, VK_UP, 0x8D00},       {"Ctrl Down", kKeysCtrl, VK_DOWN, 0x9100},
      {"Ctrl Left", kKeysCtrl, VK_LEFT, 0x7300},   {"Ctrl Right", kKeysCtrl, VK_RIGHT, 0x7400},
      {"Alt Up", kKeysAlt, VK_UP, 0x9800},         {"Alt Down", kKeysAlt, VK_DOWN, 0xA000},
      {"Alt Left", kKeysAlt, VK_LEFT, 0x9B00},     {"Alt Right", kKeysAlt, VK_RIGHT, 0x9D00},
      {"Insert", kKeysPlain, VK_INSERT, 0x5200},   {"Delete", kKeysPlain, VK_DELETE, 0x5300},
      {"Ctrl Insert", kKeysCtrl, VK_INSERT, 0x9200}, {"Ctrl Delete", kKeysCtrl, VK_DELETE, 0x9300},
      {"Alt Insert", kKeysAlt, VK_INSERT, 0xA200}, {"Alt Delete (unmapped)", kKeysAlt, VK_DELETE, 0xCA2E},
      {"Alt Q", kKeysAlt, 'Q', 0x1000},            {"Alt P", kKeysAlt, 'P', 0x1900},
      {"Alt A", kKeysAlt, 'A', 0x1E00},            {"Alt L", kKeysAlt, 'L', 0x2600},
      {"Alt Z", kKeysAlt, 'Z', 0x2C00},            {"Alt M", kKeysAlt, 'M', 0x3200},
      {"Alt D", kKeysAlt, 'D', 0x2000},            {"Ctrl Z", kKeysCtrl, 'Z', 0x1A},
      {"Alt 1", kKeysAlt, '1', 0x7800},            {"Alt 9", kKeysAlt, '9', 0x8000},
      {"Alt 0", kKeysAlt, '0', 0x8100},            {"Alt -", kKeysAlt, VK_OEM_MINUS, 0x8200},
      {"Alt =", kKeysAlt, VK_OEM_PLUS, 0x8300},    {"Space with Alt", kKeysAlt, VK_SPACE, 0x20},
      {"Space with Ctrl", kKeysCtrl, VK_SPACE, 0x20}, {"Space with Shift", kKeysShift, VK_SPACE, 0x20},
      {"Ctrl ]", kKeysCtrl, VK_OEM_6, 0x1D},       {"Ctrl ;", kKeysCtrl, VK_OEM_1, 0x1F},
      {"Ctrl \\", kKeysCtrl, VK_OEM_5, 0x1C},      {"Execute", kKeysPlain, VK_EXECUTE, 0xB011},
      {"Shift 0", kKeysShift, '0', ')'},           {"Shift 2", kKeysShift, '2', '@'},
      {"Shift 6", kKeysShift, '6', '^'},           {"Shift 9", kKeysShift, '9', '('},
      {"pad 0", kKeysPlain, VK_NUMPAD0, '0'},      {"pad 9", kKeysPlain, VK_NUMPAD9, '9'},
      {"pad *", kKeysPlain, VK_MULTIPLY, '*'},     {"pad +", kKeysPlain, VK_ADD, '+'},
      {"pad -", kKeysPlain, VK_SUBTRACT, '-'},     {"pad .", kKeysPlain, VK_DECIMAL, '.'},
      {"pad /", kKeysPlain, VK_DIVIDE, '/'},       {"Shift pad 1 (unmapped)", kKeysShift, VK_NUMPAD1, 0xCB61},
      {"Shift F11 (unmapped)", kKeysShift, VK_F11, 0xCB7A}, {"Alt Tab (unmapped)", kKeysAlt, VK_TAB, 0xCA09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(table.keys[c.array][c.key], c.expected);
  }
  // The OEM keys with their US characters, plain and shifted.
  const BYTE oem[] = {VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_3, VK_OEM_4, VK_OEM_6, VK_OEM_1,
                      VK_OEM_7,     VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_5};
  // Both strings run parallel to oem, so a key added there needs its character at the same place
  // in each. Index 3 is VK_OEM_4 with '[' and '{'.
  const std::string plain = "-=`[];',./\\";
  const std::string shifted = "_+~{}:\"<>?|";
  for (size_t i = 0; i < sizeof oem; ++i) {
    SCOPED_TRACE(plain.substr(i, 1));
    EXPECT_EQ(table.keys[kKeysPlain][oem[i]], static_cast<DWORD>(plain[i]));
    EXPECT_EQ(table.keys[kKeysShift][oem[i]], static_cast<DWORD>(shifted[i]));
  }
  // Ctrl with a letter gives its place in the alphabet: A is 1 and Z is 26, the 0x1A of the case
  // above.
  for (int letter = 0; letter < 26; ++letter) {
    EXPECT_EQ(table.keys[kKeysPlain]['A' + letter], static_cast<DWORD>('a' + letter));
    EXPECT_EQ(table.keys[kKeysShift]['A' + letter], static_cast<DWORD>('A' + letter));
    EXPECT_EQ(table.keys[kKeysCtrl]['A' + letter], static_cast<DWORD>(1 + letter));
  }
}

// Every table starts as the common defaults; the WEB table differs in its
// browser keys only.
TEST_F(KeyTranslationTest, TheWebTableAddsTheBrowserKeysAndNothingElse) {
  KeyTable defaults;
  Init_key_table(&defaults);
  const char* arrays[] = {"plain", "Shift", "Ctrl", "Alt"};
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    // The differences are collected as text and compared once per table, so a failure prints all
    // of them together.
    std::vector<std::string> differences;
    for (int array = 0; array < kKeyArrayCount; ++array) {
      for (int key = 0; key < kVirtualKeyCount; ++key) {
        if (g_KeyTables[scope].keys[array][key] == defaults.keys[array][key]) continue;
        char text[48];
        // An entry reads as modifier, virtual key and value, all in hexadecimal: "Ctrl 42=B101" is
        // Ctrl+B with the value 0xB101.
        std::snprintf(text, sizeof text, "%s %02X=%04X", arrays[array], key,
                      static_cast<unsigned>(g_KeyTables[scope].keys[array][key]));
        differences.push_back(text);
      }
    }
    // The order matters, because the vectors are compared item by item. The loops go through the
    // plain keys first and Ctrl later, by rising virtual key within each.
    const std::vector<std::string> expected =
        scope == kKeyScopeWeb
            ? std::vector<std::string>{"plain A6=B101", "plain A7=B102", "plain A8=B104", "plain A9=B105",
                                       "plain AC=B103", "Ctrl 42=B101",  "Ctrl 46=B102",  "Ctrl 48=B103",
                                       "Ctrl 52=B104",  "Ctrl 53=B105"}
            : std::vector<std::string>{};
    EXPECT_EQ(differences, expected) << "scope " << scope;
  }
  // The WEB table's own initialiser fills every entry, whatever was there.
  KeyTable web;
  // A filler that differs from the expected values exposes an entry that the initialiser skips.
  // Otherwise that entry would keep whatever the memory held.
  for (auto& array : web.keys) {
    for (DWORD& entry : array) entry = 0xDEAD;
  }
  Init_web_key_table(&web);
  int differing = 0;
  for (int array = 0; array < kKeyArrayCount; ++array) {
    for (int key = 0; key < kVirtualKeyCount; ++key)
      differing += web.keys[array][key] != g_KeyTables[kKeyScopeWeb].keys[array][key];
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(KeyTranslationTest, TheStartUpLoadPutsTheDefaultsBack) {
  // With the entries at zero, the values found afterwards must come from the load and cannot be
  // left over from SetUp.
  for (KeyTable& table : g_KeyTables) {
    for (auto& array : table.keys) {
      for (DWORD& entry : array) entry = 0;
    }
  }
  Load_keymap_files();
  Use({"WEB", EMULATION_WEB, -1, kKeyScopeWeb});
  // Ctrl+B is the browser's Back in the WEB table and the plain control code 0x02 in the HP table,
  // so the pair shows that the load restores the WEB additions and keeps them out of the other
  // table.
  EXPECT_EQ(Translate('B', kCtrl), kKeyBrowserBack);
  Use({"HP", EMULATION_VTHP, 0, kKeyScopeHp});
  EXPECT_EQ(Translate('B', kCtrl), 0x02u);
  EXPECT_EQ(Translate(VK_F13, 0), 0x5600u);
}

}  // namespace
