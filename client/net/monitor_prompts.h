// Prompts between the device and the session-monitor console (messages 90
// to 93): the device's prompts shown on the console while it controls the
// device, and the console's prompts shown on the device.
#pragma once

#include "client/runtime/message_box.h"

// Sends a message box (message 90) whose answer (message 91) later fills
// the record; 1 when it was sent or queued, 0 when the caller must show it
// itself. The caller waits for the record's done flag while it runs
// Monitor_poll.
int Monitor_remote_message_box(const WCHAR* text, const WCHAR* caption, UINT style,
                               AsyncDialogResult* record);
// The same for the input dialog (messages 92 and 93); the answer goes into
// the record's value buffer, cut to the maximum length and to the buffer.
int Monitor_remote_input_box(const WCHAR* prompt, const WCHAR* title, const WCHAR* initialValue,
                             UINT minimumLength, UINT maximumLength, UINT options,
                             INT rangeMinimum, INT rangeMaximum, AsyncDialogResult* record);
// A caller that stops waiting for its record: a late answer no longer
// reaches it.
void Monitor_forget_remote_prompt(AsyncDialogResult* record);
