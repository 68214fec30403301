/*
 * Moves barcode settings between the terminal configuration and the scanner library, and decodes
 * the command blocks that change them. Get_symbology_info rebuilds the symbology table from what
 * the scanner supports, the save functions write it back, and the restore functions lay the
 * client's defaults over it in the configuration alone. The two update functions store most values
 * in the configuration, where they wait for a save, but pass some parameters straight to the
 * scanner. Everything works on the shared g_pScannerExtension, which a failed request can end, so
 * it is tested again after such steps. Requests to the scanner are bracketed by Ready_for_requests
 * and Back_to_saved.
 */
#include "client/peripherals/symbology_settings.h"

#include <cstring>
#include <initializer_list>

#include "client/peripherals/scanner_interface.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

BYTE g_bScannerRestoresSettings = 1;
// Set to 1 or 0 by scanner command 105, which also stores its value in slot 2 of code 50.
BYTE g_bUpcAFlag = 0;

namespace {

struct KnownSymbology {
  BYTE code;
  const char* name;
};
// Decides which decoders the client handles: a supported code that is missing here gets no entry
// in the configuration's table. The lookup is linear, so the order does not matter.
constexpr KnownSymbology kKnownSymbologies[] = {
    {48, "UPC_E0"},      {49, "UPC_E1"},        {50, "UPC_A"},         {51, "MSI"},
    {52, "EAN_8"},       {53, "EAN_13"},        {54, "CODABAR"},       {55, "CODE_39"},
    {56, "CODE_D25"},    {57, "CODE_I25"},      {58, "CODE_11"},       {59, "CODE_93"},
    {60, "CODE_128"},    {62, "D2OF5_IATA"},    {63, "UCCEAN_128"},    {64, "PDF417"},
    {66, "TRIOPTIC_39"}, {67, "COUPON"},        {68, "BOOKLAND"},      {69, "MICROPDF"},
    {70, "CODE32"},      {71, "MACROPDF"},      {72, "MAXICODE"},      {73, "DATAMATRIX"},
    {74, "QRCODE"},      {75, "MACROMICROPDF"}, {76, "GS1"},           {77, "GS1LIM"},
    {78, "GS1EXP"},      {82, "SIGNATURE"},     {84, "WEBCODE"},       {85, "CUECODE"},
    {86, "COMPOSITE"},   {88, "TLC39"},         {97, "POSTNET"},       {98, "PLANET"},
    {99, "UKPOSTAL"},    {100, "JAPPOSTAL"},    {101, "AUSPOSTAL"},    {102, "DUTCHPOSTAL"},
    {103, "CANPOSTAL"},  {116, "AZTEC"},        {161, "AZTEC_MESA"},   {162, "CODE_49"},
    {163, "OCR"},        {164, "CODABLOCK"},    {122, "MATRIX25"},     {166, "PLESSEY"},
    {112, "CHINAPOSTAL"}, {118, "KOREAPOSTAL"}, {169, "TELEPEN"},      {170, "CODE16K"},
    {171, "POSICODE"},   {119, "USPS4CB"},      {173, "IDTAG"},        {174, "CHINESE_SENSIBLE"},
    {241, "UPC_COMBO"},  {244, "SUPPS"}};
// Keeps the count declared elsewhere in step with the table; adding a row without changing it
// stops the build.
static_assert(std::size(kKnownSymbologies) == kKnownSymbologyCount);

// Global parameters in the order the client reads and writes them.
constexpr BYTE kParametersRead[] = {0,  2,  3,  24, 4,  5,  6,  8,  9,  11, 7,  10, 12, 13,
                                    14, 15, 16, 17, 18, 19, 21, 22, 23, 25, 26, 27, 28, 29,
                                    30, 31, 32, 33, 34, 35, 36, 37, 38, 40, 42, 43, 44, 45, 46};
// The same ids in the same order as the read list, plus 39, which is written from the
// configuration but never read back from the scanner.
constexpr BYTE kParametersWritten[] = {0,  2,  3,  39, 24, 4,  5,  6,  8,  9,  11, 7,  10,
                                       12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 25, 26,
                                       27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40,
                                       42, 43, 44, 45, 46};

// Codes whose decoder parameters a save writes as the entry holds them.
bool Written_unchanged(int code) {
  // The known codes missing here fall into two groups. 48, 49, 51, 55, 58 and 244 have slots
  // filled in first by the save, while 63, 67, 68, 82 and 241 get no decoder parameters written at
  // all.
  const auto in = [code](int low, int high) { return code >= low && code <= high; };
  return code == 50 || in(52, 54) || code == 56 || code == 57 || code == 59 || code == 60 ||
         code == 62 || code == 64 || in(69, 78) || in(84, 86) || code == 88 || in(97, 103) ||
         code == 112 || code == 116 || code == 118 || code == 119 || code == 122 ||
         in(161, 164) || code == 166 || in(169, 171) || code == 173 || code == 174 || code == 66;
}

// Slots 0 to 7, then 8 and 9 (the entry's first and second values).
int32_t& Slot(SymbologySettings& entry, int slot) {
  // Returns a reference, so the same mapping serves reading and writing. `slot` has to be 0 to 9.
  if (slot == 8) return entry.firstValue;
  if (slot == 9) return entry.secondValue;
  return entry.slots[slot];
}

DecoderParameters Parameters_of(SymbologySettings& entry) {
  DecoderParameters parameters = {};
  // The scanner's array begins with the two values and the slots follow: slot 8 goes to values[0],
  // slot 9 to values[1], slot 0 to values[2] and slot 7 to values[9].
  for (int slot = 0; slot < 10; ++slot) parameters.values[slot < 8 ? slot + 2 : slot - 8] = Slot(entry, slot);
  return parameters;
}

// The client's defaults: enabled flag, option byte and the slots it sets
// (-1 keeps the scanner's value).
struct SymbologyDefault {
  std::initializer_list<BYTE> codes;
  BYTE enabled;
  BYTE option;
  int8_t slots[8];
};
constexpr int8_t K = -1;
// Codes that share a row share its defaults. The row for 58 enables it with option 1 and sets
// slots 0 to 3 to 0, 1, 0 and 3, leaving slots 4 to 7 as the scanner reported them. Codes 63, 67,
// 68, 82 and 241 have no row.
const SymbologyDefault kDefaults[] = {
    {{48}, 1, 0, {0, 0, 0, 1, 1, K, K, K}},
    {{49}, 1, 0, {0, 0, 0, K, K, K, K, K}},
    {{50}, 1, 0, {1, 1, 0, 1, K, K, K, K}},
    {{51}, 1, 0, {0, 0, 1, 0, K, K, K, K}},
    {{52}, 1, 0, {0, 1, 1, K, K, K, K, K}},
    {{53}, 1, 0, {1, 1, K, K, K, K, K, K}},
    {{54}, 0, 0, {0, 0, 0, 0, 0, 0, K, K}},
    {{55}, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{56}, 1, 0, {0, 0, 1, K, K, K, K, K}},
    {{57, 166}, 0, 0, {0, 0, 0, 0, K, K, K, K}},
    {{58}, 1, 1, {0, 1, 0, 3, K, K, K, K}},
    {{59}, 1, 0, {0, 0, 3, K, K, K, K, K}},
    {{60}, 1, 0, {0, 1, 1, 1, 0, 1, 0, 0}},
    {{62, 70, 73, 74, 76, 77, 78, 84, 116, 119, 173}, 1, 0, {K, K, K, K, K, K, K, K}},
    {{64}, 1, 0, {0, K, K, K, K, K, K, K}},
    {{66, 69, 97, 98}, 0, 0, {0, K, K, K, K, K, K, K}},
    {{71}, 1, 0, {1, 0, 1, 0, K, K, K, K}},
    {{72, 85, 88, 99, 100, 101, 102, 103, 112, 118, 122, 162, 163, 164, 169, 170, 171, 174},
     0, 0, {K, K, K, K, K, K, K, K}},
    {{75}, 0, 0, {1, 0, 1, 0, K, K, K, K}},
    {{86}, 0, 0, {1, K, K, K, K, K, K, K}},
    {{161}, 0, 0, {1, 1, 1, 1, 1, 1, K, K}},
    {{244}, 0, 0, {0, 0, 0, K, 5, 0, K, K}},
};

const SymbologyDefault* Default_of(int code) {
  for (const SymbologyDefault& row : kDefaults)
    for (BYTE listed : row.codes)
      if (listed == code) return &row;
  return nullptr;
}

void Log_scanner(DWORD level, const char* format, auto... arguments) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_SCANNER, format, arguments...);
}

