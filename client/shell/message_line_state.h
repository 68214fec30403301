// Drawing the message lines (runtime/message_line_state.h) into the screen
// view's message box.
#pragma once

#include "client/runtime/message_line_state.h"
#include "platform/windows.h"

// Puts the stored lines into the view's message box, converted for the
// active session's character set; the flag records whether a display
// update drew them.
void Draw_message_box(int drawnByDisplayUpdate);
// Nonzero when a new screen must leave the shown lines alone.
int Message_lines_must_stay();
