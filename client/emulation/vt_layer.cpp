// The VT/HP session layer: records, CHARSET.BIN, the host-data entry with
// held sequences, the cell writers and the field queries.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "client/emulation/codepage.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_screens.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/emulation/vt_screen.h"
#include "client/net/auto_login.h"
#include "client/net/com_data.h"
#include "client/runtime/beeps.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/keyboard_switches.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/screen_output.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"
#include "platform/windows.h"

// Holds one emulation record for each of four session slots and carries host bytes from arrival to
// the parser of the session's class. Process_vthp_data turns them into display bytes, which wait
// in `deferred` while the record is paused and otherwise are joined behind the unfinished sequence
// in `held`. The parser may hold a new tail or start a new pause, and the idle routine later takes
// up what waited. Cells are reached through a table of row starts, so code that computes row *
// columns itself must settle the rows first. Vthp_layer_init comes before any session is set up,
// because it empties the slots.
ScreenVthp* g_pVthpScreens[4] = {};
BYTE g_abVtCharsetTables[512] = {};
char g_szVtCharsetName[53] = {};
BYTE g_bVt8BitText = 0;
BYTE g_bVtKeyboardEcho = 0;
BYTE g_bVtTypedData = 0;
BYTE g_bVtSerialPortOpened = 0;

namespace {

constexpr char kCharsetHeader[] = "KOV VT/HP CHARACTER SET TRANSLATION TABLES -";
// Length without the terminating zero. In the header the name takes bytes 45 to 96 and the version
// byte follows at 97, which makes 98 bytes in all.
constexpr int kCharsetHeaderTextLength = 44;
constexpr int kCharsetHeaderSize = 98;
constexpr int kCharsetNameOffset = 45;
constexpr int kCharsetNameLength = 52;
constexpr int kCharsetVersionOffset = 97;

// One buffer for all sessions: what Join_vt_held_data puts here lasts only until the next join.
BYTE* g_pJoinBuffer = nullptr;
int g_nJoinCapacity = 0;

// `text` is a format string and takes exactly one int.
void Log_warning(const char* text, int value) {
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_VTHP, text, value);
}

// The identity for the 7-bit sets until a file is read.
void Default_charset_tables() {
  for (int table = 0; table < 4; ++table) {
    // Entry i of each table holds i: table 2 starts at 256, so byte 65 is found at index 321 and
    // stays 65.
    for (int i = 0; i < 128; ++i) g_abVtCharsetTables[table * 128 + i] = static_cast<BYTE>(i);
  }
}

int Report_charset_error(const char* text) {
  Emulation_services().write_line_to_screen(text);
  // The text goes through "%s" because it can contain a folder path, whose percent signs must not
  // be read as format codes.
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_VTHP, "%s", text);
  return 0;
}

// The cell index of (row, column) after the double-byte column shift, or
// -1 outside the screen.
int Writer_cell(ScreenVthp* record, int row, int column) {
  // The shift lasts only while writes stay on its row at or right of its column. With row 5,
  // column 10 and a difference of 2, a write at column 12 lands at column 14; a write at column 4
  // goes unshifted and ends the shift for those that follow.
  if (record->dbcs_difference) {
    if (row == record->dbcs_row && column >= record->dbcs_column) {
      column += record->dbcs_difference;
    } else {
      record->dbcs_difference = 0;
    }
  }
  int columns = Vthp_columns(record);
  // Checked after the shift, since the shift can push a column off the screen. The result is in
  // screen order, not a plane index; Each_row_span makes that step.
  if (row < 0 || row >= Vthp_rows(record) || column < 0 || column >= columns) return -1;
  return row * columns + column;
}

// The screen cells from `cell` (row * columns + column) up to `count`, cut
// at the screen's end, handed to `span` a row at a time as plane index and
// length: a run that goes on past a row's end goes on at the next row's
// start, wherever that row stands in the planes.
template <typename Span>
void Each_row_span(const ScreenVthp* record, int cell, int count, Span span) {
  const int columns = Vthp_columns(record);
  const int cells = Vthp_rows(record) * columns;
  // The -1 of Writer_cell ends here, so a write that starts outside the screen does nothing.
  if (count <= 0 || cell < 0 || cell >= cells) return;
  if (count > cells - cell) count = cells - cell;
  int row = cell / columns;
  int column = cell % columns;
  for (int done = 0; done < count; ++row, column = 0) {
    // `done` tells the span how far into the source text it is. With 80 columns, cell 78 and count
    // 5 give two cells at row 0, column 78 with done 0, then three at row 1, column 0 with done 2.
    const int n = count - done < columns - column ? count - done : columns - column;
    span(Vthp_cell(record, row, column), n, done);
    done += n;
  }
}

