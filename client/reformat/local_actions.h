// Local actions: short texts that tell the client to do something on the
// device instead of sending data to the host (type a text or a key, start
// a script, open a page, change speech settings, beep, steer the screen's
// speech actions). They come from scans and from speech-to-text results.
#pragma once

#include "client/peripherals/local_action_source.h"
#include "platform/windows.h"

// Performs the text for the active session; `session` chooses only the
// owner of error boxes. 1 when the text was an action and was performed.
int Perform_local_action(int session, const WCHAR* action, int mode);
