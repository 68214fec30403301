/*
 * Records the successive screens of the active session in a file as a run: a start tag, records
 * and an end tag. Opening a capture ends an earlier one, settles whether to append, and tries a
 * first screen; later display updates come in through the write function. That function copies the
 * view into a CapturedScreen, drops it when it is blank or hardly differs from the last one, and
 * otherwise writes the changed rows. The last screen kept in ScreenCapture is the base for those
 * comparisons, so it must match what a reader can rebuild from the file, except for the row named
 * by forcedRow.
 */
#include "client/script/screen_capture.h"

#include <cstring>
#include <vector>

#include "client/display/screen_view.h"
#include "client/emulation/codepage.h"
#include "client/net/telnet_session.h"
#include "client/script/script_services.h"
#include "client/runtime/active_state.h"
#include "client/runtime/activity.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "shared/reformat/reformat_types.h"
#include "shared/text/text.h"

namespace {

// A record younger than this is overwritten when no key has come since. With a record at tick
// 5000, an update at 5999 replaces it and one at 6000 is appended.
constexpr DWORD kReplaceWithinMs = 1000;
constexpr WORD kFieldEntryWithWord = 6;  // row, column, length, field format word or attribute pair
constexpr WORD kFieldEntryVthp = 4;      // row, column, length

void Debug(const char* text) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCRIPT, "%s", text);
}

// A short write counts as a failure. SetEndOfFile cuts the file where the write stopped, which
// matters when a record is replaced: 300 bytes over an old record of 500 would otherwise leave 200
// stale bytes behind them.
bool Write_bytes(HANDLE file, const std::string& bytes) {
  DWORD done = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size() &&
         SetEndOfFile(file);
}

// The fields of the session as the designer takes them: 5250 with its
// field format word, 3270 with its attribute pair, VT/HP without either.
void Collect_fields(int session, DWORD type, CapturedScreen& screen) {
  static HostFieldEntry found[kCaptureMaxCells];
  const int count = Script_services().collect_host_fields(session, type, found, kCaptureMaxCells);
  screen.fieldEntrySize = type == EMULATION_VTHP ? kFieldEntryVthp : kFieldEntryWithWord;
  screen.fields.clear();
  for (int i = 0; i < count; ++i) {
    CapturedField entry{};
    entry.row = found[i].row;
    entry.column = found[i].column;
    entry.length = found[i].length;
    entry.data[0] = static_cast<BYTE>(found[i].attributes);
    entry.data[1] = static_cast<BYTE>(found[i].attributes >> 8);
    screen.fields.push_back(entry);
  }
}

// The view's host planes as a captured screen.
void Take_screen(CScreenView* view, CapturedScreen& screen) {
  screen.rows = view->GetRows();
  screen.columns = view->GetColumns();
  screen.visibleRows = view->GetVisibleRows() < screen.rows ? view->GetVisibleRows() : screen.rows;
  screen.visibleColumns = view->GetVisibleColumns() < screen.columns ? view->GetVisibleColumns() : screen.columns;
  screen.cursorRow = static_cast<WORD>(view->GetCursorRow());
  screen.cursorColumn = static_cast<WORD>(view->GetCursorColumn());
  screen.SizePlanes();
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.columns; ++c) {
      const size_t at = static_cast<size_t>(r) * screen.columns + c;
      screen.characters[at] = view->CharAt(r, c);
      screen.combining[at] = view->ScriptingAt(r, c);
      screen.attributes[at] = view->AttributeAt(r, c);
    }
  }
}

// Compares one row in characters, combining data and attributes; skipColumn leaves one cell out
// and -1 leaves out none. Both screens are indexed with the new screen's column count, so callers
// first make sure that the sizes agree.
bool Row_equal(const ScreenCapture& last, const CapturedScreen& screen, int row, int skipColumn) {
  for (int c = 0; c < screen.columns; ++c) {
    if (c == skipColumn) continue;
    const size_t at = static_cast<size_t>(row) * screen.columns + c;
    if (last.characters[at] != screen.characters[at] || !(last.combining[at] == screen.combining[at]) ||
        last.attributes[at] != screen.attributes[at])
      return false;
  }
  return true;
}

int Column_distance(int a, int b) { return a > b ? a - b : b - a; }

// Tells whether the change amounts to at most one typed or erased character. The cell left out is
// at the smaller of the two cursor columns: typing at column 10 moves the cursor to 11, erasing
// moves it from 11 to 10, and both change cell 10.
bool Too_similar(const ScreenCapture& last, const CapturedScreen& screen) {
  if (last.cursorRow != screen.cursorRow || Column_distance(last.cursorColumn, screen.cursorColumn) > 1 ||
      last.session != screen.session || last.emulation != screen.emulation ||
      last.terminalType != screen.terminalType || last.rows != screen.rows || last.columns != screen.columns ||
      last.fieldCount != screen.fields.size())
    return false;
  const int typed = last.cursorColumn < screen.cursorColumn ? last.cursorColumn : screen.cursorColumn;
  for (int r = 0; r < screen.rows; ++r)
    if (!Row_equal(last, screen, r, r == screen.cursorRow ? typed : -1)) return false;
  return true;
}

