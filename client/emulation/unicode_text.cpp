#include "client/emulation/unicode_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "client/emulation/translation_tables.h"
#include "client/runtime/session.h"

// UTF-16 that ICU writes as bytes ("windows-1200") is read in place.
static_assert(std::endian::native == std::endian::little, "UTF-16LE is the host's byte order");

namespace {

constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;
constexpr BYTE kEbcdicSubstitute = 0x3F;
constexpr BYTE kEbcdicQuestionMark = 0x6F;

bool Is_high_surrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool Is_low_surrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int Byte_length(const void* in, int length) {
  if (length >= 0) return length;
  return in ? static_cast<int>(strlen(static_cast<const char*>(in))) : 0;
}

int Unit_length(const WCHAR* in, int count) {
  if (count >= 0) return count;
  return in ? static_cast<int>(wcslen(in)) : 0;
}

// Starts a bounded output: empty, with room for the terminator. False when
// there is no output at all.
template <class T>
bool Begin_output(T* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = 0;
  return true;
}

template <class T>
int End_output(T* out, int written) {
  out[written] = 0;
  return written;
}

// ---------------------------------------------------------------- platform paths

// The platform's conversions fail as a whole on a short output; these keep
// what fits, never half a character, and tell whether they had to cut.
int Platform_to_unicode(DWORD codePage, const BYTE* in, int length, WCHAR* out, int room,
                        bool* cut) {
  *cut = false;
  const char* bytes = reinterpret_cast<const char*>(in);
  int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
  if (needed <= 0) return 0;
  if (needed <= room) return MultiByteToWideChar(codePage, 0, bytes, length, out, room);
  *cut = true;
  std::u16string all(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(codePage, 0, bytes, length, all.data(), needed);
  int kept = room;
  if (kept > 0 && Is_high_surrogate(all[kept - 1])) --kept;
  memcpy(out, all.data(), static_cast<size_t>(kept) * sizeof(WCHAR));
  return kept;
}

int Platform_from_unicode(DWORD codePage, const WCHAR* in, int count, BYTE* out, int room,
                          bool* cut) {
  *cut = false;
  char* bytes = reinterpret_cast<char*>(out);
  int needed = WideCharToMultiByte(codePage, 0, in, count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return 0;
  if (needed <= room) {
    return WideCharToMultiByte(codePage, 0, in, count, bytes, room, nullptr, nullptr);
  }
  *cut = true;
  int written = 0;
  for (int i = 0; i < count;) {
    int units = Is_high_surrogate(in[i]) && i + 1 < count && Is_low_surrogate(in[i + 1]) ? 2 : 1;
    char one[16];
    int got = WideCharToMultiByte(codePage, 0, in + i, units, one, sizeof one, nullptr, nullptr);
    if (got <= 0 || written + got > room) break;
    memcpy(bytes + written, one, static_cast<size_t>(got));
    written += got;
    i += units;
  }
  return written;
}

bool Is_lone_question_mark(const WCHAR* text, int count) {
  return count == 1 && (text[0] == u'?' || text[0] == 0xFFFD);
}

// The platform has no lead-byte test of its own; the starters of the
// page's converter answer for it, worked out once per page.
int Platform_is_lead_byte(DWORD codePage, BYTE byte) {
  static std::map<DWORD, std::unique_ptr<BYTE[]>> leadBytes;
  auto found = leadBytes.find(codePage);
  if (found == leadBytes.end()) {
    auto table = std::make_unique<BYTE[]>(256);
    memset(table.get(), 0, 256);
    const CodePageEntry* entry = Find_code_page_entry(codePage);
    std::string fallbackName = "windows-" + std::to_string(codePage);
    const char* name = entry ? Icu_converter_name(entry->converterName) : fallbackName.c_str();
    UConverter* converter = nullptr;
    if (name && !Icu_failed(Icu_open_converter(&converter, name))) {
      auto scratch = std::make_unique<CodePageState>();
      memset(scratch.get(), 0, sizeof(CodePageState));
      if (Icu_load_starters(scratch.get(), converter)) memcpy(table.get(), scratch->leadBytes, 256);
      Icu_close_converter(scratch.get(), converter);
    }
    found = leadBytes.emplace(codePage, std::move(table)).first;
  }
  return found->second[byte];
}

// ---------------------------------------------------------------- EBCDIC runs

// One character of 00FF or below as a windows-1252 byte through the server
// page; true for exactly one byte that is not a substitute.
bool Latin_unit_to_ebcdic(CodePageState* record, WCHAR unit, BYTE* server) {
  if (!record->cp1252Converter) return false;
  char in = static_cast<char>(unit);
  char bytes[8];
  int count = sizeof bytes;
  if (Icu_failed(Icu_convert(record, record->serverConverter, record->cp1252Converter, bytes,
                             &count, &in, 1)) ||
      count != 1) {
    return false;
  }
  BYTE byte = static_cast<BYTE>(bytes[0]);
  if (byte == kEbcdicSubstitute || (byte == kEbcdicQuestionMark && unit != u'?')) return false;
  *server = byte;
  return true;
}

// Converts in runs so that single bytes keep their 1252 meaning and each
// run of double-byte characters gets one shift-out/shift-in pair, shared
// with the run before it when the two touch.
int Unicode_to_ebcdic_runs(CodePageState* record, BYTE* out, int room, const WCHAR* in, int count) {
  int written = 0;
  for (int i = 0; i < count;) {
    BYTE single;
    if (in[i] <= 0xFF && Latin_unit_to_ebcdic(record, in[i], &single)) {
      if (written + 1 > room) break;
      out[written++] = single;
      ++i;
      continue;
    }
    int run = 1;
    while (i + run < count && in[i + run] > 0xFF) ++run;
    char bytes[512];
    int produced = sizeof bytes;
    int chunk = run;
    // A run too long for one conversion goes in pieces.
    if (chunk > static_cast<int>(sizeof bytes) / 4) chunk = sizeof bytes / 4;
    if (chunk < run && Is_high_surrogate(in[i + chunk - 1])) --chunk;
    if (Icu_failed(Icu_from_unicode(record->serverConverter, bytes, &produced, in + i, chunk))) {
      break;
    }
    int start = 0;
    if (produced > 0 && static_cast<BYTE>(bytes[0]) == kShiftOut && written > 0 &&
        out[written - 1] == kShiftIn) {
      --written;
      start = 1;
    }
    if (written + produced - start > room) break;
    memcpy(out + written, bytes + start, static_cast<size_t>(produced - start));
    written += produced - start;
    i += chunk;
  }
  return written;
}

// A unit through the IBM display table back to a base EBCDIC byte: the
// first display byte showing it that the base tables map back to itself,
// else the last one showing it.
BYTE Unit_to_base_ebcdic(const CodePageState* record, WCHAR unit) {
  int first = -1;
  int last = -1;
  for (int d = 0; d < 256; ++d) {
    if (Ibm_display_char(record, static_cast<BYTE>(d)) != unit) continue;
    if (first < 0 && g_abBaseE2A[g_abBaseA2E[d]] == d) first = d;
    last = d;
  }
  int d = first >= 0 ? first : last;
  return d >= 0 ? g_abBaseA2E[d] : g_abBaseA2E[static_cast<BYTE>('?')];
}

BYTE Unit_to_vthp_display(WCHAR unit) {
  int last = -1;
  for (int b = 0; b < 256; ++b) {
    if (g_awVthpDisplayTable[b] != unit) continue;
    if (g_abBaseA2E[g_abBaseE2A[b]] == b) return static_cast<BYTE>(b);
    last = b;
  }
  return last >= 0 ? static_cast<BYTE>(last) : static_cast<BYTE>('?');
}

// ---------------------------------------------------------------- Thai

int Thai_byte_of(WCHAR unit) {
  if (unit >= 0x0E01 && unit <= 0x0E5B) return 0xA1 + (unit - 0x0E01);
  static constexpr struct {
    WCHAR unit;
    BYTE byte;
  } kBoxDrawing[] = {{0x2500, 0xC4}, {0x2502, 0xB3}, {0x250C, 0xDA}, {0x2510, 0xBF},
                     {0x2514, 0xC0}, {0x2518, 0xD9}, {0x2550, 0xCD}, {0x2551, 0xBA},
                     {0x2554, 0xC9}, {0x2557, 0xBB}, {0x255A, 0xC8}, {0x255D, 0xBC}};
  for (const auto& entry : kBoxDrawing) {
    if (entry.unit == unit) return entry.byte;
  }
  return -1;
}

int Thai_class_of(WCHAR unit) {
  int byte = Thai_byte_of(unit);
  return byte < 0 ? THAI_OTHER : Get_thai_char_class(static_cast<BYTE>(byte));
}

bool Combines_in_thai_cell(int charClass) {
  return charClass == THAI_BELOW_VOWEL || charClass == THAI_TONE_MARK ||
         charClass == THAI_ABOVE_VOWEL || charClass == THAI_SPECIAL;
}

template <class Unit, class Classify>
int Is_cell_sequence(const Unit* units, int count, Classify classify) {
  if (!units || count < 2 || count > 3) return 0;
  if (classify(units[0]) != THAI_CONSONANT) return 0;
  for (int i = 1; i < count; ++i) {
    if (!Combines_in_thai_cell(classify(units[i]))) return 0;
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- display page

int Display_to_unicode(CodePageState* record, WCHAR* out, int capacity, const BYTE* in,
                       int length) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Byte_length(in, length);
  if (!record || !in || end == 0) return 0;
  int room = capacity - 1;
  int written = 0;
  if (record->displayConverter) {
    written = room;
    Icu_to_unicode(record->displayConverter, out, &written, reinterpret_cast<const char*>(in), end);
    return End_output(out, written);
  }
  bool cut = false;
  written = Platform_to_unicode(record->displayCodePage, in, end, out, room, &cut);
  if (!cut && (written == 0 || (Is_lone_question_mark(out, written) && in[0] != '?'))) {
    for (written = 0; written < end && written < room; ++written) {
      WORD unit = g_awVthpDisplayTable[in[written]];
      out[written] = unit ? unit : u'?';
    }
  }
  return End_output(out, written);
}

int Unicode_to_display(CodePageState* record, BYTE* out, int capacity, const WCHAR* in,
                       int count) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Unit_length(in, count);
  if (!record || !in || end == 0) return 0;
  int room = capacity - 1;
  int written = 0;
  if (record->displayConverter) {
    written = room;
    Icu_from_unicode(record->displayConverter, reinterpret_cast<char*>(out), &written, in, end);
    return End_output(out, written);
  }
  bool cut = false;
  written = Platform_from_unicode(record->displayCodePage, in, end, out, room, &cut);
  if (!cut && (written == 0 || (written == 1 && out[0] == '?' && in[0] != u'?'))) {
    for (written = 0; written < end && written < room; ++written) {
      out[written] = Unit_to_vthp_display(in[written]);
    }
  }
  return End_output(out, written);
}

int Session_display_to_unicode(int session, WCHAR* out, int capacity, const BYTE* in, int length) {
  return Display_to_unicode(Get_session_code_page_state(session), out, capacity, in, length);
}

int Session_unicode_to_display(int session, BYTE* out, int capacity, const WCHAR* in, int count) {
  return Unicode_to_display(Get_session_code_page_state(session), out, capacity, in, count);
}

// ---------------------------------------------------------------- server page

int Server_to_unicode(CodePageState* record, WCHAR* out, int capacity, const BYTE* in,
                      int length) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Byte_length(in, length);
  if (!record || !in || end == 0) return 0;
  int room = capacity - 1;
  if (!record->serverConverter) {
    BuiltinEbcdicTable* table = Find_builtin_ebcdic_table(record->serverCodePage);
    if (!table) return Display_to_unicode(record, out, capacity, in, end);
    int written = 0;
    for (; written < end && written < room; ++written) out[written] = table->toUnicode[in[written]];
    return End_output(out, written);
  }
  if (record->displayCodePage == record->serverCodePage || !record->utf16Converter) {
    return Display_to_unicode(record, out, capacity, in, end);
  }
  int bytes = room * static_cast<int>(sizeof(WCHAR));
  if (Icu_failed(Icu_convert(record, record->utf16Converter, record->serverConverter,
                             reinterpret_cast<char*>(out), &bytes,
                             reinterpret_cast<const char*>(in), end))) {
    return End_output(out, 0);
  }
  return End_output(out, (bytes + 1) / 2);
}

int Session_server_to_unicode(int session, WCHAR* out, int capacity, const BYTE* in, int length) {
  return Server_to_unicode(Get_session_code_page_state(session), out, capacity, in, length);
}

int Unicode_to_server(CodePageState* record, BYTE* out, int capacity, const WCHAR* in, int count,
                      int useBaseTables) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Unit_length(in, count);
  if (!record || !in || end == 0) return 0;
  int room = capacity - 1;
  int written = 0;
  BuiltinEbcdicTable* table =
      record->serverConverter ? nullptr : Find_builtin_ebcdic_table(record->serverCodePage);
  if (table) {
    for (; written < end && written < room; ++written) {
      out[written] = Builtin_unicode_to_ebcdic(table, in[written], nullptr);
    }
  } else if (!record->serverConverter || record->displayCodePage == record->serverCodePage) {
    if (!useBaseTables) return Unicode_to_display(record, out, capacity, in, end);
    for (; written < end && written < room; ++written) {
      out[written] = Unit_to_base_ebcdic(record, in[written]);
    }
  } else if (record->serverEbcdic) {
    written = Unicode_to_ebcdic_runs(record, out, room, in, end);
  } else {
    written = room;
    Icu_from_unicode(record->serverConverter, reinterpret_cast<char*>(out), &written, in, end);
  }
  return End_output(out, written);
}

int Session_unicode_to_server(int session, BYTE* out, int capacity, const WCHAR* in, int count,
                              int useBaseTables) {
  return Unicode_to_server(Get_session_code_page_state(session), out, capacity, in, count,
                           useBaseTables);
}

namespace {

// What a page puts for a character it lacks, read back: "?", SUB or the
// replacement character.
bool Is_substitute(WCHAR unit) { return unit == u'?' || unit == 0x1A || unit == 0xFFFD; }

}  // namespace

int Typed_character_to_server(CodePageState* record, BYTE* out, int capacity, const WCHAR* in, int count,
                              int useBaseTables) {
  if (!Begin_output(out, capacity)) return 0;
  if (!record || !in || count <= 0 || count > 2) return 0;
  // Half a pair is no character of any page.
  if (count == 1 && (Is_high_surrogate(in[0]) || Is_low_surrogate(in[0]))) return 0;
  if (count == 2 && !(Is_high_surrogate(in[0]) && Is_low_surrogate(in[1]))) return 0;
  if (record->utf8HostMode) {
    int written = Utf16_to_utf8(reinterpret_cast<char*>(out), capacity, in, count);
    return written < (in[0] < 0x80 ? 1 : 2) ? End_output(out, 0) : written;
  }
  int written = Unicode_to_server(record, out, capacity, in, count, useBaseTables);
  if (written <= 0) return 0;
  if (count == 1 && in[0] == u'?') return written;
  // Read back: the character itself, or a near form the page keeps for
  // it (a full-width letter as its letter), is held; a substitute is not.
  bool lacks = false;
  BuiltinEbcdicTable* table = record->serverConverter ? nullptr : Find_builtin_ebcdic_table(record->serverCodePage);
  if (table) {
    for (int i = 0; i < count && !lacks; ++i) {
      bool found = false;
      Builtin_unicode_to_ebcdic(table, in[i], &found);
      lacks = !found;
    }
  } else if (useBaseTables && (!record->serverConverter || record->displayCodePage == record->serverCodePage)) {
    lacks = written == 1 && out[0] == g_abBaseA2E[static_cast<BYTE>('?')];
  } else {
    WCHAR back[8];
    int units = Server_to_unicode(record, back, 8, out, written);
    lacks = units <= 0 || std::all_of(back, back + units, Is_substitute);
  }
  return lacks ? End_output(out, 0) : written;
}

int Session_display_to_server(int session, BYTE* out, int capacity, const BYTE* in, int length,
                              int useBaseTables) {
  if (!Begin_output(out, capacity)) return 0;
  CodePageState* record = Get_session_code_page_state(session);
  if (!record) return 0;
  int workSize = capacity + 20;
  std::unique_ptr<WCHAR[]> work(new (std::nothrow) WCHAR[static_cast<size_t>(workSize)]);
  if (!work) return 0;
  int units = Display_to_unicode(record, work.get(), workSize, in, length);
  return Unicode_to_server(record, out, capacity, work.get(), units, useBaseTables);
}

// Conversions through a UTF-16 work area: a fixed one for short texts, a
// buffer of the text's length beyond.
class Utf16Work {
 public:
  explicit Utf16Work(int length) {
    if (length >= 900) {
      size_ = length + 100;
      heap_.reset(new (std::nothrow) WCHAR[static_cast<size_t>(size_)]);
      data_ = heap_.get();
    }
  }
  WCHAR* data() { return data_; }
  int size() const { return data_ ? size_ : 0; }

