/*
 * Applies scanner settings records to a TerminalConfig and turns item definition text into a
 * linked list of ScanItem. Symbology options and scanner parameters arrive as runs of code bytes,
 * walked with a position and a consumed count that move together; affix texts and strip counts
 * arrive one per subcommand, which is looked up in kScanTypes. Codes outside the symbology ranges
 * are handed to Config_services(), which advances the same position and count. Item definitions
 * are parsed from a private copy, one item at a time, and a malformed item ends the parsing.
 */
#include "client/config/scan_config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "client/config/config_fields.h"
#include "client/config/config_services.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/startup_state.h"

namespace {

// A setting's record as (command << 8) | subcommand.
constexpr WORD C0(int sub) { return static_cast<WORD>(sub); }
constexpr WORD C3(int sub) { return static_cast<WORD>(0x300 | sub); }
// Fills an unused strip slot. No command 0 or command 3 record has this value, so a search does
// not stop at an empty slot.
constexpr WORD kNone = 0xFFFF;
// Marks a type without texts. Apply_string_config_record refuses subcommands above 107 before it
// searches, so this value cannot match there.
constexpr BYTE kNoText = 0xFF;

struct ScanTypeRecords {
  const char* name;
  BYTE prefix;  // command-3 subcommands of the texts
  BYTE suffix;
  // Two slots because a type can answer to two records. D 2 OF 5 IATA follows its own record 226
  // of command 3 and also record 63 of command 0, which it shares with D 2 OF 5.
  WORD stripStart[2];
  WORD stripEnd[2];
};

// The row number is the scan type index used in the ScanType arrays of TerminalConfig, so moving a
// row reassigns stored settings to another type.
constexpr ScanTypeRecords kScanTypes[kScanTypeCount] = {
    {"UPCE0", 4, 5, {C0(49), kNone}, {C0(50), kNone}},
    {"UPCE1", 24, 25, {C0(51), kNone}, {C0(52), kNone}},
    {"UPCA", 2, 3, {C0(53), kNone}, {C0(54), kNone}},
    {"MSI", 22, 23, {C0(55), kNone}, {C0(56), kNone}},
    {"EAN8", 8, 9, {C0(57), kNone}, {C0(58), kNone}},
    {"EAN13", 6, 7, {C0(59), kNone}, {C0(60), kNone}},
    {"CODABAR", 14, 15, {C0(73), kNone}, {C0(74), kNone}},
    {"CODE 39", 0, 1, {C0(61), kNone}, {C0(62), kNone}},
    {"D 2 OF 5", 10, 11, {C0(63), kNone}, {C0(64), kNone}},
    {"I 2 OF 5", 12, 13, {C0(65), kNone}, {C0(66), kNone}},
    {"CODE 11", 20, 21, {C0(67), kNone}, {C0(68), kNone}},
    {"CODE 93", 18, 19, {C0(69), kNone}, {C0(70), kNone}},
    {"CODE 128", 16, 17, {C0(71), kNone}, {C0(72), kNone}},
    {"PDF417", 28, 29, {C3(150), kNone}, {C3(151), kNone}},
    {"D 2 OF 5 IATA", 104, 105, {C0(63), C3(226)}, {C0(64), C3(227)}},
    {"GS1-128 (UCC/EAN-128)", 26, 27, {C0(75), kNone}, {C0(76), kNone}},
    {"MICROPDF", 32, 33, {C3(154), kNone}, {C3(155), kNone}},
    {"MAXICODE", 36, 37, {C3(158), kNone}, {C3(159), kNone}},
    {"DATAMATRIX", 38, 39, {C3(160), kNone}, {C3(161), kNone}},
    {"QR CODE", 40, 41, {C3(162), kNone}, {C3(163), kNone}},
    {"GS1 DATABAR (RSS 14)", 44, 45, {C3(166), kNone}, {C3(167), kNone}},
    {"GS1 DATABAR LIMITED (RSS LIMITED)", 46, 47, {C3(168), kNone}, {C3(169), kNone}},
    {"GS1 DATABAR EXPANDED (RSS EXPANDED)", 48, 49, {C3(170), kNone}, {C3(171), kNone}},
    {"COMPOSITE", 54, 55, {C3(176), kNone}, {C3(177), kNone}},
    {"AZTEC", 72, 73, {C3(194), kNone}, {C3(195), kNone}},
    {"TRIOPTIC 39", 30, 31, {C3(152), kNone}, {C3(153), kNone}},
    {"COUPON CODE", kNoText, kNoText, {kNone, kNone}, {kNone, kNone}},
    {"BOOKLAND", kNoText, kNoText, {kNone, kNone}, {kNone, kNone}},
    {"CODE 32", 102, 103, {C3(224), kNone}, {C3(225), kNone}},
    {"MACRO PDF", 34, 35, {C3(156), kNone}, {C3(157), kNone}},
    {"MACRO MICROPDF", 42, 43, {C3(164), kNone}, {C3(165), kNone}},
    {"SIGNATURE", kNoText, kNoText, {kNone, kNone}, {kNone, kNone}},
    {"WEBCODE", 50, 51, {C3(172), kNone}, {C3(173), kNone}},
    {"CUECODE", 52, 53, {C3(174), kNone}, {C3(175), kNone}},
    {"TLC 39", 56, 57, {C3(178), kNone}, {C3(179), kNone}},
    {"POSTNET", 58, 59, {C3(180), kNone}, {C3(181), kNone}},
    {"PLANET", 60, 61, {C3(182), kNone}, {C3(183), kNone}},
    {"BRITISH POSTAL", 62, 63, {C3(184), kNone}, {C3(185), kNone}},
    {"JAPAN POSTAL", 64, 65, {C3(186), kNone}, {C3(187), kNone}},
    {"AUSTRALIA POSTAL", 66, 67, {C3(188), kNone}, {C3(189), kNone}},
    {"DUTCH POSTAL", 68, 69, {C3(190), kNone}, {C3(191), kNone}},
    {"CANADA POSTAL", 70, 71, {C3(192), kNone}, {C3(193), kNone}},
    {"AZTEC MESA", 74, 75, {C3(196), kNone}, {C3(197), kNone}},
    {"CODE 49", 76, 77, {C3(198), kNone}, {C3(199), kNone}},
    {"OCR", 78, 79, {C3(200), kNone}, {C3(201), kNone}},
    {"CODABLOCK", 80, 81, {C3(202), kNone}, {C3(203), kNone}},
    {"MATRIX 2 OF 5", 82, 83, {C3(204), kNone}, {C3(205), kNone}},
    {"PLESSEY", 84, 85, {C3(206), kNone}, {C3(207), kNone}},
    {"CHINA POSTAL", 86, 87, {C3(208), kNone}, {C3(209), kNone}},
    {"KOREA POSTAL", 88, 89, {C3(210), kNone}, {C3(211), kNone}},
    {"TELEPEN", 90, 91, {C3(212), kNone}, {C3(213), kNone}},
    {"CODE 16K", 92, 93, {C3(214), kNone}, {C3(215), kNone}},
    {"POSICODE", 94, 95, {C3(216), kNone}, {C3(217), kNone}},
    {"UPC", 96, 97, {C3(218), kNone}, {C3(219), kNone}},
    {"USPS4CB", 98, 99, {C3(220), kNone}, {C3(221), kNone}},
    {"IDTAG", 100, 101, {C3(222), kNone}, {C3(223), kNone}},
    {"CHINESE SENSIBLE", 106, 107, {C3(228), kNone}, {C3(229), kNone}},
};

// Symbology option codes. Option: 0 enable byte, 1 second value, 2 first
// value, 3 flag byte.
enum SymbologyOption { OPT_ENABLE = 0, OPT_SECOND = 1, OPT_FIRST = 2, OPT_FLAG = 3 };

struct SymbologyCodes {
  const char* name;
  BYTE enable;
  BYTE first;
  BYTE second;
  BYTE flag;  // 0: none
};

// No nonzero code occurs twice here or in kEnableOnlyCodes, so the first match in
// Find_symbology_option is the only one. Enable codes run from 1 to 14 and the others from 20 to
// 53.
constexpr SymbologyCodes kSymbologyCodes[] = {
    {"UPC_E0", 1, 20, 21, 22},      {"UPC_E1", 2, 23, 24, 25},   {"UPC_A", 3, 26, 27, 0},
    {"MSI", 4, 28, 29, 30},         {"EAN_8", 5, 31, 32, 0},     {"EAN_13", 6, 33, 34, 0},
    {"CODE_39", 7, 37, 38, 39},     {"CODE_D25", 8, 40, 41, 0},  {"CODE_11", 9, 44, 45, 46},
    {"CODE_93", 10, 47, 48, 0},     {"CODE_128", 11, 49, 50, 0}, {"CODE_I25", 12, 42, 43, 0},
    {"CODABAR", 13, 35, 36, 0},     {"SUPPS", 14, 51, 52, 53},
};

struct EnableCode {
  BYTE code;
  const char* name;
};

constexpr EnableCode kEnableOnlyCodes[] = {
    {15, "PDF417"},       {16, "TRIOPTIC_39"},     {17, "MICROPDF"},     {18, "MACROPDF"},
    {19, "MAXICODE"},     {150, "DATAMATRIX"},     {151, "QRCODE"},      {152, "MACROMICROPDF"},
    {153, "GS1"},         {154, "GS1LIM"},         {155, "GS1EXP"},      {156, "WEBCODE"},
    {157, "CUECODE"},     {158, "COMPOSITE"},      {159, "TLC39"},       {180, "POSTNET"},
    {181, "PLANET"},      {182, "UKPOSTAL"},       {183, "JAPPOSTAL"},   {184, "AUSPOSTAL"},
    {185, "DUTCHPOSTAL"}, {186, "CANPOSTAL"},      {187, "D2OF5_IATA"},  {188, "CHINESE_SENSIBLE"},
    {200, "AZTEC"},       {201, "AZTEC_MESA"},     {202, "CODE_49"},     {203, "OCR"},
    {204, "CODABLOCK"},   {205, "MATRIX25"},       {206, "PLESSEY"},     {207, "CHINAPOSTAL"},
    {208, "KOREAPOSTAL"}, {209, "TELEPEN"},        {210, "CODE16K"},     {211, "POSICODE"},
    {212, "USPS4CB"},     {213, "IDTAG"},          {214, "CODE32"},
};

// Device types whose scanners take codes 53 to 59 as scanner parameters.
constexpr DWORD kShortSymbologyRangeDevices[] = {
    0x006E000A, 0x0046000A, 0x0078000A, 0x000A0014, 0x0050000A, 0x003C00C9, 0x003C00C8,
};

// Writes name and option only when it returns true. Code 38 is found in the CODE_39 row as its
// second value and gives OPT_SECOND.
bool Find_symbology_option(BYTE code, const char** name, int* option) {
  for (const SymbologyCodes& s : kSymbologyCodes) {
    int found = code == s.enable ? OPT_ENABLE : code == s.first ? OPT_FIRST
                : code == s.second ? OPT_SECOND : (s.flag && code == s.flag) ? OPT_FLAG : -1;
    if (found >= 0) {
      *name = s.name;
      *option = found;
      return true;
    }
  }
  for (const EnableCode& e : kEnableOnlyCodes) {
    if (e.code == code) {
      *name = e.name;
      *option = OPT_ENABLE;
      return true;
    }
  }
  return false;
}

// Goes through all rows without stopping, because one record can serve several types: record 63
// sets the start count of both D 2 OF 5 and D 2 OF 5 IATA.
void Set_strip_count(TerminalConfig* config, WORD record, BYTE value, int* found) {
  for (int t = 0; t < kScanTypeCount; ++t) {
    for (int i = 0; i < 2; ++i) {
      if (kScanTypes[t].stripStart[i] == record) {
        config->ScanTypeStripStart[t] = value;
        ++*found;
      }
      if (kScanTypes[t].stripEnd[i] == record) {
        config->ScanTypeStripEnd[t] = value;
        ++*found;
      }
    }
  }
}

// --- Item definitions ---

BYTE Item_type(char c) {
  // Letters and digits map to 0 to 61: A is 0, a is 26 and the digit 0 is 52. Another character
  // gives 255, which is stored as the type and does not fail the item.
  if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<BYTE>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0' + 52);
  return 255;
}

int Find_char(const char* text, int from, int end, char c) {
  for (int i = from; i < end; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

// Leading decimal digits at `*pos` (none: 0); false when the value
// exceeds `max`.
bool Read_number(const char* text, int* pos, int end, DWORD max, DWORD* value) {
  DWORD v = 0;
  while (*pos < end && text[*pos] >= '0' && text[*pos] <= '9') {
    v = v * 10 + static_cast<DWORD>(text[*pos] - '0');
    // Checked after each digit, so with the limits used here, 65535 at most, the DWORD cannot
    // wrap: the largest value reached is 655359. On failure the caller's value is left unchanged.
    if (v > max) return false;
    ++*pos;
  }
  *value = v;
  return true;
}

void Put_u16(BYTE* at, DWORD value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}

// Copies at most `max` bytes of text into `at`, terminating it when room
// is left within `max + 1`.
void Put_text(BYTE* at, const char* text, int length, int max) {
  if (length > max) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask, "Item definition text of %d bytes cut to %d", length,
               max);
    }
    length = max;
  }
  // Copies no terminator. The item comes zeroed from calloc, so the byte after the text is already
  // 0. A negative length must not get here, as the cast would turn it into a huge one.
  memcpy(at, text, static_cast<size_t>(length));
}

