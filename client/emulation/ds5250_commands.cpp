// The commands and orders of a 5250 record body: the command loop, the
// Write to Display orders, the format table and the screen commands.
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250_internal.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/translation_tables.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

// A slot is null until Init_5250_data_stream_layer fills it and again after the shutdown, so code
// that takes a session number from outside has to test the result of Get_5250_data_stream.
DataStream5250* g_streams[kMaxSessions];
// Held apart from DataStream5250, which comes from calloc and goes through free, so nothing inside
// it is constructed or destroyed. The shutdown releases these one by one.
TextPairs g_textPairs[kMaxSessions];

// Starts a command when it stands between orders or text. Both the order loop and a run of text
// stop at it and leave it unread for Process_5250_commands.
constexpr BYTE kEscape = 0x04;
constexpr BYTE kDup = 0x1C;
// A host value: it goes through e2a before it is stored in the plane.
constexpr BYTE kAttributeNormal = 0x20;
// Four zero bytes in Screen5250::negative_response mean that nothing is pending, so a response
// code needs at least one non-zero byte to be noticed.
constexpr BYTE kNegativeResponse[4] = {0x10, 0x03, 0x01, 0x01};
constexpr int kRecordSize = 1084;
// The whole-screen input field of a new session: FFW 0x4000, attribute
// 0x20, 1918 positions.
constexpr BYTE kStartField[] = {0x1D, 0x40, 0x00, 0x20, 0x07, 0x7E};

// Orders inside a Write to Display.
constexpr BYTE kOrderStartOfHeader = 0x01;
constexpr BYTE kOrderRepeatToAddress = 0x02;
constexpr BYTE kOrderSetBufferAddress = 0x11;
constexpr BYTE kOrderInsertCursor = 0x13;
constexpr BYTE kOrderMoveCursor = 0x14;
constexpr BYTE kOrderStartOfField = 0x1D;

// The result is used without a null test, so the screen must belong to a session whose stream
// exists.
DataStream5250* Stream_of(const Screen5250* screen) { return Get_5250_data_stream(screen->session); }

// Start of Field on a screen of `size` positions and `columns`; returns the
// bytes it took.
int Start_of_field(Screen5250* screen, DataStream5250* ds, int size, int columns, const BYTE* order,
                   int length);

// A byte of a Write to Display body that is written, not an order: it ends
// a run of text.
bool Is_5250_text_byte(BYTE byte) {
  // This list and the cases of Process_5250_wtd_orders must agree. A byte that is refused here but
  // has no case there reaches Write_5250_display_run, which returns the same offset, and the order
  // loop would never move on. An order with a case but missing here would be swallowed by the text
  // in front of it.
  switch (byte) {
    case kEscape:
    case kOrderStartOfHeader:
    case kOrderRepeatToAddress:
    case kOrderSetBufferAddress:
    case kOrderInsertCursor:
    case kOrderMoveCursor:
    case kOrderStartOfField:
      return false;
    default:
      return true;
  }
}

// Takes the display bytes from `i` up to the next order and writes them
// from the write position; bytes past the screen's last position are read
// and dropped. Returns where the next order starts.
// `pairs`: the stream's text pairs, or null.
int Write_5250_display_run(Screen5250* screen, DataStream5250* ds, const BYTE* pairs, int size, const BYTE* data,
                           int i, int end) {
  // Locals, since a byte store could otherwise alias every field read.
  const BYTE* const e2a = ds->e2a;
  BYTE* const plane = screen->plane;
  // The loops move this copy, and it goes back into the screen at the end of the function. A new
  // return inside the loops would have to store it first.
  int at = screen->write_position;
  // Wrapped means that the last position has been written and no order has set a new address
  // since. There is no place left for the text, but it must still be passed over to find the next
  // order.
  if (screen->wrapped || at >= size) {
    while (i < end && Is_5250_text_byte(data[i])) ++i;
    return i;
  }
  bool full = false;
  while (i < end && !full) {
    if (!ds->shift_out) {
      // Plain text outside a double-byte run, the common case: until a
      // control byte or the last position.
      const int stop = i + (end - i < size - at ? end - i : size - at);
      // The run ends at the smaller of the bytes left and the positions left. With 50 bytes at
      // position 1900 of a 1920-position screen, stop is i + 20, and the other 30 bytes are passed
      // over after the loop.
      int n = i;
      for (;;) {
        // The table takes the bytes up to the next control byte; 0x1F among
        // them is written as the normal attribute and the run goes on.
        const int took = Translate_text_run(e2a, pairs, data + n, plane + at, stop - n, 0x20);
        n += took;
        at += took;
        if (n == stop || data[n] != 0x1F) break;
        // The offsets n and at advance in step, so n being below stop means that at is still below
        // size and this store fits.
        plane[at++] = e2a[kAttributeNormal];
        ++n;
      }
      i = n;
      // A run that fills the screen leaves at one past the end. It steps back to the last
      // position, and the wrapped flag then tells that this position is already taken.
      if (at == size) {
        at = size - 1;
        full = true;
        break;
      }
      if (i == end) break;
    }
    // Outside a double-byte run this is a byte at which the table stopped. Inside one, each byte
    // comes through here singly, and a 0x1F is stored as plain 0x20 because Display_byte_5250 does
    // not translate there.
    const BYTE byte = data[i] == 0x1F ? kAttributeNormal : data[i];
    if (!Is_5250_text_byte(byte)) break;
    ++i;
    BYTE stored;
    // A refused byte has been consumed but takes no screen position, so the next one lands where
    // it would have stood.
    if (!Display_byte_5250(ds, byte, &stored)) continue;
    plane[at] = stored;
    if (at == size - 1) {
      full = true;
    } else {
      ++at;
    }
  }
  if (full) {
    screen->wrapped = 1;
    while (i < end && Is_5250_text_byte(data[i])) ++i;
  }
  screen->write_position = at;
  return i;
}

// Row and column are 0-based here, so callers take 1 off the values of the wire first. Row 1,
// column 0 on 80 columns is position 80.
int Position_of(const Screen5250* screen, int row, int column) {
  return row * Get_5250_columns(screen) + column;
}