 private:
  WCHAR fixed_[1000];
  std::unique_ptr<WCHAR[]> heap_;
  WCHAR* data_ = fixed_;
  int size_ = 1000;
};

int Display_to_utf8(int session, char* out, int capacity, const BYTE* in, int length) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Byte_length(in, length);
  Utf16Work work(end);
  if (!work.data()) return 0;
  int units =
      Display_to_unicode(Get_session_code_page_state(session), work.data(), work.size(), in, end);
  return Utf16_to_utf8(out, capacity, work.data(), units);
}

int Utf8_to_display(int session, BYTE* out, int capacity, const char* in, int length) {
  if (!Begin_output(out, capacity)) return 0;
  int end = Byte_length(in, length);
  Utf16Work work(end);
  if (!work.data()) return 0;
  int units = Utf8_to_utf16(work.data(), work.size(), in, end);
  return Unicode_to_display(Get_session_code_page_state(session), out, capacity, work.data(),
                            units);
}

WCHAR Display_pair_to_unicode(CodePageState* record, BYTE first, BYTE second) {
  const BYTE pair[2] = {first, second};
  WCHAR units[4];
  return Display_to_unicode(record, units, 4, pair, 2) > 0 ? units[0] : 0;
}

WCHAR Session_display_pair_to_unicode(int session, BYTE first, BYTE second) {
  return Display_pair_to_unicode(Get_session_code_page_state(session), first, second);
}

