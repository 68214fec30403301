// The HP 700/92 parser: characters through the runs of HP_info, the
// control table, the escape dispatcher with its ESC & groups, editing of
// the display memory, format-mode fields and the resets.
#include "client/emulation/hp_emulation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/hp_keys.h"
#include "client/emulation/hp_transfer.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/emulation/vt_vendor.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE RS = 0x1E;
constexpr WORD kEnterKey = 0x1200;
constexpr int kMissingBuffersLine = 2690;
constexpr DWORD kEscAtPauseMs = 1000;

// Set while a block is parsed once the missing HP_buffers was logged.
bool g_bMissingLogged = false;

int Columns(const ScreenVthp* record) { return Vthp_columns(record); }
int Rows(const ScreenVthp* record) { return Vthp_rows(record); }
int Last_row(const ScreenVthp* record) { return Rows(record) - 1; }
int Last_column(const ScreenVthp* record) { return Columns(record) - 1; }

// The stored column may lie past the last one, so readers take it through this limit: with 80
// columns a stored 100 reads as 79.
int Cursor_column(const ScreenVthp* record) {
  int last = Last_column(record);
  return record->cursor_column < last ? record->cursor_column : last;
}

void Set_cursor(ScreenVthp* record, int row, int column) {
  record->cursor_row = static_cast<BYTE>(row);
  record->cursor_column = static_cast<BYTE>(column);
}

// A left margin beyond the present width counts as 0 and a right one as the last column. Margins
// of 100 and 131 on an 80-column row thus read as 0 and 79 and leave the whole row usable.
int Left_margin(const ScreenVthp* record) {
  return record->hp.left_margin <= Last_column(record) ? record->hp.left_margin : 0;
}

int Right_margin(const ScreenVthp* record) {
  int last = Last_column(record);
  return record->hp.right_margin <= last ? record->hp.right_margin : last;
}

// The last column the editing of the cursor row reaches: the right margin,
// or the last column for a cursor right of it.
int Row_edit_end(const ScreenVthp* record) {
  int column = Cursor_column(record);
  int margin = Right_margin(record);
  return column <= margin ? margin : Last_column(record);
}

// True on each call without buffers. The flag holds back just the repeated log line, and
// Parse_hp_data clears it when a block starts.
bool Missing_buffers(const ScreenVthp* record) {
  if (record->hp_buffers) return false;
  if (!g_bMissingLogged && Log_enabled(LOG_ASSERT)) {
    Log_line(LOG_ASSERT, LOGMOD_VTHP, g_logSettings.assertFormat,
             "screen->HP_buffers && screen->HP_buffers->HP_info", kMissingBuffersLine);
  }
  g_bMissingLogged = true;
  return true;
}

// One HP_info byte packs the enhancement class, the field mark, the character set and the
// run-start flag of a cell. Code that writes one part has to put the others back, as Set_mark
// does.
int Info_class(BYTE info) { return (info & kHpInfoClassMask) >> kHpInfoClassShift; }
int Info_mark(BYTE info) { return (info & kHpInfoMarkMask) >> kHpInfoMarkShift; }
int Info_set(BYTE info) { return (info & kHpInfoSetMask) >> kHpInfoSetShift; }

void Set_mark(ScreenVthp* record, int cell, int mark) {
  BYTE info = Hp_info(record, cell);
  Hp_set_info(record, cell,
              static_cast<BYTE>((info & ~kHpInfoMarkMask) | (mark << kHpInfoMarkShift)));
}

// Moves whole rows of cells, colours and HP_info.
void Move_rows(ScreenVthp* record, int toRow, int fromRow, int rowCount) {
  if (rowCount <= 0) return;
  int columns = Columns(record);
  int to = toRow * columns;
  int from = fromRow * columns;
  // n counts positions: cells and combining hold two bytes for each, colours and HP_info one.
  // Inserting at row 5 of a 24 by 80 screen moves 18 rows, so n is 1440 and 2880 bytes of cells
  // move.
  size_t n = static_cast<size_t>(rowCount * columns);
  memmove(record->cells + to * 2, record->cells + from * 2, n * 2);
  memmove(record->colours + to, record->colours + from, n);
  memmove(record->combining + to * 2, record->combining + from * 2, n * 2);
  // HP_info travels with whole rows, so field marks and runs stay with their text. Moves inside a
  // row leave it in place.
  if (record->hp_buffers) memmove(record->hp_buffers->info + to, record->hp_buffers->info + from, n);
}

// Moves `count` cells of one row (characters, attributes, colours),
// leaving HP_info where it is.
void Move_row_cells(ScreenVthp* record, int to, int from, int count) {
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  // Source and target lie one cell apart here and overlap, which memmove allows.
  memmove(record->cells + to * 2, record->cells + from * 2, n * 2);
  memmove(record->colours + to, record->colours + from, n);
  memmove(record->combining + to * 2, record->combining + from * 2, n * 2);
}

// Character 0 means empty, which is not the same as a blank. Padding, insertion, recolouring and
// Home_down go by that difference through Hp_cell_empty.
void Empty_cells(ScreenVthp* record, int row, int column, int count) {
  Vthp_fill_cells(record, row, column, 0, Vt_default_attribute(record), count);
}

// Clear to end of line outside format mode, from (row, column).
void Clear_line_from(ScreenVthp* record, int row, int column) {
  int columns = Columns(record);
  int start = row * columns;
  if (column == 0) {
    // From column 0 there is no cell on the left to inherit from, so marks, runs, classes and sets
    // all go.
    for (int c = 0; c < columns; ++c) Hp_set_info(record, start + c, 0);
    Empty_cells(record, row, 0, columns);
    return;
  }
  // From a run start on, the row keeps the class and set of the cell left
  // of the cleared part.
  BYTE inherited = 0;
  bool runMet = false;
  // Example: cleared from column 10, with a run start at 20. Columns 10 to 19 keep class and set
  // and lose their marks; from 20 on the cells take class and set of column 19, and further run
  // starts in the row go too.
  for (int c = column; c < columns; ++c) {
    BYTE info = Hp_info(record, start + c);
    if (!runMet && (info & kHpInfoRunStart)) {
      runMet = true;
      inherited = Hp_info(record, start + c - 1) & (kHpInfoClassMask | kHpInfoSetMask);
    }
    Hp_set_info(record, start + c,
                runMet ? inherited : static_cast<BYTE>(info & ~kHpInfoMarkMask));
  }
  Empty_cells(record, row, column, columns - column);
}

// The last cell of the field the cursor is in: before the next end or
// start mark, or the end of the row.
int Field_edit_end(const ScreenVthp* record) {
  int columns = Columns(record);
  int cell = Hp_cursor_cell(record);
  int rowEnd = record->cursor_row * columns + columns - 1;
  int end = cell;
  while (end < rowEnd) {
    int mark = Info_mark(Hp_info(record, end + 1));
    if (mark == kHpMarkEnd || mark == kHpMarkUnprotected) break;
    ++end;
  }
  return end;
}

