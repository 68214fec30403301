// The keys of a 5250 session: whether the keyboard takes a key, the keys
// typed ahead, the AID keys and their replies, Attention, Help and Reset,
// the system request line, and strings the runtime types into a field.
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/keys5250_internal.h"
#include "client/emulation/scan5250_entry.h"
#include "client/net/rf_wait.h"
#include "client/runtime/beeps.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"

namespace {

// Takes one key of a 5250 session and decides whether it is kept for later, refused or carried
// out. Process_5250_aid_key leads the way: while sysreq_state is set the key edits the system
// request line, otherwise it passes the type-ahead and refusal tests and reaches Dispatch_key,
// which tries it as a character, then as an AID, then as a local function. Steps that fail leave a
// code in user_error, which Report_5250_user_error shows and clears at the end. The error line and
// the request line are both saved in saved_error_line, so only one of them can be in use at a
// time.
constexpr WORD kErrorKeyNotValid = 2;
constexpr WORD kErrorSysRequestKey = 6;
constexpr BYTE kAttributeNormal = 0x20;
constexpr BYTE kAttributeSysRequest = 0x24;
constexpr BYTE kBlank = ' ';
constexpr int kHelpCodeColumn = 1;  // the error code stands in columns 2-5
constexpr int kSysRequestColumn = 1;
constexpr BYTE kStringSymbology = 90;

struct AidKey {
  WORD key;
  BYTE aid;
};

// Keys whose AIDs follow no sequence; function keys are worked out in Aid_of.
constexpr AidKey kAidTable[] = {
    {kKey5250RollUp, 0xF5},       {kKey5250RollDown, 0xF4},      {kKey5250Clear, kAidClear},
    {kKey5250Print, kAidPrint},   {kKey5250RecordBackspace, kAidRecordBackspace},
    {kKey5250Enter, kAidEnter},
};

// The AID of a key of the AID table; 0 for other keys.
BYTE Aid_of(WORD key) {
  // F1 gives 0x31 and F12 0x3C; F13 starts again at 0xB1 and F24 gives 0xBC. This relies on
  // consecutive key codes.
  if (key >= kKey5250F1 && key < kKey5250F13) return static_cast<BYTE>(0x31 + key - kKey5250F1);
  if (key >= kKey5250F13 && key <= kKey5250F24) return static_cast<BYTE>(0xB1 + key - kKey5250F13);
  for (const AidKey& entry : kAidTable) {
    if (entry.key == key) return entry.aid;
  }
  return 0;
}

// The character a key types, or -1.
int Character_of(WORD key) {
  if (key >= 0x20 && key <= 0x7E) return key;
  if (key == 155 || key == 170 || key == 179) return key;
  // The high byte marks a raw character and the low byte is the character itself. It may be 0,
  // which is why -1 stands for none.
  if ((key & 0xFF00) == kKey5250RawCharacter) return key & 0xFF;
  return -1;
}

// The keys with which an operator reaches a host that holds the keyboard:
// never kept for later, or Reset could not end the state that holds it.
bool Is_keyboard_control_key(WORD key) {
  return key == kKey5250Attention || key == kKey5250Reset || key == kKey5250Help ||
         key == kKey5250SysRequest;
}

bool Session_connected(const SessionRecord* record) {
  return record->connect_state > kConnectStateDown;
}

bool Key_refused(const Screen5250* screen, const SessionRecord* record, WORD key) {
  const bool attention = key == kKey5250Attention;
  const bool unlocks = attention || key == kKey5250Help || key == kKey5250Reset;
  // While a connected host has not invited input, only Attention and the system request key get
  // through; even Reset is refused.
  if (Session_connected(record) && !Is_5250_invite_pending(screen->session) && !attention &&
      key != kKey5250SysRequest)
    return true;
  // This also turns away the system request key, whose mode would overwrite the line saved under
  // the error message.
  if (screen->error_state && !unlocks) return true;
  // Once Help has been sent for an error, Attention is the only key accepted.
  if (screen->error_help_requested && !attention) return true;
  if (record->response_pending && !unlocks) return true;
  if (screen->user_error != kNoUserError && key != kKey5250Reset && !attention) return true;
  return false;
}

// Typed ahead: true when the key was kept for later.
bool Keep_typed_ahead(Screen5250* screen, WORD key) {
  const Field5250* field = Current_5250_field(screen);
  // False with no field under the cursor, or with the cursor past the field's last position, as at
  // offset 10 in a field of length 10.
  const bool canTakeInput = field && screen->offset_in_field < field->length;
  // A character with nowhere to go is kept, and while anything is kept there, other keys such as
  // Enter line up behind it, so the order of typing holds.
  if (Keyboard_5250_inhibited(screen->session) ||
      (!canTakeInput && (Character_of(key) >= 0 || screen->typeahead_count))) {
    Append_5250_typeahead(screen, key);
    return true;
  }
  // The keyboard is free again: the older keys are played first, then the caller acts on this one.
  if (screen->typeahead_count) Replay_5250_typeahead(screen->session);
  return false;
}

int Last_row(const Screen5250* screen) { return Get_5250_rows(screen) - 1; }

BYTE* Row_of(Screen5250* screen, int row) { return screen->plane + row * Get_5250_columns(screen); }

void Restore_error_line(Screen5250* screen) {
  memcpy(Row_of(screen, Error_row_5250(screen)), screen->saved_error_line,
         static_cast<size_t>(Get_5250_columns(screen)));
}

// Sends only the header flag, with no field data and none of the field checks an AID key goes
// through.
void Press_attention(Screen5250* screen, SessionRecord* record) {
  record->response_pending = 0;
  Transmit_dspt_response(screen->session, 0, kHeaderFlagAttention, OPCODE_NOP, nullptr, 0);
}

void Press_reset(Screen5250* screen, SessionRecord* record) {
  // While Help for an error is outstanding, the error and its message are left alone and only the
  // settings below are reset.
  if (!screen->error_help_requested) {
    screen->user_error = kNoUserError;
    if (screen->error_state) {
      // Puts back the row that the error message covered.
      Restore_error_line(screen);
      screen->error_state = 0;
    }
    // The error is over: its message (held half a minute) goes with it.
    if (Is_user_error_message_5250(Emulation_services().shown_message_number()))
      Emulation_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  }
  record->reset_mark = 1;
  record->response_pending = 0;
  screen->insert_mode = 0;
  Request_5250_update(screen);
}

// Help in the error state sends the shown error code (columns 2-5 of the
// error line, packed two digits a byte); outside it the Help AID.
void Press_help(Screen5250* screen) {
  if (!screen->error_state) {
    Send_5250_aid_only(screen, kAidHelp);
    return;
  }
  // The code has to be read before Restore_error_line overwrites this row.
  const BYTE* row = Row_of(screen, Error_row_5250(screen));
  BYTE code[2];
  for (int i = 0; i < 2; ++i) {
    BYTE high = Display_to_host_5250(screen->session, row[kHelpCodeColumn + i * 2]);
    BYTE low = Display_to_host_5250(screen->session, row[kHelpCodeColumn + i * 2 + 1]);
    // The low half of each host digit is its value: digits 0, 0, 2, 1 make the bytes 0x00 and
    // 0x21.
    code[i] = static_cast<BYTE>(((high & 0x0F) << 4) | (low & 0x0F));
  }
  Transmit_dspt_response(screen->session, 0, kHeaderFlagHelp, OPCODE_NOP, code, sizeof code);
  // From here Key_refused lets only Attention through.
  screen->error_help_requested = 1;
  screen->error_state = 0;
  Restore_error_line(screen);
  Request_5250_update(screen);
}

void Press_aid(Screen5250* screen, BYTE aid) {
  // The checks run in this order and the first that fails ends the key with nothing sent; a code
  // left in user_error is shown by the caller.
  if (!Check_5250_field_rules(screen, kFieldRulesAid)) return;
  if (!Check_5250_mandatory_enter(screen)) return;
  if (!Begin_rf_out_of_range_wait()) return;
  Log5250(LOG_VERBOSE, "Data sent to host for aide key pressed");
  Send_5250_key_and_data(screen, aid);
}

void Dispatch_key(Screen5250* screen, SessionRecord* record, WORD key) {
  const int character = Character_of(key);
  // Characters are tried first, so a code that counts as one never reaches the AID table or the
  // switch.
  if (character >= 0) {
    Enter_5250_character(screen, static_cast<BYTE>(character));
    return;
  }
  if (BYTE aid = Aid_of(key)) {
    Press_aid(screen, aid);
    return;
  }
  // Field keys do nothing, and raise no error, on a screen without fields.
  const bool hasFields = screen->field_count > 0;
  switch (key) {
    case kKey5250Right: Move_5250_cursor_right_one(screen); return;
    case kKey5250Left: Move_5250_cursor_left_one(screen); return;
    case kKey5250Up: Move_5250_cursor_up(screen); return;
    case kKey5250Down: Move_5250_cursor_down(screen); return;
    case kKey5250Home: Process_5250_home_key(screen); return;
    case kKey5250FieldAdvance:
      if (hasFields) Move_5250_next_field(screen, kFieldRulesAdvance);
      return;
    case kKey5250FieldBackspace:
      if (hasFields) Move_5250_previous_field(screen, kFieldRulesAdvance);
      return;
    case kKey5250EraseInput: Erase_5250_input(screen); return;
    case kKey5250Dup:
      // Outside an input field the key is ignored without an error.
      if (screen->in_input_field) Process_5250_dup_key(screen);
      return;
    case kKey5250Delete:
      if (screen->in_input_field) Delete_5250_character(screen);
      return;
    case kKey5250Insert: Toggle_5250_insert_mode(screen); return;
    case kKey5250Attention: Press_attention(screen, record); return;
    case kKey5250Reset: Press_reset(screen, record); return;
    case kKey5250Help: Press_help(screen); return;
    case kKey5250SysRequest: Enter_5250_sysreq_mode(screen); return;
    case kKey5250FieldMinus:
    case kKey5250FieldPlus:
    case kKey5250FieldExit:
      // The kind of exit is passed in a global, so it must be set before Process_5250_field_exit
      // runs.
      g_n5250FieldExitKind = key == kKey5250FieldMinus  ? kFieldExitMinus
                             : key == kKey5250FieldPlus ? kFieldExitPlus
                                                        : kFieldExitPlain;
      g_dw5250ScanBeepWait = 0;
      if (hasFields) Process_5250_field_exit(screen);
      return;
    default:
      Log5250(LOG_INFO, "User Error 02 Due to Key --> %04X", key);
      // Only noted here; Process_5250_aid_key reports it after the dispatch.
      screen->user_error = kErrorKeyNotValid;
      return;
  }
}

}  // namespace

