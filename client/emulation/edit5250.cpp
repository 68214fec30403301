// Editing the fields of a 5250 screen from the keyboard: typing by the
// field's format word, the rules for leaving a field, moving between
// fields and positions, Field Exit with its adjustments, Dup, Delete,
// insert mode and Erase Input.
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/keys5250_internal.h"
#include "client/emulation/unicode_text.h"
#include "client/net/rf_wait.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/runtime/view_cursor.h"

int g_n5250FieldExitKind = kFieldExitPlain;
DWORD g_dw5250ScanBeepWait = 0;

namespace {

constexpr BYTE kBlank = ' ';
constexpr BYTE kDup = 0x1C;
constexpr BYTE kNegativeZero = '}';
constexpr BYTE kNegativeDigitOffset = 25;  // '1'-'9' -> 'J'-'R'

// User error codes the editing raises.
constexpr WORD kErrorKeyNotValid = 2;
constexpr WORD kErrorIoField = 4;
constexpr WORD kErrorNotInField = 5;
constexpr WORD kErrorMandatoryEnter = 7;
constexpr WORD kErrorAlphaOnly = 8;
constexpr WORD kErrorNumericOnly = 9;
constexpr WORD kErrorNotDigitSigned = 10;
constexpr WORD kErrorNoRoomSigned = 11;
constexpr WORD kErrorNoRoomInsert = 12;
constexpr WORD kErrorMandatoryFill = 14;
constexpr WORD kErrorFieldMinus = 16;
constexpr WORD kErrorExitMandatoryFill = 17;
constexpr WORD kErrorAfterField = 18;
constexpr WORD kErrorDup = 19;
constexpr WORD kErrorExitRequired = 20;
constexpr WORD kErrorExitMandatoryEnter = 21;
constexpr WORD kErrorDigitsOnly = 24;
constexpr WORD kErrorFieldMinusSign = 26;

constexpr WORD kAdjustZeroFill = 5;
constexpr WORD kAdjustBlankFill = 6;
constexpr WORD kAdjustMandatoryFill = 7;

// A display lead byte waiting for its second byte (double-byte pages).
BYTE g_heldLeadByte = 0;
int g_heldLeadSession = -1;

bool Is_digit(BYTE c) { return c >= '0' && c <= '9'; }
bool Is_letter(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
WORD Adjust_of(const Field5250& field) { return field.ffw & kFfwAdjustMask; }

// The positions of a field that the editing may touch: [start, end) of its
// data (the sign position of a signed numeric field not included) and the
// whole field [start, limit).
struct FieldSpan {
  int start;
  int end;
  int limit;
};

FieldSpan Span_of(const Screen5250* screen, const Field5250& field) {
  FieldSpan span;
  span.start = Field_5250_start(screen, field);
  span.limit = span.start + Field_5250_span(screen, field);
  int data = Field_5250_data_length(field);
  span.end = span.start + data < span.limit ? span.start + data : span.limit;
  return span;
}

bool Right_to_left(const Screen5250* screen, const Field5250& field) {
  return Is_5250_right_to_left_field(screen->session, field);
}

// 0 empty, 1 partly filled, 2 full, over the field's data positions.
int Fill_state(const Screen5250* screen, const Field5250& field) {
  FieldSpan span = Span_of(screen, field);
  int used = 0;
  for (int p = span.start; p < span.end; ++p) used += screen->plane[p] != 0;
  if (used == 0) return 0;
  return used == span.end - span.start ? 2 : 1;
}

void Mark_changed(Screen5250* screen, Field5250& field) {
  field.ffw |= kFfwModified;
  screen->master_mdt = 1;
  screen->current_field_changed = 1;
}

bool Is_shown(const Screen5250* screen) { return screen->session == g_nActiveSession; }

// Whether a shift-out section is open just before position p of a field.
bool Shifted_at(const Screen5250* screen, int start, int p) {
  bool shifted = false;
  for (int i = start; i < p; ++i) {
    if (screen->plane[i] == kShiftOut5250) shifted = true;
    else if (screen->plane[i] == kShiftIn5250) shifted = false;
  }
  return shifted;
}

// After a double-byte edit: an empty section (SO then SI) becomes blanks.
void Blank_empty_sections(Screen5250* screen, const FieldSpan& span) {
  for (int p = span.start; p + 1 < span.limit; ++p) {
    if (screen->plane[p] == kShiftOut5250 && screen->plane[p + 1] == kShiftIn5250) {
      screen->plane[p] = kBlank;
      screen->plane[p + 1] = kBlank;
    }
  }
}

// Trailing blanks and shift-outs of the field, back to `from`, become empty.
void Empty_trailing_blanks(Screen5250* screen, const FieldSpan& span, int from) {
  for (int p = span.end - 1; p >= from && p >= span.start; --p) {
    BYTE c = screen->plane[p];
    if (c != 0 && c != kBlank && c != kShiftOut5250) break;
    screen->plane[p] = 0;
  }
}

// Free (empty) positions at the end of the data positions.
int Free_at_end(const Screen5250* screen, const FieldSpan& span) {
  int count = 0;
  for (int p = span.end - 1; p >= span.start && screen->plane[p] == 0; --p) ++count;
  return count;
}

// Moves [from, end - count) right by count positions.
void Shift_right(Screen5250* screen, int from, int end, int count) {
  if (end - count > from) {
    memmove(screen->plane + from + count, screen->plane + from,
            static_cast<size_t>(end - count - from));
  }
}

// The character rules of the field's shift type; the user error, or 0.
WORD Character_error(const Screen5250* screen, const Field5250& field, BYTE c) {
  switch (Field_5250_shift(field)) {
    case kShiftAlpha:
    case kShiftNumeric:
    case kShiftKatakana:
      if (c < 0x20) {
        static const char* const kNames[] = {"AS", "", "NS", "", "KS"};
        if (Log_enabled(LOG_INFO))
          Log_line(LOG_INFO, LOGMOD_5250, "User Error 02 Due to Key (%s Field) --> %02x",
                   kNames[Field_5250_shift(field)], c);
        return kErrorKeyNotValid;
      }
      return 0;
    case kShiftAlphaOnly:
      return Is_letter(c) || c == ' ' || c == ',' || c == '.' || c == '-' ? 0 : kErrorAlphaOnly;
    case kShiftNumericOnly:
      return Is_digit(c) || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.'
                 ? 0
                 : kErrorNumericOnly;
    case kShiftDigitsOnly:
      return Is_digit(c) ? 0 : kErrorDigitsOnly;
    case kShiftIo:
      return Is_shown(screen) ? kErrorIoField : 0;
    default:  // signed numeric
      if (!Is_digit(c)) return kErrorNotDigitSigned;
      if (screen->offset_in_field + 1 >= field.length) return kErrorNoRoomSigned;
      Log5250(LOG_VERBOSE, "Adding char to signed numeric field. Field Position: %d, Length %d.",
              screen->offset_in_field, field.length);
      return 0;
  }
}

// The typed character shown at once on the view (a display update draws
// the rest later).
void Echo_character(Screen5250* screen, const Field5250& field, int position, BYTE c) {
  if (!Is_shown(screen)) return;
  int start = Field_5250_start(screen, field);
  if (start > 0) {
    BYTE attribute = Display_to_host_5250(screen->session, screen->plane[start - 1]);
    if ((attribute & 0x07) == 0x07) c = kBlank;
  }
  Set_5250_cursor_position(screen, position);
  Sync_view_cursor(screen->session);
  if (c >= 0x20 && c <= 0x7E) {
    Emulation_services().write_char_to_screen(c);
    return;
  }
  BYTE host = Display_to_host_5250(screen->session, c);
  WCHAR unit[2] = {0, 0};
  if (Session_server_to_unicode(screen->session, unit, 2, &host, 1) > 0) Emulation_services().write_raw_char_to_screen(unit[0]);
}

// A single-byte character into a left-to-right field at the cursor;
// false with the user error set when it does not fit.
bool Place_character(Screen5250* screen, const FieldSpan& span, BYTE c) {
  BYTE* plane = screen->plane;
  int p = span.start + screen->offset_in_field;
  if (p >= span.end) {
    screen->user_error = kErrorAfterField;
    return false;
  }
  if (screen->insert_mode) {
    if (plane[span.end - 1] != 0) {
      screen->user_error = kErrorNoRoomInsert;
      return false;
    }
    bool inside = Shifted_at(screen, span.start, p) && plane[p] != kShiftIn5250;
    if (inside) {
      // SI, the character and SO again take the place of nothing.
      if (Free_at_end(screen, span) < 3) {
        screen->user_error = kErrorNoRoomInsert;
        return false;
      }
      Shift_right(screen, p, span.end, 3);
      plane[p] = kShiftIn5250;
      plane[p + 1] = c;
      plane[p + 2] = kShiftOut5250;
      screen->offset_in_field = static_cast<WORD>(screen->offset_in_field + 1);
    } else {
      Shift_right(screen, p, span.end, 1);
      plane[p] = c;
    }
  } else if (plane[p] == kShiftIn5250 && Shifted_at(screen, span.start, p)) {
    // On the section's SI: the character goes behind it.
    if (p + 1 >= span.end) {
      screen->user_error = kErrorAfterField;
      return false;
    }
    plane[p + 1] = c;
    screen->offset_in_field = static_cast<WORD>(screen->offset_in_field + 1);
  } else if (plane[p] == kShiftOut5250 || Shifted_at(screen, span.start, p)) {
    // Inside a section (or on its SO): close it before the character and
    // open it again behind it.
    bool onShiftOut = plane[p] == kShiftOut5250;
    int need = onShiftOut ? 1 : 2;
    if (Free_at_end(screen, span) < need) {
      screen->user_error = kErrorNoRoomInsert;
      return false;
    }
    if (onShiftOut) {
      Shift_right(screen, p + 1, span.end, 1);
      plane[p] = c;
      plane[p + 1] = kShiftOut5250;
    } else {
      // The double-byte character at the cursor gives way to SI c SO.
      Shift_right(screen, p + 2, span.end, 1);
      plane[p] = kShiftIn5250;
      plane[p + 1] = c;
      plane[p + 2] = kShiftOut5250;
      screen->offset_in_field = static_cast<WORD>(screen->offset_in_field + 1);
    }
    Blank_empty_sections(screen, span);
  } else {
    plane[p] = c;
  }
  screen->offset_in_field = static_cast<WORD>(screen->offset_in_field + 1);
  return true;
}

// A double-byte character (two display bytes) at the cursor of a
// left-to-right field: converted to host bytes, kept inside a shift-out
// section; false with the user error set when it does not fit.
bool Place_double_byte(Screen5250* screen, const FieldSpan& span, BYTE lead, BYTE trail) {
  BYTE display[2] = {lead, trail};
  BYTE host[8];
  int converted = Session_display_to_server(screen->session, host, sizeof host, display, 2, 0);
  if (converted != 4 || host[0] != kShiftOut5250 || host[3] != kShiftIn5250) {
    Log5250(LOG_INFO, "Double-byte character %02X%02X has no host form; dropped", lead, trail);
    return true;
  }
  BYTE* plane = screen->plane;
  const bool insert = screen->insert_mode != 0;
  const int p = span.start + screen->offset_in_field;
  const bool shifted = Shifted_at(screen, span.start, p);
  // Where the cursor stands: inside a section, on its closing SI (where
  // typing leaves it), just behind that SI, on an SO, or elsewhere.
  const bool onShiftIn = shifted && plane[p] == kShiftIn5250;
  const bool inside = shifted && !onShiftIn;
  const bool afterShiftIn = !shifted && p > span.start && plane[p - 1] == kShiftIn5250;
  const bool onShiftOut = !shifted && !afterShiftIn && plane[p] == kShiftOut5250;
  int at;       // where the first host byte goes
  int need;     // positions the character takes
  int advance;  // the cursor's step
  if (inside) {
    at = p, need = 2, advance = 2;
  } else if (onShiftIn) {
    at = p, need = insert ? 2 : 3, advance = 2;
  } else if (afterShiftIn) {
    at = p - 1, need = 2, advance = 1;
  } else if (onShiftOut && insert) {
    at = p + 1, need = 3, advance = 3;
  } else {
    at = p, need = 4, advance = 3;
  }
  // A pair over the section's last position pushes its SI on.
  const bool overSectionEnd = inside && !insert && p + 1 < span.end && plane[p + 1] == kShiftIn5250;
  if (overSectionEnd) need = 3;
  const int room = insert ? Free_at_end(screen, span) : span.end - p;
  if (room < need) {
    screen->user_error = kErrorNoRoomInsert;
    return false;
  }
  const bool newSection = !inside && !onShiftIn && !afterShiftIn && !(onShiftOut && insert);
  if (insert) Shift_right(screen, at, span.end, newSection ? 4 : 2);
  if (newSection) plane[at++] = kShiftOut5250;
  plane[at] = host[1];
  plane[at + 1] = host[2];
  // Overwriting on or behind a section's SI moves the SI on.
  if (newSection || overSectionEnd || (!insert && (onShiftIn || afterShiftIn)))
    plane[at + 2] = kShiftIn5250;
  Blank_empty_sections(screen, span);
  screen->offset_in_field = static_cast<WORD>(screen->offset_in_field + advance);
  return true;
}

// Right to left: the character goes in at the cursor and the field fills
// towards its start.
bool Place_right_to_left(Screen5250* screen, const FieldSpan& span, BYTE c) {
  BYTE* plane = screen->plane;
  int p = span.start + screen->offset_in_field;
  if (screen->insert_mode) {
    if (plane[span.start] != 0) {
      screen->user_error = kErrorNoRoomInsert;
      return false;
    }
    memmove(plane + span.start, plane + span.start + 1, static_cast<size_t>(p - span.start));
    plane[p] = c;
    return true;
  }
  plane[p] = c;
  // Typing at the first position fills the field: the offset then stands
  // past its end, like a full left-to-right field.
  screen->offset_in_field = screen->offset_in_field == 0
                                ? screen->fields[screen->current_field_index].length
                                : static_cast<WORD>(screen->offset_in_field - 1);
  return true;
}

// After a character: the cursor moves on, or a full field ends.
void Finish_typing(Screen5250* screen, Field5250& field, const FieldSpan& span, bool rightToLeft) {
  // A signed numeric field never fills this way: its last position is the
  // sign's.
  const bool full = screen->offset_in_field >= field.length;
  if (!full) {
    Set_5250_cursor_position(screen, span.start + screen->offset_in_field);
    return;
  }
  // The cursor stands after the field (on its first position from the
  // right) while the field waits for Field Exit.
  Set_5250_cursor_position(screen, rightToLeft ? span.start : span.start + field.length);
  const BYTE fullEnter = g_pSettings->full_field_enter_5250;
  const bool lastField = screen->current_field_index + 1 == screen->field_count;
  if (fullEnter == 3 || (fullEnter == 4 && lastField)) {
    if (Send_5250_auto_enter(screen, kFieldRulesAdvance, "Data sent to host due to auto field full"))
      return;
    if (screen->user_error != kNoUserError) return;
  }
  const WORD adjust = Adjust_of(field);
  if (field.ffw & kFfwFieldExitRequired) return;
  if (adjust != 0 && adjust != kAdjustMandatoryFill) return;
  if (field.ffw & kFfwAutoEnter) {
    Send_5250_auto_enter(screen, kFieldRulesAdvance, "Data sent to host due to auto send field (1)");
  } else {
    Move_5250_next_field(screen, kFieldRulesAdvance);
  }
}

// Field Exit and its kin: the rest of the field emptied (and an open
// shift-out section closed).
void Empty_rest_of_field(Screen5250* screen, const FieldSpan& span, bool rightToLeft) {
  BYTE* plane = screen->plane;
  int p = span.start + screen->offset_in_field;
  if (rightToLeft) {
    if (p >= span.end) p = span.end - 1;
    memset(plane + span.start, 0, static_cast<size_t>(p - span.start + 1));
    return;
  }
  if (p < span.end) memset(plane + p, 0, static_cast<size_t>(span.end - p));
  if (p > span.end) p = span.end;
  if (!Shifted_at(screen, span.start, p)) return;
  if (p > span.start && plane[p - 1] == kShiftOut5250) {
    plane[p - 1] = 0;
  } else if (p < span.end) {
    plane[p] = kShiftIn5250;
  } else {
    plane[span.end - 1] = kShiftIn5250;
  }
}

// Moves the entered text to the right end of the data positions and fills
// in front of it.
void Right_adjust(Screen5250* screen, const FieldSpan& span, BYTE fill) {
  BYTE* plane = screen->plane;
  int used = 0;
  for (int p = span.start; p < span.end; ++p) {
    if (plane[p] != 0) used = p - span.start + 1;
  }
  int length = span.end - span.start;
  memmove(plane + span.end - used, plane + span.start, static_cast<size_t>(used));
  memset(plane + span.start, fill, static_cast<size_t>(length - used));
}

}  // namespace

Field5250* Current_5250_field(Screen5250* screen) {
  if (!screen || !screen->in_input_field || screen->current_field_index >= screen->field_count)
    return nullptr;
  return &screen->fields[screen->current_field_index];
}

int Cursor_5250_position(const Screen5250* screen) {
  return screen->cursor_row * Get_5250_columns(screen) + screen->cursor_column;
}

void Set_5250_cursor_position(Screen5250* screen, int position) {
  const int size = Get_5250_screen_size(screen);
  if (position < 0) position = 0;
  if (position >= size) position %= size;
  const int columns = Get_5250_columns(screen);
  screen->cursor_row = static_cast<WORD>(position / columns);
  screen->cursor_column = static_cast<WORD>(position % columns);
}

int Field_5250_home(const Screen5250* screen, const Field5250& field) {
  int start = Field_5250_start(screen, field);
  return Right_to_left(screen, field) ? start + Field_5250_span(screen, field) - 1 : start;
}

void Enter_5250_field(Screen5250* screen, int index) {
  Set_5250_cursor_position(screen, Field_5250_home(screen, screen->fields[index]));
  screen->current_field_index = static_cast<WORD>(index);
  Locate_5250_cursor_field(screen);
}

void Request_5250_update(const Screen5250* screen) {
  if (!Is_shown(screen)) return;
  g_bDisplayUpdateRequested = 1;
  if (SessionRecord* record = Get_session_record(screen->session)) record->update_requested = 1;
}

bool Update_5250_input_device_id(Screen5250* screen, const char code[2], int* idField) {
  if (!screen->id_field_count) return false;
  for (int index = screen->current_field_index - 1; index >= 0; --index) {
    Field5250& field = screen->fields[index];
    if (field.id_flags & 1) {
      int start = Field_5250_start(screen, field);
      if (Field_5250_span(screen, field) >= 2) {
        screen->plane[start] = static_cast<BYTE>(code[0]);
        screen->plane[start + 1] = static_cast<BYTE>(code[1]);
      }
      *idField = index;
      return true;
    }
    if (!(field.ffw & kFfwBypass)) return false;
  }
  return false;
}

void Enter_5250_character(Screen5250* screen, BYTE character) {
  if (!screen) return;
  Field5250* field = Current_5250_field(screen);
  if (!field) {
    screen->user_error = kErrorNotInField;
    return;
  }
  if (screen->offset_in_field >= field->length) {
    screen->user_error = kErrorAfterField;
    return;
  }
  const int session = screen->session;
  const FieldSpan span = Span_of(screen, *field);
  const bool rightToLeft = Right_to_left(screen, *field);

  // A lead byte of a double-byte page waits for the byte that completes it.
  if (!rightToLeft && g_heldLeadSession != session && Session_is_display_lead_byte(session, character)) {
    g_heldLeadByte = character;
    g_heldLeadSession = session;
    return;
  }
  const bool doubleByte = g_heldLeadSession == session;
  const BYTE lead = g_heldLeadByte;
  g_heldLeadSession = -1;

  if ((field->ffw & kFfwMonocase) && character >= 'a' && character <= 'z')
    character = static_cast<BYTE>(character - 'a' + 'A');
  if (!doubleByte) {
    WORD error = Character_error(screen, *field, character);
    if (error) {
      screen->user_error = error;
      return;
    }
  }
  const int typedAt = span.start + screen->offset_in_field;
  const bool wasInsert = screen->insert_mode != 0;
  bool placed;
  if (doubleByte) placed = Place_double_byte(screen, span, lead, character);
  else if (rightToLeft) placed = Place_right_to_left(screen, span, character);
  else placed = Place_character(screen, span, character);
  if (!placed) return;

  if (!rightToLeft) Empty_trailing_blanks(screen, span, typedAt + 1);

  int idField = -1;
  if (Update_5250_input_device_id(screen, "00", &idField))
    Log5250(LOG_VERBOSE, "Keyboard input in field %d, updating Input Device ID field %d (\"00\")",
            screen->current_field_index + 1, idField + 1);

  if (doubleByte || wasInsert || idField >= 0) Request_5250_update(screen);
  else Echo_character(screen, *field, typedAt, screen->plane[typedAt]);

  Mark_changed(screen, *field);
  Finish_typing(screen, *field, span, rightToLeft);
}

int Check_5250_field_rules(Screen5250* screen, int kind) {
  if (!screen || screen->field_count == 0) return 1;
  Field5250* field = Current_5250_field(screen);
  if (!field) return 1;
  if (kind != kFieldRulesExit && !screen->current_field_changed) return 1;
  const int offset = screen->offset_in_field;
  const int dataLength = Field_5250_data_length(*field);
  const WORD adjust = Adjust_of(*field);
  if (kind == kFieldRulesExit && offset == 0 && (field->ffw & kFfwMandatoryEnter)) {
    screen->user_error = kErrorExitMandatoryEnter;
    return 0;
  }
  if (adjust == kAdjustMandatoryFill) {
    if (kind == kFieldRulesExit) {
      const bool atSign = Field_5250_shift(*field) == kShiftSignedNumeric && offset == dataLength;
      if (offset != 0 && offset < dataLength && !atSign) {
        screen->user_error = kErrorExitMandatoryFill;
        return 0;
      }
    } else if (Fill_state(screen, *field) == 1) {
      screen->user_error = kErrorMandatoryFill;
      return 0;
    }
  }
  if (kind == kFieldRulesAid && adjust != 0 && offset < dataLength) {
    screen->user_error = kErrorExitRequired;
    return 0;
  }
  return 1;
}

int Check_5250_mandatory_enter(Screen5250* screen) {
  if (!screen || !screen->master_mdt) return 1;
  for (int index = 0; index < screen->field_count; ++index) {
    const Field5250& field = screen->fields[index];
    if (!(field.ffw & kFfwMandatoryEnter) || (field.ffw & (kFfwBypass | kFfwModified))) continue;
    Enter_5250_field(screen, index);
    screen->user_error = kErrorMandatoryEnter;
    if (Is_shown(screen)) Emulation_services().move_screen_to_cursor();
    return 0;
  }
  return 1;
}

int Send_5250_auto_enter(Screen5250* screen, int kind, const char* reason) {
  if (kind >= 0 && !Check_5250_field_rules(screen, kind)) return 0;
  if (!Check_5250_mandatory_enter(screen)) return 0;
  if (!Begin_rf_out_of_range_wait()) return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_5250, "%s", reason);
  Send_5250_key_and_data(screen, kAidEnter);
  return 1;
}

