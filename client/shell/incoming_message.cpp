// The host's message line: while an IBM session's keyboard is inhibited,
// the text of the configured message row is collected into up to four
// message lines, announced with the message beep and shown over the screen.
#include "client/shell/incoming_message.h"

#include <algorithm>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/key_codes.h"
#include "client/display/screen_view.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/shell/app.h"
#include "client/runtime/dialogs.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/next_key.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/shell/startup.h"

namespace {

constexpr int kIncomingLines = 4;
constexpr int kBeepStepHz = 75;
constexpr WORD kResetKey3270 = 18;
constexpr WORD kResetKey5250 = 222;
constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;

BYTE g_bRunning = 0;

// Up to four lines of at most `width` characters, a new one begun whenever
// the current one is full.
struct CollectedLines {
  char text[kIncomingLines][kMessageLineWidth + 1] = {};
  int count = 0;
  int width = kMessageLineWidth;
  bool any = false;

  bool Add(char character) {
    if (count == 0 || strlen(text[count - 1]) >= static_cast<size_t>(width)) {
      if (count == kIncomingLines) return false;
      ++count;
    }
    const size_t at = strlen(text[count - 1]);
    text[count - 1][at] = character;
    text[count - 1][at + 1] = 0;
    if (character != ' ') any = true;
    return true;
  }
  void DropBlankTail() {
    while (count > 0 && strspn(text[count - 1], " ") == strlen(text[count - 1])) {
      text[--count][0] = 0;
    }
  }
  const char* Line(int i) const { return i < count ? text[i] : nullptr; }
};

// The message row of the session's screen; -1 when it is not on the screen.
int Message_row(int session, bool is5250, int rows) {
  const int configured = g_pSettings->MessageLineSetting;
  int row = configured < 0 ? rows - 1 : configured;
  if (row >= rows) row -= 3;
  if (is5250 && row == rows - 1) {
    if (const Screen5250* screen = Get_5250_screen(session)) {
      row = screen->error_row;
      if (row >= rows && !screen->wide) row -= 3;
    }
  }
  return row >= 0 && row < rows ? row : -1;
}

// Collects the row's visible text, one column after another.
void Collect_row(int session, bool is5250, int row, int columns, CollectedLines* lines) {
  const Screen5250* screen = is5250 ? Get_5250_screen(session) : nullptr;
  const Session3270* s = is5250 ? nullptr : Get_3270_session(session);
  if (!screen && !s) return;
  const int stopColumn = g_pSettings->MessageScanColumn;
  bool hidden = false;
  bool doubleByte = false;
  bool started = false;
  for (int column = 0; column < columns; ++column) {
    if (column == stopColumn && !lines->any) return;
    const int at = row * columns + column;
    char character;
    if (screen) {
      const BYTE byte = screen->plane[at];
      if (byte == kShiftOut || byte == kShiftIn) {
        doubleByte = byte == kShiftOut;
        character = ' ';
      } else if (!doubleByte && Is_5250_attribute_byte(session, byte)) {
        hidden = (Display_to_host_5250(session, byte) & 0x07) == 0x07;
        character = ' ';
      } else {
        character = hidden || byte == 0 ? ' ' : static_cast<char>(byte);
      }
    } else if (s->attrs[at] & k3270PlaneFieldAttribute) {
      hidden = (s->chars[at] & k3270AttrNonDisplay) == k3270AttrNonDisplay;
      character = ' ';
    } else {
      character = hidden || s->chars[at] == 0 ? ' ' : static_cast<char>(s->chars[at]);
    }
    if (!started && character == ' ') continue;
    started = true;
    if (!lines->Add(character)) return;
  }
}

void Sound_message_beeps() {
  const TerminalConfig& settings = *g_pSettings;
  for (int i = 0; i < settings.GeneralSetting10; ++i) {
    Sound_tone_beep(settings.ScanBeepFrequency + kBeepStepHz * (i + 1), 2 * settings.ScanBeepDuration);
    Sleep_ms(settings.LongBeepPause ? settings.ScanBeepPause * 4u : settings.ScanBeepPause);
  }
}

// Idle passes until a key that ends the wait, or the time runs out.
void Wait_for_acknowledge(bool is5250) {
  const DWORD limit = (g_pSettings->MessageAckTime + 1u) * 1000u;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < limit && !Is_shutting_down()) {
    if (!Key_queue_not_empty()) {
      Process_idle_routines();
      if (Process_pending_messages()) return;
      // Sleep until a message comes or the next timer tick is due.
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
      continue;
    }
    const WORD key = Get_next_key();
    if ((g_pSettings->EnterResetsOption && (key == kKeyEnter || key == kKeyLineFeed)) ||
        (is5250 && key == kKeyEscape) || (!is5250 && key == kResetKey3270))
      return;
  }
}

}  // namespace

int Display_incoming_message(int session, int acknowledge) {
  SessionRecord* record = Get_session_record(session);
  const DWORD type = record ? record->type : EMULATION_NONE;
  const bool is5250 = Is_5250_emulation(type);
  if (!is5250 && type != EMULATION_3270) return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Display_incoming_message()");
  const int rows = Get_screen_rows(session);
  const int columns = Get_screen_columns(session);
  const int row = Message_row(session, is5250, rows);
  if (row < 0) return 0;

  const bool nested = g_bRunning != 0;
  const bool show = acknowledge == 0 && g_pSettings->MessageLineSetting >= 0 && !nested;
  g_bRunning = 1;

  CollectedLines lines;
  if (g_pActiveView && g_pActiveView->GetVisibleColumns())
    lines.width = std::min<int>(g_pActiveView->GetVisibleColumns(), kMessageLineWidth);
  Collect_row(session, is5250, row, columns, &lines);
  lines.DropBlankTail();
  const bool found = lines.count > 0;

  const Screen5250* screen = is5250 ? Get_5250_screen(session) : nullptr;
  const bool hostError = screen && screen->error_state;
  if (acknowledge == 0 && !g_pSettings->SilentMode && found && !record->messages_dismissed)
    Sound_message_beeps();

  const bool acknowledgeMode = g_pSettings->MessageAckMode == 1;
  if (show) {
    if (record->messages_dismissed || !found) {
      Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
    } else {
      record->message_shown_mark = 1;
      // A display that shows this row itself need not repeat it.
      g_nNextLinesHostRow = row;
      Display_kov_message(lines.Line(0), lines.Line(1), lines.Line(2), lines.Line(3),
                          acknowledgeMode ? g_pSettings->MessageAckTime + 1 : 0);
      g_nNextLinesHostRow = -1;
    }
  } else if (!nested && Input_is_inhibited(session) && acknowledgeMode) {
    // A nested call must not start a second wait inside the first.
    Wait_for_acknowledge(is5250);
  }
  if (acknowledgeMode && hostError) Send_host_key(session, kResetKey5250);
  if (!nested) g_bRunning = 0;
  return found ? 1 : 0;
}
