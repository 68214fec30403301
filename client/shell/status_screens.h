// The full-screen modes that take the terminal screen over for a while,
// the connect screen of a session that is not connected, and centred text
// on the screen.
#pragma once

#include "client/runtime/idle_state.h"
#include "platform/windows.h"

// One step of the running full-screen mode; 1 while it goes on. A step
// that reports completion ends the mode.
int Run_status_screen();
// The active session's status text and, while it is not connected, the
// connect prompt.
void Show_connect_screen();
// What a client started with "/nohost" shows where it would offer to
// connect (and says once on stderr): it makes no host connections.
inline constexpr char kNoHostNotice[] =
    "Started with /nohost: no host connections. To connect, start Sablirox without /nohost.";
// The about/status screen.
void Show_status_screen(int flag);
// The text as lines of the view's visible width, each centred, cut at the
// last blank that fits.
void Write_centered_text(const char* text);
// The same, then an empty line.
void Write_line_to_screen_blank(const char* text);

// Test control: the connect screen's call counter back to 0, and the
// connect test's delay (ms).
void Reset_status_screens();
void Set_connect_test_delay(DWORD milliseconds);
