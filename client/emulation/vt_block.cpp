// VT block mode: the areas and fields of a form in the cell-flag plane,
// moving between fields, and the block transmission with its transfer
// modes (guarded, selected and multiple areas, one field, one line).
#include "client/emulation/vt_block.h"

#include <cstring>

#include "client/emulation/vt_keys.h"
#include "client/emulation/vt_output.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"

namespace {

// Keeps a form as flag bits per screen cell and turns those flags into bytes for the host. Start
// calls mark the cursor's cell; the matching end or closing call later searches back for that mark
// and flags the cells from it up to, but not including, the cursor. Field movement looks for the
// start marks, while the transmission reads the protected, input and masked flags. Transmitting is
// a handshake: a request goes out first, and the data follows once private mode 14 is on or the
// immediate variant is called. The mode fields of the record choose what is sent.
constexpr BYTE kEsc = 0x1B;
constexpr BYTE kTab = 0x09;
constexpr BYTE kCr = 0x0D;
constexpr int kPieceSize = 512;
constexpr int kLinePieceSize = 510;
// A transmission: every cell, a separator after each, the leading TABs
// of field-delimiter mode and the termination byte.
constexpr int kTransmissionCapacity = kVthpMaxCells * 3 + 8;

int Columns(const ScreenVthp* record) { return Vthp_columns(record); }
int Cells(const ScreenVthp* record) { return Vthp_rows(record) * Vthp_columns(record); }

// The cell index of the cursor, row by row. A column at or past the width counts as the last one,
// so the index stays in the cursor's row: with 80 columns, row 2 and column 80 give cell 239, not
// 240.
int Cursor_cell(const ScreenVthp* record) {
  int columns = Columns(record);
  int column = record->cursor_column < columns ? record->cursor_column : columns - 1;
  return record->cursor_row * columns + column;
}

void Put_cursor(ScreenVthp* record, int cell) {
  record->cursor_row = static_cast<BYTE>(cell / Columns(record));
  record->cursor_column = static_cast<BYTE>(cell % Columns(record));
}

// Back from `from` (included): the first cell with the flag, or -1.
int Find_back(const ScreenVthp* record, int from, BYTE flag) {
  for (int cell = from; cell >= 0; --cell) {
    if (record->cell_flags[cell] & flag) return cell;
  }
  return -1;
}

// A cell takes two bytes in the cells plane, the character first, so the index is doubled here but
// not for the flag and hidden planes.
BYTE Character_at(const ScreenVthp* record, int cell) { return record->cells[cell * 2]; }

// What a cell sends: its character, or the hidden one behind a "*".
BYTE Sent_character(const ScreenVthp* record, int cell) {
  return (record->cell_flags[cell] & kCellMasked) ? record->hidden[cell] : Character_at(record, cell);
}

// Makes everything from the nearest protected start to the cell before the cursor protected and no
// longer input. Without a start mark the area begins at cell 0, which then receives the mark.
void Protect_up_to_cursor(ScreenVthp* record) {
  int cursor = Cursor_cell(record);
  int start = Find_back(record, cursor, kCellProtectedStart);
  if (start < 0) {
    start = 0;
    record->cell_flags[0] |= kCellProtectedStart;
  }
  for (int cell = start; cell < cursor; ++cell) {
    BYTE& flags = record->cell_flags[cell];
    // Field starts go too, so that moving between fields no longer stops inside the protected
    // area.
    flags = static_cast<BYTE>((flags | kCellProtected) & ~(kCellInput | kCellFieldStart));
  }
}

// The counterpart for input fields. Here a missing start mark means nothing is changed, and the
// start mark itself stays because field movement depends on it.
void Select_up_to_cursor(ScreenVthp* record) {
  int cursor = Cursor_cell(record);
  int start = Find_back(record, cursor, kCellFieldStart);
  if (start < 0) return;
  for (int cell = start; cell < cursor; ++cell) {
    BYTE& flags = record->cell_flags[cell];
    // Input replaces protection, so after either pass a cell is never both protected and input.
    flags = static_cast<BYTE>((flags & ~(kCellProtected | kCellProtectedStart | kCellInput)) | kCellInput);
  }
}

void Mask_up_to_cursor(ScreenVthp* record) {
  int cursor = Cursor_cell(record);
  int start = Find_back(record, cursor, kCellQualified10Start);
  if (start < 0) return;
  for (int cell = start; cell < cursor; ++cell) {
    record->cell_flags[cell] |= kCellMasked;
    // The hidden character starts as a blank, so a masked cell sends a blank until something else
    // is stored behind it.
    record->hidden[cell] = ' ';
  }
}

// DAQ: closes the open areas of the given shadow bits (in block mode the
// cells are marked too).
void Close_areas(ScreenVthp* record, BYTE which) {
  const bool marking = record->block_mode != 0;
  // Only areas that are both open and named by the caller are marked, but every named bit is
  // cleared at the end, even outside block mode.
  const BYTE open = record->shadow & which;
  if (marking && (open & kShadowProtected)) Protect_up_to_cursor(record);
  if (marking && (open & kShadowQualified10)) Mask_up_to_cursor(record);
  if (marking && (open & kShadowQualified2)) Select_up_to_cursor(record);
  record->shadow = static_cast<BYTE>(record->shadow & ~which);
}

constexpr BYTE kAllAreas = kShadowProtected | kShadowQualified10 | kShadowQualified2;

// The bytes of one transmission, bounded by their buffer.
class Transmission {
 public:
  void Put(BYTE byte) {
    // Bytes beyond the capacity are dropped silently; the length never passes the buffer.
    if (length_ < kTransmissionCapacity) data_[length_++] = byte;
  }
  void Put_separator(const ScreenVthp* record) {
    if (record->field_separator) Put(record->field_separator);
  }
  void Drop_trailing_blank() {
    if (length_ > 0 && data_[length_ - 1] == ' ') --length_;
  }
  void Send(ScreenVthp* record, int pieceSize) { Vt_send_screen_bytes(record, data_, length_, pieceSize); }

