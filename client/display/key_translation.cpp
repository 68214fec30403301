/*
 * Turns a virtual key and its modifier bits into a table entry, and an entry into what gets
 * delivered. The Init functions fill the global tables from the constant lists below.
 * TranslateVirtualKey asks Get_key_tables for the table in force, picks one of its four arrays by
 * modifier and reads a single entry; Key_delivery_for then sorts such an entry into a character, a
 * key code or nothing. The tables fill themselves on first use, and another Init_all_key_tables
 * puts every entry back to its default. While g_KeyTestChoice.running is set, the active session
 * has no say in the choice.
 */
#include "client/display/key_translation.h"

#include "client/emulation/vt_screen.h"
#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/session.h"

KeyTable g_KeyTables[kKeyScopeCount];
KeyTableTestChoice g_KeyTestChoice;
DWORD g_dwDeviceStickyKeys = 0;

namespace {

// A key that comes before the start-up load still finds the defaults.
bool g_bKeyTablesFilled = false;

// One exception to the general fill. The key is a BYTE, so it cannot index past the 256 entries of
// an array.
struct KeyOverride {
  BYTE key;
  DWORD value;
};

// Must stay in the order of KeyArray. The virtual key is added to the base, so an unmapped entry
// still tells which key and which modifier it came from.
constexpr DWORD kUnmappedBase[kKeyArrayCount] = {kKeyUnmappedPlain, kKeyUnmappedShift, kKeyUnmappedCtrl,
                                                 kKeyUnmappedAlt};

// The US layout's OEM keys, their characters and their shifted characters.
constexpr BYTE kOemKeys[] = {VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_3, VK_OEM_4, VK_OEM_6, VK_OEM_1,
                             VK_OEM_7,     VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_5};
// Matched to kOemKeys by position: index 2 is VK_OEM_3, which gives ` plain and ~ with Shift.
constexpr char kOemPlain[] = "-=`[];',./\\";
constexpr char kOemShifted[] = "_+~{}:\"<>?|";
// The + 1 is the terminating zero of the strings. A key added without both of its characters stops
// the build instead of shifting the pairs.
static_assert(sizeof kOemKeys + 1 == sizeof kOemPlain && sizeof kOemPlain == sizeof kOemShifted);
// Shift and the digit keys 0-9.
constexpr char kDigitsShifted[] = ")!@#$%^&*(";

// The PC scan codes of the letter keys, row by row.
struct LetterRow {
  const char* letters;
  // The codes run on along the row: T is at index 4 of the first row, so it gets 0x10 + 4 = 0x14.
  BYTE firstScanCode;
};
constexpr LetterRow kLetterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

constexpr KeyOverride kPlainKeys[] = {
    {VK_SPACE, ' '},      {VK_ESCAPE, kKeyEscape},  {VK_TAB, kKeyTab},         {VK_RETURN, kKeyEnter},
    {VK_BACK, kKeyBackspace},                       {VK_PRIOR, kKeyPageUp},    {VK_NEXT, kKeyPageDown},
    {VK_HOME, kKeyHome},  {VK_END, kKeyEnd},        {VK_RIGHT, kKeyRight},     {VK_UP, kKeyUp},
    {VK_DOWN, kKeyDown},  {VK_LEFT, kKeyLeft},      {VK_DELETE, kKeyDelete},   {VK_INSERT, kKeyInsert},
    {VK_EXECUTE, kKeyEmulationEnter},               {VK_MULTIPLY, '*'},        {VK_ADD, '+'},
    {VK_SUBTRACT, '-'},   {VK_DECIMAL, '.'},        {VK_DIVIDE, '/'},
};

// A key not set here or by the loops of Init_key_table, such as Shift+Backspace, keeps its
// unmapped code.
constexpr KeyOverride kShiftKeys[] = {
    {VK_SPACE, ' '},
    {VK_TAB, kKeyBacktab},
};

constexpr KeyOverride kCtrlKeys[] = {
    {VK_SPACE, ' '},         {VK_OEM_6, 0x1D},        {VK_OEM_1, 0x1F},        {VK_OEM_5, 0x1C},
    {VK_RETURN, kKeyLineFeed},                        {VK_PRIOR, 0x8400},      {VK_NEXT, 0x7600},
    {VK_HOME, 0x7700},       {VK_END, 0x7500},        {VK_RIGHT, 0x7400},      {VK_UP, 0x8D00},
    {VK_DOWN, 0x9100},       {VK_LEFT, 0x7300},       {VK_INSERT, 0x9200},     {VK_DELETE, 0x9300},
    {VK_BACK, kKeyCtrlBackspace},
};

constexpr KeyOverride kAltKeys[] = {
    {VK_SPACE, ' '},     {'0', 0x8100},     {VK_OEM_MINUS, 0x8200}, {VK_OEM_PLUS, 0x8300},
    {VK_RETURN, 0x1C00}, {VK_RIGHT, 0x9D00}, {VK_UP, 0x9800},       {VK_DOWN, 0xA000},
    {VK_LEFT, 0x9B00},   {VK_INSERT, 0xA200}, {VK_ESCAPE, 0x0100},
};

constexpr KeyOverride kWebPlainKeys[] = {
    {0xA6, kKeyBrowserBack},    {0xA7, kKeyBrowserForward}, {0xAC, kKeyBrowserHome},
    {0xA8, kKeyBrowserRefresh}, {0xA9, kKeyBrowserStop},
};
// These replace control characters written by Init_key_table: in the WEB table Ctrl+B gives
// kKeyBrowserBack, not 2. They therefore have to be applied after it.
constexpr KeyOverride kWebCtrlKeys[] = {
    {'B', kKeyBrowserBack},    {'F', kKeyBrowserForward}, {'H', kKeyBrowserHome},
    {'R', kKeyBrowserRefresh}, {'S', kKeyBrowserStop},
};

// F1-F10 with a modifier: ten consecutive scan codes.
constexpr BYTE kFunctionKeyScanBase[kKeyArrayCount] = {0x3B, 0x54, 0x5E, 0x68};

// Overwrites only the listed keys; a key listed twice would keep its last value.
template <size_t N>
void Apply(DWORD* keys, const KeyOverride (&overrides)[N]) {
  for (const KeyOverride& o : overrides) keys[o.key] = o.value;
}

// Windows gives the letter keys the codes of the uppercase ASCII letters, whatever the state of
// Shift.
constexpr bool Is_letter_key(WORD key) { return key >= 'A' && key <= 'Z'; }

// These codes are below 0x10000 and would pass for ordinary key codes, so Key_delivery_for looks
// them up here to send a character instead.
struct SpecialCharacter {
  KeyCode code;
  WCHAR character;
};
constexpr SpecialCharacter kSpecialCharacters[] = {
    {kKeyEuroSign, 0x20AC},   {kKeyNotSign, 0x00AC},      {kKeyBoxVerticalLine, 0x2502},
    {kKeyCentSign, 0x00A2},   {kKeyPoundSign, 0x00A3},    {kKeyCurrencySign, 0x00A4},
    {kKeyYenSign, 0x00A5},
};

}  // namespace

