/*
 * Keeps one heap-allocated screen record per 5250 session and answers questions about it: its
 * geometry, where a field lies in the plane, and which field a cursor position or a label text
 * leads to. Setup_5250_session must succeed before a session has a record; without one the field
 * queries return 0 or -1, and the geometry falls back to 24 x 80. Fields are stored by row and
 * column, so their plane positions are recomputed from the current width. Text edits go through
 * Put_5250_field_text, which also marks the field modified. Code that moves the cursor stores its
 * row and column first and then calls Locate_5250_cursor_field, which derives the current-field
 * state from them.
 */
#include "client/emulation/screen5250.h"

#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/emulation_services.h"
#include "shared/log/logging.h"
#include "client/runtime/screen_output.h"
#include "client/runtime/session.h"

namespace {

// Indexed by session number. The table owns the records and the typeahead buffer inside each; a
// null slot means that the session has no screen.
Screen5250* g_screens[kMaxSessions];
BYTE g_attributeFirst = 0x20;

// Fields of this length or longer are not reported to the RFID hook as ready for a tag.
constexpr int kRfidFieldLimit = 1900;

// The upper-case form of an ASCII letter; other bytes as they are.
BYTE Fold(BYTE c) { return c >= 'a' && c <= 'z' ? static_cast<BYTE>(c - 'a' + 'A') : c; }

// Where a display text first stands in the plane, or -1.
int Find_plane_text(const Screen5250* screen, const char* text, int ignoreCase) {
  if (!text || !*text) return -1;
  int length = static_cast<int>(strlen(text));
  const BYTE* pattern = reinterpret_cast<const BYTE*>(text);
  // The plane is searched as one run, so a match may continue from the end of one row into the
  // next.
  for (int start = 0; start + length <= kPlaneSize5250; ++start) {
    // Only a shortcut: the pattern holds no zero byte, so a match cannot begin on an empty
    // position.
    if (!screen->plane[start]) continue;
    int i = 0;
    for (; i < length; ++i) {
      BYTE a = screen->plane[start + i];
      BYTE b = pattern[i];
      if (ignoreCase ? Fold(a) != Fold(b) : a != b) break;
    }
    if (i == length) return start;
  }
  return -1;
}

// The row, first column and end column of a text on the screen; false
// when the text is not there.
bool Locate_text(const Screen5250* screen, const char* text, int ignoreCase, int* row, int* first,
                 int* end) {
  int position = Find_plane_text(screen, text, ignoreCase);
  if (position < 0) return false;
  // With 80 columns, position 245 is row 3, column 5, and a four-letter text there gets end column
  // 9. The end is exclusive and counted from the first column, so it exceeds the row width when
  // the text wraps.
  int columns = Get_5250_columns(screen);
  *row = position / columns;
  *first = position % columns;
  *end = *first + static_cast<int>(strlen(text));
  return true;
}

// Accepts a null screen, so callers can pass the result of Get_5250_screen unchecked.
bool Valid_index(const Screen5250* screen, int index) {
  return screen && index >= 0 && index < screen->field_count;
}

}  // namespace

Screen5250* Get_5250_screen(int session) {
  return session >= 0 && session < kMaxSessions ? g_screens[session] : nullptr;
}

// Can run again for a session that already has a screen: the record is reused and cleared, so
// pointers to it stay valid. The session record gets its 5250 type only after the checks and the
// allocation have succeeded.
int Setup_5250_session(int session, DWORD emulationType) {
  SessionRecord* record = Get_session_record(session);
  if (!record || !Get_5250_passthrough(session) || !Get_5250_data_stream(session)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_5250, "5250 layers not set up for session %d", session);
    return 0;
  }
  Screen5250* screen = g_screens[session];
  if (!screen) {
    screen = static_cast<Screen5250*>(malloc(sizeof(Screen5250)));
    if (!screen) {
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_5250,
                 "Error during malloc of 5250 screen data structure, reduced to %d", session);
      return 0;
    }
    g_screens[session] = screen;
  } else {
    // Must come before the memset below, which would wipe the only pointer to this buffer.
    free(screen->typeahead);
  }
  memset(screen, 0, sizeof *screen);
  screen->session = static_cast<WORD>(session);
  record->type = EMULATION_5250;
  Reset_5250_session(session);
  return 1;
}

