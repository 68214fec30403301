/*
 * Builds the lists that pair key names with key codes, one per emulation family plus a common and
 * a character list, and the names of the virtual keys. The KeyNameLists constructor fills the
 * lists from constant tables and patterns on the first call of Lists(), and they do not change
 * afterwards. The public lookups pick a list by family or terminal type and search it by id or by
 * code. Entries point into that one static object, so pointers handed out stay good for the rest
 * of the run. Virtual key names have a static table of their own, indexed by key.
 */
#include "shared/terminal/key_names.h"

#include "platform/core/format.h"
#include "platform/core/strings.h"
#include "shared/terminal/terminal_types.h"

namespace {

// Which family lists hold a row of the family table.
enum : BYTE {
  // Each bit is 1 shifted by the family's number, which lets BuildFamily make its filter from the
  // number alone. The numbers must stay below 8 to fit the BYTE.
  k5250 = 1 << kKeyNames5250,
  k3270 = 1 << kKeyNames3270,
  kVt100 = 1 << kKeyNamesVt100,
  kVt220 = 1 << kKeyNamesVt220,
  kHp = 1 << kKeyNamesHp,
  kWeb = 1 << kKeyNamesWeb,
  kIbm = k5250 | k3270,
  kVt = kVt100 | kVt220,
  kVtHp = kVt | kHp,
  kAll = kIbm | kVtHp | kWeb,
};

// A key whose code depends on the emulation has one row per code: Clear is 0x0003 in the 5250 list
// and 0x001B in the 3270 list, both with name number 0x0F. Tables that are added without a filter
// leave families at 0.
struct FamilyRow {
  int number;  // name number; 0: no id
  const char* name;
  BYTE families;
  KeyCode code;
  int32_t group;  // kKeyGroupFirst starts a group; kKeyGroupHidden hides the key
};

// The family lists in order, before the function keys (F1-F24) and the
// generated control keys. A name may have a row per code.
constexpr FamilyRow kFamilyRows[] = {
    {0x01, "Program Information", kAll, 0x1900, kKeyGroupFirst},
    {0x02, "Diagnostics", kAll, 0x2000, kKeyGroupSame},
    {0x03, "Keyclicks On/Off", kAll, 0x2500, kKeyGroupSame},
    {0x04, "Quiet Mode On/Off", kAll, 0x1000, kKeyGroupSame},
    {0x05, "Message Recall", kIbm, 0x3200, kKeyGroupSame},
    {0x06, "Free Cursor Mode", kIbm, 0x2100, kKeyGroupSame},
    {0x0A, "VT/HP Terminal Setup", kVtHp, 0x2F00, kKeyGroupSame},
    {0x07, "Close Session", kAll, 0x1400, kKeyGroupSame},
    {0x08, "Previous Session", kAll, 0x8200, kKeyGroupSame},
    {0x09, "Next Session", kAll, 0x8300, kKeyGroupSame},
    {0x7A, "Host Profiles Config", kAll, 0x1300, kKeyGroupSame},
    {0x7B, "Terminal Config", kAll, 0x2E00, kKeyGroupSame},
    {0x7C, "Current Config", kAll, kKeyCurrentConfig, kKeyGroupSame},

    {0x0B, "Attention", kIbm, 0x0001, kKeyGroupFirst},
    {0x0F, "Clear", k5250, 0x0003, kKeyGroupSame},
    {0x0F, "Clear", k3270, 0x001B, kKeyGroupSame},
    {0x11, "Clear EOF", k3270, 0x000F, kKeyGroupSame},
    {0x10, "Clear Display", kHp, 0x5700, kKeyGroupSame},
    {0x12, "Clear Line", kHp, 0x5600, kKeyGroupSame},
    {0x13, "Delete", kIbm | kVt | kWeb, kKeyDelete, kKeyGroupSame},
    {0x14, "Delete Char", kHp, 0x4F00, kKeyGroupSame},
    {0x15, "Delete Char With Wrap", kHp, 0x5900, kKeyGroupSame},
    {0x16, "Delete Line", kHp, 0x4700, kKeyGroupSame},
    {0x17, "Dup", kIbm, 0x4F00, kKeyGroupSame},
    {0x18, "Enter/Send", k5250, kKeyLineFeed, kKeyGroupSame},
    {0x18, "Enter/Send", k3270, kKeyEnter, kKeyGroupSame},
    {0x18, "Enter", kVtHp | kWeb, kKeyEnter, kKeyGroupSame},
    {0x19, "Erase Input", kIbm, 0x0005, kKeyGroupSame},
    {0x1A, "Escape", kVtHp | kWeb, kKeyEscape, kKeyGroupSame},
    {0x1B, "Field Exit", k5250, 0x000D, kKeyGroupSame},
    {0x1C, "Field Mark", k3270, 0x0006, kKeyGroupSame},
    {0x1D, "Field Minus", k5250, 0x7600, kKeyGroupSame},
    {0x79, "Field Plus", k5250, 0x8400, kKeyGroupSame},
    {0x1E, "Find", kVt220, 0x4700, kKeyGroupSame},
    {0x1F, "Hard Terminal Reset", kVtHp, 0x2300, kKeyGroupSame},
    {0x20, "Help", k5250, 0x0007, kKeyGroupSame},
    {0x21, "Home", kIbm, kKeyHome, kKeyGroupSame},
    {0x22, "Insert", kIbm, kKeyInsert, kKeyGroupSame},
    {0x23, "Insert Char", kHp, 0x5300, kKeyGroupSame},
    {0x24, "Insert Char With Wrap", kHp, 0x5800, kKeyGroupSame},
    {0x25, "Insert Here", kVt220, 0x5200, kKeyGroupSame},
    {0x26, "Insert Line", kHp, 0x5200, kKeyGroupSame},
    {0x27, "Line Feed", kVt, kKeyLineFeed, kKeyGroupSame},
    {0x28, "Next Screen", kVt220 | kHp, 0x5100, kKeyGroupSame},
    {0x29, "Prev Screen", kVt220 | kHp, 0x4900, kKeyGroupSame},
    {0x2A, "Print", k5250, 0x0010, kKeyGroupSame},
    {0x2B, "Remove", kVt220, 0x5300, kKeyGroupSame},
    {0x2C, "Reset", k5250, 0x001B, kKeyGroupSame},
    {0x2C, "Reset", k3270, 0x0012, kKeyGroupSame},
    {0x2E, "Roll Up", k5250, 0x4900, kKeyGroupSame},
    {0x2F, "Roll Down", k5250, 0x5100, kKeyGroupSame},
    {0x30, "Scroll Down", kHp, 0x5A00, kKeyGroupSame},
    {0x31, "Scroll Up", kHp, 0x5B00, kKeyGroupSame},
    {0x32, "Select", kVt220, 0x4F00, kKeyGroupSame},
    {0x33, "Soft Terminal Reset", kVt220 | kHp, 0x1F00, kKeyGroupSame},
    {0x35, "System Request", kIbm, 0x0013, kKeyGroupSame},
    {0x3B, "PA1", k3270, kKeyPa1, kKeyGroupSame},
    {0x3C, "PA2", k3270, kKeyPa2, kKeyGroupSame},
    {0x3D, "PA3", k3270, kKeyPa3, kKeyGroupSame},

    {0x0C, "Backspace", kAll, kKeyBackspace, kKeyGroupFirst},
    {0x0D, "Backtab", kAll, kKeyBacktab, kKeyGroupSame},
    {0x36, "Tab", kAll, kKeyTab, kKeyGroupSame},
    {0x37, "Cursor Left", kAll, kKeyLeft, kKeyGroupSame},
    {0x38, "Cursor Right", kAll, kKeyRight, kKeyGroupSame},
    {0x39, "Cursor Up", kAll, kKeyUp, kKeyGroupSame},
    {0x3A, "Cursor Down", kAll, kKeyDown, kKeyGroupSame},
    {0x7D, "Scroll Up", kIbm, 0x9800, kKeyGroupSame},
    {0x7E, "Scroll Down", kIbm, 0xA000, kKeyGroupSame},
    {0x7F, "Scroll Left", kIbm, 0x9B00, kKeyGroupSame},
    {0x80, "Scroll Right", kIbm, 0x9D00, kKeyGroupSame},
};

// Function keys and control letters take consecutive numbers, so the number is found by addition:
// F12 is 0x3E + 11 = 0x49. The two runs touch, F24 at 0x55 and Ctrl-A at 0x56, so the first cannot
// grow.
constexpr int kFirstFunctionKeyNumber = 0x3E;  // F1; F24 is 0x55
constexpr int kFirstCtrlLetterNumber = 0x56;   // Ctrl-A; Ctrl-Z is 0x6F

// The last function key of each family list.
constexpr int kLastFunctionKey[] = {24, 24, 4, 20, 8, 24};

// The control keys of the VT and HP lists after Ctrl-Z.
constexpr FamilyRow kCtrlSymbolRows[] = {
    {0x70, "Ctrl-\\", kVtHp, 0x001C, kKeyGroupSame},
    {0x71, "Ctrl-]", kVtHp, 0x001D, kKeyGroupSame},
    {0x72, "Ctrl-^", kVtHp, 0x001E, kKeyGroupHidden},
    {0x73, "Ctrl-;", kVtHp, 0x001F, kKeyGroupSame},
};

constexpr FamilyRow kBrowserRows[] = {
    {0x74, "Browser Back", kWeb, kKeyBrowserBack, kKeyGroupFirst},
    {0x75, "Browser Forward", kWeb, kKeyBrowserForward, kKeyGroupSame},
    {0x76, "Browser Home", kWeb, kKeyBrowserHome, kKeyGroupSame},
    {0x77, "Browser Refresh", kWeb, kKeyBrowserRefresh, kKeyGroupSame},
    {0x78, "Browser Stop", kWeb, kKeyBrowserStop, kKeyGroupSame},
};

// The common list, in its order, before F1-F24 and "Ignore".
constexpr FamilyRow kCommonRows[] = {
    {0, "* Ctrl", 0, kKeyPseudoCtrl, kKeyGroupHidden},
    {0, "* Alt", 0, kKeyPseudoAlt, kKeyGroupHidden},
    {0, "* Shift", 0, kKeyPseudoShift, kKeyGroupHidden},
    {0x01, "Program Information", 0, 0x1900, kKeyGroupFirst},
    {0x02, "Diagnostics", 0, 0x2000, kKeyGroupSame},
    {0x03, "Keyclicks On/Off", 0, 0x2500, kKeyGroupSame},
    {0x04, "Quiet Mode On/Off", 0, 0x1000, kKeyGroupSame},
    {0x0A, "VT/HP Terminal Setup", 0, 0x2F00, kKeyGroupHidden},
    {0x07, "Close Session", 0, 0x1400, kKeyGroupSame},
    {0x7A, "Host Profiles Config", 0, 0x1300, kKeyGroupSame},
    {0x7B, "Terminal Config", 0, 0x2E00, kKeyGroupSame},
    {0x05, "Message Recall", 0, 0x3200, kKeyGroupHidden},
    {0x06, "Free Cursor Mode", 0, 0x2100, kKeyGroupHidden},
    {0x08, "Previous Session", 0, 0x8200, kKeyGroupSame},
    {0x09, "Next Session", 0, 0x8300, kKeyGroupSame},
    {0x7C, "Current Config", 0, kKeyCurrentConfig, kKeyGroupSame},
    {0x0C, "Backspace", 0, kKeyBackspace, kKeyGroupFirst},
    {0x0D, "Backtab", 0, kKeyBacktab, kKeyGroupSame},
    {0x13, "Delete", 0, kKeyDelete, kKeyGroupSame},
    {0x18, "Enter", 0, kKeyEnter, kKeyGroupSame},
    {0x1A, "Escape", 0, kKeyEscape, kKeyGroupSame},
    {0x36, "Tab", 0, kKeyTab, kKeyGroupSame},
    {0x37, "Cursor Left", 0, kKeyLeft, kKeyGroupSame},
    {0x38, "Cursor Right", 0, kKeyRight, kKeyGroupSame},
    {0x39, "Cursor Up", 0, kKeyUp, kKeyGroupSame},
    {0x3A, "Cursor Down", 0, kKeyDown, kKeyGroupSame},
    {0, "End", 0, kKeyEnd, kKeyGroupSame},
    {0, "Home", 0, kKeyHome, kKeyGroupSame},
    {0, "Insert", 0, kKeyInsert, kKeyGroupSame},
    {0, "Page Down", 0, kKeyPageDown, kKeyGroupSame},
    {0, "Page Up", 0, kKeyPageUp, kKeyGroupSame},
};

// The ASCII punctuation of the character list.
constexpr FamilyRow kPunctuationRows[] = {
    {0, "Space", 0, 0x20, kKeyGroupFirst},
    {0, "! - Exclamation Point", 0, '!', kKeyGroupSame},
    {0, "\" - Quotation Mark", 0, '"', kKeyGroupSame},
    {0, "# - Number Sign", 0, '#', kKeyGroupSame},
    {0, "$ - Dollar Sign", 0, '$', kKeyGroupSame},
    {0, "% - Percent Sign", 0, '%', kKeyGroupSame},
    {0, "& - Ampersand", 0, '&', kKeyGroupSame},
    {0, "' - Apostrophe", 0, '\'', kKeyGroupSame},
    {0, "( - Left Parenthesis", 0, '(', kKeyGroupSame},
    {0, ") - Right Parenthesis", 0, ')', kKeyGroupSame},
    {0, "* - Asterisk", 0, '*', kKeyGroupSame},
    {0, "+ - Plus Sign", 0, '+', kKeyGroupSame},
    {0, ", - Comma", 0, ',', kKeyGroupSame},
    {0, "- - Hyphen", 0, '-', kKeyGroupSame},
    {0, ". - Period", 0, '.', kKeyGroupSame},
    {0, "/ - Slash", 0, '/', kKeyGroupSame},
    {0, ": - Colon", 0, ':', kKeyGroupSame},
    {0, "; - Semicolon", 0, ';', kKeyGroupSame},
    {0, "< - Less-Than Sign", 0, '<', kKeyGroupSame},
    {0, "= - Equals Sign", 0, '=', kKeyGroupSame},
    {0, "> - Greater-Than Sign", 0, '>', kKeyGroupSame},
    {0, "? - Question Mark", 0, '?', kKeyGroupSame},
    {0, "@ - At Sign", 0, '@', kKeyGroupSame},
    {0, "[ - Left Square Bracket", 0, '[', kKeyGroupSame},
    {0, "\\ - Backslash", 0, '\\', kKeyGroupSame},
    {0, "] - Right Square Bracket", 0, ']', kKeyGroupSame},
    {0, "^ - Caret", 0, '^', kKeyGroupSame},
    {0, "_ - Underscore", 0, '_', kKeyGroupSame},
    {0, "` - Grave Accent", 0, '`', kKeyGroupSame},
    {0, "{ - Left Curly Bracket", 0, '{', kKeyGroupSame},
    {0, "| - Vertical Bar", 0, '|', kKeyGroupSame},
    {0, "} - Right Curly Bracket", 0, '}', kKeyGroupSame},
    {0, "~ - Tilde", 0, '~', kKeyGroupSame},
};

// The special characters and the client commands at the end of the
// character list.
constexpr FamilyRow kSpecialRows[] = {
    {0, "Ctrl-Backspace", 0, kKeyCtrlBackspace, kKeyGroupFirst},
    {0, "Euro Sign (U+20AC)", 0, kKeyEuroSign, kKeyGroupSame},
    {0, "Pound Sign (U+00A3)", 0, kKeyPoundSign, kKeyGroupSame},
    {0, "Yen Sign (U+00A5)", 0, kKeyYenSign, kKeyGroupSame},
    {0, "Currency Sign (U+00A4)", 0, kKeyCurrencySign, kKeyGroupSame},
    {0, "Cents (U+00A2)", 0, kKeyCentSign, kKeyGroupSame},
    {0, "Bracket (U+00AC)", 0, kKeyNotSign, kKeyGroupHidden},
    {0, "Vertical Bar (U+2502)", 0, kKeyBoxVerticalLine, kKeyGroupHidden},
    {0, "Default Scanner", 0, kKeyDefaultScanner, kKeyGroupHidden},
    {0, "Caps Lock Toggle", 0, kKeyCapsLockToggle, kKeyGroupHidden},
    {0, "Caps Lock Set", 0, kKeyCapsLockSet, kKeyGroupHidden},
    {0, "Caps Lock Clear", 0, kKeyCapsLockClear, kKeyGroupHidden},
    {0, "Calibrate Microphone", 0, kKeyCalibrateMicrophone, kKeyGroupHidden},
    {0, "Rotate Screen", 0, kKeyRotateScreen, kKeyGroupHidden},
    {0, "Restart Scanner", 0, kKeyRestartScanner, kKeyGroupHidden},
    {0, "Scanner Beam On", 0, kKeyScannerBeamOn, kKeyGroupHidden},
    {0, "Scanner Beam Off", 0, kKeyScannerBeamOff, kKeyGroupHidden},
    {0, "Emul Kbd Show", 0, kKeyEmulKbdShow, kKeyGroupHidden},
    {0, "Emul Kbd Hide", 0, kKeyEmulKbdHide, kKeyGroupHidden},
    {0, "Emul Kbd Toggle", 0, kKeyEmulKbdToggle, kKeyGroupHidden},
    {0, "Num Kbd Show", 0, kKeyNumKbdShow, kKeyGroupHidden},
    {0, "Num Kbd Hide", 0, kKeyNumKbdHide, kKeyGroupHidden},
    {0, "Num Kbd Toggle", 0, kKeyNumKbdToggle, kKeyGroupHidden},
    {0, "SIP Kbd Show", 0, kKeySipKbdShow, kKeyGroupHidden},
    {0, "SIP Kbd Hide", 0, kKeySipKbdHide, kKeyGroupHidden},
    {0, "SIP Kbd Toggle", 0, kKeySipKbdToggle, kKeyGroupHidden},
    {0, "Current Config", 0, kKeyCurrentConfig, kKeyGroupHidden},
    {0, "System Volume Up", 0, kKeySystemVolumeUp, kKeyGroupHidden},
    {0, "System Volume Down", 0, kKeySystemVolumeDown, kKeyGroupHidden},
    {0, "Wave Volume Up", 0, kKeyWaveVolumeUp, kKeyGroupHidden},
    {0, "Wave Volume Down", 0, kKeyWaveVolumeDown, kKeyGroupHidden},
    {0, "Scanner Clipboard Paste", 0, kKeyScannerClipboardPaste, kKeyGroupHidden},
};

// Names made from a pattern and a letter or number ("F12", "Ctrl-Q",
// "Upper-Case Q"), kept for the whole run.
constexpr int kMadeNameCount = 24 + 26 + 10 + 26 + 26 + 10;
// Includes the terminating zero; the longest patterns, such as Lower-Case Q, take 12 characters.
constexpr size_t kMadeNameSize = 16;

// Add drops what does not fit. The character list is the longest, with 26 + 26 + 10 + 33 + 10 + 32
// = 137 entries, which leaves room for 23 more.
constexpr int kMaxListEntries = 160;

struct ListStore {
  KeyNameEntry entries[kMaxListEntries];
  int count = 0;
  bool groupPending = false;
};

// Owns the texts, the entries and the list headers that point at them. Because those pointers lead
// into the object itself, a copy would still refer to the first object.
class KeyNameLists {
 public:
  // The order matters: the shared names are made first because the Build functions store their
  // pointers, and the list headers last because they take each store's final count.
  KeyNameLists() {
    for (int number = 1; number <= 24; ++number) functionKeys_[number - 1] = MakeName("F%d", number);
    for (int letter = 0; letter < 26; ++letter) ctrlLetters_[letter] = MakeName("Ctrl-%c", 'A' + letter);
    for (int digit = 0; digit <= 9; ++digit) ctrlDigits_[digit] = MakeName("Ctrl-%d", digit);
    // Relies on the emulation families being numbered from 0 up to kKeyNamesCommon;
    // kLastFunctionKey is indexed by the same number.
    for (int family = 0; family < kKeyNamesCommon; ++family) BuildFamily(static_cast<KeyNameFamily>(family));
    BuildCommon();
    BuildCharacters();
    static const char* const kLabels[kKeyNameFamilyCount] = {"5250", "3270", "VT100", "VT220",
                                                            "HP",   "WEB",  "Common", "Characters"};
    for (int family = 0; family < kKeyNameFamilyCount; ++family) {
      lists_[family] = {static_cast<KeyNameFamily>(family), kLabels[family], stores_[family].entries,
                        stores_[family].count};
    }
  }
  const KeyNameList& List(KeyNameFamily family) const { return lists_[family]; }