// The Start of Header values and the field table back to a new format.
void Reset_format_table(Screen5250* screen) {
  screen->resequence_start = 0;
  screen->error_row = Configured_error_row_5250(screen);
  screen->error_row_given = 0;
  memset(screen->command_key_switches, 0, sizeof screen->command_key_switches);
  // The entries in fields keep their old contents; the count alone says which of them are valid.
  screen->field_count = 0;
  screen->input_field_count = 0;
  screen->id_field_count = 0;
  screen->current_field_index = 0;
  screen->insert_cursor_row = 0;
  screen->insert_cursor_column = 0;
  screen->master_mdt = 0;
}

// A new format, with the keyboard locked until the host unlocks it.
void Reset_format(Screen5250* screen) {
  // The plane, the cursor and the write position stay as they are. Start of Header calls
  // Reset_format_table directly instead, so it leaves the keyboard, the insert mode and the user
  // error alone.
  screen->keyboard_state = kKeyboardLocked;
  screen->alarm_request = 0;
  screen->user_error = kNoUserError;
  screen->insert_mode = 0;
  Reset_format_table(screen);
}

// Fills with 0x00, not with blanks, and does not touch the field's flags; clearing the modified
// flag is up to the caller.
void Null_field(Screen5250* screen, const Field5250& field) {
  memset(screen->plane + Field_5250_start(screen, field), 0,
         static_cast<size_t>(Field_5250_span(screen, field)));
}

// A row and column of the wire (1-based) inside the screen.
bool Valid_address(int rows, int columns, int row, int column) {
  // Refusing 0 matters because callers subtract 1 and store the result in unsigned fields, where
  // it would become a huge row or column.
  return row >= 1 && row <= rows && column >= 1 && column <= columns;
}
// A Set Buffer Address to a valid row and column (1-based).
void Place_write_position(Screen5250* screen, int columns, int row, int column) {
  // The caller has checked the address. Row 2, column 1 on 80 columns gives 1 * 80 + 0 = 80.
  screen->write_position = (row - 1) * columns + column - 1;
  // Lets text be written again after an earlier run has reached the end of the screen.
  screen->wrapped = 0;
  Log5250(LOG_VERBOSE, "SBA order processed, pos:(%d,%d)", row, column);
}

bool Valid_address(const Screen5250* screen, int row, int column) {
  return Valid_address(Get_5250_rows(screen), Get_5250_columns(screen), row, column);
}

// The 0-based row and column of an Insert Cursor or Move Cursor order,
// taken only when they name a place on the screen.
void Take_cursor_address(const Screen5250* screen, const BYTE* order, WORD* row, WORD* column,
                         const char* name) {
  // The pointer stands on the order byte, so row and column are the two bytes behind it. A bad
  // address leaves the earlier values in place, and the caller still steps over all three bytes.
  if (!Valid_address(screen, order[1], order[2])) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_5250, "Invalid %s address (%d,%d) ignored", name, order[1],
               order[2]);
    return;
  }
  *row = static_cast<WORD>(order[1] - 1);
  *column = static_cast<WORD>(order[2] - 1);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_5250, "%s Order Processed", name);
}

// Keeps the bytes from `from` to the end of the body for the next one.
void Keep_rest_of_body(DataStream5250* ds, int from) {
  // The offset must be the start of a whole command or order, because the next body is appended to
  // these bytes and parsing starts again at the first of them.
  Save_5250_packet_data(ds, ds->data + from, ds->data_length - from);
}

bool Is_last_in_body(const DataStream5250* ds, int position) { return position >= ds->data_length; }

void Set_negative_response(Screen5250* screen) {
  memcpy(screen->negative_response, kNegativeResponse, sizeof kNegativeResponse);
}

bool Negative_response_pending(const Screen5250* screen) {
  static constexpr BYTE kNone[4] = {};
  return memcmp(screen->negative_response, kNone, sizeof kNone) != 0;
}

// Finishes the command before the next one starts.
void Finish_previous_command(DataStream5250* ds, Screen5250* screen) {
  // Control character 2 of a Write to Display waits until here because unlocking the keyboard also
  // places the cursor, and the orders in between may set its address. After 04 11 00 08 and then
  // 13 05 0A, the next escape puts the cursor at row 5, column 10. If the body ends first,
  // cc2_pending stays set when Process_5250_commands returns.
  ds->write_pending = 0;
  if (ds->cc2_pending) {
    ds->cc2_pending = 0;
    Process_5250_control_char_2(screen);
  }
  if (ds->error_line_write_active) Write_5250_error_line(ds, screen);
}