 private:
  BYTE data_[kTransmissionCapacity];
  int length_ = 0;
};

// The rows a transmission covers.
void Transmission_rows(const ScreenVthp* record, int* first, int* last) {
  *first = 0;
  *last = Vthp_rows(record) - 1;
  // Mode 11 wins over mode 53 when both are on. With mode 53, a cursor above the top margin gives
  // a last row before the first, and the loops over the range then send no cells.
  if (record->private_mode_11) {
    *first = *last = record->cursor_row;
  } else if (record->private_mode_53) {
    *first = record->top_margin;
    *last = record->ttm ? record->bottom_margin : record->cursor_row;
  }
}

// Sends the row remembered at the mode switch, from its first column up to the cursor's present
// column, then CR. A remembered row that is no longer on the screen sends only the CR.
void Send_line(ScreenVthp* record) {
  Transmission out;
  int row = record->line_transmit_row;
  int columns = Columns(record);
  int end = record->cursor_column < columns ? record->cursor_column : columns;
  if (row < Vthp_rows(record)) {
    for (int column = 0; column < end; ++column) out.Put(Character_at(record, row * columns + column));
  }
  out.Put(kCr);
  // Used once: the next transmission goes back to the form modes.
  record->line_transmit_row = -1;
  out.Send(record, kLinePieceSize);
}

// The field under the cursor (or the next one): its input cells from its
// start on.
void Put_current_field(ScreenVthp* record, Transmission* out) {
  const int cells = Cells(record);
  int cell = Cursor_cell(record);
  // Outside an input cell the search really moves the cursor to the next field, and it stays there
  // after the transmission. If that finds no input cell either, nothing is put, not even a
  // separator.
  if (!(record->cell_flags[cell] & kCellInput)) {
    Vt_next_field(record, 0);
    cell = Cursor_cell(record);
    if (!(record->cell_flags[cell] & kCellInput)) return;
  }
  // Backs up to the field's first cell, so the cursor may be anywhere in it: with input cells 10
  // to 14 and the cursor on 12, cells 10 to 14 are sent.
  while (cell > 0 && !(record->cell_flags[cell] & kCellFieldStart) &&
         (record->cell_flags[cell - 1] & kCellInput))
    --cell;
  for (; cell < cells && (record->cell_flags[cell] & kCellInput); ++cell) out->Put(Sent_character(record, cell));
  out->Put_separator(record);
}

}  // namespace

void Vt_start_protected_area(ScreenVthp* record) {
  Vthp_settle_rows(record);
  record->cell_flags[Cursor_cell(record)] |= kCellProtectedStart;
}

void Vt_end_protected_area(ScreenVthp* record) {
  Vthp_settle_rows(record);
  Protect_up_to_cursor(record);
}

void Vt_start_selected_area(ScreenVthp* record) {
  Vthp_settle_rows(record);
  record->cell_flags[Cursor_cell(record)] |= kCellFieldStart;
}