 private:
  const char* MakeName(const char* format, int value) {
    // kMadeNameCount is the exact sum of the patterns in use. A pattern added without raising it
    // would leave the names made last, the digits of the character list, empty.
    if (madeNames_ >= kMadeNameCount) return "";
    char* name = names_[madeNames_++];
    qx_snprintf(name, kMadeNameSize, format, value);
    return name;
  }

  // A pending group start overrides the group passed in and is used up by the first entry that is
  // not hidden. A hidden entry leaves it pending, so the break is not lost on a key that does not
  // show.
  static void Add(ListStore* store, DWORD id, const char* name, KeyCode code, int32_t group) {
    if (store->count >= kMaxListEntries) return;
    if (store->groupPending && group != kKeyGroupHidden) {
      group = kKeyGroupFirst;
      store->groupPending = false;
    }
    store->entries[store->count++] = {id, name, code, group};
  }
  static void AddRow(ListStore* store, const FamilyRow& row) {
    // Number 0 must stay id 0 and not pass through Key_name_id, since id 0 marks an entry that
    // cannot be found by id.
    Add(store, row.number ? Key_name_id(row.number) : 0, row.name, row.code, row.group);
  }
  // Rows of a group that a list may lack: its first present row starts the
  // group.
  template <size_t N>
  static void AddRows(ListStore* store, const FamilyRow (&rows)[N], BYTE family) {
    for (const FamilyRow& row : rows) {
      // Noted even when this row is filtered out. Attention opens the second group but belongs
      // only to the 5250 and 3270 lists, so in the VT100 list the start passes to Delete and in
      // the HP list to Clear Display.
      if (row.group == kKeyGroupFirst) store->groupPending = true;
      // A family of 0 takes every row, for the tables that carry no family bits.
      if (!family || (row.families & family)) AddRow(store, row);
    }
  }
  // The name numbers run on without a gap, but the codes do not: F10 gives 0x4400 and F11 gives
  // 0x5400. last must not exceed 24, the size of functionKeys_.
  void AddFunctionKeys(ListStore* store, int last) {
    store->groupPending = true;
    for (int number = 1; number <= last; ++number)
      Add(store, Key_name_id(kFirstFunctionKeyNumber + number - 1), functionKeys_[number - 1], Function_key(number),
          kKeyGroupSame);
  }

