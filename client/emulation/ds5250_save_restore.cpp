// Save Screen and Restore Screen. The saved screen is the client's own
// format and goes to the host as opaque data; when it comes back it is
// host data like any other and is checked before it is used: the state
// block's addresses are never taken back, and every count, address and
// field entry has to fit the screen.
#include <cstring>

#include "client/emulation/ds5250_internal.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr BYTE kEscape = 0x04;
constexpr BYTE kRestoreCommand = 0x12;
constexpr BYTE kCountByte = 0x02;
constexpr BYTE kRunStart = 0x11;
constexpr BYTE kFieldsStart = 0x1D;
constexpr BYTE kEscapeByte = 0xFE;
constexpr int kFieldEntrySize = 8;
// The longest saved screen before escaping: command bytes, state block,
// a plane that is one run, the field table and the closing byte.
constexpr int kSavedScreenMax = 3 + kSaveStateBlockSize5250 + 3 + kPlaneSize5250 + 1 +
                                kFieldEntrySize * kMaxFields5250 + 1;
// Escaping at most doubles it.
BYTE g_saveBuffer[kRecordHeaderSize5250 + 2 * kSavedScreenMax];

// Progress inside a phase of the restore (restore_hold_length counts the
// bytes of the item being collected).
enum RestoreItem { kItemCountByte = -1 };

void Put16(BYTE* p, int value) {
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
}

void Put32(BYTE* p, DWORD value) {
  Put16(p, static_cast<int>(value & 0xFFFF));
  Put16(p + 2, static_cast<int>(value >> 16));
}

WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Get32(const BYTE* p) { return Get16(p) | (static_cast<DWORD>(Get16(p + 2)) << 16); }

// The screen state block; addresses go out as 0.
void Write_state_block(const Screen5250* s, BYTE* b) {
  memset(b, 0, kSaveStateBlockSize5250);
  Put16(b + 0, s->session);
  b[2] = s->control_char_2;
  Put32(b + 8, s->keyboard_state);
  Put32(b + 12, s->read_type);
  b[16] = s->soh_byte_2;
  b[17] = s->resequence_start;
  b[18] = s->error_row;
  memcpy(b + 19, s->command_key_switches, 3);
  b[22] = s->error_row_given;
  Put16(b + 26, s->user_error);
  Put16(b + 28, s->current_field_index);
  Put16(b + 30, s->cursor_row);
  Put16(b + 32, s->cursor_column);
  Put16(b + 34, s->insert_cursor_row);
  Put16(b + 36, s->insert_cursor_column);
  Put16(b + 38, s->saved_cursor_row);
  Put16(b + 40, s->saved_cursor_column);
  Put16(b + 42, s->input_field_count);
  Put16(b + 44, s->id_field_count);
  Put16(b + 46, s->field_count);
  Put16(b + 48, s->offset_in_field);
  const BYTE flags[11] = {s->error_state,     s->sysreq_state,        s->message_state,
                          s->master_mdt,      s->alarm_request,       s->insert_mode,
                          s->error_help_requested, s->in_input_field, s->current_field_changed,
                          s->wrapped,         s->wide};
  memcpy(b + 50, flags, sizeof flags);
  memcpy(b + 72, s->saved_error_line, kErrorLineSize5250);
  memcpy(b + 204, s->negative_response, 4);
  Put32(b + 212, s->typeahead_count);
  Put32(b + 216, s->typeahead_capacity);
}

// A row and column pair of the state block, kept only inside the screen.
void Take_position(const BYTE* p, int rows, int columns, WORD* row, WORD* column) {
  WORD r = Get16(p);
  WORD c = Get16(p + 2);
  bool inside = r < rows && c < columns;
  *row = inside ? r : 0;
  *column = inside ? c : 0;
}

