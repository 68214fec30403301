/*
 * Draws the connect screen and centred text, and drives the full-screen modes one step at a time.
 * Run_status_screen picks the step by g_nFullScreenMode and clears that mode once the step returns
 * 0. Show_connect_screen holds the redraw flag while Draw_connect_screen builds the picture from
 * the active session's status text and connection state. That text passes through
 * Write_centered_text, which breaks it into rows, and then through Write_centered_piece, which
 * uses the cursor column to decide whether a row still needs its line end.
 */
#include "client/shell/status_screens.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/full_screen_modes.h"
#include "client/display/key_codes.h"
#include "client/display/status_messages.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_state.h"
#include "client/net/rf_wait.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/host_io_hook.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/message_line_state.h"
#include "client/shell/screen_text.h"
#include "client/shell/session_emulation.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"


namespace {

// Longest prompt or status line in characters; the line buffers hold one more for the terminator,
// and characters beyond the limit are dropped.
constexpr int kPromptLineMax = 100;
constexpr DWORD kDefaultConnectTestDelayMs = 1000;

int g_nConnectScreenCalls = 0;
DWORD g_dwConnectTestDelayMs = kDefaultConnectTestDelayMs;

// Writes each "\n"-separated part of a text as centred lines.
void Write_centered_parts(const char* text) {
  char part[kPromptLineMax + 1];
  while (text) {
    const char* end = strchr(text, '\n');
    const size_t length = end ? static_cast<size_t>(end - text) : strlen(text);
    // Only the copy is limited: the search for the next part still starts after the '\n', so a
    // part of 130 characters loses its last 30 and the next part is unaffected. An empty part
    // writes no row, because Write_centered_text does nothing with an empty text.
    const size_t kept = length < kPromptLineMax ? length : kPromptLineMax;
    memcpy(part, text, kept);
    part[kept] = 0;
    Write_centered_text(part);
    text = end ? end + 1 : nullptr;
  }
}

// The configured connect prompt: backslash-n (either case) ends a line,
// two backslashes stand for one; an empty line is written as one blank,
// and a last line that is not empty is followed by an empty one.
void Write_connect_prompt(const char* prompt) {
  char line[kPromptLineMax + 1];
  size_t length = 0;
  auto flush = [&](bool last) {
    line[length] = 0;
    if (length == 0 && last) return;
    // An empty text would produce no row at all, so a single blank stands in for it to keep the
    // prompt's vertical spacing.
    Write_centered_text(length ? line : " ");
    if (last) Write_line_to_screen("");
    length = 0;
  };
  for (const char* at = prompt; *at; ++at) {
    if (at[0] == '\\' && (at[1] == 'n' || at[1] == 'N')) {
      flush(false);
      // Steps onto the letter; the loop's own increment then passes it.
      ++at;
      continue;
    }
    char character = *at;
    // The first backslash is already in `character`, so skipping the second stores just one. The
    // letter after a pair is then ordinary text: the four characters \\no come out as \no and do
    // not end the line. A backslash before another character is kept as it is.
    if (at[0] == '\\' && at[1] == '\\') ++at;
    if (length < kPromptLineMax) line[length++] = character;
  }
  flush(true);
}

// A piece that filled a whole row has already wrapped to the next row; a
// line end after it would leave an empty row.
void Write_centered_piece(const char* piece) {
  Write_text_to_screen(piece);
  int row = 0;
  int column = 0;
  Get_window_cursor(&row, &column);
  // Column 0 after a piece with text means that the row was filled and the cursor has wrapped. An
  // empty piece also leaves column 0 but has filled nothing, so it still gets its line end.
  if (column != 0 || !piece[0]) Write_line_to_screen("");
}

}  // namespace

int Run_status_screen() {
  // Runs before the mode is looked at, so the notification is made on every call, also when no
  // full-screen mode is active.
  Monitor_notify_connection_state();
  int going;
  switch (g_nFullScreenMode) {
    case kFullScreenNone:
      return 0;
    case kFullScreenDiagnostics:
      going = Diagnostics_key();
      break;
    case kFullScreenRadioWait:
      going = End_rf_out_of_range_wait();
      break;
    case kFullScreenTestAccessCode:
      going = Test_mode_password_key();
      break;
    case kFullScreenLoginOptions:
      going = Login_options_menu_key();
      break;
    default:
      going = 0;
      break;
  }
  // The mode is cleared after the step has returned, so a step that returns 0 cannot leave another
  // mode set. A mode without a case here ends at its first step.
  if (!going) g_nFullScreenMode = kFullScreenNone;
  return going ? 1 : 0;
}

