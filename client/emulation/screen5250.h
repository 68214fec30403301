// The screen of a 5250 session: one plane of display bytes with the 5250
// attributes in it, the field table, the cursor, and the keyboard, error
// and request states. The data stream writes it; the keyboard, the scan
// input, the display update and the scripts read and edit it.
//
// Rows and columns are 0-based here (1-based on the wire and in scripts).
// A position is row * (current column count) + column.
#pragma once

#include "client/net/record_image.h"

#include "platform/windows.h"

constexpr int kMaxRows5250 = 28;
constexpr int kMaxColumns5250 = 132;
constexpr int kPlaneSize5250 = 3696;  // room for 28 rows of 132 columns
constexpr int kMaxFields5250 = 250;
constexpr int kErrorLineSize5250 = 132;

// Field format word bits.
constexpr WORD kFfwMarker = 0x4000;
constexpr WORD kFfwBypass = 0x2000;
constexpr WORD kFfwDupEnable = 0x1000;
constexpr WORD kFfwModified = 0x0800;
constexpr WORD kFfwShiftMask = 0x0700;
constexpr WORD kFfwAutoEnter = 0x0080;
constexpr WORD kFfwFieldExitRequired = 0x0040;
constexpr WORD kFfwMonocase = 0x0020;
constexpr WORD kFfwMandatoryEnter = 0x0008;
constexpr WORD kFfwAdjustMask = 0x0007;

// Shift types (FFW bits 0x0700 shifted down).
constexpr WORD kShiftAlpha = 0;
constexpr WORD kShiftAlphaOnly = 1;
constexpr WORD kShiftNumeric = 2;
constexpr WORD kShiftNumericOnly = 3;
constexpr WORD kShiftKatakana = 4;
constexpr WORD kShiftDigitsOnly = 5;
constexpr WORD kShiftIo = 6;
constexpr WORD kShiftSignedNumeric = 7;

constexpr DWORD kKeyboardUnlocked = 0;
constexpr DWORD kKeyboardLocked = 2;

// Read types: the form of the next AID reply.
constexpr DWORD kReadNone = 0;
constexpr DWORD kReadMdtFields = 1;
constexpr DWORD kReadMdtAlternate = 2;
constexpr DWORD kReadInputFields = 3;  // also Read Immediate
constexpr DWORD kReadScreen = 4;

constexpr WORD kNoUserError = 0xFFFF;

struct Field5250 {
  BYTE row;         // first data position; the attribute stands just before it
  BYTE column;
  WORD length;
  WORD ffw;
  BYTE resequence;  // 1-based next field in replies; 0 none; 254 and 255 end a chain
  BYTE id_flags;    // bit 0: an Input Device ID field
};

struct Screen5250 {
  WORD session;
  BYTE control_char_2;      // the last Write to Display's second control byte
  int write_position;       // where the next data byte of a Write to Display goes
  DWORD keyboard_state;     // kKeyboardLocked or kKeyboardUnlocked
  DWORD read_type;          // kRead*
  BYTE soh_byte_2;          // kept, not used
  BYTE resequence_start;    // 1-based field number where replies start; 0 none
  BYTE error_row;
  BYTE command_key_switches[3];  // F24-F17, F16-F9, F8-F1; a set bit: no field data
  BYTE error_row_given;
  WORD user_error;          // kNoUserError or a code of the user error table
  WORD current_field_index;
  WORD cursor_row;
  WORD cursor_column;
  WORD insert_cursor_row;   // both 0: none
  WORD insert_cursor_column;
  WORD saved_cursor_row;    // before the system request line
  WORD saved_cursor_column;
  WORD input_field_count;
  WORD id_field_count;
  WORD field_count;
  WORD offset_in_field;
  BYTE error_state;
  BYTE sysreq_state;
  BYTE message_state;
  BYTE master_mdt;
  BYTE alarm_request;
  BYTE insert_mode;
  BYTE error_help_requested;
  BYTE in_input_field;
  BYTE current_field_changed;
  BYTE wrapped;             // the write position passed the last screen position
  BYTE wide;                // 27 x 132
  BYTE saved_error_line[kErrorLineSize5250];
  BYTE negative_response[4];  // pending when not all 0
  WORD* typeahead;          // keys typed ahead (heap), whole key codes
  DWORD typeahead_count;
  DWORD typeahead_capacity;
  BYTE plane[kPlaneSize5250];
  Field5250 fields[kMaxFields5250];
};

// One field as the session monitor's image of the screen holds it.
inline constexpr auto kField5250Image = Place_image_fields(std::to_array<ImageField>({
    {"row", 1, 1, 0}, {"column", 1, 1, 0}, {"length", 2, 2, 0}, {"ffw", 2, 2, 0},
    {"resequence", 1, 1, 0}, {"id_flags", 1, 1, 0},
}));
constexpr int kField5250ImageSize = 8;
static_assert(Image_fields_end(kField5250Image) == kField5250ImageSize);

