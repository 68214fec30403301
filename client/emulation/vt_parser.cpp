// The VT parser: bytes, controls, escape dispatch, completeness tests and
// the control-sequence dispatch.
#include "client/emulation/vt_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "client/emulation/codepage.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_block.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_rendition.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/com_data.h"
#include "client/net/printer_output.h"
#include "client/runtime/session.h"

BYTE* g_pVtData = nullptr;
int g_nVtDataLength = 0;
int g_nVtParseDepth = 0;

namespace {

constexpr BYTE ESC = 0x1B;

// The 13 characters a national set replaces, and each set's replacements
// by set code (3-13).
constexpr BYTE kNationalCharacters[13] = {0x23, 0x27, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                                          0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
constexpr BYTE kNationalRows[11][13] = {
    // 3 Dutch
    {0xA3, 0xB4, 0xBE, 0xD7, 0xBD, 0x7C, 0x5E, 0x5F, 0x60, 0xA8, 0xB8, 0xBC, 0xB4},
    // 4 Finnish
    {0x23, 0xB4, 0x40, 0xC4, 0xD6, 0xC5, 0xDC, 0x5F, 0xE9, 0xE4, 0xF6, 0xE5, 0xFC},
    // 5 French
    {0xA3, 0xB4, 0xE0, 0xB0, 0xC7, 0xA7, 0x5E, 0x5F, 0x60, 0xE9, 0xF9, 0xE8, 0xA8},
    // 6 French Canadian
    {0x23, 0xB4, 0xE0, 0xE2, 0xC7, 0xEA, 0xEE, 0x5F, 0x60, 0xE9, 0xF9, 0xE8, 0xFB},
    // 7 German
    {0x23, 0xB4, 0xA7, 0xC4, 0xD6, 0xDC, 0x5E, 0x5F, 0x60, 0xE4, 0xF6, 0xFC, 0xDF},
    // 8 Italian
    {0xA3, 0xB4, 0xA7, 0xB0, 0xC7, 0xE9, 0x5E, 0x5F, 0xF9, 0xE0, 0xF2, 0xE8, 0xEC},
    // 9 Norwegian/Danish
    {0x23, 0xB4, 0xC4, 0xC6, 0xD8, 0xC5, 0xDC, 0x5F, 0xE4, 0xE6, 0xF8, 0xE5, 0xFC},
    // 10 Spanish
    {0x23, 0xB4, 0x40, 0xA1, 0xD1, 0xBF, 0x5E, 0x5F, 0x60, 0xB4, 0xF1, 0xC7, 0xA8},
    // 11 Swedish
    {0x23, 0xB4, 0xC9, 0xC4, 0xD6, 0xC5, 0xDC, 0x5F, 0xE9, 0xE4, 0xF6, 0xE5, 0xFC},
    // 12 Swiss
    {0xF9, 0xB4, 0xE0, 0xE9, 0xC7, 0xEA, 0xEE, 0xE8, 0xF4, 0xE4, 0xF6, 0xFC, 0xFB},
    // 13 UK
    {0xA3, 0xB4, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E},
};

int National_index(BYTE byte) {
  for (int i = 0; i < 13; ++i) {
    if (kNationalCharacters[i] == byte) return i;
  }
  return -1;
}

int Charset_table_of(int code) {
  switch (code) {
    case CHARSET_DEC_GRAPHICS: return 0;
    case CHARSET_DEC_SUPPLEMENTAL: return 1;
    case CHARSET_TABLE_2: return 2;
    case CHARSET_TABLE_3: return 3;
    default: return -1;
  }
}

// Skips what is left of a sequence that grew past the held limit.
int Skip_discarded(ScreenVthp* record, BYTE* data, int length, int position) {
  BYTE state = record->discard_state;
  for (; position < length; ++position) {
    BYTE b = data[position];
    if (state == VT_DISCARD_TO_FINAL || state == VT_DISCARD_TO_HP_FINAL) {
      if (b >= 0x40 && b <= 0x7E) {
        record->discard_state = VT_DISCARD_NONE;
        return position + 1;
      }
      continue;
    }
    if ((b == 0x9C && !Vt_host_text_is_utf8(record)) ||
        (state == VT_DISCARD_TO_ST_OR_BEL && b == 0x07)) {
      record->discard_state = VT_DISCARD_NONE;
      return position + 1;
    }
    if (b == ESC) {
      if (position + 1 >= length) {
        int end = length;
        Hold_vt_escape(record, data, length, position, &end, state);
        return length;
      }
      record->discard_state = VT_DISCARD_NONE;
      // ESC \ ends the string; any other ESC starts a new sequence.
      return data[position + 1] == '\\' ? position + 2 : position;
    }
  }
  return length;
}

// The end of printer-controller or serial pass-through mode at `start`: 1
// there, 0 when the block ends before it can be told, -1 something else.
int Match_mode_end(const ScreenVthp* record, const BYTE* data, int length, int start) {
  static const BYTE kSerialEnd[] = {'%', '4', 'P'};
  int i = start;
  if (data[i] == ESC) {
    if (++i >= length) return 0;
    if (record->serial_passthrough && data[i] == '%') {
      for (BYTE expected : kSerialEnd) {
        if (i >= length) return 0;
        if (data[i++] != expected) return -1;
      }
      return 1;
    }
    if (!record->printer_controller || data[i] != '[') return -1;
  } else if (data[i] != 0x9B || !record->printer_controller) {
    return -1;
  }
  if (++i >= length) return 0;
  if (data[i] == '?' && ++i >= length) return 0;
  if (data[i] != '4') return -1;
  if (++i >= length) return 0;
  return data[i] == 'i' ? 1 : -1;
}

// Host data while printer-controller or serial pass-through mode is on.
void Pass_through(ScreenVthp* record, const BYTE* data, int from, int to) {
  if (to <= from) return;
  if (record->print_job_opened) {
    Printer_write(record->session, data + from, to - from);
    Emulation_services().check_timeouts(1);
  } else if (record->serial_port_opened) {
    Com_send(data + from, to - from);
  }
}

// A byte written as one character cell: printable ASCII, and the bytes from
// 0x80 while no C1 control is taken from them (`highText`).
bool Takes_one_cell(BYTE b, bool highText) { return (b >= 0x20 && b < 0x7F) || (b >= 0x80 && highText); }

// The bytes of a word that are not text: the controls, DEL and, unless
// `highText`, the bytes from 0x80; a set high bit marks each. Exact for
// the first marked byte, which is all the readers below ask.
inline uint64_t Non_text_bytes(uint64_t word, bool highText) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t del = word ^ (0x7F * kOnes);
  uint64_t marks = ((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del);
  if (!highText) marks |= word;
  return marks & kHigh;
}

inline uint64_t Word_at(const BYTE* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

// Four bytes as the low bytes of four 16-bit lanes (little-endian).
inline uint64_t Spread_bytes(uint32_t bytes) {
  uint64_t x = bytes;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
}

// One text byte written as a cell with the rendition byte `low`, the
// colours and the protection bit; the cell's other flags stay.
[[gnu::always_inline]] inline void Write_cell(ScreenVthp* record, int cell, BYTE b, BYTE flags, BYTE low,
                                              BYTE colour, BYTE protect) {
  record->cells[cell * 2] = b;
  record->cells[cell * 2 + 1] = low;
  record->colours[cell] = colour;
  record->combining[cell * 2] = 0;
  record->combining[cell * 2 + 1] = 0;
  record->cell_flags[cell] = static_cast<BYTE>((flags & ~kCellProtected) | protect);
}

// Text bytes from `text`, at most `limit`, written as cells from plane
// cell `at` with the rendition byte `low`, the colours and the protection
// bit, up to the first byte that is no text or cell that is masked, from
// the `from`th. Returns how many were written.
[[gnu::always_inline]] inline int Write_cells_one_by_one(ScreenVthp* record, int at, const BYTE* text, int from,
                                                        int limit, BYTE low, BYTE colour, BYTE protect,
                                                        bool highText) {
  int n = from;
  for (; n < limit; ++n) {
    const BYTE b = text[n];
    if (!Takes_one_cell(b, highText)) break;
    const int cell = at + n;
    const BYTE f = record->cell_flags[cell];
    if (f & kCellMasked) break;
    Write_cell(record, cell, b, f, low, colour, protect);
  }
  return n;
}

// The same for a run of text of some length: eight cells at a time while
// a word of the text and of the cells' flags can be read, the planes
// written a word at a time, the word where the run stops too. Out of line,
// so that a short run (between cursor positions or renditions) costs its
// caller nothing more.
[[gnu::noinline]] int Write_cells(ScreenVthp* record, int at, const BYTE* text, int limit, BYTE low, BYTE colour,
                                  BYTE protect, bool highText) {
  int n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kZero = 0;
    BYTE* cells = record->cells + at * 2;
    BYTE* colours = record->colours + at;
    BYTE* combining = record->combining + at * 2;
    BYTE* flags = record->cell_flags + at;
    const uint64_t lows = low * 0x0100010001000100ULL;
    const uint64_t colourWord = colour * kOnes;
    const uint64_t protectWord = protect * kOnes;
    while (limit - n >= 8) {
      uint64_t word;
      uint64_t flagWord;
      memcpy(&word, text + n, sizeof word);
      memcpy(&flagWord, flags + n, sizeof flagWord);
      // kCellMasked (0x10) moved to each byte's high bit.
      const uint64_t stops = Non_text_bytes(word, highText) | ((flagWord & (kCellMasked * kOnes)) << 3);
      const uint64_t pairs[2] = {Spread_bytes(static_cast<uint32_t>(word)) | lows,
                                 Spread_bytes(static_cast<uint32_t>(word >> 32)) | lows};
      const uint64_t newFlags = (flagWord & ~(kCellProtected * kOnes)) | protectWord;
      if (stops) {
        // The cells before the first stop, the rest of the word's cells
        // written back as they were: the end of a long run costs no loop
        // of cells.
        const int count = __builtin_ctzll(stops) >> 3;
        const uint64_t mask = (1ULL << (count * 8)) - 1;
        const uint64_t halves[2] = {count >= 4 ? ~0ULL : (1ULL << (count * 16)) - 1,
                                    count > 4 ? (1ULL << (count * 16 - 64)) - 1 : 0};
        uint64_t old[2];
        memcpy(old, cells + n * 2, sizeof old);
        for (int i = 0; i < 2; ++i) old[i] = (old[i] & ~halves[i]) | (pairs[i] & halves[i]);
        memcpy(cells + n * 2, old, sizeof old);
        memcpy(old, combining + n * 2, sizeof old);
        for (int i = 0; i < 2; ++i) old[i] &= ~halves[i];
        memcpy(combining + n * 2, old, sizeof old);
        uint64_t colourBytes;
        memcpy(&colourBytes, colours + n, sizeof colourBytes);
        colourBytes = (colourBytes & ~mask) | (colourWord & mask);
        memcpy(colours + n, &colourBytes, sizeof colourBytes);
        flagWord = (flagWord & ~mask) | (newFlags & mask);
        memcpy(flags + n, &flagWord, sizeof flagWord);
        return n + count;
      }
      memcpy(cells + n * 2, pairs, sizeof pairs);
      memcpy(colours + n, &colourWord, sizeof colourWord);
      memcpy(combining + n * 2, &kZero, sizeof kZero);
      memcpy(combining + n * 2 + 8, &kZero, sizeof kZero);
      memcpy(flags + n, &newFlags, sizeof newFlags);
      n += 8;
    }
  }
  return Write_cells_one_by_one(record, at, text, n, limit, low, colour, protect, highText);
}

// Printable ASCII through an ASCII GL set (and with `highText` the bytes
// from 0x80, which no set translates), written straight into the planes
// while nothing about the cells asks for the general writer. Returns the
// position after the last byte written. kHighText: the run starts at a
// byte from 0x80, where a double-byte page leaves the last column of a row
// to the general writer (which asks whether a pair starts there) and the
// run keeps the character REP repeats (a stretch reads it back instead).
template <bool kHighText>
[[gnu::always_inline]] inline int Write_text_run(ScreenVthp* record, const BYTE* data, int position, int length,
                                                bool highText) {
  const int rowStart = Vthp_cell(record, record->cursor_row, 0);
  int columns = Vthp_columns(record);
  const int end = kHighText ? columns - record->double_byte : columns;
  int column = record->cursor_column;
  if (column >= columns) return position;
  BYTE low = static_cast<BYTE>(record->attribute);
  BYTE colour = static_cast<BYTE>(record->attribute >> 8);
  BYTE protect = record->shadow & kShadowProtected;
  if (record->insert_mode) {
    // The row moves once for the whole run, as far as it reaches on the row.
    int run = 0;
    while (position + run < length && column + run < end &&
           Takes_one_cell(data[position + run], highText)) {
      ++run;
    }
    if (run > 0) Vt_insert_blanks(record, run);
  }
  const int limit = std::min(length - position, end - column);
  const int written = limit >= 8 && Takes_one_cell(data[position + 1], highText) &&
                              !Non_text_bytes(Word_at(data + position), highText)
                          ? Write_cells(record, rowStart + column, data + position, limit, low, colour, protect,
                                        highText)
                          : Write_cells_one_by_one(record, rowStart + column, data + position, 0, limit, low,
                                                   colour, protect, highText);
  column += written;
  position += written;
  if constexpr (kHighText) {
    if (written > 0) record->last_graphic = data[position - 1];
  }
  if (column >= columns && !record->auto_wrap) column = columns - 1;
  record->cursor_column = static_cast<BYTE>(column);
  return position;
}

bool Fast_path_allowed(const ScreenVthp* record) {
  return record->g[record->gl] == CHARSET_ASCII && !record->single_shift &&
         !(record->shadow & (kShadowConcealed | kShadowQualified10)) &&
         !record->settings.field_delimiter_mode && !record->combining_enabled &&
         !record->block_mode && !g_bVtKeyboardEcho && !record->dbcs_difference &&
         record->line_size[record->cursor_row] == LINE_SINGLE &&
         !(record->session == g_nActiveSession && !g_bDisplayUpdateRequested);
}

// Field-delimiter mode: a field-end character marks the cells from the
// field start up to the cursor as input cells.
void Close_delimited_field(ScreenVthp* record) {
  Vthp_settle_rows(record);
  int columns = Vthp_columns(record);
  int cursor = record->cursor_row * columns + (record->cursor_column < columns
                                                    ? record->cursor_column
                                                    : columns - 1);
  int start = cursor;
  while (start >= 0 && !(record->cell_flags[start] & kCellFieldStart)) --start;
  if (start < 0) return;
  for (int cell = start; cell < cursor; ++cell) {
    record->cell_flags[cell] = static_cast<BYTE>((record->cell_flags[cell] & ~0x07) | kCellInput);
  }
}

void Open_delimited_field(ScreenVthp* record) {
  Vthp_settle_rows(record);
  int columns = Vthp_columns(record);
  int next = record->cursor_row * columns + record->cursor_column + 1;
  if (next < Vthp_rows(record) * columns) record->cell_flags[next] |= kCellFieldStart;
  record->erasure_mode = 1;
  record->gatm = 1;
  record->matm = 1;
  record->satm = 0;
  record->termination_byte = 0x0D;
  record->field_separator = 0;
  record->field_open = 1;
  record->block_mode = 1;
}

// DEL in field-delimiter mode: the rest of the field up to the field-end
// character moves one place left over the cursor cell.
void Delete_in_delimited_field(ScreenVthp* record) {
  int columns = Vthp_columns(record);
  if (record->cursor_column >= columns) return;
  Vthp_settle_rows(record);
  int cell = record->cursor_row * columns + record->cursor_column;
  if (!(record->cell_flags[cell] & kCellInput)) return;
  int cells = Vthp_rows(record) * columns;
  int end = cell;
  BYTE fieldEnd = record->settings.field_end_char;
  while (end + 1 < cells && record->cells[(end + 1) * 2] != fieldEnd &&
         (record->cell_flags[end + 1] & kCellInput)) {
    ++end;
  }
  for (int i = cell; i < end; ++i) record->cells[i * 2] = record->cells[(i + 1) * 2];
  record->cells[end * 2] = ' ';
  Vt_note_change(record);
}

void Designate(ScreenVthp* record, int slot, BYTE designator) {
  int code = Vt_charset_code_of(designator, Vthp_class(record));
  if (code < 0) return;
  record->g[slot] = static_cast<int16_t>(code);
  record->single_shift = 0;
  record->gl = record->locked_gl;
}

// The bytes of a sequence with the controls inside it taken out: they act
// as they come, and what is kept is closed up behind them in one move at
// the end, so that any number of controls costs one pass. The kept bytes
// end where the scan stopped, and `start` follows them, as callers hold or
// read the sequence from there.
class SequenceSqueeze {
 public:
  SequenceSqueeze(BYTE* data, int* start, int from)
      : data_(data), start_(start), write_(from), dropped_(0) {}

  void Keep(int i) {
    if (dropped_) data_[write_] = data_[i];
    ++write_;
  }
  void Drop(int) { ++dropped_; }

  // Closes the gap before `stop` and returns `result`.
  int End(int stop, int result) {
    if (dropped_) {
      memmove(data_ + *start_ + dropped_, data_ + *start_, static_cast<size_t>(write_ - *start_));
      *start_ += dropped_;
      dropped_ = 0;
    }
    write_ = stop;
    return result;
  }

 private:
  BYTE* data_;
  int* start_;
  int write_;
  int dropped_;
};

}  // namespace

int Vt_charset_code_of(BYTE designator, int terminalClass) {
  switch (designator) {
    case 'B': return CHARSET_ASCII;
    case '0': return CHARSET_DEC_GRAPHICS;
    case '<': return terminalClass >= VT_CLASS_VT220 ? CHARSET_DEC_SUPPLEMENTAL : -1;
    case '4': return CHARSET_DUTCH;
    case '5':
    case 'C': return CHARSET_FINNISH;
    case 'R': return CHARSET_FRENCH;
    case '9':
    case 'Q': return CHARSET_FRENCH_CANADIAN;
    case 'K': return CHARSET_GERMAN;
    case 'Y': return CHARSET_ITALIAN;
    case '6':
    case 'E': return CHARSET_NORWEGIAN_DANISH;
    case 'Z': return CHARSET_SPANISH;
    case '7':
    case 'H': return CHARSET_SWEDISH;
    case '=': return CHARSET_SWISS;
    case 'A': return CHARSET_UK;
    case '3': return CHARSET_TABLE_2;
    default: return -1;
  }
}

BYTE Vt_translate_charset(int code, BYTE byte) {
  byte &= 0x7F;
  int table = Charset_table_of(code);
  if (table >= 0) return g_abVtCharsetTables[table * 128 + byte];
  if (code >= CHARSET_DUTCH && code <= CHARSET_UK) {
    int index = National_index(byte);
    if (index >= 0) return kNationalRows[code - CHARSET_DUTCH][index];
  }
  return byte;
}

bool Vt_c1_controls_active(const ScreenVthp* record) {
  return Vthp_class(record) >= VT_CLASS_VT220 && !g_bVt8BitText && !g_VthpConfig.eight_bit_text;
}

bool Vt_host_text_is_utf8(const ScreenVthp* record) {
  const CodePageState* state = Get_session_code_page_state(record->session);
  return state && state->utf8HostMode;
}

bool Vt_c1_received(const ScreenVthp* record) {
  return Vt_c1_controls_active(record) && !Vt_host_text_is_utf8(record);
}

int Read_vt_number(const BYTE* data, int length, int* position) {
  int i = *position;
  if (i >= length || data[i] < '0' || data[i] > '9') return -1;
  int value = 0;
  for (; i < length && data[i] >= '0' && data[i] <= '9'; ++i) {
    value = value * 10 + (data[i] - '0');
    if (value > kVtMaxParameterValue) value = kVtMaxParameterValue;
  }
  *position = i;
  return value;
}

namespace {

// The decimal digits that begin eight bytes: how many (0-8), their number
// (up to 99,999,999) in *value. Read as one word, so that a parameter's
// length costs no branch per digit.
inline int Leading_digits(const BYTE* bytes, int* value) {
  if constexpr (std::endian::native != std::endian::little) {
    int count = 0;
    int number = 0;
    for (; count < 8 && bytes[count] >= '0' && bytes[count] <= '9'; ++count) number = number * 10 + (bytes[count] - '0');
    *value = number;
    return count;
  }
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  const uint64_t digits = word ^ 0x3030303030303030ULL;
  // A byte is no digit when its high half is set after the XOR or it is
  // 10-15; a carry out of such a byte only reaches bytes after it.
  const uint64_t other = (digits & 0xF0F0F0F0F0F0F0F0ULL) | ((digits + 0x0606060606060606ULL) & 0x1010101010101010ULL);
  const int count = other ? __builtin_ctzll(other) >> 3 : 8;
  if (count == 0) {
    *value = 0;
    return 0;
  }
  if (count <= 4) {
    // Up to four digits, the commonest: moved to the low word's last
    // bytes, paired, and the two pairs joined.
    const uint32_t x = static_cast<uint32_t>(digits) << (32 - 8 * count);
    const uint32_t pairs = x * 10 + (x >> 8);
    *value = static_cast<int>((pairs & 0xFF) * 100 + ((pairs >> 16) & 0xFF));
    return count;
  }
  // The digits moved to the word's last bytes, zeros before them: eight
  // digits, the first byte the most significant, joined in three steps.
  uint64_t v = digits << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  *value = static_cast<int>(v);
  return count;
}

// Reads the parameters from data[i] up to `end`. Plain: the common control
// sequence, digits and semicolons up to a final byte, whose index it
// returns; -1 for anything else (controls or intermediates inside, colons,
// eight-bit bytes, or no final before `end`), which the general path takes.
template <bool kPlain>
int Scan_vt_parameters(const BYTE* data, int i, int end, VtParameters* out) {
  // Parameters are read up to the count, and the first two, missing or not.
  out->count = 0;
  out->values[0] = 0;
  out->values[1] = 0;
  out->private_marker = 0;
  out->intermediate = 0;
  out->final = 0;
  if (i < end && data[i] >= 0x3C && data[i] <= 0x3F) out->private_marker = data[i++];
  bool any = false;
  int index = 0;
  int value = 0;  // of the parameter being read, kept out of memory
  if constexpr (kPlain) {
    // Whole numbers while eight bytes can be read; the rest byte by byte.
    while (end - i >= 8) {
      const int digits = Leading_digits(data + i, &value);
      i += digits;
      if (digits > 0) any = true;
      if (value > kVtMaxParameterValue) value = kVtMaxParameterValue;
      if (digits == 8 || data[i] != ';') break;
      any = true;
      if (index < kVtMaxParameters) out->values[index] = value;
      ++index;
      value = 0;
      ++i;
    }
  }
  for (; i < end; ++i) {
    BYTE b = data[i];
    if (b >= '0' && b <= '9') {
      any = true;
      value = value * 10 + (b - '0');
      if (value > kVtMaxParameterValue) value = kVtMaxParameterValue;
    } else if (b == ';' || (!kPlain && b == ':')) {
      any = true;
      if (index < kVtMaxParameters) out->values[index] = value;
      ++index;
      value = 0;
    } else if (kPlain) {
      if (b < 0x40 || b > 0x7E) return -1;
      break;
    } else if (b >= 0x20 && b <= 0x2F) {
      out->intermediate = b;
    }
  }
  if (kPlain && i >= end) return -1;
  if (index < kVtMaxParameters) out->values[index] = value;
  if (any) out->count = index + 1 < kVtMaxParameters ? index + 1 : kVtMaxParameters;
  return i;
}

// ESC [ read in one pass: the index after its final, or 0.
int Read_plain_csi(const BYTE* data, int from, int length, VtParameters* out) {
  const int final = Scan_vt_parameters<true>(data, from, length, out);
  if (final < 0) return 0;
  out->final = data[final];
  return final + 1;
}

// What of the fast path a rendition or a cursor position may change: the
// shadow, the cursor's row, the GL set (a cursor final may lock G0 back in)
// and the double-byte column shift.
bool Fast_path_still_allowed(const ScreenVthp* record) {
  return record->g[record->gl] == CHARSET_ASCII &&
         !(record->shadow & (kShadowConcealed | kShadowQualified10)) && !record->dbcs_difference &&
         record->line_size[record->cursor_row] == LINE_SINGLE;
}

// For each rendition below 108 that only sets a colour, the attribute bits
// it keeps and those it sets; 0 and 0 for every other rendition. A colour
// leaves bold, the shadow and the fast path as they were.
struct SgrColour {
  WORD keep;
  WORD set;
};
constexpr int kSgrColours = kVtSgrNoEffect;
constexpr auto kSgrColourTable = [] {
  std::array<SgrColour, kSgrColours> table{};
  for (int v = 0; v < kSgrColours; ++v) {
    const VtSgrEffect& effect = kVtSgrEffects[v];
    if ((effect.keep == 0xF0FF || effect.keep == 0x0FFF) && !effect.fromDefaults) table[v] = {effect.keep, effect.set};
  }
  return table;
}();

bool Is_sgr_colour(int value) { return value < kSgrColours && kSgrColourTable[value].keep != 0; }

WORD With_sgr_colour(WORD attribute, int value) {
  return static_cast<WORD>((attribute & kSgrColourTable[value].keep) | kSgrColourTable[value].set);
}

// Renditions (CSI, digits and semicolons, "m"), read and applied in one
// pass: `s` is the byte after ESC [, whose first number (and second, when
// `second` is not negative) the caller has read, up to s[at]. The attribute
// word and the shadow are built in registers and stored once at the end,
// so that a sequence this reading does not take (another final, a colon,
// an intermediate, a control inside, more parameters than are kept, a
// number of eight digits, the block's end near, colours given to bold, a
// concealed result) leaves the record as it was and returns 0 for the
// general reading. Otherwise the bytes from `s` to after the final. Out of
// line, so that the stretch's own code stays as it is.
[[gnu::noinline]] int Quick_renditions(ScreenVthp* record, const BYTE* s, int at, const BYTE* end, int first,
                                       int second) {
  if (g_VthpConfig.bold_foreground || g_VthpConfig.bold_background) return 0;
  WORD attribute = record->attribute;
  BYTE shadow = record->shadow;
  int defaults = -1;
  auto Default_word = [&defaults] {
    if (defaults < 0) defaults = Vt_default_colours();
    return static_cast<WORD>(static_cast<BYTE>(defaults) << 8);
  };
  // After 38 or 48, a 5 or a 2 and the colour after it (n, or r;g;b) are
  // skipped, since they are not shown; any other parameter there is a
  // rendition of its own.
  bool selector = false;
  int skip = 0;
  auto Take = [&](int value) {
    if (skip > 0) {
      --skip;
      return;
    }
    if (selector) {
      selector = false;
      if (value == 5 || value == 2) {
        skip = value == 5 ? 1 : 3;
        return;
      }
    }
    const VtSgrEffect& effect = Vt_sgr_effect(value);
    Vt_apply_sgr(effect, &attribute, &shadow, Default_word);
    selector = effect.extended;
  };
  Take(first);
  int count = 1;
  if (second >= 0) {
    Take(second);
    ++count;
  }
  const BYTE* p = s + at;
  // A number is read eight bytes at a time.
  const BYTE* const last = end - 8;
  while (*p == ';') {
    ++p;
    if (p > last || ++count > kVtMaxParameters) return 0;
    int value;
    const int digits = Leading_digits(p, &value);
    if (digits == 8) return 0;
    p += digits;
    Take(value);
  }
  if (*p != 'm' || (shadow & kShadowConcealed)) return 0;
  record->attribute = attribute;
  record->shadow = shadow;
  return static_cast<int>(p + 1 - s);
}

// One character between a cursor position (or renditions) and the next
// sequence, as a program that draws a cell at a time sends it: written
// where the cursor now is without a run's set-up. 1 when written, 0 when
// left to the run (no printable character, no ESC after it, insert mode or
// a masked cell). text[1] must be readable. The caller's fast path holds.
[[gnu::always_inline]] inline int Write_one_cell_before_a_sequence(ScreenVthp* record, const BYTE* text) {
  const BYTE b = text[0];
  if (b < 0x20 || b >= 0x7F || text[1] != ESC || record->insert_mode) return 0;
  const int column = record->cursor_column;
  const int cell = Vthp_cell(record, record->cursor_row, column);
  const BYTE flags = record->cell_flags[cell];
  if (flags & kCellMasked) return 0;
  const WORD attribute = record->attribute;
  Write_cell(record, cell, b, flags, static_cast<BYTE>(attribute), static_cast<BYTE>(attribute >> 8),
             record->shadow & kShadowProtected);
  const int columns = Vthp_columns(record);
  record->cursor_column = static_cast<BYTE>(column + 1 < columns || record->auto_wrap ? column + 1 : columns - 1);
  return 1;
}

// After renditions at data[after]: the one character before the next
// sequence, unless the cursor waits to wrap. The position after it.
[[gnu::always_inline]] inline int One_cell_after_renditions(ScreenVthp* record, const BYTE* data, int after,
                                                            int length) {
  if (length - after < 2 || data[after + 1] != ESC || record->cursor_column >= Vthp_columns(record)) return after;
  return after + Write_one_cell_before_a_sequence(record, data + after);
}

// The finals after which the stretch goes on (what Fast_path_still_allowed
// does not ask is left as it was): renditions, cursor moves and positions,
// erasing, inserting and deleting, and margins, as editors send them
// between runs of text.
bool Keeps_the_stretch(BYTE final) {
  constexpr uint64_t kKept = [] {
    uint64_t mask = 0;
    for (BYTE f : {'@', 'A', 'B', 'C', 'D', 'H', 'J', 'K', 'L', 'M', 'P', 'X', 'f', 'm', 'r'}) mask |= 1ULL << (f - 0x40);
    return mask;
  }();
  return final >= 0x40 && final <= 0x7F && ((kKept >> (final - 0x40)) & 1);
}

void Dispatch_vt_edit_csi(ScreenVthp* record, BYTE final, int p1, int p2);
void Dispatch_other_in_stretch(ScreenVthp* record, BYTE final, int count, int first, int second);

// The escapes an editor sends between runs of text, which the stretch
// goes on after: DECSC, DECRC, IND, NEL and RI. False, and nothing done,
// for any other byte after ESC.
bool Stretch_escape(ScreenVthp* record, BYTE final) {
  switch (final) {
    case '7': Vt_save_cursor(record); return true;
    case '8': Vt_restore_cursor(record); return true;
    case 'D': Vt_index(record); return true;
    case 'E': Vt_next_line(record); return true;
    case 'M': Vt_reverse_index(record); return true;
    default: return false;
  }
}

// A control sequence of up to two numbers, ESC [ at data[position] with
// room for two whole numbers after it: a cursor position or renditions
// done without building the parameters, any other final dispatched with
// the numbers read here. The index after its final, minus that index when
// the stretch must end there (the cursor went where a column is not a
// cell, or the final is not one the stretch goes on after), or 0 when it
// is another sequence (the caller reads it the general way).
int Quick_position_or_colour(ScreenVthp* record, const BYTE* data, int position, int length) {
  const BYTE* s = data + position + 2;
  int first = 0;
  int second = 0;
  const int firstDigits = Leading_digits(s, &first);
  if (firstDigits == 8) return 0;
  int at = firstDigits;
  const bool two = s[at] == ';';
  if (two) {
    const int digits = Leading_digits(s + at + 1, &second);
    if (digits == 8) return 0;
    at += 1 + digits;
  }
  const BYTE final = s[at];
  if (final == 'H' || final == 'f') {
    // Numbers past the value limit land on the last row or column, as
    // the limit itself does.
    int row = (first > 0 ? first : 1) - 1;
    const int column = (second > 0 ? second : 1) - 1;
    if (record->origin_mode) {
      row += record->top_margin;
      if (row > record->bottom_margin) row = record->bottom_margin;
    }
    if (!Vt_place_cursor_in_cell(record, row, column)) {
      Vt_cursor_position(record, row, column);
      return -(position + 2 + at + 1);
    }
    const int after = position + 2 + at + 1;
    if (length - after >= 2) return after + Write_one_cell_before_a_sequence(record, data + after);
  } else if (final == 'm' && at > 0 && Is_sgr_colour(first) && (!two || Is_sgr_colour(second))) {
    WORD attribute = With_sgr_colour(record->attribute, first);
    if (two) attribute = With_sgr_colour(attribute, second);
    record->attribute = attribute;
    return One_cell_after_renditions(record, data, position + 2 + at + 1, length);
  } else if (final == 'm' || final == ';') {
    const int taken = Quick_renditions(record, s, at, data + length, first, two ? second : -1);
    return taken > 0 ? One_cell_after_renditions(record, data, position + 2 + taken, length) : 0;
  } else if (final >= 0x40 && final <= 0x7E && final != 'b') {
    // Any other sequence of up to two numbers (REP aside, which reads the
    // character noted when the stretch ends): dispatched as read here.
    const int after = position + 2 + at + 1;
    if (Keeps_the_stretch(final)) {
      Dispatch_vt_edit_csi(record, final, std::min(first, kVtMaxParameterValue), std::min(second, kVtMaxParameterValue));
      return Fast_path_still_allowed(record) ? after : -after;
    }
    Dispatch_other_in_stretch(record, final, two ? 2 : firstDigits > 0 ? 1 : 0, first, second);
    return -after;
  } else {
    return 0;
  }
  return position + 2 + at + 1;
}

// The character REP repeats, read back once a stretch data[start, end) of
// the parse ends (rather than kept at every run): its last byte when that
// was written as text, none when it ended a control. The stretch's bytes
// are text, CR, line feeds, the escapes of Stretch_escape and whole control
// sequences (ESC [, parameter bytes, a final), which begin with ESC, never
// text.
[[gnu::noinline]] void Note_last_graphic(ScreenVthp* record, const BYTE* data, int start, int end) {
  const BYTE b = data[end - 1];
  BYTE graphic = b < 0x20 || (end - start >= 2 && data[end - 2] == ESC) ? 0 : b;
  if (b >= 0x40) {
    int j = end - 2;
    while (j > start && data[j] >= 0x30 && data[j] <= 0x3F) --j;
    if (j > start && data[j] == '[' && data[j - 1] == ESC) graphic = 0;
  }
  record->last_graphic = graphic;
}

// From printable ASCII on, while the fast path holds: text, CR, line feeds, and the
// renditions and cursor positions between runs (the commonest sequences of
// coloured and full-screen output) without going round the general loop.
// Any other sequence is dispatched and ends the stretch, as does anything
// else; the position returned is where the general loop goes on. Out of
// line: inlined in the parse loop it cost the loop more than its call.
[[gnu::noinline]] int Parse_plain_stretch_body(ScreenVthp* record, const BYTE* data, int position, int length) {
  const int columns = Vthp_columns(record);
  while (position < length) {
    BYTE b = data[position];
    if (b >= 0x20 && b < 0x7F) {
      if (record->cursor_column >= columns) return position;
      int next = Write_text_run<false>(record, data, position, length, false);
      if (next == position) return position;
      position = next;
      continue;
    }
    if (b != ESC) {
      if (b == '\r') {
        record->cursor_column = 0;
      } else if (b >= 0x0A && b <= 0x0C) {
        // A line feed at the bottom margin turns the ring by a row as it
        // comes: no byte after it is read ahead.
        if (record->new_line_mode) record->cursor_column = 0;
        Vt_index(record);
        if (!Fast_path_still_allowed(record)) return position + 1;
      } else {
        return position;
      }
      ++position;
      continue;
    }
    if (position + 1 >= length) return position;
    if (data[position + 1] != '[') {
      if (!Stretch_escape(record, data[position + 1])) return position;
      position += 2;
      if (!Fast_path_still_allowed(record)) return position;
      continue;
    }
    if (length - position >= 2 + 8 + 1 + 8) {
      const int next = Quick_position_or_colour(record, data, position, length);
      if (next > 0) {
        position = next;
        continue;
      }
      if (next < 0) return -next;
    }
    VtParameters p;
    int next = Read_plain_csi(data, position + 2, length, &p);
    // REP reads the character noted when the stretch ends.
    if (next == 0 || p.final == 'b') return position;
    position = next;
    const bool keeps = !p.private_marker && Keeps_the_stretch(p.final);
    if (!keeps) Vt_release_default_colours();
    Dispatch_vt_csi(record, p);
    if (!keeps || !Fast_path_still_allowed(record)) return position;
  }
  return position;
}

// The stretch, with the default colours held through it, and the
// character REP repeats read back once it ends.
int Parse_plain_stretch(ScreenVthp* record, const BYTE* data, int position, int length) {
  Vt_hold_default_colours();
  const int end = Parse_plain_stretch_body(record, data, position, length);
  Vt_release_default_colours();
  if (end > position) Note_last_graphic(record, data, position, end);
  return end;
}

}  // namespace

void Read_vt_parameters(const BYTE* data, int start, int end, VtParameters* out) {
  Scan_vt_parameters<false>(data, start, end, out);
  out->final = data[end];
}

void Parse_vt_data(ScreenVthp* record, BYTE* data, int length) {
  VtParseScope scope(data, length);
  int position = 0;
  if (record->discard_state != VT_DISCARD_NONE) {
    position = Skip_discarded(record, data, length, 0);
  }
  // The text of an HP message that an earlier block began.
  position = Continue_hp_message(record, data, length, position);
  while (position < g_nVtDataLength && Vthp_class(record) != VT_CLASS_HP) {
    data = g_pVtData;
    length = g_nVtDataLength;
    BYTE byte = data[position];
    if (!record->printer_controller && !record->serial_passthrough) {
      if (((byte >= 0x20 && byte < 0x7F) || byte >= 0x80) &&
          record->cursor_column < Vthp_columns(record) && Fast_path_allowed(record)) {
        // Bytes from 0x80 are text of one cell unless they may be C1
        // controls, or a mark may join the cell before them. A stretch
        // that starts in ASCII stops before them, to be asked about here.
        int next;
        if (byte < 0x80) {
          next = Parse_plain_stretch(record, data, position, length);
        } else {
          const bool highText = record->combining_cache[2] == 255 && !Vt_c1_received(record);
          next = Write_text_run<true>(record, data, position, length, highText);
          // The mark before a wide character the page lacks moves nothing
          // short of the last column: the run goes on after it, as the
          // control it is (no character for REP).
          while (next > position && next < length && data[next] == kVtWideMark && record->wide_marks &&
                 record->cursor_column + 1 < Vthp_columns(record)) {
            record->last_graphic = 0;
            next = Write_text_run<true>(record, data, next + 1, length, highText);
          }
        }
        if (next > position) {
          position = next;
          continue;
        }
      }
      if (byte == ESC && position + 1 < length && data[position + 1] == '[') {
        VtParameters p;
        int next = Read_plain_csi(data, position + 2, length, &p);
        if (next > 0) {
          position = next;
          Dispatch_vt_csi(record, p);
          record->last_graphic = 0;
          continue;
        }
      }
      ++position;
      Process_vt_byte(record, &position, byte);
      continue;
    }
    if (byte == ESC || byte == 0x9B || byte == 0x92) {
      int match = Match_mode_end(record, data, length, position);
      if (match > 0) {
        Process_vt_escape(record, &position);
        continue;
      }
      if (match == 0) {
        Hold_vt_escape(record, data, length, position, &position, VT_DISCARD_NONE);
        continue;
      }
    }
    int end = position + 1;
    while (end < length && data[end] != ESC && data[end] != 0x9B && data[end] != 0x92) ++end;
    Pass_through(record, data, position, end);
    position = end;
  }
  if (position < g_nVtDataLength && Vthp_class(record) == VT_CLASS_HP) {
    Parse_hp_data(record, g_pVtData + position, g_nVtDataLength - position);
  }
}

void Process_vt_byte(ScreenVthp* record, int* position, BYTE byte) {
  bool c1 = byte >= 0x80 && Vt_c1_received(record);
  if (byte == ESC) {
    --*position;
    Process_vt_escape(record, position);
    // A sequence the block cut off acts, and ends REP's character, later.
    if (!record->held_length) record->last_graphic = 0;
    return;
  }
  if (byte < 0x20) {
    Process_vt_c0_control(record, byte);
    record->last_graphic = 0;
    return;
  }
  // A lead byte matters only against a C1 control, or to a shown screen.
  bool lead = byte >= 0x80 && (c1 || Vthp_record_is_shown(record)) &&
              Session_is_display_lead_byte(record->session, byte);
  if (c1 && byte >= 0x80 && byte <= 0x9F && !lead) {
    if (byte == 0x90 || byte == 0x92 || byte == 0x98 || byte == 0x9B || byte == 0x9D) {
      --*position;
      Process_vt_escape(record, position);
    } else {
      Execute_vt_c1_control(record, byte);
    }
    if (!record->held_length) record->last_graphic = 0;
    return;
  }
  BYTE character = byte;
  if (byte < 0x80) {
    character = Vt_translate_charset(record->g[record->gl], byte);
  } else if (lead) {
    if (Vthp_record_is_shown(record)) g_bDisplayUpdateRequested = 1;
  } else if (c1) {
    int code = record->g[record->gr];
    character = Charset_table_of(code) >= 0 ? Vt_translate_charset(code, byte)
                                            : static_cast<BYTE>(byte & 0x7F);
  }
  if (character == 0x7F) {
    if (record->settings.field_delimiter_mode) Delete_in_delimited_field(record);
    return;
  }
  if (record->shadow & kShadowConcealed) {
    character = ' ';
  } else if (record->shadow & kShadowQualified10) {
    character = '*';
  }
  if (record->settings.field_delimiter_mode && !g_bVtKeyboardEcho) {
    if (character == record->settings.field_start_char) {
      Open_delimited_field(record);
    } else if (record->field_open && character == record->settings.field_end_char) {
      Close_delimited_field(record);
      record->field_open = 0;
      record->block_mode = 1;
    }
  }
  if (byte >= 0x80 && record->double_byte) Vt_make_room_for_pair(record, byte);
  Write_vt_char(record, character);
}

void Process_vt_c0_control(ScreenVthp* record, BYTE byte) {
  int columns = Vthp_columns(record);
  switch (byte) {
    case 0x05: {
      if (!record->settings.answerback[0]) return;
      char text[101];
      int length = Emulation_services().expand_terminal_id(text, sizeof text, record->settings.answerback, record->session);
      Vt_send_to_host(record, reinterpret_cast<const BYTE*>(text), length, 0);
      return;
    }
    case 0x07:
      Vthp_ring_bell(record);
      return;
    case 0x08: {
      int column = record->cursor_column < columns ? record->cursor_column : columns - 1;
      if (record->settings.field_delimiter_mode && column > 0) {
        int cell = Vthp_cell(record, record->cursor_row, column);
        if ((record->cell_flags[cell] & kCellInput) &&
            record->cells[(cell - 1) * 2] == record->settings.field_start_char) {
          return;
        }
      }
      if (column > 0) --column;
      record->cursor_column = static_cast<BYTE>(column);
      if (record->settings.local_echo || (record->block_mode && g_bVtKeyboardEcho)) {
        Vthp_fill_cells(record, record->cursor_row, column, ' ', record->attribute, 1);
        Vt_note_change(record);
      }
      return;
    }
    case 0x09:
      if (record->block_mode) {
        Vt_block_tab(record);
      } else {
        Vt_tab_forward(record);
      }
      return;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      if (record->new_line_mode) record->cursor_column = 0;
      Vt_index(record);
      return;
    case 0x0D:
      record->cursor_column = 0;
      return;
    case 0x0E:
      record->gl = record->locked_gl = 1;
      return;
    case 0x0F:
      record->gl = record->locked_gl = 0;
      return;
    case 0x1A:
      Write_vt_char(record, 0xA8);
      return;
    case kVtWideMark:
      if (record->wide_marks) Vt_make_room_for_wide(record);
      return;
    default:
      return;
  }
}

void Execute_vt_c1_control(ScreenVthp* record, BYTE byte) {
  switch (byte) {
    case 0x84: Vt_index(record); return;
    case 0x85: Vt_next_line(record); return;
    case 0x88: Vt_process_escape_final(record, 'H'); return;
    case 0x8D: Vt_reverse_index(record); return;
    case 0x8E: Vt_process_escape_final(record, 'N'); return;
    case 0x8F: Vt_process_escape_final(record, 'O'); return;
    default: return;
  }
}

int Find_vt_csi_final(ScreenVthp* record, int* start, int from) {
  BYTE* data = g_pVtData;
  int length = g_nVtDataLength;
  bool sevenBit = Vthp_class(record) == VT_CLASS_VT100;
  bool c1 = Vt_c1_received(record);
  SequenceSqueeze squeeze(data, start, from);
  for (int i = from; i < length; ++i) {
    if (sevenBit) data[i] &= 0x7F;
    BYTE b = data[i];
    if (b >= 0x40 && b <= 0x7E) return squeeze.End(i, i);
    // A new introducer abandons this sequence; parsing resumes there.
    if (b == ESC || (c1 && b >= 0x80 && b <= 0x9F)) return -squeeze.End(i, i);
    if (b < 0x20 || b == 0x7F) {
      Process_vt_c0_control(record, b);
      squeeze.Drop(i);
    } else {
      squeeze.Keep(i);
    }
  }
  squeeze.End(length, 0);
  return 0;
}

int Find_vt_second_byte(ScreenVthp* record, int* start, int from) {
  BYTE* data = g_pVtData;
  int length = g_nVtDataLength;
  bool sevenBit = Vthp_class(record) == VT_CLASS_VT100;
  SequenceSqueeze squeeze(data, start, from);
  for (int i = from; i < length; ++i) {
    if (sevenBit) data[i] &= 0x7F;
    BYTE b = data[i];
    if (b == ESC) return -squeeze.End(i, i);
    if (b < 0x20 || b == 0x7F) {
      Process_vt_c0_control(record, b);
      squeeze.Drop(i);
      continue;
    }
    return squeeze.End(i, i);
  }
  squeeze.End(length, 0);
  return 0;
}

int Find_vt_dcs_end(const BYTE* data, int length, int from, bool st8) {
  for (int i = from; i < length; ++i) {
    if (st8 && data[i] == 0x9C) return i;
    if (data[i] == ESC) return i + 1 < length ? i + 1 : 0;
  }
  return 0;
}

void Process_vt_escape(ScreenVthp* record, int* position) {
  BYTE* data = g_pVtData;
  int length = g_nVtDataLength;
  int start = *position;
  int terminalClass = Vthp_class(record);
  BYTE kind;
  int from;
  bool eightBit = data[start] != ESC;
  if (!eightBit) {
    int next = start + 1;
    // C0 controls right after ESC act at once; ESC moves past them.
    while (next < length && data[next] < 0x20) {
      if (data[next] != ESC) Process_vt_c0_control(record, data[next]);
      data[next] = ESC;
      start = next++;
    }
    if (next >= length) {
      Hold_vt_escape(record, data, length, start, position, VT_DISCARD_NONE);
      return;
    }
    kind = data[next];
    from = next + 1;
  } else {
    switch (data[start]) {
      case 0x90: kind = 'P'; break;
      case 0x92: kind = 'R'; break;
      case 0x98: kind = 'X'; break;
      case 0x9D: kind = ']'; break;
      default: kind = '['; break;
    }
    from = start + 1;
  }
  int end = 0;
  int terminator = 1;
  switch (kind) {
    case ' ':
    case '#':
    case '(':
    case ')':
    case '*':
    case '+': {
      if (terminalClass == VT_CLASS_VT100 && (kind == ' ' || kind == '*' || kind == '+')) {
        *position = from;  // dropped: the next byte is data
        return;
      }
      end = Find_vt_second_byte(record, &start, from);
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_NONE);
        return;
      }
      if (end < 0) {
        *position = -end;
        return;
      }
      *position = end + 1;
      BYTE second = data[end];
      if (kind == ' ') {
        if (second == 'F') record->settings.eight_bit_controls = 0;
        if (second == 'G') record->settings.eight_bit_controls = 1;
      } else if (kind == '#') {
        switch (second) {
          case '3': Vt_set_line_size(record, LINE_DOUBLE_TOP); break;
          case '4': Vt_set_line_size(record, LINE_DOUBLE_BOTTOM); break;
          case '5': Vt_set_line_size(record, LINE_SINGLE); break;
          case '6': Vt_set_line_size(record, LINE_DOUBLE_WIDTH); break;
          case '8': Vt_screen_alignment(record); break;
          default: break;
        }
      } else {
        Designate(record, kind == '(' ? 0 : kind == ')' ? 1 : kind == '*' ? 2 : 3, second);
      }
      return;
    }
    case '$':
    case '%':
      if (Process_vendor_sequence(record, kind, data, length, from, position)) return;
      break;
    case '&':
      end = Find_hp_final(data, length, from);
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_FINAL);
        return;
      }
      *position = from;
      Process_hp_escape_group(record, position, end);
      return;
    case 'P':
      if (terminalClass == VT_CLASS_VT100) {
        *position = from;  // dropped: the string is data
        return;
      }
      end = Find_vt_dcs_end(data, length, from, !Vt_host_text_is_utf8(record));
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_ST);
        return;
      }
      *position = end + 1;
      return;
    case 'R':
      end = Find_pu2_terminator(record, data, length, from, &terminator);
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_ST);
        return;
      }
      *position = end + terminator;
      Process_private_use_string(record, data, from, end);
      return;
    case 'X':
      end = Find_sos_terminator(data, length, from, &terminator, !Vt_host_text_is_utf8(record));
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_ST_OR_BEL);
        return;
      }
      *position = end + terminator;
      Process_config_string(record, data, from, end);
      return;
    case ']':
      end = Find_osc_terminator(record, data, length, from, &terminator);
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_ST_OR_BEL);
        return;
      }
      *position = end + terminator;
      Process_osc_string(record, data, from, end, data[end] == 0x07);
      return;
    case '[': {
      end = Find_vt_csi_final(record, &start, from);
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_FINAL);
        return;
      }
      if (end < 0) {
        *position = -end;
        return;
      }
      *position = end + 1;
      Process_vt_csi(record, eightBit ? start + 1 : start + 2, end);
      return;
    }
    default:
      *position = from;
      Vt_process_escape_final(record, kind);
      return;
  }
  // A vendor, RFID or HP command the block cut off.
  Hold_vt_escape(record, data, length, start, position, VT_DISCARD_NONE);
}

