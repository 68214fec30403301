// The actions behind the VT escape and control sequences: writing, cursor
// movement, erasing, scrolling, line sizes, rendition, modes, reports and
// resets.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "client/emulation/codepage.h"
#include "client/emulation/double_byte_cells.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_block.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/emulation/vt_rendition.h"
#include "client/net/printer_jobs.h"
#include "client/net/printer_output.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"

namespace {

int Columns(const ScreenVthp* record) { return Vthp_columns(record); }
int Rows(const ScreenVthp* record) { return Vthp_rows(record); }

// The column the cursor stands on: a pending wrap stands on the last one.
int Cursor_column(const ScreenVthp* record) {
  int columns = Columns(record);
  // A pending wrap is held as a cursor_column equal to the column count: 80 on an 80-column
  // screen, for which this returns 79. Code that indexes cells goes through here so that it does
  // not reach into the next row.
  return record->cursor_column < columns ? record->cursor_column : columns - 1;
}

// Lines feeds, erasing and editing at a pending wrap leave the cursor on
// the last column with nothing pending, as DEC terminals and xterm do.
void Cancel_pending_wrap(ScreenVthp* record) {
  int columns = Columns(record);
  if (record->cursor_column < columns) return;
  // On a double-size row a character takes two cells, so the last place to stand is the left cell
  // of the last pair: 78 of 80 columns, not 79.
  record->cursor_column = static_cast<BYTE>(record->line_size[record->cursor_row] != LINE_SINGLE ? columns - 2
                                                                                                : columns - 1);
}

// Both positions are plane cells, not screen positions. A cell's parts lie in five planes that
// must move together, and the cells and combining planes hold two bytes for each cell. memmove is
// needed because the ranges overlap when a row shifts within itself; a count of zero is normal
// when an edit reaches the end of the row.
void Move_cells(ScreenVthp* record, int to, int from, int count) {
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  memmove(record->cells + to * 2, record->cells + from * 2, n * 2);
  memmove(record->colours + to, record->colours + from, n);
  memmove(record->cell_flags + to, record->cell_flags + from, n);
  memmove(record->hidden + to, record->hidden + from, n);
  memmove(record->combining + to * 2, record->combining + from * 2, n * 2);
}

// Blanks with the given attribute; flags (unless kept), hidden characters
// and combining characters cleared.
template <bool keepFlags>
void Blank_cells_keeping(ScreenVthp* record, int cell, int count, WORD attribute) {
  if (count <= 0) return;
  const BYTE low = static_cast<BYTE>(attribute);
  const BYTE colour = static_cast<BYTE>(attribute >> 8);
  const size_t n = static_cast<size_t>(count);
  // This branch is also needed for correctness: the sixteen-cell steps further down end with one
  // that starts at n - 16, which must not fall before the first cell.
  if (n < 16) {
    // A few cells, as ECH, DCH and ICH blank them: no call for each plane.
    for (size_t i = cell; i < cell + n; ++i) {
      record->cells[i * 2] = ' ';
      record->cells[i * 2 + 1] = low;
      record->colours[i] = colour;
      if (!keepFlags) record->cell_flags[i] = 0;
      record->hidden[i] = 0;
      record->combining[i * 2] = 0;
      record->combining[i * 2 + 1] = 0;
    }
    return;
  }
  BYTE* cells = record->cells + cell * 2;
  BYTE* colours = record->colours + cell;
  BYTE* flags = record->cell_flags + cell;
  BYTE* hidden = record->hidden + cell;
  BYTE* combining = record->combining + cell * 2;
  if (n > 2 * kVthpMaxColumns) {
    // Whole screens: a few calls that each fill a plane.
    const uint64_t pattern = (' ' | static_cast<uint64_t>(low) << 8) * 0x0001000100010001ULL;
    memcpy(cells, &pattern, 8);
    const size_t total = n * 2;
    // Each pass copies what is already filled, so the filled part doubles: 8, 16, 32 bytes and so
    // on. For 24 x 80 cells (3840 bytes) the last pass starts at 2048 and copies the remaining
    // 1792. Source and target do not overlap, since no pass copies more than lies before `done`.
    for (size_t done = 8; done < total; done *= 2) memcpy(cells + done, cells, done < total - done ? done : total - done);
    memset(colours, colour, n);
    if (!keepFlags) memset(flags, 0, n);
    memset(hidden, 0, n);
    memset(combining, 0, n * 2);
    return;
  }
  // A row or two (a scroll's, IL's, DL's or an erase's) sixteen cells a
  // step, every plane in the step, the last step ending at the last cell
  // over cells already blanked: no call, no loop per plane.
  using Block = uint64_t __attribute__((vector_size(16)));
  // The multiplication repeats the blank and its attribute byte four times in eight bytes. A Block
  // therefore holds eight cells of pairs, which is why Step writes the two-byte planes twice and
  // the one-byte planes once.
  const uint64_t pattern = (' ' | static_cast<uint64_t>(low) << 8) * 0x0001000100010001ULL;
  const Block pairs = {pattern, pattern};
  const uint64_t colours8 = colour * uint64_t{0x0101010101010101};
  const Block colourBlock = {colours8, colours8};
  const Block zero{};
  auto Step = [&](size_t at) {
    memcpy(cells + at * 2, &pairs, 16);
    memcpy(cells + at * 2 + 16, &pairs, 16);
    memcpy(colours + at, &colourBlock, 16);
    if (!keepFlags) memcpy(flags + at, &zero, 16);
    memcpy(hidden + at, &zero, 16);
    memcpy(combining + at * 2, &zero, 16);
    memcpy(combining + at * 2 + 16, &zero, 16);
  };
  // For 80 cells the loop runs at 0, 16, 32 and 48 and the last step at 64. For 20 cells it runs
  // at 0, and the last step at 4 blanks cells 4 to 15 a second time, which does no harm.
  for (size_t at = 0; at < n - 16; at += 16) Step(at);
  Step(n - 16);
}

void Blank_cells(ScreenVthp* record, int cell, int count, WORD attribute, bool keepFlags = false) {
  if (keepFlags) {
    Blank_cells_keeping<true>(record, cell, count, attribute);
  } else {
    Blank_cells_keeping<false>(record, cell, count, attribute);
  }
}

// Each run of the cells from `cell` that erasure mode lets be erased (all
// with the mode set, else those without the protected flag), blanked in
// one call.
void Blank_erasable_runs(ScreenVthp* record, int cell, int count, WORD blank, bool keepFlags) {
  const int end = cell + count;
  if (record->erasure_mode) {
    Blank_cells(record, cell, count, blank, keepFlags);
    return;
  }
  // The cells must stand one after the other in the planes. If cells 3 and 4 of 0 to 9 are
  // protected, the calls blank 0 to 2 and then 5 to 9.
  for (int i = cell; i < end;) {
    if (record->cell_flags[i] & kCellProtected) {
      ++i;
      continue;
    }
    int run = i + 1;
    while (run < end && !(record->cell_flags[run] & kCellProtected)) ++run;
    Blank_cells(record, i, run - i, blank, keepFlags);
    i = run;
  }
}

// ED and EL: with erasure mode set everything in the range, else only the
// cells without the protected flag.
void Erase_range(ScreenVthp* record, int cell, int count) {
  // Flags are not kept here, so an erased cell also loses its input or masked flag and, in erasure
  // mode, its protection.
  Blank_erasable_runs(record, cell, count, Vt_default_attribute(record), false);
}

// Erasure mode has no say here: protected cells stay even when it is set. The attribute, colour
// and flags of an erased cell stay as well; its character and combining marks go.
void Selective_erase(ScreenVthp* record, int cell, int count) {
  for (int i = cell; i < cell + count; ++i) {
    if (record->cell_flags[i] & kCellProtected) continue;
    record->cells[i * 2] = ' ';
    record->combining[i * 2] = 0;
    record->combining[i * 2 + 1] = 0;
  }
}

// The range of an ED or EL request as cells; false for other values.
bool Display_range(const ScreenVthp* record, int mode, int* cell, int* count) {
  // The result counts screen cells, rows in display order, and has to go through Erase_rows to
  // reach the planes. With the cursor at row 2, column 10 of 24 x 80 it is cell 170: mode 0 gives
  // 1750 cells from there, mode 1 gives 171 from the start, the cursor's cell included.
  int columns = Columns(record);
  int cursor = record->cursor_row * columns + Cursor_column(record);
  int cells = Rows(record) * columns;
  switch (mode) {
    case 0: *cell = cursor; *count = cells - cursor; return true;
    case 1: *cell = 0; *count = cursor + 1; return true;
    case 2: *cell = 0; *count = cells; return true;
    default: return false;
  }
}

// Works as Display_range does, within the cursor's row: at column 10 of 80, mode 0 covers 70 cells
// and mode 1 covers 11.
bool Line_range(const ScreenVthp* record, int mode, int* cell, int* count) {
  int columns = Columns(record);
  int rowStart = record->cursor_row * columns;
  int column = Cursor_column(record);
  switch (mode) {
    case 0: *cell = rowStart + column; *count = columns - column; return true;
    case 1: *cell = rowStart; *count = column + 1; return true;
    case 2: *cell = rowStart; *count = columns; return true;
    default: return false;
  }
}

// The screen cells from `cell` (row * columns + column), `count` of them,
// erased a row at a time where each row stands in the planes.
void Erase_rows(ScreenVthp* record, int cell, int count, void (*erase)(ScreenVthp*, int, int)) {
  const int columns = Columns(record);
  // Scrolling reorders rows in the planes, so neighbouring screen rows may lie apart and one run
  // over both would hit the wrong cells. Cell 170 with a count of 100 becomes 70 cells of row 2
  // from column 10, then 30 cells of row 3.
  for (int row = cell / columns, column = cell % columns; count > 0; ++row, column = 0) {
    const int n = count < columns - column ? count : columns - column;
    erase(record, Vthp_cell(record, row, column), n);
    count -= n;
  }
}

// EL, DECSED and DECSEL: a range by the request's mode, then its eraser.
void Erase_request(ScreenVthp* record, bool (*range)(const ScreenVthp*, int, int*, int*),
                   void (*erase)(ScreenVthp*, int, int), int mode) {
  int cell = 0;
  int count = 0;
  // A request with an unknown mode leaves here before the pending wrap is cancelled, so it changes
  // nothing at all.
  if (!range(record, mode, &cell, &count)) return;
  Cancel_pending_wrap(record);
  Erase_rows(record, cell, count, erase);
  Vt_note_change(record);
}

// ECH, DCH and ICH: the cursor's plane cell, with the count (characters,
// two cells each on a double-width row) cut at the end of the row.
int Cursor_span(ScreenVthp* record, int* count) {
  Cancel_pending_wrap(record);
  // The doubling comes before the cut, so the limit applies to cells. At column 70 of a
  // double-width row of 80, a count of 8 becomes 16 cells and is then cut to 10. The caller's
  // count is changed too, and the callers use it as the number of cells.
  if (record->line_size[record->cursor_row] != LINE_SINGLE) *count *= 2;
  int columns = Columns(record);
  int column = Cursor_column(record);
  if (*count > columns - column) *count = columns - column;
  return Vthp_cell(record, record->cursor_row, column);
}

// The plane cell after the cursor row's last.
int Cursor_row_end(const ScreenVthp* record) { return Vthp_cell(record, record->cursor_row, Columns(record)); }

// Takes screen cells. The first row is rounded up and the end row down, so a row that is erased in
// part keeps its size. For cell 170 and count 1750 at 80 columns, rows 3 to 23 are reset and row 2
// is not.
void Reset_line_sizes_of_whole_rows(ScreenVthp* record, int cell, int count) {
  int columns = Columns(record);
  int firstRow = (cell + columns - 1) / columns;
  int endRow = (cell + count) / columns;
  for (int row = firstRow; row < endRow; ++row) record->line_size[row] = LINE_SINGLE;
}

void Reply(ScreenVthp* record, const char* text, bool force7Bit) {
  char reply[64];
  int length = Vt_format_csi_reply(record, reply, sizeof reply, text, force7Bit);
  Vt_send_to_host(record, reinterpret_cast<const BYTE*>(reply), length, 1);
}

// A Thai mark that joins the character before the cursor; true when the
// byte was taken into that cell.
bool Combine_with_previous(ScreenVthp* record, BYTE character) {
  int columns = Columns(record);
  int column = record->cursor_column;
  if (column == 0) return false;
  // At a pending wrap this is the last column, so a mark that arrives after a full row still joins
  // that row's last character.
  int cell = Vthp_cell(record, record->cursor_row, (column > columns ? columns : column) - 1);
  BYTE* marks = record->combining + cell * 2;
  int count = (marks[0] ? 1 : 0) + (marks[1] ? 1 : 0);
  if (count >= 2) return false;
  BYTE sequence[3] = {record->cells[cell * 2], marks[0], 0};
  // The sequence is the base character, the marks already held and the new byte; the session's
  // rules decide on the whole of it. A cell holds at most two marks, and a refused byte is left
  // for the caller to write as a character of its own.
  sequence[count + 1] = character;
  if (!Session_is_thai_cell_sequence(record->session, sequence, count + 2)) return false;
  marks[count] = character;
  // Entries 3 and 4 hold a row and the number of marks combined on it, which starts again when the
  // row changes and stops at 255. Pad_combined_columns uses them up. Entries 0 to 2 describe the
  // last cell that took a mark: row, column and marks held.
  if (record->combining_cache[3] != record->cursor_row) record->combining_cache[4] = 0;
  record->combining_cache[3] = record->cursor_row;
  if (record->combining_cache[4] < 255) ++record->combining_cache[4];
  record->combining_cache[0] = record->cursor_row;
  record->combining_cache[1] = static_cast<BYTE>(cell % columns);
  record->combining_cache[2] = static_cast<BYTE>(count + 1);
  return true;
}

// A blank after combined characters on the same row: as many more blanks
// as marks were combined, so that the columns after them line up.
void Pad_combined_columns(ScreenVthp* record) {
  int row = record->cursor_row;
  int count = record->combining_cache[3] == row ? record->combining_cache[4] : 0;
  // The count is used up even when no padding follows, so a later blank on the row does not pad
  // for the same marks again.
  record->combining_cache[4] = 0;
  if (count == 0 || record->insert_mode || record->line_size[row] != LINE_SINGLE) return;
  int columns = Columns(record);
  int column = record->cursor_column;
  // Padding stops so that the cursor ends no further than the column before the last. With 3 marks
  // and the cursor at 10, columns 10 to 12 are filled and the cursor goes to 13; at column 77 of
  // 80 just one blank fits.
  if (count > columns - 2 - column) count = columns - 2 - column;
  if (count <= 0) return;
  Vthp_fill_cells(record, row, column, ' ', record->attribute, count);
  record->cursor_column = static_cast<BYTE>(column + count);
}

void Rewrite_row_double(ScreenVthp* record, int row) {
  int columns = Columns(record);
  int start = Vthp_cell(record, row, 0);
  BYTE text[kVthpMaxColumns];
  int half = columns / 2;
  // The characters are copied out first because the writes below overtake the reads: character 1
  // goes to cell 2 before character 2 has been read. The right half of the row is lost, and the
  // rewritten cells take the current rendition.
  for (int i = 0; i < half; ++i) text[i] = record->cells[(start + i) * 2];
  for (int i = 0; i < half; ++i) {
    Vthp_fill_cells(record, row, i * 2, text[i], record->attribute, 1);
    Vthp_fill_cells(record, row, i * 2 + 1, ' ', record->attribute, 1);
  }
  // Column 30 becomes 60. Column 50 would become 100 and is held at 78 on an 80-column row, the
  // left cell of the last pair.
  int column = Cursor_column(record) * 2;
  record->cursor_column = static_cast<BYTE>(column < columns - 2 ? column : columns - 2);
}

// Each character goes back with its rendition, colours and flags; the
// second half becomes default blanks.
void Rewrite_row_single(ScreenVthp* record, int row) {
  int columns = Columns(record);
  int start = Vthp_cell(record, row, 0);
  int half = columns / 2;
  // Every second cell is drawn together towards the left. Going upwards is safe in place because
  // the source, i * 2, stays ahead of the target; cell 0 is already where it belongs.
  for (int i = 1; i < half; ++i) Move_cells(record, start + i, start + i * 2, 1);
  Blank_cells(record, start + half, columns - half, Vt_default_attribute(record));
  record->cursor_column = static_cast<BYTE>(Cursor_column(record) / 2);
}

// The rows [first, first + count) blanked where they stand in the planes,
// rows that stand one after the other there (as a scroll's rows mostly do)
// in one run.
void Blank_rows(ScreenVthp* record, int first, int count) {
  const int columns = Columns(record);
  const WORD blank = Vt_default_attribute(record);
  const int end = first + count;
  for (int row = first; row < end;) {
    // Rows are joined into one run while each starts exactly one row length after the one before.
    // A gap or a step back in row_start ends the run, so no row outside the range is blanked.
    int run = row + 1;
    while (run < end && record->row_start[run] == record->row_start[run - 1] + columns) ++run;
    Blank_cells(record, Vthp_cell(record, row, 0), (run - row) * columns, blank);
    // One row, the commonest, costs no call.
    if (run - row == 1) {
      record->line_size[row++] = LINE_SINGLE;
    } else {
      for (; row < run; ++row) record->line_size[row] = LINE_SINGLE;
    }
  }
}

void Erase_whole_screen(ScreenVthp* record) {
  // The rows are reset before the blanking, which counts plane cells from 0 and takes the screen
  // as one unbroken stretch. Protection does not hold here: the flags are cleared with everything
  // else.
  Vthp_reset_rows(record);
  Blank_cells(record, 0, Rows(record) * Columns(record), Vt_default_attribute(record));
  for (int16_t& size : record->line_size) size = LINE_SINGLE;
}

}  // namespace

