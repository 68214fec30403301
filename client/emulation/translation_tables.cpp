#include "client/emulation/translation_tables.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "client/emulation/builtin_ebcdic_data.h"
#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "client/emulation/unicode_text.h"
#include "shared/log/logging.h"

WORD g_awIbmDisplayTable[256];
WORD g_awVthpDisplayTable[256];

namespace {

constexpr BYTE kEbcdicQuestionMark = 0x6F;
constexpr BYTE kFree = 2;           // a display byte not yet taken, during a build
constexpr BYTE kFirstGraphic = 0x40;  // EBCDIC bytes below are controls and attributes
constexpr BYTE kNoSlot = 0xE0;

struct DisplayTablesAtStart {
  DisplayTablesAtStart() { Reset_display_tables(); }
} g_displayTablesAtStart;

BuiltinEbcdicTable g_builtinTables[] = {
    {37, builtin_ebcdic::kPairs37, builtin_ebcdic::kPairCount37, 0, {}},
    {500, builtin_ebcdic::kPairs500, builtin_ebcdic::kPairCount500, 0, {}},
    {1140, builtin_ebcdic::kPairs1140, builtin_ebcdic::kPairCount1140, 0, {}},
    {1148, builtin_ebcdic::kPairs1148, builtin_ebcdic::kPairCount1148, 0, {}},
    {0, nullptr, 0, 0, {}},
};

// E2A 00-3F: controls show as blanks, SO as a backslash, DUP and field mark
// keep their values, the 5250 screen attributes 20-3F show as E0-FF.
void Fill_fixed_e2a(BYTE* e2a) {
  memset(e2a, 0, 256);
  for (int e = 0x01; e <= 0x1F; ++e) e2a[e] = 0x20;
  e2a[0x0E] = 0x5C;
  e2a[0x1C] = 0x1C;
  e2a[0x1E] = 0x1E;
  for (int e = 0x20; e <= 0x3F; ++e) e2a[e] = static_cast<BYTE>(0xE0 + e - 0x20);
}

void Fill_fixed_a2e(BYTE* a2e) {
  static constexpr BYTE kControls[32] = {
      0x00, 0x8E, 0x8F, 0x90, 0x9D, 0xA0, 0xAA, 0xAC, 0xAE, 0xAF, 0xB9,
      0xBC, 0xBD, 0xBE, 0xCF, 0x9F, 0xDA, 0x8D, 0xEB, 0xED, 0xB6, 0xB5,
      0xEE, 0xEF, 0xAD, 0xFA, 0xFB, 0xFB, 0x1C, 0xFE, 0x1E, 0x40};
  memset(a2e, 0, 256);
  memcpy(a2e, kControls, sizeof kControls);
  for (int d = 0xE0; d <= 0xFF; ++d) a2e[d] = static_cast<BYTE>(d - 0xE0 + 0x20);
}

// One byte or character through a record's conversions, as the build
// needs them: through the server converter read against windows-1252 when
// the server page has one, else through a built-in table.
class ByteConverter {
 public:
  ByteConverter(CodePageState* record, BuiltinEbcdicTable* builtin)
      : record_(record), builtin_(builtin) {}

  // The server byte of a display byte; false unless exactly one byte.
  bool DisplayToServer(BYTE display, BYTE* server) {
    if (builtin_) {
      WCHAR units[2];
      if (Display_to_unicode(record_, units, 2, &display, 1) != 1) return false;
      *server = Builtin_unicode_to_ebcdic(builtin_, units[0], nullptr);
      return true;
    }
    return ConvertOne(record_->serverConverter, record_->cp1252Converter, display, server);
  }

  bool ServerToDisplay(BYTE server, BYTE* display) {
    if (builtin_) {
      WCHAR unit = builtin_->toUnicode[server];
      BYTE out[4];
      if (Unicode_to_display(record_, out, sizeof out, &unit, 1) != 1) return false;
      *display = out[0];
      return true;
    }
    return ConvertOne(record_->cp1252Converter, record_->serverConverter, server, display);
  }