namespace {

// Field Advance (forward) and Field Backspace (backward).
void Step_field(Screen5250* screen, int kind, bool backward) {
  if (!screen || screen->field_count == 0) return;
  Field5250* field = Current_5250_field(screen);
  if (!field) {
    Move_5250_to_nearest_field(screen, backward ? 1 : 0);
    return;
  }
  const int from = screen->current_field_index;
  if (backward) {
    // Inside a field, Field Backspace first goes back to its start.
    int home = Field_5250_home(screen, *field);
    if (Cursor_5250_position(screen) != home) {
      Enter_5250_field(screen, from);
      return;
    }
  }
  if (!Check_5250_field_rules(screen, kind)) return;
  const int count = screen->field_count;
  int index = from;
  do {
    index = backward ? (index + count - 1) % count : (index + 1) % count;
  } while (index != from && (screen->fields[index].ffw & kFfwBypass));
  // Coming back to the field that was left (the only input field) goes to
  // its start again, so that the keyboard stays usable.
  const bool wrapped = backward ? index >= from : index <= from;
  const BYTE autoEnter = g_pSettings->auto_enter_5250;
  if (kind == kFieldRulesExit && (autoEnter == 3 || (autoEnter == 4 && wrapped))) {
    if (Send_5250_auto_enter(screen, -1, "Data sent to host due to auto send field (6)")) return;
    if (screen->user_error != kNoUserError) return;
  }
  Enter_5250_field(screen, index);
}

// One position in a direction, wrapping at the row ends and the screen's.
void Step_cursor(Screen5250* screen, int rows, int columns) {
  const int height = Get_5250_rows(screen);
  const int width = Get_5250_columns(screen);
  int row = screen->cursor_row;
  int column = screen->cursor_column + columns;
  if (column >= width) {
    column = 0;
    ++row;
  } else if (column < 0) {
    column = width - 1;
    --row;
  }
  row += rows;
  if (row >= height) row = 0;
  if (row < 0) row = height - 1;
  screen->cursor_row = static_cast<WORD>(row);
  screen->cursor_column = static_cast<WORD>(column);
  Locate_5250_cursor_field(screen);
}

}  // namespace