// Clear to end of line in format mode: from `cell` to the field's end,
// characters become blanks; a run start met loses its run, which takes the
// character set of the cell left of it.
void Clear_field_from(ScreenVthp* record, int cell) {
  int columns = Columns(record);
  int rowEnd = (cell / columns) * columns + columns - 1;
  for (int c = cell; c <= rowEnd; ++c) {
    BYTE info = Hp_info(record, c);
    if (c > cell && (Info_mark(info) == kHpMarkEnd || Info_mark(info) == kHpMarkUnprotected)) break;
    if (c > cell && (info & kHpInfoRunStart)) {
      // The run joins the one before it: all of it, also past the field.
      BYTE set = Hp_info(record, c - 1) & kHpInfoSetMask;
      // The cell at c - 1 has already been rewritten if it belonged to a joined run, so the set of
      // the first run carries on through several run starts.
      for (int r = c; r <= rowEnd; ++r) {
        BYTE runInfo = Hp_info(record, r);
        if (r > c && (runInfo & kHpInfoRunStart)) break;
        Hp_set_info(record, r, static_cast<BYTE>((runInfo & ~(kHpInfoRunStart | kHpInfoSetMask)) | set));
      }
    }
    // Only the character changes: attributes and colours stay, and a cell that was empty stays
    // empty.
    if (!Hp_cell_empty(record, c)) record->cells[c * 2] = ' ';
  }
}

void Clear_to_end_of_line(ScreenVthp* record) {
  if (record->hp.format_mode) {
    // With the cursor outside an unprotected field nothing is cleared, which keeps the protected
    // text of a form.
    if (In_unprotected_field(record)) Clear_field_from(record, Hp_cursor_cell(record));
  } else {
    Clear_line_from(record, record->cursor_row, Cursor_column(record));
  }
  Vt_note_change(record);
}

void Clear_to_end_of_display(ScreenVthp* record) {
  int columns = Columns(record);
  if (!record->hp.format_mode) {
    Clear_line_from(record, record->cursor_row, Cursor_column(record));
    // Lower rows are cleared from column 0, which takes their field marks and runs as well. The
    // format-mode branch keeps the marks.
    for (int row = record->cursor_row + 1; row < Rows(record); ++row) Clear_line_from(record, row, 0);
  } else {
    Clear_to_end_of_line(record);
    int cells = Rows(record) * columns;
    // The cursor's own field was handled by the line clear, so the search starts one cell later. A
    // field start found there has its field blanked up to the end, and the text between fields is
    // not touched.
    for (int cell = Hp_cursor_cell(record) + 1; cell < cells; ++cell) {
      if (Hp_field_mark(record, cell) == kHpMarkUnprotected) Clear_field_from(record, cell);
    }
  }
  Vt_note_change(record);
}

// Rows from `row` down move one row down (the last is lost); `row` is
// cleared from `column`.
void Insert_row(ScreenVthp* record, int row, int column) {
  // On the last row the count is 0, Move_rows does nothing and the row is simply cleared.
  Move_rows(record, row + 1, row, Last_row(record) - row);
  Clear_line_from(record, row, column);
}

// Rows below `row` move up one row; the last row is cleared from `column`.
void Delete_row(ScreenVthp* record, int row, int column) {
  Move_rows(record, row, row + 1, Last_row(record) - row);
  Clear_line_from(record, Last_row(record), column);
}

// ESC L and ESC M: not in format mode; the cursor goes to the left margin.
void Insert_or_delete_line(ScreenVthp* record, bool insert) {
  if (record->hp.format_mode) return;
  int margin = Left_margin(record);
  if (insert) {
    Insert_row(record, record->cursor_row, margin);
  } else {
    Delete_row(record, record->cursor_row, margin);
  }
  record->cursor_column = static_cast<BYTE>(margin);
  Vt_note_change(record);
}

// ESC S and ESC T: the whole screen moves one line, the cursor stays.
void Scroll_up(ScreenVthp* record) {
  if (record->hp.format_mode) return;
  Delete_row(record, 0, 0);
  Vt_note_change(record);
}

void Scroll_down(ScreenVthp* record) {
  if (record->hp.format_mode) return;
  Insert_row(record, 0, 0);
  Vt_note_change(record);
}

// ESC P: the rest of the row (of the field in format mode) moves left over
// the cursor cell; an empty cell enters at the end.
void Delete_character(ScreenVthp* record) {
  int end;
  if (record->hp.format_mode) {
    if (!In_unprotected_field(record)) return;
    // Field_edit_end gives a cell index in the cursor's row; the remainder turns it into a column.
    end = Field_edit_end(record) % Columns(record);
  } else {
    end = Row_edit_end(record);
  }
  int column = Cursor_column(record);
  int start = record->cursor_row * Columns(record);
  // With the cursor at column 10 and the end at 20, the ten cells 11 to 20 go to 10 to 19 and cell
  // 20 becomes empty. At the end itself the count is 0 and just that cell is emptied. Marks and
  // runs keep their columns.
  Move_row_cells(record, start + column, start + column + 1, end - column);
  Empty_cells(record, record->cursor_row, end, 1);
  Vt_note_change(record);
}

// Insert-character mode: the rest of the row (of the field in format
// mode) moves right from the cursor, its last character lost.
void Shift_right_for_insert(ScreenVthp* record) {
  int end = record->hp.format_mode ? Field_edit_end(record) % Columns(record) : Row_edit_end(record);
  int column = Cursor_column(record);
  int start = record->cursor_row * Columns(record);
  // The cursor cell keeps its old character until Write_hp_char, the caller, writes over it. The
  // cell at the end is overwritten by its left neighbour.
  Move_row_cells(record, start + column + 1, start + column, end - column);
}

// Writes the enhancement class or character set from the cursor cell to
// the cell before the next run start of the row.
void Apply_to_run(ScreenVthp* record, BYTE mask, BYTE value) {
  int columns = Columns(record);
  int cell = Hp_cursor_cell(record);
  int rowEnd = record->cursor_row * columns + columns;
  for (int c = cell; c < rowEnd; ++c) {
    BYTE info = Hp_info(record, c);
    if (c > cell && (info & kHpInfoRunStart)) break;
    Hp_set_info(record, c, static_cast<BYTE>((info & ~mask) | value));
  }
}

void Start_run(ScreenVthp* record) {
  int cell = Hp_cursor_cell(record);
  Hp_set_info(record, cell, static_cast<BYTE>(Hp_info(record, cell) | kHpInfoRunStart));
  // The padding comes before Apply_to_run, so the blanks get the look of the class their cells had
  // until now.
  Hp_pad_blanks(record);
}

// Characters written from the cursor on take the class; text already in
// the run keeps its look (SO in a field).
void Set_run_class(ScreenVthp* record, int enhancementClass) {
  Start_run(record);
  Apply_to_run(record, kHpInfoClassMask, static_cast<BYTE>(enhancementClass << kHpInfoClassShift));
  Vt_note_change(record);
}

// ESC & d: the class, and text already in the run takes the new look.
void Set_run_class_and_recolour(ScreenVthp* record, int enhancementClass) {
  Set_run_class(record, enhancementClass);
  int columns = Columns(record);
  int cell = Hp_cursor_cell(record);
  int rowEnd = record->cursor_row * columns + columns;
  int count = 0;
  // Start_run left the cursor cell filled, so at least that cell is recoloured. The count ends at
  // the first empty cell, the next run start or the end of the row.
  for (int c = cell; c < rowEnd && !Hp_cell_empty(record, c); ++c) {
    if (c > cell && (Hp_info(record, c) & kHpInfoRunStart)) break;
    ++count;
  }
  Vthp_fill_colours(record, record->cursor_row, Cursor_column(record),
                    Hp_class_attribute(record, enhancementClass), count);
}

void Set_run_set(ScreenVthp* record, int set) {
  Start_run(record);
  Apply_to_run(record, kHpInfoSetMask, static_cast<BYTE>(set << kHpInfoSetShift));
}