bool Keyboard_5250_inhibited(int session) {
  const SessionRecord* record = Get_session_record(session);
  // The missing invitation counts only for a connected session; without a connection the runtime's
  // own inhibit state decides.
  if (record && Session_connected(record) && !Is_5250_invite_pending(session)) return true;
  return Emulation_services().input_is_inhibited(session) != 0;
}

bool Report_5250_user_error(Screen5250* screen, WORD key) {
  if (screen->user_error == kNoUserError) return false;
  const WORD code = screen->user_error;
  Log5250(LOG_INFO, "User error %04Xh when key (%04Xh) was pressed", code, key);
  // Cleared before the message is shown, so one error is reported once and does not make
  // Key_refused turn away the next key.
  screen->user_error = kNoUserError;
  Error_beep();
  Show_5250_user_error(code);
  return true;
}

void Process_5250_aid_key(int session, WORD key, int mayBuffer) {
  Screen5250* screen = Get_5250_screen(session);
  SessionRecord* record = Get_session_record(session);
  if (!screen || !record) return;
  // Host data that changed the field table without placing the cursor
  // leaves the cursor's field behind; it is looked up again.
  if (screen->in_input_field &&
      (screen->current_field_index >= screen->field_count ||
       screen->offset_in_field > screen->fields[screen->current_field_index].length))
    Locate_5250_cursor_field(screen);
  // Keys for the request line skip both type-ahead and refusal, so it can be edited while the host
  // holds the keyboard.
  if (screen->sysreq_state) {
    Edit_5250_sysreq_line(session, key);
  } else {
    // With mayBuffer 0 the key is acted on or refused now, never kept.
    if (mayBuffer && g_pSettings->typeahead_5250 && !Is_keyboard_control_key(key) &&
        Keep_typed_ahead(screen, key))
      return;
    if (Key_refused(screen, record, key)) {
      Log5250(LOG_VERBOSE, "Key %04Xh refused for session %d", key, session);
      // A session in the background refuses its key silently.
      if (session == g_nActiveSession) Error_beep();
      return;
    }
    Dispatch_key(screen, record, key);
  }
  Report_5250_user_error(screen, key);
  if (session == g_nActiveSession) Sync_view_cursor(session);
}