void Move_5250_next_field(Screen5250* screen, int kind) { Step_field(screen, kind, false); }
void Move_5250_previous_field(Screen5250* screen, int kind) { Step_field(screen, kind, true); }

void Move_5250_cursor_right_one(Screen5250* screen) { Step_cursor(screen, 0, 1); }
void Move_5250_cursor_left_one(Screen5250* screen) { Step_cursor(screen, 0, -1); }
void Move_5250_cursor_up(Screen5250* screen) { Step_cursor(screen, -1, 0); }
void Move_5250_cursor_down(Screen5250* screen) { Step_cursor(screen, 1, 0); }

void Move_5250_cursor_right(Screen5250* screen) {
  Move_5250_cursor_right_one(screen);
  if (!screen->in_input_field) Move_5250_to_nearest_field(screen, 0);
}

void Move_5250_cursor_left(Screen5250* screen) {
  Move_5250_cursor_left_one(screen);
  if (!screen->in_input_field) Move_5250_to_nearest_field(screen, 1);
}

void Process_5250_field_exit(Screen5250* screen) {
  if (!screen) return;
  Field5250* field = Current_5250_field(screen);
  if (!field) {
    Move_5250_to_nearest_field(screen, 0);
    return;
  }
  if (!Check_5250_field_rules(screen, kFieldRulesExit)) return;
  const WORD shift = Field_5250_shift(*field);
  const bool numeric = shift == kShiftNumericOnly || shift == kShiftSignedNumeric;
  if (g_n5250FieldExitKind == kFieldExitMinus && !numeric) {
    screen->user_error = kErrorFieldMinus;
    return;
  }
  const FieldSpan span = Span_of(screen, *field);
  const bool rightToLeft = Right_to_left(screen, *field);
  Empty_rest_of_field(screen, span, rightToLeft);
  Mark_changed(screen, *field);
  Request_5250_update(screen);
  if (!Check_5250_field_rules(screen, kFieldRulesExit)) return;

  const bool autoEnter = (field->ffw & kFfwAutoEnter) != 0;
  if (Fill_state(screen, *field) != 1 && !numeric) {
    if (autoEnter) Send_5250_auto_enter(screen, -1, "Data sent to host due to auto send field (2)");
    else Move_5250_next_field(screen, kFieldRulesExit);
    return;
  }

  const WORD adjust = Adjust_of(*field);
  if (adjust == kAdjustZeroFill) {
    Right_adjust(screen, span, shift == kShiftAlphaOnly ? kBlank : '0');
  } else if (adjust == kAdjustBlankFill) {
    Right_adjust(screen, span,
                 shift == kShiftDigitsOnly || shift == kShiftSignedNumeric ? 0 : kBlank);
  } else if (adjust == 0 && shift == kShiftSignedNumeric) {
    Right_adjust(screen, span, 0);
  }
  if (shift == kShiftSignedNumeric && span.end < span.limit) {
    screen->plane[span.end] = g_n5250FieldExitKind == kFieldExitMinus ? '-' : 0;
  }
  if (g_n5250FieldExitKind == kFieldExitMinus && shift == kShiftNumericOnly && span.end > span.start) {
    BYTE& last = screen->plane[span.end - 1];
    if (last == 0 || last == '0') {
      last = kNegativeZero;
    } else if (last >= '1' && last <= '9') {
      last = static_cast<BYTE>(last + kNegativeDigitOffset);
    } else if (last == '-' || last == kBlank) {
      screen->user_error = kErrorFieldMinusSign;
      return;
    }
  }

  if (autoEnter) {
    Send_5250_auto_enter(screen, -1, "Data sent to host due to auto send field (3)");
    return;
  }
  if (g_dw5250ScanBeepWait) {
    if (!g_pSettings->beep_off) Play_scanner_beep(0);
    Sleep_ms(g_dw5250ScanBeepWait);
    g_dw5250ScanBeepWait = 0;
  }
  Move_5250_next_field(screen, kFieldRulesExit);
}