WCHAR Server_pair_to_unicode(CodePageState* record, BYTE first, BYTE second) {
  if (!record) return 0;
  WCHAR units[4];
  int count;
  if (record->serverEbcdic) {
    const BYTE wrapped[4] = {kShiftOut, first, second, kShiftIn};
    count = Server_to_unicode(record, units, 4, wrapped, 4);
  } else {
    const BYTE pair[2] = {first, second};
    count = Server_to_unicode(record, units, 4, pair, 2);
  }
  return count > 0 ? units[0] : 0;
}

// ---------------------------------------------------------------- lead bytes

int Is_display_lead_byte(CodePageState* record, BYTE byte) {
  if (!record) return 0;
  if (record->displayConverter) return Icu_is_lead_byte(record, record->displayConverter, byte);
  return Platform_is_lead_byte(record->displayCodePage, byte);
}

int Session_is_display_lead_byte(int session, BYTE byte) {
  return Is_display_lead_byte(Get_session_code_page_state(session), byte);
}

int Server_lead_bytes_known(CodePageState* record) {
  if (!record) return 0;
  if (record->serverConverter) return Icu_load_starters(record, record->serverConverter);
  return Find_builtin_ebcdic_table(record->serverCodePage) ? 0 : 1;
}

int Is_server_lead_byte(CodePageState* record, BYTE byte) {
  if (!record) return 0;
  if (record->serverConverter) return Icu_is_lead_byte(record, record->serverConverter, byte);
  if (Find_builtin_ebcdic_table(record->serverCodePage)) return 0;
  return Platform_is_lead_byte(record->displayCodePage, byte);
}