void Enter_5250_sysreq_mode(Screen5250* screen) {
  if (!screen) return;
  const int columns = Get_5250_columns(screen);
  const int last = Last_row(screen);
  BYTE* row = Row_of(screen, last);
  // The cursor and the last row are saved before the row is cleared; End_sysreq_mode puts both
  // back.
  screen->saved_cursor_row = screen->cursor_row;
  screen->saved_cursor_column = screen->cursor_column;
  memcpy(screen->saved_error_line, row, static_cast<size_t>(columns));
  screen->sysreq_state = 1;
  // Zero marks an untyped position, which Sysreq_text tells apart from a typed blank.
  memset(row, 0, static_cast<size_t>(columns));
  // The first and last columns hold attributes, leaving columns 1 to 78 of an 80-column row,
  // counted from 0, for text.
  row[0] = Host_to_display_5250(screen->session, kAttributeSysRequest);
  row[columns - 1] = Host_to_display_5250(screen->session, kAttributeNormal);
  screen->cursor_row = static_cast<WORD>(last);
  screen->cursor_column = kSysRequestColumn;
  Request_5250_update(screen);
}

namespace {

void End_sysreq_mode(Screen5250* screen) {
  const int columns = Get_5250_columns(screen);
  memcpy(Row_of(screen, Last_row(screen)), screen->saved_error_line, static_cast<size_t>(columns));
  screen->cursor_row = screen->saved_cursor_row;
  screen->cursor_column = screen->saved_cursor_column;
  screen->sysreq_state = 0;
  // An error still waiting is dropped with the mode, so the caller has nothing to report.
  screen->user_error = kNoUserError;
  Request_5250_update(screen);
}

// The request line's text from column 2, trailing empty positions dropped,
// through A2E with empty positions inside as blanks.
int Sysreq_text(Screen5250* screen, BYTE* out) {
  // With 4 typed in column 1 and 3 in column 3, the end is found at 4 and three bytes go out: 4, a
  // blank and 3. An untouched line gives length 0.
  const BYTE* row = Row_of(screen, Last_row(screen));
  const int last = Get_5250_columns(screen) - 1;  // the attribute's column
  int end = last;
  while (end > kSysRequestColumn && row[end - 1] == 0) --end;
  int length = 0;
  for (int column = kSysRequestColumn; column < end; ++column) {
    BYTE c = row[column] ? row[column] : kBlank;
    out[length++] = Display_to_host_5250(screen->session, c);
  }
  return length;
}

}  // namespace