// `cell` is a plane index and each cell has two combining bytes. A 255 in the third cache byte
// marks the cache as empty; a cached position inside the cleared run is dropped, or it would still
// refer to a character that is gone.
void Clear_combining(ScreenVthp* record, int cell, int count) {
  memset(record->combining + cell * 2, 0, static_cast<size_t>(count) * 2);
  if (record->combining_cache[2] != 255) {
    int cached = Vthp_cell(record, record->combining_cache[0], record->combining_cache[1]);
    if (cached >= cell && cached < cell + count) record->combining_cache[2] = 255;
  }
}

// The cell writers: `text`, or `fill` repeated when there is no text.
void Write_run(ScreenVthp* record, int row, int column, const BYTE* text, BYTE fill,
               WORD attribute, int count) {
  // The attribute is split: for 0x1E07, 0x07 goes beside each character in `cells` and 0x1E into
  // `colours`.
  BYTE low = static_cast<BYTE>(attribute);
  Each_row_span(record, Writer_cell(record, row, column), count, [&](int cell, int n, int done) {
    BYTE* out = record->cells + cell * 2;
    for (int i = 0; i < n; ++i) {
      out[i * 2] = text ? text[done + i] : fill;
      out[i * 2 + 1] = low;
    }
    memset(record->colours + cell, attribute >> 8, static_cast<size_t>(n));
    // Marks of the old characters would otherwise combine with the new ones.
    Clear_combining(record, cell, n);
  });
}

// True only when the whole block is one cursor movement: ESC [ 5 ; 10 H passes, while a '?' or any
// text before the final letter fails. The shortest match is three bytes, such as ESC [ H.
bool Cursor_only_block(const BYTE* data, int length) {
  if (length < 3 || data[0] != 0x1B || data[1] != '[') return false;
  for (int i = 2; i < length - 1; ++i) {
    if (!((data[i] >= '0' && data[i] <= '9') || data[i] == ';')) return false;
  }
  BYTE final = data[length - 1];
  return final == 'A' || final == 'B' || final == 'C' || final == 'D' || final == 'H' ||
         final == 'f';
}

void Mark_line_transmit_row(ScreenVthp* record) {
  int columns = Vthp_columns(record);
  int rows = Vthp_rows(record);
  int row = record->line_transmit_row;
  // The caller has ruled out a negative row, which means that no row is set; a row below the
  // present screen is ignored.
  if (row >= rows) return;
  // The flags below are addressed by row * columns, which matches the planes only once the rows
  // stand in screen order.
  Vthp_settle_rows(record);
  memset(record->cell_flags, kCellProtected, static_cast<size_t>(rows * columns));
  memset(record->cell_flags + row * columns, kCellInput, static_cast<size_t>(columns));
  // Start flags mark where each run begins. For row 5 of 24 with 80 columns, the input run starts
  // at 400 and the protected runs at 0 and 480; a run that would be empty, above the first row or
  // below the last, gets no flag.
  record->cell_flags[row * columns] |= kCellFieldStart;
  if (row != 0) record->cell_flags[0] |= kCellProtectedStart;
  if (row != rows - 1) record->cell_flags[(row + 1) * columns] |= kCellProtectedStart;
}

void Answer_login_prompts(ScreenVthp* record) {
  LoginPair* pairs = Get_login_pairs(record->session);
  if (!pairs) return;
  for (int i = 0; i < kLoginPairCount; ++i) {
    LoginPair& pair = pairs[i];
    if (!pair.armed || !pair.prompt[0] || !Vt_prompt_left_of_cursor(record, pair.prompt)) continue;
    // Disarmed before the reply goes out: the prompt stays on the screen and would otherwise be
    // answered again after the next block.
    pair.armed = 0;
    char reply[kLoginTextSize];
    const char* text = pair.reply;
    // A reply that begins with this marker is replaced as a whole by the terminal option of the
    // pair, counted from 1.
    if (strncmp(pair.reply, "*TERM*", 6) == 0) {
      Emulation_services().get_terminfo_login_option(i + 1, reply, sizeof reply);
      text = reply;
    }
    Vt_send_raw(record, reinterpret_cast<const BYTE*>(text), static_cast<int>(strlen(text)));
  }
}

// The configured area copy, with both ends checked against the screen.
void Copy_configured_area(ScreenVthp* record) {
  // The five bytes are source row, source column, target row, target column and count, so one copy
  // moves at most 255 cells.
  const BYTE* area = g_VthpConfig.area_copy;
  int columns = Vthp_columns(record);
  int cells = Vthp_rows(record) * columns;
  int source = area[0] * columns + area[1];
  int target = area[2] * columns + area[3];
  int count = area[4];
  // Columns are checked on their own because one past the row's end could still give a cell inside
  // the screen, only on a later row.
  if (area[1] >= columns || area[3] >= columns || source >= cells || target >= cells) {
    Log_warning("VT: area copy outside the screen, count %d", count);
    return;
  }
  Vthp_settle_rows(record);
  if (count > cells - source) count = cells - source;
  if (count > cells - target) count = cells - target;
  // The two areas may overlap, hence memmove. Characters and their low attribute bytes move;
  // colours, flags and combining marks stay.
  memmove(record->cells + target * 2, record->cells + source * 2, static_cast<size_t>(count) * 2);
}