namespace {
// The default colours held for a stretch of the parse (-1 not asked yet),
// or kAskEachTime.
constexpr int kAskEachTime = -2;
int g_nHeldDefaultColours = kAskEachTime;
}  // namespace

BYTE Vt_default_colours() {
  // While a hold is on, the service is asked at the first use and its answer serves until the
  // release. A hold without its release would keep later callers on that answer even after the
  // colours change.
  if (g_nHeldDefaultColours == kAskEachTime) return Emulation_services().get_vthp_default_colors();
  if (g_nHeldDefaultColours < 0) g_nHeldDefaultColours = Emulation_services().get_vthp_default_colors();
  return static_cast<BYTE>(g_nHeldDefaultColours);
}

void Vt_hold_default_colours() { g_nHeldDefaultColours = -1; }

void Vt_release_default_colours() { g_nHeldDefaultColours = kAskEachTime; }

// The colours go in the high byte and the low byte stays zero, the split that the blanking above
// undoes for its separate planes.
WORD Vt_default_attribute(const ScreenVthp*) { return static_cast<WORD>(Vt_default_colours() << 8); }

void Vt_note_change(ScreenVthp* record) {
  if (Vthp_record_is_shown(record)) g_bDisplayUpdateRequested = 1;
}

void Write_vt_char(ScreenVthp* record, BYTE character) {
  int columns = Columns(record);
  // This comes before the pending wrap is carried out; otherwise a mark that belongs to the last
  // column's character would first move the cursor to the next line.
  if (record->combining_enabled && Combine_with_previous(record, character)) {
    Vt_note_change(record);
    return;
  }
  // The wrap left pending by an earlier character happens now, when another one needs the room.
  // Without auto-wrap the new character overwrites the last column.
  if (record->cursor_column >= columns) {
    if (record->auto_wrap) {
      record->cursor_column = 0;
      Vt_index(record);
    } else {
      record->cursor_column = static_cast<BYTE>(columns - 1);
    }
  }
  // Typed characters in block mode may go only into input cells. From anywhere else the cursor
  // first moves to the next field, and with no field to go to the character is dropped.
  if (record->block_mode && g_bVtKeyboardEcho) {
    int cell = Vthp_cell(record, record->cursor_row, record->cursor_column);
    if (!(record->cell_flags[cell] & kCellInput) && !Vt_next_field(record, 0)) return;
  }
  record->last_graphic = character;
  // The blank is opened before the flags are read, so the flags used below are those of the new
  // cell, not of the character that moved right.
  if (record->insert_mode) Vt_insert_blanks(record, 1);
  // The shift set by ESC N or ESC O lasts for one character, after which gl returns to the set
  // that was locked in.
  if (record->single_shift) {
    record->single_shift = 0;
    record->gl = record->locked_gl;
  }
  int row = record->cursor_row;
  bool doubleRow = record->line_size[row] != LINE_SINGLE;
  int column = record->cursor_column;
  if (doubleRow) {
    // A character on a double-size row starts on an even cell: column 31 moves to 32, and nothing
    // starts beyond the last pair.
    if (column & 1) ++column;
    if (column > columns - 2) column = columns - 2;
  }
  int cell = Vthp_cell(record, row, column);
  BYTE flags = record->cell_flags[cell];
  bool fromKeyboard = g_bVtKeyboardEcho != 0;
  // A typed character on a protected cell is not stored, but the cursor still moves on below.
  // Characters from the host do overwrite such cells.
  if (!(fromKeyboard && (flags & kCellProtected))) {
    BYTE shown = character;
    // In a masked cell the real character goes to the hidden plane and the screen plane holds only
    // the asterisk, which is also what gets drawn.
    if (flags & kCellMasked) {
      record->hidden[cell] = character;
      shown = '*';
    }
    Vthp_fill_cells(record, row, column, shown, record->attribute, 1);
    if (doubleRow) Vthp_fill_cells(record, row, column + 1, ' ', record->attribute, 1);
    if (!fromKeyboard || doubleRow) {
      // What the host writes takes its protection from the current shadow rendition, replacing the
      // cell's old state. The shadow bit is put into the flags as it is, so kShadowProtected and
      // kCellProtected must be the same bit.
      BYTE protect = record->shadow & kShadowProtected;
      record->cell_flags[cell] = static_cast<BYTE>((flags & ~kCellProtected) | protect);
    }
    // One character can be drawn at once only while no redraw is waiting, since the redraw will
    // show it anyway. The column is stored first because the view cursor is synchronised from the
    // record; outside the visible window a redraw is requested instead.
    if (Vthp_record_is_shown(record) && !g_bDisplayUpdateRequested) {
      record->cursor_column = static_cast<BYTE>(column);
      if (Emulation_services().cursor_in_visible_window()) {
        Sync_view_cursor(record->session);
        Emulation_services().write_char_with_attribute(shown, record->attribute);
      } else {
        g_bDisplayUpdateRequested = 1;
      }
    }
  }
  column += doubleRow ? 2 : 1;
  // When a typed character fills the last cell of a field, the cursor goes straight on to the next
  // field instead of resting on a cell that takes no input.
  if (record->block_mode && fromKeyboard && column < columns &&
      !(record->cell_flags[Vthp_cell(record, row, column)] & kCellInput)) {
    record->cursor_column = static_cast<BYTE>(column);
    Vt_next_field(record, 0);
    return;
  }
  // With auto-wrap the column may stay equal to the column count, which is the pending wrap.
  // Without it the cursor stays on the last cell, or on the last pair of a double-size row.
  if (column >= columns && !record->auto_wrap) column = doubleRow ? columns - 2 : columns - 1;
  record->cursor_column = static_cast<BYTE>(column);
  if (character == ' ' && record->combining_enabled && g_VthpConfig.keep_combined_columns) {
    Pad_combined_columns(record);
  }
}

