// The VT/HP session layer: the per-session screen record ScreenVthp shared
// by the VT100/VT220/xterm and HP 700/92 emulations, the layer's start and
// end, one session's set-up and shutdown, the entry of received host data
// with the holding of sequences a block cut in two, the national character
// sets of CHARSET.BIN, the writers of the cell planes and the field queries
// that screen capture, reformatting and voice use.
//
// Everything here runs on the main thread; nothing is locked.
#pragma once

#include "client/net/record_image.h"

#include "client/emulation/hp_state.h"
#include "client/emulation/vt_config.h"
#include "platform/windows.h"

constexpr int kVthpMaxRows = 28;
constexpr int kVthpMaxColumns = 132;
constexpr int kVthpMaxCells = 3696;
constexpr int kVthpCellPlaneLength = 7394;
constexpr int kVthpHeldInitialCapacity = 50;
constexpr int kVthpJoinInitialCapacity = 1024;
constexpr int kVthpWindowTitleSize = 100;
constexpr int kVthpScanSuffixSize = 20;
// Longest escape sequence or control string kept across blocks; a longer
// one is dropped and its remaining bytes are skipped up to its end.
constexpr int kVthpMaxHeldSequence = 4096;

// Rendition shadow bits.
constexpr BYTE kShadowProtected = 0x01;   // DECSCA, or a protected area is open
constexpr BYTE kShadowBold = 0x02;
constexpr BYTE kShadowUnderline = 0x04;
constexpr BYTE kShadowBlink = 0x08;
constexpr BYTE kShadowReverse = 0x10;
constexpr BYTE kShadowConcealed = 0x20;   // characters are written as blanks
constexpr BYTE kShadowQualified10 = 0x40; // characters are written as "*"
constexpr BYTE kShadowQualified2 = 0x80;  // a selected area is open

// Attribute word: rendition in the low byte, colours in the high byte.
constexpr WORD kAttrBold = 0x0001;
constexpr WORD kAttrBlink = 0x0002;
constexpr WORD kAttrUnderline = 0x0004;
constexpr WORD kAttrReverse = 0x0008;
constexpr WORD kAttrItalic = 0x0020;
constexpr WORD kAttrCrossedOut = 0x0040;
constexpr WORD kAttrFaint = 0x0080;

// Cell flags.
constexpr BYTE kCellProtected = 0x01;
constexpr BYTE kCellProtectedStart = 0x02;
constexpr BYTE kCellInput = 0x04;
constexpr BYTE kCellFieldStart = 0x08;
constexpr BYTE kCellMasked = 0x10;
constexpr BYTE kCellQualified10Start = 0x20;

// Line sizes.
enum VtLineSize : int16_t {
  LINE_SINGLE = 0,
  LINE_DOUBLE_WIDTH = 1,
  LINE_DOUBLE_TOP = 2,
  LINE_DOUBLE_BOTTOM = 3,
};

// What the parser is skipping after a sequence grew past
// kVthpMaxHeldSequence.
enum VtDiscardState : BYTE {
  VT_DISCARD_NONE = 0,
  VT_DISCARD_TO_FINAL = 1,         // a control sequence: up to its final byte
  VT_DISCARD_TO_ST = 2,            // a string ended by ST or ESC \ only
  VT_DISCARD_TO_ST_OR_BEL = 3,     // a string that BEL also ends
  VT_DISCARD_TO_HP_FINAL = 4,      // an HP sequence: up to the byte that ends it
};