  void BuildFamily(KeyNameFamily family) {
    ListStore* store = &stores_[family];
    const BYTE bit = static_cast<BYTE>(1 << family);
    AddRows(store, kFamilyRows, bit);
    // The limit also keeps codes apart. The HP list stops at F8; with F13 in it, code 0x5600 would
    // stand for both that key and Clear Line.
    AddFunctionKeys(store, kLastFunctionKey[family]);
    if (bit & kVtHp) {
      store->groupPending = true;
      // Ctrl-A to Ctrl-Z have the codes 1 to 26. Some repeat the code of a table row: Ctrl-H is 8
      // like Backspace, and Ctrl-M is 13 like Enter.
      for (int letter = 0; letter < 26; ++letter)
        Add(store, Key_name_id(kFirstCtrlLetterNumber + letter), ctrlLetters_[letter], static_cast<KeyCode>(1 + letter),
            kKeyGroupSame);
      // None of these rows starts a group, so they continue the one the letters opened.
      AddRows(store, kCtrlSymbolRows, bit);
    }
    if (bit & kWeb) {
      AddRows(store, kBrowserRows, bit);
      AddCtrlDigits(store);
    }
  }
  void AddCtrlDigits(ListStore* store) {
    store->groupPending = true;
    // A digit's virtual key equals its ASCII code, so Ctrl-5 is 0xCC00 + 0x35 = 0xCC35, the code
    // of an unmapped key that came with Ctrl. These entries have id 0 and are found by code only.
    for (int digit = 0; digit <= 9; ++digit)
      Add(store, 0, ctrlDigits_[digit], static_cast<KeyCode>(kKeyUnmappedCtrl + '0' + digit), kKeyGroupSame);
  }