// `own_cells` is part of the record and goes with it; the other buffers are separate allocations
// and must be freed first.
void Free_record(ScreenVthp* record) {
  free(record->held);
  free(record->deferred);
  Free_hp_buffers(record);
  free(record);
}

}  // namespace

bool Vthp_record_is_shown(const ScreenVthp* record) {
  return record->session == g_nActiveSession;
}

ScreenVthp* Get_vthp_screen(int session) {
  // Null stands for a number out of range as well as for an empty slot, so callers need one test
  // for both.
  if (session < 0 || session >= 4) return nullptr;
  return g_pVthpScreens[session];
}

// Returns 0 on success, 4 when the file is missing or its header is wrong, 5 for another version
// and 6 when the tables are cut short.
int Load_charset_file_from(const WCHAR* folder) {
  WCHAR path[MAX_PATH];
  StringCchPrintfW(path, MAX_PATH, u"%s\\CHARSET.BIN", folder ? folder : u"");
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) {
    Emulation_services().reset_screen_window();
    char text[MAX_PATH + 64];
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, folder ? folder : u"", -1, narrow, sizeof narrow, nullptr,
                        nullptr);
    qx_snprintf(text, sizeof text, "Unable to open\n%s file at:\n%s", "CHARSET.BIN", narrow);
    Report_charset_error(text);
    Note_setup_problem("CHARSET.BIN was not found: looked for " + Shown_path(path) + "." + kShippedFileHint);
    return 4;
  }
  BYTE header[kCharsetHeaderSize];
  int code = 0;
  // The size is tested first, so the comparison never reads header bytes that were not filled.
  if (fread(header, 1, sizeof header, file) != sizeof header ||
      memcmp(header, kCharsetHeader, kCharsetHeaderTextLength) != 0) {
    Report_charset_error("VT_CPAGE:Read Error in header");
    Note_setup_problem(Shown_path(path) + " is too short or not the file the client expects.");
    code = 4;
  } else if (header[kCharsetVersionOffset] != 0) {
    Report_charset_error("VT_CPAGE:Invalid version");
    Note_setup_problem(Shown_path(path) + " is of another version.");
    code = 5;
  } else {
    // Read into a local copy first: a short file leaves the tables in use untouched.
    BYTE tables[512];
    if (fread(tables, 1, sizeof tables, file) != sizeof tables) {
      Report_charset_error("VT_CPAGE:Read Error in data");
      Note_setup_problem(Shown_path(path) + " is too short (its tables are cut).");
      code = 6;
    } else {
      memcpy(g_abVtCharsetTables, tables, sizeof tables);
      memcpy(g_szVtCharsetName, header + kCharsetNameOffset, kCharsetNameLength);
      // The name field is copied at its full 52 bytes and need not end in a zero, so the
      // terminator is added in byte 53 of the buffer.
      g_szVtCharsetName[kCharsetNameLength] = 0;
      g_bVt8BitText = strncmp(g_szVtCharsetName, "Danish", 6) == 0 ? 1 : 0;
    }
  }
  fclose(file);
  return code;
}

int Load_charset_file() {
  return Load_charset_file_from(g_pszInstallDir ? g_pszInstallDir : qx::fs::kInstallFolder);
}

int Vthp_layer_init() {
  // The slots are emptied without freeing anything, so every session must have been shut down
  // before this runs again.
  memset(g_pVthpScreens, 0, sizeof g_pVthpScreens);
  Default_charset_tables();
  int code = Load_charset_file();
  if (code != 0) return code;
  free(g_pJoinBuffer);
  g_pJoinBuffer = static_cast<BYTE*>(malloc(kVthpJoinInitialCapacity));
  // A failed allocation is no error here: with a capacity of 0, the next join allocates what it
  // needs.
  g_nJoinCapacity = g_pJoinBuffer ? kVthpJoinInitialCapacity : 0;
  return 0;
}

void Vthp_layer_shutdown() {
  free(g_pJoinBuffer);
  g_pJoinBuffer = nullptr;
  g_nJoinCapacity = 0;
}

void Reset_vthp_layer() {
  // Taken by reference so that the slot itself becomes null, not a copy of it.
  for (ScreenVthp*& record : g_pVthpScreens) {
    if (record) Free_record(record);
    record = nullptr;
  }
  Vthp_layer_shutdown();
  Reset_hp_screens();
  Default_charset_tables();
  memset(g_szVtCharsetName, 0, sizeof g_szVtCharsetName);
  g_bVt8BitText = 0;
  g_bVtKeyboardEcho = 0;
  g_bVtTypedData = 0;
  g_bVtSerialPortOpened = 0;
}