DWORD Table_count(const TerminalConfig* config) {
  // The stored count is limited to the array's size, so loops over the table stay inside it
  // whatever the configuration holds.
  return config->SymbologyTable.count > kMaxSymbologies ? kMaxSymbologies
                                                        : config->SymbologyTable.count;
}

// Puts the scanner into state 1 for the requests; false (support ended)
// when it refuses.
bool Ready_for_requests(const char* caller, LONG* saved) {
  *saved = g_pScannerExtension->GetScannerState();
  // The previous state has been stored by now, so the caller can hand it to Back_to_saved once its
  // requests are done.
  Log_scanner(LOG_VERBOSE, "Extension %s() setting SCNS_READY_FOR_REQUESTS", caller);
  return g_pScannerExtension->SetScannerState(SCNS_READY_FOR_REQUESTS, FALSE) != 0;
}

void Back_to_saved(const char* caller, LONG saved) {
  Log_scanner(LOG_VERBOSE, "Extension %s() setting savedState %d", caller, saved);
  g_pScannerExtension->SetScannerState(saved, FALSE);
}

void* Parameter_value(TerminalConfig* config, int id) {
  // The init block has storage of its own. Other ids index the parameter array directly, so an id
  // added to the lists has to lie within that array.
  if (id == kScannerParamInitBlock) return config->Scanner.parameter24;
  return &config->Scanner.parameters[id];
}