  void BuildCommon() {
    ListStore* store = &stores_[kKeyNamesCommon];
    AddRows(store, kCommonRows, 0);
    AddFunctionKeys(store, 24);
    // Gives code 0 a name, so Find_key_name_by_code answers this entry for kKeyNone in the common
    // list instead of null.
    Add(store, 0, "Ignore", kKeyNone, kKeyGroupHidden);
  }

  // Every entry here has id 0, even Current Config, which has an id in other lists, so this list
  // can be searched by code only. The generated runs set groupPending by hand, while the two
  // tables bring their own group starts.
  void BuildCharacters() {
    ListStore* store = &stores_[kKeyNamesCharacters];
    store->groupPending = true;
    // The name shows the capital in both loops and only the code differs: 0x71 for Lower-Case Q,
    // 0x51 for Upper-Case Q.
    for (int letter = 0; letter < 26; ++letter)
      Add(store, 0, MakeName("Lower-Case %c", 'A' + letter), static_cast<KeyCode>('a' + letter), kKeyGroupSame);
    store->groupPending = true;
    for (int letter = 0; letter < 26; ++letter)
      Add(store, 0, MakeName("Upper-Case %c", 'A' + letter), static_cast<KeyCode>('A' + letter), kKeyGroupSame);
    store->groupPending = true;
    for (int digit = 0; digit <= 9; ++digit)
      Add(store, 0, MakeName("Digit %d", digit), static_cast<KeyCode>('0' + digit), kKeyGroupSame);
    AddRows(store, kPunctuationRows, 0);
    AddCtrlDigits(store);
    AddRows(store, kSpecialRows, 0);
  }