void Vt_end_selected_area(ScreenVthp* record) {
  Vthp_settle_rows(record);
  Select_up_to_cursor(record);
}

void Vt_area_qualification(ScreenVthp* record, int qualification) {
  Vthp_settle_rows(record);
  const bool marking = record->block_mode != 0;
  // Read before the switch, because closing the areas clears this bit.
  const bool selectedOpen = (record->shadow & kShadowQualified2) != 0;
  const int cursor = Cursor_cell(record);
  switch (qualification) {
    case 0:
      Close_areas(record, kAllAreas);
      return;
    case 1:
      // An already open protected area is not closed here; its bit simply stays set.
      Close_areas(record, kShadowQualified10 | kShadowQualified2);
      if (marking && !selectedOpen) record->cell_flags[cursor] |= kCellProtectedStart;
      record->shadow |= kShadowProtected;
      return;
    case 2:
      Close_areas(record, kAllAreas);
      if (marking && !selectedOpen) record->cell_flags[cursor] |= kCellFieldStart;
      record->shadow |= kShadowQualified2;
      return;
    case 7:
      // A tab stop belongs to a column, hence the remainder; the open areas are left alone.
      record->tab_stops[cursor % Columns(record)] = 1;
      return;
    case 10:
      Close_areas(record, kAllAreas);
      if (marking && !selectedOpen) record->cell_flags[cursor] |= kCellQualified10Start;
      record->shadow |= kShadowQualified10;
      return;
    default:
      return;
  }
}

// Parameter 1 works inversely: resetting it turns block mode on, setting it turns block mode off.
// Once parameter 3 has set the latch, whatever its own set value, setting parameter 1 instead
// selects block mode for one line: on row 5, line_transmit_row becomes 5.
void Vt_block_mode_switch(ScreenVthp* record, int parameter, int set) {
  if (parameter == 3) {
    record->line_mode_latch = 1;
    return;
  }
  if (parameter != 1) return;
  record->line_transmit_row = -1;
  if (!set) {
    record->block_mode = 1;
  } else if (record->line_mode_latch) {
    record->block_mode = 1;
    record->line_transmit_row = record->cursor_row;
  } else {
    record->block_mode = 0;
  }
}

int Vt_next_field(ScreenVthp* record, int noWrap) {
  if (!record->block_mode) return 0;
  Vthp_settle_rows(record);
  const int cells = Cells(record);
  const int start = Cursor_cell(record);
  // The starting cell is never tested, so a form whose only field start lies under the cursor
  // returns 0 and leaves the cursor in place.
  for (int step = 1; step < cells; ++step) {
    int cell = start + step;
    if (cell >= cells) {
      if (noWrap) return 0;
      // Wraps to the top: with 1920 cells, start 1900 and step 30 give 1930, which becomes cell
      // 10.
      cell -= cells;
    }
    if (record->cell_flags[cell] & kCellFieldStart) {
      Put_cursor(record, cell);
      return 1;
    }
  }
  return 0;
}

void Vt_previous_field(ScreenVthp* record) {
  if (!record->block_mode) return;
  Vthp_settle_rows(record);
  const int cells = Cells(record);
  int cell = Cursor_cell(record);
  // One round of the screen (wrapping once from the first cell to the
  // last) meets every field start; after it there is none for the
  // next-field search to find either.
  for (int step = 0; step < cells; ++step) {
    // Steps before testing, so from the middle of a field the cursor first goes to that field's
    // own start, and from there to the field before it.
    cell = cell == 0 ? cells - 1 : cell - 1;
    if (record->cell_flags[cell] & kCellFieldStart) {
      Put_cursor(record, cell);
      return;
    }
  }
}

void Vt_count_fields(ScreenVthp* record) {
  Vthp_settle_rows(record);
  const int cells = Cells(record);
  const int cursor = Cursor_cell(record);
  int total = 0;
  int before = 0;
  // A field counts where the start character stands directly before an input cell. The loop ends
  // one cell early so that the following cell exists.
  for (int cell = 0; cell + 1 < cells; ++cell) {
    if (Character_at(record, cell) != record->settings.field_start_char) continue;
    if (!(record->cell_flags[cell + 1] & kCellInput)) continue;
    ++total;
    if (cell < cursor) ++before;
  }
  // Leaves out the last field begun before the cursor. With start characters at cells 4, 24 and 44
  // and the cursor on 30, the total is 3 and the count before drops from 2 to 1.
  if (before > 0) --before;
  record->fields_total = static_cast<int16_t>(total);
  record->fields_before_cursor = static_cast<int16_t>(before);
}