// Runs one of the per-scanner operations for every scanner when the
// library switches scanners itself, the current one last; stops when one
// of them ended scanner support.
void For_every_scanner(TerminalConfig* config, void (*operation)(TerminalConfig*)) {
  // The pointer is kept to notice when an operation has ended scanner support. It is compared and
  // not followed then, since the object may be gone.
  CScannerExtensionInterface* scanner = g_pScannerExtension;
  if (!scanner || !config) return;
  if (!scanner->m_bLibrarySwitches || scanner->m_nScannerCount <= 1) {
    operation(config);
    return;
  }
  // With three scanners and number 1 current, the order is 0, 2, 1. Ending on the current one
  // leaves both the index and the configuration's contents belonging to it.
  const LONG current = scanner->m_nCurrentScanner;
  for (LONG index = 0; index < scanner->m_nScannerCount; ++index) {
    if (index == current) continue;
    scanner->m_nCurrentScanner = index;
    operation(config);
    if (g_pScannerExtension != scanner) return;
  }
  scanner->m_nCurrentScanner = current;
  operation(config);
}

// ---- The terminal configuration's scanner commands ----

struct CommandSlot {
  BYTE command;
  BYTE code;
  BYTE slot;
};
// Each row sends one command's value to one slot of one symbology; slots 8 and 9 are the entry's
// first and second values. {148, 62, 8} sets the first value of code 62. The slots that a save
// fills from the option byte, such as slot 2 of code 48, have no command here.
constexpr CommandSlot kScannerCommands[] = {
    {60, 48, 0},   {61, 48, 1},   {239, 48, 3},  {241, 48, 4},  {62, 49, 0},   {63, 49, 1},
    {64, 50, 0},   {65, 50, 1},   {105, 50, 2},  {240, 50, 3},  {66, 51, 0},   {98, 51, 2},
    {67, 51, 3},   {68, 52, 0},   {106, 52, 1},  {242, 52, 2},  {107, 53, 0},  {243, 53, 1},
    {221, 53, 2},  {69, 54, 0},   {70, 54, 1},   {71, 54, 2},   {246, 54, 3},  {247, 54, 4},
    {248, 54, 5},  {222, 54, 6},  {99, 55, 0},   {72, 55, 1},   {73, 55, 2},   {74, 55, 4},
    {100, 55, 5},  {101, 55, 6},  {244, 55, 7},  {75, 56, 0},   {108, 56, 1},  {109, 56, 2},
    {223, 56, 3},  {76, 57, 0},   {102, 57, 1},  {103, 57, 2},  {104, 57, 3},  {224, 57, 4},
    {77, 58, 0},   {78, 58, 2},   {245, 58, 3},  {79, 59, 0},   {251, 59, 1},  {252, 59, 2},
    {80, 60, 0},   {141, 60, 1},  {249, 60, 5},  {250, 60, 6},  {216, 60, 7},  {148, 62, 8},
    {149, 62, 9},  {110, 64, 0},  {97, 66, 0},   {114, 66, 8},  {115, 66, 9},  {111, 69, 0},
    {225, 70, 7},  {146, 70, 8},  {147, 70, 9},  {89, 71, 0},   {90, 71, 1},   {91, 71, 2},
    {92, 71, 3},   {116, 72, 8},  {117, 72, 9},  {93, 75, 0},   {94, 75, 1},   {95, 75, 2},
    {96, 75, 3},   {226, 76, 0},  {227, 76, 1},  {228, 76, 2},  {229, 76, 3},  {118, 76, 8},
    {119, 76, 9},  {230, 77, 0},  {231, 77, 1},  {232, 77, 2},  {120, 77, 8},  {121, 77, 9},
    {233, 78, 0},  {122, 78, 8},  {123, 78, 9},  {140, 86, 0},  {218, 86, 1},  {219, 86, 2},
    {220, 86, 3},  {217, 86, 4},  {112, 97, 0},  {113, 98, 0},  {215, 99, 0},  {130, 112, 8},
    {131, 112, 9}, {132, 118, 8}, {133, 118, 9}, {142, 119, 8}, {143, 119, 9}, {235, 122, 0},
    {236, 122, 1}, {237, 122, 2}, {126, 122, 8}, {127, 122, 9}, {124, 162, 8}, {125, 162, 9},
    {253, 166, 0}, {255, 166, 1}, {254, 166, 2}, {128, 166, 8}, {129, 166, 9}, {238, 169, 0},
    {134, 169, 8}, {135, 169, 9}, {136, 170, 8}, {137, 170, 9}, {138, 171, 8}, {139, 171, 9},
    {144, 173, 8}, {145, 173, 9}, {170, 174, 8}, {171, 174, 9}, {82, 244, 0},  {83, 244, 1},
    {84, 244, 2},  {86, 244, 4},  {87, 244, 5},  {234, 244, 6}};