void Vt_index(ScreenVthp* record) {
  Cancel_pending_wrap(record);
  // Moving down a line also ends a shift to G1 while that set is CHARSET_TABLE_3, so the next line
  // starts in G0 again.
  if (record->gl == 1 && record->g[1] == CHARSET_TABLE_3) record->gl = record->locked_gl = 0;
  int row = record->cursor_row;
  // Only the bottom margin scrolls. Below it the cursor moves down as far as the last row and then
  // stays there, leaving the region alone.
  if (row == record->bottom_margin) {
    Vt_scroll_up(record, record->top_margin, record->bottom_margin, 1);
  } else if (row < Rows(record) - 1) {
    record->cursor_row = static_cast<BYTE>(row + 1);
  }
}

void Vt_make_room_for_wide(ScreenVthp* record) {
  int columns = Columns(record);
  // A wide character cannot be split over two rows, so at column 79 of 80 it wraps now or, without
  // auto-wrap, steps back to 78. A cursor already at a pending wrap is left to the writing itself.
  if (record->cursor_column != columns - 1 || record->line_size[record->cursor_row] != LINE_SINGLE) return;
  if (record->auto_wrap) {
    record->cursor_column = 0;
    Vt_index(record);
  } else {
    record->cursor_column = static_cast<BYTE>(columns - 2);
  }
}