void Process_5250_dup_key(Screen5250* screen) {
  Field5250* field = Current_5250_field(screen);
  if (!field) return;
  if (!(field->ffw & kFfwDupEnable)) {
    screen->user_error = kErrorDup;
    return;
  }
  const FieldSpan span = Span_of(screen, *field);
  if (screen->offset_in_field < field->length) {
    int p = span.start + screen->offset_in_field;
    if (p < span.end) memset(screen->plane + p, kDup, static_cast<size_t>(span.end - p));
    Mark_changed(screen, *field);
    Request_5250_update(screen);
  }
  if (field->ffw & kFfwAutoEnter) {
    Send_5250_auto_enter(screen, kFieldRulesAdvance, "Auto send to host aborted - KOV Handling (4)");
  } else {
    Move_5250_next_field(screen, kFieldRulesAdvance);
  }
}

void Delete_5250_character(Screen5250* screen) {
  Field5250* field = Current_5250_field(screen);
  if (!field) return;
  const FieldSpan span = Span_of(screen, *field);
  BYTE* plane = screen->plane;
  int p = span.start + screen->offset_in_field;
  if (Right_to_left(screen, *field)) {
    if (p >= span.end) p = span.end - 1;
    memmove(plane + span.start + 1, plane + span.start, static_cast<size_t>(p - span.start));
    plane[span.start] = 0;
  } else {
    if (p >= span.end) return;  // the sign position of a signed numeric field
    int count = 1;
    if (plane[p] == kShiftOut5250 || plane[p] == kShiftIn5250) {
      // The shift byte and its partner go together.
      int partner = -1;
      if (plane[p] == kShiftOut5250) {
        for (int i = p + 1; i < span.end && partner < 0; ++i)
          if (plane[i] == kShiftIn5250) partner = i;
      } else {
        for (int i = p - 1; i >= span.start && partner < 0; --i)
          if (plane[i] == kShiftOut5250) partner = i;
      }
      if (partner >= 0) {
        int first = p < partner ? p : partner;
        int second = p < partner ? partner : p;
        memmove(plane + second, plane + second + 1, static_cast<size_t>(span.end - second - 1));
        plane[span.end - 1] = 0;
        p = first;
      }
    } else if (Shifted_at(screen, span.start, p)) {
      count = 2;  // a double-byte character
    }
    if (p + count > span.end) count = span.end - p;
    memmove(plane + p, plane + p + count, static_cast<size_t>(span.end - p - count));
    memset(plane + span.end - count, 0, static_cast<size_t>(count));
    Blank_empty_sections(screen, span);
    Empty_trailing_blanks(screen, span, span.start);
  }
  Mark_changed(screen, *field);
  Request_5250_update(screen);
}