void Process_vt_csi(ScreenVthp* record, int paramStart, int finalIndex) {
  VtParameters p;
  Read_vt_parameters(g_pVtData, paramStart, finalIndex, &p);
  Dispatch_vt_csi(record, p);
}

namespace {

// CUF, CUB, CHA, HPR and TBC, which read the cursor's logical column.
void Dispatch_vt_column_csi(ScreenVthp* record, BYTE final, int p1, int n) {
  const int columns = Vt_logical_columns(record);
  const int column = Vt_logical_column(record);
  switch (final) {
    case 'C': Vt_set_column(record, column + n < columns - 1 ? column + n : columns - 1); return;
    case 'D': Vt_set_column(record, column - n > 0 ? column - n : 0); return;
    case 'G':
    case '`': Vt_set_column(record, n - 1 < columns - 1 ? n - 1 : columns - 1); return;
    case 'a':
      if (p1 > 0) Vt_set_column(record, column + p1 < columns - 1 ? column + p1 : columns - 1);
      return;
    case 'g':
      if (p1 == 0) record->tab_stops[column] = 0;
      if (p1 == 3) memset(record->tab_stops, 0, sizeof record->tab_stops);
      return;
    default: return;
  }
}

// The finals an editor sends between runs of text that Quick_position_or_colour
// does not take itself (cursor moves, erasing, editing, margins), with the
// first two numbers: a stretch of text dispatches them here straight, as no
// private marker, intermediate or shifted GL set can stand before them there.
// CUU, CUD, CUF and CUB to `row` and the cursor's column moved by `by`:
// on single-width rows of a single-byte page, where a column is a cell,
// without counting anything (a pending wrap stands on the last column).
void Move_cursor(ScreenVthp* record, int row, int by) {
  const int columns = Vthp_columns(record);
  if (record->line_size[record->cursor_row] != LINE_SINGLE || record->line_size[row] != LINE_SINGLE ||
      record->double_byte) {
    if (row != record->cursor_row) {
      Vt_set_row_keep_column(record, row);
    } else {
      const int column = Vt_logical_column(record) + by;
      const int last = Vt_logical_columns(record) - 1;
      Vt_set_column(record, column < 0 ? 0 : column > last ? last : column);
    }
    return;
  }
  const int column = (record->cursor_column < columns ? record->cursor_column : columns - 1) + by;
  record->cursor_row = static_cast<BYTE>(row);
  record->cursor_column = static_cast<BYTE>(column < 0 ? 0 : column > columns - 1 ? columns - 1 : column);
}

[[gnu::noinline]] void Dispatch_vt_edit_csi(ScreenVthp* record, BYTE final, int p1, int p2) {
  const int n = p1 > 0 ? p1 : 1;
  const int rows = Vthp_rows(record);
  const int row = record->cursor_row;
  switch (final) {
    case 'C': Move_cursor(record, row, n); return;
    case 'D': Move_cursor(record, row, -n); return;
    case 'A':  // CUU: stops at the top margin, or at row 0 above it
      Move_cursor(record, row >= record->top_margin ? (row - n > record->top_margin ? row - n : record->top_margin)
                                                    : (row - n > 0 ? row - n : 0), 0);
      return;
    case 'B':  // CUD: stops at the bottom margin, or at the last row below it
      Move_cursor(record, row <= record->bottom_margin ? (row + n < record->bottom_margin ? row + n : record->bottom_margin)
                                                       : (row + n < rows - 1 ? row + n : rows - 1), 0);
      return;
    case 'J': Vt_erase_display(record, p1); return;
    case 'K': Vt_erase_line(record, p1); return;
    case 'L': Vt_insert_lines(record, n); return;
    case 'M': Vt_delete_lines(record, n); return;
    case 'P': Vt_delete_characters(record, n); return;
    case 'X': Vt_erase_characters(record, n); return;
    case '@': Vt_insert_blanks(record, n); return;
    case 'r': Vt_set_margins(record, p1, p2); return;
    default: return;
  }
}

// A sequence of up to two numbers (`count` of them read) among text whose
// final ends the stretch: dispatched the general way. Out of line, so that
// the stretch's own code stays as it is.
[[gnu::noinline]] void Dispatch_other_in_stretch(ScreenVthp* record, BYTE final, int count, int first, int second) {
  Vt_release_default_colours();
  VtParameters p;
  p.count = count;
  p.values[0] = std::min(first, kVtMaxParameterValue);
  p.values[1] = std::min(second, kVtMaxParameterValue);
  p.private_marker = 0;
  p.intermediate = 0;
  p.final = final;
  Dispatch_vt_csi(record, p);
}

}  // namespace