void Save_row(ScreenCapture& last, const CapturedScreen& screen, int row) {
  const size_t first = static_cast<size_t>(row) * screen.columns;
  std::memcpy(last.characters + first, screen.characters.data() + first, screen.columns * sizeof(WORD));
  std::memcpy(last.combining + first, screen.combining.data() + first, screen.columns * sizeof(ScriptingChars));
  std::memcpy(last.attributes + first, screen.attributes.data() + first, screen.columns * sizeof(DisplayAttribute));
}

// A failed write: the file goes back to where this run began (a file made
// for this run goes altogether), earlier runs stay.
void Fail_capture(ScreenCapture* capture) {
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Screen capture: write failed (error %lu)", GetLastError());
  if (capture->runStart == 0) {
    // The file is open without delete sharing, so the handle has to go before DeleteFileW can
    // succeed.
    CloseHandle(capture->file);
    DeleteFileW(capture->path);
  } else {
    SetFilePointer(capture->file, static_cast<LONG>(capture->runStart), nullptr, FILE_BEGIN);
    SetEndOfFile(capture->file);
    CloseHandle(capture->file);
  }
  // An invalid handle makes later write and close calls return at once, so the capture stays off
  // until it is opened again. A display update that comes while the box is shown already finds it
  // closed.
  capture->file = INVALID_HANDLE_VALUE;
  capture->written = 0;
  Message_box(capture->owner, u"An error occurred while saving the screens to the capture file.", u"File Error",
              MB_OK | MB_ICONSTOP);
}

}  // namespace