// Symbology codes end a run of scanner commands; 170 and 171 are the
// block's own commands (CHINESE_SENSIBLE's 16-bit values), not a code.
bool Ends_scanner_run(BYTE code) {
  // Bytes below 60 and from 150 to 214 end the run, apart from 170 and 171. That leaves 60 to 149
  // and 215 to 255 as commands.
  return code < 60 || (code >= 150 && code <= 214 && code != 170 && code != 171);
}

void Store(TerminalConfig* config, int code, int slot, int32_t value) {
  // The value is dropped silently when the scanner's table has no entry for the code, so the table
  // has to be filled before commands are decoded.
  if (SymbologySettings* entry = config ? Find_symbology_settings(config, code) : nullptr)
    Slot(*entry, slot) = value;
}

// The cursor and the count move together; if one moved alone, the remaining length would no longer
// match the position.
void Advance(const BYTE** position, int* consumed, int step) {
  *position += step;
  *consumed += step;
}

// Additional-block commands that set a scanner global parameter at once.
struct AdditionalParameter {
  BYTE command;
  BYTE parameter;
};
// These values bypass the configuration: no save writes parameters 101 and up, so they are not
// sent again later. Command 32 is absent because its text goes to the configuration.
constexpr AdditionalParameter kAdditionalParameters[] = {
    {20, 101}, {21, 102}, {22, 103}, {23, 104}, {24, 105}, {25, 106}, {26, 107}, {27, 108},
    {28, 109}, {29, 110}, {30, 114}, {31, 112}, {33, 113}, {34, 115}, {35, 116}};

struct AdditionalSlot {
  BYTE command;
  BYTE code;
  BYTE slot;
};
// The values of these commands are single unsigned bytes, 0 to 255, unlike the signed ones of the
// ordinary scanner commands.
constexpr AdditionalSlot kAdditionalSlots[] = {{0, 71, 4}, {1, 71, 5}, {2, 71, 6}, {3, 53, 3},
                                               {4, 166, 3}, {5, 60, 4}, {6, 60, 2}, {7, 60, 3}};