  char names_[kMadeNameCount][kMadeNameSize] = {};
  int madeNames_ = 0;
  // Names several lists share.
  const char* functionKeys_[24] = {};
  const char* ctrlLetters_[26] = {};
  const char* ctrlDigits_[10] = {};
  ListStore stores_[kKeyNameFamilyCount];
  KeyNameList lists_[kKeyNameFamilyCount] = {};
};

// The local static is built on the first call, even when several threads arrive together. Only a
// reference leaves, so the pointers inside keep leading to the live object.
const KeyNameLists& Lists() {
  static const KeyNameLists lists;
  return lists;
}

// The key-map names of the virtual keys.
struct VirtualKeyName {
  BYTE key;
  const char* name;
};
// A key without a row or a pattern, such as 0x07, keeps a null name, and Format_virtual_key_name
// writes it as a hex number instead.
constexpr VirtualKeyName kVirtualKeyNames[] = {
    {0x01, "LBUTTON"},     {0x02, "RBUTTON"},       {0x03, "CANCEL"},        {0x04, "MBUTTON"},
    {0x08, "BACK"},        {0x09, "TAB"},           {0x0C, "CLEAR"},         {0x0D, "RETURN"},
    {0x10, "SHIFT"},       {0x11, "CONTROL"},       {0x12, "MENU"},          {0x13, "PAUSE"},
    {0x14, "CAPITAL"},     {0x15, "KANA"},          {0x17, "JUNJA"},         {0x18, "FINAL"},
    {0x19, "KANJI"},       {0x1B, "ESCAPE"},        {0x1C, "CONVERT"},       {0x1D, "NONCONVERT"},
    {0x1E, "ACCEPT"},      {0x1F, "MODECHANGE"},    {0x20, "SPACE"},         {0x21, "PAGE_UP"},
    {0x22, "PAGE_DOWN"},   {0x23, "END"},           {0x24, "HOME"},          {0x25, "LEFT"},
    {0x26, "UP"},          {0x27, "RIGHT"},         {0x28, "DOWN"},          {0x29, "SELECT"},
    {0x2A, "PRINT"},       {0x2B, "EXECUTE"},       {0x2C, "SNAPSHOT"},      {0x2D, "INSERT"},
    {0x2E, "DELETE"},      {0x2F, "HELP"},          {0x5B, "LWIN"},          {0x5C, "RWIN"},
    {0x5D, "APPS"},        {0x5F, "SLEEP"},         {0x6A, "MULTIPLY"},      {0x6B, "ADD"},
    {0x6C, "SEPARATOR"},   {0x6D, "SUBTRACT"},      {0x6E, "DECIMAL"},       {0x6F, "DIVIDE"},
    {0x90, "NUMLOCK"},     {0x91, "SCROLL"},        {0xA0, "LSHIFT"},        {0xA1, "RSHIFT"},
    {0xA2, "LCONTROL"},    {0xA3, "RCONTROL"},      {0xA4, "LMENU"},         {0xA5, "RMENU"},
    {0xA6, "BROWSER_BACK"}, {0xA7, "BROWSER_FORWARD"}, {0xA8, "BROWSER_REFRESH"}, {0xA9, "BROWSER_STOP"},
    {0xAA, "BROWSER_SEARCH"}, {0xAB, "BROWSER_FAVORITES"}, {0xAC, "BROWSER_HOME"}, {0xAD, "VOLUME_MUTE"},
    {0xAE, "VOLUME_DOWN"}, {0xAF, "VOLUME_UP"},     {0xB0, "MEDIA_NEXT_TRACK"}, {0xB1, "MEDIA_PREV_TRACK"},
    {0xB2, "MEDIA_STOP"},  {0xB3, "MEDIA_PLAY_PAUSE"}, {0xB4, "LAUNCH_MAIL"}, {0xB5, "LAUNCH_MEDIA_SELECT"},
    {0xB6, "LAUNCH_APP1"}, {0xB7, "LAUNCH_APP2"},   {0xBA, "SEMICOLON"},     {0xBB, "EQUAL"},
    {0xBC, "COMMA"},       {0xBD, "HYPHEN"},        {0xBE, "PERIOD"},        {0xBF, "SLASH"},
    {0xC0, "BACKQUOTE"},   {0xDB, "LBRACKET"},      {0xDC, "BACKSLASH"},     {0xDD, "RBRACKET"},
    {0xDE, "APOSTROPHE"},  {0xE5, "PROCESSKEY"},
    {0xE7, "PACKET"},      {0xEB, "OEM_PA1"},       {0xEC, "OEM_PA2"},       {0xED, "OEM_PA3"},
    {0xF6, "ATTN"},        {0xF7, "CRSEL"},         {0xF8, "EXSEL"},         {0xF9, "EREOF"},
    {0xFA, "PLAY"},        {0xFB, "ZOOM"},          {0xFC, "NONAME"},        {0xFD, "PA1"},
    {0xFE, "OEM_CLEAR"},
};

// Digits, letters, the numeric pad and the function keys are named by
// pattern.
class VirtualKeyNames {
 public:
  // The generated ranges touch no key of the table, so the order of the steps does not matter now.
  // A row added for a digit, letter, numeric pad or function key would be overwritten here.
  VirtualKeyNames() {
    for (const VirtualKeyName& entry : kVirtualKeyNames) names_[entry.key] = entry.name;
    // The virtual keys of digits and letters equal their ASCII codes, so key serves both as the
    // index and as the character printed.
    for (int key = '0'; key <= '9'; ++key) Name(key, "%c", key);
    for (int key = 'A'; key <= 'Z'; ++key) Name(key, "%c", key);
    for (int digit = 0; digit <= 9; ++digit) Name(VK_NUMPAD0 + digit, "NUMPAD_%d", digit);
    for (int number = 1; number <= 24; ++number) Name(VK_F1 + number - 1, "F%d", number);
  }
  const char* operator[](BYTE key) const { return names_[key]; }