// The session monitor's 5916-byte image of the record (message 46): the
// character plane 220 bytes in, where the console looks for it.
constexpr int kScreen5250ImageSize = 5916;
constexpr int kScreen5250ImagePlane = 220;
inline constexpr auto kScreen5250Image = Place_image_fields(std::to_array<ImageField>({
    {"session", 2, 2, 0}, {"control_char_2", 1, 1, 0}, {"write_position", 4, 4, 0},
    {"keyboard_state", 4, 4, 0}, {"read_type", 4, 4, 0}, {"soh_byte_2", 1, 1, 0},
    {"resequence_start", 1, 1, 0}, {"error_row", 1, 1, 0}, {"command_key_switches", 3, 1, 0},
    {"error_row_given", 1, 1, 0}, {"user_error", 2, 2, 0}, {"current_field_index", 2, 2, 0},
    {"cursor_row", 2, 2, 0}, {"cursor_column", 2, 2, 0}, {"insert_cursor_row", 2, 2, 0},
    {"insert_cursor_column", 2, 2, 0}, {"saved_cursor_row", 2, 2, 0}, {"saved_cursor_column", 2, 2, 0},
    {"input_field_count", 2, 2, 0}, {"id_field_count", 2, 2, 0}, {"field_count", 2, 2, 0},
    {"offset_in_field", 2, 2, 0}, {"error_state", 1, 1, 0}, {"sysreq_state", 1, 1, 0},
    {"message_state", 1, 1, 0}, {"master_mdt", 1, 1, 0}, {"alarm_request", 1, 1, 0},
    {"insert_mode", 1, 1, 0}, {"error_help_requested", 1, 1, 0}, {"in_input_field", 1, 1, 0},
    {"current_field_changed", 1, 1, 0}, {"wrapped", 1, 1, 0}, {"wide", 1, 1, 0},
    {"saved_error_line", kErrorLineSize5250, 1, 0}, {"negative_response", 4, 1, 0}, {"typeahead", 4, 4, 0},
    {"typeahead_count", 4, 4, 0}, {"typeahead_capacity", 4, 4, 0},
    {"plane", kPlaneSize5250, 1, kScreen5250ImagePlane},
    {"fields", kMaxFields5250 * kField5250ImageSize, 2, 0},
}));
static_assert(Image_fields_ordered(kScreen5250Image));
static_assert(Image_fields_end(kScreen5250Image) <= kScreen5250ImageSize);

// The session's screen; none before the session first started as 5250.
Screen5250* Get_5250_screen(int session);

// Session start: makes (once) and resets the screen of a session and sets
// its emulation type; 1, or 0 when the screen cannot be allocated or the
// 5250 layers are not set up.
int Setup_5250_session(int session, DWORD emulationType);
void Reset_5250_session(int session);
// Session end: frees the session's screen and sets its emulation type 0.
void Shutdown_5250_session(int session);
// Program end and tests: frees every screen.
void Free_5250_screens();

// Geometry: 24 x 80, or 27 x 132 with the wide flag, plus the extra row
// when configured.
int Get_5250_rows(const Screen5250* screen);
int Get_5250_columns(const Screen5250* screen);
int Get_5250_screen_size(const Screen5250* screen);  // rows * columns
int Get_5250_screen_rows(int session);
// The error line's row from the configuration (0-based; a negative setting
// means the last row).
int Configured_error_row_5250(const Screen5250* screen);
int Get_5250_screen_columns(int session);

// The attribute range of the plane: 32 display bytes from the display byte
// of attribute 0x20. Each session keeps its own (its E2A table may differ);
// the global one serves sessions without tables.
void Set_attribute_byte_range(BYTE first);
BYTE Get_attribute_byte_first();
bool Is_5250_attribute_byte(int session, BYTE displayByte);

// The first plane position of a field and its length, kept inside the
// plane.
int Field_5250_start(const Screen5250* screen, const Field5250& field);
// The same on a screen of `columns`, for a caller that knows them.
inline int Field_5250_start_in(const Field5250& field, int columns) {
  const int start = field.row * columns + field.column;
  return start < kPlaneSize5250 ? start : kPlaneSize5250;
}
int Field_5250_span(const Screen5250* screen, const Field5250& field);
// Data positions of a field: its length, less the sign position of a
// signed numeric field.
int Field_5250_data_length(const Field5250& field);
inline WORD Field_5250_shift(const Field5250& field) {
  return static_cast<WORD>((field.ffw & kFfwShiftMask) >> 8);
}
bool Is_5250_right_to_left_field(int session, const Field5250& field);

// Finds the field under the cursor and tells the RFID hook and the scanner.
void Locate_5250_cursor_field(Screen5250* screen);
// Shows the message of a user error code; kNoUserError shows nothing.
void Show_5250_user_error(WORD code);
// The message number of a user error code; -1 when the code has none.
int User_error_message_5250(WORD code);
// Whether an emulator message is that of a user error code.
bool Is_user_error_message_5250(int message);

// Field queries for scripts and other subsystems (index 0-based).
int Get_5250_field_count(int session);
int Find_5250_field_at(int session, int row, int column);  // 1-based row and column
int Find_5250_field_by_row_text(int session, const char* text, int after, int ignoreCase);
int Find_5250_field_by_column_text(int session, const char* text, int below, int ignoreCase);
int Get_5250_field_row(int session, int index);     // 1-based; 0 for a bad index
int Get_5250_field_column(int session, int index);  // 1-based; 0 for a bad index
int Get_5250_field_length(int session, int index);
int Put_5250_field_text(int session, int index, const char* text);
int Erase_5250_field_at(int session, int row, int column, int move);  // 0-based
// 1 when the plane holds exactly those bytes at (row, column), 0-based.
int Screen_text_matches_5250(int session, const char* text, int length, int row, int column);

// Cursor moves between fields that the placement after a write needs.
// Moves the cursor to the nearest input field (forward or backward);
// leaves it where it is when the table has no input field to go to.
void Move_5250_to_nearest_field(Screen5250* screen, int backward);
