/*
 * Compares a host screen plane with the configured print start marker and turns the text behind
 * that marker into printer output. Parse_print_data walks the plane once: single bytes go through
 * EscapeReader, double-byte pairs are converted to Unicode, and both end in the same PrintBuffer,
 * which keeps their order. The session record's print_job_open carries the state from one screen
 * to the next, so a job left open is continued without being started again.
 */
#include "client/shell/screen_checks.h"

#include <algorithm>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/unicode_text.h"
#include "client/net/printer_output.h"
#include "client/shell/host_keys.h"
#include "shared/log/logging.h"
#include "client/shell/screen_geometry.h"
#include "client/runtime/session.h"
#include "client/shell/timeouts.h"

namespace {

constexpr int kPrintBufferSize = 200;
// The highest fill at which a pair still goes in without a flush: 197 bytes become 199. From 198
// on the buffer is flushed first, so the two halves of a pair leave in the same write.
constexpr int kPairFlushAt = 197;
constexpr BYTE kShiftOut = 14;
constexpr BYTE kShiftIn = 15;
constexpr BYTE kEscapeByte = 27;
constexpr WORD kNextPageKey = 1;

// The length stops at the size of the marker field, so a start marker that fills its field without
// a terminator is still measured. The end marker is measured with the same bound.
int Marker_length(const char* marker) { return static_cast<int>(strnlen(marker, sizeof g_pSettings->PrintStartMarker)); }

// The bytes of the session's screen in its plane.
int Screen_size(int session) {
  // A 24 by 80 screen gives 1920. A product above the plane size is cut to 3696, which keeps the
  // callers' loops and compares inside the plane.
  return std::min(Get_screen_rows(session) * Get_screen_columns(session), kScreenPlaneSize);
}

bool Is_digit(BYTE c) { return c >= '0' && c <= '9'; }
bool Is_hex(BYTE c) { return Is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Valid for bytes that pass Is_hex. Setting bit 0x20 folds the case: 'F' becomes 'f', and 'f' -
// 'a' + 10 is 15.
int Hex_value(BYTE c) { return Is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Gathers bytes so that the printer gets blocks instead of single characters. There is no flush on
// destruction: the owner must call Flush at the end or the last bytes are lost.
class PrintBuffer {
 public:
  explicit PrintBuffer(int session) : session_(session) {}
  void Put(BYTE byte) {
    if (used_ == kPrintBufferSize) Flush();
    bytes_[used_++] = byte;
  }
  void Put_pair(WCHAR character) {
    if (used_ > kPairFlushAt) Flush();
    // The low byte goes first: U+3042 is stored as 0x42, 0x30.
    bytes_[used_++] = static_cast<BYTE>(character);
    bytes_[used_++] = static_cast<BYTE>(character >> 8);
  }
  void Flush() {
    if (used_) Printer_write(session_, bytes_, used_);
    used_ = 0;
  }

 private:
  int session_;
  BYTE bytes_[kPrintBufferSize];
  int used_ = 0;
};

// Positions that hold a field attribute: the 3270 field attributes, and the
// bytes of the 5250 attribute range.
bool Is_attribute_position(int session, const SessionRecord& record, int position, BYTE byte) {
  // A 3270 attribute is known from the session's attribute plane at that position, a 5250
  // attribute from the byte itself. Other emulations have none here.
  if (record.type == EMULATION_3270) {
    const Session3270* s = Get_3270_session(session);
    return s && (s->attrs[position] & k3270PlaneFieldAttribute);
  }
  return Is_5250_emulation(record.type) && Is_5250_attribute_byte(session, byte);
}

// The single-byte print escapes: the escape character, then a letter for
// its control code, '@' for NUL, '&' for ESC, '#' and two hexadecimal
// digits for any byte; a second escape character prints one.
class EscapeReader {
 public:
  EscapeReader(PrintBuffer& out, BYTE escape) : out_(out), escape_(escape) {}
  void Take(BYTE byte) {
    if (code_) {
      if (Is_hex(byte)) {
        // For the digits "41" the value goes from 4 to 4 * 16 + 1 = 65, and the second digit ends
        // the code and prints 'A'.
        value_ = value_ * 16 + Hex_value(byte);
        if (++digits_ == 2) End_code();
        return;
      }
      // The byte that cut the code short is not lost: it goes on through the tests below, so "#4x"
      // behind the escape character prints byte 4 and then 'x'.
      End_code();
    }
    if (escaped_) {
      escaped_ = false;
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Last was the escape character");
      // Clearing bit 0x20 lets both cases of a letter work: 'm' and 'M' both give 13, a carriage
      // return.
      const BYTE upper = static_cast<BYTE>(byte & ~0x20);
      if (upper >= 'A' && upper <= 'Z') {
        out_.Put(static_cast<BYTE>(upper - 'A' + 1));
      } else if (byte == '@') {
        out_.Put(0);
      } else if (byte == '&') {
        out_.Put(kEscapeByte);
      } else if (byte == '#') {
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Parsing character code");
        code_ = true;
        digits_ = 0;
        value_ = 0;
      } else {
        // A second escape character arrives here as well as characters without a meaning of their
        // own; they are printed as they are, without the escape character before them.
        out_.Put(byte);
      }
      return;
    }
    if (byte == escape_) {
      escaped_ = true;
      return;
    }
    out_.Put(byte);
  }
  // A code cut short by the end of the data or by another character prints
  // what it read.
  void End_code() {
    if (code_ && digits_) out_.Put(static_cast<BYTE>(value_));
    code_ = false;
  }

 private:
  PrintBuffer& out_;
  BYTE escape_;
  bool escaped_ = false;
  bool code_ = false;
  int digits_ = 0;
  int value_ = 0;
};

}  // namespace

int Terminal_id_matches(int session, const BYTE* plane) {
  const char* marker = g_pSettings->PrintStartMarker;
  const int length = Marker_length(marker);
  if (!plane || !length) return 0;
  // Row and column count from 0: row 1, column 4 on an 80-column screen is offset 84.
  const int offset = g_pSettings->PrintMarkerRow * Get_screen_columns(session) + g_pSettings->PrintMarkerColumn;
  if (offset + length > Screen_size(session)) return 0;
  return memcmp(plane + offset, marker, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

int Parse_print_data(int session, const BYTE* plane) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Parse_print_data()");
  SessionRecord* record = Get_session_record(session);
  if (!record || !plane) return 0;
  if (!record->print_job_open && !Printer_start_job(session)) return 0;
  const TerminalConfig& settings = *g_pSettings;
  const int columns = Get_screen_columns(session);
  const int size = Screen_size(session);
  // The first position behind the start marker, so the marker itself is not printed.
  const int start = Marker_length(settings.PrintStartMarker) + settings.PrintMarkerRow * columns +
                    settings.PrintMarkerColumn;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Start Offset: %d", start);
  const char* endMarker = settings.PrintEndMarker;
  const int endLength = Marker_length(endMarker);
  PrintBuffer out(session);
  EscapeReader escapes(out, settings.PrintEscapeChar);
  // The test keeps the remainder from dividing by zero; with no columns the size is 0 too.
  int column = columns ? start % columns : 0;
  bool printable = false;
  bool doubleByte = false;
  bool leadHeld = false;
  BYTE lead = 0;
  bool endFound = false;
  bool nextPage = false;
  for (int position = start; position < size; ++position) {
    const BYTE byte = plane[position];
    if (++column >= columns) {
      column = 0;
      printable = false;
    }
    // The end marker is looked for before the byte is interpreted, so it also ends the data in
    // double-byte mode or inside an escape. The length test keeps memcmp within the screen, and an
    // empty marker never matches.
    if (endLength && position + endLength <= size &&
        memcmp(plane + position, endMarker, static_cast<size_t>(endLength)) == 0) {
      // With '0' behind the marker the job stays open for the next page; any other byte, or the
      // end of the screen, marks it closed.
      nextPage = position + endLength < size && plane[position + endLength] == '0';
      record->print_job_open = nextPage ? 1 : 0;
      endFound = true;
      break;
    }
    // In double-byte mode the attribute test is left out, since half of a pair may have the value
    // of an attribute byte.
    if (!doubleByte && Is_attribute_position(session, *record, position, byte)) continue;
    if (byte == kShiftOut) {
      doubleByte = true;
      leadHeld = false;
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Shift In: double-byte mode");
      continue;
    }
    if (byte == kShiftIn) {
      doubleByte = false;
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "Shift Out: single-byte mode");
      continue;
    }
    if (byte == 0) {
      // A NUL becomes a blank only if a byte other than NUL was taken since the flag was last
      // cleared.
      if (printable && settings.PrintNulAsBlank) {
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "NULL - Converted to space");
        out.Put(' ');
      } else if (Log_enabled(LOG_VERBOSE)) {
        Log_line(LOG_VERBOSE, LOGMOD_PRINTING, "NULL - Skipping character");
      }
      continue;
    }
    printable = true;
    if (doubleByte) {
      if (!leadHeld) {
        lead = byte;
        leadHeld = true;
      } else {
        out.Put_pair(Session_display_pair_to_unicode(session, lead, byte));
        leadHeld = false;
      }
      continue;
    }
    escapes.Take(byte);
  }
  // This may still put a byte into the buffer, so it has to come before the flush.
  escapes.End_code();
  out.Flush();
  // The host is asked for the next page once this one has gone out.
  if (nextPage) Send_host_key(session, kNextPageKey);
  Check_timeouts(1);
  // Without an end marker the data goes on: the next call adds to the same job.
  if (!endFound) record->print_job_open = 1;
  return 1;
}
