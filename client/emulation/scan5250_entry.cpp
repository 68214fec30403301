/*
 * Turns a bar code, magnetic stripe or RFID read into input for the active 5250 session.
 * Process_5250_scan_data is the entry: it deals with a locked keyboard, lets field settings pick a
 * target field, and passes the text to Match_5250_scan_to_field. That strips and decorates the
 * text, cuts it into pieces at tabs and field ends, validates each piece and hands it to
 * Enter_5250_scan_text, which writes the screen plane and leaves the field. The steps share the
 * cursor and current field in Screen5250, so each piece lands wherever the previous one left the
 * cursor. A `sent` flag travels back up so that a field that sends its own Enter ends the loop and
 * gets no second one.
 */
#include "client/emulation/scan5250_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/keys5250_internal.h"
#include "client/emulation/scan5250_settings.h"
#include "client/emulation/scan_codes.h"
#include "client/net/rf_wait.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"

namespace {

constexpr DWORD kScanBeepWaitMs = 500;
// A user error number for Show_5250_user_error. The message numbers below are a separate series:
// the 5 that Validate_5250_field_text returns goes to display_message_number instead.
constexpr WORD kErrorNotInField = 5;
// Messages of the emulator message file.
constexpr int kMessageTruncated = 2;
constexpr int kMessageTooLong = 4;
constexpr int kMessageFieldFull = 11;
constexpr int kMessageNoFields = 12;
// Control bytes with a meaning inside a scan: tab moves on to the next field, line feed asks for
// Enter and vertical tab for Clear. Form feed asks for Reset and is looked for only while input is
// inhibited.
constexpr BYTE kTab = 0x09;
constexpr BYTE kLineFeed = 0x0A;
constexpr BYTE kVerticalTab = 0x0B;
constexpr BYTE kFormFeed = 0x0C;
// Bar-code types whose text goes in as it is.
constexpr int kLastPrefixedType = 56;

bool Is_digit(BYTE c) { return c >= '0' && c <= '9'; }

// Maps a bar-code type to the two digits written into an Input Device ID field; the third byte of
// `code` is the terminating null.
struct IdCode {
  BYTE type;
  char code[3];
};

constexpr IdCode kIdCodes[] = {
    {0, "04"},  {1, "04"},   {2, "04"},   {53, "04"}, {3, "08"},   {47, "08"},  {4, "05"},
    {5, "05"},  {15, "05"},  {6, "09"},   {7, "01"},  {8, "07"},   {14, "07"},  {9, "03"},
    {10, "06"}, {11, "10"},  {12, "02"},  {13, "11"}, {90, "99"},  {91, "99"},  {100, "97"},
    {101, "98"}, {102, "50"},
};

// A configured text's length, never beyond its field.
int Bounded_text_length(int length) { return length < kScanTextSize ? length : kScanTextSize - 1; }

// For refusals, which always beep. The truncation notice bypasses this function because that scan
// was still entered.
void Show_message(int message) {
  Error_beep();
  Emulation_services().display_message_number(message, 3, 20, 0);
}

// The view follows the cursor of the active session.
void Show_cursor(const Screen5250* screen) {
  // A session in the background must not scroll the view of the one on display.
  if (screen->session != g_nActiveSession) return;
  Emulation_services().move_screen_to_cursor();
  Emulation_services().set_view_cursor(screen->cursor_row, screen->cursor_column);
}

// The key a scanned command character (and the byte after it) stands for.
WORD Command_key(BYTE c) {
  // Relies on the codes of F1 to F24 being contiguous, 4 to 27: 'A' gives 4 (F1), 'M' gives 16
  // (F13) and 'X' gives 27 (F24).
  if (c >= 'A' && c <= 'X') return static_cast<WORD>(kKey5250F1 + (c - 'A'));
  switch (c) {
    case '0': return kKey5250Enter;
    case '1': return kKey5250Clear;
    case '3': return kKey5250RollUp;
    case '4': return kKey5250RollDown;
    // Zero means no command, so Cut_key_suffix leaves both characters in the text and searches on.
    default: return 0;
  }
}

// Cuts the scan at a line feed, a vertical tab or a command key, and gives
// the key asked for afterwards (0 none).
WORD Cut_key_suffix(std::string* scan) {
  // The first key found wins, and everything from it onwards is dropped: "123", line feed, "AB"
  // becomes "123" with Enter, and "AB" is lost. A command character as the very last byte has
  // nothing after it and stays as text.
  const BYTE command = Scan_command_char_5250();
  for (size_t i = 0; i < scan->size(); ++i) {
    const BYTE c = static_cast<BYTE>((*scan)[i]);
    WORD key = 0;
    if (c == kLineFeed) key = kKey5250Enter;
    else if (c == kVerticalTab) key = kKey5250Clear;
    else if (c == command && i + 1 < scan->size()) key = Command_key(static_cast<BYTE>((*scan)[i + 1]));
    if (!key) continue;
    scan->resize(i);
    return key;
  }
  return 0;
}

// The configured texts around a scan of that type, in a buffer of its own.
// False when the scan handlers consumed it.
bool Prepare_scan(std::string* scan, int barcodeType, WORD* keySuffix) {
  // The order matters: strip text, handlers, key cut, then the configured texts. Stripe and tag
  // reads skip the stripping, the key cut and the texts.
  const TerminalConfig& settings = *g_pSettings;
  const bool stripeOrTag = barcodeType == kMagneticStripeType || barcodeType == kRfidType;
  if (!stripeOrTag) {
    // With the strip text "AB1", the scan "AB1777" becomes "777". A scan that is no more than the
    // beginning of the strip text, such as "AB", is emptied altogether.
    const int strip = Bounded_text_length(settings.ScanStripTextLength);
    if (strip > 0 && scan->compare(0, static_cast<size_t>(strip), settings.ScanStripText, static_cast<size_t>(strip)) == 0)
      scan->erase(0, static_cast<size_t>(strip));
    else if (strip > 0 && static_cast<int>(scan->size()) <= strip &&
             std::string(settings.ScanStripText, static_cast<size_t>(strip)).compare(0, scan->size(), *scan) == 0)
      scan->clear();
  }
  if (barcodeType != kRfidType) {
    // The handlers may lengthen the scan up to the work buffer's size.
    std::string work = *scan;
    int length = static_cast<int>(scan->size());
    // The extra byte keeps the text null-terminated on entry even when it fills the buffer. The
    // handlers edit in place and report the new length through `length`, so the string is rebuilt
    // from that and not from a terminator.
    work.resize(std::max<size_t>(work.size(), kScanWorkMax) + 1, '\0');
    Emulation_services().apply_scan_handlers(reinterpret_cast<BYTE*>(work.data()), barcodeType, &length, static_cast<int>(work.size()));
    // Zero also results when stripping left nothing and the handlers added nothing; the caller
    // then drops the scan without a message.
    if (length <= 0) return false;
    scan->assign(work.data(), static_cast<size_t>(length));
  }
  // The caller has preset the key suffix to 0, so such a read never triggers a key.
  if (stripeOrTag) return true;
  *keySuffix = Cut_key_suffix(scan);
  // The key was cut before this, so a line feed inside a configured text is not taken for Enter.
  // The range test also guards the array index; a type outside 0 to 56 gets only the general
  // prefix, which ends up in front of the type prefix.
  if (barcodeType >= 0 && barcodeType <= kLastPrefixedType) {
    scan->insert(0, settings.ScanTypePrefixText[barcodeType],
                 static_cast<size_t>(Bounded_text_length(settings.ScanTypePrefixLength[barcodeType])));
    scan->append(settings.ScanTypeSuffixText[barcodeType],
                 static_cast<size_t>(Bounded_text_length(settings.ScanTypeSuffixLength[barcodeType])));
  }
  if (settings.ScanPrefixEnabled)
    scan->insert(0, settings.ScanPrefixText, static_cast<size_t>(Bounded_text_length(settings.ScanPrefixTextLength)));
  return true;
}

// Where an appending field takes the next piece: the cursor's offset in it.
int Cursor_offset(const Screen5250* screen, const Field5250& field) {
  // Clamped to 0 up to the data length. For a field at position 100 with 10 data positions, a
  // cursor at 104 gives 4 and one at 110 gives 10, which callers read as a full field.
  const int offset = Cursor_5250_position(screen) - Field_5250_start(screen, field);
  const int room = Field_5250_data_length(field);
  return offset < 0 ? 0 : offset > room ? room : offset;
}

bool Appends(const Screen5250* screen) {
  return Global_append_5250() || Field_5250_appends_scan(screen->current_field_index);
}

// Enter after the scan when the field's rules, the mandatory-enter check
// and the radio allow it; else the scanner beep and the user error.
void Auto_enter(Screen5250* screen) {
  // On failure the cursor returns to the start of the field, and the user error is shown once and
  // cleared so that it does not surface again with a later key.
  if (Send_5250_auto_enter(screen, kFieldRulesAdvance, "Data sent to host after scan")) return;
  if (!g_pSettings->beep_off) Play_scanner_beep(0);
  if (Field5250* field = Current_5250_field(screen)) Set_5250_cursor_position(screen, Field_5250_start(screen, *field));
  Show_cursor(screen);
  Show_5250_user_error(screen->user_error);
  screen->user_error = kNoUserError;
}

}  // namespace