bool Is_digit(char c) { return c >= '0' && c <= '9'; }

// Fills the action data from the unescaped bracket data; false for a data
// error.
bool Read_action_data(ScanItem* item, const char* d, int n) {
  BYTE* out = item->actionData;
  int pos = 0;
  DWORD a = 0;
  DWORD b = 0;
  switch (item->action) {
    case 'A':
    case 'P':
      if (n < 1 || n > 60) return false;
      memcpy(out, d, static_cast<size_t>(n));
      return true;
    case 'C': {
      // A text, then two optional numbers after semicolons. AB;5;12 stores AB at 0, 4 at offset 41
      // and 12 at offset 43.
      int semi = Find_char(d, 0, n, ';');
      int textEnd = semi < 0 ? n : semi;
      Put_text(out, d, textEnd, kScanItemTextMax);
      if (semi >= 0) {
        pos = semi + 1;
        if (!Read_number(d, &pos, n, 0xFFFF, &a)) return false;
        if (pos < n && d[pos] == ';') {
          ++pos;
          if (!Read_number(d, &pos, n, 0xFFFF, &b)) return false;
        }
      }
      // The first number is stored less one. When it is missing or 0, the mask turns the result
      // into 65535.
      Put_u16(out + 41, (a - 1) & 0xFFFF);
      Put_u16(out + 43, b);
      return true;
    }
    case 'I':
      if (n < 3 || n > 60) return false;
      if (!Read_number(d, &pos, n, 0xFFFF, &a) || pos >= n) return false;
      Put_u16(out, a);
      out[2] = static_cast<BYTE>(toupper(static_cast<unsigned char>(d[pos])));
      ++pos;
      Put_text(out + 3, d + pos, n - pos, kScanItemTextMax);
      return true;
    case 'R':
      if (n != 2) return false;
      out[0] = static_cast<BYTE>(d[0]);
      out[1] = static_cast<BYTE>(d[1]);
      return true;
    case 'S':
      // Number, one character, number: 3r10 stores 3, R and 10. Either number may be left out and
      // is then 0, so R1 is long enough at two characters, while a leading digit needs three.
      if (n < 2 || (Is_digit(d[0]) && n < 3)) return false;
      if (!Read_number(d, &pos, n, 0xFFFF, &a) || pos >= n) return false;
      out[2] = static_cast<BYTE>(toupper(static_cast<unsigned char>(d[pos])));
      ++pos;
      if (!Read_number(d, &pos, n, 0xFFFF, &b)) return false;
      Put_u16(out, a);
      Put_u16(out + 3, b);
      return true;
    case 'X': {
      int semi = Find_char(d, 1, n, ';');
      if (semi < 0) return false;
      Put_text(out, d, semi, kScanItemTextMax);
      Put_text(out + kScanItemXSecondText, d + semi + 1, n - semi - 1, kScanItemTextMax);
      return true;
    }
    default:
      return false;
  }
}

