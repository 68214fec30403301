/*
 * Holds the one shared message-line state and its fixed texts; a reset assigns a value-initialised
 * state.
 */
#include "client/shell/runtime/message_line_state.h"

const char kSessionLockedLine[] = "-- Session Locked --";
const char kInputWaitLine[] = "       X-WAIT       ";

MessageLineState g_MessageLines;

void Reset_message_line_state() { g_MessageLines = MessageLineState{}; }