// A session without HP_buffers (a VT session passing ESC & d) knows only
// reverse on and off.
void Set_vt_reverse(ScreenVthp* record, int enhancementClass) {
  // Classes 1 and 3 are those that Display_enhancement picks for inverse finals; 0 and 2 both
  // switch reverse off.
  if (enhancementClass == 1 || enhancementClass == 3) {
    record->attribute |= kAttrReverse;
    record->shadow |= kShadowReverse;
  } else {
    record->attribute = static_cast<WORD>(record->attribute & ~kAttrReverse);
    record->shadow &= static_cast<BYTE>(~kShadowReverse);
  }
}

void Apply_class(ScreenVthp* record, int enhancementClass) {
  if (!record->hp_buffers) {
    Set_vt_reverse(record, enhancementClass);
    return;
  }
  Set_run_class_and_recolour(record, enhancementClass);
}

void Horizontal_tab(ScreenVthp* record) {
  if (record->hp.format_mode) {
    // tab_action counts while g_bVtTypedData is set: 1 turns the tab into an Enter, and 2 goes to
    // the next field and sends an Enter when none is left before the end of the display. In other
    // cases the search wraps to the top and no Enter is sent.
    int mode = g_VthpConfig.tab_action;
    if (g_bVtTypedData && mode == 1) {
      if (Hp_is_active(record)) Message_beep();
      Encode_hp_key(record, kEnterKey);
    } else if (g_bVtTypedData && mode == 2) {
      if (!Next_unprotected_field(record, 1)) {
        if (Hp_is_active(record)) Message_beep();
        Encode_hp_key(record, kEnterKey);
      }
    } else {
      Next_unprotected_field(record, 0);
    }
    return;
  }
  int margin = Right_margin(record);
  for (int c = Cursor_column(record) + 1; c <= margin; ++c) {
    if (record->tab_stops[c]) {
      record->cursor_column = static_cast<BYTE>(c);
      return;
    }
  }
  // Without a stop up to the right margin the tab ends on the next row at the left margin, and on
  // the last row the line feed scrolls the display.
  record->cursor_column = static_cast<BYTE>(Left_margin(record));
  Hp_line_feed(record);
}

void Back_tab(ScreenVthp* record) {
  if (record->hp.format_mode) {
    Previous_unprotected_field(record);
    return;
  }
  // The cursor steps back one column before stops are looked at, so a cursor on a stop does not
  // stay there. From the left margin it continues at the right margin of the row above, and that
  // column may itself be the stop. With no stop found it ends at the left margin.
  int left = Left_margin(record);
  int column = Cursor_column(record);
  if (column > left) {
    --column;
  } else if (record->cursor_row > 0) {
    record->cursor_row = static_cast<BYTE>(record->cursor_row - 1);
    column = Right_margin(record);
  } else {
    return;
  }
  while (column > left && !record->tab_stops[column]) --column;
  record->cursor_column = static_cast<BYTE>(column);
}

void Home_down(ScreenVthp* record) {
  int columns = Columns(record);
  int row = Last_row(record);
  for (int r = 0; r < Rows(record); ++r) {
    // Column 0 can stand for the whole row because Hp_pad_blanks fills the empty cells left of a
    // character when it is written. With no empty row the cursor goes to the last one.
    if (Hp_cell_empty(record, r * columns)) {
      row = r;
      break;
    }
  }
  Set_cursor(record, row, Left_margin(record));
}

// Home, then in format mode the first unprotected field from there.
void Home_to_field(ScreenVthp* record) {
  Hp_home(record);
  if (record->hp.format_mode && Hp_field_mark(record, Hp_cursor_cell(record)) != kHpMarkUnprotected) {
    Next_unprotected_field(record, 0);
  }
}

void Format_mode_on(ScreenVthp* record) {
  record->hp.format_mode = 1;
  // The margins are opened before the cursor moves: Hp_home goes to the left margin, and the field
  // search stays between the two.
  record->hp.left_margin = 0;
  record->hp.right_margin = static_cast<BYTE>(Last_column(record));
  Home_to_field(record);
}

void Set_margin(ScreenVthp* record, bool left) {
  int column = Cursor_column(record);
  // The margins may not cross: with the right one at 40, setting the left one at column 50 beeps
  // and changes nothing.
  if ((left && column > Right_margin(record)) || (!left && column < Left_margin(record))) {
    if (Hp_is_active(record)) Message_beep();
    return;
  }
  if (record->hp.format_mode) return;
  if (left) {
    record->hp.left_margin = static_cast<BYTE>(column);
  } else {
    record->hp.right_margin = static_cast<BYTE>(column);
  }
}

void Set_field_mark(ScreenVthp* record, int mark) {
  // Marks live in HP_info, so without buffers there is no place for one.
  if (Missing_buffers(record)) return;
  Set_mark(record, Hp_cursor_cell(record), mark);
  Hp_pad_blanks(record);
  Vt_note_change(record);
}

void Escape_upper(ScreenVthp* record, BYTE final) {
  int rows = Rows(record);
  int columns = Columns(record);
  int row = record->cursor_row;
  int column = Cursor_column(record);
  switch (final) {
    // Cursor keys wrap and do not scroll. Up and down keep the column; right from the last column
    // goes to column 0 of the next row, and from the last row to row 0. Left runs the same way
    // backwards.
    case 'A': Set_cursor(record, row > 0 ? row - 1 : rows - 1, column); return;
    case 'B': Set_cursor(record, row < rows - 1 ? row + 1 : 0, column); return;
    case 'C':
      if (column < columns - 1) {
        Set_cursor(record, row, column + 1);
      } else {
        Set_cursor(record, row < rows - 1 ? row + 1 : 0, 0);
      }
      return;
    case 'D':
      if (column > 0) {
        Set_cursor(record, row, column - 1);
      } else {
        Set_cursor(record, row > 0 ? row - 1 : rows - 1, columns - 1);
      }
      return;
    case 'E':
      // The 1 makes the reset send a DC1 to the host when it is done.
      Reset_hp_terminal(record, 1);
      Emulation_services().turn_scanner_on(0);
      return;
    case 'F': Home_down(record); return;
    case 'G': record->cursor_column = static_cast<BYTE>(Left_margin(record)); return;
    case 'H': Home_to_field(record); return;
    case 'I': Horizontal_tab(record); return;
    case 'J': Clear_to_end_of_display(record); return;
    case 'K': Clear_to_end_of_line(record); return;
    case 'L': Insert_or_delete_line(record, true); return;
    case 'M': Insert_or_delete_line(record, false); return;
    case 'N': record->hp.insert_mode = 1; Vt_note_change(record); return;
    // Write_hp_char inserts for either value that is not 0.
    case 'Q': record->hp.insert_mode = 2; Vt_note_change(record); return;
    case 'R': record->hp.insert_mode = 0; Vt_note_change(record); return;
    case 'P': Delete_character(record); return;
    case 'S': Scroll_up(record); return;
    case 'T': Scroll_down(record); return;
    case 'W': Format_mode_on(record); Vt_note_change(record); return;
    case 'X': record->hp.format_mode = 0; Vt_note_change(record); return;
    case 'Y': record->hp.display_functions = 1; return;
    case 'Z': record->hp.display_functions = 0; return;
    default: return;  // O, U, V and the rest
  }
}

void Escape_lower(ScreenVthp* record, BYTE final) {
  switch (final) {
    // Requests are queued here. Parse_hp_data serves them after its loop over the block, so an
    // answer goes out once the bytes that follow have been handled.
    case 'a': Push_hp_request(record, HP_REQUEST_ABSOLUTE_SENSE); return;
    case 'b': Hp_host_unlock(record); return;
    case 'c': Hp_host_lock(record); return;
    case 'd': Push_hp_request(record, HP_REQUEST_TRANSMIT); return;
    case 'g':
      Soft_reset_hp_terminal(record);
      Emulation_services().turn_scanner_on(0);
      return;
    case 'h': Home_to_field(record); return;
    case 'i': Back_tab(record); return;
    case 'l': record->hp.memory_lock = 1; return;
    case 'm': record->hp.memory_lock = 0; return;
    default: return;
  }
}