void Vt_make_room_for_pair(ScreenVthp* record, BYTE lead) {
  const int columns = Columns(record);
  const int session = record->session;
  if (record->cursor_column != columns - 1 || !Session_is_display_lead_byte(session, lead)) return;
  // The last column starts a pair only if the row's pairs before it, read
  // from the row's start as the view reads them, leave it so.
  const BYTE* cells = record->cells + Vthp_cell(record, record->cursor_row, 0) * 2;
  int column = 0;
  while (column < columns - 1) column += Session_is_display_lead_byte(session, cells[column * 2]) ? 2 : 1;
  if (column == columns - 1) Vt_make_room_for_wide(record);
}

void Vt_reverse_index(ScreenVthp* record) {
  Cancel_pending_wrap(record);
  int row = record->cursor_row;
  // The mirror of Vt_index: only the top margin scrolls, and from above it the cursor climbs to
  // row 0 and stops.
  if (row == record->top_margin) {
    Vt_scroll_down(record, record->top_margin, record->bottom_margin, 1);
  } else if (row > 0) {
    record->cursor_row = static_cast<BYTE>(row - 1);
  }
}

void Vt_next_line(ScreenVthp* record) {
  // Setting the column first also removes a pending wrap, so the index below finds nothing to
  // cancel.
  record->cursor_column = 0;
  Vt_index(record);
}