int Setup_vthp_session(int session, int emulationType) {
  // A slot in use is refused rather than replaced; its session has to be shut down first. The
  // result is 1 on success and 0 on failure.
  if (session < 0 || session >= 4 || g_pVthpScreens[session]) {
    Log_warning("VT: Invalid request, Unable to setup session %d", session);
    return 0;
  }
  // Zeroed memory: flags, lengths and pointers not set below start out as 0.
  auto* record = static_cast<ScreenVthp*>(calloc(1, sizeof(ScreenVthp)));
  if (!record) {
    Log_warning("Error during malloc of VT screen data structure, reduced to %d", session);
    return 0;
  }
  // The length the record states, in the monitor's image too: up to the
  // ring of rows, which the image does not hold, at the record's alignment.
  constexpr size_t kStated = (offsetof(ScreenVthp, row_start) + alignof(ScreenVthp) - 1) & ~(alignof(ScreenVthp) - 1);
  record->record_length = static_cast<int16_t>(kStated & 0x7FFF);
  record->cell_plane_length = kVthpCellPlaneLength;
  record->settings = g_VthpConfig.settings;
  record->column_count = g_VthpConfig.columns == 132 ? 132 : 80;
  int rows = g_VthpConfig.rows;
  // Below 1 the count becomes 24 and above the limit it becomes the limit, because the planes have
  // room for no more than kVthpMaxRows rows.
  record->row_count = static_cast<BYTE>(rows < 1 ? 24 : rows > kVthpMaxRows ? kVthpMaxRows : rows);
  // Setting 1 becomes 1 (lock on), setting 3 becomes 2 and anything else 0 (lock off).
  // Apply_vthp_defaults acts on 1 and 0 only, so 2 leaves the keyboard as it is.
  record->caps_lock_default = g_VthpConfig.caps_lock_setting == 1   ? 1
                              : g_VthpConfig.caps_lock_setting == 3 ? 2
                                                                    : 0;
  record->session = static_cast<BYTE>(session);
  if (record->settings.terminal_class < VT_CLASS_VT220) record->settings.eight_bit_controls = 0;
  record->scanner_control_mode = record->settings.scanner_control_mode;
  record->cells = record->own_cells;
  // Needs column_count, which is set above, and must come before anything that looks up a cell.
  Vthp_reset_rows(record);
  Emulation_services().get_screen_window(nullptr, nullptr, nullptr, nullptr);
  record->combining_enabled = Session_is_thai(session) ? 1 : 0;
  record->double_byte = Session_is_double_byte(session) ? 1 : 0;
  // Marks the combining cache as empty; the zero from calloc would pass for a valid entry at row
  // 0, column 0.
  record->combining_cache[2] = 255;
  memset(record->colours, Emulation_services().get_vthp_default_colors(), sizeof record->colours);
  if (SessionRecord* runtime = Get_session_record(session)) {
    runtime->host_cells = record->cells;
    runtime->own_cells = record->own_cells;
    runtime->type = static_cast<DWORD>(emulationType);
  }
  record->hp_buffers = nullptr;
  record->held = static_cast<BYTE*>(malloc(kVthpHeldInitialCapacity));
  record->held_capacity = record->held ? kVthpHeldInitialCapacity : 0;
  // -1 means no row, since 0 is a real one.
  record->line_transmit_row = -1;
  g_pVthpScreens[session] = record;
  Reset_vthp_terminal(record);
  Apply_vthp_defaults(record);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_VTHP, "Set up VTHP session, index %d", session);
  return 1;
}

void Shutdown_vthp_session(int session) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record) {
    Log_warning("VT: Invalid request, Unable to shutdown session %d", session);
    return;
  }
  if (record->serial_passthrough) {
    record->serial_passthrough = 0;
    // The port is stopped only if this session opened it.
    if (record->serial_port_opened) Com_data_stop();
    record->serial_port_opened = 0;
  }
  // The slot is emptied before the memory is freed, so that no lookup can return a dead record.
  // The session's cell pointers, which led into the record, are cleared for the same reason.
  g_pVthpScreens[session] = nullptr;
  Free_record(record);
  if (SessionRecord* runtime = Get_session_record(session)) {
    runtime->type = EMULATION_NONE;
    runtime->host_cells = nullptr;
    runtime->own_cells = nullptr;
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_VTHP, "Shut down VTHP session, index %d", session);
}

void Reset_vthp_terminal(ScreenVthp* record) {
  // An HP session goes through the VT reset too, with its HP state reset on top.
  if (Vthp_class(record) == VT_CLASS_HP) {
    Vt_full_reset(record, 0);
    Reset_hp_terminal(record, 1);
  } else {
    Vt_full_reset(record, 1);
  }
}