// Commands 8 to 19: pairs of 32-bit values into slots 8 and 9.
constexpr BYTE kAdditionalPairCodes[] = {116, 161, 164, 73, 64, 74};

}  // namespace

const char* Find_symbology_name(int code) {
  for (const KnownSymbology& known : kKnownSymbologies)
    if (known.code == code) return known.name;
  return nullptr;
}

BOOL Is_symbology_in_list(int code, const DecoderList* list) {
  if (!list) return FALSE;
  // The count comes from the scanner library, so a negative one is taken as 0 and one above the
  // capacity is cut before the codes are read.
  const LONG count = list->count < 0 ? 0 : list->count > kDecoderListCapacity ? kDecoderListCapacity : list->count;
  for (LONG i = 0; i < count; ++i)
    if (list->codes[i] == code) return TRUE;
  return FALSE;
}

// Gives the first entry with the code, or null. The pointer leads into the table itself, so a
// write changes the configuration, and after Get_symbology_info the same position may hold another
// code.
SymbologySettings* Find_symbology_settings(TerminalConfig* config, int code) {
  if (!config) return nullptr;
  for (DWORD i = 0; i < Table_count(config); ++i)
    if (config->SymbologyTable.entries[i].code == code) return &config->SymbologyTable.entries[i];
  return nullptr;
}

void Get_symbology_info(TerminalConfig* config) {
  if (!config) return;
  // Emptied before anything can fail, so an error or a missing scanner leaves an empty table and
  // not a stale one.
  config->SymbologyTable.count = 0;
  if (!g_pScannerExtension) return;
  LONG saved = 0;
  if (!Ready_for_requests("Get_symbology_info", &saved)) {
    End_scanner_support_with_error(u"Error %X enabling scanner.  Scanner support has been disabled.");
    return;
  }
  // If either list cannot be had, scanner support is ended. There is then no state to put back, so
  // these paths return without Back_to_saved.
  DecoderList supported = {};
  DecoderList enabled = {};
  if (!g_pScannerExtension->GetSupportedDecoders(&supported)) {
    End_scanner_support_with_error(
        u"Error %X getting supported decoders.  Scanner support has been disabled.");
    return;
  }
  if (!g_pScannerExtension->GetEnabledDecoders(&enabled)) {
    End_scanner_support_with_error(
        u"Error %X getting enabled decoders.  Scanner support has been disabled.");
    return;
  }
  SymbologyTableRecord& table = config->SymbologyTable;
  // An entry keeps the slots and option byte its position held before.
  const auto append = [&table](BYTE code, const char* name, BYTE on) {
    SymbologySettings& entry = table.entries[table.count++];
    entry.code = code;
    memset(entry.name, 0, sizeof entry.name);
    // The field was zeroed and the copy stops one byte short, so a long name is cut but stays
    // terminated.
    strncpy(entry.name, name, sizeof entry.name - 1);
    entry.enabled = on;
  };
  bool supplementals = false;
  // Stops when the table is full. Codes without a known name are passed over and take no entry.
  for (LONG i = 0; i < supported.count && table.count < kMaxSymbologies; ++i) {
    const BYTE code = supported.codes[i];
    const char* name = Find_symbology_name(code);
    if (!name) continue;
    // The supplementals may be reported more than once but get a single entry. When the scanner
    // does not report them, a disabled entry is added below if there is room, so their settings
    // can still be edited.
    if (code == kSymbologySupplementals) {
      if (supplementals) continue;  // one entry per code
      supplementals = true;
    }
    append(code, name, Is_symbology_in_list(code, &enabled) ? 1 : 0);
  }
  if (!supplementals && table.count < kMaxSymbologies)
    append(kSymbologySupplementals, Find_symbology_name(kSymbologySupplementals), 0);

  config->Scanner.focusMode = g_pScannerExtension->GetScannerFocus();
  // Parameter 0 starts from zero and not from an earlier value before the loop asks the scanner
  // for it.
  config->Scanner.parameters[0] = 0;
  for (BYTE id : kParametersRead)
    g_pScannerExtension->GetGlobalParameter(id, Parameter_value(config, id));
  Back_to_saved("Get_symbology_info", saved);
}