// ---------------------------------------------------------------- UTF-8 host mode

namespace {

// Columns + 1 of every character whose block has been asked (0: not yet).
// Untouched blocks cost no memory: the pages of the table are the system's
// zero pages until written.
constexpr uint32_t kCharacterLimit = 0x110000;
constexpr uint32_t kColumnBlock = 256;
std::atomic<BYTE> g_hostColumnsKept[kCharacterLimit];

}  // namespace

int Kept_host_columns(uint32_t code) {
  if (code >= kCharacterLimit) return Icu_host_columns(code);
  const BYTE kept = g_hostColumnsKept[code].load(std::memory_order_relaxed);
  if (kept) return kept - 1;
  // Every thread that fills a block writes the same values.
  const uint32_t first = code & ~(kColumnBlock - 1);
  for (uint32_t c = first; c < first + kColumnBlock; ++c) {
    g_hostColumnsKept[c].store(static_cast<BYTE>(Icu_host_columns(c) + 1), std::memory_order_relaxed);
  }
  return g_hostColumnsKept[code].load(std::memory_order_relaxed) - 1;
}

namespace {

// Grows a malloc'd work area to at least `want` elements; false when memory
// is short (the old area is kept).
template <class T>
bool Grow_work(T** area, DWORD* size, DWORD want) {
  if (*size >= want) return true;
  T* grown = static_cast<T*>(malloc(static_cast<size_t>(want) * sizeof(T)));
  if (!grown) return false;
  free(*area);
  *area = grown;
  *size = want;
  return true;
}

// Whether the display page lacks the character of these units: alone,
// they convert to exactly "?".
bool Page_lacks(CodePageState* record, const WCHAR* units, int count) {
  if (count == 1 && units[0] == u'?') return false;
  BYTE bytes[8];
  WCHAR pair[3] = {units[0], count > 1 ? units[1] : u' ', u' '};
  // A unit converted alone would take the display table's lone-character
  // rule; the blank after it keeps the block's own rule.
  int produced = Unicode_to_server(record, bytes, sizeof bytes, pair, count + 1, 0);
  return produced == 2 && bytes[0] == '?';
}

// One host character as UTF-16 units, in the columns the host counts for
// it. The C1 controls U+0080-U+009F become their ESC pairs when
// `c1Controls`, so that what the display page later puts at 0x80-0x9F is
// always text. Returns the units written (3 at most).
int Host_character_units(CodePageState* record, WCHAR* out, uint32_t code, int c1Controls, int wideMarks) {
  if (code < 0x80) {
    if (code == kVtWideMark && wideMarks) return 0;
    out[0] = static_cast<WCHAR>(code);
    return 1;
  }
  if (c1Controls && code >= 0x80 && code <= 0x9F) {
    out[0] = 0x1B;
    out[1] = static_cast<WCHAR>(code - 0x40);
    return 2;
  }
  WCHAR units[2];
  int count = 1;
  if (code >= 0x10000) {
    units[0] = static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<WCHAR>(code);
  }
  const int columns = Host_character_columns(code);
  if (columns == 0) {
    if (!record->displayThai || Page_lacks(record, units, count)) return 0;
  }
  if (count == 2 || (columns == 2 && Page_lacks(record, units, count))) {
    // A character past the Basic Multilingual Plane is one the display
    // pages lack: a "?" for each column, a wide one after the parser's mark.
    if (columns != 2) {
      out[0] = u'?';
      return 1;
    }
    int written = 0;
    if (wideMarks) out[written++] = kVtWideMark;
    out[written++] = u'?';
    out[written++] = u'?';
    return written;
  }
  out[0] = units[0];
  return 1;
}

// Decodes host UTF-8 into UTF-16 units, bad bytes giving '?' each; stops
// before a character the end of the bytes cuts and returns where.
int Host_utf8_to_units(CodePageState* record, WCHAR* out, int* written, const BYTE* in, int length,
                       int c1Controls, int wideMarks) {
  int i = 0;
  while (i < length) {
    if (in[i] < 0x80) {
      if (in[i] != kVtWideMark || !wideMarks) out[(*written)++] = in[i];
      ++i;
      continue;
    }
    uint32_t code = 0;
    int used = Utf8_decode(in + i, length - i, &code);
    if (used == 0) break;
    if (used < 0) {
      out[(*written)++] = u'?';
      ++i;
      continue;
    }
    i += used;
    *written += Host_character_units(record, out + *written, code, c1Controls, wideMarks);
  }
  return i;
}

// The highest byte of the block.
BYTE Highest_byte(const BYTE* data, int length) {
  BYTE highest = 0;
  for (int i = 0; i < length; ++i) highest = data[i] > highest ? data[i] : highest;
  return highest;
}

// Whether the platform converts the page and the server shares it, so
// that each unit's display bytes can be kept in a table.
bool Units_have_fixed_display_bytes(const CodePageState* record) {
  return !record->displayConverter && !record->serverConverter &&
         record->serverCodePage == record->displayCodePage &&
         !Find_builtin_ebcdic_table(record->serverCodePage);
}

// The display byte of every BMP unit, as Unicode_to_display gives it for
// a block of more than one unit; none for a page that is not single-byte
// or that the platform does not convert.
const BYTE* Display_bytes_of_units(CodePageState* record) {
  if (record->displayDoubleByte || !Units_have_fixed_display_bytes(record)) return nullptr;
  if (record->displayByteOfUnit && record->displayByteOfUnitPage == record->displayCodePage) {
    return record->displayByteOfUnit;
  }
  free(record->displayByteOfUnit);
  record->displayByteOfUnit = static_cast<BYTE*>(malloc(0x10000));
  if (!record->displayByteOfUnit) return nullptr;
  constexpr int kChunk = 0x800;
  WCHAR units[kChunk];
  for (int first = 0; first < 0x10000; first += kChunk) {
    BYTE* out = record->displayByteOfUnit + first;
    if (first >= 0xD800 && first < 0xE000) {
      memset(out, '?', kChunk);
      continue;
    }
    for (int i = 0; i < kChunk; ++i) units[i] = static_cast<WCHAR>(first + i);
    bool cut = false;
    if (Platform_from_unicode(record->displayCodePage, units, kChunk, out, kChunk, &cut) != kChunk) {
      free(record->displayByteOfUnit);
      record->displayByteOfUnit = nullptr;
      return nullptr;
    }
  }
  record->displayByteOfUnitPage = record->displayCodePage;
  return record->displayByteOfUnit;
}

// The display bytes of the units from `first` on, each followed by LF in
// one conversion, into `table` (one byte as itself, two as lead << 8 |
// trail). False when a unit gives other than one or two bytes, or an LF:
// a page with shift states or longer forms is not kept by unit.
bool Display_pairs_of_chunk(DWORD page, int first, int count, WORD* table) {
  std::vector<WCHAR> units(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    units[static_cast<size_t>(i) * 2] = static_cast<WCHAR>(first + i);
    units[static_cast<size_t>(i) * 2 + 1] = u'\n';
  }
  std::vector<BYTE> out(static_cast<size_t>(count) * 4);
  bool cut = false;
  int length = Platform_from_unicode(page, units.data(), count * 2, out.data(), count * 4, &cut);
  if (cut) return false;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    int end = at;
    while (end < length && out[static_cast<size_t>(end)] != '\n') ++end;
    if (end >= length || end - at < 1 || end - at > 2) return false;
    table[first + i] = end - at == 1 ? out[static_cast<size_t>(at)]
                                     : static_cast<WORD>(out[static_cast<size_t>(at)] << 8 | out[static_cast<size_t>(at) + 1]);
    at = end + 1;
  }
  return at == length;
}