void Apply_vthp_defaults(ScreenVthp* record) {
  if (record->caps_lock_default == 1) {
    Set_caps_lock_state(1);
  } else if (record->caps_lock_default == 0) {
    Set_caps_lock_state(0);
  }
  Set_click_sounds(record->settings.key_click && !g_VthpConfig.sound_off ? 10 : 0);
  // Drops an unfinished sequence and any skipping in progress, so the next host byte is read as
  // the start of something new.
  record->held_length = 0;
  record->discard_state = VT_DISCARD_NONE;
  record->printer_controller = 0;
  record->serial_passthrough = 0;
  const ScanAffix& suffix = g_VthpConfig.default_suffix;
  // A suffix longer than the record's buffer is cut, and the stored length is the cut one.
  int length = suffix.length < kVthpScanSuffixSize ? suffix.length : kVthpScanSuffixSize;
  memcpy(record->scan_suffix, suffix.text, static_cast<size_t>(length));
  record->scan_suffix_length = static_cast<BYTE>(length);
  Com_data_stop();
}

namespace {

// Display bytes of the host, after the ones held: parsed, then what the
// screen and the login prompts ask afterwards.
void Parse_received_block(ScreenVthp* record, BYTE* local, int localLength) {
  const int session = record->session;
  int joinedLength = 0;
  // `joined` is either `local` itself or the shared join buffer, so it must be used up before
  // another join.
  BYTE* joined = Join_vt_held_data(record, local, localLength, &joinedLength);
  // Read afresh for each block, so a change in the session takes effect with the next one.
  record->double_byte = Session_is_double_byte(session) ? 1 : 0;
  bool shown = Vthp_is_shown(record);
  bool cursorOnly = Vthp_class(record) != VT_CLASS_HP && Cursor_only_block(joined, joinedLength);
  BYTE previousRow = record->cursor_row;
  BYTE previousColumn = record->cursor_column;
  // Kept so that a block that only moves the cursor to where it already stands can take its
  // display request back: ESC [ 5 ; 10 H with the cursor already there causes no redraw, but a
  // request that was pending before survives.
  BYTE previousRequest = g_bDisplayUpdateRequested;
  if (shown) {
    Emulation_services().note_screen_changed_for_reformatter(session);
    g_bDisplayUpdateRequested = 1;
  }
  Parse_vthp_data(record, joined, joinedLength);
  if (cursorOnly && record->cursor_row == previousRow && record->cursor_column == previousColumn) {
    g_bDisplayUpdateRequested = previousRequest;
  }
  // Marked again after each block, as the parse may have changed the flags or moved rows.
  if (record->line_transmit_row >= 0) Mark_line_transmit_row(record);
  Answer_login_prompts(record);
  // Not done while part of a sequence is held; the copy waits for a block that ends cleanly.
  if (g_VthpConfig.area_copy_set && record->held_length == 0) Copy_configured_area(record);
  if (shown) {
    if (!Vthp_keyboard_locked(record)) g_bScreenComplete = 1;
    if (!g_bDisplayUpdateRequested) {
      // Without a full update pending, a cursor in the window that needs no panning is merely
      // moved. One that needs panning asks for an update, and one outside the window does so only
      // if the window is not fixed.
      bool inWindow = Emulation_services().cursor_in_visible_window() != 0;
      bool panning = Emulation_services().cursor_needs_panning() != 0;
      if (inWindow && !panning) {
        Sync_view_cursor(session);
      } else if ((inWindow && panning) || !g_VthpConfig.fixed_window) {
        g_bDisplayUpdateRequested = 1;
      }
    }
  }
}

// While a pause lasts, this many bytes may wait.
constexpr int kVthpMaxDeferred = 1 << 20;

// Ends the record's pause and parses at most `budget` bytes of what waited;
// the rest keeps the record paused, due at once, for the next idle pass.
void Resume_parsing(ScreenVthp* record, int budget) {
  // The waiting bytes leave the record first: their parse may pause again
  // and keep what follows the next ESC @.
  BYTE* waiting = record->deferred;
  const int length = record->deferred_length;
  const int capacity = record->deferred_capacity;
  record->deferred = nullptr;
  record->deferred_length = record->deferred_capacity = 0;
  // Cleared before the parse, so that a set flag afterwards can only mean a new pause.
  record->paused = 0;
  // With 5000 bytes waiting and a budget of 2000, 2000 are parsed now and 3000 stay for later.
  const int now = length < budget ? length : budget;
  if (now > 0) Parse_received_block(record, waiting, now);
  if (now < length) {
    if (record->paused) {
      // Behind what the new pause kept of this slice.
      Vthp_defer_data(record, waiting + now, length - now);
      // Vthp_defer_data has copied the rest, so the old buffer is no longer needed.
      free(waiting);
    } else {
      // No new pause: the rest moves to the front of the same buffer, which goes back to the
      // record without an allocation that could fail.
      memmove(waiting, waiting + now, static_cast<size_t>(length - now));
      record->deferred = waiting;
      record->deferred_length = length - now;
      record->deferred_capacity = capacity;
      record->paused = 1;
      record->resume_tick = GetTickCount();
    }
  } else {
    free(waiting);
  }
  // Vthp_pause_parsing hid the cursor. It returns only once the pause is really over and if the
  // host has not turned it off.
  if (!record->paused && Vthp_record_is_shown(record) && record->cursor_visible) Emulation_services().show_cursor();
}

}  // namespace

