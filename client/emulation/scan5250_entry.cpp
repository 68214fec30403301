// Scan text into a 5250 field: the character rules of the field and the
// writing of one prepared piece. Per-field scan settings (Data IDs,
// appending, prefixes) are not read yet: every field takes a scan from its
// first position.
#include "client/emulation/scan5250_entry.h"

#include <cstdio>

#include "client/config/terminal_config.h"
#include "client/emulation/keys5250_internal.h"
#include "client/net/rf_wait.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/scanner_beep.h"
#include "client/shell/session.h"
#include "client/shell/sounds.h"

namespace {

constexpr DWORD kScanBeepWaitMs = 500;

bool Is_digit(BYTE c) { return c >= '0' && c <= '9'; }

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

}  // namespace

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

int Validate_5250_field_text(const Screen5250* screen, const Field5250& field, const BYTE* text,
                             int length) {
  for (int i = 0; i < length; ++i) {
    const BYTE c = text[i];
    switch (Field_5250_shift(field)) {
      case kShiftAlpha:
      case kShiftNumeric:
      case kShiftKatakana:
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
      default:
        if (!Is_digit(c)) return 10;
        break;
    }
  }
  return 0;
}

void Enter_5250_scan_text(Screen5250* screen, const BYTE* text, int length, int barcodeType,
                          int beep, int* sent) {
  if (!screen || !text || length <= 0) return;
  if (!Current_5250_field(screen)) return;
  if (screen->offset_in_field != 0) Move_5250_previous_field(screen, kFieldRulesAdvance);
  Field5250* field = Current_5250_field(screen);
  if (!field) return;
  const int start = Field_5250_start(screen, *field);
  int room = Field_5250_data_length(*field);
  if (room > Field_5250_span(screen, *field)) room = Field_5250_span(screen, *field);
  const int count = length < room ? length : room;
  for (int i = 0; i < count; ++i) {
    BYTE c = text[i];
    if ((field->ffw & kFfwMonocase) && c >= 'a' && c <= 'z') c = static_cast<BYTE>(c - 'a' + 'A');
    screen->plane[start + i] = c;
  }
  field->ffw |= kFfwModified;
  screen->master_mdt = 1;
  screen->current_field_changed = 1;
  screen->offset_in_field = static_cast<WORD>(count);
  Set_5250_cursor_position(screen, start + count);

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

  if (count < room) {
    g_dw5250ScanBeepWait = beep ? kScanBeepWaitMs : 0;
    g_n5250FieldExitKind = kFieldExitPlain;
    if (field->ffw & kFfwAutoEnter) *sent = 1;
    Process_5250_field_exit(screen);
    return;
  }
  if (Input_is_inhibited(screen->session)) return;
  if (field->ffw & kFfwAutoEnter) {
    if (Check_5250_field_rules(screen, kFieldRulesExit) && Check_5250_mandatory_enter(screen) &&
        Begin_rf_out_of_range_wait()) {
      Set_5250_cursor_position(screen, start + count - 1);
      Log5250(LOG_VERBOSE, "Data sent to host due to auto send field (5)");
      Send_5250_key_and_data(screen, kAidEnter);
      *sent = 1;
    } else {
      if (!g_pSettings->beep_off) Play_scanner_beep(0);
      Set_5250_cursor_position(screen, start);
      Locate_5250_cursor_field(screen);
      if (screen->session == g_nActiveSession) Move_screen_to_cursor();
      Show_5250_user_error(screen->user_error);
      screen->user_error = kNoUserError;
    }
    return;
  }
  if (beep) {
    if (!g_pSettings->beep_off) Play_scanner_beep(0);
    Sleep_ms(kScanBeepWaitMs);
  }
  Move_5250_next_field(screen, kFieldRulesExit);
}