// The same for a double-byte page: every BMP unit's one or two display
// bytes, as a block of them converts; none where units do not convert
// alone (LF and the other C0 units are taken without the separator).
const WORD* Display_pairs_of_units(CodePageState* record) {
  if (!record->displayDoubleByte || !Units_have_fixed_display_bytes(record)) return nullptr;
  if (record->displayPairOfUnit && record->displayPairOfUnitPage == record->displayCodePage) {
    return record->displayPairOfUnit;
  }
  free(record->displayPairOfUnit);
  record->displayPairOfUnit = static_cast<WORD*>(malloc(0x10000 * sizeof(WORD)));
  WORD* table = record->displayPairOfUnit;
  if (!table) return nullptr;
  const DWORD page = record->displayCodePage;
  WCHAR controls[0x20];
  BYTE bytes[0x20];
  for (int i = 0; i < 0x20; ++i) controls[i] = static_cast<WCHAR>(i);
  bool cut = false;
  bool whole = Platform_from_unicode(page, controls, 0x20, bytes, 0x20, &cut) == 0x20 && !cut;
  for (int i = 0; whole && i < 0x20; ++i) table[i] = bytes[i];
  constexpr int kChunk = 0x800;
  for (int first = 0x20; whole && first < 0x10000;) {
    int count = first < kChunk ? kChunk - first : kChunk;
    if (first >= 0xD800 && first < 0xE000) {
      for (int i = 0; i < count; ++i) table[first + i] = '?';
    } else {
      whole = Display_pairs_of_chunk(page, first, count, table);
    }
    first += count;
  }
  if (!whole) {
    free(record->displayPairOfUnit);
    record->displayPairOfUnit = nullptr;
    return nullptr;
  }
  record->displayPairOfUnitPage = page;
  return table;
}