void Reset_5250_session(int session) {
  Screen5250* screen = Get_5250_screen(session);
  if (!screen) return;
  // Zero marks an empty position; the text search and the RFID check in Locate_5250_cursor_field
  // rely on that.
  memset(screen->plane, 0, sizeof screen->plane);
  Reset_5250_dspt_state(session);
  Reset_5250_stream_state(session);
}

// The session record is reset even when no screen was ever allocated. The typeahead buffer goes
// first because its pointer lives inside the screen.
void Shutdown_5250_session(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  if (Screen5250* screen = g_screens[session]) {
    free(screen->typeahead);
    free(screen);
    g_screens[session] = nullptr;
  }
  if (SessionRecord* record = Get_session_record(session)) {
    record->type = EMULATION_NONE;
    record->host_cells = nullptr;
  }
}

void Free_5250_screens() {
  // Iterates by reference so that the slot itself becomes null and a later setup allocates anew.
  for (Screen5250*& screen : g_screens) {
    if (!screen) continue;
    free(screen->typeahead);
    free(screen);
    screen = nullptr;
  }
}

// The largest result is 28 rows (27 and the extra one), which at 132 columns exactly fills the
// 3696 bytes of the plane.
int Get_5250_rows(const Screen5250* screen) {
  int rows = screen && screen->wide ? 27 : 24;
  return g_pSettings->ExtraScreenRow ? rows + 1 : rows;
}

int Get_5250_columns(const Screen5250* screen) { return screen && screen->wide ? 132 : 80; }

int Get_5250_screen_size(const Screen5250* screen) {
  return Get_5250_rows(screen) * Get_5250_columns(screen);
}

// The default is the last row including the extra one: 24 rows plus one give row 24, counted from
// 0.
int Configured_error_row_5250(const Screen5250* screen) {
  int row = g_pSettings->MessageLineSetting;
  return row < 0 ? Get_5250_rows(screen) - 1 : row;
}

int Get_5250_screen_rows(int session) { return Get_5250_rows(Get_5250_screen(session)); }
int Get_5250_screen_columns(int session) { return Get_5250_columns(Get_5250_screen(session)); }

void Set_attribute_byte_range(BYTE first) { g_attributeFirst = first; }
BYTE Get_attribute_byte_first() { return g_attributeFirst; }

// Once the session's tables are built, the range starts at the translation of 0x20, otherwise at
// the global first byte. A first byte of 0x20 makes 0x20 to 0x3F attributes.
bool Is_5250_attribute_byte(int session, BYTE displayByte) {
  const DataStream5250* stream = Get_5250_data_stream(session);
  BYTE first = stream && stream->tables_built ? stream->e2a[0x20] : g_attributeFirst;
  return displayByte >= first && displayByte - first < 32;
}

int Field_5250_start(const Screen5250* screen, const Field5250& field) {
  return Field_5250_start_in(field, Get_5250_columns(screen));
}

// Callers use this to stay inside the plane: a field of length 10 at position 3690 has a span of
// 6. A start beyond the plane is already clamped to its size, which gives 0.
int Field_5250_span(const Screen5250* screen, const Field5250& field) {
  int start = Field_5250_start(screen, field);
  int length = field.length;
  return start + length <= kPlaneSize5250 ? length : kPlaneSize5250 - start;
}

// A signed numeric field of length 8 holds 7 data positions. The length test keeps an empty field
// from yielding -1.
int Field_5250_data_length(const Field5250& field) {
  if (Field_5250_shift(field) == kShiftSignedNumeric && field.length > 0) return field.length - 1;
  return field.length;
}

