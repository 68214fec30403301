// The VT100/VT220/xterm parser and its handlers: bytes of a block are
// written through the session's character sets, C0 and C1 controls act at
// once, and escape, control, device-control, operating-system, start-of-
// string and private-use sequences are recognised whole by looking ahead in
// the block, or held for the next block when the block cuts them off.
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

// Parameters of one control sequence, read with named limits: parameters
// past the count limit are dropped, values past the value limit saturate.
constexpr int kVtMaxParameters = 16;
constexpr int kVtMaxParameterValue = 65535;

struct VtParameters {
  int count;                       // parameters read (a missing one reads as 0)
  int values[kVtMaxParameters];    // up to the count, and the first two always
  BYTE private_marker;             // '?', '>', '=', '!' or 0
  BYTE intermediate;               // the last byte 0x20-0x2F before the final, or 0
  BYTE final;
};

// Reads the parameters of the sequence between `start` (the byte after the
// introducer) and `end` (the final byte).
void Read_vt_parameters(const BYTE* data, int start, int end, VtParameters* out);
// Reads one decimal number at *position (saturating at kVtMaxParameterValue);
// -1 when no digit stands there. The position moves past the digits.
int Read_vt_number(const BYTE* data, int length, int* position);

// The block being parsed: handlers read it and leave the position after
// what they consumed. The script engine points these at a command text for
// one local vendor command and restores them.
extern BYTE* g_pVtData;
extern int g_nVtDataLength;
// Parses running now (an echo inside a parse runs one more, nested).
extern int g_nVtParseDepth;

// One parse's hold on the globals above: they point at its block while it
// runs and at the block of the parse around it again when it ends, so that
// a parse nested inside another (a reply whose sending runs a pass) leaves
// the outer one on its own block.
class VtParseScope {
 public:
  VtParseScope(BYTE* data, int length) : outerData_(g_pVtData), outerLength_(g_nVtDataLength) {
    ++g_nVtParseDepth;
    g_pVtData = data;
    g_nVtDataLength = length;
  }
  ~VtParseScope() {
    g_pVtData = outerData_;
    g_nVtDataLength = outerLength_;
    --g_nVtParseDepth;
  }
  VtParseScope(const VtParseScope&) = delete;
  VtParseScope& operator=(const VtParseScope&) = delete;

 private:
  BYTE* outerData_;
  int outerLength_;
};

// Character-set codes (the byte after ESC ( ) * +).
enum VtCharsetCode : int16_t {
  CHARSET_ASCII = 0,
  CHARSET_DEC_GRAPHICS = 1,
  CHARSET_DEC_SUPPLEMENTAL = 2,
  CHARSET_DUTCH = 3,
  CHARSET_FINNISH = 4,
  CHARSET_FRENCH = 5,
  CHARSET_FRENCH_CANADIAN = 6,
  CHARSET_GERMAN = 7,
  CHARSET_ITALIAN = 8,
  CHARSET_NORWEGIAN_DANISH = 9,
  CHARSET_SPANISH = 10,
  CHARSET_SWEDISH = 11,
  CHARSET_SWISS = 12,
  CHARSET_UK = 13,
  CHARSET_TABLE_2 = 14,
  CHARSET_TABLE_3 = 15,
};
// The code a designator byte selects; -1 for a byte that selects nothing.
int Vt_charset_code_of(BYTE designator, int terminalClass);
// A 7-bit byte through the set of that code.
BYTE Vt_translate_charset(int code, BYTE byte);

// Parser (classes 1-3).
void Parse_vt_data(ScreenVthp* record, BYTE* data, int length);
void Process_vt_byte(ScreenVthp* record, int* position, BYTE byte);
// Entered with the position on ESC or on an 8-bit introducer (0x90, 0x92,
// 0x98, 0x9B, 0x9D); dispatches the sequence, or holds it from there.
void Process_vt_escape(ScreenVthp* record, int* position);
void Process_vt_c0_control(ScreenVthp* record, BYTE byte);
void Execute_vt_c1_control(ScreenVthp* record, BYTE byte);
// Completeness tests: the index of the final byte, or 0 when the block ends
// first. The CSI and second-byte tests execute C0 controls found inside the
// sequence and take them out of the block, moving *start on past them. A
// string ends at the single byte ST only when `st8`.
int Find_vt_csi_final(ScreenVthp* record, int* start, int from);
int Find_vt_second_byte(ScreenVthp* record, int* start, int from);
int Find_vt_dcs_end(const BYTE* data, int length, int from, bool st8);
// Dispatches a complete control sequence data[paramStart .. final].
void Process_vt_csi(ScreenVthp* record, int paramStart, int finalIndex);
void Dispatch_vt_csi(ScreenVthp* record, const VtParameters& params);
// True when a C1 byte acts as a control for this record.
bool Vt_c1_controls_active(const ScreenVthp* record);
// UTF-8 host mode: the host's bytes are UTF-8, its C1 controls come as ESC
// pairs, and every display byte 0x80-0x9F is text.
bool Vt_host_text_is_utf8(const ScreenVthp* record);
// C1 controls are taken from single bytes 0x80-0x9F.
bool Vt_c1_received(const ScreenVthp* record);