struct ScreenVthp {
  int16_t record_length;
  BYTE* cells;                          // where cells are written
  BYTE own_cells[kVthpCellPlaneLength]; // character byte, attribute low byte
  int16_t cell_plane_length;
  BYTE shadow;
  BYTE saved_shadow;
  BYTE session;
  BYTE host_keyboard_lock;              // ESC % K
  VthpSettings settings;
  BYTE cursor_row;
  BYTE cursor_column;                   // may equal the column count: a pending wrap
  BYTE tab_stops[kVthpMaxColumns];
  BYTE* held;                           // a sequence cut off by the end of a block
  WORD held_length;
  WORD held_capacity;
  int16_t printer_controller;
  BYTE print_job_opened;
  int16_t serial_passthrough;
  BYTE serial_port_opened;
  BYTE cursor_visible;
  BYTE caps_lock;
  BYTE caps_lock_companion;
  int16_t line_size[kVthpMaxRows];
  // Character sets: G0-G3 codes; GL, GR and the locked GL are G indexes.
  BYTE gl;
  BYTE gr;
  BYTE locked_gl;
  int16_t g[4];
  int16_t saved_g[4];
  BYTE single_shift;
  BYTE saved_row;
  BYTE saved_column;
  WORD attribute;
  WORD saved_attribute;
  BYTE top_margin;
  BYTE bottom_margin;
  BYTE origin_mode;
  BYTE auto_wrap;
  BYTE new_line_mode;
  BYTE udk_locked;
  BYTE insert_mode;
  BYTE cursor_key_mode;
  BYTE keypad_mode;
  BYTE keyboard_action_mode;
  BYTE erasure_mode;
  BYTE block_mode;
  BYTE gatm;
  BYTE satm;
  BYTE matm;
  BYTE private_mode_13;
  BYTE private_mode_11;
  BYTE private_mode_53;
  BYTE private_mode_14;
  BYTE ttm;
  BYTE transfer_requested;
  BYTE field_separator;
  BYTE termination_byte;
  BYTE line_mode_latch;
  int16_t line_transmit_row;
  BYTE hidden[kVthpMaxCells];
  BYTE cell_flags[kVthpMaxCells];
  // The HP emulation's part.
  HpState hp;
  HpBuffers* hp_buffers;
  // Field-delimiter mode counters.
  int16_t fields_total;
  int16_t fields_before_cursor;
  BYTE field_open;
  BYTE fields_counted;
  BYTE scan_suffix[kVthpScanSuffixSize];
  BYTE scan_suffix_length;
  BYTE caps_lock_default;
  BYTE combining_enabled;
  // [0] row, [1] column, [2] marks (255 none) of the last combined cell;
  // [3] row and [4] count of the marks combined on it since its last blank.
  BYTE combining_cache[10];
  BYTE combining[kVthpMaxCells * 2];
  BYTE colours[kVthpMaxCells];
  BYTE column_count;
  BYTE column_switching_disabled;
  BYTE dbcs_row;
  BYTE dbcs_column;
  BYTE dbcs_difference;
  char window_title[kVthpWindowTitleSize];
  // Beside the record's listed fields.
  BYTE row_count;                       // configured rows, at most 28
  BYTE discard_state;                   // VtDiscardState
  BYTE scanner_control_mode;            // ESC % A / S (starts from the settings)
  BYTE double_byte;                     // the session's code page is double-byte (per block)
  BYTE last_graphic;                    // the character REP repeats: the last written, 0 after a control
  BYTE wide_marks;                      // the host's blocks come with kVtWideMark (per block)
  // HP ESC @: the session's parsing waits until resume_tick; host data
  // that comes meanwhile (display bytes) waits in `deferred`. After the
  // pause, what waited is parsed a slice a pass, paused meanwhile.
  BYTE paused;
  DWORD resume_tick;
  BYTE* deferred;
  int deferred_length;
  int deferred_capacity;
  // The rows of the cell planes in a ring: screen row r starts at plane
  // cell row_start[r], so that a scroll, IL or DL turns these indexes
  // instead of moving the planes. rows_moved: the rows are not in order.
  WORD row_start[kVthpMaxRows];
  BYTE rows_moved;
};