// Only Katakana-shift fields qualify. Option 2 forces right to left, 0 follows the session, and
// other values turn it off.
bool Is_5250_right_to_left_field(int session, const Field5250& field) {
  if (Field_5250_shift(field) != kShiftKatakana) return false;
  BYTE option = g_pSettings->right_to_left_5250;
  return option == 2 || (option == 0 && Session_is_right_to_left(session));
}

// Depends on the field table being in ascending screen order. A bypass field still becomes the
// current field with its offset, but in_input_field stays 0 for it.
void Locate_5250_cursor_field(Screen5250* screen) {
  if (!screen) return;
  const int count = screen->field_count;
  if (count == 0) {
    screen->in_input_field = 0;
  } else {
    int cursor = screen->cursor_row * Get_5250_columns(screen) + screen->cursor_column;
    int index = 0;
    while (index < count - 1 && Field_5250_start(screen, screen->fields[index]) <= cursor) ++index;
    // The loop stops at the first field beyond the cursor or at the last field, so one step back
    // may be needed. With starts 100, 200 and 300 and the cursor at 250 it stops at index 2 and
    // this gives 1. A cursor before the first field gives -1.
    if (Field_5250_start(screen, screen->fields[index]) > cursor) --index;
    const Field5250* field = index >= 0 ? &screen->fields[index] : nullptr;
    int start = field ? Field_5250_start(screen, *field) : 0;
    if (!field || cursor < start || cursor >= start + field->length) {
      screen->in_input_field = 0;
      screen->offset_in_field = 0;
      screen->current_field_index = 0;
    } else {
      screen->current_field_index = static_cast<WORD>(index);
      screen->offset_in_field = static_cast<WORD>(cursor - start);
      screen->in_input_field = (field->ffw & kFfwBypass) ? 0 : 1;
      screen->current_field_changed = 0;
    }
    // Insert mode does not survive a cursor relocation on a screen that has fields.
    screen->insert_mode = 0;
  }

  const Field5250* current = screen->in_input_field ? &screen->fields[screen->current_field_index]
                                                    : nullptr;
  WORD shift = current ? Field_5250_shift(*current) : kShiftIo;
  // A tag may fill the field only from its start and only while it is empty: alphabetic shift,
  // offset 0, below the length limit, first position still 0. In other cases the hook gets zeros,
  // which replace the field reported before.
  if (current && (shift == kShiftAlpha || shift == kShiftAlphaOnly) &&
      screen->offset_in_field == 0 && current->length < kRfidFieldLimit &&
      screen->plane[Field_5250_start(screen, *current)] == 0) {
    Emulation_services().rfid_field_entered(current->length, current->column, current->row);
  } else {
    Emulation_services().rfid_field_entered(0, 0, 0);
  }
  if (g_pSettings->ScanInFieldsOnly && !screen->in_input_field) Emulation_services().turn_scanner_off(0);
}

// The codes have gaps at 25 and 28, but the message numbers run on without any: 0 to 24 give 50 to
// 74, 26 and 27 give 75 and 76, 29 to 31 give 77 to 79.
int User_error_message_5250(WORD code) {
  if (code <= 24) return code + 50;
  if (code == 26 || code == 27) return code + 49;
  if (code >= 29 && code <= 31) return code + 48;
  return -1;
}

bool Is_user_error_message_5250(int message) {
  constexpr WORD kHighestCode = 31;
  // Inverts User_error_message_5250 by trying the codes, so the mapping is kept in one place. The
  // test for a negative message matters because codes 25 and 28 map to -1 and would otherwise
  // match it.
  for (WORD code = 0; code <= kHighestCode; ++code)
    if (message >= 0 && User_error_message_5250(code) == message) return true;
  return false;
}

void Show_5250_user_error(WORD code) {
  if (code == kNoUserError) return;
  int message = User_error_message_5250(code);
  if (message < 0) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_5250, "Error: Invalid 5250 error code %04x", code);
    return;
  }
  Emulation_services().display_message_number(message, 4, 20, 30);
}

