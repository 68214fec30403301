// Message lines over the active screen, and local text written at the
// view's cursor.
#include "client/shell/screen_text.h"

#include <cstdio>

#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "shared/log/logging.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/shell/view_access.h"

namespace {

constexpr DWORD kRecursionBeepGapMs = 300;
constexpr DWORD kRecursionShowMs = 3000;

int g_nHoldLevel = 0;
// When the lines were last shown, in seconds; together with the hold level it decides whether the
// hold still runs.
int64_t g_nShownTime = 0;

}  // namespace

void Display_kov_message(const char* line1, const char* line2, const char* line3,
                         const char* line4, int holdLevel) {
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Display_kov_message()");
    const char* lines[] = {line1, line2, line3, line4};
    for (int i = 0; i < 4; ++i) {
      if (lines[i]) Log_line(LOG_VERBOSE, LOGMOD_SHELL, " %d:%s", i + 1, lines[i]);
    }
    if (g_bMessageInProgress) Log_line(LOG_VERBOSE, LOGMOD_SHELL, " --RECURSION--");
  }
  // This returns before the hold level and the time are touched, so the hold of an earlier message
  // goes on unchanged.
  if (g_bHostDataInProgress) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, " --handling tcp data--");
    return;
  }
  // A second message arriving while one is drawn blocks here for 3.3 seconds in sleeps alone. It
  // leaves the progress flag set, because the outer call is still drawing and clears it itself.
  if (g_bMessageInProgress) {
    if (!line1) return;
    Error_beep();
    Sleep_ms(kRecursionBeepGapMs);
    Error_beep();
    Reset_screen_window();
    char text[256];
    snprintf(text, sizeof text, "Trying to display\nmessage: (Recursion)\n%s", line1);
    Write_line_to_screen(text);
    Sleep_ms(kRecursionShowMs);
    return;
  }
  g_nHoldLevel = holdLevel;
  // The flag must cover the whole of Show_message_lines and be cleared after it; if it stayed set,
  // later messages would be taken for recursion.
  g_bMessageInProgress = 1;
  Get_unix_time(&g_nShownTime);
  Show_message_lines(line1, line2, line3, line4, nullptr, nullptr, 1);
  g_bMessageInProgress = 0;
}

int Message_hold_level() { return g_nHoldLevel; }

bool Message_hold_runs() {
  // With level 5 and lines shown at second 100, the hold runs through second 104 and is over at
  // 105.
  return g_nHoldLevel > 0 && Get_unix_time(nullptr) - g_nShownTime < g_nHoldLevel;
}

void End_run_out_message_hold() {
  // Without this a held banner stays over a screen that no longer changes
  // (or over a WEB page, which has no display update of its own).
  if (g_nHoldLevel <= 0 || Message_hold_runs()) return;
  // Setting the level to 0 makes the next pass return at once, so the display update is requested
  // once for each hold.
  g_nHoldLevel = 0;
  if (g_MessageLines.shown) g_bDisplayUpdateRequested = 1;
}

void Mark_message_lines_go_with_key() {
  if (g_MessageLines.shown) g_MessageLines.goesWithKey = 1;
}

void Dismiss_message_lines_for_key() {
  if (!g_MessageLines.shown || !g_MessageLines.goesWithKey) return;
  // The hold ends together with its lines; otherwise Message_hold_runs would still report a hold
  // for lines that are gone.
  g_nHoldLevel = 0;
  Clear_message_lines();
  if (Monitor_control_mode() || Input_is_inhibited(g_nActiveSession))
    Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
}

void Write_line_to_screen(const char* text) {
  Write_text_to_screen(text);
  Write_char_to_screen(u'\r');
  Write_char_to_screen(u'\n');
}

void Reset_screen_window() {
  // The screen is cleared first, then the window origin goes to the top left, and the cursor is
  // homed last.
  Clear_screen();
  Set_view_origin(0, 0);
  g_bWindowOriginColumn = 0;
  g_bWindowOriginRow = 0;
  Set_view_cursor(0, 0);
}