void Edit_5250_sysreq_line(int session, WORD key) {
  Screen5250* screen = Get_5250_screen(session);
  SessionRecord* record = Get_session_record(session);
  if (!screen || !record) return;
  const int lastColumn = Get_5250_columns(screen) - 2;  // the last column but one
  BYTE* row = Row_of(screen, Last_row(screen));
  if (key >= 0x20 && key <= 0x7E) {
    // Typing replaces what stands there; after the last text column the cursor wraps to the first.
    row[screen->cursor_column] = static_cast<BYTE>(key);
    screen->cursor_column =
        static_cast<WORD>(screen->cursor_column >= lastColumn ? kSysRequestColumn : screen->cursor_column + 1);
    Request_5250_update(screen);
    return;
  }
  switch (key) {
    case kKey5250Right:
      screen->cursor_column =
          static_cast<WORD>(screen->cursor_column >= lastColumn ? kSysRequestColumn : screen->cursor_column + 1);
      return;
    case kKey5250Left:
      // Left stops at the first text column, whereas Right wraps round.
      if (screen->cursor_column > kSysRequestColumn) --screen->cursor_column;
      return;
    case kKey5250Home:
    case kKey5250FieldAdvance:
    case kKey5250FieldBackspace:
      screen->cursor_column = kSysRequestColumn;
      return;
    case kKey5250EraseInput:
      // Starting at column 1, lastColumn bytes end exactly at lastColumn, so the closing attribute
      // survives.
      memset(row + kSysRequestColumn, 0, static_cast<size_t>(lastColumn));
      screen->cursor_column = kSysRequestColumn;
      Request_5250_update(screen);
      return;
    case kKey5250FieldExit:
      // Clears from the cursor to the last text column: at 70 of 80 columns that is 9 bytes, 70 to
      // 78.
      memset(row + screen->cursor_column, 0, static_cast<size_t>(lastColumn + 1 - screen->cursor_column));
      Request_5250_update(screen);
      return;
    case kKey5250Enter: {
      BYTE text[kMaxColumns5250];
      // The text is taken and sent before End_sysreq_mode writes the saved row over it.
      int length = Sysreq_text(screen, text);
      Transmit_dspt_response(session, 0, kHeaderFlagSysRequest, OPCODE_NOP, text, length);
      End_sysreq_mode(screen);
      // Leaving the mode is not enough: Press_reset also clears response_pending and insert mode.
      Press_reset(screen, record);
      return;
    }
    case kKey5250Reset:
      // Leaves the mode with nothing sent; the typed request is lost.
      End_sysreq_mode(screen);
      return;
    default:
      // The mode stays on, so the operator can go on editing after the message.
      screen->user_error = kErrorSysRequestKey;
      return;
  }
}