void Process_vthp_data(int session, BYTE* data, int length) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record || !data || length <= 0) return;
  if (record->cells != record->own_cells) {
    // Never write through a pointer that is not the session's own plane.
    Emulation_services().write_line_to_screen("Screen buffer is not valid");
    Error_beep();
    record->cells = record->own_cells;
  }
  // Only the new bytes are UTF-8: a held sequence is display bytes already.
  int localLength = 0;
  const bool vt = Vthp_class(record) != VT_CLASS_HP;
  BYTE* local = Session_utf8_host_data_to_local(session, data, length, &localLength,
                                                vt && Vt_c1_controls_active(record), vt ? 1 : 0);
  record->wide_marks = vt && Vt_host_text_is_utf8(record) ? 1 : 0;
  if (localLength <= 0) return;
  // The bytes are converted by now, so what is kept during a pause must not be converted again
  // when it is resumed.
  if (record->paused) {
    Vthp_defer_data(record, local, localLength);
    // A host cannot make the client hold any amount: past the limit the
    // pause ends now, and each block that comes has as much parsed as it
    // brings, and a slice more.
    if (record->deferred_length >= kVthpMaxDeferred) Resume_parsing(record, localLength + kVthpResumeSlice);
    return;
  }
  Parse_received_block(record, local, localLength);
}

void Vthp_pause_parsing(ScreenVthp* record, DWORD milliseconds) {
  record->paused = 1;
  record->resume_tick = GetTickCount() + milliseconds;
  if (Vthp_record_is_shown(record)) Emulation_services().hide_cursor();
}

void Vthp_defer_data(ScreenVthp* record, const BYTE* data, int length) {
  if (length <= 0) return;
  int wanted = record->deferred_length + length;
  if (wanted > record->deferred_capacity) {
    // The capacity doubles from 256: 1000 bytes for an empty buffer give 512, then 1024.
    int capacity = record->deferred_capacity ? record->deferred_capacity : 256;
    while (capacity < wanted) capacity *= 2;
    BYTE* grown = static_cast<BYTE*>(realloc(record->deferred, static_cast<size_t>(capacity)));
    // A failed realloc leaves the old buffer valid, so the bytes already waiting are kept and only
    // the new ones are lost.
    if (!grown) {
      Log_warning("VT: %d bytes that came during a pause dropped, no memory", length);
      return;
    }
    record->deferred = grown;
    record->deferred_capacity = capacity;
  }
  memcpy(record->deferred + record->deferred_length, data, static_cast<size_t>(length));
  record->deferred_length = wanted;
}

void Vthp_resume_paused_sessions(DWORD now) {
  for (ScreenVthp* record : g_pVthpScreens) {
    if (!record || !record->paused) continue;
    // The signed difference stays right when the tick counter wraps: due at 0x10 with now at
    // 0xFFFFFFF0 gives -32, so the pause goes on.
    if (static_cast<LONG>(now - record->resume_tick) < 0) continue;
    Resume_parsing(record, kVthpResumeSlice);
  }
}

void Parse_vthp_data(ScreenVthp* record, BYTE* data, int length) {
  // 0 means no substitute. The bytes are changed in place, before either parser looks for ESC, so
  // the chosen byte can no longer arrive as itself.
  BYTE substitute = record->settings.substitute_escape;
  if (substitute && substitute != 0x1B) {
    for (int i = 0; i < length; ++i) {
      if (data[i] == substitute) data[i] = 0x1B;
    }
  }
  if (Vthp_class(record) == VT_CLASS_HP) {
    Parse_hp_data(record, data, length);
  } else {
    Parse_vt_data(record, data, length);
  }
}

// Keeps the unfinished tail of a block for Join_vt_held_data and moves the position to the end, so
// that the caller stops. If a 20-byte block ends in ESC [ 3 from byte 17, three bytes are held;
// when the next block begins with 1m, the parser sees ESC [ 31m.
void Hold_vt_escape(ScreenVthp* record, const BYTE* data, int length, int start, int* position,
                    BYTE discardState) {
  *position = length;
  int count = length - start;
  if (count <= 0) return;
  if (count > kVthpMaxHeldSequence) {
    // Too long for any real sequence: drop it and skip the rest of it.
    Log_warning("VT: sequence of %d bytes dropped", count);
    record->held_length = 0;
    record->discard_state = discardState;
    return;
  }
  if (record->held_capacity < count + 1) {
    // The old contents are not carried over, since the new tail replaces them.
    free(record->held);
    record->held = static_cast<BYTE*>(malloc(static_cast<size_t>(count) + 1));
    record->held_capacity = static_cast<WORD>(record->held ? count + 1 : 0);
    if (!record->held) {
      if (Log_enabled(LOG_WARNING)) {
        Log_line(LOG_WARNING, LOGMOD_VTHP, "Error during malloc of VT holding buffer");
      }
      record->held_length = 0;
      return;
    }
  }
  memmove(record->held, data + start, static_cast<size_t>(count));
  record->held_length = static_cast<WORD>(count);
}