 private:
  void Name(int key, const char* format, int value) {
    // Twelve bytes hold the longest text, NUMPAD_ and a digit, with its terminator. names_ then
    // points into this same object, so a copy would keep using the first object's texts.
    qx_snprintf(made_[key], sizeof made_[key], format, value);
    names_[key] = made_[key];
  }
  const char* names_[kVirtualKeyCount] = {};
  char made_[kVirtualKeyCount][12] = {};
};

}  // namespace

const KeyNameList& Key_name_list(KeyNameFamily family) {
  // An unknown family gets the common list, so the caller has a list to search in every case.
  if (family < 0 || family >= kKeyNameFamilyCount) family = kKeyNamesCommon;
  return Lists().List(family);
}

// Types 0 to 9 take the 5250 names and 10 to 17 the 3270 names. Above that, 18 is HP, 21 is VT100
// and kWebTerminalType is WEB, and every other valid index falls to VT220, as a newly added type
// would too. An index out of range gives null, unlike Key_name_list, so the result must be tested
// before use.
const KeyNameList* Key_name_list_for_terminal_type(int terminalTypeIndex) {
  if (terminalTypeIndex < 0 || terminalTypeIndex >= kTerminalTypeCount) return nullptr;
  if (terminalTypeIndex <= 9) return &Key_name_list(kKeyNames5250);
  if (terminalTypeIndex <= 17) return &Key_name_list(kKeyNames3270);
  switch (terminalTypeIndex) {
    case 18:
      return &Key_name_list(kKeyNamesHp);
    case 21:
      return &Key_name_list(kKeyNamesVt100);
    case kWebTerminalType:
      return &Key_name_list(kKeyNamesWeb);
    default:
      return &Key_name_list(kKeyNamesVt220);
  }
}