void Escape_digit(ScreenVthp* record, BYTE final) {
  int column = Cursor_column(record);
  switch (final) {
    case '1': record->tab_stops[column] = 1; return;
    case '2': record->tab_stops[column] = 0; return;
    case '3': memset(record->tab_stops, 0, sizeof record->tab_stops); return;
    case '4': Set_margin(record, true); return;
    case '5': Set_margin(record, false); return;
    case '9':
      record->hp.left_margin = 0;
      record->hp.right_margin = static_cast<BYTE>(Last_column(record));
      return;
    default: return;
  }
}

void Escape_other(ScreenVthp* record, BYTE final) {
  switch (final) {
    // Only this session waits: Parse_hp_data keeps the rest for the resume.
    case '@': Vthp_pause_parsing(record, kEscAtPauseMs); return;
    case '[': Set_field_mark(record, kHpMarkUnprotected); return;
    case '{': Set_field_mark(record, kHpMarkTransmitOnly); return;
    case ']': Set_field_mark(record, kHpMarkEnd); return;
    case '^': Push_hp_request(record, HP_REQUEST_PRIMARY_STATUS); return;
    case '~': Push_hp_request(record, HP_REQUEST_SECONDARY_STATUS); return;
    case '`': Push_hp_request(record, HP_REQUEST_RELATIVE_SENSE); return;
    default: return;
  }
}

// ESC & a: cursor addressing by rows and columns, absolute or relative,
// counted in bytes and kept on the screen.
void Address_cursor(ScreenVthp* record, const BYTE* data, int position, int finalIndex) {
  HpPair pair;
  // Pairs take effect one by one: a5r10C sets row 5, then column 10. Next_hp_pair turns the small
  // r into R, so both cases work. A letter without a number is passed over.
  while (Next_hp_pair(data, &position, finalIndex, &pair)) {
    if (!pair.given) continue;
    bool column = pair.letter == 'C';
    bool row = pair.letter == 'R' || pair.letter == 'Y';
    if (!column && !row) continue;
    int base = pair.relative ? (column ? Cursor_column(record) : record->cursor_row) : 0;
    // The sum is kept to one byte before the limit is applied: column 1 with -3 gives -2, which
    // becomes 254 and ends at the last column, not at column 0.
    int value = (base + pair.value) & 0xFF;
    int last = column ? Last_column(record) : Last_row(record);
    if (value > last) value = last;
    if (column) {
      record->cursor_column = static_cast<BYTE>(value);
    } else {
      record->cursor_row = static_cast<BYTE>(value);
    }
    // Blanks are filled in after each pair, so a5r10C pads row 5 up to the old column first and
    // then up to column 10.
    Hp_pad_blanks(record);
  }
}

// ESC & d: the display enhancement from the cursor.
void Display_enhancement(ScreenVthp* record, const BYTE* data, int groupIndex, int finalIndex) {
  bool format = record->hp.format_mode != 0;
  if (format && !In_unprotected_field(record)) {
    if (Hp_is_active(record)) Message_beep();
    return;
  }
  // groupIndex is the place of the d. In dsB the small s comes before the final and gives class 3,
  // where dB gives class 1. In dS the S is the final itself and is handled by its own case below.
  bool security = !format && groupIndex + 1 < finalIndex && data[groupIndex + 1] == 's';
  int enhancementClass;
  switch (data[finalIndex]) {
    case '@': case 'A': case 'H': case 'I':
      enhancementClass = security ? 2 : 0;
      break;
    case 'D': case 'E': case 'L': case 'M':
      // The setting decides whether these finals count with the inverse ones of the next case or
      // with the plain ones above.
      if (record->settings.hp_settings[kHpSettingUnderlineAsInverse]) {
        enhancementClass = security ? 3 : 1;
      } else {
        enhancementClass = security ? 2 : 0;
      }
      break;
    case 'B': case 'C': case 'F': case 'G': case 'J': case 'K': case 'N': case 'O':
      enhancementClass = security ? 3 : 1;
      break;
    case 'S':
      if (format) {
        if (Hp_is_active(record)) Message_beep();
        return;
      }
      // S is accepted directly after the d; with anything between them the sequence has no effect.
      if (finalIndex != groupIndex + 1) return;
      enhancementClass = 2;
      break;
    default:
      return;  // P, Q, R and the rest
  }
  Apply_class(record, enhancementClass);
}

void Switch_to_vt(ScreenVthp* record) {
  // A repeated switch to the class already in use must not reset the terminal and clear its
  // display.
  if (Vthp_class(record) == VT_CLASS_VT220) return;
  record->settings.terminal_class = VT_CLASS_VT220;
  record->settings.eight_bit_controls = 0;
  // The answerback keeps its first character.
  if (record->settings.answerback[0]) record->settings.answerback[1] = 0;
  Vt_full_reset(record, 1);
  Emulation_services().turn_scanner_on(0);
}

void Switch_to_hp(ScreenVthp* record) {
  if (Vthp_class(record) == VT_CLASS_HP) return;
  record->settings.terminal_class = VT_CLASS_HP;
  // The reset also allocates HP_buffers for a session that has none yet.
  Reset_hp_terminal(record, 1);
  Emulation_services().turn_scanner_on(0);
}

// The next pair whose number is 0 or 1; pairs with other numbers change
// nothing.
bool Next_switch(const BYTE* data, int* position, int finalIndex, HpPair* pair) {
  while (Next_hp_pair(data, position, finalIndex, pair)) {
    // A signed number is refused even when its value fits, so +1 is not taken for 1.
    if (pair->given && !pair->relative && (pair->value == 0 || pair->value == 1)) return true;
  }
  return false;
}

// ESC & k: modes, each a 0 or 1 and a letter.
void Set_modes(ScreenVthp* record, const BYTE* data, int position, int finalIndex) {
  HpPair pair;
  // Example: k1a0B switches automatic line feed on and block mode off. A pair with another number,
  // such as 2a, is passed over and the next one is still used.
  while (Next_switch(data, &position, finalIndex, &pair)) {
    BYTE on = static_cast<BYTE>(pair.value);
    HpState& hp = record->hp;
    switch (pair.letter) {
      case 'A': hp.auto_line_feed = on; break;
      case 'B': hp.block_mode = on; break;
      case 'C': hp.caps_mode = on; break;
      case 'L': record->settings.local_echo = on; break;
      case 'M': hp.modify_all = on; break;
      case 'P': Set_vthp_caps_lock(record, on); break;
      case 'Q': Set_vthp_key_click(record, on); break;
      case 'R': hp.remote_mode = on; break;
      case '\\':
        if (on) {
          Switch_to_vt(record);
        } else {
          Switch_to_hp(record);
        }
        // The switch may have reset the record, so the pairs after this one are dropped.
        return;
      default: break;  // K and ] have no effect
    }
  }
}

// ESC & s: straps A, B, C, D, G, H (N is accepted).
void Set_straps(ScreenVthp* record, const BYTE* data, int position, int finalIndex) {
  static constexpr struct {
    BYTE letter;
    BYTE HpState::*strap;
  } kStraps[] = {{'A', &HpState::strap_a}, {'B', &HpState::strap_b}, {'C', &HpState::strap_c},
                 {'D', &HpState::strap_d}, {'G', &HpState::strap_g}, {'H', &HpState::strap_h}};
  HpPair pair;
  while (Next_switch(data, &position, finalIndex, &pair)) {
    // The table ties each letter to its HpState member, so a further strap needs one more entry.
    // Letters without an entry change nothing.
    for (const auto& entry : kStraps) {
      if (entry.letter == pair.letter) record->hp.*entry.strap = static_cast<BYTE>(pair.value);
    }
  }
}