void Toggle_5250_insert_mode(Screen5250* screen) {
  if (!screen || screen->field_count == 0 || !screen->in_input_field) return;
  const bool tones = !g_pSettings->beep_off;
  if (screen->insert_mode) {
    screen->insert_mode = 0;
    if (tones) {
      Sound_tone_beep(1600, 80);
      Sound_tone_beep(1400, 80);
      Sound_tone_beep(1600, 80);
    }
    Emulation_services().display_message_number(0, 3, 20, 2);
  } else {
    screen->insert_mode = 1;
    if (tones) {
      const int frequency = g_pSettings->insert_tone_frequency;
      const int duration = g_pSettings->insert_tone_duration;
      Sound_tone_beep(frequency - 200, duration);
      Sound_tone_beep(frequency, duration);
    }
    Emulation_services().display_message_number(1, 3, 20, 2);
  }
}

void Erase_5250_input(Screen5250* screen) {
  if (!screen) return;
  for (int index = 0; index < screen->field_count; ++index) {
    const Field5250& field = screen->fields[index];
    if (!(field.ffw & kFfwModified)) continue;
    memset(screen->plane + Field_5250_start(screen, field), 0,
           static_cast<size_t>(Field_5250_span(screen, field)));
  }
  Place_5250_insert_cursor(screen->session);
  Request_5250_update(screen);
}

void Process_5250_home_key(Screen5250* screen) {
  if (!screen) return;
  const int before = Cursor_5250_position(screen);
  Place_5250_insert_cursor(screen->session);
  if (Cursor_5250_position(screen) == before && Begin_rf_out_of_range_wait())
    Send_5250_key_and_data(screen, kAidRecordBackspace);
}