// A scroll turns the region's rows in row_start (the rows that leave come
// back at the other edge, blanked): no cell moves. `lines` of the rows
// [top, bottom] leave at the top (up) or at the bottom.
namespace {
void Turn_rows(ScreenVthp* record, int top, int bottom, int lines, bool up) {
  // Expects 1 <= lines <= count, which both callers ensure. With top 2, bottom 6 and 2 lines up,
  // row starts a b c d e become c d e a b, and rows 5 and 6 are then blanked.
  const int count = bottom - top + 1;
  const size_t kept = static_cast<size_t>(count - lines);
  WORD* starts = record->row_start + top;
  int16_t* sizes = record->line_size + top;
  WORD leaving[kVthpMaxRows];
  if (up) {
    for (int i = 0; i < lines; ++i) leaving[i] = starts[i];
    memmove(starts, starts + lines, kept * sizeof(WORD));
    for (int i = 0; i < lines; ++i) starts[kept + i] = leaving[i];
    memmove(sizes, sizes + lines, kept * sizeof(int16_t));
  } else {
    for (int i = 0; i < lines; ++i) leaving[i] = starts[kept + i];
    memmove(starts + lines, starts, kept * sizeof(WORD));
    for (int i = 0; i < lines; ++i) starts[i] = leaving[i];
    memmove(sizes + lines, sizes, kept * sizeof(int16_t));
  }
  record->rows_moved = 1;
  // Blanking has to follow the turn because it finds the rows through row_start. It also sets the
  // line sizes of the rows that come in, which the moves above leave at old values.
  Blank_rows(record, up ? bottom - lines + 1 : top, lines);
  Vt_note_change(record);
}
}  // namespace

void Vt_scroll_up(ScreenVthp* record, int top, int bottom, int lines) {
  const int count = bottom - top + 1;
  if (lines <= 0 || count <= 0) return;
  // A count as large as the region or larger blanks all of it.
  Turn_rows(record, top, bottom, lines < count ? lines : count, true);
}

void Vt_scroll_down(ScreenVthp* record, int top, int bottom, int lines) {
  const int count = bottom - top + 1;
  if (lines <= 0 || count <= 0) return;
  Turn_rows(record, top, bottom, lines < count ? lines : count, false);
}

void Vt_insert_lines(ScreenVthp* record, int count) {
  int row = record->cursor_row;
  // Outside the margins the request does nothing, and the column stays too. Inside, the region
  // from the cursor's row to the bottom margin scrolls, so the rows above the cursor keep their
  // place.
  if (row < record->top_margin || row > record->bottom_margin) return;
  Vt_scroll_down(record, row, record->bottom_margin, count);
  record->cursor_column = 0;
}

void Vt_delete_lines(ScreenVthp* record, int count) {
  int row = record->cursor_row;
  if (row < record->top_margin || row > record->bottom_margin) return;
  Vt_scroll_up(record, row, record->bottom_margin, count);
  record->cursor_column = 0;
}

void Vt_erase_display(ScreenVthp* record, int mode) {
  int cell = 0;
  int count = 0;
  if (!Display_range(record, mode, &cell, &count)) return;
  Cancel_pending_wrap(record);
  // Protected cells may survive this, yet the rows that lie wholly in the range become single
  // width afterwards in any case. A row covered only in part keeps its size.
  Erase_rows(record, cell, count, Erase_range);
  Reset_line_sizes_of_whole_rows(record, cell, count);
  if (mode == 2 && record->line_size[record->cursor_row] != LINE_SINGLE) {
    record->cursor_column = static_cast<BYTE>(Cursor_column(record) / 2);
  }
  Vt_note_change(record);
}

void Vt_erase_line(ScreenVthp* record, int mode) { Erase_request(record, Line_range, Erase_range, mode); }

void Vt_selective_erase_display(ScreenVthp* record, int mode) {
  Erase_request(record, Display_range, Selective_erase, mode);
}

void Vt_selective_erase_line(ScreenVthp* record, int mode) {
  Erase_request(record, Line_range, Selective_erase, mode);
}

void Vt_erase_characters(ScreenVthp* record, int count) {
  int cell = Cursor_span(record, &count);
  // The flags are kept, unlike in ED and EL, so the erased characters of a form leave its input
  // and masked cells in place.
  Blank_erasable_runs(record, cell, count, Vt_default_attribute(record), true);
  Vt_note_change(record);
}

void Vt_delete_characters(ScreenVthp* record, int count) {
  int cell = Cursor_span(record, &count);
  int rowEnd = Cursor_row_end(record);
  // At column 10 of 80 with a count of 3, the 67 cells from 13 to 79 move to 10, and cells 77 to
  // 79 become blank. The flags travel with the characters.
  Move_cells(record, cell, cell + count, rowEnd - cell - count);
  Blank_cells(record, rowEnd - count, count, Vt_default_attribute(record));
  Vt_note_change(record);
}

void Vt_insert_blanks(ScreenVthp* record, int count) {
  int cell = Cursor_span(record, &count);
  int rowEnd = Cursor_row_end(record);
  // The shift runs the other way: with the same numbers, cells 10 to 76 move to 13 and the last
  // three characters of the row are lost. It must come before the blanking, which would otherwise
  // wipe what is to be moved.
  Move_cells(record, cell + count, cell, rowEnd - cell - count);
  Blank_cells(record, cell, count, Vt_default_attribute(record));
  Vt_note_change(record);
}

// Tab stops count characters: on a double-width row each stands on two
// cells, so the cursor moves in the row's own columns.
namespace {
void Set_tab_column(ScreenVthp* record, int column) {
  if (record->line_size[record->cursor_row] != LINE_SINGLE) column *= 2;
  record->cursor_column = static_cast<BYTE>(column);
}
}  // namespace