bool Parameters_are(const BYTE* data, int from, int finalIndex, const char* text) {
  size_t length = strlen(text);
  // The length is compared first, so memcmp stays within the parameters.
  return static_cast<size_t>(finalIndex - from) == length && memcmp(data + from, text, length) == 0;
}

// ESC & w ... X: the column count (6f80X, 6f132X); format mode off, the
// cursor home and the display cleared for every such sequence.
void Set_window(ScreenVthp* record, const BYTE* data, int from, int finalIndex) {
  if (data[finalIndex] != 'X') return;
  int columns = Parameters_are(data, from, finalIndex, "6f80")    ? 80
                : Parameters_are(data, from, finalIndex, "6f132") ? 132
                                                                 : 0;
  if (columns) {
    // The column count changes first and the margins follow it: 6f132X opens them to 0 and 131.
    Vthp_set_columns(record, columns);
    record->hp.left_margin = 0;
    record->hp.right_margin = static_cast<BYTE>(columns - 1);
    Emulation_services().resize_for_session(record->session);
  }
  // Format mode has to be off before the clear, or just the unprotected fields would be blanked,
  // and the cursor has to be home, since clearing starts from it.
  record->hp.format_mode = 0;
  Hp_home(record);
  Clear_to_end_of_display(record);
}

// Sets what the next SO selects. Runs already written keep the set stored in their cells.
void Designate_alternate(ScreenVthp* record, BYTE final) {
  switch (final) {
    case '@': record->hp.alternate_set = 0; return;
    case 'B': record->hp.alternate_set = 1; return;
    case 'X': record->hp.alternate_set = 2; return;
    default: return;
  }
}

// ESC * d Q/R (cursor), ESC * s n ^ and ESC * y ^ (identification).
void Escape_star(ScreenVthp* record, const BYTE* data, int from, int finalIndex) {
  BYTE kind = data[from];
  BYTE final = data[finalIndex];
  if (kind == 'd') {
    if (final == 'Q') Set_vthp_cursor_visible(record, 1);
    if (final == 'R') Set_vthp_cursor_visible(record, 0);
    return;
  }
  if (final != '^') return;
  if (kind == 'y') {
    Push_hp_request(record, HP_REQUEST_ID_Y);
    return;
  }
  if (kind != 's') return;
  int position = from + 1;
  HpPair pair;
  if (!Next_hp_pair(data, &position, finalIndex, &pair) || !pair.given) {
    Push_hp_request(record, HP_REQUEST_IDENTIFY);
    return;
  }
  int value = pair.value;
  if (value == 0 || value == 1) {
    Push_hp_request(record, HP_REQUEST_IDENTIFY);
  } else if (value <= -1 && value >= -4) {
    // Maps -1 to -4 onto four request codes in a row: -1 gives HP_REQUEST_ID_MINUS_1 and -2 the
    // code after it. The constants must stay consecutive for this sum to hold.
    Push_hp_request(record, HP_REQUEST_ID_MINUS_1 - 1 - value);
  }
}

// Cursor advance after a character in format mode; false when the scan's
// automatic Enter ended the block.
bool Advance_in_format(ScreenVthp* record) {
  int cell = Hp_cursor_cell(record);
  // Within the field the cursor moves one column. On a cell with an end mark, or in the last
  // column, it has to look for another field.
  if (Cursor_column(record) < Last_column(record) && Hp_field_mark(record, cell) != kHpMarkEnd) {
    record->cursor_column = static_cast<BYTE>(Cursor_column(record) + 1);
    return true;
  }
  if (g_bVtTypedData && g_VthpConfig.tab_action == 2) {
    BYTE row = record->cursor_row;
    BYTE column = record->cursor_column;
    Next_unprotected_field(record, 1);
    // Next_unprotected_field puts the cursor back when it finds nothing, so an unchanged position
    // means that the last field is full.
    if (record->cursor_row == row && record->cursor_column == column) {
      if (Hp_is_active(record)) Message_beep();
      Encode_hp_key(record, kEnterKey);
      return false;
    }
    return true;
  }
  Next_unprotected_field(record, 0);
  return true;
}

// On an 80-column screen with full margins a character in column 79 of row 10 puts the cursor at
// row 11, column 0. With strap_c set the cursor stays, and the next character overwrites the same
// cell. In the last cell of the display it stays too, so filling the screen does not scroll it.
void Advance(ScreenVthp* record) {
  int column = Cursor_column(record);
  if (column != Right_margin(record) && column != Last_column(record)) {
    record->cursor_column = static_cast<BYTE>(column + 1);
    return;
  }
  if (record->hp.strap_c) return;
  if (record->cursor_row == Last_row(record) && column == Last_column(record)) return;
  record->cursor_column = static_cast<BYTE>(Left_margin(record));
  Hp_line_feed(record);
}