// Bytes that a command needs after its command byte.
int Command_operand_count(BYTE command) {
  // The command loop reads these operands without further length tests, so a new command with
  // fixed operands has to be listed here. Command 0xF3 counts as 0 because its length varies and
  // Process_5250_wsf is given the number of bytes left.
  switch (command) {
    case 0x11:
    case 0x42:
    case 0x52:
      return 2;
    case 0x23:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// Returns how many sessions can be used. A repeated call keeps the streams that exist and creates
// the others.
int Init_5250_data_stream_layer(int sessionCount) {
  if (sessionCount > kMaxSessions) sessionCount = kMaxSessions;
  for (int session = 0; session < sessionCount; ++session) {
    if (g_streams[session]) continue;
    // The zeroed memory is relied on: saved_data and joined must start as null and tables_built as
    // 0.
    DataStream5250* ds = static_cast<DataStream5250*>(calloc(1, sizeof(DataStream5250)));
    if (!ds) {
      Log5250(LOG_WARNING, "Error during malloc of session ds 5250 strucuture");
      Log5250(LOG_INFO, "Maximum sessions reduced to %d", session);
      // Sessions below this one keep their streams. If the allocation fails for session 3,
      // sessions 0 to 2 remain and 3 is returned.
      g_nSessionCount = session;
      return session;
    }
    ds->session = session;
    ds->record_size = kRecordSize;
    g_streams[session] = ds;
  }
  return sessionCount;
}

void Shutdown_5250_data_stream_layer() {
  for (TextPairs& pairs : g_textPairs) pairs.Release();
  // The loop variable is a reference to the slot itself, so setting it to null empties the table
  // and a later Init_5250_data_stream_layer can fill it again.
  for (DataStream5250*& ds : g_streams) {
    if (!ds) continue;
    free(ds->saved_data);
    free(ds->joined);
    free(ds);
    ds = nullptr;
  }
  Log5250(LOG_VERBOSE, "Shutdown the 5250 data stream layer");
}

// Takes any number: one outside the table gives null, just like a session without a stream.
DataStream5250* Get_5250_data_stream(int session) {
  return session >= 0 && session < kMaxSessions ? g_streams[session] : nullptr;
}

void Update_5250_translation_tables(int session) {
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!ds) return;
  DWORD serverCodePage = Get_server_code_page(session);
  // The tables are rebuilt only when the server code page has changed. The tables_built flag is
  // needed as well, since a zeroed stream would otherwise look as if it had been built for code
  // page 0.
  if (ds->tables_built && serverCodePage == ds->table_code_page) return;
  ds->table_code_page = Build_session_translation_tables(session, ds->e2a, g_abBaseE2A, ds->a2e,
                                                         g_abBaseA2E, ds->e2a_flags,
                                                         ds->a2e_flags);
  ds->tables_built = 1;
  // Has to follow the build, because it passes the display value of the normal attribute out of
  // the new table.
  Set_attribute_byte_range(ds->e2a[kAttributeNormal]);
}

// Without a stream there is no table, and the byte comes back unchanged; Display_to_host_5250 does
// the same in the other direction.
BYTE Host_to_display_5250(int session, BYTE host) {
  const DataStream5250* ds = Get_5250_data_stream(session);
  return ds ? ds->e2a[host] : host;
}

BYTE Display_to_host_5250(int session, BYTE display) {
  const DataStream5250* ds = Get_5250_data_stream(session);
  return ds ? ds->a2e[display] : display;
}

void Reset_5250_stream_state(int session) {
  DataStream5250* ds = Get_5250_data_stream(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!ds || !screen) return;
  Update_5250_translation_tables(session);
  // Must be cleared before Process_5250_clear_unit, which refuses to work while a message state is
  // set.
  screen->message_state = 0;
  screen->error_state = 0;
  Process_5250_clear_unit(screen, 0);
  screen->cursor_row = 0;
  screen->cursor_column = 0;
  // Clear Unit leaves the write position at 1, but the attribute of the start field belongs at
  // position 0.
  screen->write_position = 0;
  // On 1920 positions the attribute goes to 0, the 1918 data positions are 1 to 1918, and the
  // closing attribute lands on 1919, the last place.
  Process_5250_start_of_field(screen, kStartField, sizeof kStartField);
  screen->user_error = kNoUserError;
  screen->resequence_start = 0;
  screen->error_row = Configured_error_row_5250(screen);
  if (SessionRecord* record = Get_session_record(session)) record->message_waiting = 0;
  ds->start_flag = 1;
  ds->write_pending = 0;
  ds->cc2_pending = 0;
  ds->error_line_write_active = 0;
  ds->discard = 0;
  // Bytes kept from a split record would otherwise be put in front of the first body of the new
  // state.
  free(ds->saved_data);
  ds->saved_data = nullptr;
  ds->saved_data_length = 0;
  // While this flag is set, Process_5250_commands hands each body to Restore_5250_screen instead
  // of reading commands.
  ds->restore_started = 0;
  ds->restoring_display = 0;
  ds->restoring_fields = 0;
  ds->fields_restored = 0;
  ds->restore_hold_length = 0;
  ds->restore_pending_fe = 0;
  memset(screen->negative_response, 0, sizeof screen->negative_response);
  // Comes last because it depends on the state set above: with no error cursor in force and the
  // insert cursor address back at zero, the cursor goes by the start field.
  Place_5250_insert_cursor(session);
}

// The body has to stay valid only during this call. The stream points into it while parsing, and
// whatever must outlive the call is copied by Save_5250_packet_data.
void Parse_5250_data(int session, const BYTE* body, int length) {
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!ds || !body || length <= 0) return;
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_5250, "Begin parse of DS5250 packet, length:%d", length);
    Log_line(LOG_VERBOSE, LOGMOD_5250, "Packet data <%02X><%02X>..<%02X>", body[0],
             length > 1 ? body[1] : 0, body[length - 1]);
  }
  if (session == g_nActiveSession) Emulation_services().note_screen_changed_for_reformatter(session);
  Buffer_5250_split_record(ds, body, length);
  Log5250(LOG_VERBOSE, "DS5250 packet to parse, Length %d", ds->data_length);
  Process_5250_commands(session);
  // The data pointer may refer to the joined buffer, so it is dropped together with it.
  ds->data = nullptr;
  ds->data_length = 0;
  free(ds->joined);
  ds->joined = nullptr;
}

void Buffer_5250_split_record(DataStream5250* ds, const BYTE* body, int length) {
  ds->data = body;
  ds->data_length = length;
  // With nothing kept from before, the body is parsed where it lies, without a copy.
  if (!ds->saved_data) return;
  BYTE* joined =
      static_cast<BYTE*>(malloc(static_cast<size_t>(ds->saved_data_length) + length));
  // Without memory the kept bytes are lost and the new body is parsed alone from its first byte.
  if (!joined) {
    Log5250(LOG_WARNING, "Failure on malloc, Buffered 5250 data discarded");
  } else {
    Log5250(LOG_VERBOSE, "Add saved data, Length %d", ds->saved_data_length);
    memcpy(joined, ds->saved_data, static_cast<size_t>(ds->saved_data_length));
    memcpy(joined + ds->saved_data_length, body, static_cast<size_t>(length));
    // Owns the buffer that data now points into; Parse_5250_data frees it once the commands are
    // done.
    ds->joined = joined;
    ds->data = joined;
    ds->data_length = ds->saved_data_length + length;
  }
  // Clearing this before parsing does more than free memory: Process_5250_wtd_orders takes a
  // non-null saved_data as the sign that a Start of Field was cut short in this body.
  free(ds->saved_data);
  ds->saved_data = nullptr;
  ds->saved_data_length = 0;
}

// Replaces what was kept before. Data that is too long or cannot be allocated is logged and not
// kept, and the earlier bytes then stay, since they are freed only after the new copy exists. The
// caller gets no result.
void Save_5250_packet_data(DataStream5250* ds, const BYTE* bytes, int length) {
  if (length <= 0) return;
  if (length > kMaxSavedData5250) {
    Log5250(LOG_WARNING, "Unable to save 5250 data -- %d bytes is too much", length);
    return;
  }
  BYTE* saved = static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  if (!saved) {
    Log5250(LOG_WARNING, "Unable to save 5250 data -- Insufficient Memory");
    return;
  }
  Log5250(LOG_VERBOSE, "Saving Packet Data - %d bytes: ", length);
  memcpy(saved, bytes, static_cast<size_t>(length));
  free(ds->saved_data);
  ds->saved_data = saved;
  ds->saved_data_length = length;
}

