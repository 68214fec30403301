// The message lines over the terminal screen: up to seven lines of 20
// characters shown in the screen view's message box, and the state that
// decides when they go again. Every layer may set them; the shell draws
// them (client/shell/message_line_state.h).
#pragma once

#include "platform/windows.h"

constexpr int kMessageLineMax = 7;
constexpr int kMessageLineWidth = 20;
// The status lines that may lead the message lines.
extern const char kSessionLockedLine[];  // while the session monitor holds the device
extern const char kInputWaitLine[];      // while the active session's input is inhibited

struct MessageLineState {
  char lines[kMessageLineMax][kMessageLineWidth + 1];
  int32_t count;
  BYTE shown;                  // the box shows message lines
  int32_t statusKind;          // number of the shown status message; 0 none
  int64_t autoClearStart;      // Unix seconds
  int32_t autoClearSeconds;
  BYTE oneShotIdle;
  BYTE drawnByDisplayUpdate;   // the box was last drawn by a display update
  BYTE redrawPending;          // a display update will draw the lines again
  BYTE waitingForHostResponse;
  DWORD holdTime;              // tick count until which the box text is kept
  int32_t hostMessageRow = -1; // the host's row the lines repeat, -1 when they are the client's own
  BYTE statusLineLeads;        // the first line is a status line (it repeats no host row)
  BYTE goesWithKey;            // the lines report an action done: the next key typed takes them away
};
extern MessageLineState g_MessageLines;

// The row the next lines shown repeat (the host's message line), -1 the
// client's own lines: shown lines take it along.
extern int32_t g_nNextLinesHostRow;

// Test control: every value above back to its start.
void Reset_message_line_state();
