// The error line, the read commands and the query reply of the 5250 data
// stream.
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250_internal.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/scan_codes.h"
#include "client/net/com_commands.h"
#include "client/net/printer_jobs.h"
#include "client/runtime/beeps.h"
#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

// Carries out host commands that write the operator error line, read the screen at once or ask
// what the client is. An error write goes through three calls that share the error fields of
// DataStream5250: one saves the row and the cursor, one stores text bytes, and the last enters the
// error state or puts the old row back. Replies are built in g_pHostSendBuffer behind room for the
// record header, which the record layer fills in when it sends. Process_5250_cmd_passthrough
// instead acts on text found on the screen, such as print data and command markers.
BYTE g_b5250ReadSeen = 0;

namespace {

constexpr WORD kResetKey = 222;
constexpr int kErrorRowFallback = 3;
constexpr BYTE kStructuredFieldQuery = 0x70;

// True tells the caller to return at once, so a refused read leaves read_type as it was and sends
// no reply.
bool Immediate_read_refused(const Screen5250* screen, const char* refusal) {
  if (!screen->message_state && !screen->error_state && !screen->sysreq_state) return false;
  Log5250(LOG_WARNING, refusal);
  Log5250(LOG_VERBOSE, "In SS Message, Error or System Request State");
  return true;
}


// The host's version numbers of the client: major, minor and the position
// in the alphabet of a letter that ends the text after the first full stop.
void Version_bytes(BYTE* out) {
  char text[32] = {};
  if (g_pszVersion) {
    // Stops after 31 characters so that the zeroed last byte of text ends the string.
    for (int i = 0; i < 31 && g_pszVersion[i]; ++i) text[i] = static_cast<char>(g_pszVersion[i]);
  } else {
    strncpy(text, kSabliroxVersion, sizeof text - 1);
  }
  int major = 0;
  int minor = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
  const char* dot = strchr(text, '.');
  int letter = 0;
  if (dot) {
    for (p = dot + 1; *p >= '0' && *p <= '9'; ++p) minor = minor * 10 + (*p - '0');
    size_t length = strlen(dot + 1);
    // dot[length] is the last character of the text, since length counts from the character after
    // the full stop. "5.12c" gives major 5, minor 12 and letter 3; a text that ends in a digit
    // gives letter 0.
    char last = length ? dot[length] : 0;
    if (last >= 'a' && last <= 'z') letter = last - 'a' + 1;
    if (last >= 'A' && last <= 'Z') letter = last - 'A' + 1;
  }
  out[0] = static_cast<BYTE>(major);
  out[1] = static_cast<BYTE>(minor);
  out[2] = static_cast<BYTE>(letter);
}

bool Text_at(int session, const char* text, int row, int column) {
  return Screen_text_matches_5250(session, text, static_cast<int>(strlen(text)), row, column) != 0;
}

}  // namespace

int Error_row_5250(const Screen5250* screen) {
  const int rows = Get_5250_rows(screen);
  int row = screen->error_row;
  // On a 24-row screen a configured row of 24 becomes 21, while 30 becomes 27, still off the
  // screen, and ends as 23 below. A row marked as given is not moved up, only brought back to the
  // last row.
  if (!screen->error_row_given && row >= rows) row -= kErrorRowFallback;
  if (row < 0 || row >= rows) row = rows - 1;
  return row;
}

void Process_5250_write_error_code(DataStream5250* ds, Screen5250* screen) {
  const int row = Error_row_5250(screen);
  const int columns = Get_5250_columns(screen);
  // Set even when the command is refused below, so that the text is still counted and
  // Write_5250_error_line still clears the ignored mark at the end.
  ds->error_line_write_active = 1;
  ds->error_line_ignored = 0;
  ds->error_cursor_given = 0;
  ds->too_many_error_bytes = 0;
  ds->error_bytes = 0;
  ds->error_line_write_position = row * columns;
  if (screen->error_state || screen->sysreq_state || screen->message_state) {
    ds->error_line_ignored = 1;
    Log5250(LOG_INFO, "Write error command aborted due to State");
    Log5250(LOG_VERBOSE, "Error state:%u Sys Req state:%u SS Message state:%u", screen->error_state,
            screen->sysreq_state, screen->message_state);
    return;
  }
  memset(screen->saved_error_line, 0, sizeof screen->saved_error_line);
  // Must be taken before the first text byte is stored: Write_5250_error_line copies this row back
  // when the text proves too long.
  memcpy(screen->saved_error_line, screen->plane + row * columns, static_cast<size_t>(columns));
  ds->cursor_before_error[0] = static_cast<BYTE>(screen->cursor_row);
  ds->cursor_before_error[1] = static_cast<BYTE>(screen->cursor_column);
}