// Types in the table use its code; the rest use the type minus 3 as two digits. Type 50 gives
// "47", while 103 gives 100, which is out of range and becomes "00". The clamp keeps the result
// within the three bytes of `code`.
void Input_device_id_code(int barcodeType, char code[3]) {
  for (const IdCode& entry : kIdCodes) {
    if (entry.type == barcodeType) {
      code[0] = entry.code[0];
      code[1] = entry.code[1];
      code[2] = 0;
      return;
    }
  }
  int value = barcodeType - 3;
  if (value < 0 || value > 99) value = 0;
  snprintf(code, 3, "%02d", value);
}

// Returns 0 when the text fits the field's shift, else the message number to show for the first
// byte that does not. Nothing is written here, so a refused piece leaves the field untouched.
int Validate_5250_field_text(const Screen5250* screen, const Field5250& field, const BYTE* text,
                             int length) {
  for (int i = 0; i < length; ++i) {
    const BYTE c = text[i];
    switch (Field_5250_shift(field)) {
      case kShiftAlpha:
      case kShiftNumeric:
      case kShiftKatakana:
        // Only control bytes are refused. BYTE is unsigned, so values from 0x80 up pass.
        if (c < 0x20) return 5;
        break;
      case kShiftAlphaOnly:
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == ',' ||
              c == '.' || c == '-'))
          return 6;
        break;
      case kShiftNumericOnly:
        if (!(Is_digit(c) || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.')) return 7;
        break;
      case kShiftDigitsOnly:
        if (!Is_digit(c)) return 8;
        break;
      case kShiftIo:
        break;
      // A shift not listed above is held to digits only, the strictest rule.
      default:
        if (!Is_digit(c)) return 10;
        break;
    }
  }
  return 0;
}