int Open_screen_capture_file(ScreenCapture* capture, const WCHAR* path, HWND owner) {
  if (!capture || !path || !*path) return 0;
  // Comes before the question below, so an earlier run is ended even if the user then cancels.
  Close_screen_capture_file(capture);
  capture->written = 0;
  capture->rows = capture->columns = 0;
  capture->forcedRow = -1;
  capture->lastTick = 0;
  capture->lastRecordPosition = kNoRecordPosition;
  capture->screensWritten = 0;
  capture->owner = owner;
  // CREATE_ALWAYS empties an existing file; only the answer No switches to OPEN_EXISTING, and No
  // is the default button.
  DWORD disposition = CREATE_ALWAYS;
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    const int answer = Message_box(owner,
                                   u"The capture file already exists.  Do you want to overwrite it?\n\n"
                                   u"Select \"Yes\" to overwrite the previous file.\n"
                                   u"Select \"No\" to append new screens to the file.",
                                   u"Screen Capture", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDCANCEL) {
      SetLastError(ERROR_CANCELLED);
      return 0;
    }
    if (answer == IDNO) disposition = OPEN_EXISTING;
  }
  capture->file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (capture->file == INVALID_HANDLE_VALUE) {
    Message_box(owner, u"An error occurred while opening the capture file.", u"Screen Capture",
                MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // Moves to the end, so an appended run starts behind the earlier ones; for a new or emptied file
  // the position is 0, which Fail_capture takes as leave to delete the file.
  const DWORD end = SetFilePointer(capture->file, 0, nullptr, FILE_END);
  capture->runStart = end == INVALID_SET_FILE_POINTER ? 0 : end;
  StringCchCopyW(capture->path, MAX_PATH, path);
  Write_captured_screen(capture, g_pActiveView);
  return 1;
}

int Write_captured_screen(ScreenCapture* capture, CScreenView* view) {
  if (!capture || capture->file == INVALID_HANDLE_VALUE || !capture->file || !view) return 0;
  // The record is labelled with the active session, so view must be that session's view.
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  const DWORD type = record ? record->type : EMULATION_NONE;
  if (type == EMULATION_NONE || type == EMULATION_WEB || view->GetRows() == 0) return 0;
  static CapturedScreen screen;  // reused: its planes stay allocated
  Take_screen(view, screen);
  // The planes in ScreenCapture are fixed arrays of kCaptureMaxCells, and Row_equal and Save_row
  // index them without a check of their own. The cast keeps the product of two WORD values from
  // overflowing int.
  if (static_cast<size_t>(screen.rows) * screen.columns > kCaptureMaxCells) {
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, LOGMOD_SCRIPT, "Not saving screen -- %u x %u cells are more than a capture holds.",
               unsigned(screen.rows), unsigned(screen.columns));
    return 0;
  }
  bool printable = false;
  for (WORD character : screen.characters) printable |= character > 32;
  if (!printable) {
    Debug("Not saving empty screen.");
    return 0;
  }
  screen.session = static_cast<WORD>(session);
  screen.emulation = static_cast<WORD>(type);
  const TelnetSession* telnet = Get_telnet_session(session);
  screen.terminalType = telnet ? static_cast<WORD>(telnet->terminal_type_index) : 0;
  Collect_fields(session, type, screen);

  if (capture->written && Too_similar(*capture, screen)) {
    // The skipped screen becomes the base for the next comparison, but its typed row is not in the
    // file. Typing ABC on row 5 may pass here three times; row 5 then equals the base, and only
    // forcedRow gets it into the next record. One row number is enough because Too_similar
    // requires an unchanged cursor row.
    Save_row(*capture, screen, screen.cursorRow);
    capture->forcedRow = screen.cursorRow;
    capture->cursorColumn = screen.cursorColumn;
    capture->lastKeyCount = g_ActivityStamps.keyCount;
    Debug("Not saving screen -- too similar to previous screen.");
    return 0;
  }
  const DWORD now = GetTickCount();
  std::string bytes;
  DWORD start = 0;
  // The unsigned difference stays right when the tick counter wraps: 0x100 - 0xFFFFFF00 is 0x200,
  // 512 ms. Because lastTick is renewed by a replacement too, a run of quick updates keeps
  // rewriting one record.
  const bool replace = capture->written && now - capture->lastTick < kReplaceWithinMs &&
                       capture->lastRecordPosition != kNoRecordPosition &&
                       capture->lastKeyCount == g_ActivityStamps.keyCount;
  if (replace) {
    start = capture->lastRecordPosition;
    if (SetFilePointer(capture->file, static_cast<LONG>(start), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      Fail_capture(capture);
      return 0;
    }
    // The base in memory is the record about to be overwritten, so rows left out as unchanged
    // would refer to data no longer in the file. Zero sizes force a full record.
    capture->rows = capture->columns = 0;
    Debug("Overwriting the previous screen.");
  } else {
    start = SetFilePointer(capture->file, 0, nullptr, FILE_CURRENT);
    // The tag goes out in the same write as the first record, and start moves past it so that a
    // later replacement leaves it alone: in an empty file the tag is at 0 and the record at 2.
    if (!capture->written) {
      bytes.assign("\xFA\xFF", 2);  // the run start
      start += 2;
    }
  }

  SYSTEMTIME time{};
  GetLocalTime(&time);
  const WORD parts[8] = {time.wYear, time.wMonth, time.wDayOfWeek, time.wDay,
                         time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
  std::memcpy(screen.time, parts, sizeof parts);
  const CodePageState* pages = Get_session_code_page_state(session);
  screen.codePage = pages ? static_cast<WORD>(pages->displayCodePage) : 0;
  screen.conversion = pages ? static_cast<WORD>(pages->serverCodePage) : 0;
  screen.hostProfile = telnet ? telnet->display_name : "";
  char font[kCaptureTextMax + 1] = {};
  const int fontLength = view->GetFontFaceName() ? Utf16_to_utf8(font, sizeof font, view->GetFontFaceName(), -1) : 0;
  screen.fontName.assign(font, static_cast<size_t>(fontLength > 0 ? Utf8_fit_length(font, fontLength, kCaptureTextMax) : 0));

  std::vector<int> rows;
  const bool sizeChanged = capture->rows != screen.rows || capture->columns != screen.columns;
  for (int r = 0; r < screen.rows; ++r)
    if (sizeChanged || r == capture->forcedRow || !Row_equal(*capture, screen, r, -1)) rows.push_back(r);
  ReformatStringSink out;
  if (!Write_captured_screen_record(out, screen, CaptureRowLayout::kCaptureFile, kCaptureVersionClient, &rows)) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Screen capture: the record cannot be made");
    return 0;
  }
  bytes += out.bytes;
  if (!Write_bytes(capture->file, bytes)) {
    Fail_capture(capture);
    return 0;
  }
  capture->written = 1;
  capture->lastRecordPosition = start;
  capture->lastTick = now;
  capture->lastKeyCount = g_ActivityStamps.keyCount;
  capture->session = screen.session;
  capture->emulation = screen.emulation;
  capture->terminalType = screen.terminalType;
  capture->rows = screen.rows;
  capture->columns = screen.columns;
  capture->cursorRow = screen.cursorRow;
  capture->cursorColumn = screen.cursorColumn;
  capture->fieldCount = static_cast<WORD>(screen.fields.size());
  // Rows not in the list already equal the base, so copying the written ones completes it.
  for (int r : rows) Save_row(*capture, screen, r);
  capture->forcedRow = -1;
  if (!replace) {
    ++capture->screensWritten;
    Debug("Writing the screen.");
  }
  return 1;
}

// A run without a record gets no end tag, as it has no start tag either. The invalid handle left
// behind makes a second call do nothing.
void Close_screen_capture_file(ScreenCapture* capture) {
  if (!capture || capture->file == INVALID_HANDLE_VALUE || !capture->file) return;
  // A run end that does not fit leaves the records before it: the designer
  // reads them and says the file ended early.
  if (capture->written && !Write_bytes(capture->file, std::string("\xFB\xFF", 2)) && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Screen capture: the run end could not be written (error %lu)",
             GetLastError());
  CloseHandle(capture->file);
  capture->file = INVALID_HANDLE_VALUE;
  capture->written = 0;
  capture->path[0] = 0;
}