void Vt_tab_forward(ScreenVthp* record) {
  // At a pending wrap the tab stays, and the wrap with it.
  if (record->cursor_column >= Columns(record)) return;
  int columns = Vt_logical_columns(record);
  // The search starts one past the cursor, so a stop under it does not hold it. When no stop is
  // left, the last column serves as one: with stops every eight columns, 75 of 80 goes to 79.
  int column = Vt_logical_column(record) + 1;
  while (column < columns - 1 && !record->tab_stops[column]) ++column;
  Set_tab_column(record, column < columns ? column : columns - 1);
}

void Vt_tab_backward(ScreenVthp* record) {
  // From column 16 the standard stops lead to 8, and from 3 to 0, where the search ends even
  // without a stop.
  int column = Vt_logical_column(record) - 1;
  while (column > 0 && !record->tab_stops[column]) --column;
  Set_tab_column(record, column > 0 ? column : 0);
}

void Vt_reset_tab_stops(ScreenVthp* record) {
  memset(record->tab_stops, 0, sizeof record->tab_stops);
  // Stops are set up to the widest screen, not just the present one, so a change to 132 columns
  // finds them in place.
  for (int column = 8; column < kVthpMaxColumns; column += 8) record->tab_stops[column] = 1;
}

void Vt_set_line_size(ScreenVthp* record, int size) {
  int row = record->cursor_row;
  int current = record->line_size[row];
  // The cells are rearranged only on a change between single and double size. Going from one
  // double size to another changes nothing but the size value.
  if (size != LINE_SINGLE && current == LINE_SINGLE) Rewrite_row_double(record, row);
  if (size == LINE_SINGLE && current != LINE_SINGLE) Rewrite_row_single(record, row);
  record->line_size[row] = static_cast<int16_t>(size);
  Vt_note_change(record);
}

void Vt_screen_alignment(ScreenVthp* record) {
  int cells = Rows(record) * Columns(record);
  Vthp_reset_rows(record);
  Blank_cells(record, 0, cells, Vt_default_attribute(record));
  // Only the character bytes are written; the blanking before it has already given every cell the
  // default colours and cleared its flags.
  for (int i = 0; i < cells; ++i) record->cells[i * 2] = 'E';
  for (int16_t& size : record->line_size) size = LINE_SINGLE;
  record->top_margin = 0;
  record->bottom_margin = static_cast<BYTE>(Rows(record) - 1);
  record->cursor_row = 0;
  record->cursor_column = 0;
  Vt_note_change(record);
}

void Vt_set_margins(ScreenVthp* record, int top, int bottom) {
  int rows = Rows(record);
  if (top == 0) top = 1;
  if (bottom == 0) bottom = rows;
  // On 24 rows, 5 and 20 are stored as 4 and 19, and a region needs at least two rows. A refused
  // request returns before anything is set, so the old margins and the cursor stay.
  if (top < 0 || top > rows - 1 || bottom <= 1 || bottom > rows || bottom <= top) return;
  record->top_margin = static_cast<BYTE>(top - 1);
  record->bottom_margin = static_cast<BYTE>(bottom - 1);
  record->cursor_row = record->origin_mode ? record->top_margin : 0;
  record->cursor_column = 0;
}

int Vt_logical_columns(const ScreenVthp* record) {
  int columns = Columns(record);
  return record->line_size[record->cursor_row] != LINE_SINGLE ? columns / 2 : columns;
}

int Vt_logical_column(const ScreenVthp* record) {
  int column = Cursor_column(record);
  return record->line_size[record->cursor_row] != LINE_SINGLE ? column / 2 : column;
}

void Vt_cursor_position(ScreenVthp* record, int row, int column) {
  if (Vt_place_cursor_in_cell(record, row, column)) return;
  int rows = Rows(record);
  if (row < 0) row = 0;
  if (row > rows - 1) row = rows - 1;
  // The row is stored before the column limit is asked for, because that limit depends on the size
  // of the line the cursor now stands on. Both arguments count from 0.
  record->cursor_row = static_cast<BYTE>(row);
  int columns = Vt_logical_columns(record);
  Vt_set_column(record, column < 0 ? 0 : column > columns - 1 ? columns - 1 : column);
}

void Vt_set_column(ScreenVthp* record, int column) {
  if (record->line_size[record->cursor_row] != LINE_SINGLE) {
    // Columns of a double-width row count its double-width characters.
    int columns = Columns(record);
    // Column 10 becomes cell 20; column 45 of an 80-column screen is held at 78, the last pair.
    column = column * 2 < columns - 2 ? column * 2 : columns - 2;
  }
  if (record->double_byte) {
    // Counting down from twice the wanted column, the first physical column
    // whose double-byte cell count does not pass it.
    int columns = Columns(record);
    int c = column * 2 < columns - 1 ? column * 2 : columns - 1;
    // The counts of the row from one walk of it, not a walk for each column.
    int sources[kVthpMaxColumns + 1];
    // The counts are filled only when the loop below will read them: with c equal to the column,
    // its first test fails and the array is left alone. If column 10 starts the search at 20 and
    // it stops at 13, the difference kept is 3, while the cursor column stays 10.
    if (c > column) Count_double_byte_cells_each(record->session, record->cursor_row, c, sources);
    while (c > column && sources[c] > column) --c;
    record->dbcs_row = record->cursor_row;
    record->dbcs_column = static_cast<BYTE>(column);
    record->dbcs_difference = static_cast<BYTE>(c - column);
  }
  record->cursor_column = static_cast<BYTE>(column);
}

void Vt_set_row_keep_column(ScreenVthp* record, int row) {
  // The column is carried over in characters, not cells. Character 60 of a single-width row does
  // not exist on a double-width one with 40, so the cursor goes to character 39, cell 78.
  int column = Vt_logical_column(record);
  record->cursor_row = static_cast<BYTE>(row);
  int columns = Vt_logical_columns(record);
  Vt_set_column(record, column < columns ? column : columns - 1);
}