void Vt_block_tab(ScreenVthp* record) {
  // TABs that were not typed only move to the next field; the configured action is for typed ones.
  if (!g_bVtTypedData) {
    Vt_next_field(record, 0);
    return;
  }
  switch (g_VthpConfig.tab_action) {
    case 1:
      if (Vthp_record_is_shown(record)) Message_beep();
      Vt_return_key(record);
      return;
    case 2:
      // Without wrapping, a failed move means there is no later field, and the key then acts as
      // Return.
      if (Vt_next_field(record, 1)) return;
      if (Vthp_record_is_shown(record)) Message_beep();
      Vt_return_key(record);
      return;
    default:
      Vt_next_field(record, 0);
      return;
  }
}

void Vt_block_transmit(ScreenVthp* record) {
  if (!record->block_mode) return;
  Vthp_settle_rows(record);
  if (!record->private_mode_14) {
    // ESC S is sent once; repeated calls stay quiet until a transmission has been completed and
    // clears the flag.
    if (!record->transfer_requested) {
      static const BYTE kRequest[2] = {kEsc, 'S'};
      Vt_send_to_host(record, kRequest, sizeof kRequest, 1);
      record->transfer_requested = 1;
    }
    return;
  }
  if (record->line_transmit_row >= 0) {
    Send_line(record);
  } else {
    Transmission out;
    const int columns = Columns(record);
    int first, last;
    Transmission_rows(record, &first, &last);
    const int begin = first * columns;
    const int end = (last + 1) * columns;
    const bool delimited = record->settings.field_delimiter_mode != 0;
    // Sends the unprotected cells, with a separator where a protected cell ends a run. A run
    // reaching the end of the range gets none: cells 0 to 2 and 5 unprotected in a range of six
    // send three characters, a separator and one character.
    if (!record->gatm && record->satm) {
      bool inRun = false;
      for (int cell = begin; cell < end; ++cell) {
        if (!(record->cell_flags[cell] & kCellProtected)) {
          out.Put(Sent_character(record, cell));
          inRun = true;
        } else if (inRun) {
          out.Put_separator(record);
          inRun = false;
        }
      }
    } else if (record->satm) {
      for (int cell = begin; cell < end; ++cell) {
        // The character on display is sent, so masked cells go out as they look, not as their
        // hidden contents.
        out.Put(Character_at(record, cell));
        if ((cell + 1) % columns == 0) out.Put_separator(record);
      }
    } else if (record->matm) {
      if (delimited) {
        if (!record->fields_counted) Vt_count_fields(record);
        if (record->fields_before_cursor > 0) {
          // One TAB for each field from the counted position on: with 3 fields and 1 before the
          // cursor, two TABs lead the data. A count of 0 sends none.
          for (int i = record->fields_before_cursor; i < record->fields_total; ++i) out.Put(kTab);
        }
      }
      for (int cell = begin; cell < end; ++cell) {
        if (!(record->cell_flags[cell] & kCellInput)) continue;
        out.Put(Sent_character(record, cell));
        // The end of the range also closes a field; testing it first keeps the look at the next
        // cell inside the range.
        if (cell + 1 >= end || !(record->cell_flags[cell + 1] & kCellInput)) out.Put_separator(record);
      }
      // Must precede the termination byte, since only the very last byte is looked at, and at most
      // one blank is removed.
      if (delimited) out.Drop_trailing_blank();
    } else {
      Put_current_field(record, &out);
    }
    if (record->termination_byte) out.Put(record->termination_byte);
    out.Send(record, kPieceSize);
  }
  record->transfer_requested = 0;
  // In field-delimiter mode one transmission, a single line included, ends block mode and clears
  // the counts, so they do not carry over to the next form.
  if (record->settings.field_delimiter_mode) {
    record->block_mode = 0;
    record->field_open = 0;
    record->fields_counted = 0;
    record->fields_total = 0;
    record->fields_before_cursor = 0;
  }
}

void Vt_block_transmit_now(ScreenVthp* record) {
  const BYTE enabled = record->private_mode_14;
  // Turning mode 14 on for the call skips the request and sends the data at once; the former value
  // is put back so that later transmissions ask again if they did before.
  record->private_mode_14 = 1;
  Vt_block_transmit(record);
  record->private_mode_14 = enabled;
}