void Save_symbology_info_for_current_scanner(TerminalConfig* config) {
  // With bLeaveScannerSettings set, nothing is sent and the scanner keeps its own settings.
  if (!g_pScannerExtension || !config || config->Scanner.bLeaveScannerSettings) return;
  const char* caller = "Save_symbology_info_for_current_scanner";
  LONG saved = 0;
  if (!Ready_for_requests(caller, &saved)) {
    End_scanner_support_with_error(u"Error %X enabling scanner.  Scanner support has been disabled.");
    return;
  }
  const SymbologySettings* code39 = Find_symbology_settings(config, 55);
  // Code 66 is left out when code 55 has an entry that is disabled or has its option set. With 55
  // enabled and option 0, or with no entry for 55, code 66 follows its own enabled flag.
  const bool withoutTrioptic = code39 && (!code39->enabled || code39->option);

  DecoderList list = {};
  for (DWORD i = 0; i < Table_count(config); ++i) {
    const SymbologySettings& entry = config->SymbologyTable.entries[i];
    // The supplementals are not sent as a decoder of their own; the next loop switches them
    // through their parameters.
    if (!entry.enabled || entry.code == kSymbologySupplementals) continue;
    if (entry.code == 66 && withoutTrioptic) continue;
    if (list.count < kDecoderListCapacity) list.codes[list.count++] = entry.code;
  }
  g_pScannerExtension->SetEnabledDecoders(&list);

  for (DWORD i = 0; i < Table_count(config) && g_pScannerExtension; ++i) {
    SymbologySettings& entry = config->SymbologyTable.entries[i];
    const int code = entry.code;
    // A disabled decoder needs no parameters, as it is absent from the list just sent. The
    // supplementals are the exception: they are turned off by the zeros written for them.
    if (!entry.enabled && code != kSymbologySupplementals) continue;
    if (code == 66 && withoutTrioptic) continue;
    // The option byte takes the place of one slot, which differs by code: slot 2 for 48 and 49,
    // slot 1 for 51 and 58, slot 3 for 55. `entry` is a reference, so the slot changes in the
    // configuration too.
    if (code == 48 || code == 49) {
      entry.slots[2] = entry.option;
    } else if (code == 51 || code == 58) {
      entry.slots[1] = entry.option;
    } else if (code == 55) {
      entry.slots[3] = entry.option;
    } else if (code == kSymbologySupplementals) {
      // Enabled supplementals carry the two values in slots 1 and 2 and the option in slot 3.
      // Disabled ones get zeros in slots 1 to 4, while the first and second values stay in the
      // entry for the next time they are enabled.
      if (entry.enabled) {
        entry.slots[1] = entry.firstValue;
        entry.slots[2] = entry.secondValue;
        entry.slots[3] = entry.option;
      } else {
        for (int slot = 1; slot <= 4; ++slot) entry.slots[slot] = 0;
      }
    } else if (!Written_unchanged(code)) {
      continue;
    }
    DecoderParameters parameters = Parameters_of(entry);
    // The two values have already moved into slots 1 and 2, so their usual places are cleared:
    // values of 2 and 5 arrive in values[3] and values[4], with values[0] and values[1] at 0.
    if (code == kSymbologySupplementals) parameters.values[0] = parameters.values[1] = 0;
    // A refused symbology is logged and the loop goes on, so one failure does not keep the others
    // from being written.
    if (!g_pScannerExtension->SetDecoderParameters(code, &parameters))
      Log_scanner(LOG_WARNING, "Error setting decode parameters for symbology: %d(0x%X)", code,
                  code);
  }

  g_pScannerExtension->SetScannerFocus(config->Scanner.focusMode);
  for (BYTE id : kParametersWritten)
    g_pScannerExtension->SetGlobalParameter(id, Parameter_value(config, id));
  Back_to_saved(caller, saved);
  g_pScannerExtension->SetInactivityTimeout(config->Scanner.inactivityTimeout);
}

void Save_symbology_info(TerminalConfig* config) {
  For_every_scanner(config, Save_symbology_info_for_current_scanner);
}