  // The one UTF-16 character of a server byte.
  bool ServerToUnicode(BYTE server, WCHAR* unit) {
    if (builtin_) {
      *unit = builtin_->toUnicode[server];
      return true;
    }
    if (!record_->utf16Converter) return false;
    char bytes[8];
    int count = sizeof bytes;
    const char in = static_cast<char>(server);
    if (Icu_failed(Icu_convert(record_, record_->utf16Converter, record_->serverConverter, bytes,
                               &count, &in, 1)) ||
        count != 2) {
      return false;
    }
    *unit = static_cast<WCHAR>(static_cast<BYTE>(bytes[0]) | static_cast<BYTE>(bytes[1]) << 8);
    return true;
  }

 private:
  bool ConvertOne(UConverter* target, UConverter* source, BYTE in, BYTE* out) {
    char bytes[8];
    int count = sizeof bytes;
    const char from = static_cast<char>(in);
    if (Icu_failed(Icu_convert(record_, target, source, bytes, &count, &from, 1)) || count != 1) {
      return false;
    }
    *out = static_cast<BYTE>(bytes[0]);
    return true;
  }

  CodePageState* record_;
  BuiltinEbcdicTable* builtin_;
};

void Log_table(const char* title, const BYTE* table) {
  Log_hex_dump(LOGMOD_5250, table, 256, "%s", title);
}

// The next display byte below E0 whose slot is still free, from `from` on.
BYTE Next_free_slot(const BYTE* a2eFlags, int from) {
  for (int d = from; d < kNoSlot; ++d) {
    if (a2eFlags[d] == kFree) return static_cast<BYTE>(d);
  }
  return kNoSlot;
}

}  // namespace

const BYTE* TextPairs::For(const BYTE* table) {
  if (pairs_ && memcmp(madeFrom_, table, sizeof madeFrom_) == 0) return pairs_;
  if (!pairs_) pairs_ = static_cast<BYTE*>(malloc(kTextPairsSize));
  if (!pairs_) return nullptr;
  // Row by row of the pair's byte that the load puts high, so the pairs
  // are written in the order they lie.
  constexpr bool kFirstLow = std::endian::native == std::endian::little;
  BYTE* to = pairs_;
  for (int high = 0; high < 256; ++high) {
    const BYTE shownHigh = table[high];
    for (int low = 0; low < 256; ++low, to += 2) {
      to[kFirstLow ? 0 : 1] = table[low];
      to[kFirstLow ? 1 : 0] = shownHigh;
    }
  }
  memcpy(madeFrom_, table, sizeof madeFrom_);
  return pairs_;
}

void TextPairs::Release() {
  free(pairs_);
  pairs_ = nullptr;
}

void Reset_display_tables() {
  for (int i = 0; i < 256; ++i) {
    g_awIbmDisplayTable[i] = static_cast<WORD>(i);
    g_awVthpDisplayTable[i] = static_cast<WORD>(i);
  }
}

WORD Ibm_display_char(const CodePageState* record, BYTE displayByte) {
  if (record && record->ibmDisplayOverride[displayByte]) {
    return record->ibmDisplayOverride[displayByte];
  }
  return g_awIbmDisplayTable[displayByte];
}

WORD Session_ibm_display_char(int session, BYTE displayByte) {
  return Ibm_display_char(Get_session_code_page_state(session), displayByte);
}

BuiltinEbcdicTable* Find_builtin_ebcdic_table(DWORD codePage) {
  for (BuiltinEbcdicTable* table = g_builtinTables; table->codePage; ++table) {
    if (table->codePage != codePage) continue;
    if (!table->filled) {
      for (WORD& unit : table->toUnicode) unit = u'?';
      // Last to first, so that the lowest Unicode value of a byte (its
      // round-trip pair) is the one that stays.
      for (DWORD i = table->pairCount; i-- > 0;) {
        table->toUnicode[table->pairs[i].ebcdic] = table->pairs[i].unicode;
      }
      table->filled = 1;
    }
    return table;
  }
  return nullptr;
}