// Parses the item that starts at `start`; the valid item in `item` and the
// position of its closing bracket in `*closeBracket`. False: the item is
// dropped and parsing ends.
bool Parse_one_item(char* text, int start, int end, ScanItem* item, int* closeBracket) {
  // For example, A(!2-5){3,abc}[CHello;1;2] has type 0, negate set, row 2, column 5, count 3,
  // match text abc, and action C with the data Hello;1;2. The braces, the exclamation mark and the
  // dash with its number may be missing.
  item->type = Item_type(text[start]);
  int open = Find_char(text, start, end, '(');
  int close = open < 0 ? -1 : Find_char(text, open + 1, end, ')');
  if (close < 0) return false;
  int pos = open + 1;
  if (pos < close && text[pos] == '!') {
    item->negate = 1;
    ++pos;
  }
  DWORD row = 0;
  DWORD column = 0;
  int dash = Find_char(text, pos, close, '-');
  if (!Read_number(text, &pos, dash < 0 ? close : dash, 255, &row)) return false;
  column = row;
  if (dash >= 0) {
    pos = dash + 1;
    if (!Read_number(text, &pos, close, 255, &column)) return false;
  }
  item->row = static_cast<BYTE>(row);
  item->column = static_cast<BYTE>(column);

  int bracket = Find_char(text, close + 1, end, '[');
  if (bracket < 0) return false;
  // Braces are looked for only before the action's bracket, so one inside the action data is not
  // taken for a count. An opening brace without its partner leaves the count at 0.
  int brace = Find_char(text, close + 1, bracket, '{');
  int braceEnd = brace < 0 ? -1 : Find_char(text, brace + 1, bracket, '}');
  if (braceEnd >= 0) {
    DWORD count = 0;
    pos = brace + 1;
    if (!Read_number(text, &pos, braceEnd, 255, &count)) return false;
    item->count = static_cast<BYTE>(count);
    if (pos < braceEnd && text[pos] == ',') {
      ++pos;
      Put_text(reinterpret_cast<BYTE*>(item->matchText), text + pos, braceEnd - pos,
               kScanItemMatchSize - 1);
    }
  }

  // The first ] ends the data because the search comes before unescaping. A ] meant as data has to
  // be written as \5D.
  int bracketEnd = Find_char(text, bracket + 1, end, ']');
  if (bracketEnd < 0 || bracketEnd == bracket + 1) return false;
  item->action = static_cast<BYTE>(toupper(static_cast<unsigned char>(text[bracket + 1])));
  char* data = text + bracket + 2;
  int dataLength = bracketEnd - bracket - 2;
  // Unescaping happens in place and can only shorten the data. Text from the closing bracket on is
  // untouched, so *closeBracket remains valid for finding the next item.
  if (!Unescape_item_text(data, &dataLength)) return false;
  if (!Read_action_data(item, data, dataLength)) return false;
  *closeBracket = bracketEnd;
  return true;
}

}  // namespace