// RS is displayable although it lies below 0x20; 0x7F to 0x9F are not.
bool Hp_displayable(BYTE byte) { return (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0 || byte == RS; }

// In format mode a displayable byte outside an unprotected field moves the
// cursor to the next one; true when there is none, and the byte is dropped.
bool Outside_every_field(ScreenVthp* record) {
  if (!record->hp.format_mode || In_unprotected_field(record)) return false;
  Next_unprotected_field(record, 0);
  return !In_unprotected_field(record);
}

// A displayable byte; false when the parse of the block is to end.
bool Write_hp_char(ScreenVthp* record, BYTE byte) {
  bool missing = Missing_buffers(record);
  int set = missing ? 0 : Hp_cell_set(record, Hp_cursor_cell(record));
  BYTE character = byte;
  // The charset tables have 128 entries for each set, so a byte from 0x80 on is looked up by its
  // low part: 0xC1 reads entry 256 + 65. For a cell of set 1 such a byte becomes a blank.
  if (set == 1) {
    character = byte < 0x80 ? g_abVtCharsetTables[3 * 128 + byte] : ' ';
  } else if (byte >= 0x80) {
    character = g_abVtCharsetTables[2 * 128 + (byte - 0x80)];
  }
  if (Outside_every_field(record)) return true;
  int cell = Hp_cursor_cell(record);
  if (record->hp.insert_mode) {
    Vt_note_change(record);
    // Inserting over an empty cell needs no shift, as there is no character to keep.
    if (!Hp_cell_empty(record, cell)) Shift_right_for_insert(record);
  }
  // Fills the gap between the last text and the cursor, so that no empty cells are left before the
  // new character.
  if (Hp_cell_empty(record, cell)) Hp_pad_blanks(record);
  Vthp_fill_cells(record, record->cursor_row, Cursor_column(record), character,
                  Hp_class_attribute(record, Hp_cell_class(record, cell)), 1);
  if (record->hp.format_mode) return Advance_in_format(record);
  Advance(record);
  return true;
}

// Printable ASCII written straight into the planes while nothing about the
// cells asks for the general writer: base character set, no padding beyond
// the cell itself, short of the right margin (whose character wraps).
// Returns the position after the last byte written.
int Write_ascii_run(ScreenVthp* record, const BYTE* data, int position, int length) {
  HpBuffers* buffers = record->hp_buffers;
  // A condition that needs more than a plain store sends the byte back to Write_hp_char: format
  // mode has fields to respect, insert mode shifts cells. The unchanged position tells the caller
  // that nothing was written.
  if (!buffers || record->hp.format_mode || record->hp.insert_mode || record->dbcs_difference ||
      record->combining_enabled || record->combining_cache[2] != 255) {
    return position;
  }
  int columns = Columns(record);
  int column = Cursor_column(record);
  int end = Row_edit_end(record);
  int rowStart = record->cursor_row * columns;
  WORD attributes[4];
  // Worked out once for the four classes, so the loop picks a ready value for each cell.
  for (int c = 0; c < 4; ++c) attributes[c] = Hp_class_attribute(record, c);
  BYTE* cells = record->cells;
  // Stops short of the last editable column. The character that belongs there goes through
  // Write_hp_char, whose Advance decides about wrapping and scrolling.
  while (position < length && column < end) {
    BYTE byte = data[position];
    if (byte < 0x20 || byte > 0x7E) break;
    int cell = rowStart + column;
    BYTE info = buffers->info[cell];
    // A character set other than 0 needs the general writer. So does an empty cell with an empty
    // one on its left, because the gap must be padded; once that is done the next call can go on
    // from here.
    if ((info & kHpInfoSetMask) || (cells[cell * 2] == 0 && column > 0 && cells[(cell - 1) * 2] == 0)) break;
    WORD attribute = attributes[Info_class(info)];
    cells[cell * 2] = byte;
    // An attribute is split: its low byte stands next to the character and its high byte in the
    // colours plane, the layout that the row moves also rely on.
    cells[cell * 2 + 1] = static_cast<BYTE>(attribute);
    record->colours[cell] = static_cast<BYTE>(attribute >> 8);
    record->combining[cell * 2] = 0;
    record->combining[cell * 2 + 1] = 0;
    ++column;
    ++position;
  }
  record->cursor_column = static_cast<BYTE>(column);
  return position;
}

// Skips the rest of an HP sequence that outgrew the held limit.
int Skip_discarded(ScreenVthp* record, const BYTE* data, int length) {
  for (int i = 0; i < length; ++i) {
    bool final = (data[i] >= 0x40 && data[i] <= 0x5F) ||
                 (i + 1 < length && (data[i + 1] <= 0x20 || data[i + 1] >= 0x7F));
    if (final) {
      record->discard_state = VT_DISCARD_NONE;
      return i + 1;
    }
  }
  // The block ended before the final: discard_state stays set, and the next block is skipped from
  // its start in the same way.
  return length;
}

// ESC at data[*position]: dispatches the sequence or holds it.
void Process_hp_escape(ScreenVthp* record, int* position) {
  BYTE* data = g_pVtData;
  int length = g_nVtDataLength;
  int start = *position;
  // The block ends with the ESC itself, so the kind is not known yet and the byte is held for the
  // next block.
  if (start + 1 >= length) {
    Hold_vt_escape(record, data, length, start, position, VT_DISCARD_NONE);
    return;
  }
  BYTE kind = data[start + 1];
  int from = start + 2;
  int end = 0;
  switch (kind) {
    case '$':
    case '%':
      // False means the sequence is not complete in this block, and it is held by the call at the
      // end.
      if (Process_vendor_sequence(record, kind, data, length, from, position)) return;
      break;
    case '&':
    case ')':
    case '*':
      end = Find_hp_final(data, length, from);
      // 0 can stand for not found because a final lies at least two bytes after the ESC.
      if (end == 0) {
        Hold_vt_escape(record, data, length, start, position, VT_DISCARD_TO_HP_FINAL);
        return;
      }
      if (kind == '&') {
        *position = from;
        Process_hp_escape_group(record, position, end);
        return;
      }
      *position = end + 1;
      if (kind == ')') {
        Designate_alternate(record, data[end]);
      } else {
        Escape_star(record, data, from, end);
      }
      return;
    default:
      *position = start + 2;
      // The position is already past both bytes when the handler runs. That matters for ESC @:
      // Parse_hp_data defers the bytes from this position, and the sequence must not be among
      // them.
      if (kind >= 'A' && kind <= 'Z') {
        Escape_upper(record, kind);
      } else if (kind >= 'a' && kind <= 'z') {
        Escape_lower(record, kind);
      } else if (kind >= '0' && kind <= '9') {
        Escape_digit(record, kind);
      } else {
        Escape_other(record, kind);
      }
      return;
  }
  Hold_vt_escape(record, data, length, start, position, VT_DISCARD_NONE);
}

void Scan_auto_enter(ScreenVthp* record) {
  // The flag is cleared first, so that one scan does not send a second Enter with a later block.
  g_bLastInputWasScan = 0;
  if (Hp_is_active(record)) Message_beep();
  Encode_hp_key(record, kEnterKey);
}

}  // namespace

// --- Shared with the other HP files ------------------------------------------

int Hp_cursor_cell(const ScreenVthp* record) {
  return record->cursor_row * Columns(record) + Cursor_column(record);
}

BYTE Hp_info(const ScreenVthp* record, int cell) {
  // Without buffers, or outside the plane, a cell reads as class 0 and set 0 with no run start, so
  // callers can ask without checking first. Hp_set_info ignores such a cell.
  if (!record->hp_buffers || cell < 0 || cell >= kHpCellsMax) return 0;
  return record->hp_buffers->info[cell];
}

void Hp_set_info(ScreenVthp* record, int cell, BYTE info) {
  if (!record->hp_buffers || cell < 0 || cell >= kHpCellsMax) return;
  record->hp_buffers->info[cell] = info;
}

bool Hp_cell_empty(const ScreenVthp* record, int cell) { return record->cells[cell * 2] == 0; }

// Classes 0 and 1 follow the session's default colours, the second with reverse added. Classes 2
// and 3 have fixed attributes that do not depend on them.
WORD Hp_class_attribute(const ScreenVthp* record, int enhancementClass) {
  WORD colours = Vt_default_attribute(record);
  switch (enhancementClass) {
    case 1: return static_cast<WORD>(colours | kAttrReverse);
    case 2: return 0;
    case 3: return 0x0077;
    default: return colours;
  }
}

// Example: text in columns 0 to 4 and the cursor at 8 makes columns 5 to 8 blank. The walk stops
// at the first filled cell or the start of the row, and each blank takes the look of its own
// cell's class.
void Hp_pad_blanks(ScreenVthp* record) {
  int cell = Hp_cursor_cell(record);
  if (!Hp_cell_empty(record, cell)) return;
  int rowStart = record->cursor_row * Columns(record);
  int first = cell;
  while (first > rowStart && Hp_cell_empty(record, first - 1)) --first;
  for (int c = first; c <= cell; ++c) {
    Vthp_fill_cells(record, record->cursor_row, c - rowStart, ' ',
                    Hp_class_attribute(record, Hp_cell_class(record, c)), 1);
  }
}

// Above the last row the column stays. On the last row the display scrolls and the cursor goes to
// the left margin; in format mode nothing moves there, so a form cannot scroll away.
void Hp_line_feed(ScreenVthp* record) {
  if (record->cursor_row < Last_row(record)) {
    record->cursor_row = static_cast<BYTE>(record->cursor_row + 1);
    return;
  }
  if (record->hp.format_mode) return;
  Delete_row(record, 0, 0);
  record->cursor_column = static_cast<BYTE>(Left_margin(record));
  Vt_note_change(record);
}

void Hp_home(ScreenVthp* record) { Set_cursor(record, 0, Left_margin(record)); }

bool Hp_is_active(const ScreenVthp* record) { return Vthp_record_is_shown(record); }

void Hp_send(ScreenVthp* record, const BYTE* bytes, int length, int force) {
  Vt_send_to_host(record, bytes, length, force);
}