// The character the last block cut off, completed from the first bytes of
// this one in `joined` (room for 8): Utf8_decode's answer for it.
int Complete_held_character(const CodePageState* record, const BYTE* data, int length, BYTE* joined,
                            uint32_t* code) {
  int held = record->utf8HeldLength;
  memcpy(joined, record->utf8Held, static_cast<size_t>(held));
  int take = length < 4 ? length : 4;
  memcpy(joined + held, data, static_cast<size_t>(take));
  return Utf8_decode(joined, held + take, code);
}

// UTF-8 host data straight to display bytes through the table, in place
// (no character gives more bytes than it came in), after the character the
// last block cut off, completed from this one; the same bytes the way
// through UTF-16 gives. Null, with nothing changed, for a page without a
// table or a held character still cut.
BYTE* Utf8_by_table(CodePageState* record, BYTE* data, int length, int* outLength, int c1Controls,
                    int wideMarks) {
  const BYTE* bytes = Display_bytes_of_units(record);
  const WORD* pairs = bytes ? nullptr : Display_pairs_of_units(record);
  if (!bytes && !pairs) return nullptr;
  // The held character's units: its code, or a mark for each held byte.
  uint32_t heldCodes[4];
  int heldUnits = 0;
  int from = 0;
  if (int held = record->utf8HeldLength) {
    BYTE joined[8];
    uint32_t code = 0;
    int used = Complete_held_character(record, data, length, joined, &code);
    if (used == 0) return nullptr;
    if (used < 0) {
      for (int i = 0; i < held; ++i) heldCodes[heldUnits++] = u'?';
    } else {
      heldCodes[heldUnits++] = code;
      from = used - held;
    }
  }
  const bool thai = record->displayThai != 0;
  // Writes at *at the display bytes of `code` in the columns the host
  // counts for it (a C1 control as its ESC pair where C1 controls are
  // taken). No character gives more bytes than its UTF-8 form.
  auto Put = [&](BYTE* out, int* at, uint32_t code) __attribute__((always_inline)) {
    auto One = [&](uint32_t unit) {
      if (unit >= 0x10000) {
        out[(*at)++] = '?';
      } else if (bytes) {
        out[(*at)++] = bytes[unit];
      } else {
        WORD pair = pairs[unit];
        if (pair > 0xFF) out[(*at)++] = static_cast<BYTE>(pair >> 8);
        out[(*at)++] = static_cast<BYTE>(pair);
      }
    };
    if (code < 0x300) {
      if (code == kVtWideMark && wideMarks) return;
      if (c1Controls && code >= 0x80 && code <= 0x9F) {
        One(0x1B);
        code -= 0x40;
      }
      One(code);
      return;
    }
    const int columns = Host_character_columns(code);
    const int start = *at;
    One(code);
    const bool lacked = *at == start + 1 && out[start] == '?';
    if (columns == 0 && (!thai || lacked)) {
      *at = start;
    } else if (columns == 2 && lacked) {
      // "??", after the parser's mark: no wider than the UTF-8 form of a
      // character of two columns.
      *at = start;
      if (wideMarks) out[(*at)++] = kVtWideMark;
      out[(*at)++] = '?';
      out[(*at)++] = '?';
    }
  };
  // Room for the completed character's bytes ahead of the rest, asked
  // for before anything changes.
  if (heldUnits && !Grow_work(&record->byteWork, &record->byteWorkSize, static_cast<DWORD>(length) + 16)) {
    return nullptr;
  }
  BYTE head[16];
  int headLength = 0;
  for (int i = 0; i < heldUnits; ++i) Put(head, &headLength, heldCodes[i]);
  // The rest in place from `from` on.
  int written = from;
  int i = from;
  while (i < length) {
    uint32_t code = data[i];
    // ASCII without a call: the commonest bytes of any text.
    if (code < 0x80 && code != kVtWideMark) {
      const WORD display = bytes ? bytes[code] : pairs[code];
      if (display <= 0xFF) {
        data[written++] = static_cast<BYTE>(display);
        ++i;
        continue;
      }
    }
    // A whole character of three bytes without a call either: CJK text.
    // After these leads no form is overlong or a surrogate.
    if (code >= 0xE1 && code <= 0xEF && code != 0xED && length - i >= 3 && (data[i + 1] & 0xC0) == 0x80 &&
        (data[i + 2] & 0xC0) == 0x80) {
      code = (code & 0x0F) << 12 | (data[i + 1] & 0x3Fu) << 6 | (data[i + 2] & 0x3Fu);
      i += 3;
      // An ideograph the double-byte page holds: its pair as it stands.
      if (pairs && code >= 0x4E00 && code <= 0x9FFF && pairs[code] > 0xFF) {
        data[written++] = static_cast<BYTE>(pairs[code] >> 8);
        data[written++] = static_cast<BYTE>(pairs[code]);
        continue;
      }
      Put(data, &written, code);
      continue;
    }
    int used = code < 0x80 ? 1 : Utf8_decode(data + i, length - i, &code);
    if (used == 0) break;
    if (used < 0) {
      code = u'?';
      used = 1;
    }
    i += used;
    Put(data, &written, code);
  }
  int cut = length - i;
  memcpy(record->utf8Held, data + i, static_cast<size_t>(cut));
  record->utf8HeldLength = static_cast<BYTE>(cut);
  int rest = written - from;
  BYTE* out = data;
  // The completed character may take more than its bytes in this block.
  if (headLength + rest > length) out = record->byteWork;
  memmove(out + headLength, data + from, static_cast<size_t>(rest));
  memcpy(out, head, static_cast<size_t>(headLength));
  written = headLength + rest;
  *outLength = written;
  return out;
}

}  // namespace