// Takes the state block into the screen; false when it cannot describe a
// screen of this client.
bool Apply_state_block(Screen5250* s, DataStream5250* ds, const BYTE* b) {
  WORD fieldCount = Get16(b + 46);
  if (fieldCount > kMaxFields5250) {
    Log5250(LOG_WARNING, "Restore screen field count %d is too large", fieldCount);
    return false;
  }
  s->wide = b[60] ? 1 : 0;
  const int rows = Get_5250_rows(s);
  const int columns = Get_5250_columns(s);
  s->control_char_2 = b[2];
  DWORD keyboard = Get32(b + 8);
  s->keyboard_state = keyboard == kKeyboardUnlocked ? kKeyboardUnlocked : kKeyboardLocked;
  DWORD readType = Get32(b + 12);
  s->read_type = readType <= kReadScreen ? readType : kReadNone;
  s->soh_byte_2 = b[16];
  s->resequence_start = b[17];
  // The error row may lie below a short screen (it falls back when used).
  s->error_row = b[18] < kMaxRows5250 ? b[18] : static_cast<BYTE>(kMaxRows5250 - 1);
  memcpy(s->command_key_switches, b + 19, 3);
  s->error_row_given = b[22] ? 1 : 0;
  s->user_error = Get16(b + 26);
  s->current_field_index = Get16(b + 28);
  Take_position(b + 30, rows, columns, &s->cursor_row, &s->cursor_column);
  Take_position(b + 34, rows, columns, &s->insert_cursor_row, &s->insert_cursor_column);
  Take_position(b + 38, rows, columns, &s->saved_cursor_row, &s->saved_cursor_column);
  s->offset_in_field = Get16(b + 48);
  BYTE* flags[11] = {&s->error_state,     &s->sysreq_state,        &s->message_state,
                     &s->master_mdt,      &s->alarm_request,       &s->insert_mode,
                     &s->error_help_requested, &s->in_input_field, &s->current_field_changed,
                     &s->wrapped,         &s->wide};
  for (int i = 0; i < 11; ++i) *flags[i] = b[50 + i] ? 1 : 0;
  memcpy(s->saved_error_line, b + 72, kErrorLineSize5250);
  memcpy(s->negative_response, b + 204, 4);
  // Session index and type-ahead buffer stay the session's own; the write
  // position follows the cursor.
  s->write_position = s->cursor_row * columns + s->cursor_column;
  s->field_count = 0;
  s->input_field_count = 0;
  s->id_field_count = 0;
  ds->restore_field_count = fieldCount;
  return true;
}

// The field entry in restore_hold, checked against the screen and the
// entries before it.
bool Take_field_entry(Screen5250* s, const BYTE* e) {
  Field5250 field;
  field.row = e[0];
  field.column = e[1];
  field.length = Get16(e + 2);
  field.ffw = Get16(e + 4);
  field.resequence = e[6];
  field.id_flags = e[7];
  const int columns = Get_5250_columns(s);
  if (field.row >= Get_5250_rows(s) || field.column >= columns || field.length == 0) return false;
  const int start = field.row * columns + field.column;
  if (start + field.length > Get_5250_screen_size(s)) return false;
  if (s->field_count > 0) {
    const Field5250& last = s->fields[s->field_count - 1];
    if (start < Field_5250_start(s, last) + last.length) return false;
  }
  s->fields[s->field_count++] = field;
  return true;
}

// Counts and the current field re-derived from the restored table.
void Settle_restored_screen(Screen5250* s) {
  s->input_field_count = 0;
  s->id_field_count = 0;
  for (int i = 0; i < s->field_count; ++i) {
    if (s->fields[i].id_flags & 1) ++s->id_field_count;
    else if (!(s->fields[i].ffw & kFfwBypass)) ++s->input_field_count;
  }
  if (s->current_field_index >= s->field_count) s->current_field_index = 0;
  if (s->field_count == 0 || s->offset_in_field >= s->fields[s->current_field_index].length)
    s->offset_in_field = 0;
}

void Clear_restore_progress(DataStream5250* ds) {
  ds->restore_started = 0;
  ds->restoring_display = 0;
  ds->restoring_fields = 0;
  ds->restore_hold_length = 0;
  ds->restore_pending_fe = 0;
  ds->fields_restored = 0;
  ds->restore_field_count = 0;
}

void Abandon_restore(Screen5250* s, DataStream5250* ds) {
  s->message_state = 0;
  Process_5250_clear_unit(s, s->wide);
  Clear_restore_progress(ds);
  ds->discard = 0;
}

void Finish_restore(Screen5250* s, DataStream5250* ds) {
  Settle_restored_screen(s);
  Clear_restore_progress(ds);
}