// Handlers (cursor, erasing, scrolling, modes, reports, resets).
void Write_vt_char(ScreenVthp* record, BYTE character);
void Vt_index(ScreenVthp* record);
void Vt_reverse_index(ScreenVthp* record);
void Vt_next_line(ScreenVthp* record);
void Vt_scroll_up(ScreenVthp* record, int top, int bottom, int lines);
void Vt_scroll_down(ScreenVthp* record, int top, int bottom, int lines);
void Vt_insert_lines(ScreenVthp* record, int count);
void Vt_delete_lines(ScreenVthp* record, int count);
void Vt_erase_display(ScreenVthp* record, int mode);
void Vt_erase_line(ScreenVthp* record, int mode);
void Vt_selective_erase_display(ScreenVthp* record, int mode);
void Vt_selective_erase_line(ScreenVthp* record, int mode);
void Vt_erase_characters(ScreenVthp* record, int count);
void Vt_delete_characters(ScreenVthp* record, int count);
void Vt_insert_blanks(ScreenVthp* record, int count);
void Vt_tab_forward(ScreenVthp* record);
// Before a character that takes two columns (UTF-8 host mode): with one
// column left on the row it goes whole to the next row (auto-wrap) or to
// the last two columns.
void Vt_make_room_for_wide(ScreenVthp* record);
// Before a byte of a double-byte page: a lead byte that would start a pair
// in the last column takes the pair whole to the next row, as above.
void Vt_make_room_for_pair(ScreenVthp* record, BYTE lead);
void Vt_tab_backward(ScreenVthp* record);
void Vt_reset_tab_stops(ScreenVthp* record);
void Vt_set_line_size(ScreenVthp* record, int size);
// DECALN: the screen filled with "E", margins and cursor home.
void Vt_screen_alignment(ScreenVthp* record);
void Vt_set_margins(ScreenVthp* record, int top, int bottom);
void Vt_cursor_position(ScreenVthp* record, int row, int column);
// Vt_cursor_position where a column is a cell (a single-width row of a
// single-byte page): nothing to count. False, and nothing done, elsewhere.
inline bool Vt_place_cursor_in_cell(ScreenVthp* record, int row, int column) {
  const int rows = Vthp_rows(record);
  if (row < 0) row = 0;
  if (row > rows - 1) row = rows - 1;
  if (record->line_size[row] != LINE_SINGLE || record->double_byte) return false;
  const int columns = Vthp_columns(record);
  record->cursor_row = static_cast<BYTE>(row);
  record->cursor_column = static_cast<BYTE>(column < 0 ? 0 : column > columns - 1 ? columns - 1 : column);
  return true;
}
// Cursor columns as the host counts them: on a double-width row each
// column is one double-width character (two cells).
int Vt_logical_columns(const ScreenVthp* record);
int Vt_logical_column(const ScreenVthp* record);
void Vt_set_column(ScreenVthp* record, int column);
void Vt_set_row_keep_column(ScreenVthp* record, int row);
void Vt_select_graphic_rendition(ScreenVthp* record, const VtParameters& params);
void Vt_set_ansi_mode(ScreenVthp* record, int mode, int set);
void Vt_set_dec_mode(ScreenVthp* record, int mode, int set);
void Vt_save_cursor(ScreenVthp* record);
void Vt_restore_cursor(ScreenVthp* record);
void Vt_soft_reset(ScreenVthp* record);
void Vt_full_reset(ScreenVthp* record, int refresh);
// on 1, off 0; any other value changes nothing.
void Vt_printer_controller(ScreenVthp* record, int on);
void Vt_device_attributes(ScreenVthp* record);
void Vt_secondary_device_attributes(ScreenVthp* record);
void Vt_device_status(ScreenVthp* record, int request, int decForm);
void Vt_process_escape_final(ScreenVthp* record, BYTE final);
// The record's default attribute word: default colours, no rendition.
WORD Vt_default_attribute(const ScreenVthp* record);
// The default colours (foreground in the low half). They follow the
// settings, the active session and its terminal type, which many places
// change; a stretch of the parse whose controls change none of them holds
// them from the first use to its end, and releases them before any other
// control, so that its erases ask the settings once.
BYTE Vt_default_colours();
void Vt_hold_default_colours();
void Vt_release_default_colours();
// A change the shown session must redraw.
void Vt_note_change(ScreenVthp* record);
