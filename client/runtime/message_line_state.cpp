/*
 * Defines the shared message-line state and its two status texts, and resets the state.
 */
#include "client/runtime/message_line_state.h"

const char kSessionLockedLine[] = "-- Session Locked --";
const char kInputWaitLine[] = "       X-WAIT       ";

MessageLineState g_MessageLines;
int32_t g_nNextLinesHostRow = -1;

void Reset_message_line_state() {
  // Sets everything to zero except hostMessageRow, which starts at -1.
  g_MessageLines = MessageLineState{};
  g_nNextLinesHostRow = -1;
}