BYTE* Utf8_host_data_to_local(CodePageState* record, BYTE* data, int length, int* outLength,
                              int c1Controls, int wideMarks) {
  *outLength = length < 0 ? 0 : length;
  if (!record || !record->utf8HostMode || !data || length <= 0) return data;
  int held = record->utf8HeldLength;
  if (held == 0 && Highest_byte(data, length) == 0) {
    if (!wideMarks || !memchr(data, kVtWideMark, static_cast<size_t>(length))) return data;
    // Only the marks this layer makes may reach the parser.
    *outLength = static_cast<int>(std::remove(data, data + length, kVtWideMark) - data);
    return data;
  }
  if (BYTE* converted = Utf8_by_table(record, data, length, outLength, c1Controls, wideMarks)) return converted;
  if (!Grow_work(&record->utf16Work, &record->utf16WorkSize, static_cast<DWORD>(length) * 2 + 8)) {
    return data;
  }
  WCHAR* units = record->utf16Work;
  int count = 0;
  int from = 0;
  if (held > 0) {
    BYTE joined[8];
    uint32_t code = 0;
    int used = Complete_held_character(record, data, length, joined, &code);
    int take = length < 4 ? length : 4;
    record->utf8HeldLength = 0;
    if (used == 0) {
      memcpy(record->utf8Held, joined, static_cast<size_t>(held + take));
      record->utf8HeldLength = static_cast<BYTE>(held + take);
      *outLength = 0;
      return data;
    }
    if (used < 0) {
      for (int i = 0; i < held; ++i) units[count++] = u'?';
    } else {
      count += Host_character_units(record, units, code, c1Controls, wideMarks);
      from = used - held;
    }
  }
  int end = from + Host_utf8_to_units(record, units, &count, data + from, length - from, c1Controls, wideMarks);
  int cut = length - end;
  memcpy(record->utf8Held, data + end, static_cast<size_t>(cut));
  record->utf8HeldLength = static_cast<BYTE>(cut);
  if (count == 0) {
    *outLength = 0;
    return data;
  }
  // A block of one unit would take the display table's lone-character
  // rule, which a longer block does not: a blank after it, taken off
  // again, keeps every block on one rule.
  const bool lone = count == 1;
  if (lone) units[count++] = u' ';
  // A character takes at most two bytes in a double-byte display page.
  DWORD wantBytes = static_cast<DWORD>(count) * 2 + 1;
  if (!Grow_work(&record->byteWork, &record->byteWorkSize, wantBytes)) return data;
  int converted = Unicode_to_server(record, record->byteWork,
                                    static_cast<int>(record->byteWorkSize), units, count, 0);
  if (lone && converted > 0 && record->byteWork[converted - 1] == ' ') --converted;
  *outLength = converted;
  if (converted <= length) {
    memcpy(data, record->byteWork, static_cast<size_t>(converted));
    return data;
  }
  return record->byteWork;
}