BYTE Builtin_unicode_to_ebcdic(const BuiltinEbcdicTable* table, WCHAR unit, bool* found) {
  if (found) *found = false;
  if (!table) return kEbcdicQuestionMark;
  DWORD low = 0;
  DWORD high = table->pairCount;
  while (low < high) {
    DWORD middle = (low + high) / 2;
    WORD value = table->pairs[middle].unicode;
    if (value == unit) {
      if (found) *found = true;
      return table->pairs[middle].ebcdic;
    }
    if (value < unit) low = middle + 1;
    else high = middle;
  }
  return kEbcdicQuestionMark;
}

void Build_translation_tables(CodePageState* record, BYTE* e2a, const BYTE* baseE2a, BYTE* a2e,
                              const BYTE* baseA2e, BYTE* e2aFlags, BYTE* a2eFlags) {
  Count_code_page_change();
  memcpy(e2a, baseE2a, 256);
  memcpy(a2e, baseA2e, 256);
  memset(e2aFlags, 0, 256);
  memset(a2eFlags, 0, 256);
  if (!record) return;
  memset(record->ibmDisplayOverride, 0, sizeof record->ibmDisplayOverride);

  BuiltinEbcdicTable* builtin =
      record->serverConverter ? nullptr : Find_builtin_ebcdic_table(record->serverCodePage);
  if (!record->serverConverter && !builtin) return;
  if (record->serverConverter && (!record->serverEbcdic || !record->cp1252Converter)) return;
  ByteConverter convert(record, builtin);

  Fill_fixed_e2a(e2a);
  Fill_fixed_a2e(a2e);

  // Display bytes whose character the server page has, both ways.
  for (int d = 0x20; d <= 0xDF; ++d) {
    a2eFlags[d] = kFree;
    BYTE e;
    BYTE back;
    if (convert.DisplayToServer(static_cast<BYTE>(d), &e) && e >= kFirstGraphic &&
        convert.ServerToDisplay(e, &back) && back == d) {
      a2e[d] = e;
      a2eFlags[d] = 0;
    }
  }

  BYTE slot = Next_free_slot(a2eFlags, 0x20);
  bool controlSlotsOpened = false;
  for (int e = kFirstGraphic; e <= 0xFF; ++e) {
    BYTE server = static_cast<BYTE>(e);
    BYTE d;
    BYTE back;
    WCHAR unit = 0;
    bool hasUnit = convert.ServerToUnicode(server, &unit) && unit >= 0x20;
    if (convert.ServerToDisplay(server, &d) && d >= 0x20 && d <= 0xDF &&
        convert.DisplayToServer(d, &back) && back == server) {
      e2a[e] = d;
      if (hasUnit) record->ibmDisplayOverride[d] = unit;
      continue;
    }
    if (!hasUnit) continue;
    // The display page lacks this character: lend it a display byte the
    // page leaves empty, first from 20-DF, then the control codes.
    if (slot == kNoSlot && !controlSlotsOpened && a2eFlags[0x01] == 0) {
      controlSlotsOpened = true;
      for (int c = 0x01; c <= 0x1F; ++c) {
        if (c != 0x0E && c != 0x0F) a2eFlags[c] = kFree;
      }
      slot = 0x01;
    }
    if (slot == kNoSlot) continue;
    e2a[e] = slot;
    e2aFlags[e] = 1;
    a2e[slot] = server;
    a2eFlags[slot] = 1;
    slot = Next_free_slot(a2eFlags, slot + 1);
  }

  for (int d = 0; d < 256; ++d) {
    if (a2eFlags[d] == kFree) a2eFlags[d] = 0;
  }
  e2a[0x6A] = 0x7C;

  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_5250, "Using Server Code Page %u and Display Code Page %u",
             record->serverCodePage, record->displayCodePage);
    Log_table("E2A Table:", e2a);
    Log_table("E2A Flags Table:", e2aFlags);
    Log_table("A2E Table:", a2e);
    Log_table("A2E Flags Table:", a2eFlags);
  }
}

DWORD Build_session_translation_tables(int session, BYTE* e2a, const BYTE* baseE2a, BYTE* a2e,
                                       const BYTE* baseA2e, BYTE* e2aFlags, BYTE* a2eFlags) {
  CodePageState* record = Get_session_code_page_state(session);
  Build_translation_tables(record, e2a, baseE2a, a2e, baseA2e, e2aFlags, a2eFlags);
  return record ? record->serverCodePage : 0;
}