void Dispatch_vt_csi(ScreenVthp* record, const VtParameters& p) {
  BYTE final = p.final;
  int terminalClass = Vthp_class(record);
  if (final >= 'A' && final <= 'Z' && record->gl == 1 && record->g[1] == CHARSET_TABLE_3) {
    record->gl = record->locked_gl = 0;
  }
  int p1 = p.values[0];
  int n = p1 > 0 ? p1 : 1;
  if (p.private_marker == '?') {
    if (p.intermediate) return;
    switch (final) {
      case 'J': Vt_selective_erase_display(record, p1); return;
      case 'K': Vt_selective_erase_line(record, p1); return;
      case 'h':
      case 'l':
        for (int i = 0; i < (p.count ? p.count : 1); ++i) {
          Vt_set_dec_mode(record, p.values[i], final == 'h');
        }
        return;
      case 'i': Vt_printer_controller(record, p1 == 5 ? 1 : p1 == 4 ? 0 : -1); return;
      case 'n': Vt_device_status(record, p1, 1); return;
      default: return;
    }
  }
  if (p.private_marker == '>') {
    if (terminalClass < VT_CLASS_VT220 || p.intermediate) return;
    if (final == 'c') Vt_secondary_device_attributes(record);
    if (final == 's' && record->top_margin == 0 && record->bottom_margin == Vthp_rows(record) - 1) {
      if (p1 == 0) Vt_cursor_position(record, 0, 0);
      if (p1 == 1) Vt_cursor_position(record, Vthp_rows(record) - 1, 0);
    }
    return;
  }
  if (p.private_marker == '=') {
    if ((final == 'h' || final == 'l') && !p.intermediate) {
      Vt_block_mode_switch(record, p1, final == 'h');
    }
    return;
  }
  if (p.private_marker) return;
  if (p.intermediate) {
    if (p.intermediate == '!' && final == 'p' && terminalClass >= VT_CLASS_VT220) {
      Vt_soft_reset(record);
      Emulation_services().turn_scanner_on(0);
    } else if (p.intermediate == '"' && final == 'p') {
      if (p1 == 61) {
        record->settings.terminal_class = VT_CLASS_VT100;
        record->settings.eight_bit_controls = 0;
      } else if (p1 == 62) {
        record->settings.terminal_class = VT_CLASS_VT220;
        record->settings.eight_bit_controls = p.values[1] == 1 ? 0 : 1;
      }
    } else if (p.intermediate == '"' && final == 'q') {
      if (p1 == 1) record->shadow |= kShadowProtected;
      if (p1 == 0 || p1 == 2) record->shadow &= static_cast<BYTE>(~kShadowProtected);
    }
    return;
  }
  // The two commonest finals first: neither needs the cursor's logical column.
  if (final == 'm') {
    Vt_select_graphic_rendition(record, p);
    return;
  }
  if (final == 'H' || final == 'f') {
    int r = (p1 > 0 ? p1 : 1) - 1;
    int c = (p.values[1] > 0 ? p.values[1] : 1) - 1;
    if (record->origin_mode) {
      r += record->top_margin;
      if (r > record->bottom_margin) r = record->bottom_margin;
    }
    Vt_cursor_position(record, r, c);
    return;
  }
  int rows = Vthp_rows(record);
  int row = record->cursor_row;
  switch (final) {
    // The cursor's logical column is asked only by the finals that use it.
    case 'G':
    case '`':
    case 'a':
    case 'g': Dispatch_vt_column_csi(record, final, p1, n); return;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'J':
    case 'K':
    case 'L':
    case 'M':
    case 'P':
    case 'X':
    case '@':
    case 'r': Dispatch_vt_edit_csi(record, final, p1, p.values[1]); return;
    case 'E':
    case 'F': {
      int target = final == 'E' ? (row <= record->bottom_margin
                                       ? (row + n < record->bottom_margin ? row + n : record->bottom_margin)
                                       : (row + n < rows - 1 ? row + n : rows - 1))
                                : (row >= record->top_margin
                                       ? (row - n > record->top_margin ? row - n : record->top_margin)
                                       : (row - n > 0 ? row - n : 0));
      Vt_set_row_keep_column(record, target);
      Vt_set_column(record, 0);
      return;
    }
    case 'Z':
      for (int i = 0; i < n && i < kVthpMaxColumns; ++i) {
        if (record->block_mode) {
          Vt_previous_field(record);
        } else {
          Vt_tab_backward(record);
        }
      }
      return;
    case 'b':
      // REP, which the xterm terminfo entry uses: as in xterm, only right
      // after a character (not after a control, a sequence or another
      // REP); a screenful at most.
      if (terminalClass == VT_CLASS_XTERM && record->last_graphic) {
        const BYTE graphic = record->last_graphic;
        const int count = n < kVthpMaxCells ? n : kVthpMaxCells;
        for (int i = 0; i < count; ++i) Write_vt_char(record, graphic);
      }
      record->last_graphic = 0;
      return;
    case 'c':
      if (p1 == 0) Vt_device_attributes(record);
      return;
    case 'd': {
      int r = n - 1;
      if (r > rows - 1) r = rows - 1;
      if (record->origin_mode && r > record->bottom_margin) r = record->bottom_margin;
      Vt_set_row_keep_column(record, r);
      return;
    }
    case 'e': {
      // In origin mode no move leaves the scrolling region (as VPA above).
      const int last = record->origin_mode ? record->bottom_margin : rows - 1;
      Vt_set_row_keep_column(record, row + n < last ? row + n : last);
      return;
    }
    case 'h':
    case 'l':
      for (int i = 0; i < (p.count ? p.count : 1); ++i) {
        Vt_set_ansi_mode(record, p.values[i], final == 'h');
      }
      return;
    case 'i': Vt_printer_controller(record, p1 == 5 ? 1 : p1 == 4 ? 0 : -1); return;
    case 'n': Vt_device_status(record, p1, 0); return;
    case 'o': Vt_area_qualification(record, p1); return;
    case '|': {
      static const BYTE kTerminations[] = {0, 0x0C, 0x03, 0x04, 0x0D, 0x13};
      if (p1 >= 0 && p1 <= 5) record->termination_byte = kTerminations[p1];
      return;
    }
    default:
      return;
  }
}