void Process_5250_commands(int session) {
  DataStream5250* ds = Get_5250_data_stream(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!ds || !screen || !ds->data) return;
  // A restore that has begun takes whole bodies, so none of their bytes may be read as commands.
  if (ds->restore_started) {
    Restore_5250_screen(session, ds->data, ds->data_length);
    return;
  }
  Update_5250_translation_tables(session);

  const BYTE* data = ds->data;
  const int length = ds->data_length;
  int i = 0;
  // Set to false to leave the rest of the body unread, either because part of it was kept or
  // because the command ends the processing.
  bool go = true;
  while (go && i < length) {
    // A byte without an escape belongs to whatever the last command left open. Since write_pending
    // and error_line_write_active live in the stream, the orders or the error text can go on in a
    // following body.
    if (data[i] != kEscape) {
      if (ds->write_pending) {
        go = Process_5250_wtd_orders(session, &i, length);
      } else if (ds->error_line_write_active) {
        if (data[i] == kOrderInsertCursor && length - i < 3) {
          Log5250(LOG_WARNING, "Insufficient bytes received for (IC) Order");
          Keep_rest_of_body(ds, i);
          break;
        }
        if (data[i] == kOrderInsertCursor) {
          // An ignored or invalid address still uses up its three bytes, so that they are not
          // shown as error text.
          if (!ds->error_line_ignored && Valid_address(screen, data[i + 1], data[i + 2])) {
            screen->cursor_row = static_cast<WORD>(data[i + 1] - 1);
            screen->cursor_column = static_cast<WORD>(data[i + 2] - 1);
            // Kept as 0-based values for Place_5250_insert_cursor, which prefers them while the
            // screen is in the error state.
            ds->error_cursor[0] = static_cast<BYTE>(screen->cursor_row);
            ds->error_cursor[1] = static_cast<BYTE>(screen->cursor_column);
            ds->error_cursor_given = 1;
            Log5250(LOG_VERBOSE, "Write error IC found:  Row: %d, Column %d", data[i + 1],
                    data[i + 2]);
          }
          i += 3;
        } else {
          Write_5250_error_text(ds, screen, data[i]);
          ++i;
        }
      } else {
        Log5250(LOG_WARNING, "Unknown Command when NOT writing to display: %d, Offset: %d", data[i],
                i);
        ++i;
      }
      continue;
    }

    // An escape at the very end is kept for its command byte. If one body ends in 04 and the next
    // starts with 11, the joined data begins with 04 11.
    if (i + 1 >= length) {
      Keep_rest_of_body(ds, i);
      break;
    }
    const BYTE command = data[i + 1];
    // Tested before Finish_previous_command, so a command that is cut short leaves the pending
    // write as it was and is taken up whole with the next body.
    if (length - (i + 2) < Command_operand_count(command)) {
      Log5250(LOG_WARNING, "Insufficient bytes received for command %02Xh", command);
      Keep_rest_of_body(ds, i);
      break;
    }
    Finish_previous_command(ds, screen);
    // The offset of the escape, for the cases that must hand on or keep the command from its
    // start.
    const int commandAt = i;
    i += 2;
    switch (command) {
      case 0x02:
        Save_5250_screen(session);
        Log5250(LOG_VERBOSE, "Save Screen Command Handled");
        break;
      case 0x05:
      case 0x12:
        Log5250(LOG_VERBOSE, "Restore Screen Command Handled");
        Begin_5250_restore_screen(session, commandAt);
        go = false;
        break;
      case 0x11:
        // The first control byte acts at once, before the orders write anything. The second is
        // only stored here and waits for the next command.
        Process_5250_control_byte_1(screen, data[i]);
        screen->control_char_2 = data[i + 1];
        i += 2;
        ds->write_pending = 1;
        ds->cc2_pending = 1;
        // A double-byte run left open by an earlier write does not carry over into this one.
        ds->shift_out = 0;
        Log5250(LOG_VERBOSE, "Write to Display Command Processed");
        break;
      case 0x20: {
        const TelnetSession* telnet = Get_telnet_session(session);
        // Without a telnet session the type becomes -1, which fails the range test, and the
        // command is rejected.
        int type = telnet ? telnet->terminal_type_index : -1;
        if (type >= 0 && type <= 2) {
          Process_5250_clear_unit(screen, 1);
          Log5250(LOG_VERBOSE, "Clear Unit Alternate Command Processed");
        } else {
          Log5250(LOG_WARNING, "Clear Unit Alternate Command Rejected");
          Set_negative_response(screen);
          go = false;
        }
        break;
      }
      case 0x21:
        Process_5250_write_error_code(ds, screen);
        break;
      case 0x23:
        Process_5250_roll(screen, data + i);
        i += 3;
        Log5250(LOG_VERBOSE, "Roll Command Handled");
        break;
      case 0x40:
        Process_5250_clear_unit(screen, 0);
        Log5250(LOG_VERBOSE, "Clear Unit Command Processed");
        break;
      case 0x42:
      case 0x52:
        // The first byte may lock the keyboard and the second may unlock it, so their order
        // matters: 20 08 ends up unlocked, while the reverse would leave it locked. No orders
        // follow a read, so the second byte need not wait.
        Process_5250_control_byte_1(screen, data[i]);
        screen->control_char_2 = data[i + 1];
        Process_5250_control_char_2(screen);
        i += 2;
        screen->read_type = command == 0x42 ? kReadInputFields : kReadMdtFields;
        // The host asks for input: its screen is complete and new.
        if (session == g_nActiveSession) g_bNewScreen = 1;
        Process_5250_cmd_passthrough(session);
        Log5250(LOG_VERBOSE, command == 0x42 ? "Read Input Fields Command Processed"
                                             : "Read MDT Command Processed");
        break;
      case 0x50:
        Process_5250_clear_format_table(screen);
        Log5250(LOG_VERBOSE, "Clear Format Table Command Processed");
        break;
      case 0x62:
      case 0x72:
        // The operand offset already stands behind the command, so this accepts the read only when
        // no byte follows. In either case the loop ends.
        if (!Is_last_in_body(ds, i)) {
          Log5250(LOG_WARNING, command == 0x62 ? "Read Screen Command Rejected - Not last in chain"
                                               : "Read Immediate Command Rejected - Not last in chain");
        } else if (command == 0x62) {
          Process_5250_read_screen(screen);
        } else {
          Process_5250_read_immediate(screen);
        }
        go = false;
        break;
      case 0xF3: {
        // A negative result keeps the command from its escape on for the next body; otherwise the
        // result is the number of bytes to step over.
        int used = Process_5250_wsf(screen, data + i, length - i);
        if (used < 0) {
          Keep_rest_of_body(ds, commandAt);
          go = false;
        } else {
          i += used;
        }
        break;
      }
      default:
        Log5250(LOG_WARNING, "Unknown 5250 Command (%02Xh) Received", command);
        Set_negative_response(screen);
        // The length of an unknown command cannot be told, so there is no way to find the next one
        // and the rest of the body is given up.
        ds->discard = 1;
        go = false;
        break;
    }
  }

  Passthrough5250* pt = Get_5250_passthrough(session);
  // Without a pending invite nothing is sent, and the code stays in the screen for a later pass.
  if (Negative_response_pending(screen) && pt && pt->invite_pending) {
    Log5250(LOG_INFO, "Error found - send it to the host");
    BYTE code[4];
    // Copied and cleared before sending, so that one error is answered once.
    memcpy(code, screen->negative_response, sizeof code);
    memset(screen->negative_response, 0, sizeof screen->negative_response);
    Transmit_dspt_response(session, 0, kHeaderFlagError, OPCODE_NOP, code, sizeof code);
    ds->discard = 1;
  }
}