BYTE* Join_vt_held_data(ScreenVthp* record, BYTE* data, int length, int* outLength) {
  *outLength = length;
  if (record->held_length == 0) return data;
  int held = record->held_length;
  // Emptied at once, so that the parse of the joined block can hold a tail of its own.
  record->held_length = 0;
  int needed = length + held + 10;
  if (g_nJoinCapacity < needed) {
    free(g_pJoinBuffer);
    g_pJoinBuffer = static_cast<BYTE*>(malloc(static_cast<size_t>(needed)));
    g_nJoinCapacity = g_pJoinBuffer ? needed : 0;
    // Without memory the held part is lost and the new bytes are parsed alone; the length returned
    // still fits them.
    if (!g_pJoinBuffer) {
      Error_beep();
      Emulation_services().write_line_to_screen("ERROR:  NO MEMORY!");
      return data;
    }
  }
  memcpy(g_pJoinBuffer, record->held, static_cast<size_t>(held));
  memcpy(g_pJoinBuffer + held, data, static_cast<size_t>(length));
  // This closing zero lies in the ten spare bytes and is not part of the returned length.
  g_pJoinBuffer[held + length] = 0;
  *outLength = held + length;
  return g_pJoinBuffer;
}

void Skip_past_final(int* position, const BYTE* data, int length, BYTE final) {
  while (*position < length && data[*position] != final) ++*position;
  // Ends one past the final byte, or at `length` if the block does not contain it.
  if (*position < length) ++*position;
}

void Vthp_fill_cells(ScreenVthp* record, int row, int column, BYTE character, WORD attribute,
                     int count) {
  Write_run(record, row, column, nullptr, character, attribute, count);
}

// `text` must have `count` bytes unless the screen ends sooner; a run longer than its row goes on
// in the next one.
void Vthp_write_cells(ScreenVthp* record, int row, int column, const BYTE* text, WORD attribute,
                      int count) {
  Write_run(record, row, column, text, 0, attribute, count);
}

// Recolours only: characters and combining marks stay. Writer_cell applies here too, so the call
// can be shifted or end the double-byte shift.
void Vthp_fill_colours(ScreenVthp* record, int row, int column, WORD attribute, int count) {
  BYTE low = static_cast<BYTE>(attribute);
  Each_row_span(record, Writer_cell(record, row, column), count, [&](int cell, int n, int) {
    for (int i = 0; i < n; ++i) record->cells[(cell + i) * 2 + 1] = low;
    memset(record->colours + cell, attribute >> 8, static_cast<size_t>(n));
  });
}

void Vthp_reset_rows(ScreenVthp* record) {
  // Every possible row gets its start, not just those shown: with 80 columns, row 3 starts at 240.
  for (int row = 0; row < kVthpMaxRows; ++row) record->row_start[row] = static_cast<WORD>(row * Vthp_columns(record));
  record->rows_moved = 0;
}

void Vthp_set_columns(ScreenVthp* record, int columns) {
  // Must run at the old width, for which the row starts were computed. The cells are not laid out
  // anew: with 80 columns, cell 80 is row 1, column 0; with 132 it becomes row 0, column 80.
  Vthp_settle_rows(record);
  record->column_count = static_cast<BYTE>(columns);
  Vthp_reset_rows(record);
}

void Vthp_settle_rows(ScreenVthp* record) {
  if (!record->rows_moved) return;
  const int rows = Vthp_rows(record);
  const size_t columns = static_cast<size_t>(Vthp_columns(record));
  // Each plane through a copy in screen order: rare, so kept simple.
  BYTE ordered[kVthpMaxCells * 2];
  auto settle = [&](BYTE* plane, size_t width) {
    const size_t row_bytes = columns * width;
    for (int row = 0; row < rows; ++row)
      memcpy(ordered + row * row_bytes, plane + record->row_start[row] * width, row_bytes);
    memcpy(plane, ordered, rows * row_bytes);
  };
  settle(record->cells, 2);
  settle(record->colours, 1);
  settle(record->cell_flags, 1);
  settle(record->hidden, 1);
  settle(record->combining, 2);
  // Only after the last plane, since all five are read through the same row starts.
  Vthp_reset_rows(record);
}