// Writes every entry, so it also resets a table already in use. The unmapped codes go in first and
// the later steps overwrite them; moving that fill down would wipe the real mappings.
void Init_key_table(KeyTable* table) {
  for (int array = 0; array < kKeyArrayCount; ++array) {
    for (int key = 0; key < kVirtualKeyCount; ++key) table->keys[array][key] = kUnmappedBase[array] + key;
  }
  DWORD* plain = table->keys[kKeysPlain];
  DWORD* shift = table->keys[kKeysShift];
  DWORD* ctrl = table->keys[kKeysCtrl];
  DWORD* alt = table->keys[kKeysAlt];
  for (int letter = 0; letter < 26; ++letter) {
    plain['A' + letter] = 'a' + letter;
    shift['A' + letter] = 'A' + letter;
    // Control characters: Ctrl+A is 1 and Ctrl+Z is 26.
    ctrl['A' + letter] = 1 + letter;
  }
  for (const LetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i]; ++i) alt[static_cast<BYTE>(row.letters[i])] = Scan_key(row.firstScanCode + i);
  }
  for (int digit = 0; digit <= 9; ++digit) {
    plain['0' + digit] = '0' + digit;
    plain[VK_NUMPAD0 + digit] = '0' + digit;
    shift['0' + digit] = static_cast<BYTE>(kDigitsShifted[digit]);
    // Alt+1 to Alt+9 give scan codes 0x78 to 0x80. Zero follows 9 on the keyboard, and this
    // formula would make it 0x77, so it is left to kAltKeys.
    if (digit > 0) alt['0' + digit] = Scan_key(0x78 + digit - 1);
  }
  for (size_t i = 0; i < sizeof kOemKeys; ++i) {
    plain[kOemKeys[i]] = static_cast<BYTE>(kOemPlain[i]);
    shift[kOemKeys[i]] = static_cast<BYTE>(kOemShifted[i]);
  }
  for (int number = 1; number <= 24; ++number) plain[VK_F1 + number - 1] = Function_key(number);
  // Starts at Shift because the plain array keeps the Function_key codes. Shift+F1 to Shift+F10
  // become scan codes 0x54 to 0x5D; F11 and up stay unmapped under a modifier.
  for (int array = kKeysShift; array < kKeyArrayCount; ++array) {
    for (int i = 0; i < 10; ++i) table->keys[array][VK_F1 + i] = Scan_key(kFunctionKeyScanBase[array] + i);
  }
  Apply(plain, kPlainKeys);
  Apply(shift, kShiftKeys);
  Apply(ctrl, kCtrlKeys);
  Apply(alt, kAltKeys);
}

void Init_web_key_table(KeyTable* table) {
  Init_key_table(table);
  Apply(table->keys[kKeysPlain], kWebPlainKeys);
  Apply(table->keys[kKeysCtrl], kWebCtrlKeys);
}