// Reads from *position up to the next escape or the end and moves it there. False means that an
// order was cut off and the body is used up. It does not test the stream or the screen for null;
// Process_5250_commands has done so.
bool Process_5250_wtd_orders(int session, int* position, int end) {
  DataStream5250* ds = Get_5250_data_stream(session);
  Screen5250* screen = Get_5250_screen(session);
  const BYTE* data = ds->data;
  // No order changes the screen's size, so it is asked once.
  const int rows = Get_5250_rows(screen);
  const int columns = Get_5250_columns(screen);
  const BYTE* const pairs = g_textPairs[session].For(ds->e2a);
  int i = *position;
  while (i < end && data[i] != kEscape) {
    const BYTE order = data[i];
    const int left = end - i;
    const char* shortMessage = nullptr;
    switch (order) {
      case kOrderStartOfHeader:
        // The length byte counts the bytes behind itself, so the order takes that many plus 2: 01
        // 07 needs 9 bytes. Testing for 2 first keeps the length byte itself inside the body.
        if (left < 2 || left < data[i + 1] + 2) {
          shortMessage = "Insufficient bytes received for SOH order";
          break;
        }
        Process_5250_start_of_header(screen, data + i, data[i + 1] + 2);
        Log5250(LOG_VERBOSE, "Start of Header Order Processed");
        i += data[i + 1] + 2;
        break;
      case kOrderRepeatToAddress:
        if (left < 4) {
          shortMessage = "Insufficient bytes received for (RA) Order";
          break;
        }
        Process_5250_repeat_to_address(screen, data + i);
        Log5250(LOG_VERBOSE, "Repeat to Address Order Processed");
        i += 4;
        break;
      case kOrderSetBufferAddress:
        if (left < 3) {
          shortMessage = "Insufficient bytes received for (SBA) Order";
          break;
        }
        // The usual case uses the sizes fetched above. A bad address goes to
        // Set_5250_buffer_address, which repeats the checks and logs whether the row or the column
        // is at fault.
        if (Valid_address(rows, columns, data[i + 1], data[i + 2])) {
          Place_write_position(screen, columns, data[i + 1], data[i + 2]);
        } else {
          Set_5250_buffer_address(screen, data[i + 1], data[i + 2]);
        }
        i += 3;
        break;
      case kOrderInsertCursor:
        if (left < 3) {
          shortMessage = "Insufficient bytes received for (IC) Order";
          break;
        }
        Take_cursor_address(screen, data + i, &screen->insert_cursor_row,
                            &screen->insert_cursor_column, "Insert Cursor");
        i += 3;
        break;
      case kOrderMoveCursor:
        if (left < 3) {
          shortMessage = "Insufficient bytes received for (MC) Order";
          break;
        }
        Take_cursor_address(screen, data + i, &screen->cursor_row, &screen->cursor_column,
                            "Move Cursor");
        i += 3;
        break;
      case kOrderStartOfField: {
        i += Start_of_field(screen, ds, rows * columns, columns, data + i, left);
        Log5250(LOG_VERBOSE, "Start of Field Order Processed");
        // Start_of_field reports a cut order by keeping its bytes, not through its return value,
        // which is then simply all that was left.
        if (ds->saved_data) {
          // It ran past the body and keeps itself for the next one.
          *position = end;
          return false;
        }
        break;
      }
      default:
        i = Write_5250_display_run(screen, ds, pairs, rows * columns, data, i, end);
        break;
    }
    // The cases that set a message leave i on the order byte, so the whole order is kept and read
    // again with the next body.
    if (shortMessage) {
      Log5250(LOG_WARNING, shortMessage);
      Keep_rest_of_body(ds, i);
      *position = end;
      return false;
    }
  }
  *position = i;
  return true;
}

bool Display_byte_5250(DataStream5250* ds, BYTE byte, BYTE* stored) {
  // The shift codes come first so that a shift-in can end a double-byte run; they are stored
  // themselves and take a screen position. Within the run bytes stay raw, outside it they are
  // translated. A false result leaves *stored unset.
  if (byte == kShiftOut5250 || byte == kShiftIn5250) {
    ds->shift_out = byte == kShiftOut5250;
    *stored = byte;
  } else if (ds->shift_out) {
    *stored = byte;
  } else if (byte == 0x00 || byte == kDup || byte >= 0x20) {
    *stored = ds->e2a[byte];
  } else {
    Log5250(LOG_WARNING, "Attempt to write invalid charcter (%02Xh) to display", byte);
    return false;
  }
  return true;
}