// Writes one piece into the current field and then leaves the field as a typed entry would. `sent`
// is only ever set to 1 here, never cleared, so the caller must start it at 0.
void Enter_5250_scan_text(Screen5250* screen, const BYTE* text, int length, int barcodeType,
                          int beep, int* sent) {
  if (!screen || !text || length <= 0) return;
  if (!Current_5250_field(screen)) return;
  const bool appends = Appends(screen);
  // Without appending, a scan replaces the text from the start of a field, so a cursor inside one
  // is moved back first. The field is looked up again afterwards because the move may have changed
  // it.
  if (!appends && screen->offset_in_field != 0) Move_5250_previous_field(screen, kFieldRulesAdvance);
  Field5250* field = Current_5250_field(screen);
  if (!field) return;
  const int start = Field_5250_start(screen, *field);
  int room = Field_5250_data_length(*field);
  // The smaller of data length and span bounds the write, which keeps the loop below from running
  // past the field in the plane.
  if (room > Field_5250_span(screen, *field)) room = Field_5250_span(screen, *field);
  const int from = appends ? (Cursor_offset(screen, *field) < room ? Cursor_offset(screen, *field) : room) : 0;
  const int count = length < room - from ? length : room - from;
  for (int i = 0; i < count; ++i) {
    BYTE c = text[i];
    if ((field->ffw & kFfwMonocase) && c >= 'a' && c <= 'z') c = static_cast<BYTE>(c - 'a' + 'A');
    screen->plane[start + from + i] = c;
  }
  // The modified flags are set even if the new text equals the old.
  field->ffw |= kFfwModified;
  screen->master_mdt = 1;
  screen->current_field_changed = 1;
  screen->offset_in_field = static_cast<WORD>(from + count);
  Set_5250_cursor_position(screen, start + from + count);

  char code[3];
  Input_device_id_code(barcodeType, code);
  int idField = -1;
  if (Update_5250_input_device_id(screen, code, &idField)) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_5250,
               "Scanning input in field %d, updating Input Device ID field %d (\"%s\")",
               screen->current_field_index + 1, idField + 1, code);
  }
  Request_5250_update(screen);

  // The piece did not reach the end of the field. A field that appends by its own setting keeps
  // the cursor behind the text for the next scan; otherwise Field Exit finishes the field, for
  // example after 4 characters in a field of 10.
  if (from + count < room) {
    if (appends) {
      if (beep && !g_pSettings->beep_off) Play_scanner_beep(0);
      Show_cursor(screen);
      if (!Global_append_5250()) return;
    }
    // Field Exit plays the sound and waits, so the request is left in this global before the call;
    // 0 asks for neither.
    g_dw5250ScanBeepWait = beep ? kScanBeepWaitMs : 0;
    screen->offset_in_field = static_cast<WORD>(count);
    g_n5250FieldExitKind = kFieldExitPlain;
    // Tells the caller to stop placing pieces and not to add an Enter of its own.
    if (field->ffw & kFfwAutoEnter) *sent = 1;
    Process_5250_field_exit(screen);
    return;
  }
  // From here on the field is full. While input is inhibited the text stays, but no Enter is sent
  // and the cursor does not move on.
  if (Emulation_services().input_is_inhibited(screen->session)) return;
  if (field->ffw & kFfwAutoEnter) {
    // The radio wait comes last, so it starts only when both field checks have passed.
    if (Check_5250_field_rules(screen, kFieldRulesExit) && Check_5250_mandatory_enter(screen) &&
        Begin_rf_out_of_range_wait()) {
      // Steps back from the position after the text to its last character: with start 100 and 5
      // characters, from 105 to 104.
      Set_5250_cursor_position(screen, start + from + count - 1);
      Log5250(LOG_VERBOSE, "Data sent to host due to auto send field (5)");
      Send_5250_key_and_data(screen, kAidEnter);
      *sent = 1;
    } else {
      if (!g_pSettings->beep_off) Play_scanner_beep(0);
      Set_5250_cursor_position(screen, start);
      Locate_5250_cursor_field(screen);
      Show_cursor(screen);
      Show_5250_user_error(screen->user_error);
      screen->user_error = kNoUserError;
    }
    return;
  }
  if (beep) {
    if (!g_pSettings->beep_off) Play_scanner_beep(0);
    // This path does not go through Field Exit, so it waits here itself.
    Sleep_ms(kScanBeepWaitMs);
  }
  Move_5250_next_field(screen, kFieldRulesExit);
}