const KeyNameEntry* Find_key_name_by_id(const KeyNameList& list, DWORD id) {
  // Many entries share id 0, and without this test the first of them would be returned as a match.
  if (!id) return nullptr;
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i].id == id) return &list.entries[i];
  }
  return nullptr;
}

// Codes are not unique within a list and the first entry wins: 0x0008 in the VT100 list gives
// Backspace and not Ctrl-H, because the table rows are added before the control letters. Hidden
// entries are found as well.
const KeyNameEntry* Find_key_name_by_code(const KeyNameList& list, KeyCode code) {
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i].code == code) return &list.entries[i];
  }
  return nullptr;
}

// The result is null for a key without a name, so a caller that prints it has to test it first.
const char* Virtual_key_name(BYTE key) {
  static const VirtualKeyNames names;
  return names[key];
}

// Key 0x41 gives A, and key 0x07, which has no name, gives Key 0x07. That text needs 9 bytes with
// its terminator; with a size of 8 the answer is false and the buffer holds an empty string.
bool Format_virtual_key_name(BYTE key, char* buffer, size_t size) {
  if (!buffer || !size) return false;
  const char* name = Virtual_key_name(key);
  const int length = name ? qx_snprintf(buffer, size, "%s", name) : qx_snprintf(buffer, size, "Key 0x%02X", key);
  // A length equal to size leaves no room for the terminator. The cut text is thrown away because
  // it could name another key: F12 in a buffer of 3 would read F1.
  if (length < 0 || static_cast<size_t>(length) >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}