// Finds input field `n`, counted from 0 in screen order. Returns 0 when there is no such field, or
// when the session is not in format mode (HP) or block mode (VT220 and up). Any of the three
// result pointers may be null.
int Get_vt_field_info(int session, int n, int* row, int* column, int* length) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record || n < 0) return 0;
  Vthp_settle_rows(record);
  int columns = Vthp_columns(record);
  int cells = Vthp_rows(record) * columns;
  int found = -1;
  int start = -1;
  int count = 0;
  auto report = [&]() {
    if (row) *row = start / columns;
    if (column) *column = start % columns;
    if (length) *length = count;
    return 1;
  };
  if (Vthp_class(record) == VT_CLASS_HP) {
    if (!Hp_format_mode(record)) return 0;
    for (int cell = 0; cell < cells; ++cell) {
      int mark = Hp_field_mark(record, cell);
      // Mark 3 ends a field and is not part of it; mark 1 opens one, unless one is open already.
      // Mark 1 at cell 10 and mark 3 at cell 15 give a length of 5.
      if (start >= 0 && mark == 3) {
        if (++found == n) return report();
        start = -1;
      }
      if (start < 0 && mark == 1) {
        start = cell;
        count = 0;
      }
      if (start >= 0) ++count;
    }
  } else {
    if (Vthp_class(record) < VT_CLASS_VT220 || !record->block_mode) return 0;
    for (int cell = 0; cell < cells; ++cell) {
      // On a VT, a field is an unbroken run of input cells, even across a row's end: cells 75 to
      // 84 with 80 columns are row 0, column 75, length 10.
      bool input = (record->cell_flags[cell] & kCellInput) != 0;
      if (input) {
        if (start < 0) {
          start = cell;
          count = 0;
        }
        ++count;
      } else if (start >= 0) {
        if (++found == n) return report();
        start = -1;
      }
    }
  }
  // A field that runs to the last cell of the screen is a field too.
  if (start >= 0 && ++found == n) return report();
  return 0;
}

int Erase_vt_field_at(int session, int row, int column, int moveCursor) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return 0;
  Vthp_settle_rows(record);
  int fieldRow = 0;
  int fieldColumn = 0;
  int fieldLength = 0;
  for (int n = 0; Get_vt_field_info(session, n, &fieldRow, &fieldColumn, &fieldLength); ++n) {
    // A field matches only on the row where it starts.
    if (fieldRow != row || column < fieldColumn || column >= fieldColumn + fieldLength) continue;
    int cell = fieldRow * Vthp_columns(record) + fieldColumn;
    // Only the characters become blanks; attributes and colours stay. Rows were settled above, so
    // the cell number can index the plane directly.
    for (int i = 0; i < fieldLength; ++i) record->cells[(cell + i) * 2] = ' ';
    if (moveCursor) {
      Set_cursor_position(fieldRow, fieldColumn);
      record->cursor_row = static_cast<BYTE>(fieldRow);
      record->cursor_column = static_cast<BYTE>(fieldColumn);
    }
    Vt_note_change(record);
    return 1;
  }
  return 0;
}

int Vt_prompt_left_of_cursor(const ScreenVthp* record, const char* text) {
  int length = static_cast<int>(strlen(text));
  // The last column where the text can start and still end before the cursor. For 7 characters and
  // the cursor at column 12 that is 5; a negative value skips the search. The text may stand
  // anywhere left of the cursor, not just next to it.
  int last = record->cursor_column - length;
  int columns = Vthp_columns(record);
  // Looked up through the row starts, so rows that have moved need no settling for this test.
  const BYTE* row = record->cells + Vthp_cell(record, record->cursor_row, 0) * 2;
  for (int column = 0; column <= last && column + length <= columns; ++column) {
    int i = 0;
    while (i < length && row[(column + i) * 2] == static_cast<BYTE>(text[i])) ++i;
    if (i == length) return 1;
  }
  return 0;
}

int Vthp_keyboard_locked(const ScreenVthp* record) {
  if (Vthp_class(record) == VT_CLASS_HP) return Hp_keyboard_locked(record);
  return record->keyboard_action_mode;
}

void Vthp_ring_bell(ScreenVthp* record) {
  if (Vthp_is_shown(record) && record->settings.bell) Error_beep();
}

void Set_vthp_caps_lock(ScreenVthp* record, int state) {
  record->caps_lock = static_cast<BYTE>(state);
  // Other states are recorded but leave the keyboard alone.
  if (state == 0 || state == 1) Set_caps_lock_state(state);
}

void Set_vthp_cursor_visible(ScreenVthp* record, int visible) {
  // Stored for a session in the background too; Resume_parsing reads it when a pause ends.
  record->cursor_visible = visible ? 1 : 0;
  if (!Vthp_is_shown(record)) return;
  if (visible) {
    Emulation_services().show_cursor();
  } else {
    Emulation_services().hide_cursor();
  }
}

void Set_vthp_key_click(ScreenVthp* record, int on) {
  record->settings.key_click = on ? 1 : 0;
  // The setting is kept for any session, but the sound itself changes only for the one on show.
  if (Vthp_is_shown(record)) Set_click_sounds(on ? 10 : 0);
}

void Clear_vthp_lock_flags(ScreenVthp* record) {
  record->host_keyboard_lock = 0;
  Clear_hp_lock_flag(record);
}

// Parsing of a paused session goes on from here, so this has to be called regularly.
void Vthp_idle_routine() { Vthp_resume_paused_sessions(GetTickCount()); }

int Vthp_key_hook(int key) { return 0; }