// The session monitor's 26612-byte image of the record (message 45): the
// screen buffer 8 bytes in, where the console looks for it; pointers as 4
// bytes. The combining marks are not part of it: they would not fit the
// declared size, and the console does not read them.
constexpr int kScreenVthpImageSize = 26612;
constexpr int kScreenVthpImageBuffer = 8;
inline constexpr auto kScreenVthpImage = Place_image_fields(std::to_array<ImageField>({
    {"record_length", 2, 2, 0}, {"cells", 4, 4, 0}, {"own_cells", kVthpCellPlaneLength, 1, kScreenVthpImageBuffer},
    {"cell_plane_length", 2, 2, 0}, {"shadow", 1, 1, 0}, {"saved_shadow", 1, 1, 0}, {"session", 1, 1, 0},
    {"host_keyboard_lock", 1, 1, 0}, {"settings", kVthpSettingsImageSize, 2, 0}, {"cursor_row", 1, 1, 0},
    {"cursor_column", 1, 1, 0}, {"tab_stops", kVthpMaxColumns, 1, 0}, {"held", 4, 4, 0},
    {"held_length", 2, 2, 0}, {"held_capacity", 2, 2, 0}, {"printer_controller", 2, 2, 0},
    {"print_job_opened", 1, 1, 0}, {"serial_passthrough", 2, 2, 0}, {"serial_port_opened", 1, 1, 0},
    {"cursor_visible", 1, 1, 0}, {"caps_lock", 1, 1, 0}, {"caps_lock_companion", 1, 1, 0},
    {"line_size", 2 * kVthpMaxRows, 2, 0}, {"gl", 1, 1, 0}, {"gr", 1, 1, 0}, {"locked_gl", 1, 1, 0},
    {"g", 8, 2, 0}, {"saved_g", 8, 2, 0}, {"single_shift", 1, 1, 0}, {"saved_row", 1, 1, 0},
    {"saved_column", 1, 1, 0}, {"attribute", 2, 2, 0}, {"saved_attribute", 2, 2, 0},
    {"top_margin", 1, 1, 0}, {"bottom_margin", 1, 1, 0}, {"origin_mode", 1, 1, 0}, {"auto_wrap", 1, 1, 0},
    {"new_line_mode", 1, 1, 0}, {"udk_locked", 1, 1, 0}, {"insert_mode", 1, 1, 0}, {"cursor_key_mode", 1, 1, 0},
    {"keypad_mode", 1, 1, 0}, {"keyboard_action_mode", 1, 1, 0}, {"erasure_mode", 1, 1, 0},
    {"block_mode", 1, 1, 0}, {"gatm", 1, 1, 0}, {"satm", 1, 1, 0}, {"matm", 1, 1, 0},
    {"private_mode_13", 1, 1, 0}, {"private_mode_11", 1, 1, 0}, {"private_mode_53", 1, 1, 0},
    {"private_mode_14", 1, 1, 0}, {"ttm", 1, 1, 0}, {"transfer_requested", 1, 1, 0},
    {"field_separator", 1, 1, 0}, {"termination_byte", 1, 1, 0}, {"line_mode_latch", 1, 1, 0},
    {"line_transmit_row", 2, 2, 0}, {"hidden", kVthpMaxCells, 1, 0}, {"cell_flags", kVthpMaxCells, 1, 0},
    {"hp", kHpStateImageSize, 4, 0}, {"hp_buffers", 4, 4, 0}, {"fields_total", 2, 2, 0},
    {"fields_before_cursor", 2, 2, 0}, {"field_open", 1, 1, 0}, {"fields_counted", 1, 1, 0},
    {"scan_suffix", kVthpScanSuffixSize, 1, 0}, {"scan_suffix_length", 1, 1, 0},
    {"caps_lock_default", 1, 1, 0}, {"combining_enabled", 1, 1, 0}, {"combining_cache", 10, 1, 0},
    {"colours", kVthpMaxCells, 1, 0}, {"column_count", 1, 1, 0}, {"column_switching_disabled", 1, 1, 0},
    {"dbcs_row", 1, 1, 0}, {"dbcs_column", 1, 1, 0}, {"dbcs_difference", 1, 1, 0},
    {"window_title", kVthpWindowTitleSize, 1, 0}, {"row_count", 1, 1, 0}, {"discard_state", 1, 1, 0},
    {"scanner_control_mode", 1, 1, 0}, {"double_byte", 1, 1, 0},
}));
static_assert(Image_fields_ordered(kScreenVthpImage));
static_assert(Image_fields_end(kScreenVthpImage) <= kScreenVthpImageSize);

// Layer globals.
extern ScreenVthp* g_pVthpScreens[4];
extern BYTE g_abVtCharsetTables[512];   // the four 128-byte CHARSET.BIN tables
extern char g_szVtCharsetName[53];
extern BYTE g_bVt8BitText;              // bytes 0x80-0x9F are text (C1 controls off)
extern BYTE g_bVtKeyboardEcho;          // a key or typed data is being echoed
extern BYTE g_bVtTypedData;             // typed strings or a scan are being entered
extern BYTE g_bVtSerialPortOpened;