namespace {

void Draw_connect_screen() {
  Hide_cursor();
  Reset_screen_window();
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  Write_centered_parts(telnet ? telnet->status_text : "");
  Write_line_to_screen("");
  Write_line_to_screen("");
  if (telnet && telnet->connect_state == kTelnetNotConnected) {
    // The /nohost notice comes before the configured prompt, so a prompt text in the settings is
    // not shown in that mode.
    if (Telnet_non_host_mode()) {
      Write_centered_text(kNoHostNotice);
      Write_line_to_screen("");
    } else if (g_pSettings->ConnectScreenText[0]) {
      Write_connect_prompt(g_pSettings->ConnectScreenText);
    } else {
      Write_centered_text("[Enter] to Connect");
      Write_line_to_screen("");
    }
  } else if (telnet && telnet->connect_state == kTelnetConnected && Session_waits_for_host(g_nActiveSession)) {
    Write_centered_text("Waiting for the host's first screen...");
    // A limit of 0, or no settings, leaves out the line with the seconds.
    if (const int limit = g_pSettings ? g_pSettings->SessionInitLimit : 0; limit != 0) {
      char text[64];
      qx_snprintf(text, sizeof text, "(given %d seconds)", limit);
      Write_centered_text(text);
    }
    Write_line_to_screen("");
  }
  Host_io_hook();
  Show_cursor();
  if (g_bConnectTest) {
    char text[40];
    // The counter is raised after its value is used, so the first screen shows 0.
    qx_snprintf(text, sizeof text, "\n\nTimes called: %d", g_nConnectScreenCalls++);
    Write_line_to_screen("");
    Write_line_to_screen(text);
    const char* status = telnet ? telnet->status_text : "";
    // The lengths 7 and 13 cover just the two fixed beginnings, so whatever follows them in the
    // status text does not matter. On a match the connect test waits and then enters the Enter key
    // itself, as a user would to connect again.
    if (strncmp(status, "No host", 7) == 0 || strncmp(status, "Connection to", 13) == 0) {
      Sleep_ms(g_dwConnectTestDelayMs);
      Process_session_key(g_nActiveSession, kKeyEnter);
    }
  }
  if (Monitor_control_mode()) Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
}

}  // namespace

void Show_connect_screen() {
  // The screen is being drawn: lines cleared and shown again meanwhile ask
  // for no other update (else a console holding control of a
  // disconnected session has it drawn on every idle pass).
  const BYTE pending = g_MessageLines.redrawPending;
  g_MessageLines.redrawPending = 1;
  Draw_connect_screen();
  // Puts back the earlier value and not 0: an update requested before the drawing stays pending,
  // while one requested during it is dropped.
  g_MessageLines.redrawPending = pending;
}

void Show_status_screen(int flag) { Show_about_screen(0, 0, 0, flag); }

void Write_centered_text(const char* text) {
  int width = 0;
  Get_screen_window(nullptr, nullptr, &width, nullptr);
  if (width <= 0 || !text) return;
  char piece[256];
  // At most 255 characters go into one piece, however wide the window is, so the terminator still
  // fits.
  const int room = width < static_cast<int>(sizeof piece) ? width : static_cast<int>(sizeof piece) - 1;
  while (*text) {
    const int rest = static_cast<int>(strlen(text));
    int cut = rest;
    if (rest > room) {
      cut = room;
      // The search begins at text[room], the first character that does not fit: a blank there lets
      // a word end exactly at the edge. It stops before index 0, so a leading blank cannot give an
      // empty cut and an endless loop. Without a blank the text is cut at `room`, inside the word.
      for (int at = room; at > 0; --at) {
        if (text[at] == ' ') {
          cut = at;
          break;
        }
      }
    }
    // With room for 80, the 18 characters of "[Enter] to Connect" get (80 - 18) / 2 = 31 blanks in
    // front. Blanks and text together never exceed `room`, which keeps the copy inside `piece`.
    const int indent = cut < room - 1 ? (room - cut) / 2 : 0;
    memset(piece, ' ', static_cast<size_t>(indent));
    memcpy(piece + indent, text, static_cast<size_t>(cut));
    piece[indent + cut] = 0;
    Write_centered_piece(piece);
    text += cut;
    if (rest <= room) break;
    while (*text == ' ') ++text;
  }
}

void Write_line_to_screen_blank(const char* text) {
  Write_centered_text(text);
  Write_line_to_screen("");
}

void Reset_status_screens() {
  g_nFullScreenMode = kFullScreenNone;
  Reset_diagnostics();
  Reset_test_mode_dialogue();
  Reset_login_options_menu();
  g_nConnectScreenCalls = 0;
  g_dwConnectTestDelayMs = kDefaultConnectTestDelayMs;
}

void Set_connect_test_delay(DWORD milliseconds) {
  // A delay of 0 selects the default of 1000 ms, not a test without a wait.
  g_dwConnectTestDelayMs = milliseconds ? milliseconds : kDefaultConnectTestDelayMs;
}