void Match_5250_scan_to_field(Screen5250* screen, const BYTE* data, int length, int barcodeType) {
  if (!screen || !data || length <= 0) return;
  std::string scan(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // Taken once, before anything moves the cursor: the strip counts and the field prefix belong to
  // the field the scan started in, even if later pieces go elsewhere. It is -1 outside the input
  // fields.
  const int current = screen->in_input_field ? screen->current_field_index : -1;

  int fromStart = 0, fromEnd = 0;
  Field_5250_strip_counts(current, barcodeType, &fromStart, &fromEnd);
  if (fromStart + fromEnd > 0) {
    // Equal counts are refused too, since nothing would remain. Stripping 2 from the start and 1
    // from the end turns "ABCDEF" into "CDE" but rejects "ABC".
    if (fromStart + fromEnd >= static_cast<int>(scan.size())) {
      Error_beep();
      Emulation_services().display_kov_message("ENTIRE SCAN STRIPPED", nullptr, nullptr, nullptr, 0);
      return;
    }
    scan = scan.substr(static_cast<size_t>(fromStart), scan.size() - static_cast<size_t>(fromStart + fromEnd));
  }

  WORD keySuffix = 0;
  if (!Prepare_scan(&scan, barcodeType, &keySuffix)) return;

  if (Current_5250_field(screen) && Appends(screen)) {
    const Field5250* field = Current_5250_field(screen);
    if (Cursor_offset(screen, *field) >= Field_5250_data_length(*field)) {
      Show_message(kMessageFieldFull);
      return;
    }
  }
  if (current >= 0) scan.insert(0, Field_5250_scan_prefix(current));
  // An empty text passes, so a scan that held nothing but a key still sends that key without an
  // input field.
  if (!Current_5250_field(screen) && !scan.empty()) {
    Error_beep();
    Show_5250_user_error(kErrorNotInField);
    return;
  }

  const int autoEnter = Scan_auto_enter_5250();
  bool truncated = false;
  bool lastField = false;
  int sent = 0;
  size_t at = 0;
  // Each round places one piece, running from `at` to the next tab, the end of the scan or the end
  // of the field.
  while (at < scan.size() && !sent) {
    if (screen->field_count == 0) {
      Show_message(kMessageNoFields);
      return;
    }
    Field5250* field = Current_5250_field(screen);
    if (!field) break;
    size_t end = scan.find(static_cast<char>(kTab), at);
    const bool tabbed = end != std::string::npos;
    if (!tabbed) end = scan.size();
    size_t pieceLength = end - at;
    size_t next = tabbed ? end + 1 : end;
    const int offset = Appends(screen) ? Cursor_offset(screen, *field) : 0;
    const size_t room = static_cast<size_t>(Field_5250_data_length(*field) > offset ? Field_5250_data_length(*field) - offset : 0);
    bool split = tabbed;
    if (pieceLength > room) {
      switch (Scan_overflow_mode_5250()) {
        case 0:
          // Pieces placed in earlier rounds stay in their fields, and a key suffix is not sent.
          Show_message(kMessageTooLong);
          return;
        case 1:
          truncated = true;
          pieceLength = room;
          break;
        default:
          // The rest goes on to the next field: 25 characters over fields of 10 are placed as 10,
          // 10 and 5. `next` skips no byte here, unlike after a tab. With a single field there is
          // nowhere to go on to, so the piece is only cut.
          if (screen->field_count > 1) {
            next = at + room;
            split = true;
          }
          pieceLength = room;
          break;
      }
    }
    const BYTE* piece = reinterpret_cast<const BYTE*>(scan.data() + at);
    if (int message = Validate_5250_field_text(screen, *field, piece, static_cast<int>(pieceLength))) {
      Show_message(message);
      return;
    }
    // Asked before the text is entered, because entering it can move the cursor to another field.
    lastField = Emulation_services().cursor_in_last_field() != 0;
    // The sound comes with a half-second wait, so it is left out when another piece, a key or an
    // automatic Enter may follow.
    const bool beep = !(split || keySuffix || autoEnter == 1 || (autoEnter == 2 && lastField));
    const int before = screen->current_field_index;
    Enter_5250_scan_text(screen, piece, static_cast<int>(pieceLength), barcodeType, beep ? 1 : 0, &sent);
    Show_cursor(screen);
    at = next;
    // A field that keeps the cursor (appending) passes the rest on itself.
    if (!sent && at < scan.size() && screen->current_field_index == before && screen->in_input_field)
      Move_5250_next_field(screen, kFieldRulesExit);
  }

  const bool autoEnterField = Current_5250_field(screen) && (Current_5250_field(screen)->ffw & kFfwAutoEnter);
  if (truncated && Scan_truncation_notice_5250() && !autoEnterField && !keySuffix)
    Emulation_services().display_message_number(kMessageTruncated, 3, 20, 0);
  // A key in the scan takes the place of the configured automatic Enter. The 1 lets the key be
  // typed ahead.
  if (keySuffix) {
    Process_5250_aid_key(screen->session, keySuffix, 1);
    return;
  }
  // Mode 1 sends after any scan that gets here, mode 2 only if the last piece was placed from the
  // last field.
  if (!sent && (autoEnter == 1 || (autoEnter == 2 && lastField))) Auto_enter(screen);
}

void Process_5250_scan_data(const BYTE* data, int length, int barcodeType) {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!record || !Is_5250_emulation(record->type) || !screen) {
    Error_beep();
    return;
  }
  if (!data || length <= 0) return;
  // A scan is not typed ahead. Only one that carries a reset request, a form feed or the command
  // character with '2', gets through a locked keyboard; any other is refused with a beep.
  if (Emulation_services().input_is_inhibited(session)) {
    const BYTE command = Scan_command_char_5250();
    int cut = -1;
    for (int i = 0; i < length && cut < 0; ++i)
      if (data[i] == kFormFeed || (data[i] == command && i + 1 < length && data[i + 1] == '2')) cut = i;
    if (cut < 0) {
      Error_beep();
      return;
    }
    Process_5250_aid_key(session, kKey5250Reset, 1);
    // Only the text before the reset request is kept, and it is entered only if the reset has
    // really freed the keyboard.
    length = cut;
    if (length == 0 || Emulation_services().input_is_inhibited(session)) return;
  }

  std::string scan(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  int chosen = -1;
  // Saved before the field settings can move the cursor, and used only if they chose a field.
  const WORD previousRow = screen->cursor_row, previousColumn = screen->cursor_column;
  const WORD previousField = screen->current_field_index;
  const BYTE previousChanged = screen->current_field_changed;
  const WORD previousOffset = screen->offset_in_field;
  // The scan is passed by pointer, so the lookup may change it; what is left, if anything, is
  // entered below.
  if (Any_5250_field_scan_settings() && Find_5250_field_for_scan(screen, &scan, barcodeType, &chosen)) {
    Enter_5250_field(screen, chosen);
    screen->offset_in_field = 0;
    Show_cursor(screen);
  }
  if (!scan.empty())
    Match_5250_scan_to_field(screen, reinterpret_cast<const BYTE*>(scan.data()), static_cast<int>(scan.size()), barcodeType);
  if (chosen < 0) return;
  // The scan went where its settings sent it: what was typed meanwhile is
  // dropped, and the cursor goes back where the user left it.
  while (Key_queue_not_empty()) Get_next_key();
  screen->cursor_row = previousRow;
  screen->cursor_column = previousColumn;
  // Runs before the saved field values are put back, so that those have the last word over
  // whatever it derives from the cursor.
  Locate_5250_cursor_field(screen);
  screen->current_field_index = previousField;
  screen->current_field_changed = previousChanged;
  screen->offset_in_field = previousOffset;
  Show_cursor(screen);
}