void Vt_select_graphic_rendition(ScreenVthp* record, const VtParameters& params) {
  // The default colours ask the settings and the telnet record: only the
  // renditions that use them look them up, once.
  int defaults = -1;
  auto Defaults = [&defaults] {
    if (defaults < 0) defaults = Vt_default_colours();
    return static_cast<BYTE>(defaults);
  };
  auto Default_word = [&Defaults] { return static_cast<WORD>(Defaults() << 8); };
  const BYTE boldForeground = g_VthpConfig.bold_foreground;
  const BYTE boldBackground = g_VthpConfig.bold_background;
  // A sequence without parameters still runs once, on values[0]. The work is done on local copies
  // that are stored after the last parameter, so each parameter builds on the one before.
  int count = params.count ? params.count : 1;
  WORD attribute = record->attribute;
  BYTE shadow = record->shadow;
  for (int i = 0; i < count; ++i) {
    bool wasBold = attribute & kAttrBold;
    const VtSgrEffect& effect = Vt_sgr_effect(params.values[i]);
    Vt_apply_sgr(effect, &attribute, &shadow, Default_word);
    if (effect.extended) {
      // The arguments of an extended colour are skipped so that they are not taken for renditions.
      // In 38;5;1;4 the index goes from 0 to 2 and the loop carries on at the 4; the form with 2
      // skips its three colour values as well.
      if (i + 1 < count && params.values[i + 1] == 5) i += 2;
      else if (i + 1 < count && params.values[i + 1] == 2) i += 4;
    }
    bool isBold = attribute & kAttrBold;
    // The configured colours are applied only when bold changes, and the default comes back when
    // it ends. A foreground of 15 becomes 14 in bits 8 to 11, the background goes in bits 12 to
    // 15, and 0 leaves the colour alone.
    if (wasBold != isBold) {
      if (boldForeground >= 1 && boldForeground <= 16) {
        int colour = isBold ? boldForeground - 1 : Defaults() & 0x0F;
        attribute = static_cast<WORD>((attribute & 0xF0FF) | (colour << 8));
      }
      if (boldBackground >= 1 && boldBackground <= 16) {
        int colour = isBold ? boldBackground - 1 : Defaults() >> 4;
        attribute = static_cast<WORD>((attribute & 0x0FFF) | (colour << 12));
      }
    }
  }
  record->attribute = attribute;
  record->shadow = shadow;
}

void Vt_set_ansi_mode(ScreenVthp* record, int mode, int set) {
  BYTE on = set ? 1 : 0;
  switch (mode) {
    case 1: record->gatm = on; return;
    case 2:
      record->keyboard_action_mode = on;
      if (on) {
        Emulation_services().turn_scanner_off(0);
      } else {
        // Keys still in the queue are thrown away when the lock ends, so they do not reach the
        // host afterwards.
        Discard_queued_keys();
        Vt_note_change(record);
        Emulation_services().turn_scanner_on(0);
      }
      return;
    case 4: record->insert_mode = on; return;
    case 6: record->erasure_mode = on; return;
    case 12:
      // The sense is reversed: setting the mode turns local echo off and also ends block mode.
      // Resetting it turns echo on and, if configured, enters block mode with a tab between fields
      // and CR at the end.
      if (on) {
        record->settings.local_echo = 0;
        record->block_mode = 0;
        record->line_transmit_row = -1;
      } else {
        record->settings.local_echo = 1;
        record->gatm = record->satm = record->matm = 0;
        if (g_VthpConfig.block_mode_with_local_echo) {
          record->block_mode = 1;
          record->satm = 1;
          record->field_separator = 0x09;
          record->termination_byte = 0x0D;
        }
      }
      return;
    case 15: record->matm = on; return;
    case 16: record->ttm = on; return;
    case 17: record->satm = on; return;
    case 20: record->new_line_mode = on; return;
    default: return;
  }
}

void Vt_set_dec_mode(ScreenVthp* record, int mode, int set) {
  BYTE on = set ? 1 : 0;
  switch (mode) {
    case 1: record->cursor_key_mode = on; return;
    case 3:
      if (!record->column_switching_disabled) {
        Vthp_set_columns(record, set ? 132 : 80);
        Emulation_services().resize_for_session(record->session);
      }
      Emulation_services().get_screen_window(nullptr, nullptr, nullptr, nullptr);
      // These steps run even when column switching is disabled, so the request still clears the
      // screen and homes the cursor. They follow the width change because the erasing uses the new
      // column count.
      record->top_margin = 0;
      record->bottom_margin = static_cast<BYTE>(Rows(record) - 1);
      record->cursor_row = 0;
      record->cursor_column = 0;
      Erase_whole_screen(record);
      Vt_note_change(record);
      return;
    case 6:
      record->origin_mode = on;
      record->cursor_row = on ? record->top_margin : 0;
      record->cursor_column = 0;
      return;
    case 7: record->auto_wrap = on; return;
    case 10: record->block_mode = on; return;
    case 11: record->private_mode_11 = on; return;
    case 13: record->private_mode_13 = on; return;
    case 14: record->private_mode_14 = on; return;
    case 25: Set_vthp_cursor_visible(record, on); return;
    // This field and the one for mode 67 hold the opposite of the mode: setting 40 permits column
    // switching, and setting 67 stops the swap of Backspace and Delete.
    case 40: record->column_switching_disabled = on ? 0 : 1; return;
    case 53: record->private_mode_53 = on; return;
    case 67: record->settings.backspace_delete_swap = on ? 0 : 1; return;
    default: return;
  }
}

void Vt_save_cursor(ScreenVthp* record) {
  record->saved_row = record->cursor_row;
  record->saved_column = record->cursor_column;
  record->saved_attribute = record->attribute;
  record->saved_shadow = record->shadow;
  memcpy(record->saved_g, record->g, sizeof record->g);
}

void Vt_restore_cursor(ScreenVthp* record) {
  int rows = Rows(record);
  int columns = Columns(record);
  // The screen may have become smaller since the save: column 131 saved at 132 columns becomes 79
  // at 80. A saved column equal to the column count is let through, which brings a pending wrap
  // back.
  record->cursor_row = static_cast<BYTE>(record->saved_row < rows ? record->saved_row : rows - 1);
  record->cursor_column =
      static_cast<BYTE>(record->saved_column <= columns ? record->saved_column : columns - 1);
  record->attribute = record->saved_attribute;
  record->shadow = record->saved_shadow;
  memcpy(record->g, record->saved_g, sizeof record->g);
}