// Reads one number and its letter: -12c gives relative, value -12 and letter C. The loops stop
// short of finalIndex, so a byte is left for the letter, and the position then points past it.
// False once the position is beyond finalIndex.
bool Next_hp_pair(const BYTE* data, int* position, int finalIndex, HpPair* pair) {
  int p = *position;
  if (p > finalIndex) return false;
  pair->given = false;
  pair->relative = false;
  pair->value = 0;
  bool negative = false;
  if (p < finalIndex && (data[p] == '+' || data[p] == '-')) {
    pair->relative = true;
    negative = data[p] == '-';
    ++p;
  }
  while (p < finalIndex && data[p] >= '0' && data[p] <= '9') {
    pair->given = true;
    int value = pair->value * 10 + (data[p] - '0');
    // Limits the value at each digit, so a long row of digits cannot make it grow without bound.
    pair->value = value > kHpMaxNumber ? kHpMaxNumber : value;
    ++p;
  }
  if (negative) pair->value = -pair->value;
  BYTE letter = data[p];
  pair->letter = letter >= 0x60 && letter <= 0x7E ? static_cast<BYTE>(letter - 0x20) : letter;
  pair->letterIndex = p;
  *position = p + 1;
  return true;
}

// --- The parser -----------------------------------------------------------------

void Free_hp_buffers(ScreenVthp* record) {
  free(record->hp_buffers);
  record->hp_buffers = nullptr;
}

// The final is an upper-case letter or another byte from 0x40 to 0x5F, or else the last byte
// before a control character, a space or a byte from 0x7F on. In a5r10C that is the C; in a5r with
// a CR after it, the r. When the next byte has not arrived yet the result is 0 and the caller
// holds the sequence.
int Find_hp_final(const BYTE* data, int length, int from) {
  for (int i = from; i < length; ++i) {
    if (data[i] >= 0x40 && data[i] <= 0x5F) return i;
    if (i + 1 >= length) return 0;
    if (data[i + 1] <= 0x20 || data[i + 1] >= 0x7F) return i;
  }
  return 0;
}

void Parse_hp_data(ScreenVthp* record, BYTE* data, int length) {
  // The HP emulation walks the planes in screen order.
  Vthp_settle_rows(record);
  VtParseScope scope(data, length);
  g_bMissingLogged = false;
  int position = 0;
  // The rest of a sequence that was too long comes first, as its bytes would otherwise be shown as
  // text.
  if (record->discard_state != VT_DISCARD_NONE) position = Skip_discarded(record, data, length);
  position = Continue_hp_message(record, data, length, position);
  while (position < g_nVtDataLength) {
    // Pointer and length are read from the globals in each round, so the loop follows them if a
    // handler changes the block.
    data = g_pVtData;
    // A sequence in this block may have switched the session to VT. The bytes after it belong to
    // the other parser, and the steps at the end of this method are left out.
    if (Vthp_class(record) != VT_CLASS_HP) {
      Parse_vt_data(record, data + position, g_nVtDataLength - position);
      return;
    }
    BYTE byte = data[position];
    if (byte == ESC) {
      Process_hp_escape(record, &position);
      // After a pause the unread bytes are kept on the record and parsing of this block stops.
      if (record->paused) {
        Vthp_defer_data(record, g_pVtData + position, g_nVtDataLength - position);
        break;
      }
      continue;
    }
    if (byte >= 0x20 && byte <= 0x7E) {
      int next = Write_ascii_run(record, data, position, g_nVtDataLength);
      // No progress means that the byte needs the general writer below.
      if (next > position) {
        position = next;
        continue;
      }
    }
    ++position;
    if (Hp_displayable(byte)) {
      if (Outside_every_field(record)) {
        // Nothing a displayable byte does moves the cursor or a field
        // mark: the rest of the run goes the same way without a look
        // through the memory each.
        while (position < g_nVtDataLength && Hp_displayable(data[position])) ++position;
        continue;
      }
      // False comes from the automatic Enter in Advance_in_format, and the rest of the block is
      // dropped.
      if (!Write_hp_char(record, byte)) break;
    } else if (byte < 0x20) {
      Process_hp_c0_control(record, byte);
    }
  }
  // Asked again because the last sequence of the block may have changed the class, after which the
  // loop does not run once more.
  if (Vthp_class(record) == VT_CLASS_HP) {
    // The automatic Enter goes before queued requests; they are not served at the end of this
    // block.
    if (record->hp.format_mode && g_bLastInputWasScan && g_VthpConfig.tab_action == 1) {
      Scan_auto_enter(record);
    } else if (record->hp.request_count != 0) {
      Serve_hp_requests(record);
    }
  }
}

void Process_hp_c0_control(ScreenVthp* record, BYTE byte) {
  switch (byte) {
    case 0x05: {
      // ENQ is answered at once with an ACK, not through the request queue.
      static const BYTE kAck = 0x06;
      Hp_send(record, &kAck, 1, 1);
      return;
    }
    case 0x07:
      if (Hp_is_active(record)) Error_beep();
      return;
    case 0x08:
      // Stops at column 0 and does not go back to the row above.
      if (record->cursor_column > 0) record->cursor_column = static_cast<BYTE>(Cursor_column(record) - 1);
      return;
    case 0x09: Horizontal_tab(record); return;
    case 0x0A: Hp_line_feed(record); return;
    case 0x0D:
      record->cursor_column = static_cast<BYTE>(Left_margin(record));
      if (record->hp.auto_line_feed) Hp_line_feed(record);
      return;
    case 0x0E:
      if (Missing_buffers(record)) return;
      // In an unprotected field SO starts a run of class 2, the look without session colours.
      // Elsewhere it selects the set last designated, and SI goes back to set 0.
      if (In_unprotected_field(record)) {
        Set_run_class(record, 2);
      } else {
        Set_run_set(record, record->hp.alternate_set);
      }
      return;
    case 0x0F:
      if (Missing_buffers(record)) return;
      Set_run_set(record, 0);
      return;
    case 0x11: record->hp.dc1_received = 1; return;
    default: return;
  }
}

void Process_hp_escape_group(ScreenVthp* record, int* position, int finalIndex) {
  const BYTE* data = g_pVtData;
  int group = *position;
  BYTE letter = data[group];
  // The group letter is itself the final, so there are no parameters to handle.
  if (group == finalIndex) {
    *position = finalIndex + 1;
    return;
  }
  switch (letter) {
    case 'a':
      Address_cursor(record, data, group + 1, finalIndex);
      Vt_note_change(record);
      break;
    case 'd': Display_enhancement(record, data, group, finalIndex); break;
    // The user-key and message groups set the position themselves and so return before the common
    // step at the end.
    case 'f': Process_hp_user_key_group(record, position, finalIndex); return;
    case 'j': Process_hp_message_group(record, position, finalIndex); return;
    case 'k': Set_modes(record, data, group + 1, finalIndex); break;
    case 's': Set_straps(record, data, group + 1, finalIndex); break;
    case 'w': Set_window(record, data, group + 1, finalIndex); break;
    default: break;  // x and unknown groups
  }
  *position = finalIndex + 1;
}