BYTE* Session_utf8_host_data_to_local(int session, BYTE* data, int length, int* outLength,
                                      int c1Controls, int wideMarks) {
  return Utf8_host_data_to_local(Get_session_code_page_state(session), data, length, outLength,
                                 c1Controls, wideMarks);
}

BYTE* Session_utf8_typed_to_local(int session, BYTE* data, int length, int* outLength, int c1Controls,
                                   int wideMarks) {
  CodePageState* record = Get_session_code_page_state(session);
  *outLength = length < 0 ? 0 : length;
  if (!record || !record->utf8HostMode) return data;
  // The typed bytes keep their own cut character: a host block cut in the
  // middle of one is not completed by a key.
  BYTE hostHeld[4];
  const BYTE hostHeldLength = record->utf8HeldLength;
  memcpy(hostHeld, record->utf8Held, sizeof hostHeld);
  memcpy(record->utf8Held, record->echoHeld, sizeof hostHeld);
  record->utf8HeldLength = record->echoHeldLength;
  BYTE* local = Utf8_host_data_to_local(record, data, length, outLength, c1Controls, wideMarks);
  memcpy(record->echoHeld, record->utf8Held, sizeof hostHeld);
  record->echoHeldLength = record->utf8HeldLength;
  memcpy(record->utf8Held, hostHeld, sizeof hostHeld);
  record->utf8HeldLength = hostHeldLength;
  return local;
}

// ---------------------------------------------------------------- Thai cells

int Get_thai_char_class(BYTE byte) {
  if ((byte >= 0xA1 && byte <= 0xC3) || byte == 0xC5 || (byte >= 0xC7 && byte <= 0xCE)) {
    return THAI_CONSONANT;
  }
  if (byte >= 0xD8 && byte <= 0xDA) return THAI_BELOW_VOWEL;
  if (byte >= 0xE8 && byte <= 0xEC) return THAI_TONE_MARK;
  if (byte == 0xD1 || (byte >= 0xD4 && byte <= 0xD7) || byte == 0xED) return THAI_ABOVE_VOWEL;
  if (byte == 0xE7) return THAI_SPECIAL;
  return THAI_OTHER;
}

int Is_thai_consonant(WCHAR unit) { return Thai_class_of(unit) == THAI_CONSONANT ? 1 : 0; }

int Is_thai_cell_sequence(const WCHAR* units, int count) {
  return Is_cell_sequence(units, count, Thai_class_of);
}

int Session_is_thai_consonant(int session, BYTE byte) {
  return Session_is_thai(session) && Get_thai_char_class(byte) == THAI_CONSONANT ? 1 : 0;
}

int Session_is_thai_cell_sequence(int session, const BYTE* bytes, int count) {
  if (!Session_is_thai(session)) return 0;
  return Is_cell_sequence(bytes, count, Get_thai_char_class);
}
