// The active session's key queue as the emulations reach it.
#pragma once

#include "platform/windows.h"

// Drops every queued key and key sequence.
void Discard_queued_keys();
// Nonzero while a queued key sequence is partly taken.
int Key_sequence_in_progress();
// Copies up to `size` bytes of the queued sequence; the count copied.
int Take_queued_key_bytes(BYTE* buffer, int size);
