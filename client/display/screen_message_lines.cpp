// The message lines over the terminal screen: short lines of at most 20
// characters, led by a status line while the device is locked or the
// session waits for its host, shown in the view's message box so that the
// host screen underneath stays intact.
#include <cstring>

#include "client/display/display_services.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/runtime/active_state.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/session.h"

namespace {

// The status line the lines begin with, or null.
const char* Status_line(int wanted) {
  if (Monitor_control_mode()) return kSessionLockedLine;
  if (wanted && Display_services().input_is_inhibited(g_nActiveSession)) return kInputWaitLine;
  return nullptr;
}

}  // namespace

int Show_message_lines(const char* line1, const char* line2, const char* line3,
                       const char* line4, const char* line5, const char* line6, int statusLine) {
  MessageLineState& state = g_MessageLines;
  const char* given[] = {Status_line(statusLine), line1, line2, line3, line4, line5, line6};
  int count = 0;
  char lines[kMessageLineMax][kMessageLineWidth + 1];
  for (const char* line : given) {
    if (!line) continue;
    const size_t length = strnlen(line, kMessageLineWidth);
    memcpy(lines[count], line, length);
    lines[count][length] = 0;
    ++count;
  }
  if (state.shown) Clear_message_lines();
  if (count == 0) return 0;
  memcpy(state.lines, lines, sizeof lines);
  state.count = count;
  state.hostMessageRow = g_nNextLinesHostRow;
  state.statusLineLeads = given[0] ? 1 : 0;
  Display_services().draw_message_box(0);
  return 1;
}

int Show_message_lines_wide(const WCHAR* line1, const WCHAR* line2, const WCHAR* line3,
                            const WCHAR* line4, const WCHAR* line5, const WCHAR* line6,
                            int statusLine) {
  MessageLineState& state = g_MessageLines;
  WCHAR status[kMessageLineWidth + 1] = {};
  if (const char* line = Status_line(statusLine)) {
    for (int i = 0; line[i] && i < kMessageLineWidth; ++i) status[i] = static_cast<BYTE>(line[i]);
  }
  const WCHAR* given[] = {status[0] ? status : nullptr, line1, line2, line3, line4, line5, line6};
  WCHAR text[kMessageLineMax * kMessageLineWidth + 1];
  int count = 0;
  for (const WCHAR* line : given) {
    if (!line) continue;
    WCHAR* out = text + count * kMessageLineWidth;
    const size_t length = wcsnlen(line, kMessageLineWidth);
    for (size_t i = 0; i < kMessageLineWidth; ++i) {
      const WCHAR character = i < length ? line[i] : u' ';
      out[i] = character != 1 && g_pActiveEmulator ? g_pActiveEmulator->ToDisplayChar(character) : character;
    }
    ++count;
  }
  if (state.shown) Clear_message_lines();
  if (count == 0) return 0;
  text[count * kMessageLineWidth] = 0;
  if (g_pActiveView) g_pActiveView->SetMessageText(text);
  state.hostMessageRow = g_nNextLinesHostRow;
  state.statusLineLeads = status[0] ? 1 : 0;
  state.shown = 1;
  state.goesWithKey = 0;
  state.drawnByDisplayUpdate = 0;
  return 1;
}

void Clear_message_lines() {
  MessageLineState& state = g_MessageLines;
  state.shown = 0;
  state.goesWithKey = 0;
  state.statusKind = 0;
  state.hostMessageRow = -1;
  state.autoClearSeconds = 0;
  if (!state.redrawPending) g_bDisplayUpdateRequested = 1;
  if (g_pActiveView) g_pActiveView->SetMessageText(nullptr);
  // While new lines are being drawn the indicators wait for them: their
  // host message line would otherwise start a message inside the message.
  if (state.drawnByDisplayUpdate && !g_bMessageInProgress) {
    state.drawnByDisplayUpdate = 0;
    Display_services().update_input_indicators();
  }
}