void Reset_hp_terminal(ScreenVthp* record, int announce) {
  Vthp_settle_rows(record);
  // Allocated on the first reset and kept afterwards. If the memory is not there the reset goes
  // on, since the accessors and the key loop check the pointer.
  if (!record->hp_buffers) {
    record->hp_buffers = static_cast<HpBuffers*>(calloc(1, sizeof(HpBuffers)));
    if (record->hp_buffers) record->hp_buffers->size = static_cast<WORD>(sizeof(HpBuffers));
  }
  Apply_vthp_defaults(record);
  Set_cursor(record, 0, 0);
  HpState& hp = record->hp;
  // The message width has to survive the memset below; other fields of HpState go to 0 and get
  // their starting values after it.
  BYTE messageWidth = hp.message_width;
  memset(&hp, 0, sizeof hp);
  hp.message_width = messageWidth;
  hp.remote_mode = 1;
  hp.modes_key_enabled = 1;
  hp.message_mode = 1;
  hp.return_definition = 3;
  memset(record->tab_stops, 0, sizeof record->tab_stops);
  if (HpBuffers* buffers = record->hp_buffers) {
    for (int i = 0; i < kHpUserKeyCount; ++i) {
      HpUserKey& key = buffers->keys[i];
      memset(&key, 0, sizeof key);
      key.type = 2;
      // Key 1 gets the label f1 after three blanks and the string ESC p, key 2 gets f2 and ESC q.
      key.label_length = static_cast<BYTE>(snprintf(key.label, sizeof key.label, "   f%d", i + 1));
      key.string[0] = ESC;
      key.string[1] = static_cast<char>('p' + i);
      key.string_length = 2;
      buffers->saved_keys[i].type = 2;
    }
  }
  hp.alternate_set = 1;
  Soft_reset_hp_terminal(record);
  hp.left_margin = 0;
  hp.right_margin = static_cast<BYTE>(Last_column(record));
  // The cursor must be at 0,0 and format mode off, which the memset did, so that the clear covers
  // the whole display together with its marks and runs.
  Set_cursor(record, 0, 0);
  Clear_to_end_of_display(record);
  Save_hp_user_keys(record);
  if (announce) {
    static const BYTE kDc1 = 0x11;
    Hp_send(record, &kDc1, 1, 1);
  }
  Vt_note_change(record);
}

void Soft_reset_hp_terminal(ScreenVthp* record) {
  Clear_vthp_lock_flags(record);
  Set_vthp_cursor_visible(record, 1);
  HpState& hp = record->hp;
  hp.host_lock = 0;
  hp.transfer_pending = 0;
  // Requests still queued are dropped, so the host gets no answer to a question it asked before
  // the reset.
  hp.request_count = 0;
  hp.dc1_received = 0;
  hp.dc2_sent = 0;
  Unlock_hp_keyboard(record);
  if (Hp_is_active(record)) Message_beep();
}

// Walks left to the nearest start or end mark and does not leave the row, so a field does not
// continue on the next one. With a start at 10 and an end mark at 20, column 15 is inside, while
// 20 and 25 are outside. A transmit-only mark is passed over.
int In_unprotected_field(const ScreenVthp* record) {
  int rowStart = record->cursor_row * Columns(record);
  for (int cell = Hp_cursor_cell(record); cell >= rowStart; --cell) {
    int mark = Hp_field_mark(record, cell);
    if (mark == kHpMarkUnprotected) return 1;
    if (mark == kHpMarkEnd) return 0;
  }
  return 0;
}

namespace {

// The first column from `from` to `to` of `row` where an unprotected field
// starts, or -1: read straight from the info plane, since a format-mode
// memory without such a field has every displayable byte look through all
// of it.
int Unprotected_mark_in(const ScreenVthp* record, int row, int from, int to) {
  const HpBuffers* buffers = record->hp_buffers;
  const int base = row * Columns(record);
  if (!buffers || from > to || base + from >= kHpCellsMax) return -1;
  // Keeps the last column within the info plane, as the loop reads it without the checks of
  // Hp_info.
  if (base + to >= kHpCellsMax) to = kHpCellsMax - 1 - base;
  const BYTE* info = buffers->info + base;
  constexpr BYTE kWanted = kHpMarkUnprotected << kHpInfoMarkShift;
  for (int column = from; column <= to; ++column) {
    if ((info[column] & kHpInfoMarkMask) == kWanted) return column;
  }
  return -1;
}

}  // namespace

// The cursor's walk: the rest of its row up to the right margin, then each
// row from the left margin to the right one (just the left margin's column
// where they cross), wrapping to the first row (or stopping there), and
// its own row again up to it.
int Next_unprotected_field(ScreenVthp* record, int stopAtEnd) {
  if (!record->hp.format_mode) return 0;
  const int startRow = record->cursor_row;
  const int startColumn = Cursor_column(record);
  const int left = Left_margin(record);
  const int right = Right_margin(record);
  const int last = Last_row(record);
  const int spanEnd = right > left ? right : left;
  auto found = [&](int row, int from, int to) {
    const int column = Unprotected_mark_in(record, row, from, to);
    if (column < 0) return false;
    Set_cursor(record, row, column);
    return true;
  };
  if (startColumn < right && found(startRow, startColumn + 1, right)) return 1;
  for (int row = startRow + 1; row <= last; ++row) {
    if (found(row, left, spanEnd)) return 1;
  }
  if (!stopAtEnd) {
    for (int row = 0; row < startRow && row <= last; ++row) {
      if (found(row, left, spanEnd)) return 1;
    }
    if (startRow <= last) {
      // From column 0 the end becomes -1, which Unprotected_mark_in treats as an empty span.
      const int to = startColumn >= left ? std::min(spanEnd, startColumn - 1) : spanEnd;
      if (found(startRow, left, to)) return 1;
    }
  }
  // On failure the cursor stays where it was, which Advance_in_format relies on to see that there
  // was no next field.
  Set_cursor(record, startRow, startColumn);
  return 0;
}

// Goes to the start of the cursor's own field first: with a start at column 10 the cursor moves
// from 15 to 10, and from 10 to the field before it.
void Previous_unprotected_field(ScreenVthp* record) {
  int row = record->cursor_row;
  int column = Cursor_column(record);
  int left = Left_margin(record);
  int right = Right_margin(record);
  int cells = Rows(record) * Columns(record);
  // The count of cells limits the walk, which moves one cell in each step.
  for (int step = 0; step <= cells; ++step) {
    if (column <= left) {
      if (row == 0) {
        Set_cursor(record, 0, left);
        // The top was reached without a field. The cursor stays on the first position if a field
        // starts there; otherwise the forward search picks the first one after it, or leaves the
        // cursor there.
        if (Hp_field_mark(record, Hp_cursor_cell(record)) != kHpMarkUnprotected) {
          Next_unprotected_field(record, 0);
        }
        return;
      }
      --row;
      column = right;
    } else {
      --column;
    }
    if (Hp_field_mark(record, row * Columns(record) + column) == kHpMarkUnprotected) {
      Set_cursor(record, row, column);
      return;
    }
  }
}

int Hp_keyboard_locked(const ScreenVthp* record) { return record->hp.keyboard_locked; }

void Clear_hp_lock_flag(ScreenVthp* record) { record->hp.host_lock = 0; }

int Hp_block_mode(const ScreenVthp* record) { return record->hp.block_mode; }

int Hp_format_mode(const ScreenVthp* record) { return record->hp.format_mode; }

int Hp_remote_mode(const ScreenVthp* record) { return record->hp.remote_mode; }

int Hp_field_mark(const ScreenVthp* record, int cell) { return Info_mark(Hp_info(record, cell)); }

int Hp_unprotected_field_start(const ScreenVthp* record, int cell) {
  return Hp_field_mark(record, cell) == kHpMarkUnprotected ? 1 : 0;
}

int Hp_cell_class(const ScreenVthp* record, int cell) { return Info_class(Hp_info(record, cell)); }

int Hp_cell_set(const ScreenVthp* record, int cell) { return Info_set(Hp_info(record, cell)); }

int Hp_cell_run_start(const ScreenVthp* record, int cell) {
  return (Hp_info(record, cell) & kHpInfoRunStart) ? 1 : 0;
}