void Process_5250_start_of_header(Screen5250* screen, const BYTE* order, int length) {
  int dataLength = order[1];
  // A header with one data byte or none is ignored as a whole, and the format table stays.
  if (dataLength <= 1 || length < dataLength + 2) return;
  // Has to come before the values are read, since it puts the same members back to their defaults.
  Reset_format_table(screen);
  // Data byte n stands at order[n + 1].
  screen->soh_byte_2 = order[3];
  if (dataLength >= 3) screen->resequence_start = order[4];
  if (dataLength >= 4) {
    int row = order[5];
    // The row is 1-based on the wire and stored 0-based, so 24 becomes 23. An invalid one leaves
    // the configured row that the reset has just set.
    if (row >= 1 && row <= Get_5250_rows(screen)) {
      screen->error_row = static_cast<BYTE>(row - 1);
      screen->error_row_given = 1;
    } else {
      Log5250(LOG_WARNING, "Error row %d outside the screen; the configured one is used", row);
    }
  }
  // Data bytes 5 to 7 fill switches 0 to 2. A shorter header leaves the rest at zero: with a
  // length of 6, switches 0 and 1 are taken from order[6] and order[7].
  for (int n = 5; n <= 7 && n <= dataLength; ++n) screen->command_key_switches[n - 5] = order[n + 1];
}

void Process_5250_repeat_to_address(Screen5250* screen, const BYTE* order) {
  int row = order[1];
  int column = order[2];
  if (row < 1 || row > Get_5250_rows(screen)) {
    Log5250(LOG_WARNING, "Invalid Row parameter in RA Order. Row:%d", row);
    return;
  }
  if (column < 1 || column > Get_5250_columns(screen)) {
    Log5250(LOG_WARNING, "Invalid Column parameter in RA Order. Column:%d", column);
    return;
  }
  int target = Position_of(screen, row - 1, column - 1);
  // A target equal to the write position is allowed and writes a single byte.
  if (target < screen->write_position) {
    Log5250(LOG_WARNING, "Invalid Ending Cursor Position (RA) - Before Current Cursor");
    return;
  }
  Log5250(LOG_VERBOSE, "(RA) Order to (%d,%d). EBCDIC: (%02Xh)", row, column, order[3]);
  BYTE display = Stream_of(screen)->e2a[order[3]];
  // The target itself is filled too, hence the + 1. From position 80 to row 2, column 80 on 80
  // columns, the target is 159 and 80 bytes are written.
  memset(screen->plane + screen->write_position, display,
         static_cast<size_t>(target - screen->write_position + 1));
  // After the last position the address goes back to 0 and stays writable, unlike a run of text,
  // which stays at the end and sets wrapped.
  screen->write_position = target == Get_5250_screen_size(screen) - 1 ? 0 : target + 1;
  screen->wrapped = 0;
}

// A refused address changes neither the write position nor the wrapped flag, so what follows
// continues where the last data ended.
void Set_5250_buffer_address(Screen5250* screen, int row, int column) {
  if (row < 1 || row > Get_5250_rows(screen)) {
    Log5250(LOG_WARNING, "Invalid Row Specified in SBA.  Row: %d", row);
    return;
  }
  if (column < 1 || column > Get_5250_columns(screen)) {
    Log5250(LOG_WARNING, "Invalid Column Specified in SBA.  Column: %d", column);
    return;
  }
  Place_write_position(screen, Get_5250_columns(screen), row, column);
}

int Process_5250_start_of_field(Screen5250* screen, const BYTE* order, int length) {
  return Start_of_field(screen, Stream_of(screen), Get_5250_screen_size(screen), Get_5250_columns(screen),
                        order, length);
}

