/*
 * Turns the stored message lines into one run of display characters, a fixed number of cells per
 * line, and hands it to the active view; it also decides whether lines already shown have to stay.
 * Drawing walks each line byte by byte, choosing a conversion by emulation type and by a
 * double-byte state that carries over from line to line. The stay check goes by the status kind,
 * and for some kinds it also ends printing work when a new screen arrives.
 */
#include "client/shell/message_line_state.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/emulation/cell_characters.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "client/net/printer_release.h"
#include "client/shell/app.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"

namespace {

constexpr BYTE kShiftOut = 14;
constexpr BYTE kShiftIn = 15;

// Builds the box text cell by cell, never past its end.
class BoxText {
 public:
  explicit BoxText(int cells) : limit_(cells) {}
  void Put(WCHAR character) {
    // Characters past the limit are dropped silently, so callers need no check of their own.
    if (length_ < limit_) text_[length_++] = character;
  }
  int Length() const { return length_; }
  const WCHAR* Text() {
    // The terminator needs a slot beyond the text; the array has one spare because the limit is at
    // most kMessageLineMax full lines.
    text_[length_] = 0;
    return text_;
  }

 private:
  WCHAR text_[kMessageLineMax * kMessageLineWidth + 1] = {};
  int length_ = 0;
  int limit_;
};

WCHAR Display_char(BYTE byte) {
  return g_pActiveEmulator ? g_pActiveEmulator->ToDisplayChar(byte) : byte;
}

}  // namespace

void Draw_message_box(int drawnByDisplayUpdate) {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  const DWORD type = record ? record->type : EMULATION_NONE;
  const bool ibm = Is_5250_emulation(type) || type == EMULATION_3270;
  const LocalCodeTables tables = Local_code_tables(session);
  CodePageState* page = Get_session_code_page_state(session);
  // Clamping keeps both the reads from the stored lines and the box size within their arrays.
  const int count = g_MessageLines.count < kMessageLineMax ? g_MessageLines.count : kMessageLineMax;

  BoxText box(count * kMessageLineWidth);
  // Shift state and held lead live outside the line loop, since double-byte text may run on into
  // the next line.
  bool doubleByte = false;
  int heldLead = -1;
  // A pair's character, and its filler cell when it shows two cells wide.
  auto putPair = [&](BYTE lead, BYTE trail, int* cells) {
    const WCHAR character = page ? Server_pair_to_unicode(page, lead, trail) : 0;
    box.Put(character ? character : u' ');
    ++*cells;
    // The filler is skipped when the character took the last cell, so a line never exceeds its
    // width.
    if (*cells < kMessageLineWidth &&
        (!g_pSettings->DoubleByteEnabled || (page && Is_wide_character(page, character)))) {
      box.Put(kCellWideSecond);
      ++*cells;
    }
  };
  for (int line = 0; line < count; ++line) {
    const char* text = g_MessageLines.lines[line];
    // A line that fills the whole width needs no terminator.
    const int length = static_cast<int>(strnlen(text, kMessageLineWidth));
    int at = 0;
    // The line's bytes, then blanks; `at` passes the length once padding.
    auto next = [&]() -> BYTE {
      const BYTE byte = at < length ? static_cast<BYTE>(text[at]) : ' ';
      ++at;
      return byte;
    };
    int cells = 0;
    while (cells < kMessageLineWidth) {
      const BYTE byte = next();
      if (heldLead >= 0) {
        putPair(static_cast<BYTE>(heldLead), byte, &cells);
        heldLead = -1;
      } else if (type == EMULATION_3270 && (byte == kShiftOut || byte == kShiftIn)) {
        // The shift byte itself still takes up one blank cell.
        doubleByte = byte == kShiftOut;
        box.Put(Display_char(' '));
        ++cells;
      } else if (doubleByte && at <= length) {
        // After a shift byte in cell 0, two-cell pairs leave one cell over if the width is even;
        // the lead read there is paired with the next line's first byte.
        if (cells == kMessageLineWidth - 1) {
          // The pair goes on at the start of the next line.
          heldLead = byte;
          box.Put(Display_char(' '));
          ++cells;
        } else {
          putPair(byte, next(), &cells);
        }
      } else if (ibm && at <= length) {
        box.Put(Ibm_cell_character(session, tables, byte));
        ++cells;
      } else {
        box.Put(Display_char(byte));
        ++cells;
      }
    }
  }
  if (g_pActiveView) g_pActiveView->SetMessageText(box.Text());
  g_MessageLines.shown = 1;
  g_MessageLines.drawnByDisplayUpdate = drawnByDisplayUpdate ? 1 : 0;
}

int Message_lines_must_stay() {
  // A running hold wins over everything, even a new screen.
  if (Message_hold_runs()) return 1;
  const bool newScreen = g_bNewScreen != 0;
  if (!newScreen && Input_is_inhibited(g_nActiveSession)) return 1;
  switch (g_MessageLines.statusKind) {
    case 1:
    case 2:
    case 26:
    case 29:
    case 30:
    case 31:
      return newScreen ? 0 : 1;
    case 13:
      if (!newScreen) return 1;
      // Asking has a side effect here: the printer is closed before the lines are given up.
      Printer_close();
      return 0;
    case 41:
    case 42:
    case 43:
    case 44:
    case 49:
      return 1;
    case 46:
      if (!newScreen) return 1;
      // Unlike kind 48, the printer is closed only if ending the job returns nonzero.
      if (TCPEndPrintJob()) Printer_close();
      return 0;
    case 48:
      // The TCP/IP printer's question waits for its answer: only a new
      // screen takes it away, and the jobs with it.
      if (!newScreen) return 1;
      TCPPrintFreeAllJobs();
      TCPEndPrintJob();
      Printer_close();
      return 0;
    default:
      return 0;
  }
}