const char* Scan_type_name(int type) {
  return (type >= 0 && type < kScanTypeCount) ? kScanTypes[type].name : nullptr;
}

// Says which codes are taken as a code and value pair here. For the listed devices 53 to 59 are
// excluded and go to update_scanning_parameters instead. A code in range without a table entry,
// such as 160, still counts, and its pair is skipped.
bool Is_symbology_option_code(BYTE code) {
  if (code >= 150 && code <= 214) return true;
  BYTE last = 59;
  for (DWORD device : kShortSymbologyRangeDevices) {
    if (g_dwDeviceType == device) last = 52;
  }
  return code >= 1 && code <= last;
}

int Set_symbology_option(TerminalConfig* config, BYTE code, const BYTE* value) {
  const char* name = nullptr;
  int option = 0;
  if (!config || !value || !Find_symbology_option(code, &name, &option)) return 0;
  size_t nameLength = strlen(name);
  DWORD count = config->SymbologyTable.count;
  if (count > kMaxSymbologies) count = kMaxSymbologies;
  for (DWORD i = 0; i < count; ++i) {
    SymbologySettings& entry = config->SymbologyTable.entries[i];
    // The option name need only begin the entry's name; a longer entry name still matches. The
    // first matching entry takes the value and the search ends.
    if (strnlen(entry.name, sizeof entry.name) < nameLength ||
        memcmp(entry.name, name, nameLength) != 0) {
      continue;
    }
    switch (option) {
      case OPT_ENABLE:
        entry.enabled = *value;
        break;
      case OPT_SECOND:
        entry.secondValue = *value;
        break;
      case OPT_FIRST:
        entry.firstValue = *value;
        break;
      case OPT_FLAG:
        entry.option = *value;
        break;
    }
    return 1;
  }
  return 0;
}