void Restore_symbology_defaults_for_current_scanner(TerminalConfig* config) {
  // Changes the configuration alone. The defaults reach the scanner when the symbology settings
  // are next saved.
  if (!g_pScannerExtension || !config || config->Scanner.bLeaveScannerSettings) return;
  const char* caller = "Restore_symbology_defaults_for_current_scanner";
  LONG saved = 0;
  if (!Ready_for_requests(caller, &saved)) {
    // Scanner support stays on here.
    if (!g_bShuttingDown) {
      // The user is told just while the client is running; during shutdown the failure passes
      // without a box.
      WCHAR text[64];
      StringCchPrintfW(text, std::size(text), u"Error %X enabling scanner",
                       g_pScannerExtension->GetLastScanError());
      Tell_problem_box(g_hMainWnd, text, u"Scanner Error", MB_OK | MB_SETFOREGROUND);
    }
    return;
  }
  // This call saves and restores the scanner state itself. The state it finds is the ready one set
  // above, so the scanner is still ready for the decoder requests that follow.
  Get_symbology_info(config);
  // The call above may have ended scanner support, and the loop below needs the scanner.
  if (!g_pScannerExtension) return;
  for (DWORD i = 0; i < Table_count(config); ++i) {
    SymbologySettings& entry = config->SymbologyTable.entries[i];
    DecoderParameters parameters = {};
    // The scanner's own values go in first and the defaults over them, which gives -1 in a row its
    // meaning. For code 64, slot 0 becomes 0 and slots 1 to 7 stay as the scanner reported them.
    if (g_pScannerExtension->GetDecoderParameters(entry.code, &parameters))
      for (int slot = 0; slot < 8; ++slot) entry.slots[slot] = parameters.values[slot + 2];
    const SymbologyDefault* row = Default_of(entry.code);
    // A code without defaults keeps its enabled flag as read, its option byte and its two values.
    if (!row) continue;
    entry.enabled = row->enabled;
    entry.option = row->option;
    entry.firstValue = entry.secondValue = 0;
    for (int slot = 0; slot < 8; ++slot)
      if (row->slots[slot] != K) entry.slots[slot] = row->slots[slot];
  }
  // The focus mode and these four parameters have fixed defaults; the others keep what was just
  // read from the scanner.
  config->Scanner.focusMode = 0;
  config->Scanner.parameters[0] = 0;
  config->Scanner.parameters[42] = 0;
  config->Scanner.parameters[45] = 1;
  config->Scanner.parameters[46] = 1;
  Back_to_saved(caller, saved);
}

void Restore_symbology_defaults(TerminalConfig* config) {
  For_every_scanner(config, Restore_symbology_defaults_for_current_scanner);
}

void Update_scanning_parameters(TerminalConfig* config, const BYTE** position, int* consumed,
                                int runLength) {
  // `consumed` counts from the start of the run and is compared with `runLength`. Both cursors are
  // the caller's and are moved past what was handled.
  if (!position || !*position || !consumed || *consumed >= runLength) return;
  const BYTE first = **position;
  // An out-of-scope byte at the very start is skipped with its value, two bytes or the one that is
  // left, so the caller makes progress. The same byte later in the run ends the loop without being
  // consumed and is left to the caller.
  if (Ends_scanner_run(first)) {
    Log_scanner(LOG_WARNING, "Update_scanning_parameters: Command 0x%X (%d) out of scope!", first,
                first);
    Advance(position, consumed, runLength - *consumed < 2 ? runLength - *consumed : 2);
    return;
  }
  while (*consumed < runLength) {
    const BYTE* at = *position;
    const BYTE command = at[0];
    if (Ends_scanner_run(command)) return;
    const int size = command == 170 || command == 171 ? 3 : 2;
    // A command cut off by the end of the run is not applied. The rest is consumed, so the caller
    // does not meet the fragment again.
    if (size > runLength - *consumed) {
      Log_scanner(LOG_WARNING,
                  "Update_scanning_parameters: Command 0x%X (%d) does not fit in its run!",
                  command, command);
      Advance(position, consumed, runLength - *consumed);
      return;
    }
    // The three-byte commands hold an unsigned value, low byte first: 0x34 0x12 gives 0x1234, or
    // 4660. The others hold one signed byte, so 0xFF gives -1.
    const int32_t value = size == 3 ? static_cast<int32_t>(at[1] | (at[2] << 8))
                                    : static_cast<int32_t>(static_cast<int8_t>(at[1]));
    bool known = command == 81;  // accepted and ignored
    for (const CommandSlot& entry : kScannerCommands) {
      if (entry.command != command) continue;
      known = true;
      Store(config, entry.code, entry.slot, value);
      if (command == 105) g_bUpcAFlag = value ? 1 : 0;
      break;
    }
    if (!known)
      Log_scanner(LOG_WARNING, "Update_scanning_parameters: Command 0x%X (%d) not recognized!",
                  command, command);
    // An unknown command is skipped with its value byte as well, so decoding continues at the next
    // command.
    Advance(position, consumed, size);
  }
}