namespace {

// First decides between changing a field, adding one and starting a new format, then reads the
// control words, and only then touches the field table and the plane. The write position ends on
// the first data position, so that the text behind the order fills the field.
int Start_of_field(Screen5250* screen, DataStream5250* ds, int size, int columns, const BYTE* order,
                   int length) {
  // An order that does not start after the last field modifies the field
  // that starts right behind it, or begins a new format.
  int modifying = -1;
  if (screen->field_count > 0) {
    const Field5250& last = screen->fields[screen->field_count - 1];
    // For a last field at 100 with length 10, an order at 110 or later adds a field. One at 99
    // matches the field that starts at 100 and modifies it, and one at 105 matches nothing and
    // starts a new format.
    if (screen->write_position < Field_5250_start_in(last, columns) + last.length) {
      for (int f = 0; f < screen->field_count; ++f) {
        if (Field_5250_start_in(screen->fields[f], columns) == screen->write_position + 1) {
          modifying = f;
          break;
        }
      }
      if (modifying >= 0) {
        Log5250(LOG_VERBOSE, "Modifying Field #%d", modifying);
      } else {
        Log5250(LOG_WARNING, "Field format table initialized -- Field Start out of order");
        Reset_format(screen);
      }
    }
  }
  // Worked out after the possible reset, which empties the table. With a full table the attributes
  // are still written to the plane, but no entry is made and fieldIndex stays -1.
  const bool tableFull = modifying < 0 && screen->field_count >= kMaxFields5250;

  WORD ffw = 0;
  bool hasFfw = false;
  BYTE resequence = 0;
  int p = 1;
  // Words come in pairs whose first byte is 0x40 to 0xBF; the first byte outside that range is the
  // attribute. Below 0x80 the pair is the FFW, 0x80 gives the resequence number, and other pairs
  // are stepped over.
  while (p < length && order[p] >= 0x40 && order[p] <= 0xBF) {
    // Half a pair at the end of the body also fails the length test below, so the whole order is
    // kept.
    if (p + 1 >= length) break;
    WORD word = static_cast<WORD>((order[p] << 8) | order[p + 1]);
    if (order[p] < 0x80) {
      ffw = word;
      hasFfw = true;
    } else if (order[p] == 0x80) {
      resequence = order[p + 1];
      Log5250(LOG_VERBOSE, "Resequence field %d. next field %d", screen->field_count, resequence);
    }
    p += 2;
  }
  // Attribute and length must follow the words inside the body.
  if (p + 3 > length) {
    Log5250(LOG_WARNING, "Insufficient data in Start of Field.  Storing data available");
    Save_5250_packet_data(ds, order, length);
    return length;
  }
  const BYTE attribute = order[p];
  const int fieldLength = (order[p + 1] << 8) | order[p + 2];
  // These bytes are looked at but not counted in the result, so the caller still writes them to
  // the screen as text.
  const BYTE* fieldData = order + p + 3;
  const int fieldDataAvailable = length - (p + 3);
  p += 3;

  if (modifying < 0) {
    const char* refusal = nullptr;
    // The last data position is write_position + fieldLength and must be on the screen. From
    // position 0 of 1920, a length of 1919 passes and 1920 is refused.
    if (screen->wrapped || screen->write_position + fieldLength >= size)
      refusal = "Start of Field Order writes off the end of the screen";
    else if (fieldLength == 0)
      refusal = "Start of Field Order received with a length of 0. Aborted!";
    else if (hasFfw && ((ffw & kFfwShiftMask) >> 8) == kShiftSignedNumeric && fieldLength == 1)
      refusal = "Start of Field Order received for Signed Numeric with length of 0. Aborted!";
    if (refusal) {
      Log5250(LOG_WARNING, refusal);
      // A refused order has still been read, so its length is returned and the caller goes on with
      // the next order.
      return p;
    }
  }

  if (hasFfw) screen->keyboard_state = kKeyboardLocked;
  int fieldIndex = modifying;
  if (modifying >= 0) {
    Field5250& field = screen->fields[modifying];
    // The count of input fields changes only when the bypass flag does. Length and resequence
    // number of a modified field stay as they were, whatever the order says.
    bool wasInput = !(field.ffw & kFfwBypass);
    if (hasFfw) field.ffw = ffw;
    bool isInput = !(field.ffw & kFfwBypass);
    if (wasInput != isInput) {
      if (isInput) ++screen->input_field_count;
      else if (screen->input_field_count) --screen->input_field_count;
    }
  } else if (!tableFull) {
    fieldIndex = screen->field_count;
    Field5250& field = screen->fields[fieldIndex];
    // The field begins behind its attribute, which may be on the next row: an order at position 79
    // of 80 columns gives row 1, column 0.
    int first = screen->write_position + 1;
    field.row = static_cast<BYTE>(first / columns);
    field.column = static_cast<BYTE>(first % columns);
    field.length = static_cast<WORD>(fieldLength);
    field.ffw = ffw;
    field.resequence = resequence;
    field.id_flags = 0;
    ++screen->field_count;
    if (!(ffw & kFfwBypass)) ++screen->input_field_count;
  }

  // The attribute stands in front of the field's first data position.
  if (!screen->wrapped && screen->write_position < size) {
    screen->plane[screen->write_position] = ds->e2a[attribute];
    if (screen->write_position == size - 1) screen->wrapped = 1;
    else ++screen->write_position;
  }
  if (modifying < 0) {
    int ending = screen->write_position + fieldLength;
    // The write position has already moved past the attribute. For an order at 100 with length 10,
    // the data is 101 to 110 and the closing attribute goes to 111. A field that reaches the last
    // position has no room for one.
    if (ending < size) {
      screen->plane[ending] = ds->e2a[kAttributeNormal];
    } else {
      Log5250(LOG_WARNING, "Start of field writes to the end of the screen");
    }
  }

  if (fieldIndex >= 0) {
    Field5250& field = screen->fields[fieldIndex];
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_5250, "Start of Field Order, Field %d row:%d col:%d", fieldIndex,
               field.row + 1, field.column + 1);
      Log_line(LOG_VERBOSE, LOGMOD_5250, "  Len: %d FFW: %04X Attr: %02d", field.length, field.ffw,
               attribute);
      Log_line(LOG_VERBOSE, LOGMOD_5250, "  Cursor Position after SOF (%d,%d)",
               screen->write_position / columns + 1, screen->write_position % columns + 1);
    }
    if (field.ffw & kFfwModified) screen->master_mdt = 1;
    // Applies to a new, modified input field of at least two positions whose first two text bytes,
    // in this same body, match. It is then turned into a bypass field and counted as an ID field,
    // so the input count raised above is taken back.
    if (modifying < 0 && g_pSettings->input_device_id_fields && field.length >= 2 &&
        !(field.ffw & kFfwBypass) && (field.ffw & kFfwModified) && fieldDataAvailable >= 2 &&
        fieldData[0] == 0x5C && fieldData[1] == 0xD2) {
      field.id_flags |= 1;
      field.ffw |= kFfwBypass;
      ++screen->id_field_count;
      if (screen->input_field_count) --screen->input_field_count;
      Log5250(LOG_INFO, "Field at row %d, column %d is a Norrick Input Device ID field", field.row + 1,
              field.column + 1);
    }
  }
  return p;
}

}  // namespace

void Process_5250_control_byte_1(Screen5250* screen, BYTE control) {
  // Any non-zero value locks the keyboard, even when its top three bits ask for nothing else.
  if (control) screen->keyboard_state = kKeyboardLocked;
  // The top three bits choose the action: 0x40 gives 2 and 0xE0 gives 7. Values 0 and 1 leave the
  // fields alone.
  const int action = control >> 5;
  if (action < 2) return;
  // Action 4 clears field contents but keeps the modified flags, so the screen-wide flag has to
  // stay as well.
  if (action != 4) screen->master_mdt = 0;
  for (int f = 0; f < screen->field_count; ++f) {
    Field5250& field = screen->fields[f];
    const bool input = !(field.ffw & kFfwBypass);
    // Both flags are sampled before the switch changes the field, so the cases do not depend on
    // the order of their steps.
    const bool modified = (field.ffw & kFfwModified) != 0;
    switch (action) {
      case 2:
        if (input) field.ffw &= static_cast<WORD>(~kFfwModified);
        break;
      case 3:
        field.ffw &= static_cast<WORD>(~kFfwModified);
        break;
      case 4:
        if (input && modified) Null_field(screen, field);
        break;
      case 5:
        if (input) {
          field.ffw &= static_cast<WORD>(~kFfwModified);
          Null_field(screen, field);
        }
        break;
      case 6:
        if (input) {
          if (modified) Null_field(screen, field);
          field.ffw &= static_cast<WORD>(~kFfwModified);
        }
        break;
      default:
        // Reached for action 7 alone: modified flags are dropped on all fields, contents on input
        // fields.
        field.ffw &= static_cast<WORD>(~kFfwModified);
        if (input) Null_field(screen, field);
        break;
    }
  }
}