void Apply_symbology_options(TerminalConfig* config, const BYTE** position, int* consumed,
                             int runLength) {
  while (*consumed < runLength && Is_symbology_option_code(**position)) {
    // A last code without its value is consumed as well, so that the caller's loop sees progress
    // and ends.
    if (runLength - *consumed < 2) {
      if (Log_enabled(LOG_WARNING)) {
        Log_line(LOG_WARNING, kLogConfigMask, "Symbology option %d has no value", **position);
      }
      *position += 1;
      *consumed += 1;
      return;
    }
    Set_symbology_option(config, (*position)[0], *position + 1);
    *position += 2;
    *consumed += 2;
  }
}

int Apply_scanning_config_record(TerminalConfig* config, const BYTE* run, int runLength) {
  if (!config || !run) return 0;
  const BYTE* position = run;
  int consumed = 0;
  while (consumed < runLength) {
    int before = consumed;
    BYTE code = *position;
    // Code 0 restores the defaults and takes a second byte with it if there is one. The run 0 0 7
    // 1 thus restores them and then stores 1 as the enable byte of CODE_39.
    if (code == 0) {
      Config_services().restore_symbology_defaults(config);
      int step = runLength - consumed < 2 ? runLength - consumed : 2;
      position += step;
      consumed += step;
    } else if (Is_symbology_option_code(code)) {
      Apply_symbology_options(config, &position, &consumed, runLength);
    } else {
      Config_services().update_scanning_parameters(config, &position, &consumed, runLength);
    }
    // A step that takes nothing would never end the run.
    if (consumed <= before) break;
  }
  return 1;
}