void Enter_5250_string(const char* text) {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  Screen5250* screen = Get_5250_screen(session);
  const int length = text ? static_cast<int>(strlen(text)) : 0;
  // Any of these turns the string away with a beep before the cursor moves.
  if (!record || !Is_5250_emulation(record->type) || !screen || Keyboard_5250_inhibited(session) ||
      screen->field_count == 0 || length == 0) {
    Error_beep();
    return;
  }
  // The string goes into the field after the cursor's, so the field is looked up only after this
  // move.
  Move_5250_next_field(screen, kFieldRulesAdvance);
  Emulation_services().move_screen_to_cursor();
  const Field5250* field = Current_5250_field(screen);
  // A string that is too long or fails validation is refused whole; nothing is cut to fit.
  if (!field || length > Field_5250_data_length(*field) ||
      Validate_5250_field_text(screen, *field, reinterpret_cast<const BYTE*>(text), length)) {
    // Report_5250_user_error beeps itself when there is a code, so the plain beep is only for a
    // refusal without one.
    if (!Report_5250_user_error(screen, 0)) Error_beep();
    return;
  }
  int sent = 0;
  Enter_5250_scan_text(screen, reinterpret_cast<const BYTE*>(text), length, kStringSymbology, 0, &sent);
  // The automatic Enter is tried only if entering the text sent nothing. The beep follows when
  // that fails too and no error code is waiting for the report below.
  if (!sent && !Send_5250_auto_enter(screen, kFieldRulesAdvance, "Data sent to host for a string") &&
      screen->user_error == kNoUserError)
    Error_beep();
  Report_5250_user_error(screen, 0);
}