void Write_5250_error_text(DataStream5250* ds, Screen5250* screen, BYTE byte) {
  const int columns = Get_5250_columns(screen);
  // With 80 columns the 81st byte only sets the mark. Bytes that Display_byte_5250 refuses are
  // counted too, so the write position, which moves only for stored bytes, cannot leave the row.
  if (ds->error_bytes >= columns) {
    ds->too_many_error_bytes = 1;
    return;
  }
  ++ds->error_bytes;
  if (ds->error_line_ignored) return;
  BYTE stored;
  if (!Display_byte_5250(ds, byte, &stored)) return;
  // The error line is one row; the count above keeps the position on it.
  screen->plane[ds->error_line_write_position++] = stored;
}

void Write_5250_error_line(DataStream5250* ds, Screen5250* screen) {
  ds->error_line_write_active = 0;
  if (ds->error_line_ignored) {
    ds->error_line_ignored = 0;
    return;
  }
  const int row = Error_row_5250(screen);
  // Text that is too long is undone as a whole: row and cursor go back to what they were before
  // the command, and the error state is not entered, so nothing of the message stays.
  if (ds->too_many_error_bytes) {
    Log5250(LOG_WARNING, "Too many bytes to write in Write Error Command");
    const int columns = Get_5250_columns(screen);
    memcpy(screen->plane + row * columns, screen->saved_error_line, static_cast<size_t>(columns));
    screen->cursor_row = ds->cursor_before_error[0];
    screen->cursor_column = ds->cursor_before_error[1];
    return;
  }
  screen->error_state = 1;
  Log5250(LOG_INFO, "Write error.  Error Line: %d, Bytes: %d", row + 1, ds->error_bytes);
}

void Process_5250_read_screen(Screen5250* screen) {
  if (Immediate_read_refused(screen, "Read Screen Command rejected")) return;
  if (!g_pHostSendBuffer) return;
  screen->read_type = kReadScreen;
  const int size = Get_5250_screen_size(screen);
  BYTE* out = g_pHostSendBuffer + kRecordHeaderSize5250;
  bool shifted = false;
  for (int i = 0; i < size; ++i) {
    BYTE byte = screen->plane[i];
    // SO sets the mark before the translation test and SI clears it after, so both codes and the
    // bytes between them go out untranslated. The mark runs on from one row to the next, because
    // the plane is read as one stretch.
    if (byte == kShiftOut5250) shifted = true;
    if (byte == 0 || shifted) out[i] = byte;
    else out[i] = Display_to_host_5250(screen->session, byte);
    if (byte == kShiftIn5250) shifted = false;
  }
  Send_5250_data(screen, size);
}

void Process_5250_read_immediate(Screen5250* screen) {
  if (Immediate_read_refused(screen, "Read Immediate Command rejected")) return;
  screen->read_type = kReadInputFields;
  Send_5250_key_and_data(screen, kAidReadImmediate);
}