int Apply_string_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                               int length) {
  if (!config || subcommand > 107) return 0;
  for (int t = 0; t < kScanTypeCount; ++t) {
    if (kScanTypes[t].prefix == subcommand) {
      config->ScanTypePrefixLength[t] = static_cast<BYTE>(Copy_config_text(
          config->ScanTypePrefixText[t], kScanTextSize, data, length, false, 3, subcommand));
      return 1;
    }
    if (kScanTypes[t].suffix == subcommand) {
      config->ScanTypeSuffixLength[t] = static_cast<BYTE>(Copy_config_text(
          config->ScanTypeSuffixText[t], kScanTextSize, data, length, false, 3, subcommand));
      return 1;
    }
  }
  return 0;
}

int Apply_scan_strip_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                   int length) {
  if (!config) return 0;
  bool known = subcommand == 47 || subcommand == 48;
  // Strip records up to 76 belong to command 0 and the higher ones to command 3: 63 becomes 0x003F
  // and 226 becomes 0x03E2.
  WORD record = subcommand <= 76 ? C0(subcommand) : C3(subcommand);
  int found = 0;
  if (!known) {
    for (const ScanTypeRecords& t : kScanTypes) {
      for (int i = 0; i < 2; ++i) known = known || t.stripStart[i] == record || t.stripEnd[i] == record;
    }
  }
  if (!known) return 0;
  // A known record whose data is refused returns 1 with nothing changed; 0 means a null config or
  // a record that is not one of these. Null data is passed as length 0, and data[0] is read only
  // after this check.
  if (!Config_data_fits(static_cast<BYTE>(record >> 8), subcommand, data ? length : 0, 1)) return 1;
  if (subcommand == 47) {
    config->ScanStripStartAll = data[0];
  } else if (subcommand == 48) {
    config->ScanStripEndAll = data[0];
  } else {
    Set_strip_count(config, record, data[0], &found);
  }
  return 1;
}