int Get_5250_field_count(int session) {
  const Screen5250* screen = Get_5250_screen(session);
  return screen ? screen->field_count : 0;
}

// Takes 1-based coordinates, unlike the record. A field at column 9 with length 5 covers columns
// 10 to 14 here. The row is compared with the field's first row only.
int Find_5250_field_at(int session, int row, int column) {
  const Screen5250* screen = Get_5250_screen(session);
  if (!screen) return -1;
  for (int i = 0; i < screen->field_count; ++i) {
    const Field5250& field = screen->fields[i];
    if (field.row + 1 != row) continue;
    int first = field.column + 1;
    if (column >= first && column <= first + field.length - 1) return i;
  }
  return -1;
}

// Uses the first occurrence of the text and considers only fields that start on its row. With
// after set, the leftmost field starting at or beyond the end of the text wins; otherwise the one
// whose end is nearest before it. For a text at column 30, a field ending at 25 beats one ending
// at 12.
int Find_5250_field_by_row_text(int session, const char* text, int after, int ignoreCase) {
  const Screen5250* screen = Get_5250_screen(session);
  int row, column, endColumn;
  if (!screen || !Locate_text(screen, text, ignoreCase, &row, &column, &endColumn)) return -1;
  int best = -1;
  int bestColumn = 0;
  for (int i = 0; i < screen->field_count; ++i) {
    const Field5250& field = screen->fields[i];
    if (field.row != row) continue;
    if (after) {
      if (field.column >= endColumn && (best < 0 || field.column < bestColumn)) {
        best = i;
        bestColumn = field.column;
      }
    } else {
      int fieldEnd = field.column + field.length;
      if (fieldEnd <= column && (best < 0 || fieldEnd > bestColumn)) {
        best = i;
        bestColumn = fieldEnd;
      }
    }
  }
  return best;
}