// Discards any changes made to the tables. Setting the flag keeps Get_key_tables from filling them
// again over later changes.
void Init_all_key_tables() {
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    if (scope == kKeyScopeWeb) Init_web_key_table(&g_KeyTables[scope]);
    else Init_key_table(&g_KeyTables[scope]);
  }
  g_bKeyTablesFilled = true;
}

// hpMode counts for EMULATION_VTHP only; the other emulations ignore it.
KeyTableScope Key_scope_for(DWORD emulation, bool hpMode) {
  if (Is_5250_emulation(emulation)) return kKeyScope5250;
  switch (emulation) {
    case EMULATION_3270:
      return kKeyScope3270;
    case EMULATION_VTHP:
      return hpMode ? kKeyScopeHp : kKeyScopeVt;
    case EMULATION_WEB:
      return kKeyScopeWeb;
    default:
      return kKeyScopeCommon;
  }
}

// Never null. The pointer leads into the shared table itself, so a write through it changes that
// scope for every session using it. With no session record the type is EMULATION_NONE, which gives
// the common table.
KeyTable* Get_key_tables() {
  if (!g_bKeyTablesFilled) Init_all_key_tables();
  if (g_KeyTestChoice.running) return &g_KeyTables[Key_scope_for(g_KeyTestChoice.emulation, g_KeyTestChoice.hpMode)];
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  const DWORD emulation = record ? record->type : EMULATION_NONE;
  // A VT/HP session is in HP mode when its record's terminal class is 0;
  // without a record it counts as VT.
  const ScreenVthp* vt = emulation == EMULATION_VTHP ? Get_vthp_screen(g_nActiveSession) : nullptr;
  return &g_KeyTables[Key_scope_for(emulation, vt && Vthp_class(vt) == 0)];
}

// Reads exactly one entry and leaves its meaning to Key_delivery_for. Since the result is 1 even
// for a key out of range, callers have to look at *value.
int TranslateVirtualKey(WORD key, WORD modifiers, DWORD* value) {
  const bool trace = Log_enabled(LOG_VERBOSE);
  if (trace)
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "TranslateVirtualKey(key=0x%4.4x modifiers=0x%x)", key, modifiers);
  if (key >= kVirtualKeyCount) {
    // Only the 256 virtual keys have entries; anything beyond is no key.
    *value = 0;
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Virtual key 0x%4.4x is outside the key tables", key);
    return 1;
  }
  const KeyTable* table = Get_key_tables();
  const bool capsOnLetter = (modifiers & kCapsLockBit) && Is_letter_key(key);
  // A format string for the trace below; each text must keep exactly one conversion for the DWORD
  // entry.
  const char* line;
  int array;
  if (modifiers & kAltDown) {
    array = kKeysAlt;
    line = "AltKeys[wKey]==0x%4.4x";
  } else if (modifiers & kCtrlDown) {
    array = kKeysCtrl;
    line = "CtrlKeys[wKey]==0x%4.4x";
  } else if (modifiers & kShiftDown) {
    // Caps Lock and Shift cancel out on letters: with both, A reads the plain array and gives 'a',
    // while the 1 key still gives '!'. The sticky bit changes only the trace text.
    if (!capsOnLetter) {
      array = kKeysShift;
      line = "ShiftKeys[wKey]==0x%4.4x";
    } else {
      array = kKeysPlain;
      line = (modifiers & kShiftStickyBit) ? "SHIFT_STICKY_BIT  _translateKey[wKey]==0x%4.4x"
                                           : "UNSHIFT_CHAR_BIT  _translateKey[wKey]==0x%4.4x";
    }
  } else if (capsOnLetter) {
    array = kKeysShift;
    line = "CAPS_LOCK_BIT  ShiftKeys[wKey]==0x%4.4x";
  } else {
    array = kKeysPlain;
    line = "return  *pKeys==0x%4.4x";
  }
  *value = table->keys[array][key];
  if (trace) Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, line, *value);
  return 1;
}

// Zero can mean "not special" because no character in the list is zero.
WCHAR Special_key_character(KeyCode code) {
  for (const SpecialCharacter& special : kSpecialCharacters) {
    if (special.code == code) return special.character;
  }
  return 0;
}

// The order matters. Large entries are characters and must go first, before the cast to KeyCode:
// 0x800020AC delivers 0x20AC. Special codes come next, and only then do zero and the ordinary
// codes part, so 0x61 is delivered as a key.
KeyDelivery Key_delivery_for(DWORD entry) {
  if (entry >= 0x10000) return {KeyDeliveryKind::kUnicode, static_cast<WORD>(entry & 0xFFFF)};
  const KeyCode code = static_cast<KeyCode>(entry);
  if (const WCHAR character = Special_key_character(code)) return {KeyDeliveryKind::kUnicode, character};
  if (code == kKeyNone) return {KeyDeliveryKind::kSwallow, 0};
  return {KeyDeliveryKind::kKey, code};
}