// The record of a session, or none.
ScreenVthp* Get_vthp_screen(int session);
inline int Vthp_rows(const ScreenVthp* record) { return record->row_count; }
inline int Vthp_columns(const ScreenVthp* record) { return record->column_count; }
// The plane index of a screen cell (row, column): every reader and writer
// of the planes finds a row through row_start. Cells of one row are
// adjacent.
inline int Vthp_cell(const ScreenVthp* record, int row, int column) { return record->row_start[row] + column; }
// The planes' rows put back in screen order, for code that walks the cells
// of several rows as one run: field and block-mode scans, the HP emulation
// and the monitor's image.
void Vthp_settle_rows(ScreenVthp* record);
// The rows in screen order, the planes left as they are: for a screen
// about to be written whole.
void Vthp_reset_rows(ScreenVthp* record);
// A new column count: the rows are settled first, since where a row starts
// depends on it.
void Vthp_set_columns(ScreenVthp* record, int columns);
// Terminal class helpers.
inline int Vthp_class(const ScreenVthp* record) { return record->settings.terminal_class; }

// Layer start and end. Vthp_layer_init returns Load_charset_file's code.
int Vthp_layer_init();
void Vthp_layer_shutdown();
// CHARSET.BIN from the program folder (or the given folder): 0 read, 4 the
// file cannot be opened or its header is wrong, 5 a non-zero version, 6
// the tables cannot be read.
int Load_charset_file();
int Load_charset_file_from(const WCHAR* folder);

int Setup_vthp_session(int session, int emulationType);
void Shutdown_vthp_session(int session);
void Reset_vthp_terminal(ScreenVthp* record);
void Apply_vthp_defaults(ScreenVthp* record);

// Received host data of a session; the block is changed in place.
void Process_vthp_data(int session, BYTE* data, int length);
void Parse_vthp_data(ScreenVthp* record, BYTE* data, int length);

// Keeps data[start, length) for the next block and moves the position to
// the end. A sequence longer than kVthpMaxHeldSequence is dropped and the
// parser skips the rest of it (discardState) in later blocks.
void Hold_vt_escape(ScreenVthp* record, const BYTE* data, int length, int start, int* position,
                    BYTE discardState);
// The held bytes followed by the block (NUL-terminated) in the join buffer,
// or the block itself when nothing is held.
BYTE* Join_vt_held_data(ScreenVthp* record, BYTE* data, int length, int* outLength);
void Skip_past_final(int* position, const BYTE* data, int length, BYTE final);

// The writers of the cell, colour and combining planes. Cells outside the
// screen are never written.
void Vthp_fill_cells(ScreenVthp* record, int row, int column, BYTE character, WORD attribute,
                     int count);
void Vthp_write_cells(ScreenVthp* record, int row, int column, const BYTE* text, WORD attribute,
                      int count);
void Vthp_fill_colours(ScreenVthp* record, int row, int column, WORD attribute, int count);

// Fields of a VT/HP screen (0-based n); each out-argument may be null.
int Get_vt_field_info(int session, int n, int* row, int* column, int* length);
int Erase_vt_field_at(int session, int row, int column, int moveCursor);
int Vt_prompt_left_of_cursor(const ScreenVthp* record, const char* text);

int Vthp_keyboard_locked(const ScreenVthp* record);
void Vthp_ring_bell(ScreenVthp* record);
void Set_vthp_caps_lock(ScreenVthp* record, int state);
void Set_vthp_cursor_visible(ScreenVthp* record, int visible);
void Set_vthp_key_click(ScreenVthp* record, int on);
void Clear_vthp_lock_flags(ScreenVthp* record);
// What waited behind a pause is parsed at most this many bytes at a time:
// the rest waits for the next idle pass (due at once), so that no pass of
// the client's loop parses a megabyte.
constexpr int kVthpResumeSlice = 16 * 1024;
// Resumes the parsing of every session whose ESC @ pause has ended, or
// that has more of what waited to parse.
void Vthp_idle_routine();
void Vthp_resume_paused_sessions(DWORD now);
// Pauses the record's parsing for `milliseconds`; the caller stops parsing
// and hands what is left of its block to Vthp_defer_data.
void Vthp_pause_parsing(ScreenVthp* record, DWORD milliseconds);
void Vthp_defer_data(ScreenVthp* record, const BYTE* data, int length);
int Vthp_key_hook(int key);

// Test control: frees every record and the join buffer and puts the layer
// globals back to their start values.
void Reset_vthp_layer();

// The shown session is the active one.
bool Vthp_record_is_shown(const ScreenVthp* record);
inline bool Vthp_is_shown(const ScreenVthp* record) { return Vthp_record_is_shown(record); }