int Find_5250_field_by_column_text(int session, const char* text, int below, int ignoreCase) {
  const Screen5250* screen = Get_5250_screen(session);
  int row, t, u;
  if (!screen || !Locate_text(screen, text, ignoreCase, &row, &t, &u)) return -1;
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < screen->field_count; ++i) {
    const Field5250& field = screen->fields[i];
    int s = field.column;
    int e = s + field.length;
    // Three cases: the field starts under the text, ends under it, or spans it. Since e is one
    // past the last position, a field that ends directly left of the text also counts.
    bool overlaps = (t <= s && s < u) || (t <= e && e < u) || (s < t && e >= u);
    if (!overlaps) continue;
    int distance = below ? field.row - row : row - field.row;
    // A positive distance excludes the text's own row and the rows on the wrong side. On a tie the
    // earlier field in the table stays.
    if (distance > 0 && (best < 0 || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int Get_5250_field_row(int session, int index) {
  const Screen5250* screen = Get_5250_screen(session);
  return Valid_index(screen, index) ? screen->fields[index].row + 1 : 0;
}

int Get_5250_field_column(int session, int index) {
  const Screen5250* screen = Get_5250_screen(session);
  return Valid_index(screen, index) ? screen->fields[index].column + 1 : 0;
}

int Get_5250_field_length(int session, int index) {
  const Screen5250* screen = Get_5250_screen(session);
  return Valid_index(screen, index) ? screen->fields[index].length : 0;
}

// Replaces the whole content: the data positions are zeroed and the text is cut to fit, so a null
// or empty text erases the field. The sign position of a signed numeric field is left as it was.
int Put_5250_field_text(int session, int index, const char* text) {
  Screen5250* screen = Get_5250_screen(session);
  if (!Valid_index(screen, index)) return 0;
  Field5250& field = screen->fields[index];
  int start = Field_5250_start(screen, field);
  int size = Field_5250_data_length(field);
  // Without this cap a field reaching past the plane would let the memset run into the field table
  // that follows it in the record.
  if (size > Field_5250_span(screen, field)) size = Field_5250_span(screen, field);
  memset(screen->plane + start, 0, static_cast<size_t>(size));
  for (int i = 0; text && text[i] && i < size; ++i) {
    BYTE c = static_cast<BYTE>(text[i]);
    screen->plane[start + i] = (field.ffw & kFfwMonocase) ? Fold(c) : c;
  }
  // The field's modified bit and the screen's master flag are set together, even when the new text
  // equals the old.
  field.ffw |= kFfwModified;
  screen->master_mdt = 1;
  if (index == screen->current_field_index) screen->current_field_changed = 1;
  return 1;
}

int Erase_5250_field_at(int session, int row, int column, int move) {
  Screen5250* screen = Get_5250_screen(session);
  // The search takes 1-based coordinates while this function gets 0-based ones. A missing screen
  // also gives -1 here.
  int index = Find_5250_field_at(session, row + 1, column + 1);
  if (!screen || index < 0) return 0;
  Put_5250_field_text(session, index, "");
  if (move) {
    const Field5250& field = screen->fields[index];
    // The displayed cursor and the record's cursor are separate and are both moved; the relocation
    // below reads the record's.
    Set_cursor_position(field.row, field.column);
    screen->cursor_row = field.row;
    screen->cursor_column = field.column;
    Locate_5250_cursor_field(screen);
  }
  return 1;
}

// Compares raw display bytes: case matters, and an empty position (0) does not match a blank. A
// length of 0 matches at any position inside the plane.
int Screen_text_matches_5250(int session, const char* text, int length, int row, int column) {
  const Screen5250* screen = Get_5250_screen(session);
  if (!screen || !text || length < 0 || row < 0 || column < 0) return 0;
  int start = row * Get_5250_columns(screen) + column;
  if (start + length > kPlaneSize5250) return 0;
  return memcmp(screen->plane + start, text, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

void Move_5250_to_nearest_field(Screen5250* screen, int backward) {
  if (!screen || screen->field_count == 0) return;
  const int count = screen->field_count;
  int cursor = screen->cursor_row * Get_5250_columns(screen) + screen->cursor_column;
  int next = 0;
  while (next < count && Field_5250_start(screen, screen->fields[next]) < cursor) ++next;
  bool found = next < count;

  // Steps from an entry to the next input field in the given direction,
  // wrapping at both ends; coming back to the entry means there is none.
  int from;
  int step;
  if (backward) {
    from = found ? next : 0;
    // Adding count - 1 modulo count steps back by one without a negative index: with 4 fields, 2
    // becomes (2 + 3) % 4 = 1. Starting from next makes the field before it the first candidate.
    step = count - 1;
  } else {
    // Starts one entry early so that next itself is tried first; a field starting exactly at the
    // cursor therefore qualifies. With 4 fields and next = 2 the order is 2, 3, 0. When no field
    // follows the cursor, the search begins at field 0.
    from = found ? (next + count - 1) % count : count - 1;
    step = 1;
  }
  int target = -1;
  for (int index = (from + step) % count; index != from; index = (index + step) % count) {
    if (!(screen->fields[index].ffw & kFfwBypass)) {
      target = index;
      break;
    }
  }
  if (target < 0) {
    screen->in_input_field = 0;
    return;
  }
  const Field5250& field = screen->fields[target];
  int position = Field_5250_start(screen, field);
  // Right-to-left entry begins at the field's last position, so the cursor goes there.
  if (Is_5250_right_to_left_field(screen->session, field)) position += field.length - 1;
  int columns = Get_5250_columns(screen);
  screen->cursor_row = static_cast<WORD>(position / columns);
  screen->cursor_column = static_cast<WORD>(position % columns);
  screen->current_field_index = static_cast<WORD>(target);
  // Recomputes the field index and offset from the new cursor, and updates the RFID hook and the
  // scanner. Only the record's cursor has moved; Set_cursor_position is not called here.
  Locate_5250_cursor_field(screen);
}