// One unescaped byte of the saved screen. Returns false when the restore
// has ended (complete or abandoned).
bool Restore_byte(Screen5250* s, DataStream5250* ds, BYTE byte) {
  if (!ds->restoring_display && !ds->restoring_fields) {
    if (ds->restore_hold_length == kItemCountByte) {
      ds->restore_hold_length = 0;
      return true;
    }
    ds->restore_hold[ds->restore_hold_length++] = byte;
    if (ds->restore_hold_length < kSaveStateBlockSize5250) return true;
    ds->restore_hold_length = 0;
    if (!Apply_state_block(s, ds, ds->restore_hold)) {
      Abandon_restore(s, ds);
      return false;
    }
    ds->restoring_display = 1;
    memset(s->plane, 0, sizeof s->plane);
    ds->restore_write_position = 0;
    return true;
  }

  if (ds->restoring_display) {
    if (ds->restore_hold_length > 0) {
      ds->restore_hold[ds->restore_hold_length++] = byte;
      if (ds->restore_hold_length < 3) return true;
      ds->restore_hold_length = 0;
      const int row = ds->restore_hold[1];
      const int column = ds->restore_hold[2];
      if (row < Get_5250_rows(s) && column < Get_5250_columns(s)) {
        ds->restore_write_position = row * Get_5250_columns(s) + column;
        Log5250(LOG_VERBOSE, "Restore screen SBA - new row,col: (%d,%d)", row, column);
        return true;
      }
      Log5250(LOG_WARNING, "Invalid restore screen SBA - row,col: (%d,%d)", row, column);
      Abandon_restore(s, ds);
      return false;
    }
    if (byte == kRunStart) {
      ds->restore_hold[0] = byte;
      ds->restore_hold_length = 1;
    } else if (byte == kFieldsStart) {
      Log5250(LOG_VERBOSE, "Restore screen field data encountered");
      ds->restoring_display = 0;
      ds->restoring_fields = 1;
      ds->fields_restored = 0;
    } else if (ds->restore_write_position < Get_5250_screen_size(s)) {
      s->plane[ds->restore_write_position++] = byte;
    }
    return true;
  }

  if (ds->fields_restored < ds->restore_field_count) {
    ds->restore_hold[ds->restore_hold_length++] = byte;
    if (ds->restore_hold_length < kFieldEntrySize) return true;
    ds->restore_hold_length = 0;
    if (!Take_field_entry(s, ds->restore_hold)) {
      Log5250(LOG_WARNING, "Invalid restore screen field entry %d", ds->fields_restored + 1);
      Abandon_restore(s, ds);
      return false;
    }
    ++ds->fields_restored;
    if (ds->fields_restored == ds->restore_field_count)
      Log5250(LOG_VERBOSE, "Restore field info - fields %d-%d", 1, ds->fields_restored);
    return true;
  }
  if (byte == kEscape) Log5250(LOG_VERBOSE, "Restore screen complete");
  else Log5250(LOG_WARNING, "Restore screen data did not end with its closing byte");
  Finish_restore(s, ds);
  return false;
}

}  // namespace

bool Escape_5250_saved_screen(BYTE* data, int* length, int capacity) {
  int extra = 0;
  for (int i = 0; i < *length; ++i) {
    if (data[i] == 0xFF || data[i] == kEscapeByte) ++extra;
  }
  if (*length + extra > capacity) return false;
  int to = *length + extra;
  for (int from = *length - 1; from >= 0; --from) {
    BYTE byte = data[from];
    if (byte == 0xFF) {
      data[--to] = 0x00;
      data[--to] = kEscapeByte;
    } else if (byte == kEscapeByte) {
      data[--to] = kEscapeByte;
      data[--to] = kEscapeByte;
    } else {
      data[--to] = byte;
    }
  }
  *length += extra;
  return true;
}

void Unescape_5250_saved_screen(BYTE* data, int* length, bool* trailingEscape) {
  int to = 0;
  *trailingEscape = false;
  for (int from = 0; from < *length; ++from) {
    if (data[from] != kEscapeByte) {
      data[to++] = data[from];
    } else if (from + 1 == *length) {
      *trailingEscape = true;
    } else {
      data[to++] = data[from + 1] == 0x00 ? 0xFF : kEscapeByte;
      ++from;
    }
  }
  *length = to;
}