void Vt_soft_reset(ScreenVthp* record) {
  record->host_keyboard_lock = 0;
  Set_vthp_cursor_visible(record, 1);
  record->top_margin = 0;
  record->bottom_margin = static_cast<BYTE>(Rows(record) - 1);
  record->cursor_row = 0;
  record->cursor_column = 0;
  record->origin_mode = 0;
  if (record->keyboard_action_mode) Discard_queued_keys();
  record->keyboard_action_mode = 0;
  record->field_separator = 0x0D;
  record->line_transmit_row = -1;
  record->erasure_mode = record->gatm = record->satm = record->matm = record->ttm = 1;
  record->private_mode_53 = record->private_mode_14 = 1;
  // Auto-wrap as the configuration sets it up (off unless configured).
  record->auto_wrap = g_VthpConfig.auto_wrap;
  record->insert_mode = record->block_mode = 0;
  record->private_mode_13 = record->private_mode_11 = record->transfer_requested = 0;
  record->termination_byte = 0;
  record->line_mode_latch = 0;
  // The saved cursor is filled from the reset state, so a restore without a save goes to the top
  // left with default rendition and character sets. The cursor must already be home at this point.
  record->saved_row = record->cursor_row;
  record->saved_column = record->cursor_column;
  record->attribute = record->saved_attribute = Vt_default_attribute(record);
  record->shadow = record->saved_shadow = 0;
  static const int16_t kDefaultSets[4] = {CHARSET_ASCII, CHARSET_TABLE_3, CHARSET_DEC_SUPPLEMENTAL,
                                          CHARSET_DEC_SUPPLEMENTAL};
  memcpy(record->g, kDefaultSets, sizeof record->g);
  memcpy(record->saved_g, kDefaultSets, sizeof record->saved_g);
  record->single_shift = 0;
  // The left half uses G0 and the right half G2, with no shift outstanding.
  record->gl = record->locked_gl = 0;
  record->gr = 2;
  record->combining_cache[2] = 255;
  record->combining_cache[4] = 0;
}

void Vt_full_reset(ScreenVthp* record, int refresh) {
  if (Vthp_class(record) != VT_CLASS_HP) Free_hp_buffers(record);
  Apply_vthp_defaults(record);
  record->cursor_row = 0;
  record->cursor_column = 0;
  record->new_line_mode = record->udk_locked = record->cursor_key_mode = record->keypad_mode = 0;
  record->last_graphic = 0;
  Vt_reset_tab_stops(record);
  for (int16_t& size : record->line_size) size = LINE_SINGLE;
  // The soft reset does the shared part and sets the attribute and margins. The erase comes after
  // it and covers the whole screen, protected cells included.
  Vt_soft_reset(record);
  record->cursor_row = 0;
  record->cursor_column = 0;
  Erase_whole_screen(record);
  record->fields_total = record->fields_before_cursor = 0;
  record->field_open = record->fields_counted = 0;
  Vt_note_change(record);
  if (refresh && Vthp_record_is_shown(record)) Message_beep();
}

void Vt_printer_controller(ScreenVthp* record, int on) {
  if (on == 1) {
    // The job is started only on the change from off to on, so a repeated request does not open a
    // second one. Whether it opened is remembered, and only an opened job is ended later.
    if (!record->printer_controller) {
      record->print_job_opened = Printer_start_job(record->session) ? 1 : 0;
    }
    record->printer_controller = 1;
  } else if (on == 0 && record->printer_controller) {
    if (record->print_job_opened) Printer_end_job(record->session);
    record->print_job_opened = 0;
    record->printer_controller = 0;
  }
}

void Vt_device_attributes(ScreenVthp* record) {
  // A VT100 has no 8-bit controls, so its answer is forced to the 7-bit form; the other classes
  // let the session's setting decide.
  if (Vthp_class(record) == VT_CLASS_VT100) {
    Reply(record, "?1;2c", true);
  } else {
    Reply(record, "?62;1;2;6;8;9c", false);
  }
}

void Vt_secondary_device_attributes(ScreenVthp* record) { Reply(record, ">1;21;0c", false); }

void Vt_device_status(ScreenVthp* record, int request, int decForm) {
  char text[48];
  // In origin mode the report counts rows from the top margin, as the
  // cursor positioning that it answers does.
  int row = record->cursor_row + 1;
  // With the cursor in row 9 and the top margin at 4, both counted from 0, the report says row 6.
  // A cursor above the margin is reported by its screen row.
  if (record->origin_mode && record->cursor_row >= record->top_margin) row -= record->top_margin;
  int column = Vt_logical_column(record) + 1;
  if (!decForm) {
    if (request == 5) Reply(record, "0n", false);
    if (request == 6) {
      qx_snprintf(text, sizeof text, "%d;%dR", row, column);
      Reply(record, text, false);
    }
    return;
  }
  switch (request) {
    case 6:
      qx_snprintf(text, sizeof text, "?%d;%d;1R", row, column);
      Reply(record, text, false);
      return;
    case 15:
      // The printer answer is 13 when there is none, 10 when it is ready and 11 when it is not.
      Reply(record, !Printing_available() ? "?13n" : Printer_ready() ? "?10n" : "?11n", false);
      return;
    case 25: Reply(record, record->udk_locked ? "?21n" : "?20n", false); return;
    case 26: Reply(record, Vthp_record_is_shown(record) ? "?27;1;0n" : "?27;1;8n", false); return;
    case 55: Reply(record, "?53n", false); return;
    case 56: Reply(record, "?57;0n", false); return;
    default: return;
  }
}

void Vt_process_escape_final(ScreenVthp* record, BYTE final) {
  switch (final) {
    case '5': Vt_block_transmit_now(record); return;
    case '7': Vt_save_cursor(record); return;
    case '8': Vt_restore_cursor(record); return;
    case '=': record->keypad_mode = 1; return;
    case '>': record->keypad_mode = 0; return;
    case 'D': Vt_index(record); return;
    case 'E': Vt_next_line(record); return;
    case 'F': Vt_start_selected_area(record); return;
    case 'G': Vt_end_selected_area(record); return;
    case 'H': record->tab_stops[Vt_logical_column(record)] = 1; return;
    case 'M': Vt_reverse_index(record); return;
    case 'N':
    case 'O':
      // locked_gl is left alone, which is how Write_vt_char can undo the shift after one
      // character. The locking shifts ESC n and ESC o set both values and so stay in force.
      record->gl = final == 'N' ? 2 : 3;
      record->single_shift = 1;
      return;
    case 'V': Vt_start_protected_area(record); return;
    case 'W': Vt_end_protected_area(record); return;
    case 'Z': Vt_device_attributes(record); return;
    case 'c':
      Vt_full_reset(record, 1);
      // The keyboard lock of mode 2 may have switched the scanner off, and the reset clears that
      // mode without switching it on again, so it is done here.
      Emulation_services().turn_scanner_on(0);
      return;
    case 'n': record->gl = record->locked_gl = 2; return;
    case 'o': record->gl = record->locked_gl = 3; return;
    case '~': record->gr = 1; return;
    case '}': record->gr = 2; return;
    case '|': record->gr = 3; return;
    default: return;
  }
}