void Update_additional_scanning_parameters(TerminalConfig* config, const BYTE** position,
                                           int* consumed, int runLength) {
  if (!position || !*position || !consumed) return;
  // Handles a single command per call, unlike the loop above; the caller calls again while bytes
  // of the block are left.
  const int left = runLength - *consumed;
  const BYTE* at = *position;
  if (left <= 0) {
    // Nothing of the block is left to skip: the cursor stays in it.
    Log_scanner(LOG_WARNING,
                "Update_additional_scanning_parameters: Command 0x%X (%d) out of scope!", 0, 0);
    return;
  }
  const BYTE command = at[0];
  // Commands 0 to 37 are all handled below. A higher one is taken to have one value byte and is
  // skipped, or just its own byte when nothing follows.
  if (command > 37) {
    Log_scanner(LOG_WARNING,
                "Update_additional_scanning_parameters: Command 0x%X (%d) not recognized!",
                command, command);
    Advance(position, consumed, left < 2 ? left : 2);
    return;
  }
  int size = 2;
  int textLength = 0;
  if (command >= 8 && command <= 19) {
    size = 5;
  } else if (command == 22 || command == 32) {
    // The text commands run up to a NUL: command 22 followed by "AB" and a NUL has length 2 and
    // size 4. Without a NUL the length is set to `left`, which makes the size too large and sends
    // the command to the rejection below.
    const void* end = memchr(at + 1, 0, static_cast<size_t>(left - 1));
    textLength = end ? static_cast<int>(static_cast<const BYTE*>(end) - (at + 1)) : left;
    size = 2 + textLength;
  }
  if (size > left) {
    Log_scanner(LOG_WARNING,
                "Update_additional_scanning_parameters: Command 0x%X (%d) does not fit in its "
                "block!",
                command, command);
    Advance(position, consumed, left);
    return;
  }
  for (const AdditionalSlot& entry : kAdditionalSlots)
    if (entry.command == command) Store(config, entry.code, entry.slot, at[1]);
  if (command >= 8 && command <= 19) {
    // Four bytes, low byte first. The top byte is shifted as unsigned, since shifting a large one
    // into the sign bit of an int would overflow.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(at[1]) | (at[2] << 8) |
                                               (at[3] << 16) | (static_cast<uint32_t>(at[4]) << 24));
    // Two neighbouring commands share a code, the even one for the first value and the odd one for
    // the second. Command 13 gives index 2, code 164, and slot 9.
    Store(config, kAdditionalPairCodes[(command - 8) / 2], 8 + (command - 8) % 2, value);
  }
  for (const AdditionalParameter& entry : kAdditionalParameters) {
    // The scanner gets a pointer into the block itself, at the value byte or the NUL-terminated
    // text. Without a scanner the value is dropped, but its bytes are still consumed.
    if (entry.command == command && g_pScannerExtension)
      g_pScannerExtension->SetGlobalParameter(entry.parameter, at + 1);
  }
  if (command == 32 && config) {
    WCHAR* name = config->Scanner.szScannerName;
    int i = 0;
    // Each byte becomes one wide character with no code page conversion. A name longer than the
    // field is cut to leave room for the NUL.
    for (; i < textLength && i < kScannerNameSize - 1; ++i) name[i] = at[1 + i];
    name[i] = 0;
  }
  if ((command == 36 || command == 37) && config) {
    if (command == 36) {
      config->hid_scan_identifier_start = at[1];
      Log_scanner(LOG_VERBOSE, "Setting hid_scan_identifier_start: %d", at[1]);
    } else {
      config->hid_scan_identifier_end = at[1];
      Log_scanner(LOG_VERBOSE, "Setting hid_scan_identifier_end: %d", at[1]);
    }
  }
  // Reached by each command that fits its block, even when there was no configuration or scanner
  // to take the value, so the caller's position stays on a command boundary.
  Advance(position, consumed, size);
}