int Build_5250_saved_screen(const Screen5250* screen, BYTE* out, int size) {
  if (size < kSavedScreenMax) return -1;
  int at = 0;
  out[at++] = kEscape;
  out[at++] = kRestoreCommand;
  out[at++] = kCountByte;
  Write_state_block(screen, out + at);
  at += kSaveStateBlockSize5250;

  // Runs of plane bytes behind a 0-based address; a run ends at the third
  // empty position in a row. Bytes that would read as a run address or the
  // start of the field table cannot be carried and stay empty.
  const int columns = Get_5250_columns(screen);
  const int screenSize = Get_5250_screen_size(screen);
  bool inRun = false;
  int zeros = 0;
  for (int position = 0; position < screenSize; ++position) {
    BYTE byte = screen->plane[position];
    if (byte == kRunStart || byte == kFieldsStart) byte = 0;
    if (!inRun) {
      if (!byte) continue;
      out[at++] = kRunStart;
      out[at++] = static_cast<BYTE>(position / columns);
      out[at++] = static_cast<BYTE>(position % columns);
      inRun = true;
      zeros = 0;
    }
    if (byte) {
      zeros = 0;
      out[at++] = byte;
    } else if (++zeros == 3) {
      at -= 2;
      inRun = false;
    } else {
      out[at++] = 0;
    }
  }
  if (inRun) at -= zeros;

  out[at++] = kFieldsStart;
  for (int i = 0; i < screen->field_count; ++i) {
    const Field5250& field = screen->fields[i];
    out[at++] = field.row;
    out[at++] = field.column;
    Put16(out + at, field.length);
    Put16(out + at + 2, field.ffw);
    at += 4;
    out[at++] = field.resequence;
    out[at++] = field.id_flags;
  }
  out[at++] = kEscape;
  return at;
}

void Save_5250_screen(int session) {
  Log5250(LOG_VERBOSE, "All Global buffers in use -- Sending entire buffer");
  Send_5250_saved_screen(session);
}

void Send_5250_saved_screen(int session) {
  Screen5250* screen = Get_5250_screen(session);
  if (!screen) return;
  // Escaped, a saved screen can outgrow the shared send buffer; it is built
  // in a buffer of its own that always holds it.
  BYTE* data = g_saveBuffer + kRecordHeaderSize5250;
  const int capacity = static_cast<int>(sizeof g_saveBuffer) - kRecordHeaderSize5250;
  int length = Build_5250_saved_screen(screen, data, capacity);
  if (length < 0 || !Escape_5250_saved_screen(data, &length, capacity)) {
    Log5250(LOG_WARNING, "Saved screen does not fit; not sent");
    return;
  }
  Log5250(LOG_VERBOSE, "Sending compressed save screen data to the host");
  Send_5250_record(screen, g_saveBuffer, length);
}

void Begin_5250_restore_screen(int session, int commandPosition) {
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!ds || !ds->data) return;
  Clear_restore_progress(ds);
  int from = commandPosition + 3;
  if (from > ds->data_length) {
    // The count byte comes with the next part of the record.
    ds->restore_hold_length = kItemCountByte;
    from = ds->data_length;
  }
  Restore_5250_screen(session, ds->data + from, ds->data_length - from);
}

void Restore_5250_screen(int session, const BYTE* data, int length) {
  Screen5250* screen = Get_5250_screen(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!screen || !ds) return;
  if (!ds->restore_started) {
    Log5250(LOG_VERBOSE, "Restore compressed screen");
  } else {
    Log5250(LOG_VERBOSE, ds->restoring_fields    ? " Restoring fields"
                         : ds->restoring_display ? " Restoring display"
                                                 : " Restoring screen");
  }
  ds->restore_started = 1;
  for (int i = 0; i < length; ++i) {
    BYTE byte = data[i];
    if (ds->restore_pending_fe) {
      ds->restore_pending_fe = 0;
      byte = byte == 0x00 ? 0xFF : kEscapeByte;
    } else if (byte == kEscapeByte) {
      ds->restore_pending_fe = 1;
      continue;
    }
    if (!Restore_byte(screen, ds, byte)) {
      if (i + 1 < length) Log5250(LOG_VERBOSE, "%d bytes after the saved screen ignored", length - i - 1);
      return;
    }
  }
}

void End_5250_restore(int session) {
  Screen5250* screen = Get_5250_screen(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!screen || !ds || !ds->restore_started) return;
  if (ds->restoring_display || ds->restoring_fields) {
    Log5250(LOG_WARNING, "Restore screen incomplete at the end of its record; %d fields restored",
            ds->fields_restored);
    Finish_restore(screen, ds);
    return;
  }
  Log5250(LOG_WARNING, "Restore screen incomplete at the end of its record; screen unchanged");
  Clear_restore_progress(ds);
}