void Process_5250_control_char_2(Screen5250* screen) {
  const BYTE control = screen->control_char_2;
  if (control & 0x08) {
    screen->keyboard_state = kKeyboardUnlocked;
    Place_5250_insert_cursor(screen->session);
  }
  if (control & 0x04) {
    // A session in the background does not beep; the request is stored in its screen instead.
    if (screen->session == g_nActiveSession) Error_beep();
    else screen->alarm_request = 1;
  }
  SessionRecord* record = Get_session_record(screen->session);
  // Off is handled before on, so a value with both bits, such as 0x03, leaves the message light
  // on.
  if (record && (control & 0x02)) record->message_waiting = 0;
  if (record && (control & 0x01)) record->message_waiting = 1;
  Log5250(LOG_VERBOSE, "Control character 2 Processed - Value %02Xh", control);
}

// Tries the error cursor, then the insert cursor address, then the first input field, and else
// stays at the top left corner. An insert address of row 0 and column 0 counts as not given,
// because that is what a format reset stores.
void Place_5250_insert_cursor(int session) {
  Screen5250* screen = Get_5250_screen(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!screen || !ds) return;
  const int rows = Get_5250_rows(screen);
  const int columns = Get_5250_columns(screen);
  Log5250(LOG_VERBOSE, "Moving to initial cursor pos");
  // Stored addresses are checked against the present size of the screen, which Clear Unit can
  // change between wide and normal.
  if (screen->error_state && ds->error_cursor_given && ds->error_cursor[0] < rows &&
      ds->error_cursor[1] < columns) {
    screen->cursor_row = ds->error_cursor[0];
    screen->cursor_column = ds->error_cursor[1];
    Log5250(LOG_VERBOSE, "Using error cursor position  (%d,%d)", screen->cursor_row + 1,
            screen->cursor_column + 1);
  } else if ((screen->insert_cursor_row || screen->insert_cursor_column) &&
             screen->insert_cursor_row < rows && screen->insert_cursor_column < columns) {
    screen->cursor_row = screen->insert_cursor_row;
    screen->cursor_column = screen->insert_cursor_column;
    Log5250(LOG_VERBOSE, "IC Address - (%d,%d)", screen->cursor_row + 1, screen->cursor_column + 1);
    if (screen->current_field_index < screen->field_count) {
      const Field5250& field = screen->fields[screen->current_field_index];
      if (Is_5250_right_to_left_field(session, field)) {
        // A right-to-left field starts at its right end. Column 10 with length 5 gives 14, while
        // column 78 on an 80-column screen would give 82 and is held at 79.
        int column = screen->cursor_column + field.length - 1;
        screen->cursor_column = static_cast<WORD>(column < columns ? column : columns - 1);
      }
    }
  } else {
    screen->cursor_row = 0;
    screen->cursor_column = 0;
    Log5250(LOG_VERBOSE, "IC Address - (1,1)");
    if (screen->input_field_count) {
      Log5250(LOG_VERBOSE, "Moving cursor to first field");
      Move_5250_to_nearest_field(screen, 0);
    }
  }
  // Runs after each of the branches above, since the current field has to follow the cursor's new
  // place.
  Locate_5250_cursor_field(screen);
}

void Process_5250_roll(Screen5250* screen, const BYTE* parameters) {
  if (screen->message_state || screen->error_state || screen->sysreq_state) {
    Log5250(LOG_WARNING, "Roll Command Rejected - Invalid State of Terminal");
    return;
  }
  // The top bit of the first byte gives the direction, and the low five bits the number of rows.
  const bool down = (parameters[0] & 0x80) != 0;
  const int count = parameters[0] & 0x1F;
  const int top = parameters[1];
  const int bottom = parameters[2];
  const int rows = Get_5250_rows(screen);
  // At least one row must remain to be moved: rows 1 to 24 accept a count of up to 23.
  if (top < 1 || top > rows || bottom < 1 || bottom > rows || top >= bottom ||
      bottom - top < count) {
    Log5250(LOG_WARNING, "Invalid Roll Parameters - Top: %d, Bottom: %d, Rows: %d", top, bottom,
            count);
    return;
  }
  const int columns = Get_5250_columns(screen);
  // With rows 1 to 24 and a count of 3, 21 rows move. Down takes rows 1 to 21 to 4 to 24, up takes
  // rows 4 to 24 to 1 to 21. The rows left behind keep their old contents.
  const int moved = bottom - top + 1 - count;
  BYTE* plane = screen->plane;
  if (down) {
    // Source and target overlap whenever more rows move than the count, so this cannot be a
    // memcpy.
    memmove(plane + (top - 1 + count) * columns, plane + (top - 1) * columns,
            static_cast<size_t>(moved * columns));
  } else {
    memmove(plane + (top - 1) * columns, plane + (top - 1 + count) * columns,
            static_cast<size_t>(moved * columns));
  }
}

void Process_5250_clear_unit(Screen5250* screen, int wide) {
  // Only the message state blocks the command. An error state is ended by it, while Clear Format
  // Table is refused in both.
  if (screen->message_state) {
    Log5250(LOG_WARNING, "Clear Unit command rejected - In SS Message State");
    return;
  }
  screen->error_state = 0;
  screen->sysreq_state = 0;
  screen->error_help_requested = 0;
  // Set before Reset_format, which asks for the configured error row of this screen.
  screen->wide = wide ? 1 : 0;
  Reset_format(screen);
  // Clears the whole array, not just the positions of the present size, so nothing old appears
  // after a change of width.
  memset(screen->plane, 0, sizeof screen->plane);
  screen->cursor_row = 0;
  screen->cursor_column = 0;
  screen->write_position = 1;
  screen->wrapped = 0;
}

void Process_5250_clear_format_table(Screen5250* screen) {
  if (screen->message_state || screen->error_state) {
    Log5250(LOG_WARNING, "Clear Format Table command rejected");
    Log5250(LOG_VERBOSE, "In SS Message or Error State");
    return;
  }
  // Drops the fields and locks the keyboard, but the text on the screen, the cursor and the write
  // position remain.
  Reset_format(screen);
}
