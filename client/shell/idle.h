// The idle pass and the display update. Between host screens the client
// spends its time in Process_idle_routines: the main window's 50 ms timer
// runs it through the active emulator's idle operation, and every wait loop
// of the runtime runs it too, so passes nest. A pass repaints a pending
// screen, polls and reconnects the host connections, serves serial input,
// printing, statistics, scripts, WEB sessions and the voice engine, checks
// the time-outs, and once a second sends keep-alive keys, enforces the
// session initialisation limit and drives host test mode.
//
// The display update is requested by setting g_bDisplayUpdateRequested
// (session.h) and served by the next pass unless host data or message lines
// are being handled.
//
// The visible window: the top-left host cell the screen view shows, panned
// over a host screen larger than the device's screen.
#pragma once

#include "client/runtime/idle_state.h"
#include "client/runtime/test_mode_state.h"
#include "platform/windows.h"

extern BYTE g_bPanMode;     // the user pans with the panning keys
extern BYTE g_bCursorMode;  // the arrow keys move the host cursor freely
extern WORD g_wIdleDepth;
extern WORD g_wHighestIdleDepth;
extern DWORD g_dwIdlePassCount;
// Set when the network returns (reason 3) or the device woke; the pass then
// sends timing marks to proxy sessions.
extern BYTE g_bReconnectCheckRequested;
extern BYTE g_bReconnectCheckForced;
extern BYTE g_bReconnectCheckReason;
extern int32_t g_nLastShownSession;

void Process_idle_routines();
// A display update is asked for and nothing holds it: the next pass shows
// the screen.
bool Screen_update_owed();
// The session whose keys the idle pass takes next: the first in the
// queue's order whose keys are not held (held while its keyboard is
// locked, when so set); kNoKeySession when every queued key is held.
constexpr int kNoKeySession = -1000;
int Next_key_session();
// The input step of a session: made active while it takes its keys.
void Handle_session_input(int session);
// The same for the head key's session.
void Handle_session_input();
// A session switch key was acted on: the keys typed behind it go to the
// session switched to, and that session stays on show.
void Keys_follow_session_switch(int from, int to);
// Passes (each followed by the waiting window messages) until a key is
// queued or the client is leaving; the cancel flag passes through to the key
// wait's caller.
int Idle_until_key(int cancel);
int Network_available();

void Display_screen(int flag);
// How many times the screen was displayed: a client at rest displays
// nothing, which tests read here rather than from the CPU clock.
unsigned long Display_screens_made();
void Redisplay_session(int session, int reload);
void Refresh_session_display(int session);
// Line 0 of message 30 with the session's number (1-based) on the message
// lines.
void Show_session_number_message(int session);
void Apply_session_view_settings(int session);
// A profile's code pages, changed while sessions run on it, take effect on
// each of them at once: the host's next bytes and the next typed character
// are in the new pages.
void Apply_profile_code_pages(int hostIndex);

void Move_screen_to_cursor();
void Center_window_on_cursor();
void Request_pan();
void Redraw_cursor_window();
void Pan_if_cursor_hidden();
// Set by the key helpers when the user moved the view away from the cursor.
extern BYTE g_bViewMovedByUser;

// Test control: every value above back to its start.
void Reset_idle_state();
