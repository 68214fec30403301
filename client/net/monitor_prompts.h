// Prompts of the device shown on the session-monitor console while it has
// remote control (messages 90 to 93).
#pragma once

#include "client/shell/message_box.h"

// Sends a message box (message 90) whose answer later fills the record;
// nonzero when it was sent or queued, 0 when the caller must show it
// itself.
int Monitor_remote_message_box(const WCHAR* text, const WCHAR* caption, UINT style,
                               AsyncDialogResult* record);
// The same for the input dialog (message 92).
int Monitor_remote_input_box(const WCHAR* prompt, const WCHAR* title, const WCHAR* initialValue,
                             UINT minimumLength, UINT maximumLength, UINT options,
                             INT rangeMinimum, INT rangeMaximum, AsyncDialogResult* record);
