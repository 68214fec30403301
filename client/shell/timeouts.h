// The runtime's time-outs: no connection, exit on inactivity, sleep and
// session inactivity, measured on the activity stamps; and the notice of a
// sleep of the device.
#pragma once

#include <cstdint>

#include "client/runtime/activity.h"
#include "platform/windows.h"

// With `activity` set, notes activity first; then looks for a sleep and
// enforces the configured time-outs.
void Check_timeouts(int activity);
// 1 (and the event reset) when the wake-up event was signalled.
int Wake_event_signalled();
// Test control: every stamp back to none.
void Reset_timeouts();