int Apply_additional_scanning_record(TerminalConfig* config, const BYTE* run, int runLength) {
  if (!config || !run) return 0;
  const BYTE* position = run;
  int consumed = 0;
  while (consumed < runLength) {
    int before = consumed;
    Config_services().update_additional_scanning_parameters(config, &position, &consumed, runLength);
    if (consumed <= before) break;
  }
  return 1;
}

// Texts and lengths are cleared together, since a length left behind would describe a text that is
// gone. The two counts for all types go as well.
void Clear_scan_type_texts(TerminalConfig* config) {
  if (!config) return;
  memset(config->ScanTypePrefixText, 0, sizeof config->ScanTypePrefixText);
  memset(config->ScanTypePrefixLength, 0, sizeof config->ScanTypePrefixLength);
  memset(config->ScanTypeSuffixText, 0, sizeof config->ScanTypeSuffixText);
  memset(config->ScanTypeSuffixLength, 0, sizeof config->ScanTypeSuffixLength);
  memset(config->ScanTypeStripStart, 0, sizeof config->ScanTypeStripStart);
  memset(config->ScanTypeStripEnd, 0, sizeof config->ScanTypeStripEnd);
  config->ScanStripStartAll = 0;
  config->ScanStripEndAll = 0;
}

// Works in place, since the output position never passes the input position. A\5DB becomes A]B and
// the length drops from 5 to 3. On an incomplete escape it returns 0 with *length unchanged,
// though the start of the text may already be rewritten, so the caller has to discard it.
int Unescape_item_text(char* text, int* length) {
  if (!text || !length) return 0;
  int in = 0;
  int out = 0;
  int n = *length;
  while (in < n) {
    if (text[in] != '\\') {
      text[out++] = text[in++];
      continue;
    }
    if (in + 1 < n && text[in + 1] == '\\') {
      text[out++] = '\\';
      in += 2;
      continue;
    }
    if (in + 2 < n && isxdigit(static_cast<unsigned char>(text[in + 1])) &&
        isxdigit(static_cast<unsigned char>(text[in + 2]))) {
      text[out++] = static_cast<char>(Hex_digit_value(text[in + 1]) << 4 | Hex_digit_value(text[in + 2]));
      in += 3;
      continue;
    }
    return 0;
  }
  *length = out;
  return 1;
}

// Returns the number of items added. They are put at the front of *list, so they end up in reverse
// text order before what was there. The items come from calloc and belong to the list.
int Parse_scan_item_definitions(ScanItem** list, const BYTE* text, int length) {
  if (!list || !text || length <= 0) return 0;
  // A zero byte inside the data ends the text early. The work copy is needed because unescaping
  // rewrites it and the input is const.
  int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
  char* work = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (!work) return 0;
  memcpy(work, text, static_cast<size_t>(n));
  work[n] = '\0';
  int added = 0;
  int start = 0;
  while (start < n) {
    auto* item = static_cast<ScanItem*>(calloc(1, sizeof(ScanItem)));
    if (!item) break;
    int closeBracket = 0;
    // An item that does not parse ends the loop, but those before it stay in the list and count in
    // the result.
    if (!Parse_one_item(work, start, n, item, &closeBracket)) {
      free(item);
      if (Log_enabled(LOG_INFO)) {
        Log_line(LOG_INFO, kLogConfigMask, "Invalid item definition at offset %d dropped", start);
      }
      break;
    }
    item->next = *list;
    *list = item;
    ++added;
    int next = closeBracket + 1;
    // Items follow each other directly. A byte below A, such as a space, a line end or a digit,
    // ends the parsing without a log line.
    if (next >= n || static_cast<unsigned char>(work[next]) < 'A') break;
    start = next;
  }
  free(work);
  return added;
}