// Places the cursor for whichever session is given, but asks for a display update and beeps only
// for the active one. The checks on the screen text come after that, and their order matters
// because print data ends the work early.
void Process_5250_cmd_passthrough(int session) {
  Screen5250* screen = Get_5250_screen(session);
  if (!screen) return;
  Place_5250_insert_cursor(session);
  if (session == g_nActiveSession) {
    g_bDisplayUpdateRequested = 1;
    g_b5250ReadSeen = 1;
    if (g_pSettings->beep_on_read_invite) Message_beep();
  }
  if (Emulation_services().terminal_id_matches(session, screen->plane)) {
    const SessionRecord* record = Get_session_record(session);
    // A screen taken as print data returns here, so the marker, COM command and automatic reset
    // below are passed over.
    if (Emulation_services().parse_print_data(session, screen->plane)) {
      if (record && !record->print_job_open) Printer_end_job(session);
      return;
    }
  }
  const int row = g_pSettings->CmdMarkerRow;
  const int column = g_pSettings->CmdMarkerColumn;
  // The code is looked for right behind the four characters of "CMD:", so a marker at column 10
  // has its code at column 14. Other text there leaves g_nScanMarkerState as it was.
  if (Text_at(session, "CMD:", row, column)) {
    if (Text_at(session, "SS0", row, column + 4)) g_nScanMarkerState = kScanMarkerOff;
    else if (Text_at(session, "SS1", row, column + 4)) g_nScanMarkerState = kScanMarkerOn;
    else if (Text_at(session, "SS2", row, column + 4))
      g_nScanMarkerState = kScanMarkerOffForwardTrigger;
  }
  if (Com_command_on_screen(session, screen->plane)) Com_send_screen_command(session, screen->plane);
  if (g_pSettings->auto_reset_after_read == 1 && g_pSettings->auto_reset_companion == 0)
    Emulation_services().send_host_key(session, kResetKey);
}

// Writes from out[0] without a record header and returns the reply size, or 0 with out untouched
// when size is too small.
int Build_5250_query_reply(int session, BYTE* out, int size) {
  if (size < kQueryReplySize5250) return 0;
  static constexpr BYTE kSingleByteDevice[7] = {0xF5, 0xF2, 0xF5, 0xF1, 0xF0, 0xF1, 0xF1};
  static constexpr BYTE kDoubleByteDevice[7] = {0xF5, 0xF5, 0xF5, 0xF5, 0xC2, 0xF0, 0xF1};
  // Offsets that are not set below are sent as zero, so the buffer must be cleared of the reply
  // before.
  memset(out, 0, kQueryReplySize5250);
  out[2] = kAidStructuredField;
  out[3] = 0x00;
  out[4] = 0x3A;
  out[5] = 0xD9;
  out[6] = kStructuredFieldQuery;
  out[7] = 0x80;
  out[8] = 0x06;
  out[9] = 0x00;
  Version_bytes(out + 10);
  out[29] = 0x01;
  memcpy(out + 30, Session_is_double_byte(session) ? kDoubleByteDevice : kSingleByteDevice, 7);
  memset(out + 40, 0x11, 4);
  out[44] = 0x00;
  out[45] = 0xFA;
  out[49] = 0x02;
  out[50] = 0x31;
  return kQueryReplySize5250;
}

// Returns how many bytes were used, or -1 when the field is not all there. A field that gives its
// length as 5 returns -1 while 4 bytes are available and 5 once they are.
int Process_5250_wsf(Screen5250* screen, const BYTE* field, int available) {
  if (available < 4) return -1;
  int length = (field[0] << 8) | field[1];
  if (length < 4) {
    Log5250(LOG_WARNING, "Structured field length %d is too short; rest of the record skipped",
            length);
    // So short a length gives no usable start for a next field, so all that is left is reported as
    // used.
    return available;
  }
  if (length > available) return -1;
  if (field[3] == kStructuredFieldQuery) {
    // Cleared before the send because the header writer beeps for a reply to a pending invitation;
    // this automatic answer therefore makes no such beep.
    if (Passthrough5250* pt = Get_5250_passthrough(screen->session)) pt->invite_pending = 0;
    if (g_pHostSendBuffer) {
      Build_5250_query_reply(screen->session, g_pHostSendBuffer + kRecordHeaderSize5250,
                             kMaxReplyData5250);
      Send_5250_data(screen, kQueryReplySize5250);
    }
  } else {
    Log5250(LOG_WARNING, "Unsupported WSF command received: %02X", field[3]);
  }
  return length;
}
